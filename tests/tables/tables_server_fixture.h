// The table bills against the local server: a POS screen signed in as the
// demo store's owner, the kitchen and cashier printers pointed at the fake
// printer, and helpers to tap products, refresh, run the queue and read the
// server's rows. Each suite gets a server of its own.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <cmath>
#include <gtest/gtest.h>

#include "data/sync/sync_run.h"
#include "printing/network_printer_transport.h"
#include "printing/print_fixtures.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "support/owner_on_server.h"
#include "tables_fixture.h"

namespace tablestest {

using qv::tables::TableBillFlow;
using qvtest::LocalServer;

class TablesOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // The screen's fixture empties the stores and the database: it comes
    // before the sign-in.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(printer.start());
    qv::NetworkPrinterTransport::setPortForTests(printer.port());
    dialogs = std::make_unique<ScriptedDialogs>();
    qv::PreferenceStore::instance().setString("printer_ip_" + brand, "127.0.0.1");
    qv::PreferenceStore::instance().setString("printer_kitchen_ip_" + brand, "127.0.0.1");
    auto& seams = qv::PayFlow::seams();
    seams.dialogs.cash = [](QWidget*, int, double payable) -> QCoro::Task<std::optional<double>> {
      co_return std::ceil(payable / 100.0) * 100.0;
    };
    qv::PosScreen* screen = f->open(brand);
    state = screen->sharedState();
    bool started = false;
    QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
  }
  void TearDown() override {
    // A print the case started (a kitchen ticket of its last park) ends on
    // this case's clock: left waiting, it would hold the print lock for the
    // next suite of the program.
    EXPECT_TRUE(advanceUntil([] { return !qv::PrinterService::isPrinting(); }));
    OwnerOnServerTest::TearDown();
    qv::NetworkPrinterTransport::setPortForTests(0);
    state.reset();
    dialogs.reset();
    f.reset();
  }

  void advance(qint64 ms, qint64 step = 50) { f->advance(ms, step); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 30'000) { return f->advanceUntil(done, maxMs); }
  void settle() {
    ASSERT_TRUE(advanceUntil([] { return TableBillFlow::backgroundSendsInFlight() == 0; }));
  }
  void refresh() { qvtest::await(state->fetchPosData(true), 60000); }
  QString runQueue() {
    return synctest::runWorker([](int, int) {});
  }

  QVariantMap table(const QString& label) const {
    for (const QVariantMap& t : state->tables.tableList)
      if (t.value("label").toString() == label) return t;
    ADD_FAILURE() << "no table " << label.toStdString();
    return {};
  }
  std::optional<QVariantMap> bill(const QString& label) const {
    for (const QVariantMap& g : state->tables.unpaidTableOrders())
      if (g.value("table_label").toString() == label) return g;
    return std::nullopt;
  }
  QVariantMap product(int index) const {
    return server
        ->rows("SELECT id, name, price FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order, name",
               {brand})
        .value(index);
  }
  QString pid(int index) const { return product(index).value("id").toString(); }
  void tap(int productIndex) {
    QVariantMap p;
    const QString id = product(productIndex).value("id").toString();
    for (const QVariantMap& c : state->catalogue.productList)
      if (c.value("id").toString() == id) p = c;
    ASSERT_FALSE(p.isEmpty());
    qvtest::await(state->addToCart(p));
  }
  int lineIndex(const QString& productId) const {
    const QVariantList items = state->bill.selectedTableOrder->value("order_items").toList();
    for (int i = 0; i < items.size(); ++i)
      if (items[i].toMap().value("product_id").toString() == productId) return i;
    return -1;
  }
  // A customer's order from the table's QR page; its id.
  QString customerOrderOn(const QString& label, int productIndex, int quantity = 1) {
    const auto r = server->customerOrder(
        server->tableAccessToken(brand, label),
        QJsonArray{QJsonObject{{"product_id", product(productIndex).value("id").toString()}, {"quantity", quantity}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }
  // The move or merge dialog answers with this table.
  void chooseTarget(const QString& label) {
    const QString id = table(label).value("id").toString();
    dialogs->answers.chooseTargetTable = [id](const QList<QVariantMap>& candidates) -> std::optional<QVariantMap> {
      for (const QVariantMap& t : candidates)
        if (t.value("id").toString() == id) return t;
      return std::nullopt;
    };
  }
  // What the server's open orders of a table hold: quantity per product.
  QMap<QString, int> openOnServer(const QString& label) const {
    QMap<QString, int> out;
    for (const QVariantMap& r : server->rows(
             "SELECT i.product_id AS p, SUM(i.quantity) AS q FROM order_items i JOIN orders o ON o.id = i.order_id "
             "JOIN tables t ON t.id = o.table_id WHERE t.label = ? AND o.brand_id = ? AND "
             "o.status NOT IN ('paid', 'cancelled') AND COALESCE(i.status, '') <> 'cancelled' GROUP BY i.product_id",
             {label, brand}))
      out.insert(r.value("p").toString(), r.value("q").toInt());
    return out;
  }
  // The selected bill: quantity per product of its live lines.
  QMap<QString, int> selectedLines() const {
    QMap<QString, int> out;
    if (!state->bill.selectedTableOrder) return out;
    for (const QVariant& v : state->bill.selectedTableOrder->value("order_items").toList()) {
      const QVariantMap l = v.toMap();
      if (l.value("status").toString() == "cancelled") continue;
      out[l.value("product_id").toString()] += l.value("quantity").toInt();
    }
    return out;
  }

  const QString brand = LocalServer::demoBrandId();
  printtest::FakePrinter printer;
  std::unique_ptr<postest::PosFixture> f;
  std::unique_ptr<ScriptedDialogs> dialogs;
  std::shared_ptr<qv::PosScreenState> state;
};

}  // namespace tablestest
