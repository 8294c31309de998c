// On-screen slip previews: strips, pads, the tear mark, the size bounds, and
// the preview images of a receipt, a kitchen ticket and a payment request
// saved for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include "printing/printer_service.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "slip_fixtures.h"
#include "support/test_support.h"

using qv::PrinterService;
using qv::TicketLine;
using slips::record;

namespace {

// Pixels per slip unit. The expected widths below follow from it: 558 units give 1116 pixels on
// 80mm paper and 372 give 744 on 58mm.
constexpr double r = 2;

// Waits for the asynchronous build and returns its strips from top to bottom. Without a brand the
// empty one is used, which is why the fixture clears the preferences of "" as well.
QList<QImage> preview(const QVariantMap& rec, const QString& paper = "80mm", const QString& brand = {}) {
  return qvtest::await(PrinterService::buildReceiptPreviewStrips(rec, brand, 100, paper));
}

// Adds up the lines alone. The 24 units above the first line and the 18 below the last are not in
// it, so a test that predicts an image height adds them itself.
double extentOf(const QList<TicketLine>& lines) {
  double sum = 0;
  for (const auto& l : lines) sum += l.extent();
  return sum;
}

bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Both ends are included, and a negative x1 stands for the last column. The row must lie inside
// the image.
bool rowHasInk(const QImage& img, int y, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = img.width() - 1;
  for (int x = x0; x <= x1; ++x)
    if (dark(img, x, y)) return true;
  return false;
}

// The tear mark's comb: blocks 4 units wide every 16 units from 8, on the
// bottom two pixel rows.
bool hasComb(const QImage& img) {
  // At 2 pixels per unit the first two blocks cover x 16 to 23 and 48 to 55, so the probes at 18
  // and 50 must be dark. The probe at 32 falls in the gap and must be light, or a solid rule would
  // pass for a comb.
  const int y = img.height() - 2;
  return dark(img, int(8 * r) + 2, y) && dark(img, int(24 * r) + 2, y) && !dark(img, int(16 * r), y);
}

// Joins the strips into one picture without gaps. The list must not be empty, and the first strip
// sets the width for all.
QImage stacked(const QList<QImage>& strips) {
  int h = 0;
  for (const auto& s : strips) h += s.height();
  QImage out(strips.first().width(), h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  int y = 0;
  for (const auto& s : strips) {
    p.drawImage(0, y, s);
    y += s.height();
  }
  return out;
}

// Each item has a name, a quantity that runs 1, 2, 3 and round again, and a note, so the slip's
// length is steered by the item count alone.
QVariantMap longKitchenTicket(int items) {
  QVariantList list;
  for (int i = 0; i < items; ++i)
    list << QVariantMap{
        {"product_name", QString("เมนูที่ %1 ข้าวผัดกะเพรา").arg(i + 1)}, {"qty", 1 + i % 3}, {"note", "ไม่เผ็ด ไม่ใส่ผัก"}};
  return {{"receipt_type", "kitchen"}, {"order_id", "K-2001"}, {"table_label", "B4"}, {"items", list}};
}

class SlipPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app state is shared by the whole process, and a paused app gets no previews, so each
    // test starts from resumed.
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    slips::clearStorePrefs({"", "v1"});
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT ends a test early, so a state or store setting changed
    // there does not reach the next test.
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    slips::clearStorePrefs({"", "v1"});
  }
};

TEST_F(SlipPreview, AShortSlipIsOneStrip) {
  const QVariantMap rec = record(R"({"payment_method":"CASH","total_amount":40,"items":[{"name":"ชา","price":40}]})");
  for (const QString paper : {"80mm", "58mm"}) {
    const auto laid = qvtest::await(PrinterService::buildPreviewLines(rec, {}, std::nullopt, 100, paper));
    const double total = 24 + extentOf(laid.lines) + 18;
    // Guards the premise: a slip within 900 units, pads included, has no reason to be cut. Longer
    // sample data would stop here and not at the strip count.
    ASSERT_LE(total, 900);
    const auto strips = preview(rec, paper);
    ASSERT_EQ(strips.size(), 1) << paper.toStdString();
    EXPECT_EQ(strips[0].width(), paper == "80mm" ? 1116 : 744);
    // Part of a pixel counts as a whole row: 300.3 units would be 600.6 pixels and give a height
    // of 601.
    EXPECT_EQ(strips[0].height(), int(std::ceil(total * r)));
    // The 24-unit top pad is blank; the title starts under it.
    for (int y = 0; y < int(18 * r); ++y) EXPECT_FALSE(rowHasInk(strips[0], y)) << y;
    EXPECT_TRUE(hasComb(strips[0]));
  }
}

TEST_F(SlipPreview, ALongSlipIsCutBetweenLinesIntoStrips) {
  const QVariantMap rec = longKitchenTicket(45);
  const auto laid = qvtest::await(PrinterService::buildPreviewLines(rec, {}, std::nullopt, 100, "80mm"));
  // Two strips hold at most 1800 units of lines that each fit in a strip, so 2000 makes a third
  // one certain, and with it a middle strip that has neither pad.
  ASSERT_GE(extentOf(laid.lines), 2000);
  // The same split worked out apart from the painting, so each image can be compared with the
  // lines it should hold.
  const auto runs = PrinterService::splitPreviewStrips(laid.lines);
  const auto strips = preview(rec);
  ASSERT_GE(strips.size(), 3);
  ASSERT_EQ(strips.size(), runs.size());

  int lineCount = 0;
  for (int j = 0; j < runs.size(); ++j) {
    lineCount += runs[j].size();
    const double lines = extentOf(runs[j]);
    EXPECT_LE(lines, 900) << j;
    // Adding the next strip's first line would have passed 900.
    if (j + 1 < runs.size()) {
      EXPECT_GT(lines + runs[j + 1].first().extent(), 900) << j;
    }
    // The pads come on top of the 900 limit, which counts lines only. A full first strip may reach
    // 924 units, or 1848 pixels, and a middle strip gets no pad.
    const double pads = (j == 0 ? 24 : 0) + (j + 1 == runs.size() ? 18 : 0);
    EXPECT_EQ(strips[j].height(), int(std::ceil((lines + pads) * r))) << j;
    EXPECT_EQ(strips[j].width(), 1116);
    EXPECT_EQ(hasComb(strips[j]), j + 1 == runs.size()) << j;
  }
  // No line was dropped or repeated at a cut.
  EXPECT_EQ(lineCount, laid.lines.size());
  // Only the first strip opens with the blank pad.
  EXPECT_FALSE(rowHasInk(strips[0], int(10 * r)));
  QImage all = stacked(strips);
  all.save(QDir(qvtest::artifactDir()).filePath("slip_preview_long_kitchen_ticket.png"));
}

// A preview's breadcrumbs (a start and an end per strip) reach the
// preference file in one synced write however many strips it has, and the
// file ends as the breadcrumbs leave it: no operation open, the last one
// named.
TEST_F(SlipPreview, APreviewWritesThePreferenceFileOnce) {
  auto& prefs = qv::PreferenceStore::instance();
  const struct {
    const char* what;
    QVariantMap record;
  } cases[] = {
      {"one strip", record(R"({"payment_method":"CASH","total_amount":40,"items":[{"name":"ชา","price":40}]})")},
      {"three strips or more", longKitchenTicket(45)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefs.setBool(qv::ErrorLoggerService::kInRiskyOpKey, true);  // changed by the preview, so it is written
    // Read after the flag is set, so a write made by setBool itself would not count as the
    // preview's.
    const quint64 before = prefs.fileWrites();
    ASSERT_FALSE(preview(c.record).isEmpty());
    EXPECT_EQ(prefs.fileWrites(), before + 1);
    // Reads the file and not the store, since values held in memory would not show what was
    // written.
    QFile f(qv::PreferenceStore::defaultFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject onDisk = QJsonDocument::fromJson(f.readAll()).object();
    // A missing key gives an undefined value, which differs from false, so this also proves that
    // the key is in the file.
    EXPECT_EQ(onDisk.value(qv::ErrorLoggerService::kInRiskyOpKey), QJsonValue(false));
    EXPECT_TRUE(onDisk.value(qv::ErrorLoggerService::kLastBreadcrumbKey)
                    .toString()
                    .contains("PrinterService._renderPreviewStrip"));
  }
}

TEST_F(SlipPreview, NoFeedNoTearMark) {
  const QVariantMap rec =
      record(R"({"payment_method":"CASH","feed_lines":0,"total_amount":40,"items":[{"name":"ชา","price":40}]})");
  // The record is that of the one-strip test plus feed_lines 0, so that field alone accounts for
  // the missing mark.
  const auto strips = preview(rec);
  ASSERT_EQ(strips.size(), 1);
  EXPECT_FALSE(hasComb(strips[0]));
  // The last 18 units under "Thank you" are blank.
  for (int y = strips[0].height() - int(10 * r); y < strips[0].height(); ++y) EXPECT_FALSE(rowHasInk(strips[0], y));
}

TEST_F(SlipPreview, StripsAreCutOnlyBetweenLines) {
  auto spacer = [](double h) { return TicketLine::spacer(h); };
  // Sizes are lines per strip. A line over 900 is not split but gets a strip to itself, even
  // between small ones. 450 + 450 is exactly 900 and still fits, so the 1 moves on, as does the
  // fourth 300. No lines give no strips.
  struct Case {
    QList<double> heights;
    QList<int> sizes;
  } cases[] = {
      {.heights = {1500}, .sizes = {1}},
      {.heights = {100, 1500, 100}, .sizes = {1, 1, 1}},
      {.heights = {450, 450, 1}, .sizes = {2, 1}},
      {.heights = {300, 300, 300, 300}, .sizes = {3, 1}},
      {.heights = {}, .sizes = {}},
  };
  for (const auto& c : cases) {
    QList<TicketLine> lines;
    for (double h : c.heights) lines << spacer(h);
    QList<int> sizes;
    for (const auto& run : PrinterService::splitPreviewStrips(lines)) sizes << run.size();
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST_F(SlipPreview, ImageSidesStayWithinOneTo4096Pixels) {
  // 3000 units would need 6000 pixels, so the height stops at 4096 while the width keeps its full
  // 558 * 2.
  auto tall = qvtest::await(PrinterService::renderPreviewStrip(true, true, {TicketLine::spacer(3000)}, 558, 0, r));
  ASSERT_TRUE(tall.has_value());
  EXPECT_EQ(tall->height(), 4096);
  EXPECT_EQ(tall->width(), 1116);
  // With no lines and no pads only the lower bound is left: 2 pixels, which is one unit at this
  // scale.
  auto empty = qvtest::await(PrinterService::renderPreviewStrip(false, false, {}, 372, 0, r));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->height(), 2);
  EXPECT_EQ(empty->width(), 744);
}

TEST_F(SlipPreview, NothingInTheBackground) {
  const QVariantMap rec = record(R"({"payment_method":"CASH","items":[{"name":"ชา","price":40}]})");
  // In the background the whole preview comes back as an empty list and a single strip as no
  // value. Callers must handle both. After resuming, the same record gives its strip again.
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::paused);
  EXPECT_TRUE(preview(rec).isEmpty());
  EXPECT_FALSE(
      qvtest::await(PrinterService::renderPreviewStrip(true, true, {TicketLine::spacer(10)}, 558, 0, r)).has_value());
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  EXPECT_EQ(preview(rec).size(), 1);
}

TEST_F(SlipPreview, AWronglyTypedCopyNumberStillShowsTheSlip) {
  // The copy number is text where a number belongs. It must not cost the user the whole slip, so
  // only the strip is checked, not how the copy is labelled.
  const QVariantMap rec =
      record(R"({"payment_method":"CASH","copy_index":"second","items":[{"name":"ชา","price":40}]})");
  EXPECT_EQ(preview(rec).size(), 1);
}

// The three slips a person should look at: saved under the test artefacts.
TEST_F(SlipPreview, PreviewsOfAReceiptAKitchenTicketAndAPaymentRequest) {
  // Stored under the id that is passed as the brand below, and before the first preview, which is
  // given only that id.
  slips::cacheStoreRecord("v1", R"({"name":"ร้านกาแฟซาร์โว","phone":"02-123-4567",
      "config":{"tax_id":"0105555012345","company_name":"บริษัท ซาร์โว คอฟฟี่ จำกัด","branch_type":"head_office",
      "address":"99/9 ถนนสุขุมวิท แขวงคลองเตยเหนือ เขตวัฒนา กรุงเทพฯ 10110"}})");
  // The sums agree, so the picture can be checked by eye: (55 + 10) * 2 = 130 for the first item,
  // 130 + 85 + 60 = 275 in total, and 500 - 275 = 225 change.
  const QVariantMap receipt = record(R"({
    "receipt_type":"receipt","order_id":"0f8fad5b-d9cb-469f-a165-70867728950e","table_label":"A3",
    "created_at":"2025-01-05T14:30:00","cashier_name":"สมชาย ใจดี",
    "items":[
      {"product_name":"ลาเต้เย็น","qty":2,"price":55,"total_price":130,"variant":"special",
       "note":"[ความหวาน: หวานน้อย | น้ำแข็ง: น้อย] ไม่ใส่หลอด แยกน้ำแข็งใส่ถุงให้ด้วยนะคะ",
       "toppings":[{"name":"ไข่มุก","qty":1,"price":10}]},
      {"product_name":"ครัวซองต์อัลมอนด์อบใหม่ทุกเช้าพร้อมเนยสดจากฝรั่งเศสและแยมสตรอว์เบอร์รี","qty":1,"price":85},
      {"product_name":"อเมริกาโน่ร้อน","qty":1,"price":60,"original_price":70}],
    "total_amount":275,"payment_method":"cash","received_amount":500,"change_amount":225})");
  const QVariantMap kitchen = record(R"({"receipt_type":"kitchen","order_id":"K-1042","table_label":"โต๊ะ 5",
    "created_at":"2025-01-05T14:32:00",
    "items":[{"product_name":"ผัดไทยกุ้งสด","qty":2,"note":"ไม่ใส่ถั่ว | เผ็ดน้อย"},
             {"product_name":"ต้มยำกุ้งน้ำข้น","qty":1,"variant":"jumbo","note":"ระดับความเผ็ด: เผ็ดมาก"},
             {"product_name":"ข้าวสวย","qty":3}]})");
  // The items come to 110 + 85 + 80 = 275, the whole bill, and split between two people that is
  // the 137.5 asked for.
  const QVariantMap payment = record(R"({"receipt_type":"payment_request","payment_method":"PROMPTPAY",
    "order_id":"P-7781","table_label":"A3","created_at":"2025-01-05T14:35:00","split_people":2,
    "total_amount":137.5,"bill_total_amount":275,
    "promptpay_qr_data":"00020101021229370016A000000677010111011300668123456785802TH53037645406137.506304ABCD",
    "promptpay_id":"0812345678",
    "items":[{"product_name":"ลาเต้เย็น","qty":2,"price":55},{"product_name":"ครัวซองต์","qty":1,"price":85},
             {"product_name":"อเมริกาโน่ร้อน","qty":1,"price":80}]})");

  struct Slip {
    const char* file;
    QVariantMap rec;
    const char* paper;
  } slipsToSave[] = {{.file = "slip_preview_receipt_80mm.png", .rec = receipt, .paper = "80mm"},
                     {.file = "slip_preview_kitchen_ticket_58mm.png", .rec = kitchen, .paper = "58mm"},
                     {.file = "slip_preview_payment_request_80mm.png", .rec = payment, .paper = "80mm"}};
  for (const auto& s : slipsToSave) {
    const auto strips = preview(s.rec, s.paper, "v1");
    ASSERT_FALSE(strips.isEmpty()) << s.file;
    const QImage all = stacked(strips);
    const QString path = QDir(qvtest::artifactDir()).filePath(s.file);
    ASSERT_TRUE(all.save(path, "PNG")) << path.toStdString();
    // Loads the saved file again. An unreadable one would give a null image of size 0 by 0 and
    // fail here.
    EXPECT_TRUE(QImage(path).size() == all.size());
    // None of the three records sets feed_lines to 0, so each slip must end in the tear mark,
    // whichever strip is its last.
    EXPECT_TRUE(hasComb(strips.last())) << s.file;
  }
}

}  // namespace
