// The automatic printing on its own road, against the local server over
// HTTPS and its realtime socket: a customer order placed while the POS screen
// is closed (no screen at all, or the kitchen screen open) prints its kitchen
// ticket once on the fake kitchen printer; a counter's own bill does not;
// the POS screen opened afterwards, and the service started again, print it
// no second time.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>
#include <gtest/gtest.h>

#include "core/start_detached.h"

#include "kitchen/widgets/kitchen_screen.h"
#include "pos_fixture.h"
#include "print_fixtures.h"
#include "printing/auto_print_service.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/local_server_test.h"
#include "system/app_presence_service.h"

using qv::AutoPrintService;
using qvtest::LocalServer;

namespace {

class AutoPrintOnServer : public qvtest::LocalServerTest {
 protected:
  static void SetUpTestSuite() {
    alerts::useSecureStoragePlugin();
    LocalServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    ASSERT_TRUE(server->isRunning() || server->start());
    ASSERT_TRUE(server->resetData()) << server->serverLog().toStdString();
    f = std::make_unique<postest::PosFixture>();
    qv::PosScreenState::hooks().kitchenTicketQueue = nullptr;  // the real queue
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    AutoPrintService::instance().resetForTests();
    const auto reply = server->loginReply(LocalServer::ownerEmail(), server->passwords().owner);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    token = reply.json.value("session").toObject().value("access_token").toString();
    qvtest::await(qv::StorageService::saveSession(reply.json.value("session").toObject().toVariantMap()));
    qvtest::await(qv::StorageService::saveBrandId(brand()));
    auto& prefs = qv::PreferenceStore::instance();
    prefs.setBool("auto_print_new_order_" + brand(), true);
    prefs.setString("printer_kitchen_ip_" + brand(), "127.0.0.1");
    for (const QString& k : {AutoPrintService::queueKey(brand()), AutoPrintService::printedKey(brand()),
                             AutoPrintService::abandonedKey(brand())})
      prefs.remove(k);
    ASSERT_TRUE(printer.start());
    qv::NetworkPrinterTransport::setPortForTests(printer.port());
  }
  void TearDown() override {
    delete kitchen.data();
    f.reset();
    AutoPrintService::instance().resetForTests();
    qv::NetworkPrinterTransport::setPortForTests(0);
  }
  static QString brand() { return LocalServer::demoBrandId(); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 30'000) { return f->advanceUntil(done, maxMs); }
  // The socket is open and has joined the store's channels.
  bool feedJoined() {
    auto& feed = qv::PosRealtimeService::instance();
    return advanceUntil([&] { return feed.isConnected() && feed.nextRef() >= 3; });
  }
  QStringList printedIds() const {
    return qv::PreferenceStore::instance().getStringList(AutoPrintService::printedKey(brand())).value_or(QStringList());
  }
  QString product(int n) const {
    return server
        ->rows("SELECT id FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order LIMIT ?",
               {brand(), n + 1})
        .value(n)
        .value("id")
        .toString();
  }
  QString tableId(const QString& label) const {
    return server->scalar("SELECT id FROM tables WHERE brand_id = ? AND label = ?", {brand(), label}).toString();
  }
  QJsonObject unpaidOrder(const QString& id) const {
    const auto r = server->get("/api/pos/init", token, brand());
    for (const QJsonValue& v : r.json.value("unpaid_orders").toArray())
      if (v.toObject().value("id").toString() == id) return v.toObject();
    return {};
  }
  // A table bill the counter keeps open, as the POS sends it.
  void counterBill(const QString& label) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject body{
        {"action", "save_table_order"},
        {"orderData", QJsonObject{{"id", id},
                                  {"brand_id", brand()},
                                  {"table_id", tableId(label)},
                                  {"table_label", label},
                                  {"channel", "pos"},
                                  {"status", "pending"},
                                  {"total_price", 50},
                                  {"type", "table"},
                                  {"created_at", now},
                                  {"updated_at", now}}},
        {"itemsToSave", QJsonArray{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                               {"order_id", id},
                                               {"product_id", product(0)},
                                               {"product_name", "เมนูเคาน์เตอร์"},
                                               {"quantity", 1},
                                               {"price", 50},
                                               {"status", "pending"}}}}};
    const auto r = server->post("/api/pos/sync", body, token, brand());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
  }

  // Places a customer order while the POS screen is closed and follows its
  // ticket to the printer and past the POS screen's opening.
  void customerOrderPrintsOnce(bool kitchenOpen) {
    if (kitchenOpen) {
      kitchen = new qv::kitchen::KitchenScreen(brand(), &f->window);
      kitchen->setGeometry(f->window.rect());
      kitchen->show();
      ASSERT_TRUE(feedJoined());
    }
    AutoPrintService::instance().start(brand());
    ASSERT_TRUE(advanceUntil([] { return AutoPrintService::instance().isListeningForOrders(); }));
    ASSERT_TRUE(feedJoined());

    const auto placed = server->customerOrder(server->tableAccessToken(brand(), "A2"),
                                              QJsonArray{QJsonObject{{"product_id", product(0)}, {"quantity", 2}},
                                                         QJsonObject{{"product_id", product(1)}, {"quantity", 1}}});
    ASSERT_EQ(placed.status, 201) << placed.body.toStdString();
    const QString orderId = placed.json.value("order").toObject().value("id").toString();
    ASSERT_TRUE(advanceUntil([&] { return printer.jobCount() >= 1; })) << printer.output().toStdString();
    // The counter's own bill arrives on the same socket and is not printed.
    counterBill("A3");
    f->advance(6000);
    EXPECT_EQ(printer.jobCount(), 1);
    EXPECT_EQ(printedIds(), QStringList{orderId});

    // The picture is that order's ticket: the table and both lines.
    const auto ticket = AutoPrintService::ticketFromOrder(unpaidOrder(orderId).toVariantMap(), brand());
    ASSERT_TRUE(ticket);
    const auto laid = qvtest::await(qv::PrinterService::buildPreviewLines(*ticket, brand(), 2, 100, "58mm"));
    QStringList names;
    for (const QVariant& v : ticket->value("items").toList()) names << v.toMap().value("product_name").toString();
    ASSERT_EQ(names.size(), 2);
    int tableLines = 0, itemLines = 0;
    for (const printtest::InkedLine& l :
         printtest::inkedLines(printer.picture(1), laid.lines, QStringList{"A2"} + names)) {
      (l.needle == "A2" ? tableLines : itemLines) += 1;
      EXPECT_GT(l.ink, 50) << l.needle.toStdString();
    }
    EXPECT_GE(tableLines, 1);
    EXPECT_EQ(itemLines, 2);

    // The POS screen opens afterwards and refreshes: nothing prints again.
    delete kitchen.data();
    qv::PosScreen* pos = f->open(brand());
    bool started = false;
    QObject::connect(pos->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
    ASSERT_TRUE(advanceUntil([&] { return f->state->findOrderById(orderId).has_value(); }));
    f->advance(12'000);  // two more refreshes
    EXPECT_EQ(printer.jobCount(), 1);

    // Started again (its claims forgotten), the service hears of the order
    // once more and keeps to the stored list.
    AutoPrintService::instance().resetForTests();
    AutoPrintService::instance().start(brand());
    bool heard = false;
    auto hearing = [](QString b, QString id, bool* done) -> QCoro::Task<> {
      co_await AutoPrintService::instance().handleRealtimeOrder(b, QVariantMap{{"id", id}, {"type", "NEW_ORDER"}});
      *done = true;
    };
    qv::startDetached(hearing(brand(), orderId, &heard));
    ASSERT_TRUE(advanceUntil([&] { return heard; }));
    f->advance(3000);
    EXPECT_EQ(printer.jobCount(), 1);
    EXPECT_TRUE(AutoPrintService::storedQueue(brand()).isEmpty());
  }

  std::unique_ptr<postest::PosFixture> f;
  printtest::FakePrinter printer;
  QPointer<qv::kitchen::KitchenScreen> kitchen;
  QString token;
};

TEST_F(AutoPrintOnServer, ACustomerOrderWithNoScreenOpenPrintsOnce) { customerOrderPrintsOnce(false); }

TEST_F(AutoPrintOnServer, ACustomerOrderWithTheKitchenScreenOpenPrintsOnce) { customerOrderPrintsOnce(true); }

// With the store's automatic printing off the service holds no socket.
TEST_F(AutoPrintOnServer, NoSocketWhileTheStorePrintsNothingByItself) {
  qv::PreferenceStore::instance().setBool("auto_print_new_order_" + brand(), false);
  AutoPrintService::instance().start(brand());
  f->advance(2000);
  EXPECT_FALSE(AutoPrintService::instance().isListeningForOrders());
  EXPECT_EQ(qv::PosRealtimeService::instance().listenerCount(), 0);
  // Switched on, the next 20 s tick joins the socket.
  qv::PreferenceStore::instance().setBool("auto_print_new_order_" + brand(), true);
  ASSERT_TRUE(advanceUntil([] { return AutoPrintService::instance().isListeningForOrders(); }, 25'000));
  EXPECT_TRUE(feedJoined());
  AutoPrintService::instance().stop();
  EXPECT_FALSE(qv::PosRealtimeService::instance().isListening(qv::RealtimeListener::AutoPrint));
}

}  // namespace
