// What a full tax invoice says: seller and buyer lines, VAT figures, the
// amount in words, pages, and the cancelled lines left out.
#include <gtest/gtest.h>

#include "core/thai_baht_text_helper.h"
#include "receipts/tax_invoice_content.h"
#include "receipts/tax_invoice_page.h"
#include "receipts/tax_invoice_vat.h"

using namespace qv::receipts;

// Each seller field has its own chain of sources. With no seller data the receipt's brand_name,
// tax_id and phone are used, and with neither the name falls back to a general word for a shop.
// The branch type is compared without regard to case, an empty one means head office, and a branch
// without a number is shown as 00001.
TEST(TaxInvoiceSeller, ChainsTellAbsentFromEmpty) {
  struct Case {
    QVariantMap seller;
    QVariantMap receipt;
    QString nameTh, taxId, branch, address;
  } cases[] = {
      {.seller = {},
       .receipt = {},
       .nameTh = "ร้านค้า",
       .taxId = "",
       .branch = "สำนักงานใหญ่ (Head Office)",
       .address = ""},
      {.seller = {},
       .receipt = {{"brand_name", "ร้านป้า"}, {"tax_id", "111"}, {"phone", "02"}},
       .nameTh = "ร้านป้า",
       .taxId = "111",
       .branch = "สำนักงานใหญ่ (Head Office)",
       .address = "โทร. 02"},
      // An empty company name falls to the shop name; an empty tax id does not
      // fall to the receipt's.
      {.seller = {{"company_name", ""}, {"name", "ร้านเรา"}, {"tax_id", ""}},
       .receipt = {{"tax_id", "999"}},
       .nameTh = "ร้านเรา",
       .taxId = "",
       .branch = "สำนักงานใหญ่ (Head Office)",
       .address = ""},
      {.seller = {{"company", "บจก. ก"}, {"branch_type", "Head_Office"}, {"address", "ถนนหนึ่ง"}, {"phone", "081"}},
       .receipt = {},
       .nameTh = "บจก. ก",
       .taxId = "",
       .branch = "สำนักงานใหญ่ (Head Office)",
       .address = "ถนนหนึ่ง  โทร. 081"},
      {.seller = {{"branch_type", "branch"}, {"branch_number", "3"}},
       .receipt = {},
       .nameTh = "ร้านค้า",
       .taxId = "",
       .branch = "สาขาที่ 3 (Branch No. 3)",
       .address = ""},
      {.seller = {{"branch_type", "branch"}},
       .receipt = {},
       .nameTh = "ร้านค้า",
       .taxId = "",
       .branch = "สาขาที่ 00001 (Branch No. 00001)",
       .address = ""},
      {.seller = {{"branch_type", ""}},
       .receipt = {},
       .nameTh = "ร้านค้า",
       .taxId = "",
       .branch = "สำนักงานใหญ่ (Head Office)",
       .address = ""},
  };
  for (const Case& c : cases) {
    // The receipt is the first argument and the seller the second, the reverse of the order in
    // which the cases list them.
    const TaxInvoiceContent content(c.receipt, c.seller);
    EXPECT_EQ(content.getSellerNameTh(), c.nameTh);
    EXPECT_EQ(content.getSellerTaxId(), c.taxId);
    EXPECT_EQ(content.getSellerBranch(), c.branch);
    EXPECT_EQ(content.getSellerAddress(), c.address);
  }
  // An empty tax id is printed as a dash, so the line keeps its place on the page.
  EXPECT_EQ(invoice_text::sellerTaxIdLine(""), "เลขประจำตัวผู้เสียภาษี / Tax ID: -");
}

TEST(TaxInvoiceBuyer, JsonChainsAndPageLines) {
  // With no keys at all the buyer is a head office with branch number 00000.
  const BuyerTaxInfo absent = BuyerTaxInfo::fromJson({});
  EXPECT_TRUE(absent.isHeadOffice);
  EXPECT_EQ(absent.branchNumber, "00000");
  EXPECT_EQ(absent.name, "");
  // A key that is present but empty is kept as it is, so the branch number stays empty here and
  // does not become 00000.
  const BuyerTaxInfo odd =
      BuyerTaxInfo::fromJson({{"isHeadOffice", "true"}, {"branchNumber", ""}, {"name", QVariant()}});
  EXPECT_FALSE(odd.isHeadOffice);  // only the JSON true counts
  EXPECT_EQ(odd.branchNumber, "");
  BuyerTaxInfo b;
  b.name = "บริษัท \"ข\"";
  b.taxId = "0105550000001";
  b.isHeadOffice = false;
  b.branchNumber = "00002";
  b.email = "a@b.th";
  // Writing a buyer to JSON and reading it back must lose nothing, including the quotation marks
  // in the name.
  EXPECT_EQ(BuyerTaxInfo::fromJson(b.toJson()), b);
  // The text begins with the name and nameEn. QJsonObject sorts its keys, which would put
  // branchNumber before them, so the text has an order of its own that has to be kept.
  EXPECT_TRUE(b.toJsonText().startsWith("{\"name\":\"บริษัท \\\"ข\\\"\",\"nameEn\""));

  // The separators stay even when one part is missing: with only an email there are two spaces
  // before the dot, and with only a phone a blank remains at the end. With neither, the whole line
  // is empty.
  struct Line {
    QString phone, email, contact;
  } lines[] = {{.phone = "", .email = "a@b.th", .contact = "ติดต่อ:  • a@b.th"},
               {.phone = "081", .email = "", .contact = "ติดต่อ: 081 "},
               {.phone = "", .email = "", .contact = ""},
               {.phone = "081", .email = "x@y", .contact = "ติดต่อ: 081 • x@y"}};
  for (const Line& l : lines) {
    BuyerTaxInfo c;
    c.phone = l.phone;
    c.email = l.email;
    EXPECT_EQ(invoice_text::buyerContactLine(c), l.contact);
  }
  EXPECT_EQ(invoice_text::buyerTaxLine(b), "เลขผู้เสียภาษี: 0105550000001 (สาขา 00002)");
  // A buyer left at its defaults reads as a dash for the tax id and as the head office.
  EXPECT_EQ(invoice_text::buyerTaxLine(BuyerTaxInfo{}), "เลขผู้เสียภาษี: - (สำนักงานใหญ่)");
}

// One base of 100 goes through the three choices. Included takes the VAT out of the total, 100 × 7
// / 107 = 6.54, which leaves 93.46. Excluded adds 7 on top and gives 107. Switched off, it leaves
// the 100 alone.
TEST(TaxInvoiceVatFigures, BuyerBreakdownAndA4Breakdown) {
  struct Case {
    bool enabled;
    QString mode;
    double before, vat, total;
  } cases[] = {
      {.enabled = false, .mode = "included", .before = 100, .vat = 0, .total = 100},
      {.enabled = true, .mode = "included", .before = 93.45794392523365, .vat = 6.542056074766355, .total = 100},
      {.enabled = true, .mode = "excluded", .before = 100, .vat = 7.000000000000001, .total = 107}};
  for (const Case& c : cases) {
    const BuyerVatBreakdown b = TaxInvoiceVat::breakdown(100, {c.enabled, c.mode});
    EXPECT_DOUBLE_EQ(b.beforeVat, c.before) << c.mode.toStdString();
    EXPECT_DOUBLE_EQ(b.vatAmount, c.vat);
    EXPECT_DOUBLE_EQ(b.total, c.total);
    const QVariantMap done = TaxInvoiceVat::completed({{"total_amount", 100}}, {c.enabled, c.mode});
    // Switching VAT off is written as the mode "none" with a rate of 0, whatever mode was chosen
    // before.
    EXPECT_EQ(done.value("vat_mode").toString(), c.enabled ? c.mode : QString("none"));
    EXPECT_DOUBLE_EQ(done.value("vat_rate").toDouble(), c.enabled ? 7.0 : 0.0);
    // The A4 page reads the completed receipt and must show the same figures. For excluded it
    // keeps the 107 and does not add VAT a second time.
    const A4VatBreakdown a4 = TaxInvoiceContent(done).getVatBreakdown();
    EXPECT_DOUBLE_EQ(a4.total, c.total);
    EXPECT_DOUBLE_EQ(a4.beforeVat, c.before);
    EXPECT_DOUBLE_EQ(a4.vatAmount, c.vat);
  }
  // This receipt did not go through completed(), so its total of 107 is taken as the base: 107 ×
  // 0.07 = 7.49 is added, which makes 114.49. The result differs from the completed receipt above
  // although mode, rate and total are the same.
  const A4VatBreakdown ex =
      TaxInvoiceContent({{"vat_mode", "excluded"}, {"vat_rate", 7}, {"total_amount", 107}}).getVatBreakdown();
  EXPECT_DOUBLE_EQ(ex.vatAmount, 7.490000000000001);
  EXPECT_DOUBLE_EQ(ex.total, 114.49);
  EXPECT_EQ(ex.vatLabel, "ภาษีมูลค่าเพิ่ม 7% (VAT 7%):");
  // The rate may also arrive as text. The label shows decimals only where there are some: 7 but
  // 7.5.
  EXPECT_EQ(TaxInvoiceContent({{"vat_rate", "7.5"}, {"total_amount", 10}}).getVatBreakdown().vatLabel,
            "ภาษีมูลค่าเพิ่ม 7.5% (VAT 7.5%):");
  // A rate of 0 brings up the label for no VAT, even with no mode in the receipt.
  EXPECT_EQ(TaxInvoiceContent({{"vat_rate", 0}, {"total_amount", 10}}).getVatBreakdown().vatLabel,
            qv::receipts::TaxInvoiceContent::kNoVatLabel);
}

// A completed receipt can be completed again, with the same choice or another, without VAT piling
// up, because the raw total leads back to the first base.
TEST(TaxInvoiceVatFigures, ReopeningAfterExcludedKeepsTheBase) {
  const TaxInvoiceVatChoice excluded{true, "excluded"};
  const QVariantMap first = TaxInvoiceVat::completed({{"total_amount", 100}}, excluded);
  EXPECT_DOUBLE_EQ(first.value("total_amount").toDouble(), 107);
  const TaxInvoiceVatChoice again = TaxInvoiceVat::reopeningChoice(first);
  EXPECT_TRUE(again.enabled);
  EXPECT_EQ(again.mode, "excluded");
  // The total reads 107 by now, yet the base is still found as 100.
  EXPECT_DOUBLE_EQ(TaxInvoiceVat::rawTotal(first), 100);
  const QVariantMap second = TaxInvoiceVat::completed(first, again);
  EXPECT_DOUBLE_EQ(second.value("total_amount").toDouble(), 107);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent(second).getVatBreakdown().total, 107);
  // Going from excluded to included starts from the base too, so the total falls back to 100 and
  // does not stay at 107.
  const QVariantMap included = TaxInvoiceVat::completed(second, {true, "included"});
  EXPECT_DOUBLE_EQ(included.value("total_amount").toDouble(), 100);

  // The mode "none" outweighs a rate of 7 that is still in the receipt.
  const TaxInvoiceVatChoice none = TaxInvoiceVat::reopeningChoice({{"vat_mode", "none"}, {"vat_rate", 7}});
  EXPECT_FALSE(none.enabled);
  // A receipt that says nothing about VAT opens with VAT switched on and included.
  const TaxInvoiceVatChoice bare = TaxInvoiceVat::reopeningChoice({});
  EXPECT_TRUE(bare.enabled);
  EXPECT_EQ(bare.mode, "included");
}

TEST(TaxInvoiceVatFigures, RawTotalFromItemsWithoutCancelledLines) {
  const QVariantList items{QVariantMap{{"quantity", 2}, {"price", 50}, {"discount", 10}}, QVariantMap{{"price", 5}},
                           QVariantMap{{"price", 1000}, {"status", "CANCELLED"}}, QString("not a map")};
  // A total of 0 counts as not given, so the lines are summed: 2 × 50 − 10 = 90, plus 5 for the
  // line without a quantity, which counts as 1. The cancelled line of 1000 and the entry that is
  // not a map add nothing, which gives 95.
  EXPECT_DOUBLE_EQ(TaxInvoiceVat::rawTotal({{"total_amount", 0}, {"order_items", items}}), 95);
  EXPECT_DOUBLE_EQ(TaxInvoiceVat::rawTotal({}), 0);
  // The amount may also stand under "total" and be text.
  EXPECT_DOUBLE_EQ(TaxInvoiceVat::rawTotal({{"total", "12.5"}}), 12.5);
}

TEST(TaxInvoiceItems, CancelledLinesAreNeverCharged) {
  const QVariantList items{
      QVariantMap{{"product_name", "กาแฟ"}, {"quantity", 2}, {"price", 50}},
      QVariantMap{{"product_name", "เค้ก"}, {"quantity", 1}, {"price", 80}, {"status", "cancelled"}},
      QVariantMap{{"name", "ชา"}, {"qty", 1.5}, {"unit_price", 40}, {"discount", 0}}};
  // The lines use two sets of keys, such as quantity or qty and price or unit_price, and both have
  // to be read.
  const TaxInvoiceContent content({{"items", items}});
  const QList<QVariantMap> live = content.getItems();
  // getItems() has already dropped the cancelled cake, so the tea has moved up to index 1.
  ASSERT_EQ(live.size(), 2);
  EXPECT_EQ(TaxInvoiceContent::itemName(live[1]), "ชา");
  // A quantity keeps its fraction, as in 1.5, while a whole number is shown without a decimal
  // point.
  EXPECT_EQ(TaxInvoiceContent::quantityText(TaxInvoiceContent::itemQuantity(live[1])), "1.5");
  EXPECT_EQ(TaxInvoiceContent::quantityText(2.0), "2");
  EXPECT_EQ(TaxInvoiceContent::itemName({}), qv::receipts::TaxInvoiceContent::kDefaultItemName);
  // 2 × 50 + 1.5 × 40 = 160, without the 80 of the cancelled line. With no total in the receipt,
  // the total amount comes from the lines as well.
  EXPECT_DOUBLE_EQ(content.getSubtotal(), 160);
  EXPECT_DOUBLE_EQ(content.getTotalAmount(), 160);
}

// Every form a voided line takes on this device or from the server.
TEST(TaxInvoiceItems, EveryFormOfAVoidedLineIsLeftOut) {
  // Each case adds its keys to an otherwise normal line. Status words match in any letter case,
  // and a status that is present outweighs item_status, so "served" keeps the line. The flag must
  // be a real true and not the text "true", and a cancelled_at of blanks does not count.
  const struct {
    QVariantMap extra;
    bool voided;
  } cases[] = {{.extra = {{"status", "Cancelled"}}, .voided = true},
               {.extra = {{"status", "void"}}, .voided = true},
               {.extra = {{"item_status", "VOIDED"}}, .voided = true},
               {.extra = {{"itemStatus", "cancelled"}}, .voided = true},
               {.extra = {{"is_cancelled", true}}, .voided = true},
               {.extra = {{"isCancelled", true}}, .voided = true},
               {.extra = {{"cancelled_at", "2026-12-01T10:00:00Z"}}, .voided = true},
               {.extra = {{"cancelled_at", "   "}}, .voided = false},
               {.extra = {{"status", "served"}, {"item_status", "cancelled"}}, .voided = false},
               {.extra = {{"is_cancelled", "true"}}, .voided = false},
               {.extra = {}, .voided = false}};
  int row = 0;
  for (const auto& c : cases) {
    // The row number goes into the failure message, because the map of a case would be hard to
    // recognise there.
    ++row;
    QVariantMap line{{"product_name", "ข้าว"}, {"quantity", 1}, {"price", 60}};
    line.insert(c.extra);
    // The other line is plain and costs 15, so the sum is 15 when the tested line of 60 is left
    // out and 75 when it counts.
    const QVariantList items{QVariantMap{{"product_name", "น้ำ"}, {"price", 15}}, line};
    const TaxInvoiceContent content({{"items", items}});
    EXPECT_EQ(content.getItems().size(), c.voided ? 1 : 2) << "case " << row;
    // The raw total and the item list have to agree on what is voided, or the amount charged would
    // not match the printed lines.
    EXPECT_DOUBLE_EQ(TaxInvoiceVat::rawTotal({{"items", items}}), c.voided ? 15 : 75) << "case " << row;
  }
}

// A stored subtotal holds only while it agrees with the lines. A difference of 0.005 is passed
// over and the stored 200 is used, but lines of 180 win over a stored 200.
TEST(TaxInvoiceItems, SubtotalDiscountAndTotal) {
  const QVariantList sum200{QVariantMap{{"price", 200.005}}};
  const QVariantList sum180{QVariantMap{{"price", 180}}};
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"subtotal", 200}, {"items", sum200}}).getSubtotal(), 200);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"subtotal", 200}, {"items", sum180}}).getSubtotal(), 180);
  // With neither a subtotal nor lines, the total amount stands in.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"total_amount", 77}}).getSubtotal(), 77);
  // A discount may be stored with a minus sign; its size is what counts.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"total_discount", -20}}).getDiscount(), 20);
  const QVariantList disc{QVariantMap{{"discount", 5}}, QVariantMap{{"discount_amount", -3}}};
  // Without a discount on the receipt the lines are added up from either key, signs aside: 5 + 3 =
  // 8.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"items", disc}}).getDiscount(), 8);
  const QVariantList priced{QVariantMap{{"price", 100}, {"discount", 10}}};
  // A total of 0 is again treated as not given, and the line gives 100 − 10 = 90.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent({{"total_amount", 0}, {"items", priced}}).getTotalAmount(), 90);
}

// Lines as the POS stores them: the promotion's price beside the price before
// it, toppings apart. Each row shows the unit before the discount with its
// toppings, and the rows, the subtotal and the discount add up to what was paid.
TEST(TaxInvoiceItems, PosLinesWithAPromotionAndToppingsAddUpToThePayment) {
  const QVariantList items{
      QVariantMap{{"product_name", "ข้าวไข่เจียวหมูสับ"},
                  {"quantity", 1},
                  {"price", 40.5},
                  {"original_price", 45.0},
                  {"discount", 4.5},
                  {"toppings_snapshot", R"([{"name":"ไข่ดาว","price":10,"qty":1}])"}},
      QVariantMap{
          {"product_name", "อเมริกาโน่"}, {"quantity", 2}, {"price", 45}, {"original_price", 50.0}, {"discount", 5}},
      QVariantMap{{"product_name", "น้ำ"}, {"quantity", 1}, {"price", 15}, {"discount", 0}}};
  // The figures fit together: rows of 50.5, 90 and 15 make the 155.5 that was paid, and the
  // discounts of 4.5 and 10 make the 14.5 in total_discount.
  const TaxInvoiceContent content({{"total_amount", 155.5}, {"total_discount", 14.5}, {"items", items}});
  const QList<QVariantMap> live = content.getItems();
  ASSERT_EQ(live.size(), 3);
  // The unit price is the original 45 plus the topping of 10, which comes from a JSON text in the
  // line. Taking off the discount of 4.5 leaves the 50.5 paid, the same as 40.5 + 10.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemPrice(live[0]), 55);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemDiscount(live[0]), 4.5);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemAmount(live[0]), 50.5);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemPrice(live[1]), 50);
  // On a line with an original price the discount is counted for each unit, so 5 on two units is
  // 10, and 2 × 50 − 10 = 90.
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemDiscount(live[1]), 10);  // per unit, on two
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemAmount(live[1]), 90);
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::itemAmount(live[2]), 15);
  // The subtotal is taken before discounts: 55 + 100 + 15 = 170, and 170 − 14.5 gives the 155.5
  // paid.
  EXPECT_DOUBLE_EQ(content.getSubtotal(), 170);
  EXPECT_DOUBLE_EQ(content.getSubtotal() - content.getDiscount(), content.getTotalAmount());
  // Despite the similar name this sum is taken after the line discounts, so it matches the total
  // and not getSubtotal().
  EXPECT_DOUBLE_EQ(TaxInvoiceContent::calculateItemsSubtotal(live), content.getTotalAmount());
}

// A number from the receipt is used first and gets the prefix INV- unless it already begins with
// INV in any letter case; a leading # is dropped. In the cases here queue_no and receipt_no are
// each preferred to bill_no.
TEST(TaxInvoiceNumber, FromReceiptNumbersOrBuilt) {
  struct Case {
    QVariantMap receipt;
    QString expected;
  } cases[] = {{.receipt = {{"receipt_no", "#123"}}, .expected = "INV-123"},
               {.receipt = {{"receipt_no", "inv0042"}}, .expected = "INV0042"},
               {.receipt = {{"bill_no", "A-17"}, {"queue_no", "5"}}, .expected = "INV-5"},
               {.receipt = {{"bill_no", "1234567890123"}, {"receipt_no", "AB/12 3"}}, .expected = "INV-AB/12 3"}};
  for (const Case& c : cases) EXPECT_EQ(TaxInvoiceContent(c.receipt).getFormattedInvoiceNo(), c.expected);
  // The time is set in local time and handed over in UTC, so the date and the 10:30 expected below
  // hold in whatever time zone the test runs.
  const QDateTime day(QDate(2026, 12, 14), QTime(10, 30));
  const QString created = day.toUTC().toString(Qt::ISODate);
  // Without a receipt number one is built from the date as year, month and day, then the last four
  // characters of the order id in capitals.
  EXPECT_EQ(TaxInvoiceContent({{"created_at", created}, {"order_id", "3f2a9c1e-77b4-4d2a-9e1f-0c5d8a7b6e21"}})
                .getFormattedInvoiceNo(),
            "INV-261214-6E21");
  // Hyphens are removed from the id first, so "a-1" gives A1, shorter than four characters and not
  // padded. With no order id at all the ending is 0001.
  EXPECT_EQ(TaxInvoiceContent({{"created_at", created}, {"order_id", "a-1"}}).getFormattedInvoiceNo(), "INV-261214-A1");
  EXPECT_EQ(TaxInvoiceContent({{"created_at", created}}).getFormattedInvoiceNo(), "INV-261214-0001");
  EXPECT_EQ(TaxInvoiceContent({{"created_at", created}}).getFormattedDateOnly(), "14/12/2026");
  EXPECT_EQ(TaxInvoiceContent({{"created_at", created}}).getFormattedTimeOnly(), "10:30 น.");
  // The slash, the blank and the Thai letter each become an underscore, while letters, digits and
  // hyphens stay, so the number can serve in a file name.
  EXPECT_EQ(TaxInvoiceContent::fileSafe("INV-AB/12 3ก"), "INV-AB_12_3_");
}

// A missing payment method counts as cash, and a method without a label of its own is shown in
// capitals, so nothing paid in a new way goes blank.
TEST(TaxInvoiceLabels, PaymentAndCashier) {
  struct Case {
    QVariantMap receipt;
    QString payment;
  } cases[] = {{.receipt = {}, .payment = "เงินสด (CASH)"},
               {.receipt = {{"payment_method", "qr"}}, .payment = "พร้อมเพย์ (PromptPay QR)"},
               {.receipt = {{"paymentMethod", "credit_card"}}, .payment = "บัตรเครดิต (Credit Card)"},
               {.receipt = {{"payment_method", "transfer"}}, .payment = "โอนเงิน (Bank Transfer)"},
               {.receipt = {{"payment_method", "voucher"}}, .payment = "VOUCHER"}};
  for (const Case& c : cases) EXPECT_EQ(TaxInvoiceContent(c.receipt).getPaymentMethodLabel(), c.payment);
  EXPECT_EQ(TaxInvoiceContent({}).getCashierName(), qv::receipts::TaxInvoiceContent::kDefaultCashierName);
  // An empty cashier_name is taken as given and stops the search, so neither "cashier" nor the
  // default name is used. Only an absent key moves on.
  EXPECT_EQ(TaxInvoiceContent({{"cashier_name", ""}, {"cashier", "ก"}}).getCashierName(), "");
  EXPECT_EQ(TaxInvoiceContent({{"cashier", "ก"}}).getCashierName(), "ก");
}

// The last page has less room, as it holds 7 rows at most against 10 on the others. The table fits
// this rule: while 15 or more rows remain, a page takes 10; the rest fills one page up to 7 rows
// and is otherwise halved, the larger half first. So 18 gives 10, then 8 as 4 and 4. No rows still
// give one empty page.
TEST(TaxInvoicePages, ItemsPerPage) {
  struct Case {
    int items;
    QList<int> perPage;
  } cases[] = {{.items = 0, .perPage = {0}},
               {.items = 7, .perPage = {7}},
               {.items = 8, .perPage = {4, 4}},
               {.items = 9, .perPage = {5, 4}},
               {.items = 13, .perPage = {7, 6}},
               {.items = 14, .perPage = {7, 7}},
               {.items = 15, .perPage = {10, 5}},
               {.items = 17, .perPage = {10, 7}},
               {.items = 18, .perPage = {10, 4, 4}},
               {.items = 24, .perPage = {10, 7, 7}},
               {.items = 25, .perPage = {10, 10, 5}},
               {.items = 30, .perPage = {10, 10, 5, 5}},
               {.items = 35, .perPage = {10, 10, 10, 5}}};
  for (const Case& c : cases) {
    QList<QVariantMap> items;
    // At 10 a row, the running subtotal is ten times the number of rows printed so far.
    for (int i = 0; i < c.items; ++i) items << QVariantMap{{"price", 10}};
    const QList<A4InvoicePageData> pages = TaxInvoiceContent::paginateItems(items);
    QList<int> got;
    int first = 1;
    for (const A4InvoicePageData& p : pages) {
      got << int(p.items.size());
      // Row numbers carry on from page to page, so the first number is one more than the rows on
      // the pages before.
      EXPECT_EQ(p.firstItemNumber, first);
      EXPECT_EQ(p.pageCount, pages.size());
      EXPECT_EQ(p.isLastPage, p.pageIndex == pages.size() - 1);
      first += int(p.items.size());
      // first has already moved past this page, so first - 1 counts its rows as well: the running
      // subtotal includes the page it stands on.
      EXPECT_DOUBLE_EQ(p.runningSubtotal, 10.0 * (first - 1));
    }
    EXPECT_EQ(got, c.perPage) << c.items;
  }
}

TEST(TaxInvoiceWords, GrandTotalInThaiWords) {
  const TaxInvoiceContent content({{"total_amount", 1234.5}, {"vat_mode", "included"}, {"vat_rate", 7}});
  // The words are made from the total of the VAT breakdown, which for included VAT is the
  // receipt's own 1234.5.
  EXPECT_EQ(ThaiBahtTextHelper::toThaiBaht(content.getVatBreakdown().total), ThaiBahtTextHelper::toThaiBaht(1234.5));
  // In Thai a final 1 after a larger place has a word of its own, and an amount without satang
  // ends with the word for "exactly".
  EXPECT_EQ(ThaiBahtTextHelper::toThaiBaht(101), "หนึ่งร้อยเอ็ดบาทถ้วน");
  // Page indexes start at 0 while printed pages start at 1, so index 0 points on to page 2, and
  // the footer shows index 0 of one page as 1/1.
  EXPECT_EQ(invoice_text::continuedText(0), "(มีต่อหน้า 2 / Continued on Page 2)");
  EXPECT_EQ(invoice_text::footer(0, 1, QDateTime(QDate(2026, 1, 5), QTime(9, 7))),
            "เอกสารนี้ออกโดยระบบขายหน้าร้าน POS Quorvane • หน้า 1/1 • วันที่พิมพ์ 05/01/2026 09:07");
}
