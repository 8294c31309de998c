// Laying slip records out as lines: which lines, in which order, with which
// texts and sizes, for receipts, payment requests, kitchen tickets and
// kitchen confirmations.
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "slip_fixtures.h"
#include "support/test_support.h"

using qv::PrinterService;
using qv::ReceiptPreviewLinesResult;
using qv::TicketLine;
using slips::describe;
using slips::find;
using slips::record;

namespace {

// Lays JSON slip records out through PrinterService::buildPreviewLines and compares the lines as
// short texts, along with their sizes, indents and heights. A case usually takes a record, changes
// keys with with(), passes it to lay() and reads the result through describe() or find(). Paper
// size and feed can fall back to stored preferences and a printer row in the local database, so
// the SlipLayout fixture clears both before a case runs. The SlipFormats cases at the end call the
// formatting functions directly and need no stored state.
const char* kReceipt = R"({
  "receipt_type":"receipt","order_id":"0f8fad5b-d9cb-469f-a165-70867728950e","table_label":"A3",
  "created_at":"2025-01-05T14:30:00","cashier_name":"สมชาย",
  "brand_name":"ร้านกาแฟซาร์โว","address":"12 ถนนสุขุมวิท","phone":"02-123-4567",
  "items":[
    {"product_name":"ลาเต้เย็น","qty":2,"price":55,"total_price":130,"variant":"special",
     "note":"[ความหวาน: หวานน้อย] ไม่ใส่หลอด","toppings":[{"name":"ไข่มุก","qty":1,"price":10}]},
    {"product_name":"ครัวซองต์","qty":1,"price":65}],
  "total_amount":195,"payment_method":"cash","received_amount":200,"change_amount":5})";

// Runs the asynchronous builder to its end, with defaults that let a case name just what it
// varies. An empty feed or an empty paper string means the caller gives no value, which sends the
// builder to its fallbacks; the defaults of 2 lines and "80mm" keep those out of the other cases.
ReceiptPreviewLinesResult lay(const QVariantMap& r, std::optional<int> feed = 2, int scale = 100,
                              const QString& paper = "80mm", qv::PreviewLineOverrides o = {},
                              const QString& brand = {}) {
  return qvtest::await(PrinterService::buildPreviewLines(r, brand, feed, scale, paper, o));
}

// Sets the kitchen flag from the caller's side, so a plain receipt record can be laid out against
// the kitchen printer's paper.
qv::PreviewLineOverrides kitchenOverride() {
  qv::PreviewLineOverrides o;
  o.isKitchenTicket = true;
  return o;
}
// Passing false is not the same as leaving the field alone: it is an explicit answer, while an
// untouched field lets the record's is_reprint decide.
qv::PreviewLineOverrides reprintOverride(bool reprint) {
  qv::PreviewLineOverrides o;
  o.isReprint = reprint;
  return o;
}

// Takes the base map by value, so the caller's record stays as it was. Keys in more overwrite
// equal ones, and nested values are replaced whole: a new "items" list drops the old one. Keys
// cannot be removed this way, which is why some cases call remove() themselves.
QVariantMap with(QVariantMap r, const QVariantMap& more) {
  for (auto it = more.begin(); it != more.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Covers the brands "" and "s1". A case that stores preferences for another brand has to clear
// them itself, as PaperSize does for "p1".
class SlipLayout : public ::testing::Test {
 protected:
  // No slip preference and no printer row of an earlier case.
  void SetUp() override {
    slips::clearStorePrefs({"", "s1"});
    qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  }
  // Only preferences are cleared here; a printer row saved by a case stays in the database until
  // the next SetUp deletes it.
  void TearDown() override { slips::clearStorePrefs({"", "s1"}); }
};

TEST_F(SlipLayout, AReceiptLineByLine) {
  // The record's sums agree: 2 x (55 + 10 for the topping) is 130, plus 65 is 195, and 200
  // received leaves 5 change. The bracketed part of the note becomes the option line "- หวานน้อย",
  // and the rest is printed after "Note: ".
  const auto laid = lay(record(kReceipt));
  EXPECT_TRUE(laid.is80mm);
  EXPECT_EQ(laid.width, 558);
  EXPECT_EQ(laid.feedHeight, 56);
  const QStringList expected{
      "*** ใบเสร็จรับเงิน ***",
      "ร้านกาแฟซาร์โว",
      "12 ถนนสุขุมวิท โทร. 02-123-4567",
      "บิล: #7728950e | โต๊ะ: A3",
      "05 ม.ค. 2025 14:30 | แคชเชียร์: สมชาย",
      "---",
      "2x ลาเต้เย็น | 130.00",
      "- (พิเศษ)",
      "- หวานน้อย",
      "+ ไข่มุก x1 (+฿10.00)",
      "Note: ไม่ใส่หลอด",
      "1x ครัวซองต์ | 65.00",
      "---",
      "ยอดรวม (Subtotal) | 195.00",
      "ยอดรวมสุทธิ | 195.00",
      "---",
      "รับเงิน (Received) | 200.00",
      "เงินทอน (Change) | 5.00",
      "---",
      "ชำระโดย: CASH",
      "[spacer 4]",
      "ขอบคุณที่ใช้บริการ",
      "Thank you",
      "[spacer 56]",
  };
  // Comparing the whole list makes an extra, missing or reordered line fail, which the prefix
  // lookups below would not notice.
  EXPECT_EQ(describe(laid.lines), expected);

  // Sizes at 100 % scale, before any rounding comes into play. The variant and topping lines are
  // indented by 18, while the note of the same item starts at 0.
  struct Size {
    const char* prefix;
    double size;
    bool bold;
    double indent;
  } sizes[] = {{.prefix = "*** ใบเสร็จรับเงิน", .size = 15, .bold = true, .indent = 0},
               {.prefix = "ร้านกาแฟ", .size = 17, .bold = true, .indent = 0},
               {.prefix = "12 ถนน", .size = 11, .bold = false, .indent = 0},
               {.prefix = "บิล: #", .size = 12, .bold = false, .indent = 0},
               {.prefix = "05 ม.ค.", .size = 11, .bold = false, .indent = 0},
               {.prefix = "2x ลาเต้", .size = 15, .bold = false, .indent = 0},
               {.prefix = "- (พิเศษ)", .size = 13, .bold = false, .indent = 18},
               {.prefix = "+ ไข่มุก", .size = 13, .bold = false, .indent = 18},
               {.prefix = "Note: ", .size = 13, .bold = false, .indent = 0},
               {.prefix = "ยอดรวม (", .size = 14, .bold = false, .indent = 0},
               {.prefix = "ยอดรวมสุทธิ", .size = 17, .bold = true, .indent = 0},
               {.prefix = "Thank you", .size = 13, .bold = false, .indent = 0}};
  for (const auto& s : sizes) {
    const TicketLine* l = find(laid.lines, QString::fromUtf8(s.prefix));
    // find() returns nullptr when no line has the prefix, so this must stop the case before the
    // pointer is used.
    ASSERT_NE(l, nullptr) << s.prefix;
    EXPECT_EQ(l->fontSize, s.size) << s.prefix;
    EXPECT_EQ(l->bold, s.bold) << s.prefix;
    EXPECT_EQ(l->indent, s.indent) << s.prefix;
  }
}

TEST_F(SlipLayout, FontScaleIsClampedAndRounded) {
  // Scales 50 and 70 give the same sizes, as do 160 and 400, which shows the limits at both ends.
  // Within them each size is multiplied and rounded, halves upwards: 15 x 0.7 = 10.5 gives 11, 12
  // x 0.7 = 8.4 gives 8, and 13 x 1.6 = 20.8 gives 21.
  struct Case {
    int scale;
    double s17, s15, s14, s13, s12, s11;
  } cases[] = {{.scale = 50, .s17 = 12, .s15 = 11, .s14 = 10, .s13 = 9, .s12 = 8, .s11 = 8},
               {.scale = 70, .s17 = 12, .s15 = 11, .s14 = 10, .s13 = 9, .s12 = 8, .s11 = 8},
               {.scale = 160, .s17 = 27, .s15 = 24, .s14 = 22, .s13 = 21, .s12 = 19, .s11 = 18},
               {.scale = 400, .s17 = 27, .s15 = 24, .s14 = 22, .s13 = 21, .s12 = 19, .s11 = 18},
               {.scale = 100, .s17 = 17, .s15 = 15, .s14 = 14, .s13 = 13, .s12 = 12, .s11 = 11}};
  for (const auto& c : cases) {
    const auto lines = lay(record(kReceipt), 2, c.scale).lines;
    EXPECT_EQ(find(lines, "ร้านกาแฟ")->fontSize, c.s17) << c.scale;
    EXPECT_EQ(find(lines, "*** ใบเสร็จ")->fontSize, c.s15) << c.scale;
    EXPECT_EQ(find(lines, "ยอดรวม (")->fontSize, c.s14) << c.scale;
    EXPECT_EQ(find(lines, "- (พิเศษ)")->fontSize, c.s13) << c.scale;
    EXPECT_EQ(find(lines, "บิล: #")->fontSize, c.s12) << c.scale;
    EXPECT_EQ(find(lines, "05 ม.ค.")->fontSize, c.s11) << c.scale;
  }
  // Indents scale too: 18 at 160 % is 29.
  EXPECT_EQ(find(lay(record(kReceipt), 2, 160).lines, "- (พิเศษ)")->indent, 29);
}

TEST_F(SlipLayout, FeedLinesGiveTheTrailingSpace) {
  // Heights are not a plain multiple of one line's 28: three lines give 80 rather than 84, six
  // give 160 rather than 168, and fourteen give 400 rather than 392. Negative counts behave like
  // 0.
  struct Case {
    std::optional<int> feed;
    double height;
  } cases[] = {{.feed = 2, .height = 56},   {.feed = 3, .height = 80},   {.feed = 1, .height = 28},
               {.feed = 0, .height = 0},    {.feed = -4, .height = 0},   {.feed = 6, .height = 160},
               {.feed = 10, .height = 280}, {.feed = 14, .height = 400}, {.feed = 20, .height = 560},
               {.feed = 5, .height = 140}};
  for (const auto& c : cases) {
    const auto laid = lay(record(kReceipt), c.feed);
    EXPECT_EQ(laid.feedHeight, c.height) << *c.feed;
    // With no height to feed, no spacer line is added at all, so the slip ends with its last text
    // instead of "[spacer 0]".
    if (c.height > 0)
      EXPECT_EQ(describe(laid.lines).last(), QStringLiteral("[spacer %1]").arg(c.height)) << *c.feed;
    else
      EXPECT_EQ(describe(laid.lines).last(), "Thank you") << *c.feed;
  }
}

TEST_F(SlipLayout, FeedFallsBackToRecordThenPrinterRowThenPreference) {
  // A count stored as text is read as a number: "3" gives 80.
  EXPECT_EQ(lay(with(record(kReceipt), {{"feed_lines", "3"}}), std::nullopt).feedHeight, 80);
  // A stored 0 is a real value and must not fall through to the default, which the next line shows
  // to be 56, the height of two lines.
  EXPECT_EQ(lay(with(record(kReceipt), {{"feed_lines", 0}}), std::nullopt).feedHeight, 0);
  EXPECT_EQ(lay(record(kReceipt), std::nullopt).feedHeight, 56);

  // Each source gets its own count, so the height tells which one was used: the preference's 1
  // gives 28, the printer row's 3 gives 80 and the record's 2 gives 56. The sources are added from
  // weakest to strongest, and each new one has to win over those already there.
  qv::PreferenceStore::instance().setValue("printer_feed_lines_s1", 1);
  EXPECT_EQ(lay(record(kReceipt), std::nullopt, 100, "80mm", {}, "s1").feedHeight, 28);
  qv::DatabaseHelper::PrinterSettingsValues row;
  row.feedLines = 3;
  qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings("s1", row));
  EXPECT_EQ(lay(record(kReceipt), std::nullopt, 100, "80mm", {}, "s1").feedHeight, 80);
  EXPECT_EQ(lay(with(record(kReceipt), {{"feed_lines", "2"}}), std::nullopt, 100, "80mm", {}, "s1").feedHeight, 56);
}

TEST_F(SlipLayout, PaperSize) {
  // The width follows from the paper alone: 372 for 58 mm and 558 for 80 mm.
  EXPECT_EQ(lay(record(kReceipt), 2, 100, "58mm").width, 372);
  EXPECT_EQ(lay(record(kReceipt), 2, 100, "80mm").width, 558);
  // A record's size in capitals is not "80mm".
  EXPECT_EQ(lay(with(record(kReceipt), {{"paper_size", "80MM"}}), 2, 100, "").width, 372);
  EXPECT_EQ(lay(with(record(kReceipt), {{"paper_size", "80mm"}}), 2, 100, "").width, 558);
  // The caller's size wins over the record's.
  EXPECT_EQ(lay(with(record(kReceipt), {{"paper_size", "80mm"}}), 2, 100, "58mm").width, 372);
  // Neither: the store's printer paper.
  slips::clearStorePrefs({"p1"});
  // The receipt and kitchen preferences hold opposite sizes, so the width shows which key was
  // read: 558 for the receipt's, 372 once the kitchen flag is set.
  qv::PreferenceStore::instance().setString("printer_paper_size_p1", "80mm");
  qv::PreferenceStore::instance().setString("printer_kitchen_paper_size_p1", "58mm");
  EXPECT_EQ(lay(record(kReceipt), 2, 100, "", {}, "p1").width, 558);
  EXPECT_EQ(lay(record(kReceipt), 2, 100, "", kitchenOverride(), "p1").width, 372);
  // The printer row wins over the preference.
  qv::DatabaseHelper::PrinterSettingsValues row;
  // The row says 58 mm against the preference's 80 mm, so the same call that gave 558 above must
  // now give 372.
  row.paperSize = "58mm";
  qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings("p1", row));
  EXPECT_EQ(lay(record(kReceipt), 2, 100, "", {}, "p1").width, 372);
  // The fixture's TearDown does not know "p1", so its keys would otherwise stay in the store.
  slips::clearStorePrefs({"p1"});
}

TEST_F(SlipLayout, BillNumberShowsItsLastEightCharacters) {
  // The three ids cover a long one, one of exactly eight characters that is kept whole, and one of
  // nine that loses its first character.
  struct Case {
    const char* id;
    const char* line;
  } cases[] = {{.id = "0f8fad5b-d9cb-469f-a165-70867728950e", .line = "บิล: #7728950e"},
               {.id = "AB123456", .line = "บิล: #AB123456"},
               {.id = "123456789", .line = "บิล: #23456789"}};
  for (const auto& c : cases) {
    // "Walk-in" is not shown as a table, so the bill number stands alone. With a real table the
    // line would be "left | right", and contains() compares whole entries, so the expected text
    // would not match.
    const auto lines = lay(with(record(kReceipt), {{"order_id", c.id}, {"table_label", "Walk-in"}})).lines;
    EXPECT_TRUE(describe(lines).contains(QString::fromUtf8(c.line))) << c.id;
  }
  // No bill number and a walk-in: no bill line at all.
  QVariantMap r = record(kReceipt);
  r.remove("order_id");
  // Written in small letters here and with a capital above: both spellings count as having no
  // table.
  r["table_label"] = "walk-in";
  EXPECT_EQ(slips::count(lay(r).lines, "บิล"), 0);
  EXPECT_EQ(slips::count(lay(r).lines, "โต๊ะ"), 0);
  // With a table but no bill number, the table moves to the left half and becomes the whole line.
  r["table_label"] = "B2";
  EXPECT_TRUE(describe(lay(r).lines).contains("โต๊ะ: B2"));
}

TEST_F(SlipLayout, ASplitBillOfThreeAtOneHundred) {
  // total_amount is the share of one person here, not the bill: 100 each for 3 people against a
  // table total of 300.
  const QVariantMap r = record(R"({"receipt_type":"payment_request","split_people":3,"total_amount":100,
      "promptpay_qr_data":"000201PAYLOAD","promptpay_id":"0812345678","items":[{"name":"ชุดใหญ่","price":300}]})");
  const auto lines = lay(r).lines;
  const QStringList d = describe(lines);
  EXPECT_EQ(d.first(), "*** ใบแจ้งยอดชำระเงิน (หาร 3 คน) ***");
  const int at = d.indexOf("ยอดรวมทั้งโต๊ะ | 300.00");
  // indexOf() gives -1 for a missing line, and the checks below read relative to it. describe()
  // yields one text per line, so the same index is valid in both d and lines.
  ASSERT_GE(at, 0) << d.join('\n').toStdString();
  EXPECT_EQ(d[at + 1], "หารจำนวน | 3 คน");
  EXPECT_EQ(d[at + 2], "ยอดต่อคน (ต้องชำระ) | 100.00");
  EXPECT_TRUE(lines[at + 2].bold);
  EXPECT_EQ(lines[at + 2].fontSize, 17);
  EXPECT_TRUE(d.contains("สแกนชำระเงิน PromptPay (คนละ 100.00)"));
  // A stored table total wins.
  const auto withTotal = describe(lay(with(r, {{"bill_total_amount", 299.5}})).lines);
  // 299.50 differs from both 3 x 100 and the item's price of 300, so it can only come from the
  // stored bill_total_amount.
  EXPECT_TRUE(withTotal.contains("ยอดรวมทั้งโต๊ะ | 299.50"));
}

TEST_F(SlipLayout, APaymentRequestEndsWithItsQrCode) {
  const QVariantMap r = record(R"({"receipt_type":"payment_request","total_amount":80,
      "promptpay_qr_data":"000201PAYLOAD","promptpay_id":"0812345678","items":[{"name":"ชา","price":80}]})");
  const QStringList d = describe(lay(r).lines);
  EXPECT_EQ(d.first(), qv::PrinterService::kPaymentRequestSlipTitle);
  const int at = d.indexOf("สแกนชำระเงิน PromptPay");
  // At least 1 rather than 0, because the separator before the caption is read at at - 1.
  ASSERT_GE(at, 1);
  EXPECT_EQ(d[at - 1], "---");
  EXPECT_EQ(d[at + 1], "[qr 000201PAYLOAD]");
  EXPECT_EQ(d[at + 2], "PromptPay: 0812345678");
  EXPECT_EQ(d[at + 3], "[spacer 56]");
  // Nothing may follow the feed space: the caption, the code, the PromptPay id and the spacer are
  // the last four lines, with no thanks as on a receipt.
  EXPECT_EQ(d.size(), at + 4);
  EXPECT_TRUE(d.contains("ยอดที่ต้องชำระ | 80.00"));
  EXPECT_FALSE(d.contains("รับเงิน (Received) | 0.00"));
  // Without a payload the QR line is still there.
  QVariantMap noQr = r;
  noQr.remove("promptpay_qr_data");
  // The line carries an empty payload rather than none; without a value in qrData, describe()
  // would not show it as a QR line.
  EXPECT_TRUE(describe(lay(noQr).lines).contains("[qr ]"));
}

TEST_F(SlipLayout, TitlesOfReprintsAndCancelledSlips) {
  // A tax id turns the receipt title into a tax invoice title, a cancelled status gives the
  // cancelled title, and a reprint adds its suffix inside the stars to each of the three.
  struct Case {
    const char* extra;
    bool reprint;
    const char* title;
  } cases[] = {
      {.extra = R"({"tax_id":"0105555000000"})", .reprint = true, .title = "*** ใบกำกับภาษีอย่างย่อ (ย้อนหลัง) ***"},
      {.extra = R"({"tax_id":"0105555000000"})", .reprint = false, .title = "*** ใบกำกับภาษีอย่างย่อ ***"},
      {.extra = R"({})", .reprint = true, .title = "*** ใบเสร็จรับเงิน (ย้อนหลัง) ***"},
      {.extra = R"({"status":"cancelled"})", .reprint = true, .title = "*** ใบเสร็จยกเลิก (ย้อนหลัง) ***"},
      {.extra = R"({"status":"cancelled"})", .reprint = false, .title = "*** ใบเสร็จยกเลิก ***"},
  };
  for (const auto& c : cases) {
    // The extra keys are merged over the full receipt, so "{}" leaves it unchanged and tests the
    // plain reprint.
    const QVariantMap r = with(record(kReceipt), record(c.extra));
    EXPECT_EQ(describe(lay(r, 2, 100, "80mm", reprintOverride(c.reprint)).lines).first(), QString::fromUtf8(c.title))
        << c.extra;
  }
  // The record's flag is used when the caller gives none.
  EXPECT_EQ(describe(lay(with(record(kReceipt), {{"is_reprint", true}})).lines).first(),
            qv::PrinterService::kReprintSlipTitle);
}

TEST_F(SlipLayout, TaxInvoiceHeader) {
  const QVariantMap r = with(record(kReceipt), record(R"({"tax_id":"0105555000000","company_name":"บริษัท ซาร์โว จำกัด",
      "branch_type":"branch","branch_number":"00003"})"));
  const QStringList d = describe(lay(r).lines);
  // With a company name, the store name moves into brackets behind it; the tax id and the branch
  // number share the next line.
  EXPECT_EQ(d[1], "บริษัท ซาร์โว จำกัด (ร้านกาแฟซาร์โว)");
  EXPECT_EQ(d[2], "เลขประจำตัวผู้เสียภาษี: 0105555000000 (สาขา 00003)");
  // VAT 7 % included by default with a tax id.
  EXPECT_TRUE(d.contains("VAT 7% (รวมใน) | 12.76"));
  // The VAT is taken out of the 195 total: 195 x 7 / 107 = 12.757, shown as 12.76, which leaves
  // 182.24.
  EXPECT_TRUE(d.contains("Before VAT | 182.24"));
  EXPECT_TRUE(d.contains("(ราคารวมภาษีมูลค่าเพิ่ม 7% แล้ว)"));
}

TEST_F(SlipLayout, ExcludedVatHasNoIncludedNote) {
  // In excluded mode the tax goes on top of the record's total_amount: 7 % of 100 is 7, so the
  // slip asks for 107.
  const QVariantMap r = with(record(kReceipt), {{"vat_rate", 7}, {"vat_mode", "excluded"}, {"total_amount", 100}});
  const QStringList d = describe(lay(r).lines);
  EXPECT_TRUE(d.contains("VAT 7% (แยกนอก) | 7.00"));
  EXPECT_TRUE(d.contains("ยอดรวมสุทธิ | 107.00"));
  // Checked by the start of the text and not the full line, so a note with any other rate would be
  // caught as well.
  for (const QString& line : d) EXPECT_FALSE(line.startsWith("(ราคารวมภาษีมูลค่าเพิ่ม ")) << line.toStdString();
}

TEST_F(SlipLayout, HeaderWrapsAtTheCharacterLimit) {
  // 55 characters of company and store: one line on 80 mm, more on 58 mm.
  const QString company = "Zarvo Coffee Company Limited Bangkok";  // 36
  const QString store = "Zarvo Sukhumvit 21";                      // 18 -> 36 + 2 + 18 + 1 = 57
  QVariantMap r = with(record(kReceipt), {{"company_name", company}, {"brand_name", store}});
  QStringList d = describe(lay(r, 2, 100, "80mm").lines);
  // The joined text is 57 characters long and breaks at its last space: 53 stay on the first line
  // and "21)" moves to the next.
  EXPECT_EQ(d[1], "Zarvo Coffee Company Limited Bangkok (Zarvo Sukhumvit");
  EXPECT_EQ(d[2], "21)");
  r["brand_name"] = "Zarvo Sukhumvit";  // 54 characters
  d = describe(lay(r, 2, 100, "80mm").lines);
  // 36 + 2 + 15 + 1 = 54 characters still fit on one line of 80 mm paper.
  EXPECT_EQ(d[1], company + " (Zarvo Sukhumvit)");
  d = describe(lay(r, 2, 100, "58mm").lines);
  // On 58 mm the 36 characters of the company fit, but adding " (Zarvo" would make 43, so the
  // bracketed store name starts a new line.
  EXPECT_EQ(d[1], "Zarvo Coffee Company Limited Bangkok");
  EXPECT_EQ(d[2], "(Zarvo Sukhumvit)");
  // A word longer than the limit stands alone.
  r = with(record(kReceipt), {{"brand_name", "ก " + QString(60, QChar(u'ข')) + " ค"}});
  d = describe(lay(r, 2, 100, "80mm").lines);
  // The 60-character word is neither cut nor joined with its short neighbours, so three words give
  // three lines.
  EXPECT_EQ(d[1], "ก");
  EXPECT_EQ(d[2], QString(60, QChar(u'ข')));
  EXPECT_EQ(d[3], "ค");
}

TEST_F(SlipLayout, AToppingEqualToAnOptionIsPrintedOnce) {
  const QVariantMap r = record(R"({"payment_method":"CASH","items":[{"name":"ชาไทย","price":50,
      "note":"ท็อปปิ้ง: ไข่มุก","toppings":[{"name":"ไข่มุก ","price":10},{"name":"วุ้น","qty":"2","price":"5"},
      {"name":"  "}]}]})");
  const QStringList d = describe(lay(r).lines);
  // The pearl topping comes in twice, as an option inside the note and as a topping with a
  // trailing space. The names are compared without that space, and the option line is the one that
  // stays.
  EXPECT_EQ(d.count("- ไข่มุก"), 1);
  EXPECT_EQ(slips::count(lay(r).lines, "+ ไข่มุก"), 0);
  // The quantity and price are stored as text and still multiplied: 2 x 5 = 10.00 for the topping
  // line.
  EXPECT_TRUE(d.contains("+ วุ้น x2 (+฿10.00)"));
  // A kitchen ticket names the topping without its price.
  QVariantMap kitchen = r;
  kitchen["receipt_type"] = "kitchen";
  EXPECT_TRUE(describe(lay(kitchen).lines).contains("+ วุ้น x2"));
}

TEST_F(SlipLayout, VariantsAndLineDiscounts) {
  const QVariantMap r = record(R"({"payment_method":"CASH","items":[
      {"name":"A","price":10,"variant":"NORMAL"},{"name":"B","price":10,"variant":"Large"},
      {"name":"C","price":10,"variant":"jumbo"},{"name":"D","price":80,"qty":2,"original_price":100}]})");
  const auto lines = lay(r).lines;
  const QStringList d = describe(lines);
  // "NORMAL" adds no variant line, so item B must follow item A directly.
  EXPECT_EQ(d[d.indexOf("1x A | 10.00") + 1], "1x B | 10.00");
  EXPECT_TRUE(d.contains("- (Large)"));
  EXPECT_TRUE(d.contains("- (จัมโบ้)"));
  // Item D sells at 80 instead of 100, twice, so its discount is 2 x 20 = 40. The subtotal uses
  // the original price, 10 + 10 + 10 + 200 = 230, and the discount brings the total to 190.
  EXPECT_TRUE(d.contains("(ส่วนลด) | -40.00"));
  EXPECT_EQ(find(lines, qv::PrinterService::kLineDiscountLabel)->indent, 18);
  EXPECT_TRUE(d.contains("ส่วนลดรวม (Discount) | -40.00"));
  EXPECT_TRUE(d.contains("ยอดรวม (Subtotal) | 230.00"));
  EXPECT_TRUE(d.contains("ยอดรวมสุทธิ | 190.00"));
}

TEST_F(SlipLayout, ALongThaiNoteWraps) {
  const QString note = "ไม่ใส่น้ำตาล ไม่ใส่น้ำแข็ง แยกน้ำจิ้มใส่ถุง ขอช้อนส้อมสองชุด ส่งที่โต๊ะริมหน้าต่าง";
  const QVariantMap r = with(record(R"({"payment_method":"CASH","items":[{"name":"ข้าวผัด","price":60}]})"), {});
  // toList() and toMap() return copies, so the changed item has to be put back into the list and
  // the list back into the record.
  QVariantList items = r.value("items").toList();
  QVariantMap item = items[0].toMap();
  item["note"] = note;
  items[0] = item;
  const QVariantMap withNote = with(r, {{"items", items}});

  // A larger font leaves room for fewer characters: 24 at 100 %, 24 / 1.6 = 15 at 160 % and 24 /
  // 0.7 = 34 at 70 %.
  struct Case {
    int scale, limit;
  } cases[] = {{.scale = 100, .limit = 24}, {.scale = 160, .limit = 15}, {.scale = 70, .limit = 34}};
  for (const auto& c : cases) {
    const QStringList d = describe(lay(withNote, 2, c.scale).lines);
    const int first = d.indexOf(QRegularExpression("^Note: .*"));
    ASSERT_GE(first, 0) << c.scale;
    // "Note: " is six characters long and the following lines start with six spaces in its place,
    // so mid(6) leaves the bare text in both cases.
    QStringList pieces{d[first].mid(6)};
    for (int i = first + 1; i < d.size() && d[i].startsWith("      "); ++i) pieces << d[i].mid(6);
    EXPECT_GE(pieces.size(), 2) << c.scale;
    // Joining the pieces with single spaces must give back the note, which proves that no text was
    // lost and that lines break at spaces.
    EXPECT_EQ(pieces.join(' '), note) << c.scale;
    // The limit counts visible width, not string length. It can hold for each piece because no
    // single word of this note is wider than 15; a wider word would stand alone and exceed it.
    for (const QString& p : pieces) EXPECT_LE(PrinterService::visualLength(p), c.limit) << p.toStdString();
  }
  // Marks above and below take no room: "น้ำ" is two characters wide.
  EXPECT_EQ(PrinterService::visualLength("น้ำ"), 2);
  // Three code units but one base letter: the vowel sign and the tone mark both sit above it.
  EXPECT_EQ(PrinterService::visualLength("ที่"), 1);
  EXPECT_EQ(PrinterService::visualLength("abc"), 3);
}

TEST_F(SlipLayout, WrapVisualKeepsWordsWhole) {
  // "aa bb" fills the limit of 5 exactly and is still allowed.
  EXPECT_EQ(PrinterService::wrapVisual("aa bb cc", 5), (QStringList{"aa bb", "cc"}));
  // Spaces at both ends are dropped, and a word over the limit stays whole even though its line is
  // then too wide.
  EXPECT_EQ(PrinterService::wrapVisual("  averyveryverylongword x ", 5), (QStringList{"averyveryverylongword", "x"}));
  // Blank text comes back unchanged as one piece, so the caller gets a list with one entry instead
  // of an empty one.
  EXPECT_EQ(PrinterService::wrapVisual("   ", 5), (QStringList{"   "}));
}

TEST_F(SlipLayout, AKitchenTicketForAWalkIn) {
  // The record has neither a receipt_type nor a payment_method and is laid out as a kitchen
  // ticket. It names no store and no cashier either, so the generic "ร้านค้า" and "พนักงาน" appear
  // in their places.
  const QVariantMap r = record(R"({"order_id":"K-1001","created_at":"2025-01-05T09:05:00",
      "items":[{"name":"ผัดไทย","qty":2,"price":60,"note":"ไม่ใส่ถั่ว"}]})");
  const auto lines = lay(r).lines;
  const QStringList d = describe(lines);
  const QStringList expected{
      "ร้านค้า",      "05 ม.ค. 2025 09:05", "*** ใบห้องครัว ***", "บิล: #K-1001", "05 ม.ค. 2025 09:05 | แคชเชียร์: พนักงาน",
      "---",        "2x ผัดไทย",           "Note: ไม่ใส่ถั่ว",     "---",         "*** โปรดตรวจสอบรายการ ***",
      "[spacer 56]"};
  EXPECT_EQ(d, expected);
  EXPECT_EQ(lines[2].fontSize, 15);
  EXPECT_TRUE(lines[2].bold);
  EXPECT_EQ(lines[9].padTop, 6);
  // The item has a price of 60, but a kitchen ticket must leave the right-hand column empty.
  EXPECT_FALSE(lines[6].right.has_value());
  // On a table: its label under the store name.
  EXPECT_EQ(describe(lay(with(r, {{"tableLabel", "A3"}})).lines)[1], "Table: A3");
}

TEST_F(SlipLayout, AKitchenConfirmationSlip) {
  // The status and copy_index keys leave no trace in the expected lines: this slip has no
  // cancelled title and no copy line. The printer address is trimmed, and orderId is read like
  // order_id.
  const QVariantMap r = record(R"({"receipt_type":"kitchen_confirm","orderId":"0f8fad5b-d9cb-469f-a165-70867728950e",
      "table_label":"A3","created_at":"2025-01-05T09:05:00","kitchen_printer_ip":" 127.0.0.1 ","brand_name":"ครัวซาร์โว",
      "status":"cancelled","copy_index":2,"items":[{"name":"ข้าวผัดกะเพราหมูสับไข่ดาวไม่เผ็ดพิเศษใส่กล่อง","qty":2},
      {"name":"ชาเย็น","qty":1}]})");
  // Feed 0 leaves out the trailing spacer, so the confirmation text is the last line.
  const auto lines = lay(r, 0).lines;
  // The heading counts menus and pieces separately: two item rows, and 2 + 1 = 3 pieces.
  const QStringList expected{"*** พิมพ์ใบครัวสำเร็จ ***",
                             "ครัวซาร์โว",
                             "---",
                             "โต๊ะ: A3 | บิล: #7728950e",
                             "เวลา: 05 ม.ค. 2025 09:05",
                             "เครื่องครัว: 127.0.0.1",
                             "---",
                             "รายการที่ส่งเข้าครัว (2 เมนู / 3 ชิ้น)",
                             "2x ข้าวผัดกะเพราหมูสับไข่ดาวไม่เผ็ดพิเ..",
                             "1x ชาเย็น",
                             "---",
                             "✓ เครื่องพิมพ์ครัวรับงานแล้ว"};
  EXPECT_EQ(describe(lines), expected);
  EXPECT_EQ(lines[8].indent, 6);
  // The cut text is 40 code units long, with "2x " and the two dots included; the Thai marks count
  // here, unlike in visualLength().
  EXPECT_EQ(lines[8].left->size(), 40);
  EXPECT_EQ(lines[11].padTop, 2);
}

TEST_F(SlipLayout, ACancelledReceipt) {
  // "void" is treated like the "cancelled" status of the title cases.
  const QVariantMap r = with(record(kReceipt), {{"status", "void"}, {"cancel_reason", "ลูกค้ายกเลิก"}});
  const QStringList d = describe(lay(r).lines);
  const int block = d.indexOf("*** บิลนี้ถูกยกเลิกแล้ว (VOID) ***");
  // At least 2, because the block's spacer and separator are read at the two indexes before it.
  ASSERT_GE(block, 2);
  EXPECT_EQ(d[block - 2], "[spacer 2]");
  EXPECT_EQ(d[block - 1], "---");
  EXPECT_EQ(d[block + 1], "สาเหตุ: ลูกค้ายกเลิก");
  EXPECT_EQ(d[block + 2], "---");
  EXPECT_EQ(d[block + 3], "[spacer 2]");
  // The amount stays at 195.00; the label and the extra line below it mark it as void instead of a
  // zero.
  EXPECT_TRUE(d.contains("ยอดรวมสุทธิ (ยกเลิกแล้ว) | 195.00"));
  EXPECT_TRUE(d.contains("-- ยอดเงินเป็นโมฆะ (VOID) --"));
  EXPECT_TRUE(d.contains("*** ใบเสร็จนี้ถูกยกเลิกแล้ว ***"));
  EXPECT_FALSE(d.contains("Thank you"));
}

TEST_F(SlipLayout, NoItemsMeansNoItemOrSubtotalLines) {
  const QStringList d = describe(lay(record(R"({"payment_method":"CASH","total_amount":50})")).lines);
  // One fewer than on the full receipt, which has four separators.
  EXPECT_EQ(d.count("---"), 3);
  EXPECT_FALSE(d.join('\n').contains("Subtotal"));
  // Without items to add up, the total comes from the record's total_amount.
  EXPECT_TRUE(d.contains("ยอดรวมสุทธิ | 50.00"));
}

TEST_F(SlipLayout, CopyLine) {
  qv::PreviewLineOverrides copies;
  copies.copyCount = 2;
  copies.copyIndex = 1;
  EXPECT_EQ(describe(lay(record(kReceipt), 2, 100, "80mm", copies).lines).first(), "--- Copy 1 of 2 ---");
  // The record may mix types: the index is a number and the count is text, and both are read.
  EXPECT_EQ(describe(lay(with(record(kReceipt), {{"copy_index", 2}, {"copy_count", "3"}})).lines).first(),
            "--- Copy 2 of 3 ---");
  // A missing count is read as 1 and is not raised to match the index, hence "2 of 1".
  EXPECT_EQ(describe(lay(with(record(kReceipt), {{"copy_index", "2"}})).lines).first(), "--- Copy 2 of 1 ---");
  // A wrongly typed copy number is left out instead of failing the slip.
  EXPECT_EQ(describe(lay(with(record(kReceipt), {{"copy_index", "second"}, {"copy_count", 2}})).lines).first(),
            qv::PrinterService::kReceiptSlipTitle);
  // A count of the wrong type falls back to 1 while the valid index still prints the line; in the
  // case above the index itself was unreadable, so the line went away.
  EXPECT_EQ(describe(lay(with(record(kReceipt), {{"copy_index", 1}, {"copy_count", QVariantList{2}}})).lines).first(),
            "--- Copy 1 of 1 ---");
}

TEST_F(SlipLayout, LineHeights) {
  const auto lines = lay(record(kReceipt)).lines;
  for (const TicketLine& l : lines) {
    if (l.isSeparator) {
      EXPECT_EQ(l.extent(), 24);
      continue;
    }
    if (l.isSpacer) continue;
    // The larger of two minimums: for size 17 it is 17 + 8 = 25 against round(23.46) = 23. The
    // second one takes over above a size of about 21, which the lines at 100 % do not reach.
    const double base = std::max(l.fontSize + 8, std::round(1.38 * l.fontSize));
    // Lines with a right-hand text have exactly the base height, while other texts may come out
    // taller, so only a lower bound holds for them.
    if (l.right)
      EXPECT_EQ(l.height, base) << slips::describe(l).toStdString();
    else
      EXPECT_GE(l.height, base) << slips::describe(l).toStdString();
  }
  // A centred 17 line: one line of 17 x 1.15 plus 6.8 -> 26.35 beats the base 25.
  const auto resolved = PrinterService::resolveLineHeights({TicketLine::centered("ร้าน", 17)}, 558);
  EXPECT_NEAR(resolved[0].height, 17 * 1.15 + 17.0 / 15 * 6, 1e-9);
}

TEST(SlipFormats, Money) {
  // Rounding happens before grouping, so 999.999 becomes 1,000.00 with its comma. 2.675 is stored
  // slightly below its decimal value and must still round up to 2.68, which plain two-decimal
  // formatting would miss. -0.004 rounds to zero and must not keep its minus sign.
  struct Case {
    double v;
    const char* text;
  } cases[] = {{.v = 0, .text = "0.00"},      {.v = 1234.5, .text = "1,234.50"},
               {.v = -40, .text = "-40.00"},  {.v = 1234567.891, .text = "1,234,567.89"},
               {.v = 0.005, .text = "0.01"},  {.v = 2.675, .text = "2.68"},
               {.v = -0.004, .text = "0.00"}, {.v = 999.999, .text = "1,000.00"}};
  for (const auto& c : cases) EXPECT_EQ(PrinterService::formatMoney(c.v), c.text) << c.v;
}

TEST(SlipFormats, PercentDatesVariantsAndVatModes) {
  EXPECT_EQ(PrinterService::formatPercent(7), "7%");
  // Rounded to two decimals, then trailing zeros are dropped: 7.0004 and 6.999 both end as "7%",
  // and 7.5 does not become "7.50%".
  EXPECT_EQ(PrinterService::formatPercent(7.0004), "7%");
  EXPECT_EQ(PrinterService::formatPercent(7.5), "7.5%");
  EXPECT_EQ(PrinterService::formatPercent(7.25), "7.25%");
  EXPECT_EQ(PrinterService::formatPercent(6.999), "7%");

  const char* months[] = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                          "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};
  // Runs through all twelve month names. Day, hour and minute are padded to two digits, and the
  // year stays 2025 rather than the Buddhist year.
  for (int m = 1; m <= 12; ++m) {
    const QDateTime d(QDate(2025, m, 3), QTime(8, 7), Qt::LocalTime);
    EXPECT_EQ(PrinterService::receiptDate(d), QStringLiteral("03 %1 2025 08:07").arg(QString::fromUtf8(months[m - 1])));
  }

  // Input is trimmed and compared without regard to case, in English or Thai. The normal size and
  // the text "NULL" give an empty label, so no variant line is printed, and unknown names pass
  // through trimmed, as " L " does.
  struct Variant {
    const char* in;
    const char* out;
  } variants[] = {{.in = "special", .out = "พิเศษ"}, {.in = " SPECIAL ", .out = "พิเศษ"}, {.in = "พิเศษ", .out = "พิเศษ"},
                  {.in = "Jumbo", .out = "จัมโบ้"},   {.in = "จัมโบ้", .out = "จัมโบ้"},      {.in = "normal", .out = ""},
                  {.in = "ธรรมดา", .out = ""},      {.in = "NULL", .out = ""},          {.in = " L ", .out = "L"}};
  for (const auto& v : variants)
    EXPECT_EQ(PrinterService::variantLabel(QString::fromUtf8(v.in)), QString::fromUtf8(v.out));

  // One object is reused for the three modes, so the label has to be worked out from vatMode at
  // each call.
  qv::ReceiptTotals t;
  t.vatMode = "excluded";
  EXPECT_EQ(t.vatModeLabel(), qv::ReceiptTotals::kVatExcludedLabel);
  t.vatMode = "included";
  EXPECT_EQ(t.vatModeLabel(), qv::ReceiptTotals::kVatIncludedLabel);
  t.vatMode = "none";
  EXPECT_EQ(t.vatModeLabel(), qv::ReceiptTotals::kNoVatLabel);
}

}  // namespace
