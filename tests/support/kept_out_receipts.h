// A set of receipts written after the recogniser's last tuning and kept out
// of all tuning: shops, ingredients and quantities no other set has, every
// way of printing a line and all eight bundled fonts. It only measures (read
// for its summary line), so a gain on the tuned sets can be seen to carry
// over to receipts the rules were never shaped on.
#pragma once

#include "support/photographed_receipts.h"

namespace qvtest {

// These forty names are exactly the ones bought on the receipts below, so a name added, dropped or
// respelled here has to change there too, letter for letter.
inline QStringList keptOutReceiptIngredients() {
  return {"สะระแหน่",     "ใบเตย",       "หัวไชเท้า",     "ผักกาดดอง",    "กุ้งแม่น้ำ",        "เนื้อสันใน",    "ไก่บ้าน",
          "หมูยอ",        "กุนเชียง",      "ไข่นกกระทา",   "เต้าหู้แข็ง",     "ฟองเต้าหู้",       "ลูกเดือย",     "ถั่วแดง",
          "งาดำ",        "น้ำตาลมะพร้าว", "ซอสมะเขือเทศ", "ซอสถั่วเหลือง",  "น้ำจิ้มไก่",        "พริกป่น",      "ชะอม",
          "สะตอ",        "มะเขือพวง",    "ข้าวกล้อง",     "แป้งข้าวเหนียว", "นมผง",          "เนยถั่ว",      "ตำลึง",
          "มะพร้าวอ่อน",   "ปลาเก๋า",      "เป็ดย่าง",      "ผักโขม",       "Chicken Thigh", "Mascarpone", "Sour Cream",
          "Maple Syrup", "Oat Milk",    "Brown Sugar", "Bok Choy",    "Ground Coffee"};
}

// Builds eleven receipts, each in its own block: a purchase list, a camera look, then add() with
// header lines, a line style and footer lines. The totals are worked out from the same purchase
// list, so changing a price or quantity changes the printed total with it. The first eight blocks
// use eight different font files and the first seven use seven different line styles; keep that
// spread when replacing a receipt.
inline QList<PhotographedReceipt> keptOutPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  // Puts the slash in itself, so fontDir comes without one at its end.
  const auto font = [&fontDir](const char* file) { return fontDir + QLatin1Char('/') + QLatin1String(file); };
  ReceiptSet set;

  {
    // Each purchase gives name, quantity, unit and price per unit. Here 45 + 35 + 66 + 70 + 60 +
    // 60 comes to 336.
    const QList<Buy> b{{"สะระแหน่", 0.5, "kg", 90}, {"ใบเตย", 1, "kg", 35},    {"หัวไชเท้า", 3, "kg", 22},
                       {"ชะอม", 0.5, "kg", 140},   {"มะเขือพวง", 1, "kg", 60}, {"ตำลึง", 1.5, "kg", 40}};
    // A new CameraLook in each block keeps settings from leaking into the next receipt; a field
    // not set here stays at the struct's default.
    CameraLook k;
    k.dpi = 165, k.rotationDeg = 1.6, k.perspective = 0.05, k.paper = QColor(244, 236, 216);
    // The light values rise on four of the receipts and fall on the other seven, so uneven light
    // is measured in both directions.
    k.lightFrom = 0.66, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 63,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    // The cash received is fixed text, not derived from the purchases, so it has to stay above the
    // total if prices are edited.
    set.add("herb_stall",
            {{"แผงผักสดลุงเสริม", {}}, {"ตลาดสี่มุมเมือง", {}}, {"บิลเงินสด เลขที่ 5521", {}}, {"วันที่ 12/09/2567", {}}, divider()},
            b, Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"รับเงิน", "1,000.00"}}, k);
  }
  {
    // Weights with two decimals and an empty unit. The amounts need not be whole: 1.65 at 450 is
    // 742.50, and the four lines come to 2,596.50.
    const QList<Buy> b{
        {"กุ้งแม่น้ำ", 1.25, {}, 520}, {"ปลาเก๋า", 2.10, {}, 380}, {"เนื้อสันใน", 1.65, {}, 450}, {"ไก่บ้าน", 2.80, {}, 145}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = -2.1, k.perspective = 0.04, k.paper = QColor(238, 234, 220);
    k.lightFrom = 1.0, k.lightTo = 0.63, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 61,
    k.fontFile = font("Kanit_500Medium.ttf");
    set.add("river_prawns", {{"ร้านสดทะเลคุณแอน", {}}, {"ตลาดอ.ต.ก.", {}}, {"13/09/2567 07:45", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดรวม", money(sum(b))}, {"เงินโอน", money(sum(b))}}, k);
  }
  {
    // Whole pieces without a unit: 130 + 189 + 114 + 88 + 90 comes to 611.
    const QList<Buy> b{{"หมูยอ", 2, {}, 65},
                       {"กุนเชียง", 1, {}, 189},
                       {"ไข่นกกระทา", 3, {}, 38},
                       {"เต้าหู้แข็ง", 4, {}, 22},
                       {"ฟองเต้าหู้", 2, {}, 45}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = 0.9, k.perspective = 0.06, k.paper = QColor(247, 240, 222);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 65,
    k.fontFile = font("Sarabun_400Regular.ttf");
    // The 1000 in the subtraction must equal the cash printed beside it. With 611 spent the change
    // is 389; a total above 1000 would print negative change.
    set.add("deli_counter",
            {{"ร้านเฮียตี๋ของฝาก", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ HT-0915", {}}, {"วันที่ 14/09/2567", {}}, divider()}, b,
            Style::Numbered,
            {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"เงินสด", "1,000.00"}, {"เงินทอน", money(1000 - sum(b))}}, k);
  }
  {
    // With every quantity at 1 the line total is also the unit price, so a layout that prints only
    // a total hides nothing. The sum is 419.
    const QList<Buy> b{{"ลูกเดือย", 1, {}, 48},  {"ถั่วแดง", 1, {}, 42},       {"งาดำ", 1, {}, 55},
                       {"ข้าวกล้อง", 1, {}, 89}, {"แป้งข้าวเหนียว", 1, {}, 26}, {"นมผง", 1, {}, 159}};
    CameraLook k;
    k.dpi = 185, k.rotationDeg = -1.2, k.perspective = 0.05, k.paper = QColor(235, 237, 239);
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 60,
    k.fontFile = font("Kanit_400Regular.ttf");
    // The one receipt that sets this field; the rest keep the default.
    k.table = 0.03;
    // Cash of 500 against 419 leaves 81 in change, so the goods may not grow past 500.
    set.add("mart_vat",
            {{"Big C สาขา รัชดาภิเษก", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0107536000633", {}},
             {"15/09/2024 19:12", {}},
             divider()},
            b, Style::NameTotalVat,
            {divider(), {"TOTAL", money(sum(b))}, {"CASH", "500.00"}, {"CHANGE", money(500 - sum(b))}}, k);
  }
  {
    // Quantities above one on every line: 192 + 188 + 87 + 150 + 180 comes to 797.
    const QList<Buy> b{{"ซอสมะเขือเทศ", 6, {}, 32},
                       {"ซอสถั่วเหลือง", 4, {}, 47},
                       {"น้ำจิ้มไก่", 3, {}, 29},
                       {"พริกป่น", 2, {}, 75},
                       {"น้ำตาลมะพร้าว", 5, {}, 36}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = 2.3, k.perspective = 0.03, k.paper = QColor(246, 238, 217);
    k.lightFrom = 0.97, k.lightTo = 0.61, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_700Bold.ttf");
    set.add("sauce_wholesale",
            {{"ร้านย่งฮวดพานิช", {}}, {"ขายส่งเครื่องปรุง", {}}, {"บิลเลขที่ 67/4402", {}}, {"วันที่ 16/09/2567", {}}, divider()}, b,
            Style::QtyFirst, {divider(), {"รวมเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    // One purchase has a unit and five have none, so a single column layout has to carry both
    // kinds. The total is 2,202.
    const QList<Buy> b{{"Chicken Thigh", 3, "kg", 129}, {"Mascarpone", 2, {}, 265}, {"Sour Cream", 3, {}, 98},
                       {"Maple Syrup", 1, {}, 349},     {"Oat Milk", 6, {}, 89},    {"Brown Sugar", 2, {}, 54}};
    CameraLook k;
    // The two invoices are the only receipts that set a paper width, to make room for four
    // columns.
    k.dpi = 195, k.paperWidthMm = 125, k.rotationDeg = -0.7, k.perspective = 0.05, k.paper = QColor(245, 245, 237);
    k.lightFrom = 1.0, k.lightTo = 0.65, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 62,
    k.fontFile = font("Kanit_600SemiBold.ttf");
    // The heading puts the amount before quantity and price, so a reader can't rely on the amount
    // being last. The same total then appears three times under different labels, none of which is
    // a purchase.
    set.add("import_invoice",
            {{"Gourmet Market Emporium", {}},
             {"TAX INVOICE", {}},
             {"Invoice No. GM-88213", {}},
             {"Date 17/09/2024", {}},
             divider(52),
             {"Item", "Amount", "Qty", "Price"}},
            b, Style::Columns,
            {divider(52), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}, {"Credit Card", money(sum(b))}},
            k);
  }
  {
    // Single pieces again, 255 in all, with Thai and Latin names mixed on one slip.
    const QList<Buy> b{{"สะตอ", 1, {}, 120},
                       {"มะพร้าวอ่อน", 1, {}, 35},
                       {"ผักกาดดอง", 1, {}, 25},
                       {"ผักโขม", 1, {}, 30},
                       {"Bok Choy", 1, {}, 45}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = 1.1, k.perspective = 0.04, k.paper = QColor(243, 238, 226);
    k.lightFrom = 1.0, k.lightTo = 0.66, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 66,
    k.fontFile = font("Sarabun_500Medium.ttf");
    // The 300 is written twice, as text and in the subtraction; 300 less 255 gives 45 in change.
    set.add("corner_greens", {{"ร้านป้าสมใจ", {}}, {"ใบส่งของ", {}}, {"เลขที่ SJ-1130", {}}, divider()}, b, Style::NameTotal,
            {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "300.00"}, {"เงินทอน", money(300 - sum(b))}}, k);
  }
  {
    // Counting units in Thai instead of kg. Some names also occur on the deli receipt at other
    // prices, so a price can't be inferred from the name. The total is 1,910.
    const QList<Buy> b{{"เป็ดย่าง", 2, "ตัว", 280},
                       {"หมูยอ", 3, "แท่ง", 60},
                       {"ไข่นกกระทา", 5, "แพ็ค", 32},
                       {"เนยถั่ว", 2, "ขวด", 115},
                       {"Ground Coffee", 2, "ถุง", 390}};
    CameraLook k;
    // The sharpest of the set at 200 dpi; the coarsest is 150.
    k.dpi = 200, k.paperWidthMm = 120, k.rotationDeg = 0.6, k.perspective = 0.06, k.paper = QColor(241, 241, 233);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 7, k.jpegQuality = 60,
    k.fontFile = font("Kanit_700Bold.ttf");
    // The same column order as the other invoice, with Thai headings.
    set.add("roast_duck_invoice",
            {{"หจก. ศรีสวัสดิ์ฟู้ดส์", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"Tax Inv: SS-67-0917", {}},
             {"วันที่ 18/09/2567", {}},
             divider(52),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns,
            {divider(52), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  {
    // Half units beside whole ones: 225 + 190 + 88 + 55 + 165 comes to 723.
    const QList<Buy> b{{"ไก่บ้าน", 1.5, "kg", 150},
                       {"กุนเชียง", 2, "ห่อ", 95},
                       {"ถั่วแดง", 2, "kg", 44},
                       {"งาดำ", 0.5, "kg", 110},
                       {"นมผง", 1, "ถุง", 165}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = -1.8, k.perspective = 0.05, k.paper = QColor(248, 241, 224);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 63,
    k.fontFile = font("Kanit_400Regular.ttf");
    // The only receipt that passes true to money() and as add()'s last argument. Change these
    // together, or the footer and the purchase lines are asked for different forms.
    set.add("comma_till",
            {{"ร้านสหกรณ์ชุมชนบ้านนา", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ CO-2218", {}}, {"วันที่ 19/09/2567", {}}, divider()},
            b, Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b), true)}, {"เงินสด", money(sum(b), true)}}, k,
            true);
  }
  {
    // The last line, 2.25 at 125, gives 281.25, so the total of 1,869.25 has a fraction.
    const QList<Buy> b{{"เนื้อสันใน", 0.85, {}, 460},
                       {"ปลาเก๋า", 1.40, {}, 390},
                       {"เป็ดย่าง", 1.00, {}, 300},
                       {"กุ้งแม่น้ำ", 0.65, {}, 540},
                       {"Chicken Thigh", 2.25, {}, 125}};
    CameraLook k;
    k.dpi = 180, k.rotationDeg = 2.0, k.perspective = 0.03, k.paper = QColor(236, 233, 221);
    k.lightFrom = 0.65, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 61,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    set.add("butcher_scale", {{"ร้านเนื้อดีบางรัก", {}}, {"ชั่งน้ำหนัก (กก.)", {}}, {"20/09/2567 09:10", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  {
    // Repeats goods from earlier receipts at slightly different prices; the six lines come to 769.
    const QList<Buy> b{{"น้ำจิ้มไก่", 2, {}, 31},      {"ซอสมะเขือเทศ", 3, {}, 33}, {"Oat Milk", 2, {}, 92},
                       {"Brown Sugar", 1, {}, 56}, {"Sour Cream", 2, {}, 99},  {"ข้าวกล้อง", 2, {}, 85}};
    CameraLook k;
    // The strongest tilt in the set, 2.4 degrees.
    k.dpi = 158, k.rotationDeg = -2.4, k.perspective = 0.04, k.paper = QColor(245, 239, 223);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_400Regular.ttf");
    set.add("minimart_numbered",
            {{"มินิมาร์ทเจ๊นิด", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/5120", {}}, {"วันที่ 21/09/2567", {}}, divider()}, b,
            Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  return set.receipts;
}

}  // namespace qvtest
