// The receipt parser and the line matcher on the lines a recogniser gives:
// totals, subtotals, discounts and the summary's end of items, the three
// item forms, dates (a short Thai year), invoice numbers, the merchant, the
// input bounds; the matcher's scores, ties, threshold and unit choice.
#include <gtest/gtest.h>

#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"

using namespace qv::ingredients;

namespace {

const QDate kParserToday(2026, 12, 16);

ReceiptParseResult parsed(const QStringList& lines) {
  return ReceiptParserService::instance().parseReceiptLines(lines, kParserToday);
}

TEST(ReceiptParser, KeywordListsAsGiven) {
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Total).size(), 28);
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Subtotal).size(), 14);
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Payment).size(), 23);
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Footer).size(), 18);
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Header).size(), 39);
  EXPECT_EQ(receiptKeywords(ReceiptKeywords::Chain).size(), 34);
  EXPECT_TRUE(ReceiptParserService::matchesAnyKeyword("TAX  ID:123", {"tax id :"}));
  EXPECT_TRUE(ReceiptParserService::matchesAnyKeyword("VAT 7 %", {"vat 7%"}));
}

TEST(ReceiptParser, EmptyAndBlankInput) {
  const ReceiptParseResult none = parsed({});
  EXPECT_EQ(none.merchant, "ผู้จำหน่ายวัตถุดิบ");
  EXPECT_EQ(none.total, 0);
  EXPECT_TRUE(none.items.isEmpty());
  EXPECT_TRUE(none.rawLines.isEmpty());
  const ReceiptParseResult blank = parsed({"", "   "});
  EXPECT_EQ(blank.merchant, "ผู้จำหน่ายวัตถุดิบ");
  EXPECT_EQ(blank.total, 0);
  EXPECT_EQ(blank.rawLines, (QStringList{"", "   "}));
}

TEST(ReceiptParser, TotalsDiscountsAndSummary) {
  struct Case {
    QStringList lines;
    double total;
    int items;
    std::optional<double> discountTotal;
  };
  const QList<Case> cases{
      {{"ร้านป้าแดง", "หมูสับ 120.00", "ยอดสุทธิ 1,250.00", "ยอดสุทธิ 99.00"}, 1250.00, 1, {}},
      // Without a total line: the items less the discount lines.
      {{"ร้านป้าแดง", "หมูสับ 120.00", "ไก่ 80.00", "ส่วนลดสมาชิก 20.00"}, 180.00, 3, 20.00},
      // A negative line is a discount taken off the sum, not a discount total.
      {{"ร้านป้าแดง", "หมูสับ 120.00", "คืนของ -20.00"}, 100.00, 2, {}},
      // A sum of 0 or less falls back on the subtotal, else 0.
      {{"ร้านป้าแดง", "คืนของ -20.00", "รวมเงิน 55.00"}, 55.00, 1, {}},
      {{"ร้านป้าแดง", "คืนของ -20.00"}, 0, 1, {}},
      // Payment lines end the items; a later total still counts.
      {{"ร้านป้าแดง", "หมูสับ 120.00", "เงินสด 500.00", "ไก่ 80.00", "ทอน 20.00", "ยอดสุทธิ 120.00"}, 120.00, 1, {}},
      // "Subtotal" is a subtotal, not the total.
      {{"Shop A", "Pork 100.00", "Subtotal 100.00", "Grand Total 107.00"}, 107.00, 1, {}},
      // Keywords of two lists where neither holds the other: the pass's order
      // decides. A total in two languages is the total; a paid amount ends the
      // items though "amount" is a column heading.
      {{"Shop A", "Pork 100.00", "ยอดรวม Total 1,102.50"}, 1102.50, 1, {}},
      {{"Shop A", "Pork 100.00", "Amount Paid 200.00", "Chicken 50.00"}, 100.00, 1, {}},
      // "Cashier" is a heading, not a payment: the items go on.
      {{"Shop A", "Cashier: Somchai", "Pork 100.00", "Chicken 50.00"}, 150.00, 2, {}},
      // A payment word in the title, with no amount, before any item ("บิลเงินสด",
      // a cash bill; "CASH SALE"): a heading, the items follow.
      {{"ร้านเจ๊กฮะ", "บิลเงินสด", "บิลเลขที่ 67/1204", "ผักชี 25.00", "ต้นหอม 15.00", "ยอดสุทธิ 40.00"}, 40.00, 2, {}},
      {{"Shop A", "CASH SALE", "Pork 100.00", "Cash 200.00", "Chicken 50.00"}, 100.00, 1, {}},
      // Nor with the bill's number beside it, an amount in no baht and satang.
      {{"ร้านลุงเปี๊ยก", "บิลเงินสด เล่ม 3 เลขที่ 0418", "ข้าวสาร 2 kg 30.00 60.00", "น้ำแข็ง 20.00", "รวมทั้งสิ้น 80.00"},
       80.00,
       2,
       {}},
      {{"Shop A", "CASH BILL 2207", "Pork 100.00", "Chicken 50.00", "Total 150.00"}, 150.00, 2, {}},
      // A summary keyword misread by a letter or two after the items: still
      // the total and a payment, not items.
      {{"ร้านเส้นทอง", "เส้นหมี่ 5 kg 44.00 220.00", "ยอดรวบกิ้งสิ้น 220.00", "เงินไอน 220.00"}, 220.00, 1, {}},
      {{"Shop A", "Pork 100.00", "Subtota1 100.00", "Grand Tota1 107.00"}, 107.00, 1, {}},
      // A short keyword is not guessed at: one letter makes another word.
      {{"Shop A", "Pork 100.00", "Tofu 20.00"}, 120.00, 2, {}},
  };
  for (const Case& c : cases) {
    const ReceiptParseResult r = parsed(c.lines);
    EXPECT_DOUBLE_EQ(r.total, c.total) << c.lines.join(" | ").toStdString();
    EXPECT_EQ(r.items.size(), c.items) << c.lines.join(" | ").toStdString();
    EXPECT_EQ(r.discountTotal, c.discountTotal) << c.lines.join(" | ").toStdString();
  }
  const ReceiptParseResult d = parsed({"ร้านป้าแดง", "หมูสับ 120.00", "ส่วนลดสมาชิก 20.00"});
  ASSERT_EQ(d.items.size(), 2);
  EXPECT_TRUE(d.items.at(1).isDiscount);
  EXPECT_DOUBLE_EQ(d.items.at(1).price, 20.00);
  EXPECT_FALSE(d.items.at(1).unitPrice);
  const ReceiptParseResult neg = parsed({"ร้านป้าแดง", "คืนของ -20.00"});
  EXPECT_TRUE(neg.items.at(0).isDiscount);
  EXPECT_DOUBLE_EQ(neg.items.at(0).price, 20.00);
  EXPECT_EQ(parsed({"Shop A", "Pork 100.00", "Subtotal 100.00"}).subtotal, 100.00);
  EXPECT_FALSE(parsed({"Shop A", "Pork 100.00", "ยอดรวม Total 1,102.50"}).subtotal);
}

// One line total misread while its quantity and unit price are right, or
// with its point lost: the receipt's printed total (or subtotal) puts it
// right when exactly one line can be the misread one; otherwise the lines
// stay as read.
TEST(ReceiptParser, MisreadLineTotalPutRightByThePrintedTotal) {
  struct Case {
    QStringList lines;
    QList<double> prices;
    QList<double> quantities = {};  // unchecked when empty
  };
  const QList<Case> cases{
      {{"ร้านเจ๊กฮะ", "1. ซอสหอยนางรม 2 x 42.00 64.00", "2. น้ำปลา 6 x 30.00 180.00", "ยอดสุทธิ 264.00"}, {84.00, 180.00}},
      {{"ร้านเจ๊กฮะ", "1. ซอสหอยนางรม 2 x 42.00 64.00", "2. น้ำปลา 6 x 30.00 180.00", "รวมเป็นเงิน 264.00"},
       {84.00, 180.00}},
      // A whole-baht amount whose point was lost ("3200" for 32.00).
      {{"Foodland", "คะน้า 3200", "เต้าหู้ไข่ 15.00 V", "TOTAL 47.00"}, {32.00, 15.00}},
      // The total does not confirm it.
      {{"ร้านเจ๊กฮะ", "1. ซอสหอยนางรม 2 x 42.00 64.00", "2. น้ำปลา 6 x 30.00 180.00", "ยอดสุทธิ 250.00"}, {64.00, 180.00}},
      // Either line could be the misread one.
      {{"ร้านเจ๊กฮะ", "ซอสหอยนางรม 2 x 10.00 10.00", "น้ำปลา 2 x 10.00 10.00", "ยอดสุทธิ 30.00"}, {10.00, 10.00}},
      // A line of its own arithmetic is never changed to fit.
      {{"ร้านเจ๊กฮะ", "ซอสหอยนางรม 2 x 42.00 84.00", "ผักชี 25.00", "ยอดสุทธิ 120.00"}, {84.00, 25.00}},
      // Points lost on more than one line: a weight and its total that agree
      // with themselves ("225 kg 310.00 69750"), whole-baht amounts.
      {{"บจก. ห้องเย็น", "เนื้อวัว 225 kg 310.00 69750", "สะโพกไก่ 3 kg 85.00 255.00", "ลูกชิ้นปลา 275 kg 135.00 37125",
        "รวมเงิน 1,323.75"},
       {697.50, 255.00, 371.25},
       {2.25, 3, 2.75}},
      {{"ร้านผักพี่ต้อม", "Yogurt 4200", "บรอกโคลี 65.00", "ใบโหระพา 1200", "ยอดรวม 119.00"}, {42.00, 65.00, 12.00}},
      // Every line's point lost, not the total's.
      {{"ตลาดสด", "ปลาแซลมอน 0.85 67150", "สะโพกไก่ 1.65 15180", "เนื้อวัว 0.95 31350", "มะละกอ 2.15 6020",
        "ยอดชำระ 1,197.00"},
       {671.50, 151.80, 313.50, 60.20}},
      // A digit read as a letter in an amount whose point was lost too.
      {{"ตลาดสด", "ปลาแซลมอน 0.85 671s0", "มะละกอ 2.15 60.20", "ยอดชำระ 731.70"}, {671.50, 60.20}},
      // A digit of a line total read with its point lost, where quantity ×
      // unit price is the total as read with one digit put back (and the
      // weight's point) and the printed total confirms it; not without a
      // printed total, nor a total that a misread quantity and unit price
      // give.
      {{"ร้านเฮียเส็ง", "ลูกชิ้นปลา 150 kg 140.00 20.00", "ไส้กรอก 2 แพ็ค 65.00 130.00", "รวมทั้งสิ้น 340.00"},
       {210.00, 130.00},
       {1.5, 2}},
      {{"ร้านเฮียเส็ง", "ลูกชิ้นปลา 150 kg 140.00 20.00", "ไส้กรอก 2 แพ็ค 65.00 130.00"}, {20.00, 130.00}},
      {{"ร้านเจ๊กฮะ", "1. ซอสหอยนางรม 2 x 42.00 64.00", "4 ผงกะหรี่ 21 36.00 76.00", "ยอดสุทธิ 160.00"}, {84.00, 76.00}},
      // Two ways to add up: left as read.
      {{"ร้านผัก", "ผักชี 2000", "ต้นหอม 2000", "ยอดรวม 2,020.00"}, {2000, 2000}},
      // A misread invoice number ("เลขที่ TP-1187") is no line, so the lines
      // still add up to the total.
      {{"ตลาดสด", "เลยกี่ 16-ท187", "ปลาแซลมอน 0.85 67150", "มะละกอ 2.15 60.20", "ยอดชำระ 731.70"}, {671.50, 60.20}},
      // Weights printed with two decimals on two lines or more: a bare
      // three-digit quantity on such a line lost its point; not with fewer
      // such lines, nor a quantity with its unit.
      {{"ตลาดสด", "ปลาแซลมอน 0.85 671.50", "สะโพกไก่ 165 151.80", "เนื้อวัว 0.95 313.50", "หน่อไม้ 135 64.80",
        "ยอดชำระ 1,201.60"},
       {671.50, 151.80, 313.50, 64.80},
       {0.85, 1.65, 0.95, 1.35}},
      {{"ตลาดสด", "ปลาแซลมอน 0.85 671.50", "สะโพกไก่ 165 151.80", "ยอดชำระ 823.30"}, {671.50, 151.80}, {0.85, 165}},
      // A count at a baht or more each stays a count.
      {{"ตลาดสด", "ปลาแซลมอน 0.85 671.50", "เนื้อวัว 0.95 313.50", "ไข่ไก่ 120 360.00", "ยอดชำระ 1,345.00"},
       {671.50, 313.50, 360.00},
       {0.85, 0.95, 120}},
      {{"ตลาดสด", "ปลาแซลมอน 0.85 671.50", "เนื้อวัว 0.95 313.50", "แก้วพลาสติก 150 ชิ้น 2.00 300.00", "ยอดชำระ 1,285.00"},
       {671.50, 313.50, 300.00},
       {0.85, 0.95, 150}},
  };
  for (const Case& c : cases) {
    const ReceiptParseResult r = parsed(c.lines);
    ASSERT_EQ(r.items.size(), c.prices.size()) << c.lines.join(" | ").toStdString();
    for (qsizetype i = 0; i < c.prices.size(); ++i)
      EXPECT_DOUBLE_EQ(r.items.at(i).price, c.prices.at(i)) << c.lines.join(" | ").toStdString() << " #" << i;
    for (qsizetype i = 0; i < c.quantities.size(); ++i)
      EXPECT_DOUBLE_EQ(r.items.at(i).quantity, c.quantities.at(i)) << c.lines.join(" | ").toStdString() << " #" << i;
  }
}

// Every Thai keyword as printed, with its tone marks lost and with all its
// marks lost (sara am read as sara aa), as recognisers give them.
TEST(ReceiptParser, KeywordsWithAndWithoutThaiMarks) {
  enum Kind { Total, Subtotal, Payment, Footer, Header, Chain, Discount };
  struct Row {
    Kind kind;
    QStringList forms;
  };
  const QList<Row> rows{
      {Total, {"ยอดสุทธิ", "ยอดสทธ"}},
      {Total, {"ยอดสุทธิ์", "ยอดสทธ"}},
      {Total, {"ยอดรวมทั้งสิ้น", "ยอดรวมทังสิน", "ยอดรวมทงสน"}},
      {Total, {"รวมทั้งสิ้น", "รวมทังสิน", "รวมทงสน"}},
      {Total, {"รวมทั้งหมด", "รวมทังหมด", "รวมทงหมด"}},
      {Total, {"จำนวนเงินทั้งสิ้น", "จำนวนเงินทังสิน", "จานวนเงนทงสน"}},
      {Total, {"จำนวนเงินสุทธิ", "จานวนเงนสทธ"}},
      {Total, {"ยอดชำระทั้งสิ้น", "ยอดชำระทังสิน", "ยอดชาระทงสน"}},
      {Total, {"ยอดเงินสุทธิ", "ยอดเงนสทธ"}},
      {Total, {"รวมยอดสุทธิ", "รวมยอดสทธ"}},
      {Total, {"ยอดสุทธิที่ต้องชำระ", "ยอดสุทธิทีตองชำระ", "ยอดสทธทตองชาระ"}},
      {Total, {"ยอดต้องชำระ", "ยอดตองชำระ", "ยอดตองชาระ"}},
      {Total, {"ยอดที่ต้องชำระ", "ยอดทีตองชำระ", "ยอดทตองชาระ"}},
      {Total, {"รวมชำระ", "รวมชาระ"}},
      {Total, {"ยอดชำระเงิน", "ยอดชาระเงน"}},
      {Total, {"ยอดชำระ", "ยอดชาระ"}},
      {Total, {"จำนวนเงินที่ชำระ", "จำนวนเงินทีชำระ", "จานวนเงนทชาระ"}},
      {Subtotal, {"รวมเงิน", "รวมเงน"}},
      {Subtotal, {"รวมเป็นเงิน", "รวมเปนเงน"}},
      {Subtotal, {"รวมเป็นเงินทั้งสิ้น", "รวมเป็นเงินทังสิน", "รวมเปนเงนทงสน"}},
      {Subtotal, {"จำนวนเงินรวม", "จานวนเงนรวม"}},
      {Subtotal, {"มูลค่ารวม", "มูลคารวม", "มลคารวม"}},
      {Subtotal, {"มูลค่าสินค้า", "มูลคาสินคา", "มลคาสนคา"}},
      {Payment, {"เงินสด", "เงนสด"}},
      {Payment, {"เงินทอน", "เงนทอน"}},
      {Payment, {"เงินทอนสุทธิ", "เงนทอนสทธ"}},
      {Payment, {"บัตรเครดิต", "บตรเครดต"}},
      {Payment, {"บัตรเดบิต", "บตรเดบต"}},
      {Payment, {"พร้อมเพย์", "พรอมเพย์", "พรอมเพย"}},
      {Payment, {"โอนเงิน", "โอนเงน"}},
      {Payment, {"รับเงินมา", "รบเงนมา"}},
      {Footer, {"ขอบคุณ", "ขอบคณ"}},
      {Footer, {"แต้ม", "แตม"}},
      {Footer, {"แสตมป์", "แสตมป"}},
      {Footer, {"มูลค่ามีภาษี", "มูลคามีภาษี", "มลคามภาษ"}},
      {Footer, {"มูลค่ายกเว้นภาษี", "มูลคายกเวนภาษี", "มลคายกเวนภาษ"}},
      {Footer, {"ภาษีมูลค่าเพิ่ม", "ภาษีมูลคาเพิม", "ภาษมลคาเพม"}},
      {Footer, {"ปัดเศษ", "ปดเศษ"}},
      {Footer, {"จำนวนชิ้น", "จำนวนชิน", "จานวนชน"}},
      {Footer, {"จำนวนรายการ", "จานวนรายการ"}},
      {Header, {"เลขประจำตัวผู้เสียภาษี", "เลขประจำตัวผูเสียภาษี", "เลขประจาตวผเสยภาษ"}},
      {Header, {"ใบเสร็จ", "ใบเสรจ"}},
      {Header, {"ใบเสร็จรับเงิน", "ใบเสรจรบเงน"}},
      {Header, {"ใบกำกับภาษี", "ใบกากบภาษ"}},
      {Header, {"ใบกำกับภาษีอย่างย่อ", "ใบกำกับภาษีอยางยอ", "ใบกากบภาษอยางยอ"}},
      {Header, {"อย่างย่อ", "อยางยอ"}},
      {Header, {"แคชเชียร์", "แคชเชยร"}},
      {Header, {"เครื่อง", "เครือง", "เครอง"}},
      {Header, {"วันที่", "วันที", "วนท"}},
      {Header, {"ยินดีต้อนรับ", "ยินดีตอนรับ", "ยนดตอนรบ"}},
      {Header, {"สมาชิก", "สมาชก"}},
      {Header, {"จำนวน", "จานวน"}},
      {Header, {"หน่วย", "หนวย"}},
      {Chain, {"แม็คโคร", "แมคโคร"}},
      {Chain, {"สยามแม็คโคร", "สยามแมคโคร"}},
      {Chain, {"ซีพี แอ็กซ์ตร้า", "ซีพี แอ็กซ์ตรา", "ซพ แอกซตรา"}},
      {Chain, {"โก โฮลเซลล์", "โก โฮลเซลล"}},
      {Chain, {"โลตัส", "โลตส"}},
      {Chain, {"เอก-ชัย", "เอก-ชย"}},
      {Chain, {"บิ๊กซี", "บิกซี", "บกซ"}},
      {Chain, {"บิ๊กซี ซูเปอร์เซ็นเตอร์", "บิกซี ซูเปอร์เซ็นเตอร์", "บกซ ซเปอรเซนเตอร"}},
      {Chain, {"ท็อปส์", "ทอปส"}},
      {Chain, {"ซีเจ", "ซเจ"}},
      {Chain, {"ซีพี เฟรชมาร์ท", "ซพ เฟรชมารท"}},
      {Chain, {"ฟู้ดแลนด์", "ฟูดแลนด์", "ฟดแลนด"}},
      {Chain, {"วิลล่า มาร์เก็ท", "วิลลา มาร์เก็ท", "วลลา มารเกท"}},
      {Chain, {"เซเว่น", "เซเวน"}},
      {Chain, {"ซีพี ออลล์", "ซพ ออลล"}},
      {Discount, {"ส่วนลด", "สวนลด"}},
      {Discount, {"คูปอง", "คปอง"}},
  };
  for (const Row& row : rows)
    for (const QString& form : row.forms) {
      const std::string at = form.toStdString();
      if (row.kind == Chain) {
        const QString merchant = ReceiptParserService::extractMerchant({form + " สาขา 9", "หมูสับ 120.00"});
        EXPECT_TRUE(receiptKeywords(ReceiptKeywords::Chain).contains(merchant.section(" สาขา", 0, 0))) << at;
        EXPECT_TRUE(merchant.endsWith(" สาขา 9")) << at;
        continue;
      }
      const ReceiptParseResult r = parsed({"ร้านป้าแดง", "ตลาดสด", "หมูสับ 120.00", form + " 743.00", "ไก่ 80.00"});
      switch (row.kind) {
        case Total:
          EXPECT_DOUBLE_EQ(r.total, 743.00) << at;
          EXPECT_EQ(r.items.size(), 1) << at;
          break;
        case Subtotal:
          EXPECT_EQ(r.subtotal, 743.00) << at;
          EXPECT_EQ(r.items.size(), 1) << at;
          break;
        case Payment:
          EXPECT_DOUBLE_EQ(r.total, 120.00) << at;
          EXPECT_EQ(r.items.size(), 1) << at;
          break;
        case Footer:
        case Header:
          // Passed over; the items go on.
          EXPECT_DOUBLE_EQ(r.total, 200.00) << at;
          EXPECT_EQ(r.items.size(), 2) << at;
          break;
        case Discount:
          EXPECT_EQ(r.discountTotal, 743.00) << at;
          ASSERT_EQ(r.items.size(), 3) << at;
          EXPECT_TRUE(r.items.at(1).isDiscount) << at;
          break;
        case Chain: break;
      }
    }
  EXPECT_EQ(ReceiptParserService::extractInvoiceNumber({"เลขที INV-889"}), "INV-889");
  EXPECT_EQ(ReceiptParserService::extractInvoiceNumber({"บิลเลขท: 2024/0017"}), "2024/0017");
}

TEST(ReceiptParser, ItemLines) {
  struct Case {
    QString line;
    bool reads;
    QString name;
    double quantity, price, unitPrice;
    std::optional<QString> unit;
  };
  const QList<Case> cases{
      {"หมูสับ 2 kg 120.00 240.00", true, "หมูสับ", 2, 240.00, 120.00, QString("kg")},
      {"นมสด 2 ขวด 15.00 30.00", true, "นมสด", 2, 30.00, 15.00, QString("ขวด")},
      // A quantity with decimals before the line total: quantity × unit price.
      {"หมูสับ 2.50 300.00", true, "หมูสับ", 2.5, 300.00, 120.00, {}},
      {"ปลาทู 1.37 164.85", true, "ปลาทู", 1.37, 164.85, 164.85 / 1.37, {}},
      {"Coke 2.00 30.00", true, "Coke", 2, 30.00, 15.00, {}},
      {"มะนาว 2.50 5.00", true, "มะนาว", 2.5, 5.00, 2.00, {}},
      // The unit lost by the recogniser between two equal amounts: one unit at
      // that price.
      {"กระเทียม 1 ๆ 80.00 80.00", true, "กระเทียม", 1, 80.00, 80.00, {}},
      // A unit misread into a word no unit is, where quantity × unit price is
      // the line total: a word of letters stays the printed unit, one with
      // digits goes; not where they disagree.
      {"Pork Loin 2.45เ9 245.00 600.25", true, "Pork Loin", 2.45, 600.25, 245.00, {}},
      {"ไข่ไก่ 30 ฟอง 3.00 90.00", true, "ไข่ไก่", 30, 90.00, 3.00, QString("ฟอง")},
      {"ไข่ไก่ 30 ฟอง 3.00 95.00", true, "ไข่ไก่ 30 ฟอง", 3, 95.00, 31.0 + 2.0 / 3, {}},
      // A unit word the parser does not know, of Thai letters, where they agree.
      {"ปลากระป๋อง 4 กล่อง 25.00 100.00", true, "ปลากระป๋อง", 4, 100.00, 25.00, QString("กล่อง")},
      {"ข้าวเหนียว 3 กระสอบ 450.00 1,350.00", true, "ข้าวเหนียว", 3, 1350.00, 450.00, QString("กระสอบ")},
      // A short number after a line whose amounts agree is a mark beyond it.
      {"หอยแมลงภู่ 3 kg 55.00 165.00 70", true, "หอยแมลงภู่", 3, 165.00, 55.00, QString("kg")},
      {"ไข่ไก่ 3 x 30.00 90.00", true, "ไข่ไก่", 3, 90.00, 30.00, {}},
      // One slip of the recogniser that quantity × unit price puts right, and
      // only then: a lost decimal point (or one read as a space), a lost
      // leading "1", a quantity run into a misread unit.
      {"น้ำตาลทราย 2 kg 23.00 4600", true, "น้ำตาลทราย", 2, 46.00, 23.00, QString("kg")},
      {"2. มะเขือเทศ 3 x 18.00 54 00", true, "มะเขือเทศ", 3, 54.00, 18.00, {}},
      {"เนื้อปู 2 kg 550.00 100.00", true, "เนื้อปู", 2, 1100.00, 550.00, QString("kg")},
      {"ต้นหอม 160 70.00 70.00", true, "ต้นหอม", 1, 70.00, 70.00, {}},
      {"ต้นหอม 25 70.00 70.00", true, "ต้นหอม", 25, 70.00, 70.00, {}},
      {"น้ำปลา 3 ขวด 32.00 9700", true, "น้ำปลา", 3, 9700, 32.00, QString("ขวด")},
      {"หมูสับ 2 kg 120.00 250.00", true, "หมูสับ", 2, 250.00, 120.00, QString("kg")},
      {"ผักชี 3 x 18.00 55 00", false, "", 0, 0, 0, {}},
      // A weight's two decimals with the point lost, put back only where the
      // unit price and line total agree with it.
      {"เนื้อวัว 125 kg 320.00 400.00", true, "เนื้อวัว", 1.25, 400.00, 320.00, QString("kg")},
      {"กุ้งแห้ง 050 kg 620.00 310.00", true, "กุ้งแห้ง", 0.5, 310.00, 620.00, QString("kg")},
      // Both points lost agree with themselves: read as printed.
      {"ลูกชิ้นปลา 275 kg 135.00 37125", true, "ลูกชิ้นปลา", 275, 37125, 135.00, QString("kg")},
      {"เนื้อวัว 125 kg 320.00 500.00", true, "เนื้อวัว", 125, 500.00, 320.00, QString("kg")},
      // Several points lost in one line of a dense face: put back where the
      // three amounts then agree, the fewest first.
      {"เนื้อวัว 125 kg 32000 40000", true, "เนื้อวัว", 1.25, 400.00, 320.00, QString("kg")},
      {"ลูกชิ้นปลา 150 kg 14000 210.00", true, "ลูกชิ้นปลา", 1.5, 210.00, 140.00, QString("kg")},
      // A digit of the line total lost with its point, where quantity × unit
      // price is the total as read with that digit put back; a total read
      // with its point is not changed on its own.
      {"ลูกชิ้นปลา 150 kg 140.00 2000", true, "ลูกชิ้นปลา", 1.5, 210.00, 140.00, QString("kg")},
      {"ไข่ไก่ 3 x 45.00 1300", true, "ไข่ไก่", 3, 135.00, 45.00, {}},
      {"ผงกะหรี่ 21 36.00 76.00", true, "ผงกะหรี่", 21, 76.00, 36.00, {}},
      // A 5 or a 0 read as the letter it looks like, within a number only.
      {"ปลาแซลมอน 11S kg 780.00 897.00", true, "ปลาแซลมอน", 1.15, 897.00, 780.00, QString("kg")},
      {"Coke 2 x 15.00 3O.00", true, "Coke", 2, 30.00, 15.00, {}},
      {"Sos 2 x 15.00 30.00", true, "Sos", 2, 30.00, 15.00, {}},
      // A 5 read as "$" in a number, no baht receipt printing one.
      {"Cream Cheese 3 x $5.00 165.00", true, "Cream Cheese", 3, 165.00, 55.00, {}},
      {"ผงกะหรี่ 2 x 4$.00 90.00", true, "ผงกะหรี่", 2, 90.00, 45.00, {}},
      // The tax mark after the line total goes, also where the recogniser
      // made Thai signs of it.
      {"Coke 2 x 15.00 30.00 V", true, "Coke", 2, 30.00, 15.00, {}},
      {"ผักกาดหอม 2 x 14.50 29.00 ฯง", true, "ผักกาดหอม", 2, 29.00, 14.50, {}},
      {"ใบโหระพา 15.00ฯ4", true, "ใบโหระพา", 1, 15.00, 15.00, {}},
      {"พริกหยวก 2 x 17.50 35.00 (V)", true, "พริกหยวก", 2, 35.00, 17.50, {}},
      // Not a mark: a digit read as a letter, a discount's minus.
      {"น้ำแข็ง 2 x 7.50 150O", true, "น้ำแข็ง", 2, 15.00, 7.50, {}},
      {"ลดราคา 20.00-", false, "", 0, 0, 0, {}},
      // The only amount split before its last two digits: the point read as
      // a space.
      {"หอยแมลงภู่ 2 140 00", true, "หอยแมลงภู่", 2, 140.00, 70.00, {}},
      // Or after a scale's weight with two decimals.
      {"ปลาทู 1.25 187 50", true, "ปลาทู", 1.25, 187.50, 150.00, {}},
      {"กุ้งแชบ๊วย 0.80 1,136 00", true, "กุ้งแชบ๊วย", 0.80, 1136.00, 1420.00, {}},
      // A name or a unit run into a number.
      {"ไข่เป็ด 2แผง130.00 260.00", true, "ไข่เป็ด", 2, 260.00, 130.00, QString("แผง")},
      {"ตะไคร้1 kg 40.00 40.00", true, "ตะไคร้", 1, 40.00, 40.00, QString("kg")},
      // The "x" read as another mark, where the three amounts agree.
      {"6. เกลือป่น 5% 11.00 55.00", true, "เกลือป่น", 5, 55.00, 11.00, {}},
      {"เกลือป่น 5* 11.00 55.00", true, "เกลือป่น", 5, 55.00, 11.00, {}},
      // A leading quantity's "x" read as "%" before the name.
      {"2%เส้นใหญ่ 50.00", true, "เส้นใหญ่", 2, 50.00, 25.00, {}},
      {"2 x นมสด 45.00 V", true, "นมสด", 2, 45.00, 22.50, {}},
      // Or read as Thai signs that begin no word (a vowel after or above a
      // consonant, a tone mark).
      {"4ะกะปิ 60.00", true, "กะปิ", 4, 60.00, 15.00, {}},
      {"2ิะ ถั่วงอก 30.00", true, "ถั่วงอก", 2, 30.00, 15.00, {}},
      // A leading quantity read as the letter it looks like.
      {"Sx ผักชี 60.00", true, "ผักชี", 5, 60.00, 12.00, {}},
      {"lx ขิง 35.00", true, "ขิง", 1, 35.00, 35.00, {}},
      {"I x ข่า 42.00", true, "ข่า", 1, 42.00, 42.00, {}},
      {"1. ผักกาด 35.00", true, "ผักกาด", 1, 35.00, 35.00, {}},
      // The token form: a quantity with a trailing point, or a decimal one.
      {"2. หอมแดง 50.00฿฿", true, "หอมแดง", 2, 50.00, 25.00, {}},
      {"1.5 หอมแดง 60.00฿฿", true, "หอมแดง", 1.5, 60.00, 40.00, {}},
      {"น้ำปลา(12) 25.00", true, "น้ำปลา", 1, 25.00, 25.00, {}},
      // A code is no name run into an amount.
      {"เลยกี่ 16-ท187", false, "", 0, 0, 0, {}},
      {"A 10.00", false, "", 0, 0, 0, {}},
      {"เครื่องครัว 100000.00", false, "", 0, 0, 0, {}},
      {"12345 99.00", false, "", 0, 0, 0, {}},
      {"   ", false, "", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const auto item = ReceiptParserService::parseItemLine(c.line);
    ASSERT_EQ(bool(item), c.reads) << c.line.toStdString();
    if (!item) continue;
    EXPECT_EQ(item->name, c.name) << c.line.toStdString();
    EXPECT_DOUBLE_EQ(item->quantity, c.quantity) << c.line.toStdString();
    EXPECT_DOUBLE_EQ(item->price, c.price) << c.line.toStdString();
    ASSERT_TRUE(item->unitPrice) << c.line.toStdString();
    EXPECT_NEAR(*item->unitPrice, c.unitPrice, 1e-9) << c.line.toStdString();
    EXPECT_EQ(item->unit, c.unit) << c.line.toStdString();
  }
}

TEST(ReceiptParser, DatesInvoicesMerchantDividers) {
  struct DateCase {
    QString line;
    QDate date;
  };
  const QList<DateCase> dates{
      {"วันที่ 15/01/2567 10:30", QDate(2024, 1, 15)},
      {"15-01-24", QDate(2024, 1, 15)},
      // A two-digit year more than a year ahead is a short Buddhist-era year.
      {"15.01.67", QDate(2024, 1, 15)},
      {"15.01.27", QDate(2027, 1, 15)},
      {"31/13/2024", QDate(2025, 1, 31)},
      {"00/03/2024", QDate(2024, 2, 29)},
  };
  for (const DateCase& d : dates)
    EXPECT_EQ(ReceiptParserService::extractDate({"ร้าน", d.line}, kParserToday), d.date) << d.line.toStdString();
  EXPECT_FALSE(ReceiptParserService::extractDate({"no date here"}, kParserToday));

  EXPECT_EQ(ReceiptParserService::extractInvoiceNumber({"Receipt No: AB1234"}), "AB1234");
  EXPECT_EQ(ReceiptParserService::extractInvoiceNumber({"Tax Inv: POS00012", "เลขที่ INV-889"}), "INV-889");
  EXPECT_FALSE(ReceiptParserService::extractInvoiceNumber({"Tax Inv: POS00012"}));

  EXPECT_EQ(ReceiptParserService::extractMerchant({"MAKRO สาขา บางนา", "x"}), "Makro สาขา บางนา");
  EXPECT_EQ(ReceiptParserService::extractMerchant({"--------", "TAX ID 0105", "ใบเสร็จรับเงิน", "x"}), "ผู้จำหน่ายวัตถุดิบ");
  EXPECT_EQ(ReceiptParserService::extractMerchant({"ใบเสร็จรับเงิน", "ร้านป้าแดง ตลาดสด"}), "ร้านป้าแดง ตลาดสด");
  const ReceiptParseResult makro = parsed({"MAKRO สาขา บางนา 100.00", "หมู 50.00"});
  EXPECT_EQ(makro.merchant, "Makro สาขา บางนา 100.00");
  ASSERT_EQ(makro.items.size(), 1);
  EXPECT_EQ(makro.items.first().name, "หมู");

  EXPECT_TRUE(ReceiptParserService::isDividerLine("- - - - - -"));
  EXPECT_FALSE(ReceiptParserService::isDividerLine("-----"));
  EXPECT_EQ(ReceiptParserService::codePoints("น้ำ"), 3);
}

TEST(ReceiptParser, InputIsBounded) {
  QStringList many;
  for (int i = 0; i < 1000; ++i) many << QStringLiteral("ผักบุ้ง%1 10.00").arg(i);
  const ReceiptParseResult r = parsed(many);
  EXPECT_EQ(r.rawLines.size(), ReceiptParserService::kMaxLines);
  const ReceiptParseResult longLine = parsed({QString(5000, QChar(0x0E01))});
  EXPECT_EQ(ReceiptParserService::codePoints(longLine.rawLines.first()), ReceiptParserService::kMaxLineCodePoints);
}

QVariantMap matcherIngredient(const QString& id, const QString& name, QVariantList units = {},
                              const QString& baseId = "unit-g", const QString& base = "กรัม") {
  QVariantMap m{{"id", id}, {"name", name}, {"ingredient_units", units}};
  if (!baseId.isEmpty()) m.insert("base_unit_id", baseId);
  if (!base.isEmpty()) m.insert("base_unit", base);
  return m;
}

TEST(ReceiptMatcher, ScoresAndNormalising) {
  struct Case {
    QString a, b;
    double score;
  };
  const QList<Case> cases{
      {"หมูสับ", "หมูสับอนามัย", 0.85},
      {"Chicken Breast", "Chicken Thigh", 0.375},
      {"หมูสด 1kg", "หมู", 1.0},
      {"แพ็ค 2kg", "หมู", 0},
      {"", "หมู", 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(IngredientMatcher::calculateSimilarity(c.a, c.b), c.score, 1e-9) << c.a.toStdString();
  EXPECT_EQ(IngredientMatcher::normalizeName("Betagro Pork Loin 1.5kg"), "pork loin");
  EXPECT_EQ(IngredientMatcher::normalizeName("ไข่ไก่ เบอร์ 2 แผง"), "ไข่ไก่ เบอร์");
  EXPECT_EQ(IngredientMatcher::getBigrams("ab a").size(), 2);
}

TEST(ReceiptMatcher, MatchingAndUnits) {
  const QVariantMap kgBag{{"id", "iu-1"},
                          {"unit_id", "unit-kg"},
                          {"conversion_to_base", 1000},
                          {"measurement_units", QVariantMap{{"name", "กิโลกรัม"}, {"symbol", "กก."}}}};
  const QVariantMap kgLatin{{"id", "iu-2"},
                            {"unit_id", "unit-kg2"},
                            {"conversion_to_base", 1000},
                            {"is_default_purchase_unit", true},
                            {"measurement_units", QVariantMap{{"name", "kilogram"}, {"symbol", "kg"}}}};
  const QList<QVariantMap> ings{
      matcherIngredient("a", "หมูสับ", {kgBag, kgLatin}),
      matcherIngredient("b", "หมูสับ"),  // the same score later: the first wins
      matcherIngredient("c", "น้ำปลา", {kgBag}, "", ""),
      matcherIngredient("d", "ABCDEFGHIJK"),
  };
  const auto item = [](const QString& name, double q, double price, std::optional<double> up = {},
                       std::optional<QString> unit = {}) {
    ReceiptParsedItem i;
    i.name = name;
    i.quantity = q;
    i.price = price;
    i.unitPrice = up;
    i.unit = unit;
    return i;
  };
  ReceiptParsedItem discount = item("ส่วนลด", 1, 20);
  discount.isDiscount = true;
  const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(
      ings, {item("หมูสับ", 2, 240, 120.0, QString("KG")), discount, item("หมูสับ", 1, 100), item("น้ำปลา", 3, 90),
             item("ABCDEFxyzwq", 1, 10)});
  ASSERT_EQ(rows.size(), 4);
  // The printed unit finds the option labelled "kg", not "กก.".
  EXPECT_EQ(rows.at(0).ingredient->value("id"), "a");
  EXPECT_EQ(rows.at(0).unitId, "unit-kg2");
  EXPECT_DOUBLE_EQ(rows.at(0).conversionToBase, 1000);
  EXPECT_DOUBLE_EQ(*rows.at(0).unitCost, 120);
  // No printed unit: the default purchase unit.
  EXPECT_EQ(rows.at(1).unitId, "unit-kg2");
  // No printed unit, no default and no base unit id: the placeholder and "หน่วย"; 90 / 3.
  EXPECT_EQ(rows.at(2).ingredient->value("id"), "c");
  EXPECT_EQ(rows.at(1).ingredient->value("id"), "a");
  EXPECT_EQ(rows.at(2).unitId, "base:c");
  EXPECT_EQ(rows.at(2).unitName, "หน่วย");
  EXPECT_DOUBLE_EQ(*rows.at(2).unitCost, 30);
  EXPECT_DOUBLE_EQ(rows.at(2).lineTotal, 90);
  // Below 0.4: no ingredient, the score kept.
  EXPECT_FALSE(rows.at(3).ingredient);
  EXPECT_FALSE(rows.at(3).unitId);
  EXPECT_NEAR(rows.at(3).matchScore, 5.0 / 15.0, 1e-9);

  const QList<ScannedReceiptItem> bare =
      IngredientMatcher::matchReceiptItems({matcherIngredient("z", "มะนาว", {}, "", "")}, {item("มะนาว", 0, 15)});
  EXPECT_EQ(bare.at(0).unitId, "base:z");
  EXPECT_EQ(bare.at(0).unitName, "หน่วย");
  EXPECT_EQ(bare.at(0).unitSymbol, "หน่วย");
  EXPECT_DOUBLE_EQ(bare.at(0).quantity, 1);
}

TEST(ReceiptMatcher, ScoreJustBelowTheLine) {
  // 0.39: seven pairs shared of eighteen.
  const QString a = "abcdefghij", b = "abcdefghXYZWVUTSR";
  const double s = IngredientMatcher::calculateSimilarity(a, b);
  EXPECT_NEAR(s, 7.0 / 18.0, 1e-9);
  const auto rows = IngredientMatcher::matchReceiptItems({matcherIngredient("x", b)}, {ReceiptParsedItem{a, 10, 1}});
  EXPECT_FALSE(rows.at(0).ingredient);
  EXPECT_NEAR(rows.at(0).matchScore, 0.389, 0.001);
}

}  // namespace

namespace {

// Names as the recogniser reads them off a photographed receipt: tone marks
// and vowel signs dropped or changed, a letter taken for its look-alike.
// The recogniser's other readings of a line: a name that fits the shop's
// ingredient where the first reading's fits none, a line total the printed
// total chooses; neither where it is not so.
TEST(ReceiptMatcher, OtherReadingsOfALine) {
  const QList<QVariantMap> shop{matcherIngredient("beef", "เนื้อวัว"), matcherIngredient("ginger", "ขิง"),
                                matcherIngredient("coriander", "ผักชี"), matcherIngredient("pork", "หมูสับ")};
  struct Row {
    QString ingredient;  // empty: none
    double quantity, total;
  };
  struct Case {
    QStringList lines;
    QList<QStringList> others;
    QList<Row> rows;
  };
  const QList<Case> cases{
      // The name as another reading gave it fits; the first fits nothing.
      {{"ร้านเฮียเส็ง", "เมื่อวัว 1.25 kg 320.00 400.00", "รวมทั้งสิ้น 400.00"},
       {{}, {"เมื่อวัว125 kg 320.00 400.00", "เนื่อวัว 1.25 kg 320.00 400.00"}, {}},
       {{"beef", 1.25, 400.00}}},
      // Not the name of a reading that the line beside gives too and that
      // gives none of this line's amounts: it is of the line beside. A
      // reading with another amount only this line gives is this line's.
      {{"ร้านเฮียเส็ง", "ab 2 kg 64.00 128.00", "หมูสับ 3 kg 120.00 360.00", "รวมทั้งสิ้น 488.00"},
       {{}, {"หมูสับ 3 kg 120.00 360.00"}, {}, {}},
       {{"", 2, 128.00}, {"pork", 3, 360.00}}},
      {{"ร้านเฮียเส็ง", "ab 2 kg 64.00 128.00", "หมูสับ 3 kg 120.00 360.00", "รวมทั้งสิ้น 488.00"},
       {{}, {"ขิง 2 kg 64.00 1280"}, {}, {}},
       {{"ginger", 2, 128.00}, {"pork", 3, 360.00}}},
      {{"ร้านเฮียเส็ง", "ab 2 kg 64.00 128.00", "หมูสับ 3 kg 120.00 360.00", "รวมทั้งสิ้น 488.00"},
       {{}, {"ขิง 66.00"}, {}, {}},
       {{"ginger", 2, 128.00}, {"pork", 3, 360.00}}},
      // A name that fits as read keeps it against a worse other reading.
      {{"ร้านผัก", "ผักชี 25.00", "ยอดรวม 25.00"}, {{}, {"หมูลับ 25.00"}, {}}, {{"coriander", 1, 25.00}}},
      // Another reading's line total, where it alone makes the lines add up
      // to the printed total.
      {{"ร้านผัก", "ขิง 73.00", "ผักชี 15.00", "ยอดรวม 94.00"},
       {{}, {"ขิง 79.00"}, {"ผักชี 18.00"}, {}},
       {{"ginger", 1, 79.00}, {"coriander", 1, 15.00}}},
      // Two lines' other readings each make it add up: left as read.
      {{"ร้านผัก", "ขิง 73.00", "ผักชี 15.00", "ยอดรวม 94.00"},
       {{}, {"ขิง 79.00"}, {"ผักชี 21.00"}, {}},
       {{"ginger", 1, 73.00}, {"coriander", 1, 15.00}}},
      // No printed total confirms it: left as read.
      {{"ร้านผัก", "ขิง 73.00", "ผักชี 15.00"}, {{}, {"ขิง 79.00"}, {}}, {{"ginger", 1, 73.00}, {"coriander", 1, 15.00}}},
      // Four lines misread (the tax marks read as Thai signs, points lost)
      // whose other readings add up to the printed total: changed when two
      // readings gave each new amount, not on one reading each.
      {{"ร้านผัก", "ผักชี 6.00ฯ4", "หมูสับ 73.00 V", "เนื้อวัว 23.00 V", "ขิง 2200 V", "TOTAL 145.00"},
       {{},
        {"ผักชี 1500ฯ4", "ผักชี 1500 ฯ4"},
        {"หมูสับ 79.00 V", "หมูสับ 7900ฯง"},
        {"เนื้อวัว 2900ฯง", "เนื้อวัว 29.00 ว"},
        {"ยิง 2200 V"},
        {}},
       {{"coriander", 1, 15.00}, {"pork", 1, 79.00}, {"beef", 1, 29.00}, {"ginger", 1, 22.00}}},
      {{"ร้านผัก", "ผักชี 6.00ฯ4", "หมูสับ 73.00 V", "เนื้อวัว 23.00 V", "ขิง 2200 V", "TOTAL 145.00"},
       {{}, {"ผักชี 1500ฯ4"}, {"หมูสับ 79.00 V"}, {"เนื้อวัว 2900ฯง"}, {}, {}},
       {{"coriander", 1, 6.00}, {"pork", 1, 73.00}, {"beef", 1, 23.00}, {"ginger", 1, 2200.00}}},
      // A line read without a unit price of its own (a misread unit, the
      // unit price taken for the quantity) takes the quantity of the other
      // readings whose quantity times unit price is its line total (with the
      // points they lost put back), when they agree; a line whose own
      // arithmetic agrees keeps it.
      {{"ร้านผัก", "ขิง 250 hg 70.00 175.00", "ยอดรวม 175.00"},
       {{}, {"ขิง 250 kg 70.00 17500", "ขิง 250 kg 70.00 7500"}, {}},
       {{"ginger", 2.5, 175.00}}},
      {{"ร้านผัก", "ขิง 250 hg 70.00 175.00", "ยอดรวม 175.00"},
       {{}, {"ขิง 250 kg 70.00 17500", "ขิง 5 kg 35.00 175.00"}, {}},
       {{"ginger", 70, 175.00}}},
      {{"ร้านผัก", "ขิง 5 kg 35.00 175.00", "ยอดรวม 175.00"},
       {{}, {"ขิง 250 kg 70.00 17500"}, {}},
       {{"ginger", 5, 175.00}}},
      // A total misread in its first reading: one that two other readings of
      // its line give is tried too; not one that a single reading gives.
      {{"ร้านผัก", "ผักชี 35.00", "ขิง 5.00", "ยอดรวม 80.00"},
       {{}, {}, {"ขิง 1500"}, {"ยอดรวม 5000", "ยอดรวม 50.00"}},
       {{"coriander", 1, 35.00}, {"ginger", 1, 15.00}}},
      {{"ร้านผัก", "ผักชี 35.00", "ขิง 5.00", "ยอดรวม 80.00"},
       {{}, {}, {"ขิง 1500"}, {"ยอดรวม 5000"}},
       {{"coriander", 1, 35.00}, {"ginger", 1, 5.00}}},
      // Such a total is a guess itself: two lines changed to one reading each
      // to meet it is no confirmation.
      {{"ร้านผัก", "ผักชี 35.00", "ขิง 5.00", "ยอดรวม 80.00"},
       {{}, {"ผักชี 38.00"}, {"ขิง 8.00"}, {"ยอดรวม 46.00", "ยอดรวม 4600"}},
       {{"coriander", 1, 35.00}, {"ginger", 1, 5.00}}},
      // A bare three-digit weight that as a count would cost under a baht
      // each, which another reading writes with its point: the weight; it and
      // a weight the printed total gave its point are two weighed lines, so
      // a third such quantity lost its point too. Not where no reading shows
      // the point, nor where one shows other digits.
      {{"ร้านผัก", "ขิง 235 223.25", "หมูสับ 185 148.00", "เนื้อวัว 075 33750", "ยอดรวม 708.75"},
       {{}, {"ขิง 2.35 223 25"}, {}, {}, {}},
       {{"ginger", 2.35, 223.25}, {"pork", 1.85, 148.00}, {"beef", 0.75, 337.50}}},
      {{"ร้านผัก", "ขิง 235 223.25", "ยอดรวม 223.25"}, {{}, {"ขิง 2 35 223.25"}, {}}, {{"ginger", 235, 223.25}}},
      {{"ร้านผัก", "ขิง 235 223.25", "ยอดรวม 223.25"}, {{}, {"ขิง 2.36 223 25"}, {}}, {{"ginger", 235, 223.25}}},
      // None at all, or fewer than the lines: the lines as read.
      {{"ร้านผัก", "ผักชี 25.00", "ขิง 20.00"}, {}, {{"coriander", 1, 25.00}, {"ginger", 1, 20.00}}},
      {{"ร้านผัก", "ผักชี 25.00", "ขิง 20.00"}, {{}, {"หมูสับ 90.00"}}, {{"coriander", 1, 25.00}, {"ginger", 1, 20.00}}},
  };
  for (const Case& c : cases) {
    const ReceiptParseResult parsedLines =
        ReceiptParserService::instance().parseReceiptLines(c.lines, kParserToday, c.others);
    const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(shop, parsedLines.items);
    const std::string seen = c.lines.join(" | ").toStdString();
    ASSERT_EQ(rows.size(), c.rows.size()) << seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const ScannedReceiptItem& row = rows.at(i);
      EXPECT_EQ(row.ingredient ? row.ingredient->value("id").toString() : QString(), c.rows.at(i).ingredient)
          << seen << " #" << i;
      EXPECT_DOUBLE_EQ(row.quantity, c.rows.at(i).quantity) << seen << " #" << i;
      EXPECT_DOUBLE_EQ(row.lineTotal, c.rows.at(i).total) << seen << " #" << i;
    }
  }
}

TEST(ReceiptMatcher, NamesWithRecogniserSlips) {
  const QList<QVariantMap> shop{
      matcherIngredient("shrimp", "กุ้งสด"),      matcherIngredient("mantis", "กั้ง"),
      matcherIngredient("coriander", "ผักชี"),    matcherIngredient("egg", "ไข่ไก่"),
      matcherIngredient("butter", "เนยสด"),     matcherIngredient("sugar", "น้ำตาลทราย"),
      matcherIngredient("soy", "ซีอิ๊วขาว"),       matcherIngredient("cucumber", "แตงกวา"),
      matcherIngredient("milk", "นมสด"),        matcherIngredient("mackerel", "ปลาทู"),
      matcherIngredient("onion", "หอมแดง"),     matcherIngredient("breast", "Chicken Breast"),
      matcherIngredient("mince", "Beef Mince"),
  };
  struct Case {
    QString read;
    QString ingredient;  // empty: no ingredient of the shop
  };
  const QList<Case> cases{
      // A vowel sign changed.
      {"ปลาทุ", "mackerel"},
      {"หอมแคง", "onion"},
      // As printed, the look-alike in the shop is not taken instead.
      {"กั้งสด", "mantis"},
      {"กุ้ง", "shrimp"},
      // ช read as ข, ข as ช, ใ for ไ, a tone mark lost.
      {"ผักขี", "coriander"},
      {"ใชไก่", "egg"},
      {"ไขไก่", "egg"},
      // น read as บ; ด as ค; ต as ด.
      {"เบยสด", "butter"},
      {"นมสค", "milk"},
      {"แดงกวา", "cucumber"},
      // Sara am lost, ซ read as ข, a stray letter in front.
      {"น้าตาลทราย", "sugar"},
      {":เขีอิ้วขาว", "soy"},
      {"ป่าตาลกราย", "sugar"},
      // Things the shop does not stock are not its look-alikes.
      {"ข้าว", ""},
      {"ไข่เป็ด", ""},
      {"ปลาหมึก", ""},
      {"ผักกาด", ""},
      {"ต้นหอม", ""},
      {"Chicken Thigh", ""},
      // A name inside a read one only as whole letters: "กุ้ง" in a line
      // that says more, not "นม" (milk, its "สด" a filler word) in a misread
      // "หมึก", whose ม carries a vowel of its own, nor in one whose น
      // follows a leading vowel. Two letters only as a word of their own
      // or in a name at most twice as long ("นมสค" above): not "นม" in soy
      // milk, nor "Be" in "Beef Mince".
      {"กุ้งสดแกะ", "shrimp"},
      {"หยนมึกกล้วย", ""},
      {"ปลาเนมย", ""},
      {"นมถั่ว", ""},
      {"Be", ""},
      {"Beef", "mince"},
  };
  for (const Case& c : cases) {
    ReceiptParsedItem item;
    item.name = c.read;
    item.price = 10;
    const auto rows = IngredientMatcher::matchReceiptItems(shop, {item});
    ASSERT_EQ(rows.size(), 1);
    if (c.ingredient.isEmpty()) {
      EXPECT_FALSE(rows.at(0).ingredient)
          << c.read.toStdString() << " -> " << rows.at(0).ingredient->value("name").toString().toStdString();
      EXPECT_LT(rows.at(0).matchScore, IngredientMatcher::kMinScore) << c.read.toStdString();
    } else {
      if (!rows.at(0).ingredient) {
        ADD_FAILURE() << c.read.toStdString() << " matched nothing, best score " << rows.at(0).matchScore;
        continue;
      }
      EXPECT_EQ(rows.at(0).ingredient->value("id").toString().toStdString(), c.ingredient.toStdString())
          << c.read.toStdString();
    }
  }
  // As printed scores above the same name with a slip; a slip only in the
  // marks still scores as a near match.
  EXPECT_DOUBLE_EQ(IngredientMatcher::calculateSimilarity("เนยสด", "เนยสด"), 1.0);
  EXPECT_NEAR(IngredientMatcher::calculateSimilarity("เบยสด", "เนยสด"), 0.9, 1e-9);
  EXPECT_NEAR(IngredientMatcher::calculateSimilarity("กั้ง", "กุ้ง"), 0.9, 1e-9);
}

// A read name near two ingredients: one built on the other's name, where
// the read letters beyond the shorter name fit the longer; two found only by
// their letter pairs about as near, neither (a wrong ingredient books stock
// to it; the review asks).
TEST(ReceiptMatcher, NameNearTwoIngredients) {
  struct Case {
    QStringList shop;
    QString read;
    QString ingredient;  // empty: none
  };
  const QList<Case> cases{
      // "เนยสด" is "เนย" once its filler word goes: "เนยขาว" with a stray letter
      // holds it.
      {{"เนยสด", "เนยขาว"}, "เนยชขาว", "เนยขาว"},
      {{"เนยสด", "เนยขาว"}, "เนยเค็ม", "เนยสด"},
      {{"เนยสด"}, "เนยชขาว", "เนยสด"},
      // Letter pairs alone, as near to either.
      {{"อกเป็ด", "ปีกเป็ด"}, "ยึกเป็ด", ""},
      {{"อกเป็ด"}, "ยึกเป็ด", "อกเป็ด"},
      {{"อกเป็ด", "ปีกเป็ด"}, "ปีกเป็ค", "ปีกเป็ด"},
  };
  for (const Case& c : cases) {
    QList<QVariantMap> shop;
    for (const QString& name : c.shop) shop << matcherIngredient(name, name);
    ReceiptParsedItem item;
    item.name = c.read;
    item.price = 10;
    const auto rows = IngredientMatcher::matchReceiptItems(shop, {item});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).ingredient ? rows.at(0).ingredient->value("id").toString() : QString(), c.ingredient)
        << c.read.toStdString() << " in " << c.shop.join(", ").toStdString();
  }
}

// A name one letter off an ingredient where the pairs of letters found
// nothing: taken only for a name of five letters or more (marks and
// look-alikes aside) when no other ingredient is as near.
TEST(ReceiptMatcher, NameOneLetterOffAnIngredient) {
  struct Case {
    QStringList shop;
    QString read;
    QString ingredient;  // empty: none
    QStringList others;  // the line's other readings
  };
  const QList<Case> cases{
      // ก read as ภ and the tone mark moved: one letter off.
      {{"เกลือป่น", "น้ำปลา", "ปลาทู"}, "เภลือปัน", "เกลือป่น"},
      {{"ต้นหอม"}, "ตันหวม", "ต้นหอม"},
      // A shorter ingredient as near: neither.
      {{"ต้นหอม", "ตับหมู"}, "ตันหวม", ""},
      // Another reading of the line one letter off another ingredient:
      // neither; the only one near, from any reading.
      {{"เกลือป่น", "ต้นหอม"}, "เภลือปัน", "", {"ตันหวม"}},
      {{"เกลือป่น", "ต้นหอม"}, "มงผู", "ต้นหอม", {"ตันหวม"}},
      // Two letters added to an ingredient's, in any reading of the line;
      // not three.
      {{"ปลาดุก", "ปลาทู"}, "ปปฏาดุก", "ปลาดุก", {"ปปฏลาตุก"}},
      {{"ปลาดุก", "ปลาทู"}, "ปปฏลาตุก", "ปลาดุก"},
      {{"ปลาดุก"}, "ปปฏลาตุกง", ""},
      // Two letters added apart are two slips: the name's letters scattered.
      {{"ปลาดุก"}, "ปงลาขดุก", ""},
      {{"ปลาดุก"}, "ปลงาดขุก", ""},
      // Two ingredients as near: neither.
      {{"เกลือป่น", "เกลือปั่น", "น้ำปลา"}, "เภลือปัน", ""},
      // Short names: one letter is too much of them.
      {{"กะทิ", "กะปิ"}, "กะกิ", ""},
      {{"กะทิ"}, "กะกิ", ""},
      {{"ขิง", "ข่า"}, "ยง", ""},
      // Two letters off.
      {{"ผงฟู", "เกลือป่น"}, "มงผู", ""},
      {{"เกลือป่น"}, "เภลือปัม", ""},
  };
  for (const Case& c : cases) {
    QList<QVariantMap> shop;
    for (const QString& name : c.shop) shop << matcherIngredient(name, name);
    ReceiptParsedItem item;
    item.name = c.read;
    item.otherNames = c.others;
    item.price = 10;
    const auto rows = IngredientMatcher::matchReceiptItems(shop, {item});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).ingredient ? rows.at(0).ingredient->value("id").toString() : QString(), c.ingredient)
        << c.read.toStdString();
  }
}

}  // namespace
