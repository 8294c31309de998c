// The receipt text recogniser through its channel, as the goods-receipt
// screen reads a picture: photographed receipts of the set drawn in the
// bundled fonts (a column invoice whose amounts a page-of-columns reading
// drops, decimal commas, weighed quantities) read into item lines with the
// right ingredient, quantity and line total, weights whose point only the
// picture still shows; failures answered as what they
// are, not as a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QLocale>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "receipt_scanner/read_lines.h"
#include "receipt_scanner/receipt_scanner_plugin.h"
#include "support/photographed_receipts.h"
#include "support/receipt_accuracy.h"
#include "support/test_support.h"

using namespace qv::ingredients;

namespace {

quorvane::MethodReply scan(const QString& path) {
  return qvtest::await(quorvane::Messenger::instance().invokeMethod(QStringLiteral("pos_quorvane/receipt_scanner"),
                                                                    QStringLiteral("scanReceipt"),
                                                                    QVariantMap{{"path", path}, {"rotation", 0}}),
                       60000);
}

class ReceiptRecogniser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static quorvane::PluginRegistrar scanner(QStringLiteral("ReceiptScannerPlugin"));
    ReceiptScannerPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&scanner));
  }
  void TearDown() override { qunsetenv("QV_TESSDATA_DIR"); }
  QTemporaryDir dir;
};

// A receipt's picture is drawn in its own font file's face whichever faces
// of the family were loaded before: a family's Regular and Bold files share
// its name, and by the name alone a Bold receipt drawn once the Regular file
// was loaded came out in the Regular face (so a set read after another read
// other pictures than it does alone).
TEST(PhotographedReceipt, DrawnInItsOwnFaceWhateverWasLoadedBefore) {
  const QDir fonts(qvtest::sourceDir() + "/app/assets/fonts");
  const QStringList files = fonts.entryList({"*.ttf"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 8);
  for (const QString& file : files) qvtest::photo_detail::face(fonts.filePath(file));
  for (const QString& file : files) {
    const QRawFont raw(fonts.filePath(file), 12);
    ASSERT_TRUE(raw.isValid()) << file.toStdString();
    const QFontInfo drawn(qvtest::photo_detail::face(fonts.filePath(file)));
    EXPECT_EQ(drawn.family(), raw.familyName()) << file.toStdString();
    EXPECT_EQ(drawn.weight(), raw.weight()) << file.toStdString();
  }
}

TEST_F(ReceiptRecogniser, PhotographedReceiptsReadIntoTheirItemLines) {
  const QStringList names{"villa_invoice", "bakery_supply", "butcher_weighed"};
  const QList<QVariantMap> shop = qvtest::photographedReceiptShop();
  int right = 0, lines = 0;
  for (const qvtest::PhotographedReceipt& r : qvtest::photographedReceipts(qvtest::sourceDir() + "/app/assets/fonts")) {
    if (!names.contains(r.name)) continue;
    const QString path = dir.filePath(r.name + ".jpg");
    ASSERT_TRUE(qvtest::savePhotograph(r, path));
    const quorvane::MethodReply reply = scan(path);
    ASSERT_TRUE(reply.ok()) << r.name.toStdString() << ": " << reply.errorCode.toStdString();
    const QStringList read = reply.value.toMap().value("lines").toStringList();
    const ReceiptParseResult parsed = ReceiptParserService::instance().parseReceiptLines(read);
    const int ok = qvtest::itemLinesRight(r.items, IngredientMatcher::matchReceiptItems(shop, parsed.items));
    right += ok;
    lines += int(r.items.size());
    const std::string seen = r.name.toStdString() + ": " + std::to_string(ok) + "/" + std::to_string(r.items.size()) +
                             "\n" + read.join("\n").toStdString();
    // "786,00" is 786 baht, not 78,600.
    if (r.name == "bakery_supply") EXPECT_DOUBLE_EQ(parsed.total, 786.00) << seen;
    // The amount column stays on its lines.
    if (r.name == "villa_invoice") EXPECT_DOUBLE_EQ(parsed.total, 1249.00) << seen;
    std::fprintf(stderr, "%s\n", seen.substr(0, seen.find('\n')).c_str());
  }
  ASSERT_EQ(lines, 16);
  EXPECT_GE(right * 10, lines * 9) << right << "/" << lines;
}

// Weighed lines in a face whose small decimal point a soft focus runs into
// the digits beside it: the recogniser's own readings drop it, and without
// a unit price nothing else tells 1.50 kg from 150. Each weight keeps the
// point the picture shows at its foot; where the line total beside it
// still lost its own, the weight is handed on as read, so that the parser
// sees both points lost and puts them back together.
TEST_F(ReceiptRecogniser, WeighedLinesKeepThePointThePictureShows) {
  const QString fonts = qvtest::sourceDir() + "/app/assets/fonts";
  const QList<QVariantMap> freshShop =
      qvtest::stockingAlso(qvtest::heldOutReceiptShop(), qvtest::freshReceiptIngredients(), QStringLiteral("f"));
  struct Case {
    QList<qvtest::PhotographedReceipt> set;
    QString name;
    QList<QVariantMap> shop;
    QList<std::pair<QString, double>> weights;  // read with their points
    QString alike;                              // a line whose weight and total come with their points alike
  };
  const QList<Case> cases{
      {qvtest::heldOutPhotographedReceipts(fonts),
       "fresh_market_scale",
       qvtest::heldOutReceiptShop(),
       {{"สันในหมู", 1.5}, {"ปลากะพง", 1.8}},
       {}},
      {qvtest::freshPhotographedReceipts(fonts), "market_weighed", freshShop, {{"หน่อไม้", 1.35}}, "สะโพกไก่"},
  };
  for (const Case& c : cases) {
    const auto r = std::find_if(c.set.begin(), c.set.end(), [&](const auto& p) { return p.name == c.name; });
    ASSERT_NE(r, c.set.end()) << c.name.toStdString();
    const QString path = dir.filePath(r->name + ".jpg");
    ASSERT_TRUE(qvtest::savePhotograph(*r, path));
    const quorvane::MethodReply reply = scan(path);
    ASSERT_TRUE(reply.ok()) << r->name.toStdString() << ": " << reply.errorCode.toStdString();
    const QStringList read = reply.value.toMap().value("lines").toStringList();
    const std::string seen = r->name.toStdString() + "\n" + read.join("\n").toStdString();
    QList<QStringList> others;
    for (const QVariant& v : reply.value.toMap().value("otherReadings").toList()) others << v.toStringList();
    const auto parsed = ReceiptParserService::instance().parseReceiptLines(read, QDate::currentDate(), others);
    const auto rows = IngredientMatcher::matchReceiptItems(c.shop, parsed.items);
    for (const std::pair<QString, double>& weight : c.weights) {
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const ScannedReceiptItem& i) {
        return i.ingredient && i.ingredient->value("name").toString() == weight.first;
      });
      ASSERT_NE(row, rows.end()) << weight.first.toStdString() << "\n" << seen;
      EXPECT_DOUBLE_EQ(row->quantity, weight.second) << weight.first.toStdString() << "\n" << seen;
    }
    if (c.alike.isEmpty()) continue;
    static const QRegularExpression weighed(QStringLiteral("\\s([0-9.]{3,})\\s+([0-9.,]{3,})$"));
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const ScannedReceiptItem& i) {
      return i.ingredient && i.ingredient->value("name").toString() == c.alike;
    });
    ASSERT_NE(row, rows.end()) << seen;
    // The row's name may be another reading's of the line (the matcher takes
    // the one that fits): the line is the first reading at that place.
    qsizetype at = 0;
    for (; at < read.size(); ++at)
      if (read.at(at).contains(row->receiptRawName) ||
          (at < others.size() && std::any_of(others.at(at).begin(), others.at(at).end(),
                                             [&](const QString& o) { return o.contains(row->receiptRawName); })))
        break;
    ASSERT_LT(at, read.size()) << row->receiptRawName.toStdString() << "\n" << seen;
    const QRegularExpressionMatch m = weighed.match(read.at(at));
    ASSERT_TRUE(m.hasMatch()) << seen;
    EXPECT_EQ(m.captured(1).contains('.'), m.captured(2).contains('.')) << seen;
  }
}

// A reading whose line box stands on two printed lines (a name the
// recogniser lost, the line below's amounts run into it) takes the place of
// neither: each bought line is read once, with its own amounts.
TEST_F(ReceiptRecogniser, TwoPrintedLinesReadAsOneTakeThePlaceOfNeither) {
  const QList<qvtest::PhotographedReceipt> set =
      qvtest::checkPhotographedReceipts(qvtest::sourceDir() + "/app/assets/fonts");
  const auto r = std::find_if(set.begin(), set.end(), [](const auto& p) { return p.name == "cash_and_carry_comma"; });
  ASSERT_NE(r, set.end());
  const QString path = dir.filePath(r->name + ".jpg");
  ASSERT_TRUE(qvtest::savePhotograph(*r, path));
  const quorvane::MethodReply reply = scan(path);
  ASSERT_TRUE(reply.ok()) << reply.errorCode.toStdString();
  const QStringList read = reply.value.toMap().value("lines").toStringList();
  const std::string seen = read.join("\n").toStdString();
  for (const qvtest::TrueItem& item : r->items) {
    const QString total = QLocale(QLocale::English).toString(item.lineTotal, 'f', 2);
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [&](const QString& l) { return l.endsWith(" " + total); }),
              std::count_if(r->items.begin(), r->items.end(),
                            [&](const qvtest::TrueItem& t) { return std::fabs(t.lineTotal - item.lineTotal) < 0.005; }))
        << total.toStdString() << "\n"
        << seen;
  }
}

// The merge of a page's readings, on lines placed by hand: a later reading
// standing on two lines found is two printed lines read as one where those
// lie one above the other (it takes the place of neither), and one printed
// row that the first reading split in two (its name, its amounts) where
// they stand at one height (the whole row takes their place, unless it says
// less than they do).
TEST(ReceiptLineMerge, ALineOnTwoFoundTakesTheirPlaceOnlyWhereTheyAreOneRow) {
  using qvreceiptscanner::ReadLine;
  const auto line = [](const char* text, double top, double bottom, double confidence = 80) {
    ReadLine l;
    l.text = QString::fromUtf8(text);
    l.top = top, l.bottom = bottom, l.confidence = confidence;
    return l;
  };
  struct Case {
    QList<QList<ReadLine>> readings;
    QStringList merged;
  };
  const QList<Case> cases{
      // One row split at one height: the whole row.
      {{{line("ถั่วงอก 3 kg 24.00", 10, 30), line("72.00", 11, 31), line("คะน้า 2 kg 40.00 80.00", 40, 60)},
        {line("ถั่วงอก 3 kg 24.00 72.00", 10, 31, 70)}},
       {"ถั่วงอก 3 kg 24.00 72.00", "คะน้า 2 kg 40.00 80.00"}},
      // Not by a reading of one part of it.
      {{{line("ถั่วงอก 3 kg 24.00", 10, 30), line("72.00", 11, 31)}, {line("72.00", 10, 31, 95)}},
       {"ถั่วงอก 3 kg 24.00", "72.00"}},
      // Two printed lines, one above the other, read as one: neither.
      {{{line("ถั่วงอก 3 kg 24.00 72.00", 10, 30), line("คะน้า 2 kg 40.00 80.00", 34, 54)},
        {line("ถั่วงอก 3 kg 24.00 80.00", 15, 50, 95)}},
       {"ถั่วงอก 3 kg 24.00 72.00", "คะน้า 2 kg 40.00 80.00"}},
      // A line on one found replaces it where it is more trusted.
      {{{line("ถั่วงอก 3 kg 24.00 7200", 10, 30)}, {line("ถั่วงอก 3 kg 24.00 72.00", 11, 31)}}, {"ถั่วงอก 3 kg 24.00 72.00"}},
  };
  for (const Case& c : cases) {
    QStringList merged;
    for (const ReadLine* l : qvreceiptscanner::mergedReadings(c.readings)) merged << l->text;
    EXPECT_EQ(merged, c.merged) << merged.join(" | ").toStdString();
  }
}

// A number drawn small and soft, as a photograph shows a weight, and read
// without its point: the point its picture shows put back, also where the
// soft focus made it as tall as a comma (a comma's tail hangs below the
// digits' foot), and a thousands comma taken for none.
TEST(ReceiptNumberPicture, APointIsToldFromACommaByItsTail) {
  const QString fonts = qvtest::sourceDir() + "/app/assets/fonts";
  struct Case {
    QString printed, font;
    double blur;
    QString shown;
  };
  const QList<Case> cases{
      {"3.60", "Kanit_500Medium.ttf", 0.6, "3.60"},
      {"2.80", "Kanit_500Medium.ttf", 1.2, "2.80"},
      // The point run into the foot of the digit before it, as tall as a
      // comma but without its tail.
      {"1.25", "Kanit_500Medium.ttf", 1.4, "1.25"},
      {"2.80", "Sarabun_600SemiBold.ttf", 1.2, "2.80"},
      {"2.80", "Sarabun_600SemiBold.ttf", 1.5, "2.80"},
      // A thousands comma beside the point is no second point.
      {"1,350.00", "Kanit_500Medium.ttf", 1.0, "1350.00"},
      {"1,350.00", "Sarabun_600SemiBold.ttf", 1.2, "1350.00"},
  };

  for (const Case& c : cases) {
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::TextAntialiasing);
      QFont f = qvtest::photo_detail::face(fonts + "/" + c.font);
      f.setPixelSize(19);
      p.setFont(f);
      p.setPen(QColor(30, 30, 40));
      p.drawText(QRect(0, 0, 120, 40), Qt::AlignCenter, c.printed);
    }
    qvtest::photo_detail::blur(img, c.blur);
    const QImage grey = img.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> bytes(size_t(grey.width()) * grey.height());
    qvreceiptscanner::ReadWord word;
    word.left = grey.width(), word.top = grey.height();
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x) {
        const unsigned char v = grey.constScanLine(y)[x];
        bytes[size_t(y) * grey.width() + x] = v;
        if (v > 128) continue;
        word.left = std::min<double>(word.left, x), word.right = std::max<double>(word.right, x + 1);
        word.top = std::min<double>(word.top, y), word.bottom = std::max<double>(word.bottom, y + 1);
      }
    word.text = QString(c.printed).remove('.').remove(',');
    const QString shown = qvreceiptscanner::pointShownInWord(bytes, grey.width(), grey.height(), word, word.text);
    EXPECT_EQ(shown, c.shown) << c.printed.toStdString() << " " << c.font.toStdString() << " " << c.blur;
  }
}

// A point the picture showed in a weight is handed on as read only beside
// a number that lost its own: not beside a line total whose point was read
// as a space, which the parser reads with it.
TEST(ReceiptNumberPicture, PointsLostBesideAWeight) {
  const QList<std::pair<QString, bool>> cases{
      {"ปลาทู 1.25 18750", true},     {"เนื้อวัว 225 kg 310.00 69750", true}, {"ปลาทู 1.25 187 50", false},
      {"ปลาทู 1.25 1,187 50", false}, {"ปลาทู 1.25 187.50", false},         {"ไก่ 3 kg 85.00 255.00", false},
  };
  for (const auto& [line, lost] : cases)
    EXPECT_EQ(qvreceiptscanner::holdsNumberWithoutPoint(line), lost) << line.toStdString();
}

TEST_F(ReceiptRecogniser, FailuresAnsweredAsWhatTheyAre) {
  const QString text = dir.filePath("notes.jpg");
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  // Within the bounds on a file and a picture, wider than the recogniser
  // takes: it refuses it at once.
  const QString strip = dir.filePath("strip.png");
  QImage wide(40000, 8, QImage::Format_Grayscale8);
  wide.fill(Qt::white);
  ASSERT_TRUE(wide.save(strip));
  struct Case {
    QString path;
    QString code;
  };
  const QList<Case> cases{
      {dir.filePath("missing.jpg"), "NOT_FOUND"}, {text, "UNREADABLE"}, {strip, "RECOGNITION_FAILED"}};
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    const quorvane::MethodReply reply = scan(c.path);
    EXPECT_FALSE(reply.ok()) << c.path.toStdString();
    EXPECT_EQ(reply.errorCode, c.code) << c.path.toStdString();
    // Answered when it failed, long before the recogniser's deadline.
    EXPECT_LT(t.elapsed(), 20000) << c.path.toStdString();
  }
  QTemporaryDir empty;
  qputenv("QV_TESSDATA_DIR", empty.path().toUtf8());
  EXPECT_EQ(scan(strip).errorCode, "NO_LANGUAGE_DATA");
}

}  // namespace
