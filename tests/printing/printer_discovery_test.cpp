// The print system's queues: the readers of `lpstat`'s output, the choice of
// a receipt-printer queue, the time limit of a query, and the real `lpstat`
// against a private scheduler.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "core/clock.h"
#include "printing/windows_printer_service.h"
#include "print_fixtures.h"
#include "session/preference_store.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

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

}  // namespace
