// Printer settings, the transport choice with its failover and the print
// entry, with recording stand-ins for the printers.
#include <gtest/gtest.h>

#include <QSet>

#include "data/database_helper.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "printing/printer_settings.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "slip_fixtures.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PrinterService;
using qv::PrinterSettings;

namespace {

// The printers of a test: every attempt is written down as
// "<transport> <target> <paper or label>".
struct Printers {
  // Tests compare this log as a whole, so it pins the order of attempts as well as their number. A
  // transport writes its entry before it reports success or failure, while a step whose build
  // fails leaves no entry.
  QStringList attempts;
  QSet<QString> failingIps;
  // False means the spooler refuses and the failover goes on. With both flags left at false and
  // the IPs in use listed in failingIps, the log shows the whole route.
  bool spoolerTakes = false;
  bool bluetoothTakes = false;
  std::optional<QString> discovered;
  // Counts builds per paper size, failed ones included, because build() counts before it throws.
  QMap<QString, int> builds;
  QSet<QString> failingBuilds;  // paper sizes whose next build fails
  PrinterService::Transports transports;

  // The lambdas capture this and the service is handed the address of a member, so the object must
  // stay where it was built for as long as it is installed.
  Printers() {
    transports.network = [this](QString ip, QByteArray bytes) { return network(ip, bytes); };
    // This lambda is itself a coroutine and reads this from the lambda object, not from its own
    // frame. Keeping it in transports keeps that object alive while a send is suspended. The
    // arguments come by value for the same reason.
    transports.spooler = [this](QString queue, QByteArray bytes) -> QCoro::Task<bool> {
      attempts << "win " + queue + " " + QString::fromLatin1(bytes);
      co_return spoolerTakes;
    };
    transports.bluetooth = [this](QString address, QByteArray bytes, QString label, int maxAttempts, bool progress) {
      return bluetooth(address, bytes, label, maxAttempts, progress);
    };
    transports.findDefaultPosPrinter = [this](QString) { return discover(); };
    PrinterService::setTransportsForTests(&transports);
  }
  // Puts back no transports at all, not the ones installed before. When a test creates a second
  // Printers, the fixture's own must do its sends first.
  ~Printers() { PrinterService::setTransportsForTests(nullptr); }

  QCoro::Task<> network(QString ip, QByteArray bytes) {
    attempts << "net " + ip + " " + QString::fromLatin1(bytes);
    // The network transport has no result value: a normal return means printed, and a refusal is
    // the exception. The spooler and Bluetooth transports answer with a bool instead.
    if (failingIps.contains(ip)) throw qv::PrintError(QStringLiteral("Connection refused"));
    co_return;
  }
  QCoro::Task<bool> bluetooth(QString address, QByteArray bytes, QString label, int maxAttempts, bool progress) {
    // For address B, 80mm, label receipt-bt-mirror, one attempt and no progress, this gives "bt B
    // 80mm receipt-bt-mirror x1 quiet".
    attempts << QStringLiteral("bt %1 %2 %3 x%4%5")
                    .arg(address, QString::fromLatin1(bytes), label)
                    .arg(maxAttempts)
                    .arg(progress ? "" : " quiet");
    co_return bluetoothTakes;
  }
  QCoro::Task<std::optional<QString>> discover() {
    attempts << QStringLiteral("discover");
    co_return discovered;
  }
  // The job builder: the "bytes" are the paper size they were built for.
  PrinterService::ByteBuilder builder() {
    return [this](QString paper) { return build(paper); };
  }
  QCoro::Task<QByteArray> build(QString paper) {
    builds[paper]++;
    // remove() returns true only if the paper was listed, and it takes the paper out, so one entry
    // fails one build and the next build of that size succeeds.
    if (failingBuilds.remove(paper)) throw qv::PrintError(QStringLiteral("drawing failed"));
    co_return paper.toLatin1();
  }

  // Waits for the answer of the route only. The Bluetooth mirror copy can still be pending then,
  // so tests that look for it run the event loop before reading the log.
  bool send(const PrinterSettings& s, const QString& kind, bool kitchen, std::optional<QString> override = {}) {
    return qvtest::await(PrinterService::sendBytesInternal(s, builder(), kind, kitchen, override));
  }
};

// Leaves the bar printer, front paper, Bluetooth paper and channel at their defaults. Only the
// kitchen paper is 80mm, so an 80mm entry in the log shows that the kitchen size was used.
PrinterSettings everyPrinter() {
  PrinterSettings s;
  s.cashierIp = "cashier";
  s.mac = "B";
  s.windowsPrinterName = "W";
  s.kitchenIp = "kitchen";
  s.kitchenMac = "KB";
  s.kitchenPaperSize = "80mm";
  return s;
}

class Failover : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real job builder fails while the application is hidden, and this state belongs to the
    // whole process, so each test starts from resumed.
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    // No print system reachable: the queries fail at once.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
  }
  // As a fixture member it is installed before SetUp runs, and every test gets an empty log.
  Printers printers;
};

TEST_F(Failover, KitchenTicketTriesEveryPrinterInItsOrder) {
  printers.failingIps = {"kitchen", "cashier"};
  EXPECT_FALSE(printers.send(everyPrinter(), "kitchen", true));
  // Only the kitchen IP prints on the kitchen's 80mm. The kitchen Bluetooth printer takes the
  // Bluetooth paper, and the spooler and cashier printer take the front paper. The front Bluetooth
  // printer comes last and keeps the kitchen label.
  EXPECT_EQ(printers.attempts, QStringList({"net kitchen 80mm", "bt KB 58mm kitchen x2", "win W 58mm",
                                            "net cashier 58mm", "bt B 58mm kitchen x2"}));
}

TEST_F(Failover, KitchenTicketWithARefusedKitchenIpGoesToTheSpoolerOnTheFrontPaper) {
  PrinterSettings s;
  s.kitchenIp = "kitchen";
  s.windowsPrinterName = "W";
  // The kitchen paper stays at its default 58mm, so the change to 80mm in the log shows that the
  // spooler step picked its own size and did not reuse the kitchen bytes.
  s.paperSize = "80mm";
  printers.failingIps = {"kitchen"};
  printers.spoolerTakes = true;
  EXPECT_TRUE(printers.send(s, "kitchen", true));
  EXPECT_EQ(printers.attempts, QStringList({"net kitchen 58mm", "win W 80mm"}));
}

TEST_F(Failover, KitchenTicketOnDualPrintersWithoutKitchenIpUsesTheCashierIpTwice) {
  PrinterSettings s;
  s.cashierIp = "cashier";
  s.windowsPrinterName = "W";
  s.kitchenPaperSize = "80mm";
  printers.failingIps = {"cashier"};
  EXPECT_FALSE(printers.send(s, "kitchen", true, QStringLiteral("bluetooth")));
  // The cashier IP first stands in for the kitchen printer on 80mm, then returns as the cashier
  // step on 58mm. The Bluetooth override does not narrow a kitchen ticket's route, and without a
  // Bluetooth address there is no bt entry.
  EXPECT_EQ(printers.attempts, QStringList({"net cashier 80mm", "win W 58mm", "net cashier 58mm"}));
}

TEST_F(Failover, KitchenTicketNeverGoesToTheBarPrinterWithoutTheOverride) {
  PrinterSettings s;
  s.barIp = "bar";
  s.mac = "B";
  EXPECT_FALSE(printers.send(s, "kitchen", true));
  // The bar IP is set but never contacted. With no Windows printer name the service first asks for
  // a queue, and the empty answer sends the ticket on to the front Bluetooth printer.
  EXPECT_EQ(printers.attempts, QStringList({"discover", "bt B 58mm kitchen x2"}));
}

TEST_F(Failover, ReceiptRoutesByOverrideAndChannel) {
  struct Case {
    const char* name;
    QString channel;
    std::optional<QString> override;
    bool withCashier;
    QStringList attempts;
  };
  // Every printer refuses here, so each list is the full route. A wifi or bluetooth override
  // allows one transport with no fallback, while bar_wifi without a bar IP falls back to the route
  // of the channel. The kitchen addresses are set too, but no receipt goes to them.
  const QList<Case> cases{
      {.name = "override bluetooth",
       .channel = "auto",
       .override = QStringLiteral("bluetooth"),
       .withCashier = true,
       .attempts = {"bt B 58mm receipt x2"}},
      {.name = "override wifi",
       .channel = "auto",
       .override = QStringLiteral("wifi"),
       .withCashier = true,
       .attempts = {"net cashier 58mm"}},
      {.name = "bar override without bar ip",
       .channel = "wifi",
       .override = QStringLiteral("bar_wifi"),
       .withCashier = true,
       .attempts = {"net cashier 58mm", "bt B 58mm receipt x2"}},
      {.name = "auto with cashier ip",
       .channel = "auto",
       .override = std::nullopt,
       .withCashier = true,
       .attempts = {"win W 58mm", "net cashier 58mm", "bt B 58mm receipt x2"}},
      {.name = "auto without cashier ip",
       .channel = "auto",
       .override = std::nullopt,
       .withCashier = false,
       .attempts = {"win W 58mm", "bt B 58mm receipt x2"}},
      {.name = "wifi never tries the spooler",
       .channel = "wifi",
       .override = std::nullopt,
       .withCashier = true,
       .attempts = {"net cashier 58mm", "bt B 58mm receipt x2"}},
      {.name = "bluetooth",
       .channel = "bluetooth",
       .override = std::nullopt,
       .withCashier = true,
       .attempts = {"win W 58mm", "bt B 58mm receipt x2", "net cashier 58mm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instance per case gives an empty log and takes over from the fixture's printers, which
    // are not used in this test.
    Printers p;
    p.failingIps = {"cashier"};
    PrinterSettings s = everyPrinter();
    s.cashierPrintChannel = c.channel;
    if (!c.withCashier) s.cashierIp.reset();
    EXPECT_FALSE(p.send(s, "receipt", false, c.override));
    EXPECT_EQ(p.attempts, c.attempts);
  }
}

TEST_F(Failover, BarOverrideTriesTheBarPrinterOnly) {
  PrinterSettings s = everyPrinter();
  // The spaces are deliberate: the log and failingIps both hold "bar", so the address must be
  // trimmed before it reaches the transport.
  s.barIp = " bar ";
  s.barPaperSize = "80mm";
  printers.failingIps = {"bar"};
  EXPECT_FALSE(printers.send(s, "kitchen", true, QStringLiteral("bar_wifi")));
  // The kitchen, cashier, spooler and Bluetooth printers are all configured, yet a refused bar
  // printer ends the job without failover.
  EXPECT_EQ(printers.attempts, QStringList({"net bar 80mm"}));
}

TEST_F(Failover, CashierWifiSuccessSendsOneQuietBluetoothCopy) {
  PrinterSettings s;
  s.cashierIp = "cashier";
  s.mac = "B";
  s.bluetoothPaperSize = "80mm";
  printers.discovered = std::nullopt;
  EXPECT_TRUE(printers.send(s, "receipt", false));
  // The mirror copy runs after send() has returned, so its entry needs a turn of the event loop.
  qvtest::processEvents();
  // The copy uses the Bluetooth paper, not the receipt's 58mm. bluetoothTakes is false, so the
  // copy is refused and the print still counts as a success.
  EXPECT_EQ(printers.attempts, QStringList({"discover", "net cashier 58mm", "bt B 80mm receipt-bt-mirror x1 quiet"}));
}

TEST_F(Failover, WindowsPrinterThatPrintsIsTheOnlyOneTried) {
  printers.spoolerTakes = true;
  EXPECT_TRUE(printers.send(everyPrinter(), "receipt", false));
  EXPECT_EQ(printers.attempts, QStringList({"win W 58mm"}));
}

TEST_F(Failover, BytesAreBuiltOncePerPaperAcrossTransports) {
  PrinterSettings s = everyPrinter();
  s.cashierPrintChannel = "bluetooth";
  printers.failingIps = {"cashier"};
  EXPECT_FALSE(printers.send(s, "receipt", false));
  EXPECT_EQ(printers.attempts.size(), 3);
  // The three attempts share one build, since they all use 58mm. Comparing the whole map also
  // shows that no other size was drawn.
  EXPECT_EQ(printers.builds, (QMap<QString, int>{{"58mm", 1}}));
}

TEST_F(Failover, AFailedBuildFailsOnlyItsStep) {
  // The spooler's build fails; the cashier printer builds again and prints.
  printers.failingBuilds = {"58mm"};
  EXPECT_TRUE(printers.send(everyPrinter(), "receipt", false));
  qvtest::processEvents();
  // No win entry: the build threw before the spooler was called.
  EXPECT_EQ(printers.attempts, QStringList({"net cashier 58mm", "bt B 58mm receipt-bt-mirror x1 quiet"}));
  // A failed build is not cached. The first count is the spooler's failure, and the second is the
  // build that serves both the cashier printer and the mirror copy.
  EXPECT_EQ(printers.builds.value("58mm"), 2);

  // The mirror copy's build fails: the print stands and nothing is sent.
  Printers mirror;
  PrinterSettings s;
  s.cashierIp = "cashier";
  s.mac = "B";
  s.bluetoothPaperSize = "80mm";
  // Only the mirror copy uses 80mm here, as the receipt itself goes out on the default 58mm.
  mirror.failingBuilds = {"80mm"};
  EXPECT_TRUE(mirror.send(s, "receipt", false));
  qvtest::processEvents();
  EXPECT_EQ(mirror.attempts, QStringList({"discover", "net cashier 58mm"}));
}

TEST_F(Failover, UpperCasePaperSharesTheCacheEntry) {
  PrinterSettings s = everyPrinter();
  s.paperSize = "80MM";  // as a caller might hand it; the cache key is 80mm
  printers.failingIps = {"cashier"};
  EXPECT_FALSE(printers.send(s, "receipt", false, QStringLiteral("wifi")));
  // build() counts under the string it receives, so this key shows that the size was lowered
  // before the builder was called.
  EXPECT_EQ(printers.builds, (QMap<QString, int>{{"80mm", 1}}));
}

// ------------------------------------------------------------ settings

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // The preference store outlives a test, hence the call both before and after. Keys end in an
  // underscore and the store id, so a bare trailing underscore belongs to an empty id. Database
  // rows are not touched.
  static void clear() {
    auto& prefs = qv::PreferenceStore::instance();
    QStringList keys;
    for (const QString& k : prefs.keys())
      if (k.endsWith("_s1") || k.endsWith("_")) keys << k;
    prefs.removeMany(keys);
  }
  static void pref(const QString& key, const QVariant& v) { qv::PreferenceStore::instance().setValue(key + "_s1", v); }
};

TEST_F(Settings, RowFirstThenPreferenceThenDefault) {
  pref("printer_ip", "10.0.0.9");
  pref("printer_paper_size", "80mm");
  // A row value that is not blank wins even when it is not recognised: "80MM" becomes 58mm and
  // does not fall through to the 80mm preference.
  PrinterSettings s = PrinterSettings::fromStored(QVariantMap{{"ip", "  127.0.0.5 "}, {"paper_size", "80MM"}}, "s1");
  EXPECT_EQ(s.cashierIp, "127.0.0.5");
  EXPECT_EQ(s.paperSize, "58mm");  // the row's capitals are not 80mm
  // Blank row values count as missing, so both preferences apply.
  s = PrinterSettings::fromStored(QVariantMap{{"ip", "  "}, {"paper_size", ""}}, "s1");
  EXPECT_EQ(s.cashierIp, "10.0.0.9");
  EXPECT_EQ(s.paperSize, "80mm");
  EXPECT_EQ(s.bluetoothPaperSize, "80mm");  // none anywhere: the front paper
  Settings::clear();
  s = PrinterSettings::fromStored(QVariantMap{{"ip", " "}}, "s1");
  EXPECT_FALSE(s.cashierIp);
  EXPECT_FALSE(s.hasCashierIp());
  EXPECT_EQ(s.feedLines, 2);
  EXPECT_EQ(s.fontScale, 100);
  EXPECT_EQ(s.cashierPrintChannel, "auto");
}

TEST_F(Settings, NumbersAreNormalised) {
  struct Case {
    const char* column;
    QVariant value;
    // A pointer to member lets one table check different int fields through s.*c.field.
    int PrinterSettings::*field;
    int expected;
  };
  // Copies are held to 1..2 and the font scale to 70..160, and negative feed lines become 0. Text
  // is accepted if it is a whole number: "2.5" is not, so it gives the default 100, whereas a 2
  // would have been raised to 70.
  const QList<Case> cases{
      {.column = "copies", .value = 5, .field = &PrinterSettings::receiptCopies, .expected = 2},
      {.column = "copies", .value = 0, .field = &PrinterSettings::receiptCopies, .expected = 1},
      {.column = "order_copies", .value = "2", .field = &PrinterSettings::orderCopies, .expected = 2},
      {.column = "feed_lines", .value = -3, .field = &PrinterSettings::feedLines, .expected = 0},
      {.column = "font_scale", .value = 200, .field = &PrinterSettings::fontScale, .expected = 160},
      {.column = "font_scale", .value = 40, .field = &PrinterSettings::fontScale, .expected = 70},
      {.column = "font_scale", .value = "2.5", .field = &PrinterSettings::fontScale, .expected = 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const PrinterSettings s = PrinterSettings::fromStored(QVariantMap{{c.column, c.value}}, "s1");
    EXPECT_EQ(s.*c.field, c.expected);
  }
}

TEST_F(Settings, ChannelIsExactlyWifiOrBluetoothElseAuto) {
  // Spaces are trimmed but case is not folded, so "WIFI" counts as unknown and gives auto.
  EXPECT_EQ(PrinterSettings::fromStored(QVariantMap{{"cashier_print_channel", "WIFI"}}, "s1").cashierPrintChannel,
            "auto");
  EXPECT_EQ(PrinterSettings::fromStored(QVariantMap{{"cashier_print_channel", " wifi "}}, "s1").cashierPrintChannel,
            "wifi");
  pref("printer_cashier_channel", "bluetooth");
  EXPECT_EQ(PrinterSettings::fromStored(std::nullopt, "s1").cashierPrintChannel, "bluetooth");
}

TEST_F(Settings, SavedWindowsPrinterStandsOnlyWhenInstalled) {
  pref("printer_windows_name", "XP-58C");
  const QStringList installed{"XP-58C", "Office Laser"};
  // Being installed is not enough for this saved name: the queue passed as the last argument is
  // returned instead.
  EXPECT_EQ(PrinterSettings::standingWindowsPrinter(std::nullopt, "s1", installed, QString("Office Laser")),
            "Office Laser");
  pref("printer_windows_name", "POS-80");
  EXPECT_EQ(PrinterSettings::standingWindowsPrinter(std::nullopt, "s1", {"POS-80"}, std::nullopt), "POS-80");
  // The saved POS-80 is not in the list and no other queue is offered, so the result is empty.
  EXPECT_FALSE(PrinterSettings::standingWindowsPrinter(std::nullopt, "s1", {"Other"}, std::nullopt));
  EXPECT_EQ(PrinterSettings::standingWindowsPrinter(QVariantMap{{"windows_printer_name", " Other "}}, "s1", {"Other"},
                                                    std::nullopt),
            "Other");
}

TEST_F(Settings, GettersAndDualPrinters) {
  struct Case {
    const char* name;
    std::function<void(PrinterSettings&)> set;
    bool any;
    bool dual;
  };
  // The two getters count differently. hasAnyPrinter() ignores Bluetooth addresses, so two
  // Bluetooth printers give any = false but dual = true. A bar IP counts for any but not for dual,
  // and blank addresses count as unset.
  const QList<Case> cases{
      {.name = "only a bar ip", .set = [](PrinterSettings& s) { s.barIp = "bar"; }, .any = true, .dual = false},
      {.name = "only a front bluetooth", .set = [](PrinterSettings& s) { s.mac = "B"; }, .any = false, .dual = false},
      {.name = "cashier and kitchen ip",
       .set = [](PrinterSettings& s) { s.cashierIp = "c", s.kitchenIp = "k"; },
       .any = true,
       .dual = true},
      {.name = "cashier ip alone", .set = [](PrinterSettings& s) { s.cashierIp = "c"; }, .any = true, .dual = false},
      {.name = "front bluetooth and kitchen bluetooth",
       .set = [](PrinterSettings& s) { s.mac = "B", s.kitchenMac = "KB"; },
       .any = false,
       .dual = true},
      {.name = "windows and cashier ip",
       .set = [](PrinterSettings& s) { s.windowsPrinterName = "W", s.cashierIp = "c"; },
       .any = true,
       .dual = true},
      {.name = "windows and kitchen bluetooth",
       .set = [](PrinterSettings& s) { s.windowsPrinterName = "W", s.kitchenMac = "K"; },
       .any = true,
       .dual = true},
      {.name = "blank addresses",
       .set = [](PrinterSettings& s) { s.cashierIp = " ", s.kitchenIp = ""; },
       .any = false,
       .dual = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterSettings s;
    c.set(s);
    EXPECT_EQ(s.hasAnyPrinter(), c.any);
    EXPECT_EQ(s.hasDualPrinters(), c.dual);
  }
}

TEST_F(Settings, EffectivePaper) {
  PrinterSettings s;
  s.windowsPrinterName = "W";
  s.kitchenMac = "KB";
  s.kitchenPaperSize = "80mm";
  s.bluetoothPaperSize = "58mm";
  EXPECT_EQ(PrinterService::effectivePaperSize(s, true), "58mm");  // only a kitchen Bluetooth printer
  // A kitchen IP takes precedence over the kitchen Bluetooth printer, so the size changes from the
  // Bluetooth paper to the kitchen paper.
  s.kitchenIp = "k";
  EXPECT_EQ(PrinterService::effectivePaperSize(s, true), "80mm");

  PrinterSettings r;
  r.mac = "B";
  r.cashierIp = "c";
  r.paperSize = "80mm";
  // The Bluetooth address is set in both checks, and the channel alone decides: bluetooth gives
  // the default Bluetooth paper of 58mm, auto the front paper of 80mm.
  r.cashierPrintChannel = "bluetooth";
  EXPECT_EQ(PrinterService::effectivePaperSize(r, false), "58mm");
  r.cashierPrintChannel = "auto";
  EXPECT_EQ(PrinterService::effectivePaperSize(r, false), "80mm");
}

TEST_F(Settings, LoadReadsTheStoresRowAndItsPreferences) {
  // This fixture's SetUp does not set the variable, so the test does it itself to keep the host's
  // print queues out of the result.
  qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
  qv::DatabaseHelper::PrinterSettingsValues v;
  v.ip = " 127.0.0.7 ";
  v.copies = 2;
  v.paperSize = "80mm";
  // clear() removes preferences only, so this row stays stored under s1. The other settings tests
  // are unaffected because they pass their row in by hand.
  qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings("s1", v));
  pref("printer_kitchen_ip", "127.0.0.8");
  const PrinterSettings s = qvtest::await(PrinterService::loadPrinterSettings("s1"));
  EXPECT_EQ(s.cashierIp, "127.0.0.7");
  // The row has no kitchen address, so this one comes from the preference: row and preferences are
  // merged field by field.
  EXPECT_EQ(s.kitchenIp, "127.0.0.8");
  EXPECT_EQ(s.receiptCopies, 2);
  EXPECT_EQ(s.paperSize, "80mm");
  EXPECT_FALSE(s.windowsPrinterName);  // no print system to ask
  EXPECT_TRUE(qvtest::await(PrinterService::hasDualPrinters("s1")));
}

// ------------------------------------------------------------ entry

TEST_F(Failover, OnlyABluetoothAddressIsRefusedWithoutTakingTheLock) {
  // The Failover fixture does not clear preferences, so this test uses a store id of its own and
  // removes the key at the end.
  qv::PreferenceStore::instance().setString("printer_mac_bt1", "AA:BB");
  EXPECT_FALSE(qvtest::await(PrinterService::printReceipt(slips::record(R"({"items":[]})"), "bt1")));
  EXPECT_FALSE(PrinterService::isPrinting());
  // Not even a discover entry: the job is turned down before any transport is asked.
  EXPECT_TRUE(printers.attempts.isEmpty());
  qv::PreferenceStore::instance().remove("printer_mac_bt1");
}

TEST_F(Failover, PrintEntryHoldsTheLockAndEndsIdle) {
  // Declared before the scope that refers to it, so it is destroyed after it.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  qv::PreferenceStore::instance().setString("printer_ip_e1", "cashier");
  const QVariantMap ticket = slips::record(R"({"order_id":"K-9","created_at":"2025-01-05T07:30:00Z",
    "items":[{"product_name":"ข้าวผัด","qty":1}]})");
  // The transport stand-in: the real job builder, the bytes recorded.
  bool done = false, result = false;
  // The lambda has a name because its suspended coroutine still reads the captured references
  // through it. Calling a temporary lambda would leave them dangling.
  auto run = [&]() -> QCoro::Task<> {
    result = co_await PrinterService::printReceipt(ticket, "e1");
    done = true;
  };
  // Not awaited here: the print waits on the fake clock, which only this test body moves forward.
  auto task = run();
  ASSERT_TRUE(qvtest::waitUntil([&] { return printers.attempts.size() == 2; }));
  // Both attempts are logged by now, but the entry still needs the event loop to get from the sent
  // bytes to its wait.
  qvtest::processEvents();
  EXPECT_TRUE(PrinterService::isPrinting());
  EXPECT_TRUE(PrinterService::printProgress().value().active);
  EXPECT_DOUBLE_EQ(PrinterService::printProgress().value().fraction, 0.02);
  // A kitchen ticket (no type, no payment): no kitchen printer, no queue
  // found, then the cashier printer on the front paper with the real job.
  EXPECT_EQ(printers.attempts.first(), "discover");
  // The literal is split because a hex escape takes in every hex digit that follows, and "a1"
  // would be read as part of \x1b.
  EXPECT_TRUE(
      printers.attempts.last().startsWith("net cashier \x1b@\x1b"
                                          "a1"));
  // 1199 and then 1 more pin the end of the wait at exactly 1200. The lock is held until then,
  // although the bytes have long been sent.
  clock.advance(1199);
  EXPECT_FALSE(done);
  clock.advance(1);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
  EXPECT_TRUE(result);
  EXPECT_FALSE(PrinterService::isPrinting());
  EXPECT_FALSE(PrinterService::printProgress().value().active);
  qv::PreferenceStore::instance().remove("printer_ip_e1");
}

}  // namespace
