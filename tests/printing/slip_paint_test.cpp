// Painting slip lines and the receipt logo, read back from the pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include "printing/printer_service.h"
#include "printing/slip_font.h"
#include "printing/zig_zag_clipper.h"
#include "ui/rest_release.h"
#include "system/app_presence_service.h"
#include "slip_fixtures.h"
#include "support/test_support.h"

using qv::PaintTextOptions;
using qv::PrinterService;
using qv::TicketLine;
using slips::record;

namespace {

constexpr double k = 2;  // pixels per unit, as the previews paint

QImage canvasImage(int widthUnits, int heightUnits) {
  QImage img(int(widthUnits * k), int(heightUnits * k), QImage::Format_ARGB32_Premultiplied);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  img.fill(Qt::white);
  return img;
}

bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The box of dark pixels inside a region, or an empty rect.
QRect inkBox(const QImage& img, QRect region = {}) {
  if (region.isNull()) region = img.rect();
  region = region.intersected(img.rect());
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (dark(img, x, y)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

QImage paintLine(const TicketLine& line, int width = 558) {
  QImage img = canvasImage(width, int(line.extent()) + 4);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  double y = 0;
  PrinterService::paintTicketLine(p, line, &y, width * k, k);
  p.end();
  return img;
}

TicketLine resolved(const TicketLine& line, int width = 558) {
  return PrinterService::resolveLineHeights({line}, width).first();
}

// ------------------------------------------------------------------- fonts

// A day of receipts lifting as they are dragged: the blurred shadows of the
// last four papers are kept, they go when the window rests, and a paper
// drawn again gets the same pixels.
TEST(ReceiptPaperShadow, TheLastFourAreKeptAndGoWhenTheWindowRests) {
  const auto paint = [](double lift) {
    QImage img(360, 700, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(30, 20);
    qv::ZigZagReceiptShadowPainter(lift).paint(p, QSizeF(300, 600));
    p.end();
    return img;
  };
  qv::ui::releaseCachesAtRest();
  EXPECT_EQ(qv::receiptShadowCacheBytes(), 0);
  paint(1);
  const qsizetype largest = qv::receiptShadowCacheBytes();
  EXPECT_GT(largest, 300 * 600 * 4);
  const QImage first = paint(0);
  for (int i = 1; i <= 10; ++i) paint(i / 10.0);
  EXPECT_GT(qv::receiptShadowCacheBytes(), 2 * largest);
  EXPECT_LE(qv::receiptShadowCacheBytes(), 4 * largest);
  qv::ui::releaseCachesAtRest();
  EXPECT_EQ(qv::receiptShadowCacheBytes(), 0);
  EXPECT_EQ(paint(0), first);
}

TEST(SlipFont, TheBundledSarabunComesFirst) {
  ASSERT_TRUE(qv::printing::ensureSlipFonts());
  EXPECT_EQ(qv::printing::slipFontFamilies().first(), "Sarabun");
  const QFont regular = qv::printing::slipFont(34, false, 96.0);
  const QFont bold = qv::printing::slipFont(34, true, 96.0);
  EXPECT_EQ(QFontInfo(regular).family(), "Sarabun");
  EXPECT_EQ(regular.weight(), 700);
  EXPECT_EQ(bold.weight(), 800);
  EXPECT_NEAR(QFontInfo(regular).pixelSize(), 34, 1);
}

// -------------------------------------------------------------------- text

TEST(SlipText, ALongCentredTextGrowsItsLine) {
  const QString shortText = "ร้านกาแฟซาร์โว";
  const QString longText = "ร้านกาแฟซาร์โว สาขาสุขุมวิท ซอย 21 ติดสถานีรถไฟฟ้า ใกล้ตลาดนัดวันเสาร์ เปิดทุกวัน 7 โมงเช้า";
  const TicketLine one = resolved(TicketLine::centered(shortText, 17), 372);
  const TicketLine more = resolved(TicketLine::centered(longText, 17), 372);
  EXPECT_NEAR(one.height, 17 * 1.15 + 6.8, 1e-9);
  EXPECT_GE(more.height, 2 * 17 * 1.15 + 6.8 - 1e-9);

  // Painted, the long text takes two or more rows of ink, all inside the margins.
  const QImage img = paintLine(more, 372);
  const QRect ink = inkBox(img);
  ASSERT_FALSE(ink.isNull());
  EXPECT_GT(ink.height(), 1.6 * 17 * k);
  EXPECT_GE(ink.left(), 10 * k - 1);
  EXPECT_LE(ink.right(), (372 - 10) * k + 1);
  // And it is centred: the margins left and right of the widest row are alike.
  EXPECT_NEAR(ink.left(), img.width() - 1 - ink.right(), 4 * k);
}

TEST(SlipText, ALeftColumnTooWideIsCutWithAnEllipsisOnOneLine) {
  const QString longName = "2x Basil stir fried minced pork with rice, fried egg, extra hot, two boxes to take away";
  TicketLine line = resolved(TicketLine::columns(longName, QString("120.00"), 15));
  const QImage img = paintLine(line);
  const int xL = int(6 * k);
  const double leftWidth = 558 * k - xL - 132 * k;  // the amount is narrow: 132 units stay at the right
  const QRect left = inkBox(img, QRect(0, 0, int(xL + leftWidth) + 2, img.height()));
  ASSERT_FALSE(left.isNull());
  // One line only: nothing under the first line of text.
  EXPECT_LT(left.bottom(), 15 * 1.15 * k + 2);
  // Cut close to the column's end, and nothing between the column and the amount.
  EXPECT_GT(left.right(), xL + leftWidth - 20 * k);
  EXPECT_TRUE(inkBox(img, QRect(int(xL + leftWidth) + 2, 0, int(30 * k), img.height())).isNull());
  // It ends in dots: the last few ink columns hold only a short mark near the baseline.
  const QRect tail = inkBox(img, QRect(left.right() - int(2 * k), 0, int(3 * k), img.height()));
  EXPECT_LT(tail.height(), 0.25 * 15 * k);
  // The amount is right-aligned 22 units from the edge.
  const QRect amount = inkBox(img, QRect(int(xL + leftWidth) + 2, 0, img.width(), img.height()));
  EXPECT_NEAR(amount.right(), 558 * k - 22 * k, 2 * k);
}

TEST(SlipText, AWideAmountShrinksTheLeftColumnButLeavesItTwentyUnits) {
  const QString left = "ยอดรวมสุทธิทั้งหมดของโต๊ะนี้รวมภาษีและค่าบริการแล้ว";
  const QString wide = "1,234,567,890.00 บาท";
  const QImage img = paintLine(resolved(TicketLine::columns(left, wide, 17)));
  const double rightWidth = PrinterService::measureTextWidth(wide, false, 17) * k;
  const double amountLeft = 558 * k - 22 * k - rightWidth;
  const QRect leftInk = inkBox(img, QRect(0, 0, int(amountLeft - 8 * k) + 1, img.height()));
  const QRect gap = QRect(int(amountLeft - 8 * k) + 2, 0, int(8 * k) - 3, img.height());
  ASSERT_GT(rightWidth, 102 * k);
  EXPECT_FALSE(leftInk.isNull());
  EXPECT_TRUE(inkBox(img, gap).isNull());

  // An amount wider than the slip: the left text still gets its 20 units.
  const QString huge = QString(80, QChar('8'));
  const QImage squeezed = paintLine(resolved(TicketLine::columns("ABCDEFGHIJKLMNOP", huge, 17)));
  const QRect firstColumn = inkBox(squeezed, QRect(0, 0, int(26 * k), squeezed.height()));
  EXPECT_FALSE(firstColumn.isNull());
  EXPECT_GE(firstColumn.left(), 6 * k - 1);
}

TEST(SlipText, ThaiIsShapedNotDrawnLetterByLetter) {
  const QString thai = "น้ำที่นี่ใส่น้ำแข็ง";
  QImage shaped = canvasImage(300, 40);
  {
    QPainter p(&shaped);
    PrinterService::paintText(p, thai, false, 10, shaped.width(), k, 17);
  }
  QImage oneByOne = canvasImage(300, 40);
  {
    QPainter p(&oneByOne);
    p.setFont(qv::printing::slipFont(17 * k, false, &oneByOne));
    p.setPen(Qt::black);
    const QFontMetricsF fm(p.font());
    double x = 0;
    for (const QChar c : thai) {
      p.drawText(QPointF(x, 10 * k + fm.ascent()), QString(c));
      x += fm.horizontalAdvance(QString(c));
    }
  }
  const QRect a = inkBox(shaped), b = inkBox(oneByOne);  // both start 10 units down
  ASSERT_FALSE(a.isNull());
  ASSERT_FALSE(b.isNull());
  // The shaped width is what the layout measures.
  EXPECT_NEAR(a.width(), PrinterService::measureTextWidth(thai, false, 17) * k, 4 * k);
  int differing = 0, ink = 0;
  for (int y = 0; y < shaped.height(); ++y)
    for (int x = 0; x < shaped.width(); ++x) {
      differing += dark(shaped, x, y) != dark(oneByOne, x, y);
      ink += dark(shaped, x, y);
    }
  shaped.save(QDir(qvtest::artifactDir()).filePath("slip_thai_shaped.png"));
  oneByOne.save(QDir(qvtest::artifactDir()).filePath("slip_thai_one_by_one.png"));
  // Shaped, a tone mark over an upper vowel is lifted above it; drawn one by
  // one the two land on each other.
  EXPECT_GT(a.height(), b.height());
  EXPECT_GT(differing, ink / 4);
}

TEST(SlipText, PaintTextIgnoresEmptyTextAndTinyWidths) {
  QImage img = canvasImage(100, 40);
  QPainter p(&img);
  PrinterService::paintText(p, "", true, 0, img.width(), k, 17);
  PrinterService::paintText(p, "A", false, 0, 0, k, 17);  // a width below 1 pixel becomes 1
  p.end();
  const QRect ink = inkBox(img);
  ASSERT_FALSE(ink.isNull());
  EXPECT_LT(ink.left(), 4);
}

// --------------------------------------------------------- separator, image, QR

TEST(SlipLines, SeparatorDashes) {
  const QImage img = paintLine(TicketLine::separator());
  const int y = int((2 + 10) * k);  // padTop 2, dashes 10 below the line's top
  EXPECT_TRUE(dark(img, int(6 * k) + 1, y));
  EXPECT_TRUE(dark(img, int(6 * k + 4 * k) - 2, y));
  EXPECT_FALSE(dark(img, int(6 * k + 4 * k + 1.4 * k), y));  // inside the first gap
  EXPECT_FALSE(dark(img, int(558 * k - 22 * k) + 2, y));     // nothing past the limit
  EXPECT_FALSE(dark(img, int(100 * k), int(2 * k)));         // nothing above
  const QRect ink = inkBox(img);
  EXPECT_LE(ink.height(), int(1.2 * k) + 2);
}

TEST(SlipLines, AnImageLineIsCentredAtItsHeight) {
  QImage logo(108, 54, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::black);
  const QImage img = paintLine(TicketLine::logo(logo));
  const QRect ink = inkBox(img);
  EXPECT_NEAR(ink.height(), 70 * k, 2);
  EXPECT_NEAR(ink.width(), 140 * k, 2);
  EXPECT_NEAR(ink.left(), (558 * k - 140 * k) / 2, 2);
}

TEST(SlipLines, AQrCodeReadsBack) {
  const QString payload = "00020101021229370016A000000677010111011300668123456785802TH53037645406150.006304ABCD";
  const QImage img = paintLine(TicketLine::qr(payload));
  const QRect ink = inkBox(img);
  // A square of 226 units, 10 units under the line's top, centred.
  EXPECT_NEAR(ink.width(), 226 * k, 2);
  EXPECT_NEAR(ink.height(), 226 * k, 2);
  EXPECT_NEAR(ink.top(), 10 * k, 1);
  EXPECT_NEAR(ink.left(), (558 - 226) / 2.0 * k, 1);

  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg is not installed; the code was drawn but not read back";
  const QString path = QDir(qvtest::artifactDir()).filePath("slip_qr_line.png");
  ASSERT_TRUE(img.save(path, "PNG"));
  QProcess p;
  p.start(zbar, {"--raw", "-q", path});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), payload);
}

// -------------------------------------------------------------------- logo

class ReceiptLogo : public ::testing::Test {
 protected:
  void SetUp() override {
    PrinterService::clearLogoCache();
    slips::clearStorePrefs({"g1", "g2", ""});
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  }
  void TearDown() override {
    PrinterService::clearLogoCache();
    slips::clearStorePrefs({"g1", "g2", ""});
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  }
  static std::optional<QImage> load(const QString& brand, const QVariantMap& r = {}) {
    return qvtest::await(PrinterService::loadReceiptLogo(brand, r));
  }
  static QString dataFile(const QString& name, const QImage& image) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/brand_assets";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name;
    image.save(path, "PNG");
    return path;
  }
};

TEST_F(ReceiptLogo, TheStoreSwitchAndTheRecordFlag) {
  auto& prefs = qv::PreferenceStore::instance();
  EXPECT_TRUE(load("g1").has_value());  // never set: the logo prints
  prefs.setBool("show_receipt_logo_g1", false);
  EXPECT_FALSE(load("g1").has_value());
  EXPECT_TRUE(load("g1", record(R"({"show_receipt_logo":true})")).has_value());
  EXPECT_FALSE(load("g1", record(R"({"show_receipt_logo":"true"})")).has_value());
  slips::cacheStoreRecord("g1", R"({"showReceiptLogo":true})");
  EXPECT_TRUE(load("g1").has_value());
  // No store: no logo unless the record asks for one.
  EXPECT_FALSE(load("").has_value());
  EXPECT_TRUE(load("", record(R"({"showReceiptLogo":true})")).has_value());
}

TEST_F(ReceiptLogo, TheBuiltInLogoIs108PixelsWide) {
  const auto logo = load("g1");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->width(), 108);
  EXPECT_EQ(logo->height(), 108);
  EXPECT_LT(qGray(logo->pixel(54, 8)), 64);    // the dark tile
  EXPECT_GT(qGray(logo->pixel(35, 60)), 200);  // the receipt on it
}

TEST_F(ReceiptLogo, NineKeysKeepTheLastEight) {
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(load(QString("brand%1").arg(i)).has_value());
  QStringList expected;
  for (int i = 2; i <= 9; ++i) expected << QString("brand%1:").arg(i);
  EXPECT_EQ(PrinterService::logoCacheKeys(), expected);
  // Reading an entry does not make it younger.
  load("brand2");
  load("brand10");
  EXPECT_EQ(PrinterService::logoCacheKeys().first(), "brand3:");
  PrinterService::clearLogoCache();
  EXPECT_TRUE(PrinterService::logoCacheKeys().isEmpty());
}

TEST_F(ReceiptLogo, AStoreLogoFileIsUsedInsideTheProgramsFolders) {
  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::black);
  const QString inside = dataFile("logo_g1.png", wide);
  auto logo = load("g1", record(QString(R"({"receipt_logo_path":"%1"})").arg(inside).toUtf8().constData()));
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->size(), QSize(108, 27));
  EXPECT_EQ(PrinterService::logoCacheKeys().last(), "g1:" + inside);

  // The store's saved path when the record names none.
  qv::PreferenceStore::instance().setString("store_logo_path_g2", inside);
  logo = load("g2");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->size(), QSize(108, 27));
}

TEST_F(ReceiptLogo, APathOutsideTheProgramsFoldersIsIgnored) {
  QImage wide(400, 100, QImage::Format_RGB32);
  wide.fill(Qt::black);
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("logo.png");
  ASSERT_TRUE(wide.save(outside, "PNG"));
  // Beside the data folder, named through it.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(data);
  ASSERT_TRUE(wide.save(data + "/../../beside_logo.png", "PNG"));
  // A link inside the data folder to a file outside it.
  const QString link = data + "/linked_logo.png";
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(outside, link));
  for (const QString& path : {outside, data + "/../../beside_logo.png", link}) {
    const auto logo = load("g1", QVariantMap{{"logo_path", path}});
    ASSERT_TRUE(logo.has_value()) << path.toStdString();
    EXPECT_EQ(logo->size(), QSize(108, 108)) << path.toStdString();  // the built-in one
  }
  EXPECT_EQ(PrinterService::logoCacheKeys(), QStringList{"g1:"});
}

TEST_F(ReceiptLogo, AMissingFileFallsBackAndABrokenOneGivesNone) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  auto logo = load("g1", QVariantMap{{"logoPath", dir + "/no_such_logo.png"}});
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->width(), 108);

  QDir().mkpath(dir);
  QFile broken(dir + "/broken_logo.png");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("this is not an image");
  broken.close();
  EXPECT_FALSE(load("g1", QVariantMap{{"logoPath", broken.fileName()}}).has_value());
}

TEST_F(ReceiptLogo, NoneInTheBackgroundAndNothingCached) {
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::hidden);
  EXPECT_FALSE(load("g1").has_value());
  EXPECT_TRUE(PrinterService::logoCacheKeys().isEmpty());
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  EXPECT_TRUE(load("g1").has_value());
}

TEST_F(ReceiptLogo, ReceiptsCarryTheLogoAndKitchenTicketsDoNot) {
  const QVariantMap receipt = record(R"({"payment_method":"CASH","items":[{"name":"ชา","price":40}]})");
  auto laid = qvtest::await(PrinterService::buildPreviewLines(receipt, "g1", 2, 100, "80mm"));
  ASSERT_GE(laid.lines.size(), 2);
  EXPECT_EQ(slips::describe(laid.lines[0]), "[logo]");
  EXPECT_EQ(laid.lines[0].height, 70);
  EXPECT_EQ(laid.lines[0].padBottom, 6);
  QVariantMap kitchen = receipt;
  kitchen["receipt_type"] = "kitchen";
  laid = qvtest::await(PrinterService::buildPreviewLines(kitchen, "g1", 2, 100, "80mm"));
  EXPECT_EQ(slips::count(laid.lines, "[logo]"), 0);
}

}  // namespace
