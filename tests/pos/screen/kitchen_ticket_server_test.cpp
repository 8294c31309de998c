// End to end on loopback: the local server's self-order path places a
// customer order on a demo table while the POS screen is open; the counter
// alerts once and the kitchen ticket prints by itself on the fake kitchen
// printer, whose picture is that ticket with the table and the lines.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "../../printing/print_fixtures.h"
#include "pos_fixture.h"
#include "printing/auto_print_service.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"

using qvtest::LocalServer;

namespace {

// Runs a customer order from the local server through the open POS screen to a fake kitchen
// printer on loopback. Set-up builds the screen's fixture, signs the owner in, and then turns on
// automatic kitchen printing for that brand. A test points the printer port at its own
// FakePrinter, opens the screen, waits for the realtime feed, and only then places the order and
// moves the fake clock until the ticket shows up. The preferences, the automatic print service,
// the hooks and the port override are shared by the whole process, so set-up and tear-down put
// them back.
class KitchenTicketOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // A socket path that does not exist keeps the CUPS client away from real printers on the
    // machine that runs the tests.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    // The screen's fixture empties the stores and the database: it comes
    // before the sign-in.
    f = std::make_unique<postest::PosFixture>();
    // PosFixture has just installed its RecordingQueue, which keeps tickets without printing them.
    // Clearing the hook has to come after the fixture is built, or no job would reach the printer.
    qv::PosScreenState::hooks().kitchenTicketQueue = nullptr;  // the real queue
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    qv::AutoPrintService::instance().resetForTests();
    OwnerOnServerTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function. Without this check the
    // lines below would go on with a sign-in that failed.
    if (HasFatalFailure()) return;
    auto& prefs = qv::PreferenceStore::instance();
    prefs.setBool("auto_print_new_order_" + brand(), true);
    prefs.setString("printer_kitchen_ip_" + brand(), "127.0.0.1");
    // Starts the brand with no queued, printed or abandoned tickets, so the job counts and queue
    // checks see only the order of the test.
    for (const QString& k : {qv::AutoPrintService::queueKey(brand()), qv::AutoPrintService::printedKey(brand()),
                             qv::AutoPrintService::abandonedKey(brand())})
      prefs.remove(k);
  }
  void TearDown() override {
    // Undoes set-up in reverse: the signed-in session ends first, then the fixture closes the
    // screen and stops the realtime feed.
    OwnerOnServerTest::TearDown();
    f.reset();
    qv::NetworkPrinterTransport::setPortForTests(0);
    qv::AutoPrintService::instance().resetForTests();
  }
  void advance(qint64 ms, qint64 step = 50) { f->advance(ms, step); }
  // The limit counts fake time, and is 30 s here against the 20 s of PosFixture.
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 30'000) { return f->advanceUntil(done, maxMs); }
  void openScreen() {
    qv::PosScreen* screen = f->open(brand());
    // The signal is connected after open() has returned, so this relies on start-up finishing
    // later, from the event loop.
    bool started = false;
    QObject::connect(screen->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
    auto& feed = qv::PosRealtimeService::instance();
    // A connected socket is not enough to go on: the feed's reference counter must also have
    // reached 3, so that no order is placed too early.
    ASSERT_TRUE(advanceUntil([&] { return feed.isConnected() && feed.nextRef() >= 3; }));
    advance(200);
  }
  QString firstTable() const {
    return server->scalar("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order LIMIT 1", {brand()})
        .toString();
  }
  // Looks up the product ids by name in the server's database and orders two of each with the
  // table's access token. The status check is an EXPECT because a function that returns a value
  // cannot use ASSERT. The id is empty if the reply holds no order.
  QString placeCustomerOrder(const QString& label, const QStringList& productNames) {
    QJsonArray items;
    for (const QString& name : productNames) {
      const QString id =
          server->scalar("SELECT id FROM products WHERE brand_id = ? AND name = ?", {brand(), name}).toString();
      items.append(QJsonObject{{"product_id", id}, {"quantity", 2}});
    }
    const auto r = server->customerOrder(server->tableAccessToken(brand(), label), items);
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }
  // May return fewer than n names, so a caller that needs the exact number checks it.
  QStringList products(int n) const {
    QStringList names;
    for (const QVariantMap& row :
         server->rows("SELECT name FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order LIMIT ?",
                      {brand(), n}))
      names << row.value("name").toString();
    return names;
  }
  std::unique_ptr<postest::PosFixture> f;
};

TEST_F(KitchenTicketOnServer, ACustomerOrderAlertsOnceAndPrintsOneKitchenTicket) {
  printtest::FakePrinter kitchen;
  ASSERT_TRUE(kitchen.start());
  qv::NetworkPrinterTransport::setPortForTests(kitchen.port());
  openScreen();

  const QString label = firstTable();
  const QStringList names = products(2);
  ASSERT_EQ(names.size(), 2);
  const QString orderId = placeCustomerOrder(label, names);
  ASSERT_TRUE(advanceUntil([&] { return kitchen.jobCount() >= 1; })) << kitchen.output().toStdString();
  advance(6000);  // both roads and the repeated announcements have run
  EXPECT_EQ(kitchen.jobCount(), 1);
  EXPECT_EQ(f->alertSounds(), 1);
  // No banner, or an empty subtitle, is accepted after the 6 s wait; a banner that still shows
  // text must name the table.
  EXPECT_EQ(f->bannerSubtitle().isEmpty() ? "โต๊ะ " + label : f->bannerSubtitle(), "โต๊ะ " + label);
  EXPECT_TRUE(qv::PreferenceStore::instance()
                  .getStringList(qv::AutoPrintService::printedKey(brand()))
                  .value_or(QStringList())
                  .contains(orderId));

  // The printed picture is the kitchen ticket of that order: the table and
  // both lines are where the layout puts them.
  const QImage printed = kitchen.picture(1);
  ASSERT_FALSE(printed.isNull());
  const auto order = f->state->findOrderById(orderId);
  ASSERT_TRUE(order);
  // Rebuilds the ticket from the order as the screen holds it, to compute the layout that the
  // printed picture is compared with.
  QVariantMap ticket{{"brand_name", f->state->ticketBrandName()},
                     {"table_label", label},
                     {"order_id", orderId},
                     {"is_kitchen_ticket", true}};
  QVariantList items;
  for (const QVariant& v : order->value("order_items").toList()) {
    const QVariantMap i = v.toMap();
    items << QVariantMap{{"product_name", i.value("product_name")},
                         {"quantity", i.value("quantity")},
                         {"variant", i.value("variant")},
                         {"note", i.value("note")},
                         {"price", i.value("price")},
                         {"toppings_snapshot", i.value("toppings_snapshot")}};
  }
  ticket.insert("items", items);
  ticket.insert("total_amount", qv::PosBillState::orderTotal(*order));
  const auto laid = qvtest::await(qv::PrinterService::buildPreviewLines(ticket, brand(), 2, 100, "58mm"));
  int tableLines = 0, itemLines = 0;
  // The label may be found more than once, so it needs at least one hit, while two products must
  // give exactly two item hits, each with ink.
  for (const printtest::InkedLine& l : printtest::inkedLines(printed, laid.lines, QStringList{label} + names)) {
    if (l.needle == label) {
      ++tableLines;
      continue;
    }
    ++itemLines;
    EXPECT_GT(l.ink, 50) << l.needle.toStdString();
  }
  EXPECT_GE(tableLines, 1);
  EXPECT_EQ(itemLines, 2);
}

TEST_F(KitchenTicketOnServer, ATicketRefusedByThePrinterPrintsWhenItReturns) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  openScreen();
  const QString orderId = placeCustomerOrder(firstTable(), products(1));
  ASSERT_TRUE(advanceUntil([&] {
    // One counted attempt shows that the ticket was tried and kept after the refusal, not merely
    // queued.
    const auto q = qv::AutoPrintService::storedQueue(brand());
    return !q.isEmpty() && q.first().attempts >= 1;
  }));
  EXPECT_EQ(qv::AutoPrintService::storedQueue(brand()).first().id, orderId);

  printtest::FakePrinter back;
  ASSERT_TRUE(back.start());
  qv::NetworkPrinterTransport::setPortForTests(back.port());
  // The next 20 s pass of the running service prints it.
  qv::AutoPrintService::instance().start(brand());
  // 45 s of fake time leaves room for two of the 20 s passes.
  ASSERT_TRUE(advanceUntil([&] { return back.jobCount() >= 1; }, 45'000));
  // Two more seconds give a second copy the chance to show up before the count is checked.
  advance(2000);
  EXPECT_EQ(back.jobCount(), 1);
  EXPECT_TRUE(qv::AutoPrintService::storedQueue(brand()).isEmpty());
}

}  // namespace
