// An untouched set: written after the study of the kept-out set, when every
// earlier set had been tuned on, and kept out of all tuning since. New
// shops (a herb stall, a fish pier, a bakery wholesaler, a dairy round, a
// butcher, a drinks depot and a cash-and-carry with VAT, a spice shop, an
// English-language deli importer, a packaging shop, a tea-bar supplier and
// an orchard stall), ingredients no other set buys, every way of printing a
// line and all eight bundled fonts. It is read for its summary line only,
// so that the closing figure is taken on receipts no rule was shaped on.
#pragma once

#include <cmath>

#include "support/photographed_receipts.h"

namespace qvtest {

// These seventy names are the goods of the twelve receipts below, spelt as in their Buy rows and
// in the same order, from the herb stall's five to the orchard stall's five. A good renamed in or
// added to a receipt needs the same change here.
inline QStringList untouchedReceiptIngredients() {
  return {"ขมิ้น",
          "ผักแพว",
          "ชะมวง",
          "ดอกแค",
          "ยอดมะพร้าว",
          "ปลาเห็ดโคน",
          "กุ้งมังกร",
          "ปลาโอ",
          "หอยเชลล์",
          "ปูทะเล",
          "หมึกสาย",
          "ไวท์ช็อกโกแลต",
          "สารเสริมขนมปัง",
          "น้ำตาลไอซิ่ง",
          "เกล็ดขนมปัง",
          "แยมสตรอว์เบอร์รี",
          "เชอร์รีเชื่อม",
          "นมแพะ",
          "นมข้นจืด",
          "Gouda",
          "Cottage Cheese",
          "Halloumi",
          "เนื้อน่องลาย",
          "หมูสันคอ",
          "ลิ้นวัว",
          "เอ็นวัว",
          "กระดูกหมู",
          "ตีนไก่",
          "Rum",
          "Gin",
          "ไวน์แดง",
          "เบียร์ลาเกอร์",
          "น้ำลิ้นจี่",
          "Kombucha",
          "น้ำมันมะพร้าว",
          "มายองเนส",
          "ซอสบาร์บีคิว",
          "ผงพะโล้",
          "ซอสเทอริยากิ",
          "วาซาบิ",
          "โป๊ยกั๊ก",
          "อบเชย",
          "กานพลู",
          "ยี่หร่า",
          "เกาลัด",
          "เคย",
          "Couscous",
          "Tahini",
          "Quinoa",
          "Anchovy",
          "Truffle Oil",
          "Pine Nuts",
          "Fig",
          "Leek",
          "ถุงร้อน",
          "ถุงหิ้ว",
          "กล่องโฟม",
          "ช้อนพลาสติก",
          "ฟิล์มถนอมอาหาร",
          "ถุงมือยาง",
          "ผงชานม",
          "ไข่มุกบุก",
          "ไซรัปแอปเปิ้ล",
          "Passion Fruit Puree",
          "ดอกอัญชัน",
          "เผือก",
          "ลองกอง",
          "ละมุด",
          "ทุเรียน",
          "ลูกตาล"};
}

// Builds twelve receipts, each from its goods, a camera look, header rows, a line style and footer
// rows. Each block has its own scope, so b and k start afresh and a look setting left out keeps
// CameraLook's default instead of the last receipt's value. Totals are worked out from the goods,
// so a changed price moves the total, the change and the VAT with it.
inline QList<PhotographedReceipt> untouchedPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  // The names passed in must be those of bundledFontFiles(). The first eight receipts use each
  // font once and the last four repeat one, so changing a font among the first eight can leave a
  // font out of the set.
  const auto font = [&fontDir](const char* file) { return fontDir + QLatin1Char('/') + QLatin1String(file); };
  // The VAT a price that includes it holds, as a tax slip prints it.
  ReceiptSet set;

  {
    // A row holds name, quantity, unit and unit price. Quantity times price gives 40 + 30 + 50 +
    // 105 + 240 = 465 here.
    const QList<Buy> b{{"ขมิ้น", 0.5, "kg", 80},
                       {"ผักแพว", 0.5, "kg", 60},
                       {"ชะมวง", 1, "kg", 50},
                       {"ดอกแค", 1.5, "kg", 70},
                       {"ยอดมะพร้าว", 2, "kg", 120}};
    CameraLook k;
    // Over the whole set the resolution runs from 151 to 198 dpi, the tilt from -2.2 to 2.3
    // degrees and the JPEG quality from 58 to 69.
    k.dpi = 156, k.rotationDeg = 1.2, k.perspective = 0.05, k.paper = QColor(245, 237, 218);
    // The dim end comes first here and last on the next receipt: the direction varies over the
    // set, so that no one side is dim throughout.
    k.lightFrom = 0.65, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 63,
    k.fontFile = font("Sarabun_400Regular.ttf");
    // The cash handed over is written twice, as the printed text 500.00 and as the number the
    // change is taken from, so both must be edited together. Goods of 465 leave 35 in change.
    set.add(
        "herb_stall_dawn",
        {{"แผงผักพื้นบ้านยายเพียร", {}}, {"ตลาดสดนนทบุรี", {}}, {"บิลเงินสด เลขที่ 1127", {}}, {"วันที่ 14/10/2567", {}}, divider()},
        b, Style::QtyUnitPrice,
        {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "500.00"}, {"เงินทอน", money(500 - sum(b))}}, k);
  }
  {
    // Weighed goods have fractional quantities and an empty unit; the kilogram is named once, in
    // the header. 1.45 at 280 makes 406, and the six lines come to 3,632.
    const QList<Buy> b{{"ปลาเห็ดโคน", 1.45, {}, 280}, {"กุ้งมังกร", 0.85, {}, 1450}, {"ปลาโอ", 2.30, {}, 95},
                       {"หอยเชลล์", 1.20, {}, 650},   {"ปูทะเล", 1.60, {}, 450},   {"หมึกสาย", 1.25, {}, 220}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = -1.8, k.perspective = 0.04, k.paper = QColor(239, 236, 226);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 60,
    k.fontFile = font("Kanit_500Medium.ttf");
    // Paid by transfer, so the payment row repeats the total and there is no change row.
    set.add(
        "pier_morning",
        {{"แพปลาพี่หน่องอ่างศิลา", {}}, {"ท่าเรืออ่างศิลา ชลบุรี", {}}, {"15/10/2567 05:15", {}}, {"น้ำหนัก (กก.)", {}}, divider()},
        b, Style::Weighed, {divider(), {"ยอดรวม", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  {
    // Whole counts without a unit: 490 + 180 + 168 + 165 + 270 + 320 = 1,593, so the 2,000 in cash
    // below leaves 407.
    const QList<Buy> b{{"ไวท์ช็อกโกแลต", 2, {}, 245}, {"สารเสริมขนมปัง", 1, {}, 180},  {"น้ำตาลไอซิ่ง", 4, {}, 42},
                       {"เกล็ดขนมปัง", 3, {}, 55},    {"แยมสตรอว์เบอร์รี", 2, {}, 135}, {"เชอร์รีเชื่อม", 2, {}, 160}};
    CameraLook k;
    // Only three receipts set a paper width: this one at 90 mm and the two column layouts at 125
    // and 120 mm.
    k.dpi = 180, k.paperWidthMm = 90, k.rotationDeg = 0.7, k.perspective = 0.06, k.paper = QColor(248, 243, 228);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    set.add(
        "bakery_wholesale",
        {{"หจก. แม่ศรีเบเกอรี่ซัพพลาย", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ MS-6741", {}}, {"วันที่ 16/10/2567", {}}, divider()},
        b, Style::Numbered,
        {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"เงินสด", "2,000.00"}, {"เงินทอน", money(2000 - sum(b))}}, k);
  }
  {
    // Thai and Latin names share one receipt. The lines make 190 + 168 + 930 + 290 + 570 = 2,148,
    // which leaves 352 from 2,500.
    const QList<Buy> b{{"นมแพะ", 2, {}, 95},
                       {"นมข้นจืด", 6, {}, 28},
                       {"Gouda", 3, {}, 310},
                       {"Cottage Cheese", 2, {}, 145},
                       {"Halloumi", 2, {}, 285}};
    CameraLook k;
    k.dpi = 162, k.rotationDeg = -2.2, k.perspective = 0.03, k.paper = QColor(244, 238, 220);
    // The one look in which neither end of the light reaches 1.0.
    k.lightFrom = 0.95, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 66,
    k.fontFile = font("Kanit_400Regular.ttf");
    // No other receipt here uses QtyFirst, so removing this one would drop that way of printing a
    // line from the set.
    set.add(
        "dairy_round",
        {{"ฟาร์มโคนมบ้านไร่ทองสุข", {}}, {"สาขา ปากช่อง", {}}, {"บิลเลขที่ 67/2290", {}}, {"วันที่ 17/10/2567", {}}, divider()}, b,
        Style::QtyFirst,
        {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "2,500.00"}, {"เงินทอน", money(2500 - sum(b))}}, k);
  }
  {
    // Every row is in kilograms, with whole and fractional weights mixed: 700 + 495 + 400 + 360 +
    // 225 + 150 = 2,330, and 170 back from 2,500.
    const QList<Buy> b{{"เนื้อน่องลาย", 2.5, "kg", 280}, {"หมูสันคอ", 3, "kg", 165}, {"ลิ้นวัว", 1.25, "kg", 320},
                       {"เอ็นวัว", 2, "kg", 180},       {"กระดูกหมู", 5, "kg", 45}, {"ตีนไก่", 2, "kg", 75}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = 1.9, k.perspective = 0.04, k.paper = QColor(243, 235, 218);
    k.lightFrom = 0.66, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 62,
    k.fontFile = font("Sarabun_700Bold.ttf");
    set.add("butcher_block",
            {{"เขียงหมูเนื้อเฮียกวง", {}}, {"ตลาดมหานาค", {}}, {"เลขที่ HK-4418", {}}, {"วันที่ 18/10/2567", {}}, divider()}, b,
            Style::QtyUnitPrice,
            {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "2,500.00"}, {"เงินทอน", money(2500 - sum(b))}}, k);
  }
  {
    // Bottles, crates and packs on one bill: five crates at 720 make 3,600 of the 9,324 total.
    const QList<Buy> b{{"Rum", 2, "ขวด", 650},       {"Gin", 1, "ขวด", 890},  {"ไวน์แดง", 6, "ขวด", 420},
                       {"เบียร์ลาเกอร์", 5, "ลัง", 720}, {"น้ำลิ้นจี่", 4, "แพ็ค", 96}, {"Kombucha", 3, "แพ็ค", 210}};
    CameraLook k;
    // The wider paper goes with the longer divider(52) rows and the four columns below.
    k.dpi = 194, k.paperWidthMm = 125, k.rotationDeg = -1.0, k.perspective = 0.05, k.paper = QColor(242, 242, 236);
    k.lightFrom = 0.63, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 61,
    k.fontFile = font("Kanit_600SemiBold.ttf");
    // The column titles put the amount second, in the slot that holds the money in the footer
    // rows, before quantity and price. Prices include VAT, so the goods value is the total less
    // its 7/107 share: of 9,324.00, 609.98 is VAT and 8,714.02 is goods.
    set.add("drinks_depot",
            {{"บจก. สายธาราเครื่องดื่ม", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"เลขที่ SD-67-1019", {}},
             {"วันที่ 19/10/2567", {}},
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
    // Every quantity is 1, so unit price and line total are the same number, and a line that
    // prints only a total loses nothing. The sum is 492.
    const QList<Buy> b{{"น้ำมันมะพร้าว", 1, {}, 189}, {"มายองเนส", 1, {}, 79},   {"ซอสบาร์บีคิว", 1, {}, 65},
                       {"ผงพะโล้", 1, {}, 25},      {"ซอสเทอริยากิ", 1, {}, 89}, {"วาซาบิ", 1, {}, 45}};
    CameraLook k;
    k.dpi = 184, k.rotationDeg = -1.4, k.perspective = 0.04, k.paper = QColor(236, 238, 240);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 58,
    k.fontFile = font("Sarabun_500Medium.ttf");
    // No other look here sets this field.
    k.table = 0.03;
    // This slip and the deli importer's print the year as 2024, where the others use the Buddhist
    // year, 2024 + 543 = 2567. The VAT rows come after the payment and split the total without
    // adding to it: 459.81 + 32.19 = 492.00, with 508 in change.
    set.add("cash_carry_vat",
            {{"Siam Stockyard สาขา ลำลูกกา", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105561027743", {}},
             {"20/10/2024 09:48", {}},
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
    // Packets, bags and kilograms are mixed, so the unit has to be read line by line. The total is
    // 675.
    const QList<Buy> b{{"โป๊ยกั๊ก", 2, "ห่อ", 35}, {"อบเชย", 3, "ห่อ", 30},    {"กานพลู", 1, "ห่อ", 45},
                       {"ยี่หร่า", 2, "ถุง", 40},  {"เกาลัด", 1.5, "kg", 180}, {"เคย", 2, "kg", 60}};
    CameraLook k;
    k.dpi = 151, k.rotationDeg = 2.3, k.perspective = 0.03, k.paper = QColor(245, 237, 215);
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 67,
    k.fontFile = font("Kanit_700Bold.ttf");
    // The true given to money goes with the true passed last to set.add. No other receipt here
    // passes either, so keep the two in step.
    set.add("spice_shop_comma",
            {{"ร้านเต็กเฮงเครื่องเทศ", {}}, {"ถนนทรงวาด", {}}, {"เลขที่ TH-0582", {}}, {"วันที่ 21/10/2567", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"รวมเงิน", money(sum(b), true)}, {"เงินสด", money(sum(b), true)}}, k, true);
  }
  {
    // Rows with no unit stand beside rows in kilograms, and a quantity of 1.5 or 0.5 occurs only
    // with a unit. The eight lines come to 5,201.
    const QList<Buy> b{{"Couscous", 3, {}, 125}, {"Tahini", 2, {}, 265},       {"Quinoa", 1.5, "kg", 420},
                       {"Anchovy", 4, {}, 159},  {"Truffle Oil", 1, {}, 1250}, {"Pine Nuts", 0.5, "kg", 1680},
                       {"Fig", 2, "kg", 390},    {"Leek", 1, "kg", 160}};
    CameraLook k;
    k.dpi = 198, k.paperWidthMm = 120, k.rotationDeg = 0.5, k.perspective = 0.05, k.paper = QColor(244, 244, 238);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 63,
    k.fontFile = font("Kanit_400Regular.ttf");
    // The subtotal already includes the VAT and so equals the grand total. The 340.25 of VAT is
    // part of the 5,201 and must not be added again, unlike on the drinks depot's bill, whose
    // first row leaves it out.
    set.add("deli_importer",
            {{"Copperleaf Fine Foods Co., Ltd.", {}},
             {"TAX INVOICE / RECEIPT", {}},
             {"Invoice No: CF-241022", {}},
             {"Date 22/10/2024", {}},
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
    // 225 + 114 + 260 + 110 + 185 + 240 = 1,134, so 1,500 in cash leaves 366.
    const QList<Buy> b{{"ถุงร้อน", 5, {}, 45},     {"ถุงหิ้ว", 3, {}, 38},          {"กล่องโฟม", 4, {}, 65},
                       {"ช้อนพลาสติก", 2, {}, 55}, {"ฟิล์มถนอมอาหาร", 1, {}, 185}, {"ถุงมือยาง", 2, {}, 120}};
    CameraLook k;
    k.dpi = 166, k.rotationDeg = -0.6, k.perspective = 0.06, k.paper = QColor(240, 236, 222);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 7, k.jpegQuality = 60,
    k.fontFile = font("Sarabun_700Bold.ttf");
    set.add("pack_supply",
            {{"ร้านรุ่งเรืองบรรจุภัณฑ์", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/7315", {}}, {"วันที่ 23/10/2567", {}}, divider()}, b,
            Style::Numbered,
            {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"เงินสด", "1,500.00"}, {"เงินทอน", money(1500 - sum(b))}}, k);
  }
  {
    // As on the cash-and-carry slip, quantities are all 1, which makes each price its line total.
    // The five add up to 880, with 120 back from 1,000.
    const QList<Buy> b{{"ผงชานม", 1, {}, 240},
                       {"ไข่มุกบุก", 1, {}, 85},
                       {"ไซรัปแอปเปิ้ล", 1, {}, 175},
                       {"Passion Fruit Puree", 1, {}, 320},
                       {"ดอกอัญชัน", 1, {}, 60}};
    CameraLook k;
    k.dpi = 158, k.rotationDeg = 1.5, k.perspective = 0.05, k.paper = QColor(247, 239, 223);
    k.lightFrom = 1.0, k.lightTo = 0.66, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 65,
    k.fontFile = font("Kanit_500Medium.ttf");
    // The only receipt here in the NameTotal style; the cash-and-carry slip uses the variant with
    // VAT.
    set.add("tea_bar_supply",
            {{"ร้านน้องฝนวัตถุดิบชานม", {}}, {"บิลเงินสด", {}}, {"เลขที่ NF-0937", {}}, {"วันที่ 24/10/2567", {}}, divider()}, b,
            Style::NameTotal,
            {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "1,000.00"}, {"เงินทอน", money(1000 - sum(b))}}, k);
  }
  {
    // The only total here that is not a whole number: 105.75 + 126 + 69 + 612 + 100 = 1,012.75,
    // the fraction coming from 2.35 at 45.
    const QList<Buy> b{{"เผือก", 2.35, {}, 45},
                       {"ลองกอง", 1.80, {}, 70},
                       {"ละมุด", 1.15, {}, 60},
                       {"ทุเรียน", 3.40, {}, 180},
                       {"ลูกตาล", 1.25, {}, 80}};
    CameraLook k;
    k.dpi = 188, k.rotationDeg = -2.0, k.perspective = 0.04, k.paper = QColor(238, 234, 220);
    k.lightFrom = 0.65, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 69,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    // A short slip with no bill number, and with the payment row equal to the total, as at the
    // fish pier.
    set.add("orchard_stall", {{"แผงผลไม้สวนป้าบุญมี", {}}, {"ตลาดไท", {}}, {"25/10/2567 06:20", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  return set.receipts;
}

}  // namespace qvtest
