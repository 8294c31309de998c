// The print system's queues: the readers of `lpstat`'s output, the choice of
// a receipt-printer queue, the time limit of a query, the real `lpstat`
// against a private scheduler, and the cache the sale road and prints read.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include "core/clock.h"
#include "printing/printer_service.h"
#include "printing/printer_settings.h"
#include "printing/windows_printer_service.h"
#include "print_fixtures.h"
#include "session/preference_store.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

namespace qv {
// Failures show the queues as text.
void PrintTo(const WindowsPrinterService::Queues& q, std::ostream* os) {
  *os << "[" << q.installed.join(", ").toStdString() << "] default "
      << (q.byDefault ? q.byDefault->toStdString() : std::string("none"));
}
}  // namespace qv

using qv::PrinterService;
using qv::WindowsPrinterService;

namespace {

TEST(PrinterDiscovery, InstalledListFromCapturedText) {
  EXPECT_EQ(WindowsPrinterService::parseInstalledPrinters("POS-80\r\n\r\n  Office Laser \r\n\n\nFax\r\n"),
            QStringList({"POS-80", "Office Laser", "Fax"}));
  EXPECT_TRUE(WindowsPrinterService::parseInstalledPrinters("\r\n \r\n").isEmpty());
}

TEST(PrinterDiscovery, DefaultFromCapturedText) {
  EXPECT_EQ(WindowsPrinterService::parseDefaultPrinter("system default destination: POS-58\r\n"), "POS-58");
  EXPECT_FALSE(WindowsPrinterService::parseDefaultPrinter("no system default destination\n"));
  EXPECT_FALSE(WindowsPrinterService::parseDefaultPrinter("\n\n"));
  EXPECT_FALSE(WindowsPrinterService::parseDefaultPrinter("system default destination:   \n"));
}

TEST(PrinterDiscovery, ChoiceOfAReceiptPrinter) {
  struct Case {
    const char* name;
    QStringList installed;
    std::optional<QString> byDefault;
    std::optional<QString> chosen;
    bool remembered;
  };
  const QList<Case> cases{
      {.name = "PDF default, the scan takes XP-80C",
       .installed = {"Microsoft Print to PDF", "XP-80C", "Fax"},
       .byDefault = QString("Microsoft Print to PDF"),
       .chosen = QString("XP-80C"),
       .remembered = true},
      {.name = "receipt default",
       .installed = {"POS-58", "Office Laser"},
       .byDefault = QString("POS-58"),
       .chosen = QString("POS-58"),
       .remembered = true},
      {.name = "no match: the first plain one, not stored",
       .installed = {"Office Laser", "Microsoft Print to PDF"},
       .byDefault = std::nullopt,
       .chosen = QString("Office Laser"),
       .remembered = false},
      {.name = "XPS writer as the default matches through XP",
       .installed = {"Microsoft XPS Document Writer"},
       .byDefault = QString("Microsoft XPS Document Writer"),
       .chosen = QString("Microsoft XPS Document Writer"),
       .remembered = true},
      {.name = "fax only",
       .installed = {"Fax"},
       .byDefault = std::nullopt,
       .chosen = QString("Fax"),
       .remembered = false},
      {.name = "default not installed",
       .installed = {"Thermal 58"},
       .byDefault = QString("POS-80"),
       .chosen = QString("Thermal 58"),
       .remembered = true},
      {.name = "nothing installed",
       .installed = {},
       .byDefault = QString("POS-80"),
       .chosen = std::nullopt,
       .remembered = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = WindowsPrinterService::choosePosPrinter(c.installed, c.byDefault);
    ASSERT_EQ(bool(choice), bool(c.chosen));
    if (!choice) continue;
    EXPECT_EQ(choice->name, *c.chosen);
    EXPECT_EQ(choice->remember, c.remembered);
  }
}

// A query program that never answers: at the limit it is killed and reaped
// and the query counts as failed.
TEST(PrinterDiscovery, AQueryStillRunningAtItsLimitIsKilled) {
  QTemporaryDir dir;
  const QString script = dir.filePath("slow-lpstat");
  const QString pidFile = dir.filePath("pid");
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
  }
  QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WindowsPrinterService::setQueryProgramForTests(script);
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);

  bool done = false;
  QStringList result{"unset"};
  auto run = [&]() -> QCoro::Task<> {
    result = co_await WindowsPrinterService::getInstalledPrinters();
    done = true;
  };
  auto task = run();
  ASSERT_TRUE(qvtest::waitUntil([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }));
  QFile f(pidFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pid = f.readAll().trimmed();
  clock.advance(3999);
  qvtest::processEvents();
  EXPECT_FALSE(done);
  clock.advance(1);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
  EXPECT_TRUE(result.isEmpty());
  // Killed and reaped: no such process is left, not even a zombie.
  EXPECT_FALSE(QFile::exists("/proc/" + QString::fromLatin1(pid)));
  WindowsPrinterService::setQueryProgramForTests({});
}

TEST(PrinterDiscovery, AMissingProgramGivesNothing) {
  WindowsPrinterService::setQueryProgramForTests("/nonexistent/lpstat");
  EXPECT_TRUE(qvtest::await(WindowsPrinterService::getInstalledPrinters()).isEmpty());
  EXPECT_FALSE(qvtest::await(WindowsPrinterService::getWindowsDefaultPrinter()));
  WindowsPrinterService::setQueryProgramForTests({});
}

// The real `lpstat` against a private scheduler with three queues.
TEST(PrinterDiscovery, RealQueuesOfAPrivateScheduler) {
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("Office_Laser", "socket://127.0.0.1:9"));
  ASSERT_TRUE(cups.addRawQueue("PDF_Writer", "socket://127.0.0.1:9"));
  ASSERT_TRUE(cups.addRawQueue("XP-80C", "socket://127.0.0.1:9"));
  cups.setDefault("PDF_Writer");

  const QStringList installed = qvtest::await(WindowsPrinterService::getInstalledPrinters());
  EXPECT_EQ(QSet<QString>(installed.begin(), installed.end()), QSet<QString>({"Office_Laser", "PDF_Writer", "XP-80C"}));
  EXPECT_EQ(qvtest::await(WindowsPrinterService::getWindowsDefaultPrinter()), "PDF_Writer");
  auto& prefs = qv::PreferenceStore::instance();
  prefs.remove("printer_windows_name_d1");
  EXPECT_EQ(qvtest::await(WindowsPrinterService::findDefaultPosPrinter("d1")), "XP-80C");
  EXPECT_EQ(prefs.getString("printer_windows_name_d1"), "XP-80C");
  prefs.remove("printer_windows_name_d1");
}

// The cache against a private scheduler: the first lookup reads the queues
// (both queries), lookups while it is fresh (the sale road's paper size, a
// print's settings) ask nothing, a stale one is answered at once and read
// again behind it, and the settings screen's refresh reads now.
TEST(PrinterQueueCache, TheFirstLookupIsKeptAndAStaleOneIsReadAgainBehindIt) {
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("POS-58", "socket://127.0.0.1:9"));
  cups.setDefault("POS-58");
  printtest::CountingLpstat lpstat;
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  auto& prefs = qv::PreferenceStore::instance();
  prefs.remove("printer_windows_name_q1");

  const WindowsPrinterService::Queues first = qvtest::await(WindowsPrinterService::queues());
  EXPECT_EQ(first.installed, QStringList{"POS-58"});
  EXPECT_EQ(first.byDefault, "POS-58");
  const QStringList calls = lpstat.calls();
  EXPECT_EQ(QSet<QString>(calls.begin(), calls.end()), QSet<QString>({"-e", "-d"}));

  // A queue added now is not seen while the cache is fresh.
  ASSERT_TRUE(cups.addRawQueue("Kitchen_80", "socket://127.0.0.1:9"));
  clock.advance(WindowsPrinterService::kQueuesFreshMs - 1);
  EXPECT_EQ(qvtest::await(WindowsPrinterService::queues()), first);
  EXPECT_EQ(qvtest::await(PrinterService::loadPrinterSettings("q1")).windowsPrinterName, "POS-58");
  EXPECT_EQ(qvtest::await(PrinterService::resolveEffectivePaperSize("q1", false)), "58mm");
  EXPECT_EQ(lpstat.calls().size(), 2);

  // Stale: the list as it was, at once, and a read behind it.
  clock.advance(1);
  std::optional<WindowsPrinterService::Queues> answered;
  auto asking = [&]() -> QCoro::Task<> { answered = co_await WindowsPrinterService::queues(); };
  auto task = asking();
  ASSERT_TRUE(answered.has_value()) << "a stale cache is answered without waiting";
  EXPECT_EQ(*answered, first);
  // The refresh shares the read already running.
  const WindowsPrinterService::Queues second = qvtest::await(WindowsPrinterService::refreshQueues());
  EXPECT_EQ(QSet<QString>(second.installed.begin(), second.installed.end()), QSet<QString>({"POS-58", "Kitchen_80"}));
  EXPECT_EQ(lpstat.calls().size(), 4);
  EXPECT_EQ(qvtest::await(WindowsPrinterService::queues()), second);
  EXPECT_EQ(lpstat.calls().size(), 4);

  // The settings screen reads now, fresh or not.
  cups.setDefault("Kitchen_80");
  EXPECT_EQ(qvtest::await(WindowsPrinterService::refreshQueues()).byDefault, "Kitchen_80");
  EXPECT_EQ(lpstat.calls().size(), 6);
  prefs.remove("printer_windows_name_q1");
}

// A query program that fails, is missing or hangs: the last good list stands
// (before any good read, an empty list and no default), nothing throws, and a
// lookup never waits on the query; a hanging one is killed at its limit.
TEST(PrinterQueueCache, AFailingQueryKeepsTheLastGoodListWithoutHoldingTheLoop) {
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("POS-58", "socket://127.0.0.1:9"));
  cups.setDefault("POS-58");
  printtest::CountingLpstat lpstat;
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);

  lpstat.failing();
  const WindowsPrinterService::Queues none = qvtest::await(WindowsPrinterService::queues());
  EXPECT_TRUE(none.installed.isEmpty());
  EXPECT_FALSE(none.byDefault);
  EXPECT_EQ(lpstat.calls().size(), 2);

  lpstat.passThrough();
  const WindowsPrinterService::Queues good = qvtest::await(WindowsPrinterService::refreshQueues());
  ASSERT_EQ(good.installed, QStringList{"POS-58"});

  const struct {
    const char* what;
    void (printtest::CountingLpstat::*make)();
  } failures[] = {{"an error exit", &printtest::CountingLpstat::failing},
                  {"a missing program", &printtest::CountingLpstat::missing}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    (lpstat.*f.make)();
    EXPECT_EQ(qvtest::await(WindowsPrinterService::refreshQueues()), good);
    EXPECT_EQ(qvtest::await(WindowsPrinterService::queues()), good);
  }

  // Hanging, with the cache gone stale: the lookup answers from the cache at
  // once and the loop keeps turning while the read waits for its limit.
  lpstat.hanging();
  clock.advance(WindowsPrinterService::kQueuesFreshMs);
  // Counted before the lookup: the read it starts may have run both queries by
  // the time it answers.
  const int before = lpstat.calls().size();
  std::optional<WindowsPrinterService::Queues> answered;
  auto asking = [&]() -> QCoro::Task<> { answered = co_await WindowsPrinterService::queues(); };
  auto task = asking();
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(*answered, good);
  bool refreshed = false;
  auto sharing = [&]() -> QCoro::Task<> {
    co_await WindowsPrinterService::refreshQueues();
    refreshed = true;
  };
  auto shared = sharing();
  ASSERT_TRUE(qvtest::waitUntil([&] { return lpstat.calls().size() == before + 2; }));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);
  qvtest::waitUntil([&] { return ticks >= 5; }, 5000);
  EXPECT_GE(ticks, 5);
  EXPECT_FALSE(refreshed);
  clock.advance(WindowsPrinterService::kQueryTimeoutMs);
  ASSERT_TRUE(qvtest::waitUntil([&] { return refreshed; }));
  EXPECT_EQ(qvtest::await(WindowsPrinterService::queues()), good);
}

}  // namespace
