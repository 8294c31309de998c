// Table QR slips: one slip per ordering link on the fake printer, the job's
// bytes, and the preview read back as a QR code by the distribution's
// decoder (zbarimg).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include "print_fixtures.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PreferenceStore;
using qv::PrinterService;

namespace {

// The text of the QR code in a picture file, by zbarimg; "" when none.
QString decodeQr(const QString& file) {
  // Needs zbarimg on the path. If it cannot be started or finds no code, nothing is written to its
  // output and the result is "", which fails the comparison with the link.
  QProcess p;
  // With --raw the output is the bare content, without the symbol type in front, and -q leaves out
  // the statistics.
  p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class TableQr : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points CUPS at a socket that does not exist, so a print queue set up on the test machine
    // cannot take part.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    // A fresh id for each test keeps its preference keys apart from those of other tests in the
    // same store; TearDown finds them again by this ending.
    brand = "q-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    PreferenceStore::instance().setString("printer_ip_" + brand, "127.0.0.1");
  }
  void TearDown() override {
    // The port is static and would otherwise still lead the next test to a fake printer that is
    // gone.
    qv::NetworkPrinterTransport::setPortForTests(0);
    QStringList keys;
    for (const QString& k : PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    PreferenceStore::instance().removeMany(keys);
  }
  QString brand;
};

TEST_F(TableQr, TwoTokensPrintTwoSlipsApartAndEachReadsAsItsLink) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  // The gap is kept on the app clock: it moves here only when the test says.
  qvtest::FakeTimeSource clock;
  // Puts the fake clock in place for the rest of the test. It is declared after the clock, so it
  // is destroyed before it.
  qvtest::FakeTimeScope scope(clock);
  const qvtest::ClockPump pump{clock, {.stepMs = 10, .ioSliceMs = 5}};
  const QStringList links{"https://127.0.0.1/t/tok-1", "https://127.0.0.1/t/tok-2"};
  std::optional<bool> all;
  // The lambda captures by reference and is kept in a named variable: the coroutine reaches its
  // captures through the lambda object, which must live until the coroutine is done.
  auto run = [&]() -> QCoro::Task<> {
    all = co_await PrinterService::printTableQrList(brand, "ร้านทดสอบ", links, {"tok-1", "tok-2"}, "A1");
  };
  auto printing = run();
  // The first slip goes out while the clock stands; the second not before the gap.
  ASSERT_TRUE(printer.waitForJobs(1));
  // Read before the pump moves the clock, so the difference below is the app time that passed
  // until the second job arrived.
  const qint64 first = clock.nowMs();
  ASSERT_TRUE(pump.advanceUntil([&] { return printer.jobCount() == 2; }));
  EXPECT_GE(clock.nowMs() - first, PrinterService::kTableQrGapMs);
  ASSERT_TRUE(pump.advanceUntil([&] { return all.has_value(); }));
  EXPECT_TRUE(*all);
  // The fake printer counts jobs from 1 and the list of links starts at 0.
  for (int job = 1; job <= 2; ++job) EXPECT_EQ(decodeQr(printer.path(job, ".png")), links[job - 1]) << job;
}

TEST_F(TableQr, AFailedSlipStillLetsTheNextPrintAndTheResultIsFalse) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  // Far more than a QR code holds: the first slip cannot be drawn.
  const QString tooLong = "https://127.0.0.1/t/" + QString(5000, QLatin1Char('x'));
  const bool all = qvtest::await(
      PrinterService::printTableQrList(brand, "ร้าน", {tooLong, "https://127.0.0.1/t/ok"}, {"a", "b"}, "B2"), 60000);
  EXPECT_FALSE(all);
  ASSERT_TRUE(printer.waitForJobs(1));
  // One job and not two: the slip that could not be drawn sends nothing to the printer, and the
  // one after it still goes out.
  EXPECT_EQ(printer.jobCount(), 1);
  EXPECT_EQ(decodeQr(printer.path(1, ".png")), "https://127.0.0.1/t/ok");
}

TEST_F(TableQr, ListsOfDifferentLengthsPrintThePairsTheyHave) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  // One link and three tokens make one pair, and the two spare tokens do not turn the result
  // false. Empty lists, below, also give true, since no slip failed.
  EXPECT_TRUE(qvtest::await(
      PrinterService::printTableQrList(brand, "ร้าน", {"https://127.0.0.1/t/only"}, {"t1", "t2", "t3"}, "C3"), 60000));
  ASSERT_TRUE(printer.waitForJobs(1));
  EXPECT_EQ(printer.jobCount(), 1);
  EXPECT_TRUE(qvtest::await(PrinterService::printTableQrList(brand, "ร้าน", {}, {}, "C3")));
}

TEST_F(TableQr, NoPrinterNoSlip) {
  // Takes away the address that SetUp stored, leaving the brand without a printer.
  PreferenceStore::instance().remove("printer_ip_" + brand);
  EXPECT_FALSE(qvtest::await(PrinterService::printTableQr(brand, "ร้าน", 100, "https://127.0.0.1/t/x", "A1")));
}

TEST_F(TableQr, TheJobEndsWithItsFeedAndTheQrCut) {
  for (const int feed : {0, 3}) {
    const QByteArray bytes =
        qvtest::await(PrinterService::generateTableQrReceipt("ร้าน", feed, 100, false, "https://127.0.0.1/t/x", "A1"));
    EXPECT_TRUE(bytes.startsWith("\x1B\x40\x1B\x61\x31"));
    // After the picture come ESC 2 for the default line spacing, one line feed for each feed line,
    // and GS V 0 for the cut. The feed has to stand before the cut, or the blade would meet the
    // slip too early.
    const QByteArray tail = feed == 0 ? QByteArray("\x1B\x32\x1D\x56\x30") : QByteArray("\x1B\x32\n\n\n\x1D\x56\x30");
    EXPECT_TRUE(bytes.endsWith(tail)) << feed;
  }
}

TEST_F(TableQr, TheSlipLayoutFollowsPaperLabelAndScale) {
  const auto narrow = PrinterService::paintTableQrPicture("https://127.0.0.1/t/x", "", 100, false, "A1", 1);
  const auto noTable = PrinterService::paintTableQrPicture("https://127.0.0.1/t/x", "", 100, false, "  ", 1);
  const auto wide = PrinterService::paintTableQrPicture("https://127.0.0.1/t/x", "ร้าน", 200, true, "A1", 2);
  // Dots are the printer's measure and pixels the picture's: at scale 2 the wide slip has 558 dots
  // and 2 × 558 = 1116 pixels.
  EXPECT_EQ(narrow.widthDots, 372);
  EXPECT_EQ(wide.widthDots, 558);
  EXPECT_EQ(wide.widthPx, 1116);
  // A blank label takes its line and its gap out of the slip.
  EXPECT_LT(noTable.heightDots, narrow.heightDots);
  EXPECT_THROW(PrinterService::paintTableQrPicture(QString(5000, 'x'), "", 100, false, "", 1), std::exception);
}

TEST_F(TableQr, ThePreviewIsAPngOfTheSampleLink) {
  qputenv("QV_TABLE_QR_SAMPLE_HOST", "https://127.0.0.1:8443/");
  PreferenceStore::instance().setString("printer_paper_size_" + brand, "80mm");
  const auto png = qvtest::await(PrinterService::buildTableQrPreviewPng(brand, "ร้านทดสอบ", 100, "", "A1"));
  // Removed before the first ASSERT, so a failure cannot leave the variable set for later tests.
  qunsetenv("QV_TABLE_QR_SAMPLE_HOST");
  ASSERT_TRUE(png);
  QImage image;
  ASSERT_TRUE(image.loadFromData(*png, "PNG"));
  EXPECT_EQ(image.width(), 1116);
  QTemporaryDir dir;
  const QString file = dir.filePath("preview.png");
  ASSERT_TRUE(image.save(file));
  // With no link given, the sample link is built from the host and the table label: the slash at
  // the end of the host is not doubled, and A1 appears in lower case.
  EXPECT_EQ(decodeQr(file), "https://127.0.0.1:8443/t/demo-a1");
  // A given paper size wins over the printer's.
  const auto narrow = qvtest::await(PrinterService::buildTableQrPreviewPng(brand, "ร้าน", 100, "58MM", ""));
  ASSERT_TRUE(narrow);
  ASSERT_TRUE(image.loadFromData(*narrow, "PNG"));
  // 58MM is read without regard to case and replaces the stored 80mm: 372 dots at scale 2 give 744
  // pixels.
  EXPECT_EQ(image.width(), 744);
}

}  // namespace
