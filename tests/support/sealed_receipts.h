// A sealed set: written after the last tuning that had landed (none on the
// kept-out set yet). Other shops again (a
// dawn market, a fish pier, a bakery supplier, a drinks distributor,
// wholesale marts with VAT, a dry-goods shop, an English-language import
// shop), ingredients no other set buys, every way of printing a line and
// all eight bundled fonts. Before anybody looked at it line by line it read
// 51 of 66 lines, and 58 after the kept-out set's study; it has been studied
// since.
#pragma once

#include <cmath>

#include "support/photographed_receipts.h"

namespace qvtest {

// Each ingredient the receipts below buy, once, in order of first purchase: 63 names for 66 item
// lines, because ยีสต์, นมเปรี้ยว and ถั่วลันเตา are bought a second time by corner_minimart. Keep
// the spelling identical to the Buy entries. itemLinesRight compares names exactly, so a shop
// stocked from this list could never score a line whose name differs here or is absent.
inline QStringList sealedReceiptIngredients() {
  return {"กุยช่าย",
          "ผักหวาน",
          "ผักกูด",
          "ถั่วพู",
          "ใบชะพลู",
          "แห้ว",
          "ปลาสำลี",
          "ปลากระบอก",
          "กั้ง",
          "หอยหวาน",
          "ปลาจาระเม็ด",
          "แป้งเค้ก",
          "ยีสต์",
          "ผงคัสตาร์ด",
          "ช็อกโกแลตชิพ",
          "เนยขาว",
          "ลูกเกด",
          "โซดา",
          "น้ำดื่ม",
          "น้ำอัดลม",
          "ไซรัปกุหลาบ",
          "น้ำเชื่อม",
          "Tonic Water",
          "น้ำมันรำข้าว",
          "ซอสปรุงรส",
          "ผงปรุงรส",
          "เส้นบะหมี่",
          "แป้งทอดกรอบ",
          "ถั่วลันเตา",
          "เห็ดหูหนู",
          "ดอกไม้จีน",
          "พุทราจีน",
          "เม็ดบัว",
          "สาหร่ายแผ่น",
          "Ham",
          "Kale",
          "Feta",
          "Dijon Mustard",
          "Vanilla Extract",
          "Arborio Rice",
          "Balsamic Vinegar",
          "ชาเขียวผง",
          "นมเปรี้ยว",
          "Espresso Beans",
          "Hazelnut Syrup",
          "ผงเจลาติน",
          "โครงไก่",
          "น่องไก่",
          "อกเป็ด",
          "ขาหมู",
          "หนังหมู",
          "ชมพู่",
          "แก้วมังกร",
          "มังคุด",
          "เงาะ",
          "ขนุน",
          "Cornflakes",
          "Capers",
          "น้ำแข็งหลอด",
          "ไข่เค็ม",
          "ไส้อั่ว",
          "เป็ดพะโล้",
          "เต้าหู้ยี้"};
}

// Builds the twelve receipts afresh on each call. Every block keeps its own purchases `b` and
// camera look `k`, and hands both to `set` with a header, a line style and a footer. Footer totals
// are computed from `b`, so editing an item moves them along, but the cash handed over is typed by
// hand and must stay at or above the sum, or the change turns negative. The first eight receipts
// use eight different font files; the last four repeat some of them.
inline QList<PhotographedReceipt> sealedPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  // Joins with a slash of its own, so fontDir is given without one at the end. It holds fontDir by
  // reference, which is fine while the lambda stays inside this call.
  const auto font = [&fontDir](const char* file) { return fontDir + QLatin1Char('/') + QLatin1String(file); };
  // The VAT a price that includes it holds, as a tax slip prints it.
  ReceiptSet set;

  {
    // Fractions are chosen so line totals come out exact: 1.5 at 50 is 75.00 and 0.5 at 160 is
    // 80.00. itemLinesRight allows only 0.005 of difference in a line total.
    const QList<Buy> b{{"กุยช่าย", 1, "kg", 60}, {"ผักหวาน", 0.5, "kg", 160}, {"ผักกูด", 1.5, "kg", 50},
                       {"ถั่วพู", 2, "kg", 45},   {"ใบชะพลู", 0.5, "kg", 80},  {"แห้ว", 1, "kg", 70}};
    // A new CameraLook for each receipt, so a field left unset keeps its default and nothing
    // carries over from the receipt before.
    CameraLook k;
    // Across the set the tilt runs from -2.3 to 2.2 degrees, six receipts to each side, and the
    // dpi from 152 to 200.
    k.dpi = 152, k.rotationDeg = 1.4, k.perspective = 0.05, k.paper = QColor(246, 238, 220);
    // The trailing comma chains this line to the font assignment below it, so the whole look is
    // one statement; a line put in between has to keep the chain.
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 62,
    k.fontFile = font("Sarabun_400Regular.ttf");
    // Quantity times price adds up to 415 here, so 500 in cash leaves 85 as change.
    set.add(
        "dawn_greens",
        {{"แผงผักป้าลำดวน", {}}, {"ตลาดเช้าบางบัวทอง", {}}, {"บิลเงินสด เลขที่ 0318", {}}, {"วันที่ 03/10/2567", {}}, divider()},
        b, Style::QtyUnitPrice,
        {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "500.00"}, {"เงินทอน", money(500 - sum(b))}}, k);
  }
  {
    // Quantities with two decimals and an empty unit: the unit stands once in the header instead,
    // as น้ำหนัก (กก.). The last line, 1.35 at 850, is 1,147.50, and the five together make
    // 2,749.50.
    const QList<Buy> b{{"ปลาสำลี", 1.85, {}, 240},
                       {"ปลากระบอก", 2.40, {}, 120},
                       {"กั้ง", 0.75, {}, 600},
                       {"หอยหวาน", 1.20, {}, 350},
                       {"ปลาจาระเม็ด", 1.35, {}, 850}};
    CameraLook k;
    k.dpi = 168, k.rotationDeg = -1.9, k.perspective = 0.04, k.paper = QColor(239, 235, 224);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 60,
    k.fontFile = font("Kanit_600SemiBold.ttf");
    set.add("pier_scale",
            {{"แพปลาเจ๊ทองคำ", {}}, {"ท่าเทียบเรือสมุทรสาคร", {}}, {"04/10/2567 05:40", {}}, {"น้ำหนัก (กก.)", {}}, divider()},
            b, Style::Weighed, {divider(), {"ยอดรวม", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  {
    // Small whole quantities with no unit. The lines make 1,255, which leaves 745 out of the 2,000
    // paid.
    const QList<Buy> b{{"แป้งเค้ก", 4, {}, 42},      {"ยีสต์", 3, {}, 38},    {"ผงคัสตาร์ด", 2, {}, 65},
                       {"ช็อกโกแลตชิพ", 2, {}, 189}, {"เนยขาว", 3, {}, 75}, {"ลูกเกด", 2, {}, 120}};
    CameraLook k;
    k.dpi = 177, k.rotationDeg = 0.8, k.perspective = 0.06, k.paper = QColor(248, 242, 226);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_500Medium.ttf");
    set.add("pastry_supplier",
            {{"หจก. ทองดีวัตถุดิบขนม", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ TD-6710", {}}, {"วันที่ 05/10/2567", {}}, divider()},
            b, Style::Numbered,
            {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"เงินสด", "2,000.00"}, {"เงินทอน", money(2000 - sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"โซดา", 5, "ลัง", 165},       {"น้ำดื่ม", 10, "แพ็ค", 48},  {"น้ำอัดลม", 4, "ลัง", 276},
                       {"ไซรัปกุหลาบ", 3, "ขวด", 145}, {"น้ำเชื่อม", 6, "ขวด", 38}, {"Tonic Water", 2, "ลัง", 420}};
    CameraLook k;
    // Wider paper than the default goes with the dividers of 52 below; the other receipt in
    // columns, lantern_imports, pairs the two in the same way. Change them together.
    k.dpi = 196, k.paperWidthMm = 125, k.rotationDeg = -0.9, k.perspective = 0.05, k.paper = QColor(242, 242, 236);
    k.lightFrom = 0.63, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 61,
    k.fontFile = font("Kanit_500Medium.ttf");
    // The column heading puts the amount second, the same place the footer lines keep theirs, with
    // quantity and price after it. Goods value is the sum less its VAT, so the two parts add up to
    // the total again: of 3,912, 7/107 is about 255.93 VAT, leaving 3,656.07.
    set.add("drinks_invoice",
            {{"บจก. ธารน้ำใส ดริ้งค์", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"เลขที่ TN-67-1006", {}},
             {"วันที่ 06/10/2567", {}},
             divider(52),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns,
            {divider(52),
             {"มูลค่าสินค้า", money(sum(b) - vatIn(sum(b)))},
             {"ภาษีมูลค่าเพิ่ม 7%", money(vatIn(sum(b)))},
             {"จำนวนเงินทั้งสิ้น", money(sum(b))},
             {"เงินโอน", money(sum(b))}},
            k);
  }
  {
    // With every quantity at 1 the line total equals the unit price, so the oil line counts as
    // right only when read as quantity 1 and total 189.
    const QList<Buy> b{{"น้ำมันรำข้าว", 1, {}, 189}, {"ซอสปรุงรส", 1, {}, 42},   {"ผงปรุงรส", 1, {}, 35},
                       {"เส้นบะหมี่", 1, {}, 55},    {"แป้งทอดกรอบ", 1, {}, 38}, {"ถั่วลันเตา", 1, {}, 65}};
    CameraLook k;
    k.dpi = 186, k.rotationDeg = -1.3, k.perspective = 0.04, k.paper = QColor(236, 238, 240);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 58,
    k.fontFile = font("Sarabun_700Bold.ttf");
    // The one receipt that sets `table`; the others keep its default.
    k.table = 0.03;
    // Prices include VAT, so TOTAL is the plain sum, 424, and CHANGE is 576. The VAT split comes
    // after the payment, which puts further amounts below the total that are not items. The year
    // is 2024 here and 2567, the same year in the Buddhist era, on most of the others.
    set.add("wholesale_vat",
            {{"Kaewjai Wholesale สาขา บางใหญ่", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105558031194", {}},
             {"07/10/2024 10:26", {}},
             divider()},
            b, Style::NameTotalVat,
            {divider(),
             {"TOTAL", money(sum(b))},
             {"CASH", "1,000.00"},
             {"CHANGE", money(1000 - sum(b))},
             {"VATABLE", money(sum(b) - vatIn(sum(b)))},
             {"VAT 7%", money(vatIn(sum(b)))}},
            k);
  }
  {
    // Quantities from 1 to 5 at low prices, so a quantity and a price misread for each other still
    // give the same line total; only the quantity check in itemLinesRight tells them apart.
    const QList<Buy> b{{"เห็ดหูหนู", 2, {}, 45},
                       {"ดอกไม้จีน", 2, {}, 60},
                       {"พุทราจีน", 1, {}, 85},
                       {"เม็ดบัว", 3, {}, 90},
                       {"สาหร่ายแผ่น", 5, {}, 25}};
    CameraLook k;
    k.dpi = 158, k.rotationDeg = 2.2, k.perspective = 0.03, k.paper = QColor(245, 237, 215);
    k.lightFrom = 0.95, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 66,
    k.fontFile = font("Kanit_400Regular.ttf");
    set.add("dry_goods_qty",
            {{"ร้านกิมง้วน ของแห้ง", {}}, {"ถนนเยาวราช", {}}, {"บิลเลขที่ 67/0877", {}}, {"วันที่ 08/10/2567", {}}, divider()}, b,
            Style::QtyFirst, {divider(), {"รวมเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    // Mixes lines with a unit and lines without in one receipt. The names are all in Latin
    // letters, several of two words.
    const QList<Buy> b{{"Ham", 1.5, "kg", 480},         {"Kale", 2, "kg", 180},          {"Feta", 3, {}, 155},
                       {"Dijon Mustard", 4, {}, 145},   {"Vanilla Extract", 2, {}, 395}, {"Arborio Rice", 3, {}, 165},
                       {"Balsamic Vinegar", 2, {}, 589}};
    CameraLook k;
    k.dpi = 200, k.paperWidthMm = 120, k.rotationDeg = 0.6, k.perspective = 0.05, k.paper = QColor(244, 244, 238);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 63,
    k.fontFile = font("Kanit_700Bold.ttf");
    // Subtotal and Grand Total print the same figure, 4,588, because the VAT line states a part
    // already included and adds nothing.
    set.add("lantern_imports",
            {{"Lantern Lane Imports Co., Ltd.", {}},
             {"TAX INVOICE / RECEIPT", {}},
             {"Invoice No: LL-240311", {}},
             {"Date 09/10/2024", {}},
             divider(52),
             {"Description", "Amount", "Qty", "Price"}},
            b, Style::Columns,
            {divider(52),
             {"Subtotal", money(sum(b))},
             {"VAT 7% included", money(vatIn(sum(b)))},
             {"Grand Total", money(sum(b))},
             {"Credit Card", money(sum(b))}},
            k);
  }
  {
    // Again one of each item, so prices are line totals. They sum to 1,398, only 102 under the
    // 1,500 paid: a dearer item here soon needs more cash below.
    const QList<Buy> b{{"ชาเขียวผง", 1, {}, 320},
                       {"นมเปรี้ยว", 1, {}, 48},
                       {"Espresso Beans", 1, {}, 650},
                       {"Hazelnut Syrup", 1, {}, 285},
                       {"ผงเจลาติน", 1, {}, 95}};
    CameraLook k;
    k.dpi = 163, k.rotationDeg = -2.3, k.perspective = 0.05, k.paper = QColor(247, 239, 223);
    k.lightFrom = 1.0, k.lightTo = 0.66, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 65,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    // The only header in the set without a date.
    set.add("cafe_supply", {{"ร้านคุณนิ่มวัตถุดิบกาแฟ", {}}, {"บิลเงินสด", {}}, {"เลขที่ KN-0412", {}}, divider()}, b,
            Style::NameTotal,
            {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "1,500.00"}, {"เงินทอน", money(1500 - sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"โครงไก่", 3, "kg", 25},
                       {"น่องไก่", 2.5, "kg", 85},
                       {"อกเป็ด", 1.5, "kg", 220},
                       {"ขาหมู", 2, "kg", 130},
                       {"หนังหมู", 1, "kg", 90}};
    CameraLook k;
    k.dpi = 172, k.rotationDeg = 1.7, k.perspective = 0.04, k.paper = QColor(243, 236, 219);
    k.lightFrom = 0.66, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 62,
    k.fontFile = font("Sarabun_500Medium.ttf");
    // The only receipt that passes the extra `true`, both to money() for its footer amounts and to
    // add() as the last argument. Change these together so that footer and item lines stay in one
    // notation. The sum is 967.50.
    set.add("poultry_comma",
            {{"เขียงเจ๊ละเอียด", {}}, {"ตลาดคลองเตย", {}}, {"เลขที่ LA-3107", {}}, {"วันที่ 10/10/2567", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b), true)}, {"เงินสด", money(sum(b), true)}}, k,
            true);
  }
  {
    const QList<Buy> b{{"ชมพู่", 1.35, {}, 80},
                       {"แก้วมังกร", 2.20, {}, 45},
                       {"มังคุด", 1.75, {}, 120},
                       {"เงาะ", 2.05, {}, 40},
                       {"ขนุน", 1.10, {}, 90}};
    CameraLook k;
    k.dpi = 182, k.rotationDeg = -0.7, k.perspective = 0.06, k.paper = QColor(240, 236, 222);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 7, k.jpegQuality = 60,
    k.fontFile = font("Kanit_400Regular.ttf");
    set.add("fruit_weighed", {{"แผงผลไม้ลุงเจิม", {}}, {"ตลาดบางปะกอก", {}}, {"11/10/2567 07:05", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  {
    // Three of these were bought earlier at other prices: ยีสต์ at 38, นมเปรี้ยว at 48 and
    // ถั่วลันเตา at 65. An ingredient therefore has no fixed price across the set.
    const QList<Buy> b{{"Cornflakes", 2, {}, 115},
                       {"Capers", 3, {}, 89},
                       {"ยีสต์", 2, {}, 39},
                       {"นมเปรี้ยว", 4, {}, 46},
                       {"ถั่วลันเตา", 2, {}, 62}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = 1.1, k.perspective = 0.04, k.paper = QColor(246, 240, 226);
    k.lightFrom = 1.0, k.lightTo = 0.63, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 68,
    k.fontFile = font("Sarabun_700Bold.ttf");
    set.add("corner_minimart",
            {{"Happy Corner Minimart", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/6031", {}}, {"วันที่ 12/10/2567", {}}, divider()},
            b, Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    // Each line has a different unit, and none of them is a weight. The lines sum to 1,225,
    // leaving 775 of the 2,000 paid.
    const QList<Buy> b{{"น้ำแข็งหลอด", 5, "ถุง", 25},
                       {"ไข่เค็ม", 3, "แผง", 120},
                       {"ไส้อั่ว", 2, "แท่ง", 150},
                       {"เป็ดพะโล้", 1, "ตัว", 350},
                       {"เต้าหู้ยี้", 2, "ห่อ", 45}};
    CameraLook k;
    k.dpi = 190, k.rotationDeg = -1.6, k.perspective = 0.03, k.paper = QColor(238, 234, 220);
    k.lightFrom = 0.65, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 70,
    k.fontFile = font("Kanit_600SemiBold.ttf");
    set.add(
        "grocer_units",
        {{"ร้านเจริญสุขค้าส่ง", {}}, {"ใบส่งของ/ใบเสร็จรับเงิน", {}}, {"เลขที่ CS-1013", {}}, {"วันที่ 13/10/2567", {}}, divider()},
        b, Style::QtyUnitPrice,
        {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "2,000.00"}, {"เงินทอน", money(2000 - sum(b))}}, k);
  }
  // In the order added above, 66 item lines in all.
  return set.receipts;
}

}  // namespace qvtest
