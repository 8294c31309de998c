// Reading slip records: kinds, the lenient field readers, items, notes,
// totals, the store's tax data and the cashier.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonValue>
#include <optional>

#include "core/value_reader.h"
#include "printing/printer_service.h"
#include "slip_fixtures.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PrinterService;
using slips::record;

namespace {

// ------------------------------------------------------------------- kinds

struct KindCase {
  const char* name;
  const char* json;
  bool confirm, kitchen, paymentRequest, cancelled;
};

class SlipKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(SlipKinds, DecidesTheSlipKind) {
  const KindCase& c = GetParam();
  const QVariantMap r = record(c.json);
  EXPECT_EQ(PrinterService::isKitchenConfirmSlip(r), c.confirm);
  EXPECT_EQ(PrinterService::isKitchenTicket(r), c.kitchen);
  EXPECT_EQ(PrinterService::isPaymentRequest(r), c.paymentRequest);
  EXPECT_EQ(PrinterService::isReceiptCancelled(r), c.cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SlipKinds,
    ::testing::Values(
        KindCase{"items_without_payment_are_for_the_kitchen", R"({"items":[{"name":"ชา"}]})", false, true, false,
                 false},
        KindCase{"a_payment_method_makes_a_receipt", R"({"items":[{"name":"ชา"}],"payment_method":"CASH"})", false,
                 false, false, false},
        KindCase{"a_received_zero_is_a_payment_trace", R"({"received_amount":0})", false, false, false, false},
        KindCase{"a_null_text_is_no_payment_trace", R"({"paymentMethod":"null","change_amount":""})", false, true,
                 false, false},
        KindCase{"confirm_wins_over_the_kitchen_flag",
                 R"({"receipt_type":"kitchen_confirm","is_kitchen_ticket":true,"status":"cancelled"})", true, false,
                 false, false},
        KindCase{"payment_request_wins_over_the_kitchen_flag",
                 R"({"receipt_type":"payment_request","is_kitchen_ticket":true})", false, false, true, false},
        KindCase{"a_text_true_is_no_flag", R"({"is_kitchen_ticket":"true","payment_method":"CASH"})", false, false,
                 false, false},
        KindCase{"kind_order_in_capitals", R"({"type":"ORDER","payment_method":"CASH"})", false, true, false, false},
        KindCase{"kind_sale_without_payment", R"({"receiptType":"sale"})", false, false, false, false},
        KindCase{"the_first_kind_key_wins", R"({"receipt_type":"receipt","type":"kitchen"})", false, false, false,
                 false},
        KindCase{"cancelled_flag", R"({"isCancelled":true,"payment_method":"CASH"})", false, false, false, true},
        KindCase{"status_voided", R"({"order_status":"Voided","payment_method":"CASH"})", false, false, false, true},
        KindCase{"payment_method_void", R"({"paymentMethod":"void"})", false, false, false, true},
        KindCase{"cancelled_as_text_is_no_flag", R"({"is_cancelled":"true","payment_method":"CASH"})", false, false,
                 false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- readers

TEST(SlipReaders, NumbersStopAtTheFirstNumberAndParseTextWithoutCommas) {
  struct Case {
    const char* json;
    double expected;
  } cases[] = {
      {R"({"total_amount":0,"totalAmount":150})", 0},
      {R"({"total_amount":"1,234.50"})", 1234.5},
      {R"({"total_amount":"฿10","totalAmount":"12.25"})", 12.25},
      {R"({"total_amount":"null","totalAmount":"  ","payable_amount":"-3"})", -3},
      {R"({"total_amount":true,"totalAmount":"4"})", 4},
      {R"({"total_amount":{"v":1},"totalAmount":[1]})", 0},
      {R"({})", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(PrinterService::firstDouble(record(c.json), {"total_amount", "totalAmount", "payable_amount"}),
                     c.expected)
        << c.json;
}

TEST(SlipReaders, WholeNumbersCutRealsAndParseOnlyIntegerText) {
  struct Case {
    const char* json;
    int expected;
  } cases[] = {
      {R"({"quantity":"1,000"})", 1},          // a thousands separator does not parse: default 1
      {R"({"quantity":"2.5","qty":"3"})", 3},  // a decimal point does not parse: next key
      {R"({"quantity":2.9})", 2},
      {R"({"quantity":-2.9})", -2},
      {R"({"quantity":0,"qty":5})", 0},
      {R"({"quantity":" 7 "})", 7},
      {R"({"quantity":"abc","qty":null,"amount":"4"})", 4},
      {R"({})", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrinterService::firstInt(record(c.json), {"quantity", "qty", "amount"}), c.expected) << c.json;
}

// Counts as written, the way the printer settings columns, the store's
// printer config and a slip's feed lines are read (read::wholeInt): a whole
// number however it is held, never a real cut to one.
TEST(SlipReaders, CountsAsWritten) {
  const struct {
    QVariant value;
    std::optional<int> expected;
  } cases[] = {
      {QStringLiteral(" 7 "), 7},
      {3, 3},
      {3.0, 3},
      {QVariant::fromValue(QJsonValue(3)), 3},
      {QStringLiteral("-2"), -2},
      {QStringLiteral("3.0"), std::nullopt},
      {2.5, std::nullopt},
      {QStringLiteral("1,000"), std::nullopt},
      {1e10, std::nullopt},
      {true, std::nullopt},
      {QStringLiteral("null"), std::nullopt},
      {QVariant(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::read::wholeInt(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(SlipReaders, TextSkipsEmptyAndNullAndKeepsTheDefaultAsGiven) {
  const QVariantMap r = record(R"({"a":"  NULL ","b":"   ","c":"  ok  ","n":12.0})");
  EXPECT_EQ(PrinterService::firstText(r, {"a", "b", "c"}), "ok");
  EXPECT_EQ(PrinterService::firstText(r, {"a", "b"}, " fallback "), " fallback ");
  EXPECT_EQ(PrinterService::firstText(r, {"n"}), "12");
  EXPECT_EQ(PrinterService::text(QVariant()), "");
  EXPECT_EQ(PrinterService::text(QString("null")), "");
}

TEST(SlipReaders, AFlagIsOnlyTheBooleanTrue) {
  EXPECT_TRUE(PrinterService::firstFlag(record(R"({"x":false,"y":true})"), {"x", "y"}));
  EXPECT_FALSE(PrinterService::firstFlag(record(R"({"x":"true","y":1})"), {"x", "y"}));
}

TEST(SlipReaders, CopyNumbersAreAbsentWhenNotWholeNumbers) {
  EXPECT_EQ(PrinterService::optionalInt(record(R"({"copy_index":2})"), "copy_index"), 2);
  EXPECT_EQ(PrinterService::optionalInt(record(R"({"copy_index":"2"})"), "copy_index"), 2);
  EXPECT_EQ(PrinterService::optionalInt(record(R"({"copy_index":"second"})"), "copy_index"), std::nullopt);
  EXPECT_EQ(PrinterService::optionalInt(record(R"({"copy_index":true})"), "copy_index"), std::nullopt);
  EXPECT_EQ(PrinterService::optionalInt(record(R"({})"), "copy_index"), std::nullopt);
}

// ------------------------------------------------------------------- items

TEST(SlipItems, CancelledItemsAreDroppedUnlessEveryOneOfAVoidedBillIs) {
  struct Case {
    const char* json;
    QStringList names;
  } cases[] = {
      {R"({"payment_method":"CASH","items":[{"name":"A"},{"name":"B","status":"cancelled"}]})", {"A"}},
      {R"({"status":"void","items":[{"name":"A"},{"name":"B","is_cancelled":true}]})", {"A"}},
      {R"({"status":"void","items":[{"name":"A","itemStatus":"VOID"},{"name":"B","cancelled_at":"2025-01-01"}]})",
       {"A", "B"}},
      {R"({"payment_method":"CASH","items":[{"name":"A","cancelled_at":"  "},{"name":"B","cancelled_at":"x"}]})",
       {"A"}},
      {R"({"payment_method":"CASH","items":[{"name":"A","status":"cancelled"}]})", {}},
      {R"({"order_items":[{"name":"From order items"}]})", {"From order items"}},
      {R"({"items":null,"order_items":[{"name":"Null items fall back"}]})", {"Null items fall back"}},
      {R"({"items":"[{\"name\":\"text\"}]","order_items":[{"name":"X"}]})", {}},
      {R"({"items":[1,"two",{"title":"Kept"},[3]]})", {"Kept"}},
  };
  for (const auto& c : cases) {
    QStringList names;
    for (const auto& item : PrinterService::items(record(c.json))) names << item.name;
    EXPECT_EQ(names, c.names) << c.json;
  }
}

TEST(SlipItems, LineTotalsDiscountsAndPromotions) {
  struct Case {
    const char* item;
    int quantity;
    double lineTotal, discount;
  } cases[] = {
      {R"({"qty":2,"price":80,"original_price":100,"discount":5})", 2, 160, 40},
      {R"({"qty":3,"price":"25"})", 3, 75, 0},
      {R"({"qty":1,"price":50,"total_price":"1,050.00"})", 1, 1050, 0},
      {R"({"qty":2,"price":45,"promotion_snapshot":{"savedAmount":5}})", 2, 90, 10},
      {R"({"qty":2,"price":45,"promotion_snapshot":"{\"saved_amount\":5,\"originalPrice\":50}"})", 2, 90, 10},
      {R"({"qty":2,"price":45,"discount":3,"promotion_snapshot":{"savedAmount":5}})", 2, 90, 3},
      {R"({"qty":1,"price":45,"promotion_snapshot":"not json"})", 1, 45, 0},
      {R"({"qty":1,"price":45,"promotion_snapshot":"{}","discount":"-2"})", 1, 45, -2},
      {R"({"qty":1,"price":0,"original_price":10})", 1, 0, 0},
  };
  for (const auto& c : cases) {
    const QString json = QStringLiteral(R"({"items":[%1]})").arg(QString::fromUtf8(c.item));
    const auto items = PrinterService::items(record(json.toUtf8().constData()));
    ASSERT_EQ(items.size(), 1) << c.item;
    EXPECT_EQ(items[0].quantity, c.quantity) << c.item;
    EXPECT_DOUBLE_EQ(items[0].lineTotal, c.lineTotal) << c.item;
    EXPECT_DOUBLE_EQ(items[0].discount, c.discount) << c.item;
  }
}

TEST(SlipItems, NamesVariantsNotesAndToppings) {
  const auto items = PrinterService::items(record(R"({"items":[
      {"productName":"ลาเต้","size":"special","notes":"ความหวาน: หวานน้อย",
       "toppings_snapshot":"[{\"name\":\"ไข่มุก\",\"qty\":2},5]"},
      {"toppings":[{"topping_name":"วิป"}]},
      {"toppings_snapshot":"{broken","toppings":[{"name":"ignored"}]}
  ]})"));
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].name, "ลาเต้");
  EXPECT_EQ(items[0].variant, "special");
  EXPECT_EQ(items[0].note.options, QStringList{"หวานน้อย"});
  ASSERT_EQ(items[0].toppings.size(), 1);
  EXPECT_EQ(items[0].toppings[0].value("name").toString(), "ไข่มุก");
  EXPECT_EQ(items[1].name, "รายการ");
  ASSERT_EQ(items[1].toppings.size(), 1);
  EXPECT_TRUE(items[2].toppings.isEmpty());
}

TEST(SlipNotes, ParsesOptionsAndFreeText) {
  struct Case {
    const char* note;
    QStringList options;
    const char* text;
  } cases[] = {
      {"", {}, ""},
      {"   ", {}, ""},
      {"[ความหวาน: หวานน้อย | น้ำแข็ง: น้อย] ไม่ใส่หลอด", {"หวานน้อย", "น้อย"}, "ไม่ใส่หลอด"},
      {"ท็อปปิ้ง: ไข่มุก, วุ้น", {"ไข่มุก", "วุ้น"}, ""},
      {"ความหวาน: ปกติ | น้ำแข็ง: เยอะ", {"ปกติ", "เยอะ"}, ""},
      {"ไม่ใส่ผัก", {}, "ไม่ใส่ผัก"},
      {"เวลา: 10:30\nส่งหน้าร้าน", {}, "เวลา: 10:30\nส่งหน้าร้าน"},
      {"ขนาด: ใหญ่ | รีบ", {}, "ขนาด: ใหญ่ | รีบ"},
      {"[พิเศษ, ไข่ดาว] ", {"พิเศษ", "ไข่ดาว"}, ""},
      {"[a: | b: x,, y]", {"x", "y"}, ""},
  };
  for (const auto& c : cases) {
    const qv::ParsedNote n = PrinterService::parseNote(QString::fromUtf8(c.note));
    EXPECT_EQ(n.options, c.options) << c.note;
    EXPECT_EQ(n.text, QString::fromUtf8(c.text)) << c.note;
  }
}

// ------------------------------------------------------------------ totals

TEST(SlipTotals, SubtotalFollowsTheItemsWhenTheyDiffer) {
  struct Case {
    const char* json;
    double subtotal, discount, total;
  } cases[] = {
      // items gross 120 beats a stored 100
      {R"({"subtotal":100,"items":[{"price":60,"qty":2}]})", 120, 0, 120},
      // a difference of a hundredth or less keeps the stored one
      {R"({"subtotal":100,"items":[{"total_price":100.005}]})", 100, 0, 100},
      // no subtotal: the items' gross, discounts included
      {R"({"items":[{"price":80,"qty":2,"original_price":100}]})", 200, 40, 160},
      // a stored 0 total ends the search: derived from subtotal minus the discount
      {R"({"subtotal":150,"discount":-10,"total_amount":0,"totalAmount":150})", 150, 10, 140},
      {R"({"subtotal":"1,234.50","total_amount":"1,200.00"})", 1234.5, 0, 1200},
  };
  for (const auto& c : cases) {
    const QVariantMap r = record(c.json);
    const qv::ReceiptTotals t = PrinterService::totals(r, PrinterService::items(r), false);
    EXPECT_NEAR(t.subtotal, c.subtotal, 1e-9) << c.json;
    EXPECT_NEAR(t.discount, c.discount, 1e-9) << c.json;
    EXPECT_NEAR(t.total, c.total, 1e-9) << c.json;
  }
}

TEST(SlipTotals, VatIsDerivedFromRateAndMode) {
  struct Case {
    const char* json;
    bool storeHasTaxId;
    double rate;
    const char* mode;
    double beforeVat, vat, total;
  } cases[] = {
      {R"({"total_amount":107})", true, 7, "included", 100, 7, 107},
      {R"({"total_amount":107,"tax_id":"0105555000000"})", false, 7, "included", 100, 7, 107},
      {R"({"total_amount":100,"vat_rate":7,"vat_mode":"excluded"})", false, 7, "excluded", 100, 7, 107},
      {R"({"total_amount":107,"vat_rate":7,"vat_mode":"EXCLUDED","vat_amount":7,"subtotal_before_vat":100})", false, 7,
       "excluded", 100, 7, 107},
      {R"({"total_amount":100})", false, 0, "none", 0, 0, 100},
      {R"({"total_amount":100,"vat_rate":7,"vat_mode":"other"})", false, 7, "other", 0, 0, 100},
      {R"({"total_amount":100,"vat_rate":-7,"vat_mode":"excluded"})", false, 0, "excluded", 100, 0, 100},
      {R"({"total_amount":107,"vat_rate":-7})", true, 7, "included", 100, 7, 107},
  };
  for (const auto& c : cases) {
    const QVariantMap r = record(c.json);
    const qv::ReceiptTotals t = PrinterService::totals(r, {}, c.storeHasTaxId);
    EXPECT_NEAR(t.vatRate, c.rate, 1e-9) << c.json;
    EXPECT_EQ(t.vatMode, QString(c.mode)) << c.json;
    EXPECT_NEAR(t.subtotalBeforeVat, c.beforeVat, 1e-9) << c.json;
    EXPECT_NEAR(t.vatAmount, c.vat, 1e-9) << c.json;
    EXPECT_NEAR(t.total, c.total, 1e-9) << c.json;
  }
}

// --------------------------------------------------------- store and people

class StoreTaxInfo : public ::testing::Test {
 protected:
  void SetUp() override { slips::clearStorePrefs({"b1", ""}); }
  void TearDown() override { slips::clearStorePrefs({"b1", ""}); }
  static qv::BrandTaxInfo load(const QString& brand, const char* json) {
    return qvtest::await(PrinterService::loadBrandTaxInfo(brand, record(json)));
  }
};

TEST_F(StoreTaxInfo, DefaultsForAStoreWithNothingStored) {
  const auto info = load("b1", "{}");
  EXPECT_EQ(info.name, qv::BrandTaxInfo::kDefaultName);
  EXPECT_TRUE(info.isHeadOffice);
  EXPECT_EQ(info.branchNumber, "00000");
  EXPECT_FALSE(info.hasTaxId());
}

TEST_F(StoreTaxInfo, ABranchWithoutANumberIsBranchOne) {
  const auto info = load("b1", R"({"branch_type":"branch"})");
  EXPECT_FALSE(info.isHeadOffice);
  EXPECT_EQ(info.branchNumber, "00001");
  slips::cacheStoreRecord("b1", R"({"config":{"branch_type":"Branch","branch_number":"  "}})");
  EXPECT_EQ(load("b1", "{}").branchNumber, "00001");
  slips::cacheStoreRecord("b1", R"({"branch_type":"head"})");
  EXPECT_EQ(load("b1", "{}").branchNumber, "00000");
}

TEST_F(StoreTaxInfo, RecordThenConfigThenTopLevelThenPreferences) {
  slips::cacheStoreRecord("b1", R"({"name":"ร้านบน","brand_name":"ไม่ใช้","tax_id":"TOP","company_name":"บจก. บน",
      "address":"ที่อยู่บน","phone":"02-000","config":{"tax_id":" CFG ","company_name":"บจก. ตั้งค่า",
      "address":"ที่อยู่ตั้งค่า","phone":"09-999","branch_type":"branch","branch_number":"00007"}})");
  qv::PreferenceStore::instance().setString("brand_tax_id_b1", "PREF");
  auto info = load("b1", "{}");
  EXPECT_EQ(info.name, "ร้านบน");
  EXPECT_EQ(info.taxId, "CFG");
  EXPECT_EQ(info.companyName, "บจก. ตั้งค่า");
  EXPECT_EQ(info.address, "ที่อยู่บน");  // the top level comes first for the address
  EXPECT_EQ(info.phone, "02-000");
  EXPECT_EQ(info.branchNumber, "00007");
  EXPECT_FALSE(info.isHeadOffice);

  info = load("b1", R"({"store_name":"จากบิล","taxId":"REC","companyName":"บจก. บิล","store_address":"บิล",
      "store_phone":"1","branchType":"head_office","branch_number":"  "})");
  EXPECT_EQ(info.name, "จากบิล");
  EXPECT_EQ(info.taxId, "REC");
  EXPECT_EQ(info.companyName, "บจก. บิล");
  EXPECT_EQ(info.address, "บิล");
  EXPECT_EQ(info.phone, "1");
  EXPECT_TRUE(info.isHeadOffice);
  EXPECT_EQ(info.branchNumber, "00007");  // a blank record value does not win

  // A stored empty text ends the chain before the preference.
  slips::cacheStoreRecord("b1", R"({"config":{"tax_id":""}})");
  EXPECT_EQ(load("b1", "{}").taxId, "");
  slips::cacheStoreRecord("b1", R"({"brand_name":"ชื่อรอง"})");
  info = load("b1", "{}");
  EXPECT_EQ(info.name, "ชื่อรอง");
  EXPECT_EQ(info.taxId, "PREF");
}

TEST_F(StoreTaxInfo, ABrokenCachedRecordCountsAsEmpty) {
  qv::PreferenceStore::instance().setString("brand_address_b1", "ที่อยู่จากตั้งค่า");
  for (const char* cached : {"{not json", "[1,2]", R"({"config":"plain text"})"}) {
    slips::cacheStoreRecord("b1", cached);
    const auto info = load("b1", "{}");
    EXPECT_EQ(info.name, qv::BrandTaxInfo::kDefaultName) << cached;
    EXPECT_EQ(info.address, "ที่อยู่จากตั้งค่า") << cached;
  }
}

TEST_F(StoreTaxInfo, NoStoreIdReadsNoCachedRecord) {
  slips::cacheStoreRecord("", R"({"name":"ไม่ควรอ่าน"})");
  EXPECT_EQ(load("", "{}").name, qv::BrandTaxInfo::kDefaultName);
}

TEST(SlipPeople, CashierName) {
  struct Case {
    const char* json;
    const char* name;
  } cases[] = {
      {R"({"cashier_name":"สมชาย"})", "สมชาย"},
      {R"({"cashierName":"SYSTEM"})", "พนักงาน"},
      {R"({"cashier":{"full_name":"","name":"สมหญิง"}})", "สมหญิง"},
      {R"({"cashier":{"full_name":"ชื่อเต็ม","name":"ชื่อ"}})", "ชื่อเต็ม"},
      {R"({"cashier":{}})", "พนักงาน"},
      {R"({"cashier":"  แก้ว "})", "แก้ว"},
      {R"({"cashier":"system"})", "พนักงาน"},
      {R"({})", "พนักงาน"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrinterService::cashierName(record(c.json)), QString::fromUtf8(c.name)) << c.json;
}

TEST(SlipPeople, WalkInOrTableBill) {
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table_label":"WALK-IN "})"))));
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table_label":"  "})"))));
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({})"))));
  EXPECT_TRUE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table":"A3"})"))));
}

TEST(SlipPeople, SlipDateIsLocalTimeOrNow) {
  qvtest::FakeTimeSource clock;
  qv::setTimeSource(&clock);
  const QDateTime utc(QDate(2025, 3, 9), QTime(7, 5), Qt::UTC);
  EXPECT_EQ(PrinterService::slipDate(record(R"({"created_at":"2025-03-09T07:05:00Z"})")), utc.toLocalTime());
  EXPECT_EQ(PrinterService::slipDate(record(R"({"paidAt":"2025-03-09 07:05:00.123456+00:00"})")).toUTC(),
            utc.addMSecs(123));
  EXPECT_EQ(PrinterService::slipDate(record(R"({"date":"yesterday"})")).toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_EQ(PrinterService::slipDate(record(R"({})")).toMSecsSinceEpoch(), clock.nowMs());
  qv::setTimeSource(nullptr);
}

}  // namespace
