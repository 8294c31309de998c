// The print path against real printers: the fake receipt printer on a
// loopback port (directly and behind a private CUPS queue), reading every
// job back into a picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "printing/esc_pos_job.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "printing/windows_printer_service.h"
#include "print_fixtures.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "slip_fixtures.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PrinterService;

namespace {

QVariantMap receipt(const QString& orderId, int items = 3) {
  QVariantList list;
  for (int i = 0; i < items; ++i)
    list << QVariantMap{{"product_name", QString("ชาไทยเย็น หวานน้อย %1").arg(i + 1)}, {"qty", 1}, {"price", 45}};
  return {{"receipt_type", "sale"},
          {"order_id", orderId},
          {"payment_method", "CASH"},
          {"total_amount", 45 * items},
          {"received_amount", 500},
          {"created_at", "2025-01-05T07:30:00Z"},
          {"items", list},
          {"paper_size", QString("80mm")}};
}

using printtest::expectSamePicture;

class PrintPath : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    clearPrefs();
  }
  void TearDown() override {
    qv::NetworkPrinterTransport::setPortForTests(0);
    clearPrefs();
  }
  static void clearPrefs() {
    auto& prefs = qv::PreferenceStore::instance();
    QStringList keys;
    for (const QString& k : prefs.keys())
      if (k.startsWith("printer_") || k.startsWith("receipt_copies_")) keys << k;
    prefs.removeMany(keys);
  }
  static void pref(const QString& key, const QVariant& v) { qv::PreferenceStore::instance().setValue(key, v); }

  // The real printers behind a seam that keeps every job handed to them: the
  // bytes a print built, to hold against what the printer received. (Two
  // drawings of one slip in a program can differ in a few anti-aliased pixels,
  // after the font engine's glyph cache was filled by other slips, so the job
  // itself is the reference, not a second drawing of it.)
  struct BuiltJobs {
    BuiltJobs() : real(PrinterService::transports()), seam(real) {
      seam.network = [this](QString ip, QByteArray bytes) {
        jobs << bytes;
        return real.network(std::move(ip), std::move(bytes));
      };
      seam.spooler = [this](QString queue, QByteArray bytes) {
        jobs << bytes;
        return real.spooler(std::move(queue), std::move(bytes));
      };
      PrinterService::setTransportsForTests(&seam);
    }
    ~BuiltJobs() { PrinterService::setTransportsForTests(nullptr); }
    BuiltJobs(const BuiltJobs&) = delete;
    BuiltJobs& operator=(const BuiltJobs&) = delete;
    PrinterService::Transports real, seam;
    QList<QByteArray> jobs;
  };
  // The printed job is the record's slip as laid out: the slip's height in
  // whole bands and ink on each of its item lines.
  static void expectTheSlipOf(const QImage& printed, const QVariantMap& rec, const QString& brand, int items) {
    const QImage bitmap = qvtest::await(
        PrinterService::buildOrderThermalImage(rec, brand, 1, std::nullopt, 2, 100, false, false, "80mm"));
    EXPECT_EQ(printed.width(), bitmap.width());
    EXPECT_EQ(printed.height(), (bitmap.height() / 24 + 1) * 24);
    const auto laid = qvtest::await(PrinterService::buildPreviewLines(rec, brand, 2, 100, "80mm"));
    const auto lines = printtest::inkedLines(printed, laid.lines, {"ชาไทยเย็น"});
    EXPECT_EQ(lines.size(), items);
    for (const auto& line : lines) EXPECT_GT(line.ink, 100);
  }
};

TEST_F(PrintPath, AReceiptArrivesAndReadsBackAsItsPicture) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  pref("printer_ip_p1", "127.0.0.1");
  pref("printer_paper_size_p1", "80mm");

  const QVariantMap rec = receipt("R-100");
  BuiltJobs built;
  EXPECT_TRUE(qvtest::await(PrinterService::printReceipt(rec, "p1")));
  ASSERT_TRUE(printer.waitForJobs(1));
  ASSERT_FALSE(printer.picture(1).isNull()) << printer.output().toStdString();
  ASSERT_EQ(built.jobs.size(), 1);
  EXPECT_EQ(printer.bytes(1), built.jobs[0]);
  // The Thai item lines are where the layout put them: ink in the rows of
  // each laid-out text line.
  expectTheSlipOf(printer.picture(1), rec, "p1", 3);

  // A slip's bitmap as a job reads back as that bitmap, pixel for pixel.
  const QImage bitmap =
      qvtest::await(PrinterService::buildOrderThermalImage(rec, "p1", 1, std::nullopt, 2, 100, false, false, "80mm"));
  qv::EscPosJob job;
  job.image(bitmap);
  job.cut();
  qvtest::await(qv::NetworkPrinterTransport::send(QStringLiteral("127.0.0.1"), job.bytes()));
  ASSERT_TRUE(printer.waitForJobs(2));
  EXPECT_EQ(printer.bytes(2), job.bytes());
  expectSamePicture(printer.picture(2), bitmap);
}

TEST_F(PrintPath, ThreePrintsStartedTogetherPrintInCallOrder) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  pref("printer_ip_p2", "127.0.0.1");
  pref("printer_paper_size_p2", "80mm");
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);

  BuiltJobs built;
  QList<int> finished;
  auto print = [&](int n) -> QCoro::Task<> {
    const bool ok = co_await PrinterService::printReceipt(receipt(QString("R-%1").arg(n), n), "p2");
    if (ok) finished << n;
  };
  auto a = print(1);
  auto b = print(2);
  auto c = print(3);
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(printer.waitForJobs(n)) << printer.output().toStdString();
    qvtest::processEvents();
    // The next print waits for this one's pause after printing.
    EXPECT_EQ(printer.jobCount(), n);
    clock.advance(PrinterService::kAfterPrintPauseMs);
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.size() == n; }));
  }
  EXPECT_EQ(finished, QList<int>({1, 2, 3}));
  // Each job is its own receipt, in order: one, two and three item lines.
  ASSERT_EQ(built.jobs.size(), 3);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(printer.bytes(n), built.jobs[n - 1]);
    expectTheSlipOf(printer.picture(n), receipt(QString("R-%1").arg(n), n), "p2", n);
  }
  EXPECT_FALSE(PrinterService::isPrinting());
}

// A kitchen printer that takes the connection and never reads: the flush
// fails at 8 s and the ticket goes on to the print queue.
TEST_F(PrintPath, AStalledPrinterFailsAtEightSecondsAndTheQueuePrints) {
  printtest::FakePrinter stalled(QStringLiteral("stall"));
  ASSERT_TRUE(stalled.start());
  printtest::FakePrinter behindQueue;
  ASSERT_TRUE(behindQueue.start());
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("POS-80", behindQueue.deviceUri()));

  qv::NetworkPrinterTransport::setPortForTests(stalled.port());
  pref("printer_kitchen_ip_p3", "127.0.0.1");
  pref("printer_windows_name_p3", "POS-80");
  pref("printer_paper_size_p3", "80mm");

  // The kitchen printer's job (kitchen paper, 58 mm) is more than the
  // sockets' buffers on loopback can hold; the queue's (front paper) is the
  // ticket itself.
  QVariantMap ticket = receipt("K-7");
  ticket.remove("receipt_type");
  ticket.remove("payment_method");
  ticket.remove("received_amount");
  ticket.remove("paper_size");
  const QByteArray queued = qvtest::await(PrinterService::generateOrderReceipt(ticket, "p3", 1, 2, 100, true, "80mm"));
  QStringList built;
  PrinterService::ByteBuilder builder = [&](QString paper) -> QCoro::Task<QByteArray> {
    built << paper;
    co_return paper == "58mm" ? QByteArray(48 * 1024 * 1024, '\x0a') : queued;
  };
  const qv::PrinterSettings settings = qvtest::await(PrinterService::loadPrinterSettings("p3"));
  ASSERT_EQ(settings.windowsPrinterName, "POS-80");

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  bool done = false, ok = false;
  auto run = [&]() -> QCoro::Task<> {
    ok = co_await PrinterService::sendBytesInternal(settings, builder, "kitchen", true);
    done = true;
  };
  auto task = run();
  ASSERT_TRUE(qvtest::waitUntil([&] { return stalled.connectionCount() == 1; }, 30000));
  qvtest::waitUntil([] { return false; }, 500);  // the writes back up
  clock.advance(7999);
  qvtest::processEvents();
  EXPECT_FALSE(done);
  EXPECT_EQ(behindQueue.jobCount(), 0);
  clock.advance(1);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }, 30000));
  EXPECT_TRUE(ok);
  EXPECT_EQ(built, QStringList({"58mm", "80mm"}));
  ASSERT_TRUE(behindQueue.waitForJobs(1, 30000)) << behindQueue.output().toStdString();
  EXPECT_EQ(behindQueue.bytes(1), queued);
  EXPECT_FALSE(behindQueue.picture(1).isNull());
  EXPECT_EQ(stalled.jobCount(), 0);
}

TEST_F(PrintPath, TheSameReceiptThroughAPrivateCupsQueue) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("Receipt_Printer", printer.deviceUri()));
  cups.setDefault("Receipt_Printer");
  pref("printer_paper_size_p4", "80mm");

  const QVariantMap rec = receipt("R-200");
  BuiltJobs built;
  // No queue saved: the installed default is found and remembered.
  EXPECT_TRUE(qvtest::await(PrinterService::printReceipt(rec, "p4")));
  EXPECT_EQ(qv::PreferenceStore::instance().getString("printer_windows_name_p4"), "Receipt_Printer");
  ASSERT_TRUE(printer.waitForJobs(1, 30000)) << printer.output().toStdString();
  // The queue passes the job on byte for byte.
  ASSERT_EQ(built.jobs.size(), 1);
  EXPECT_EQ(printer.bytes(1), built.jobs[0]);
  expectTheSlipOf(printer.picture(1), rec, "p4", 3);
}

// Prints read the queues from the discovery cache: the first print reads
// them, the next asks the print system nothing, and a print that fails
// (its queue was removed) has them read again behind it, so the print after
// it no longer counts on the queue.
TEST_F(PrintPath, PrintsReadTheQueuesOnceAndAFailedPrintReadsThemAgain) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  ASSERT_TRUE(cups.addRawQueue("Receipt_Printer", printer.deviceUri()));
  cups.setDefault("Receipt_Printer");
  printtest::CountingLpstat lpstat;

  EXPECT_TRUE(qvtest::await(PrinterService::printReceipt(receipt("R-601"), "p6")));
  EXPECT_EQ(lpstat.calls().size(), 2);
  EXPECT_TRUE(qvtest::await(PrinterService::printReceipt(receipt("R-602"), "p6")));
  ASSERT_TRUE(printer.waitForJobs(2, 30000)) << printer.output().toStdString();
  EXPECT_EQ(lpstat.calls().size(), 2);

  printtest::PrivateCupsd::run("lpadmin", {"-x", "Receipt_Printer"});
  EXPECT_FALSE(qvtest::await(PrinterService::printReceipt(receipt("R-603"), "p6")));
  ASSERT_TRUE(qvtest::waitUntil([&] { return lpstat.calls().size() == 4; }));
  EXPECT_TRUE(qvtest::await(qv::WindowsPrinterService::refreshQueues()).installed.isEmpty());
  EXPECT_EQ(lpstat.calls().size(), 4);
  EXPECT_FALSE(qvtest::await(PrinterService::loadPrinterSettings("p6")).hasWindowsPrinter());
}

TEST_F(PrintPath, AQueueThatIsNotThereIsAFailedWrite) {
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  EXPECT_FALSE(qvtest::await(qv::WindowsPrinterService::printRawBytes("No_Such_Queue", QByteArray("\x1b@", 2))));
}

// A print server that takes the connection and never answers: the job waits
// off the UI loop (the screen goes on), is given up after its time on the
// app clock, and the print reports failure, so the caller's print-failed
// road opens instead of a frozen screen.
TEST_F(PrintPath, AStalledPrintServerIsGivenUpWithoutHoldingTheScreen) {
  printtest::FakePrinter server(QStringLiteral("stall"));
  ASSERT_TRUE(server.start());
  qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
  // The queue is listed (by a stand-in for the query program, since the
  // print server answers nothing) and saved for the store.
  QTemporaryDir bin;
  const QString lpstat = bin.filePath("lpstat");
  {
    QFile f(lpstat);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "#!/bin/sh\ncase \"$1\" in -e) echo Stalled_Queue ;; -d) echo 'system default destination: "
        "Stalled_Queue' ;; esac\n");
  }
  QFile::setPermissions(lpstat, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qv::WindowsPrinterService::setQueryProgramForTests(lpstat);
  pref("printer_windows_name_p5", "Stalled_Queue");
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);

  struct Road {
    const char* what;
    std::function<QCoro::Task<bool>()> print;
    int connections;
  };
  const Road roads[] = {
      {.what = "the queue's raw job",
       .print =
           [] {
             return qv::WindowsPrinterService::printRawBytes("Stalled_Queue", QByteArray(4 * 1024 * 1024, '\x0a'));
           },
       .connections = 1},
      {.what = "a receipt through the print path",
       .print = [] { return PrinterService::printReceipt(receipt("R-500"), "p5"); },
       .connections = 2},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::optional<bool> printed;
    auto run = [&]() -> QCoro::Task<> { printed = co_await road.print(); };
    auto task = run();
    // The job is out and waits; the loop keeps turning meanwhile.
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.connectionCount() >= road.connections; }, 20000));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    qvtest::waitUntil([&] { return ticks >= 5; }, 5000);
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(printed.has_value());
    clock.advance(qv::WindowsPrinterService::kSpoolerJobTimeoutMs - 1);
    qvtest::processEvents();
    EXPECT_FALSE(printed.has_value());
    clock.advance(1);
    ASSERT_TRUE(qvtest::waitUntil([&] { return printed.has_value(); }, 5000));
    EXPECT_FALSE(*printed);
    EXPECT_FALSE(PrinterService::isPrinting());
  }
  EXPECT_FALSE(PrinterService::isPrinting());
  qv::WindowsPrinterService::setQueryProgramForTests({});
}

TEST_F(PrintPath, RefusedAndCutConnectionsFailTheSend) {
  for (const char* mode : {"refuse", "cut"}) {
    SCOPED_TRACE(mode);
    printtest::FakePrinter printer(QString::fromLatin1(mode), 4096);
    ASSERT_TRUE(printer.start());
    qv::NetworkPrinterTransport::setPortForTests(printer.port());
    auto send = [](QByteArray bytes) -> QCoro::Task<QString> {
      try {
        co_await qv::NetworkPrinterTransport::send(QStringLiteral("127.0.0.1"), bytes);
      } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
      }
      co_return QString();
    };
    const QString error = qvtest::await(send(QByteArray(4 * 1024 * 1024, '\x0a')));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(printer.jobCount(), 0);
  }
}

// A printer started again on the folder of an earlier run goes on after the
// highest job there, whatever kind of file holds it, and leaves the earlier
// slips as they were.
TEST_F(PrintPath, APrinterStartedAgainNumbersAfterTheJobsInItsFolder) {
  const auto jobOf = [](char fill) {
    qv::EscPosJob job;
    QImage band(96, 24, QImage::Format_RGB32);
    band.fill(fill == 'a' ? Qt::black : Qt::white);
    band.setPixel(fill == 'a' ? 3 : 5, 2, fill == 'a' ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    job.image(band);
    job.cut();
    return job.bytes();
  };
  struct Case {
    const char* name;
    QStringList earlier;  // files a run before left
    int next;
  };
  const Case cases[] = {
      {"an empty folder", {}, 1},
      {"raw jobs", {"job-0001.bin", "job-0002.bin"}, 3},
      {"a picture of several copies is the highest", {"job-0003.bin", "job-0012-2.png"}, 13},
      {"names that are no jobs count for nothing", {"job-0004.png", "job-x.png", "slip-0090.png", "job-0099.txt"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& name : c.earlier) {
      QFile f(folder.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("earlier run");
    }
    printtest::FakePrinter printer;
    printer.keepJobsIn(folder.path());
    ASSERT_TRUE(printer.start());
    qv::NetworkPrinterTransport::setPortForTests(printer.port());
    qvtest::await(qv::NetworkPrinterTransport::send(QStringLiteral("127.0.0.1"), jobOf('a')));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_TRUE(printer.output().contains(QStringLiteral("job %1:").arg(c.next))) << printer.output().toStdString();
    EXPECT_EQ(printer.bytes(c.next), jobOf('a'));
    for (const QString& name : c.earlier) {
      QFile f(folder.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), QByteArray("earlier run")) << name.toStdString();
    }
  }

  // The demo's road: a run prints, stops, and the next run on its folder
  // keeps the first run's slip and picture.
  QTemporaryDir folder;
  printtest::FakePrinter first;
  first.keepJobsIn(folder.path());
  ASSERT_TRUE(first.start());
  qv::NetworkPrinterTransport::setPortForTests(first.port());
  qvtest::await(qv::NetworkPrinterTransport::send(QStringLiteral("127.0.0.1"), jobOf('a')));
  ASSERT_TRUE(first.waitForJobs(1));
  const QImage firstPicture = first.picture(1);
  ASSERT_FALSE(firstPicture.isNull());
  first.stop();
  printtest::FakePrinter second;
  second.keepJobsIn(folder.path());
  ASSERT_TRUE(second.start());
  qv::NetworkPrinterTransport::setPortForTests(second.port());
  qvtest::await(qv::NetworkPrinterTransport::send(QStringLiteral("127.0.0.1"), jobOf('b')));
  ASSERT_TRUE(second.waitForJobs(1));
  EXPECT_EQ(second.bytes(1), jobOf('a'));
  EXPECT_EQ(second.picture(1), firstPicture);
  EXPECT_EQ(second.bytes(2), jobOf('b'));
}

}  // namespace
