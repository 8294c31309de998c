// The job bytes: the ESC/POS layout, the bands of the raster command, the
// strips of a long slip and the black-and-white reduction.
#include <gtest/gtest.h>

#include <QPainter>

#include "printing/esc_pos_job.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "system/app_presence_service.h"
#include "slip_fixtures.h"
#include "support/test_support.h"

using qv::EscPosJob;
using qv::PrinterService;
using qv::TicketLine;

namespace {

QImage whiteBitmap(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::white);
  return img;
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The error text a task fails with, or none when it succeeds.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
  auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
  };
  return qvtest::await(wrap(std::move(task)));
}

QVariantMap sampleReceipt() {
  return slips::record(R"({"receipt_type":"sale","order_id":"R-1","payment_method":"CASH","total_amount":120,
    "created_at":"2025-01-05T07:30:00Z",
    "items":[{"product_name":"ชาไทยเย็น","qty":2,"price":60}]})");
}

class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    slips::clearStorePrefs({""});
  }
};

TEST_F(PrintJob, BandsOfA48And50RowBitmap) {
  struct Case {
    int height;
    int bands;
  };
  for (const Case c : {Case{.height = 48, .bands = 3}, Case{.height = 50, .bands = 3}, Case{.height = 23, .bands = 1},
                       Case{.height = 24, .bands = 2}}) {
    SCOPED_TRACE(c.height);
    QImage img = whiteBitmap(8, c.height);
    // The last row of the bitmap black: its bit is the only one set.
    for (int x = 0; x < 8; ++x) img.setPixel(x, c.height - 1, qRgb(0, 0, 0));
    EscPosJob job;
    job.image(img);
    const QByteArray& b = job.bytes();
    const int bandBytes = 5 + 3 * 8 + 1;
    ASSERT_EQ(b.size(), 2 + 3 + 2 + 3 + c.bands * bandBytes + 2);
    EXPECT_EQ(EscPosJob::bandCount(c.height), c.bands);
    const int row = c.height - 1;
    for (int k = 0; k < c.bands; ++k) {
      const QByteArray band = b.mid(10 + k * bandBytes, bandBytes);
      EXPECT_EQ(band.left(5), hex("1b2a210800"));
      EXPECT_EQ(band.back(), '\x0a');
      for (int x = 0; x < 8; ++x)
        for (int g = 0; g < 3; ++g) {
          const int r = 24 * k + 8 * g;
          const auto byte = quint8(band[5 + 3 * x + g]);
          const quint8 want = row >= r && row < r + 8 ? quint8(0x80 >> (row - r)) : 0;
          ASSERT_EQ(byte, want) << "band " << k << " column " << x << " group " << g;
        }
    }
  }
}

TEST_F(PrintJob, BandHeadersFor80And58mm) {
  for (const auto& [width, head] : {std::pair{558, "1b2a212e02"}, std::pair{372, "1b2a217401"}}) {
    EscPosJob job;
    job.image(whiteBitmap(width, 10));
    const QByteArray& b = job.bytes();
    EXPECT_EQ(b.mid(10, 5), hex(head));
    EXPECT_EQ(b.mid(15 + 3 * width, 1), hex("0a"));
    EXPECT_EQ(b.size(), 10 + 5 + 3 * width + 1 + 2);
  }
}

// One copy: ESC @, the image command with its alignment, the cut. Two:
// the alignment once, three line feeds only between the copies, the cut last.
TEST_F(PrintJob, OneAndTwoCopiesByteExact) {
  const QVariantMap rec = sampleReceipt();
  // After other slips were drawn in the program, the first drawing of this
  // one can differ from the next in a few anti-aliased pixels (the font
  // engine's glyph cache holds the other slips' glyphs): it is drawn once
  // before the drawings compared here.
  qvtest::await(PrinterService::buildOrderThermalImage(rec, {}, 1, std::nullopt, 2, 100, false, false, "80mm"));
  const QByteArray one = qvtest::await(PrinterService::generateOrderReceipt(rec, {}, 1, 2, 100, false, "80mm"));
  const QByteArray two = qvtest::await(PrinterService::generateOrderReceipt(rec, {}, 2, 2, 100, false, "80mm"));

  const QImage single =
      qvtest::await(PrinterService::buildOrderThermalImage(rec, {}, 1, std::nullopt, 2, 100, false, false, "80mm"));
  const QImage first =
      qvtest::await(PrinterService::buildOrderThermalImage(rec, {}, 2, 1, 2, 100, false, false, "80mm"));
  const QImage second =
      qvtest::await(PrinterService::buildOrderThermalImage(rec, {}, 2, 2, 2, 100, false, false, "80mm"));

  EscPosJob expectOne;
  expectOne.image(single);
  expectOne.cut();
  EXPECT_EQ(one, expectOne.bytes());
  EXPECT_TRUE(one.startsWith(hex("1b401b61311c2e1b3310")));
  EXPECT_TRUE(one.endsWith(hex("1b321d5600")));

  EscPosJob expectTwo;
  expectTwo.image(first);
  expectTwo.feedBetweenCopies();
  expectTwo.image(second);
  expectTwo.cut();
  ASSERT_EQ(two, expectTwo.bytes());
  EXPECT_EQ(two.count(hex("1b6131")), 1);
  const qsizetype secondImage = two.indexOf(hex("1c2e1b3310"), 10);
  ASSERT_GT(secondImage, 0);
  EXPECT_EQ(two.mid(secondImage - 5, 5), hex("1b320a0a0a"));
  // The copies differ by their copy line only; the single copy has none.
  EXPECT_GT(first.height(), single.height());
}

TEST_F(PrintJob, KitchenConfirmSlipIsNeverAKitchenTicket) {
  const QVariantMap confirm =
      slips::record(R"({"receipt_type":"KITCHEN_CONFIRM","is_kitchen_ticket":true,"created_at":"2025-01-05T07:30:00Z",
    "order_id":"K-1","items":[{"product_name":"ข้าวผัด","qty":1}]})");
  const QByteArray asKitchen =
      qvtest::await(PrinterService::generateOrderReceipt(confirm, {}, 1, 0, 100, true, "58mm"));
  const QImage plain =
      qvtest::await(PrinterService::buildOrderThermalImage(confirm, {}, 1, std::nullopt, 0, 100, false, false, "58mm"));
  EscPosJob expect;
  expect.image(plain);
  expect.cut();
  EXPECT_EQ(asKitchen, expect.bytes());
}

TicketLine block(double height) {
  TicketLine l = TicketLine::columns(QStringLiteral("x"), std::nullopt, 17);
  l.height = height;
  return l;
}

TEST_F(PrintJob, StripCutAt958Versus959) {
  // 958 units of lines with both pads fit the 1000 of one strip.
  const QList<TicketLine> fits{block(500), block(458)};
  EXPECT_EQ(PrinterService::splitPrintStrips(fits).size(), 1);
  EXPECT_EQ(PrinterService::renderLines(fits, true).height(), 24 + 958 + 30);
  // 959 goes to the cutting, where only the lines count: the running sum
  // stays within 1000, so it is still one strip with both pads.
  const QList<TicketLine> cutPath{block(500), block(459)};
  EXPECT_EQ(PrinterService::splitPrintStrips(cutPath).size(), 1);
  EXPECT_EQ(PrinterService::renderLines(cutPath, true).height(), 24 + 959 + 30);
  // Past 1000 the next line starts a strip: the top pad on the first, the
  // bottom pad on the last, stacked into one bitmap.
  const QList<TicketLine> two{block(600), block(401)};
  const auto strips = PrinterService::splitPrintStrips(two);
  ASSERT_EQ(strips.size(), 2);
  EXPECT_EQ(PrinterService::renderLinesStrip(strips[0], true, true, false).height(), 24 + 600);
  EXPECT_EQ(PrinterService::renderLinesStrip(strips[1], true, false, true).height(), 401 + 30);
  EXPECT_EQ(PrinterService::renderLines(two, false).size(), QSize(372, 24 + 600 + 401 + 30));
}

TEST_F(PrintJob, OneTallLineIsOneStripAndNoLinesIsABlankStrip) {
  EXPECT_EQ(PrinterService::splitPrintStrips({block(1500)}).size(), 1);
  const QImage empty = PrinterService::renderLines({}, false);
  EXPECT_EQ(empty.size(), QSize(372, 54));
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(empty.pixel(x, y), qRgba(255, 255, 255, 255));
  EXPECT_EQ(PrinterService::splitPrintStrips({block(600), block(600), block(600)}).size(), 3);
}

// The strip painted band by band gives the very pixels of the whole
// supersampled canvas reduced at once.
TEST_F(PrintJob, StripEqualsTheWholeCanvasReduced) {
  const QVariantMap rec = slips::record(R"({"receipt_type":"sale","order_id":"R-9","payment_method":"PROMPTPAY",
    "created_at":"2025-01-05T07:30:00Z","total_amount":250,"promptpay_qr_data":"00020101021129370016A0000006770101110113006681234567853037645406250.006304ABCD",
    "items":[{"product_name":"ชาไทยเย็น หวานน้อย","qty":2,"price":60,"note":"ความหวาน: หวานน้อย"},
             {"product_name":"ครัวซองต์เนยสด","qty":1,"price":130}]})");
  const auto laid = qvtest::await(PrinterService::buildPreviewLines(rec, {}, 3, 100, "80mm"));
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    const int W = wide ? 558 : 372;
    double room = 0;
    for (const TicketLine& l : laid.lines) room += l.extent();
    const double H = 24 + 30 + room;
    const double s = std::min(5.0, 6000.0 / H);
    QImage canvas(int(W * s), int(H * s), QImage::Format_ARGB32_Premultiplied);
    canvas.setDotsPerMeterX(3780);
    canvas.setDotsPerMeterY(3780);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setRenderHint(QPainter::TextAntialiasing, false);
      double y = 24;
      for (const TicketLine& l : laid.lines) PrinterService::paintTicketLine(p, l, &y, W * s, s);
      PrinterService::drawSeparatorDashes(p, H - 14, W * s, s);
      for (double x = 8; x < W - 24; x += 16) p.fillRect(QRectF(x * s, canvas.height() - 2, 4 * s, 1.5), Qt::black);
    }
    const QImage whole =
        PrinterService::pictureToThermalImage(canvas, canvas.width(), canvas.height(), W, int(std::ceil(H)));
    const QImage strip = PrinterService::renderLinesStrip(laid.lines, wide, true, true);
    ASSERT_EQ(strip.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x) differing += strip.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // And the slip is there: its texts are ink.
    int ink = 0;
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < strip.width(); ++x) ink += strip.pixel(x, y) == qRgba(0, 0, 0, 255);
    EXPECT_GT(ink, 3000);
  }
}

TEST_F(PrintJob, TransparentPrintsWhiteAndMidGreyDithers) {
  QImage img(40, 40, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // Left half: black at alpha 127 (prints white); right half: mid grey.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) img.setPixel(x, y, x < 20 ? qRgba(0, 0, 0, 127) : qRgba(128, 128, 128, 255));
  PrinterService::thresholdBlackWhite(img);
  int black = 0, white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const QRgb p = img.pixel(x, y);
      ASSERT_TRUE(p == qRgba(0, 0, 0, 255) || p == qRgba(255, 255, 255, 255));
      if (x < 20) {
        ASSERT_EQ(p, qRgba(255, 255, 255, 255)) << x << "," << y;
      } else {
        (p == qRgba(0, 0, 0, 255) ? black : white)++;
      }
    }
  // Grey 128 of 255 with the 180 threshold: neither solid black nor white.
  EXPECT_GT(black, 100);
  EXPECT_GT(white, 100);
}

TEST_F(PrintJob, NotInTheForegroundTheJobFails) {
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::hidden);
  EXPECT_EQ(failureOf(PrinterService::generateOrderReceipt(sampleReceipt(), {}, 1, 2, 100, false, "58mm")),
            "Aborted GPU picture.toImage because app is not in foreground (hidden)");
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
}

TEST_F(PrintJob, PreviewPngIsTheSlipInColour) {
  const auto png = qvtest::await(PrinterService::buildReceiptPreviewPng(sampleReceipt(), {}, 2, 100, "58mm"));
  ASSERT_TRUE(png);
  const QImage image = QImage::fromData(*png, "PNG");
  EXPECT_EQ(image.width(), 372 * 2);
  EXPECT_GT(image.height(), 200);
}

}  // namespace
