// The automatic kitchen-ticket queue against the fake printer on loopback:
// one ticket per order, retries on later passes while the printer refuses,
// giving up after three failures or when a ticket is too old, and the
// persisted lists that survive a restart.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QUuid>

#include "core/clock.h"
#include "data/database_helper.h"
#include "print_fixtures.h"
#include "printing/auto_print_service.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"

using qv::AutoPrintService;
using qv::PreferenceStore;
using qv::PrinterService;

namespace {

// Builds the ticket most tests hand in. The total agrees with the lines: 2 x 60 + 1 x 30 = 150.
// The order_id is what the printed and abandoned lists store, so a test that wants a separate
// ticket must pass a separate id.
QVariantMap ticket(const QString& orderId, const QString& table = QStringLiteral("5")) {
  return {{"brand_name", "ร้านทดสอบ"},
          {"table_label", table},
          {"order_id", orderId},
          {"items", QVariantList{QVariantMap{{"product_name", "ข้าวผัดกุ้ง"}, {"quantity", 2}, {"price", 60}},
                                 QVariantMap{{"product_name", "ชาเย็น"}, {"quantity", 1}, {"price", 30}}}},
          {"total_amount", 150},
          {"is_kitchen_ticket", true}};
}

// Each test works under a random brand, because the service and the preference store are
// singletons shared by the whole test process. The service is therefore reset both before and
// after a test, and the stored keys are cleared by brand. Tests drive the queue by hand through
// enqueue() and pass(), and then compare the stored queue, the printed list and the abandoned list
// with what the fake printer received.
class AutoPrintQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("QV_SECURE_STORAGE_BACKEND", "file");
    // Both statics are initialised once per process, so the plugin is registered a single time
    // however many tests run, and the registrar it was given stays alive until the process ends.
    static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
    static const bool registered = [] {
      SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
      return true;
    }();
    (void)registered;
    // Error reports go nowhere: nothing listens on port 9.
    qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
    // A socket path that does not exist keeps the printers of the machine running the tests out of
    // the results.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    brand = "k-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    AutoPrintService::instance().resetForTests();
    // This runs before the switch and the printer address are stored, so the pass made by the
    // start finds nothing queued for the new brand.
    remember();
    pref("auto_print_new_order_" + brand, true);
    pref("printer_kitchen_ip_" + brand, "127.0.0.1");
  }
  void TearDown() override {
    // The test's fake printer is a local of the test body and is already destroyed here, so its
    // port must not carry over to the next test.
    qv::NetworkPrinterTransport::setPortForTests(0);
    AutoPrintService::instance().resetForTests();
    // Keys are matched by their ending. A new preference key has to end with the brand to be
    // cleared here; one that carries the brand in the middle would stay behind.
    QStringList keys;
    for (const QString& k : PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    PreferenceStore::instance().removeMany(keys);
  }
  // Takes the complete key; the brand is not appended here.
  static void pref(const QString& key, const QVariant& v) { PreferenceStore::instance().setValue(key, v); }
  // Starts the service for the store and stops its timer again: the store
  // is remembered, and further passes run when the test says. The pass that
  // every start runs is waited for.
  void remember() {
    AutoPrintService::instance().start(brand);
    AutoPrintService::instance().stop();
    // A failed ASSERT leaves this helper but not its caller, so SetUp or the test body still runs
    // on after the failure is recorded.
    ASSERT_TRUE(qvtest::waitUntil([] { return !AutoPrintService::instance().isProcessing(); }, 30000));
  }
  // A key that was never written reads as an empty list, so "nothing printed yet" and "no list
  // stored" look the same to the tests.
  QStringList printed() const {
    return PreferenceStore::instance().getStringList(AutoPrintService::printedKey(brand)).value_or(QStringList());
  }
  QStringList abandoned() const {
    return PreferenceStore::instance().getStringList(AutoPrintService::abandonedKey(brand)).value_or(QStringList());
  }
  void pass() { qvtest::await(AutoPrintService::instance().processPendingQueue(), 60000); }
  // Handing a ticket in also makes the first print attempt before the await ends: with a refusing
  // printer the entry already shows attempts == 1 afterwards, without any pass().
  void enqueue(const QVariantMap& t) { qvtest::await(AutoPrintService::instance().enqueueReceipt(brand, t), 60000); }
  bool handled(const QString& id) { return qvtest::await(AutoPrintService::instance().isOrderHandled(brand, id)); }
  // Writes an entry straight into the stored queue, past enqueueReceipt, so that a test can choose
  // its age and its number of failed attempts. The entry goes to the end of the list and nothing
  // is printed until a pass runs. Call it while no pass is running, because it reads the list,
  // adds to it and writes it back whole.
  void putInQueue(const QString& id, const QString& createdAt, int attempts = 0) {
    qv::PrintQueueEntry e;
    e.id = id;
    e.brandId = brand;
    e.receiptData = ticket(id);
    e.createdAt = createdAt;
    e.attempts = attempts;
    QStringList queue =
        PreferenceStore::instance().getStringList(AutoPrintService::queueKey(brand)).value_or(QStringList());
    queue << e.toJson();
    pref(AutoPrintService::queueKey(brand), queue);
  }
  QString brand;
};

TEST_F(AutoPrintQueue, AnOrderPrintsOneKitchenTicketOnTheKitchenPrinter) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());

  // A fixed time, so the ticket drawn again here shows the same date line.
  QVariantMap t = ticket("o-1");
  t["created_at"] = "2026-12-15T09:30:00Z";
  enqueue(t);
  ASSERT_TRUE(printer.waitForJobs(1)) << printer.output().toStdString();
  EXPECT_EQ(printed(), QStringList{"o-1"});
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());
  EXPECT_TRUE(handled("o-1"));
  const QImage bitmap =
      qvtest::await(PrinterService::buildOrderThermalImage(t, brand, 1, std::nullopt, 2, 100, true, false, "58mm"));
  // The job is that picture, to a few edge pixels of its text.
  const QImage got = printer.picture(1);
  // The widths must match exactly, while the received picture may be taller. The loop below runs
  // over the redrawn bitmap's size, so these two checks also keep its pixel reads inside both
  // images.
  ASSERT_EQ(got.width(), bitmap.width());
  ASSERT_GE(got.height(), bitmap.height());
  int differing = 0;
  // Both pictures are reduced to black or white at grey level 128 before comparing, so slightly
  // different shades on the same side of it do not count.
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if ((qGray(got.pixel(x, y)) < 128) != (qGray(bitmap.pixel(x, y)) < 128)) ++differing;
  // Up to half a percent of the pixels may differ. For a bitmap of 384 x 600 that is 230400 / 200
  // = 1152, so 1151 differing pixels pass and 1152 fail.
  EXPECT_LT(differing, bitmap.width() * bitmap.height() / 200) << differing;
  // Two blank pictures would agree perfectly, so the job must also hold a real amount of ink.
  EXPECT_GT(printtest::inkInRows(got, 0, got.height()), 1000);

  // Handed in again, by either road: nothing more is printed.
  enqueue(t);
  pass();
  EXPECT_EQ(printer.jobCount(), 1);
}

TEST_F(AutoPrintQueue, ARefusingPrinterIsRetriedOnTheNextPassUntilItReturns) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  enqueue(ticket("o-2"));
  // The failed ticket stays stored with its count, which is what lets a later pass try it again.
  ASSERT_EQ(AutoPrintService::storedQueue(brand).size(), 1);
  EXPECT_EQ(AutoPrintService::storedQueue(brand).first().attempts, 1);
  EXPECT_TRUE(handled("o-2"));  // queued counts as handled: no road queues it again

  pass();
  EXPECT_EQ(AutoPrintService::storedQueue(brand).first().attempts, 2);

  printtest::FakePrinter back;
  ASSERT_TRUE(back.start());
  qv::NetworkPrinterTransport::setPortForTests(back.port());
  // This is the third attempt, the last one before the ticket would be given up. Because it
  // succeeds, the order moves to the printed list and not to the abandoned one.
  pass();
  ASSERT_TRUE(back.waitForJobs(1));
  EXPECT_EQ(printed(), QStringList{"o-2"});
  EXPECT_TRUE(abandoned().isEmpty());
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());
}

TEST_F(AutoPrintQueue, TheThirdFailureGivesTheTicketUpWithOneReport) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  // The pending error log is one list shared by all brands, so the id carries the brand and
  // reports() can tell this test's entry from others.
  const QString id = "o-3-" + brand;
  auto reports = [&] {
    int n = 0;
    for (const QString& r :
         PreferenceStore::instance().getStringList(qv::ErrorLoggerService::kPendingLogsKey).value_or(QStringList()))
      if (r.contains("AutoPrintMaxAttemptsExhausted") && r.contains(id)) ++n;
    return n;
  };
  // The attempts add up as enqueue = 1, first pass = 2, second pass = 3. Nothing may be reported
  // or abandoned until the third.
  enqueue(ticket(id));
  pass();
  EXPECT_EQ(reports(), 0);
  EXPECT_TRUE(abandoned().isEmpty());
  pass();
  // The report may reach the preferences after the pass has finished, so it is waited for instead
  // of read at once.
  EXPECT_TRUE(qvtest::waitUntil([&] { return reports() == 1; })) << reports();
  EXPECT_EQ(abandoned(), QStringList{id});
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());

  // Given up is final: the printer coming back prints nothing.
  printtest::FakePrinter back;
  ASSERT_TRUE(back.start());
  qv::NetworkPrinterTransport::setPortForTests(back.port());
  enqueue(ticket(id));
  pass();
  EXPECT_EQ(back.jobCount(), 0);
  EXPECT_EQ(reports(), 1);
}

TEST_F(AutoPrintQueue, TicketsTooOldOrWithoutATimeAreGivenUpUnprinted) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  // All ages are taken from one reading of the clock. The 16 and 14 minute entries stand on either
  // side of the age limit, so a changed limit outside that span makes this test fail.
  const QDateTime now = qv::nowUtc();
  putInQueue("old", now.addSecs(-16 * 60).toString(Qt::ISODateWithMs));
  putInQueue("undated", "not a time");
  // Recent enough to print, but it already has its three failures, so the pass gives it up without
  // a further attempt.
  putInQueue("tired", now.toString(Qt::ISODateWithMs), 3);
  // Queued last on purpose: the three entries given up before it must not stop the pass from
  // reaching it.
  putInQueue("fresh", now.addSecs(-14 * 60).toString(Qt::ISODateWithMs));
  pass();
  ASSERT_TRUE(printer.waitForJobs(1));
  // Gives a surplus job a moment to arrive, since waitForJobs(1) is satisfied by the first one.
  qvtest::processEvents(20);
  EXPECT_EQ(printer.jobCount(), 1);
  EXPECT_EQ(printed(), QStringList{"fresh"});
  // The list is in the reverse of queue order, with the latest ticket given up in front.
  EXPECT_EQ(abandoned(), (QStringList{"tired", "undated", "old"}));
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());
}

TEST_F(AutoPrintQueue, TheQueueSurvivesARestart) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  enqueue(ticket("o-5"));
  ASSERT_EQ(AutoPrintService::storedQueue(brand).size(), 1);

  // A new run: memory gone, the preference file read afresh.
  AutoPrintService::instance().resetForTests();
  PreferenceStore::instance().close();
  // Asked before the service is started again, so the answer has to come from the stored queue and
  // not from memory.
  EXPECT_TRUE(handled("o-5"));
  printtest::FakePrinter back;
  ASSERT_TRUE(back.start());
  qv::NetworkPrinterTransport::setPortForTests(back.port());
  remember();  // the start's own pass prints it
  ASSERT_TRUE(back.waitForJobs(1));
  EXPECT_EQ(printed(), QStringList{"o-5"});

  // And the printed list after another restart keeps it from printing again.
  AutoPrintService::instance().resetForTests();
  PreferenceStore::instance().close();
  remember();
  enqueue(ticket("o-5"));
  pass();
  // Job 1 is already there from before the restart, so this returns without a new print; the count
  // below is the real check.
  ASSERT_TRUE(back.waitForJobs(1));
  EXPECT_EQ(back.jobCount(), 1);
}

TEST_F(AutoPrintQueue, PassesAndHandOversStartedTogetherPrintAnOrderOnce) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  putInQueue("twice", qv::nowUtc().toString(Qt::ISODateWithMs));
  // All five calls are started before the first is awaited, so they overlap. They concern two
  // orders: "twice" is in the stored queue and is also handed in, and "same" is handed in two
  // times. Exactly two jobs may come out.
  auto a = AutoPrintService::instance().processPendingQueue();
  auto b = AutoPrintService::instance().processPendingQueue();
  auto c = AutoPrintService::instance().enqueueReceipt(brand, ticket("twice"));
  auto d = AutoPrintService::instance().enqueueReceipt(brand, ticket("same"));
  auto e = AutoPrintService::instance().enqueueReceipt(brand, ticket("same"));
  qvtest::await(std::move(a), 60000);
  qvtest::await(std::move(b), 60000);
  qvtest::await(std::move(c), 60000);
  qvtest::await(std::move(d), 60000);
  qvtest::await(std::move(e), 60000);
  // Picks up anything the overlapping calls left in the queue, so a ticket that was merely
  // postponed is still counted.
  pass();
  ASSERT_TRUE(printer.waitForJobs(2));
  qvtest::processEvents(20);
  EXPECT_EQ(printer.jobCount(), 2);
  // Which of the two orders prints first is not part of the rule, so the list is sorted before
  // comparing.
  QStringList sorted = printed();
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"same", "twice"}));
}

// An automatic print's switch (incoming orders, checkout) decides when it is
// stored; without it a printer named in the settings row, or a kept printer
// address, turns the print on, and a blank or "null" one does not.
TEST_F(AutoPrintQueue, ASwitchDecidesElseAConfiguredPrinter) {
  using Values = qv::DatabaseHelper::PrinterSettingsValues;
  struct Case {
    const char* name;
    // An empty optional means the switch is not stored at all, which differs from a stored false:
    // the first lets the printer settings decide, the second turns printing off whatever they say.
    std::optional<bool> on;
    Values row;
    QString mac;
    bool want;
  };
  const Case cases[] = {
      {.name = "switched on without a printer", .on = true, .want = true},
      {.name = "switched off with a printer", .on = false, .row = {.ip = "192.168.1.20"}, .want = false},
      {.name = "a blank and a null printer", .row = {.ip = "  ", .mac = "null"}, .want = false},
      {.name = "a named Windows printer", .row = {.windowsPrinter = "POS-80"}, .want = true},
      {.name = "a kept printer address", .mac = " AA:BB ", .want = true},
  };
  for (const QString& key : {QStringLiteral("auto_print_new_order_"), QStringLiteral("auto_print_on_checkout_")}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(key.toStdString() + c.name);
      // A new store id for each case keeps the settings row of one case from deciding the next.
      // These ids do not end with the fixture's brand, so TearDown would miss their preferences
      // and they are removed at the end of the loop.
      const QString store = "s-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
      if (c.on) pref(key + store, *c.on);
      if (!c.mac.isEmpty()) pref("printer_mac_" + store, c.mac);
      qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings(store, c.row));
      EXPECT_EQ(qvtest::await(AutoPrintService::switchOrPrinterSet(key + store, store)), c.want);
      PreferenceStore::instance().removeMany({key + store, "printer_mac_" + store});
    }
  }
}

TEST_F(AutoPrintQueue, NothingIsQueuedWhenAutoPrintIsOffOrTheTicketHasNoId) {
  pref("auto_print_new_order_" + brand, false);
  enqueue(ticket("off"));
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());
  // A ticket turned away while the switch is off leaves no trace, so the order does not count as
  // handled.
  EXPECT_FALSE(handled("off"));
  pref("auto_print_new_order_" + brand, true);
  // A missing id, the word null in any case with blanks around it, and blanks alone all count as
  // no id. Without one, the order could not be recognised later as already printed.
  for (const QVariant& id : {QVariant(), QVariant(" NULL "), QVariant("  ")}) {
    QVariantMap t = ticket("x");
    t["order_id"] = id;
    enqueue(t);
  }
  EXPECT_TRUE(AutoPrintService::storedQueue(brand).isEmpty());
  // Without the switch, a configured printer decides.
  PreferenceStore::instance().remove("auto_print_new_order_" + brand);
  // SetUp stored a kitchen printer address, and it is still there: that address alone does not
  // turn automatic printing on. The printer_mac_ preference stored next does.
  EXPECT_FALSE(qvtest::await(AutoPrintService::isAutoPrintEnabled(brand)));
  pref("printer_mac_" + brand, " AA:BB ");
  EXPECT_TRUE(qvtest::await(AutoPrintService::isAutoPrintEnabled(brand)));
}

TEST_F(AutoPrintQueue, AParkedPushMessageIsPrintedByTheNextPass) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  // A push message uses other field names than ticket(): brandId and tableLabel, and name for an
  // item, here without quantity or price.
  const QVariantMap data{{"type", "NEW_ORDER"},
                         {"brandId", brand},
                         {"orderData", QVariantMap{{"order_id", "bg-1"},
                                                   {"tableLabel", "A3"},
                                                   {"items", QVariantList{QVariantMap{{"name", "ต้มยำ"}}}}}}};
  QVariantMap late = data;
  late["orderData"] = QVariantMap{{"order_id", "bg-old"}, {"items", QVariantList{QVariantMap{{"name", "ต้มยำ"}}}}};
  qvtest::await(AutoPrintService::stashBackgroundRemoteMessage({data, qv::nowUtc()}));
  // The second value is the time that decides the age. At 20 minutes this message is past the
  // limit, so it must end in the abandoned list and not on the printer.
  qvtest::await(AutoPrintService::stashBackgroundRemoteMessage({late, qv::nowUtc().addSecs(-20 * 60)}));
  pass();
  ASSERT_TRUE(printer.waitForJobs(1));
  qvtest::processEvents(20);
  EXPECT_EQ(printer.jobCount(), 1);
  EXPECT_EQ(printed(), QStringList{"bg-1"});
  EXPECT_EQ(abandoned(), QStringList{"bg-old"});
  // Both messages must have left the inbox, the one given up as well as the one printed, or a
  // later pass would meet them again.
  for (const QString& k : PreferenceStore::instance().keys())
    EXPECT_FALSE(k.startsWith(AutoPrintService::inboxPrefix(brand))) << k.toStdString();
}

}  // namespace
