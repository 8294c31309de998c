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
  // Becomes the last part of the gtest test name through the lambda at the end of the table, so it
  // has to be unique among the rows and made of ASCII letters, digits and underscores.
  const char* name;
  const char* json;
  // The four expected answers, one for each predicate of PrinterService. All four false means an
  // ordinary receipt that is not cancelled, which is what a bill with items and payment_method
  // CASH gives.
  bool confirm, kitchen, paymentRequest, cancelled;
};

class SlipKinds : public ::testing::TestWithParam<KindCase> {};

// Puts the same record to all four predicates, so a row shows both which kind is chosen and which
// others give way. The confirm row carries a kitchen flag and a cancelled status as well, and
// still expects true from isKitchenConfirmSlip alone.
TEST_P(SlipKinds, DecidesTheSlipKind) {
  const KindCase& c = GetParam();
  const QVariantMap r = record(c.json);
  EXPECT_EQ(PrinterService::isKitchenConfirmSlip(r), c.confirm);
  EXPECT_EQ(PrinterService::isKitchenTicket(r), c.kitchen);
  EXPECT_EQ(PrinterService::isPaymentRequest(r), c.paymentRequest);
  EXPECT_EQ(PrinterService::isReceiptCancelled(r), c.cancelled);
}

// A named type decides before any guess from payment: ORDER with CASH is still a kitchen ticket,
// and sale without payment is not one. With no type and no flag, a payment trace decides;
// received_amount 0 counts as a trace, while an empty text or the text "null" does not.
// Cancellation can come from a boolean flag, a status text or a void payment method, and letter
// case does not matter for the type or status texts used here.
INSTANTIATE_TEST_SUITE_P(
    Records, SlipKinds,
    ::testing::Values(KindCase{.name = "items_without_payment_are_for_the_kitchen",
                               .json = R"({"items":[{"name":"ชา"}]})",
                               .confirm = false,
                               .kitchen = true,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "a_payment_method_makes_a_receipt",
                               .json = R"({"items":[{"name":"ชา"}],"payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "a_received_zero_is_a_payment_trace",
                               .json = R"({"received_amount":0})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "a_null_text_is_no_payment_trace",
                               .json = R"({"paymentMethod":"null","change_amount":""})",
                               .confirm = false,
                               .kitchen = true,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{
                          .name = "confirm_wins_over_the_kitchen_flag",
                          .json = R"({"receipt_type":"kitchen_confirm","is_kitchen_ticket":true,"status":"cancelled"})",
                          .confirm = true,
                          .kitchen = false,
                          .paymentRequest = false,
                          .cancelled = false},
                      KindCase{.name = "payment_request_wins_over_the_kitchen_flag",
                               .json = R"({"receipt_type":"payment_request","is_kitchen_ticket":true})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = true,
                               .cancelled = false},
                      KindCase{.name = "a_text_true_is_no_flag",
                               .json = R"({"is_kitchen_ticket":"true","payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "kind_order_in_capitals",
                               .json = R"({"type":"ORDER","payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = true,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "kind_sale_without_payment",
                               .json = R"({"receiptType":"sale"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "the_first_kind_key_wins",
                               .json = R"({"receipt_type":"receipt","type":"kitchen"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false},
                      KindCase{.name = "cancelled_flag",
                               .json = R"({"isCancelled":true,"payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = true},
                      KindCase{.name = "status_voided",
                               .json = R"({"order_status":"Voided","payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = true},
                      KindCase{.name = "payment_method_void",
                               .json = R"({"paymentMethod":"void"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = true},
                      KindCase{.name = "cancelled_as_text_is_no_flag",
                               .json = R"({"is_cancelled":"true","payment_method":"CASH"})",
                               .confirm = false,
                               .kitchen = false,
                               .paymentRequest = false,
                               .cancelled = false}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- readers

TEST(SlipReaders, NumbersStopAtTheFirstNumberAndParseTextWithoutCommas) {
  // Each row is read with the same three keys, tried in the order total_amount, totalAmount,
  // payable_amount. The order of keys inside the JSON text plays no part.
  struct Case {
    const char* json;
    // 0 stands both for a stored zero and for a record without a usable number; firstDouble does
    // not tell the two apart.
    double expected;
  } cases[] = {
      {.json = R"({"total_amount":0,"totalAmount":150})", .expected = 0},
      {.json = R"({"total_amount":"1,234.50"})", .expected = 1234.5},
      {.json = R"({"total_amount":"฿10","totalAmount":"12.25"})", .expected = 12.25},
      {.json = R"({"total_amount":"null","totalAmount":"  ","payable_amount":"-3"})", .expected = -3},
      {.json = R"({"total_amount":true,"totalAmount":"4"})", .expected = 4},
      {.json = R"({"total_amount":{"v":1},"totalAmount":[1]})", .expected = 0},
      {.json = R"({})", .expected = 0},
  };
  // A real number ends the search even when it is 0, so the 150 under the second key is not
  // reached. Text loses its commas first: "1,234.50" gives 1234.5. Text that still does not parse,
  // such as one with a currency sign, passes the search on, as do blanks, "null", booleans, maps
  // and lists. In the fourth row two keys are passed over and the third gives -3.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(PrinterService::firstDouble(record(c.json), {"total_amount", "totalAmount", "payable_amount"}),
                     c.expected)
        << c.json;
}

// Differs from firstDouble in two ways that matter to callers: commas are not removed from text,
// and the answer without a usable key is 1 instead of 0, so an item without a quantity counts as
// one piece.
TEST(SlipReaders, WholeNumbersCutRealsAndParseOnlyIntegerText) {
  struct Case {
    const char* json;
    int expected;
  } cases[] = {
      {.json = R"({"quantity":"1,000"})", .expected = 1},          // a thousands separator does not parse: default 1
      {.json = R"({"quantity":"2.5","qty":"3"})", .expected = 3},  // a decimal point does not parse: next key
      {.json = R"({"quantity":2.9})", .expected = 2},
      {.json = R"({"quantity":-2.9})", .expected = -2},
      {.json = R"({"quantity":0,"qty":5})", .expected = 0},
      {.json = R"({"quantity":" 7 "})", .expected = 7},
      {.json = R"({"quantity":"abc","qty":null,"amount":"4"})", .expected = 4},
      {.json = R"({})", .expected = 1},
  };
  // Held numbers and text follow different rules. The number 2.9 is cut towards zero to 2, and
  // -2.9 to -2, but the text "2.5" is refused and the search goes on to qty. A stored 0 is an
  // answer and stops the search before the 5. Spaces around the digits of a text do no harm.
  for (const auto& c : cases)
    EXPECT_EQ(PrinterService::firstInt(record(c.json), {"quantity", "qty", "amount"}), c.expected) << c.json;
}

// Counts as written, the way the printer settings columns, the store's
// printer config and a slip's feed lines are read (read::wholeInt): a whole
// number however it is held, never a real cut to one.
TEST(SlipReaders, CountsAsWritten) {
  const struct {
    // A QVariant instead of JSON text, because the same count can arrive as an int, a double, a
    // QJsonValue or a text, depending on where it was stored.
    QVariant value;
    // An empty optional means there is no count. That keeps it apart from a count of 0, so a
    // caller can choose its own default.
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
  // The real 3.0 passes because nothing is lost in making it 3, while 2.5 would have to be cut and
  // is refused. Text has to be a plain integer, so "3.0" and "1,000" both fail. 1e10 is whole but
  // does not fit a 32-bit int, and true is not taken as 1.
  for (const auto& c : cases) EXPECT_EQ(qv::read::wholeInt(c.value), c.expected) << c.value.toString().toStdString();
}

// Text is trimmed before it is judged, so "  NULL " and "   " both count as absent and the search
// goes on to c, which comes back as "ok". The same rule holds for the single value reader, text().
TEST(SlipReaders, TextSkipsEmptyAndNullAndKeepsTheDefaultAsGiven) {
  const QVariantMap r = record(R"({"a":"  NULL ","b":"   ","c":"  ok  ","n":12.0})");
  EXPECT_EQ(PrinterService::firstText(r, {"a", "b", "c"}), "ok");
  // The fallback is handed back untouched, with its spaces, unlike a value found in the record.
  EXPECT_EQ(PrinterService::firstText(r, {"a", "b"}, " fallback "), " fallback ");
  // JSON has one number type, so 12.0 has to come out without a decimal part when it is used as
  // text.
  EXPECT_EQ(PrinterService::firstText(r, {"n"}), "12");
  EXPECT_EQ(PrinterService::text(QVariant()), "");
  EXPECT_EQ(PrinterService::text(QString("null")), "");
}

// A false value does not end the search: x is false here and y still gives true. The text "true"
// and the number 1 are refused, although QVariant's own toBool would accept both.
TEST(SlipReaders, AFlagIsOnlyTheBooleanTrue) {
  EXPECT_TRUE(PrinterService::firstFlag(record(R"({"x":false,"y":true})"), {"x", "y"}));
  EXPECT_FALSE(PrinterService::firstFlag(record(R"({"x":"true","y":1})"), {"x", "y"}));
}

// Integer text counts as a number here, so 2 and "2" give the same copy index. Anything else
// yields an empty optional instead of a default, which lets a caller tell a slip without a copy
// number from a numbered one.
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
    // The names expected to remain, in the order of the record. Comparing names and not a count
    // also shows which item was dropped.
    QStringList names;
  } cases[] = {
      {.json = R"({"payment_method":"CASH","items":[{"name":"A"},{"name":"B","status":"cancelled"}]})", .names = {"A"}},
      {.json = R"({"status":"void","items":[{"name":"A"},{"name":"B","is_cancelled":true}]})", .names = {"A"}},
      {.json =
           R"({"status":"void","items":[{"name":"A","itemStatus":"VOID"},{"name":"B","cancelled_at":"2025-01-01"}]})",
       .names = {"A", "B"}},
      {.json =
           R"({"payment_method":"CASH","items":[{"name":"A","cancelled_at":"  "},{"name":"B","cancelled_at":"x"}]})",
       .names = {"A"}},
      {.json = R"({"payment_method":"CASH","items":[{"name":"A","status":"cancelled"}]})", .names = {}},
      {.json = R"({"order_items":[{"name":"From order items"}]})", .names = {"From order items"}},
      {.json = R"({"items":null,"order_items":[{"name":"Null items fall back"}]})", .names = {"Null items fall back"}},
      {.json = R"({"items":"[{\"name\":\"text\"}]","order_items":[{"name":"X"}]})", .names = {}},
      {.json = R"({"items":[1,"two",{"title":"Kept"},[3]]})", .names = {"Kept"}},
  };
  // Cancelled items are left out, with one exception: when the bill itself is void and all its
  // items are cancelled, they are kept, so the slip is not blank. The second row is void too, but
  // A is still live, so B goes. The fifth row has its one item cancelled on a bill that is not
  // void, and ends up empty. A blank cancelled_at is no cancellation. A null items value falls
  // back to order_items, but items held as text does not, and list entries that are not maps are
  // skipped.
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
    // Both amounts are for the whole line, not for one unit. lineTotal is what is charged after
    // the discount, so lineTotal plus discount gives the gross amount that the subtotal is built
    // from.
    double lineTotal, discount;
  } cases[] = {
      {.item = R"({"qty":2,"price":80,"original_price":100,"discount":5})",
       .quantity = 2,
       .lineTotal = 160,
       .discount = 40},
      {.item = R"({"qty":3,"price":"25"})", .quantity = 3, .lineTotal = 75, .discount = 0},
      {.item = R"({"qty":1,"price":50,"total_price":"1,050.00"})", .quantity = 1, .lineTotal = 1050, .discount = 0},
      {.item = R"({"qty":2,"price":45,"promotion_snapshot":{"savedAmount":5}})",
       .quantity = 2,
       .lineTotal = 90,
       .discount = 10},
      {.item = R"({"qty":2,"price":45,"promotion_snapshot":"{\"saved_amount\":5,\"originalPrice\":50}"})",
       .quantity = 2,
       .lineTotal = 90,
       .discount = 10},
      {.item = R"({"qty":2,"price":45,"discount":3,"promotion_snapshot":{"savedAmount":5}})",
       .quantity = 2,
       .lineTotal = 90,
       .discount = 3},
      {.item = R"({"qty":1,"price":45,"promotion_snapshot":"not json"})",
       .quantity = 1,
       .lineTotal = 45,
       .discount = 0},
      {.item = R"({"qty":1,"price":45,"promotion_snapshot":"{}","discount":"-2"})",
       .quantity = 1,
       .lineTotal = 45,
       .discount = -2},
      {.item = R"({"qty":1,"price":0,"original_price":10})", .quantity = 1, .lineTotal = 0, .discount = 0},
      // toppings are on each unit, as the bill prices them; a stored total stands
      {.item =
           R"({"qty":2,"price":40,"toppings_snapshot":"[{\"name\":\"ไข่ดาว\",\"price\":10,\"qty\":2},{\"name\":\"ฟรี\"}]"})",
       .quantity = 2,
       .lineTotal = 120,
       .discount = 0},
      {.item = R"({"qty":1,"price":40,"total_price":40,"toppings":[{"name":"ไข่ดาว","price":"10"}]})",
       .quantity = 1,
       .lineTotal = 40,
       .discount = 0},
  };
  // The first row gives 2 × 80 = 160 with a discount of 2 × (100 − 80) = 40; the original price
  // wins over the stored discount of 5. A promotion's savedAmount is also per unit, 2 × 5 = 10,
  // but it gives way to a discount stored on the item, which is taken as it stands, not
  // multiplied: 3 stays 3 and "-2" stays -2. A price of 0 gives no discount, whatever the original
  // price.
  for (const auto& c : cases) {
    // Wraps the item in a bill without payment or status, so the case depends on the item's own
    // fields. For the toppings row the line is (40 + 2 × 10) × 2 = 120; the free topping has no
    // price and adds nothing.
    const QString json = QStringLiteral(R"({"items":[%1]})").arg(QString::fromUtf8(c.item));
    const auto items = PrinterService::items(record(json.toUtf8().constData()));
    // An ASSERT, because the checks below index the first item; with an empty list they would read
    // out of range.
    ASSERT_EQ(items.size(), 1) << c.item;
    EXPECT_EQ(items[0].quantity, c.quantity) << c.item;
    EXPECT_DOUBLE_EQ(items[0].lineTotal, c.lineTotal) << c.item;
    EXPECT_DOUBLE_EQ(items[0].discount, c.discount) << c.item;
  }
}

// Three items for three sources of toppings: a snapshot held as JSON text, a plain list when there
// is no snapshot, and a snapshot that does not parse.
TEST(SlipItems, NamesVariantsNotesAndToppings) {
  const auto items = PrinterService::items(record(R"({"items":[
      {"productName":"ลาเต้","size":"special","notes":"ความหวาน: หวานน้อย",
       "toppings_snapshot":"[{\"name\":\"ไข่มุก\",\"qty\":2},5]"},
      {"toppings":[{"topping_name":"วิป"}]},
      {"toppings_snapshot":"{broken","toppings":[{"name":"ignored"}]}
  ]})"));
  // The second and third items have no name of any kind and are still kept, unlike list entries
  // that are not maps.
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].name, "ลาเต้");
  EXPECT_EQ(items[0].variant, "special");
  // The note is already parsed when the item is returned. The label before the colon is dropped
  // and its value kept as an option.
  EXPECT_EQ(items[0].note.options, QStringList{"หวานน้อย"});
  // The snapshot lists two entries, but the bare number 5 is not a map and is left out.
  ASSERT_EQ(items[0].toppings.size(), 1);
  EXPECT_EQ(items[0].toppings[0].value("name").toString(), "ไข่มุก");
  // An item without a name gets a general Thai word for "item", so its line on the slip is not
  // empty.
  EXPECT_EQ(items[1].name, "รายการ");
  ASSERT_EQ(items[1].toppings.size(), 1);
  // A snapshot that is present but broken gives no toppings at all. The toppings list beside it is
  // not used as a second choice; that happens when the snapshot key is missing, as in the second
  // item.
  EXPECT_TRUE(items[2].toppings.isEmpty());
}

TEST(SlipNotes, ParsesOptionsAndFreeText) {
  struct Case {
    const char* note;
    // The chosen values without their labels, in the order they are written in the note.
    QStringList options;
    // What remains as free text. A note that is not recognised as options has to come back here
    // whole, so that nothing the customer asked for is lost.
    const char* text;
  } cases[] = {
      {.note = "", .options = {}, .text = ""},
      {.note = "   ", .options = {}, .text = ""},
      {.note = "[ความหวาน: หวานน้อย | น้ำแข็ง: น้อย] ไม่ใส่หลอด", .options = {"หวานน้อย", "น้อย"}, .text = "ไม่ใส่หลอด"},
      {.note = "ท็อปปิ้ง: ไข่มุก, วุ้น", .options = {"ไข่มุก", "วุ้น"}, .text = ""},
      {.note = "ความหวาน: ปกติ | น้ำแข็ง: เยอะ", .options = {"ปกติ", "เยอะ"}, .text = ""},
      {.note = "ไม่ใส่ผัก", .options = {}, .text = "ไม่ใส่ผัก"},
      {.note = "เวลา: 10:30\nส่งหน้าร้าน", .options = {}, .text = "เวลา: 10:30\nส่งหน้าร้าน"},
      {.note = "ขนาด: ใหญ่ | รีบ", .options = {}, .text = "ขนาด: ใหญ่ | รีบ"},
      {.note = "[พิเศษ, ไข่ดาว] ", .options = {"พิเศษ", "ไข่ดาว"}, .text = ""},
      {.note = "[a: | b: x,, y]", .options = {"x", "y"}, .text = ""},
  };
  // Inside brackets, "|" separates groups and "," separates values, and the text after the bracket
  // becomes free text. In "[a: | b: x,, y]" the empty group and the empty value are dropped,
  // leaving x and y. Without brackets a colon is not enough: the note with a time, 10:30, stays
  // free text with its line break, and so does the size note whose second part has no label.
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
    // The discount is expected as a positive amount, even where the record stores it as a negative
    // one.
    double subtotal, discount, total;
  } cases[] = {
      // items gross 120 beats a stored 100
      {.json = R"({"subtotal":100,"items":[{"price":60,"qty":2}]})", .subtotal = 120, .discount = 0, .total = 120},
      // a difference of a hundredth or less keeps the stored one
      {.json = R"({"subtotal":100,"items":[{"total_price":100.005}]})", .subtotal = 100, .discount = 0, .total = 100},
      // no subtotal: the items' gross, discounts included
      {.json = R"({"items":[{"price":80,"qty":2,"original_price":100}]})",
       .subtotal = 200,
       .discount = 40,
       .total = 160},
      // a stored 0 total ends the search: derived from subtotal minus the discount
      {.json = R"({"subtotal":150,"discount":-10,"total_amount":0,"totalAmount":150})",
       .subtotal = 150,
       .discount = 10,
       .total = 140},
      // a discounted line with a topping and a discounted line: the lines add
      // up to the bill (105 − 9.50 = 95.50)
      {.json = R"({"total_amount":95.5,"items":[
          {"price":40.5,"original_price":45,"quantity":1,"toppings_snapshot":[{"name":"ไข่ดาว","price":10,"qty":1}]},
          {"price":45,"original_price":50,"quantity":1}]})",
       .subtotal = 105,
       .discount = 9.5,
       .total = 95.5},
      {.json = R"({"subtotal":"1,234.50","total_amount":"1,200.00"})",
       .subtotal = 1234.5,
       .discount = 0,
       .total = 1200},
  };
  // The gross of an item is its line total plus its discount. For 80 × 2 with an original price of
  // 100 that is 160 + 40 = 200. In the row with a topping, the first line is 50.5 + 4.5 = 55 and
  // the second 45 + 5 = 50, together 105. Without items there is nothing to compare with, so the
  // last row keeps its stored 1234.5 and 1200 although they differ and no discount is given.
  for (const auto& c : cases) {
    const QVariantMap r = record(c.json);
    // The items come from the same record, since totals does not get its gross from anywhere else
    // here. Passing false for the tax id, with no tax id or rate in these records, keeps VAT out
    // of the sums.
    const qv::ReceiptTotals t = PrinterService::totals(r, PrinterService::items(r), false);
    // Compared with a tolerance, because the amounts are sums of doubles and need not match to the
    // last bit.
    EXPECT_NEAR(t.subtotal, c.subtotal, 1e-9) << c.json;
    EXPECT_NEAR(t.discount, c.discount, 1e-9) << c.json;
    EXPECT_NEAR(t.total, c.total, 1e-9) << c.json;
  }
}

TEST(SlipTotals, VatIsDerivedFromRateAndMode) {
  struct Case {
    const char* json;
    // Whether the store itself has a tax id. It matters when the record brings no usable rate; a
    // tax_id in the record has the same effect, as the second row shows.
    bool storeHasTaxId;
    double rate;
    const char* mode;
    // Expected amounts of one slip. For the modes included and excluded, beforeVat plus vat gives
    // the total; for none and other, both stay 0 and the total is the stored one.
    double beforeVat, vat, total;
  } cases[] = {
      {.json = R"({"total_amount":107})",
       .storeHasTaxId = true,
       .rate = 7,
       .mode = "included",
       .beforeVat = 100,
       .vat = 7,
       .total = 107},
      {.json = R"({"total_amount":107,"tax_id":"0105555000000"})",
       .storeHasTaxId = false,
       .rate = 7,
       .mode = "included",
       .beforeVat = 100,
       .vat = 7,
       .total = 107},
      {.json = R"({"total_amount":100,"vat_rate":7,"vat_mode":"excluded"})",
       .storeHasTaxId = false,
       .rate = 7,
       .mode = "excluded",
       .beforeVat = 100,
       .vat = 7,
       .total = 107},
      {.json = R"({"total_amount":107,"vat_rate":7,"vat_mode":"EXCLUDED","vat_amount":7,"subtotal_before_vat":100})",
       .storeHasTaxId = false,
       .rate = 7,
       .mode = "excluded",
       .beforeVat = 100,
       .vat = 7,
       .total = 107},
      {.json = R"({"total_amount":100})",
       .storeHasTaxId = false,
       .rate = 0,
       .mode = "none",
       .beforeVat = 0,
       .vat = 0,
       .total = 100},
      {.json = R"({"total_amount":100,"vat_rate":7,"vat_mode":"other"})",
       .storeHasTaxId = false,
       .rate = 7,
       .mode = "other",
       .beforeVat = 0,
       .vat = 0,
       .total = 100},
      {.json = R"({"total_amount":100,"vat_rate":-7,"vat_mode":"excluded"})",
       .storeHasTaxId = false,
       .rate = 0,
       .mode = "excluded",
       .beforeVat = 100,
       .vat = 0,
       .total = 100},
      {.json = R"({"total_amount":107,"vat_rate":-7})",
       .storeHasTaxId = true,
       .rate = 7,
       .mode = "included",
       .beforeVat = 100,
       .vat = 7,
       .total = 107},
  };
  // Included VAT is taken out of the total: 107 × 7 / 107 = 7, leaving 100. Excluded VAT is added:
  // 100 + 7 = 107. When the record already stores vat_amount and subtotal_before_vat, the stored
  // 107 is final and is not raised a second time. A negative rate counts as no rate: it becomes 0
  // in the excluded row, while a store with a tax id falls back to 7 and included.
  for (const auto& c : cases) {
    const QVariantMap r = record(c.json);
    // The item list is left empty on purpose of the case: the total then comes from the record
    // alone, and the VAT sums can be followed by hand.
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
  // Preferences live in one shared store that outlasts a single test, so the keys of both ids used
  // below, "b1" and the empty one, are cleared before and after. Without that, a record cached by
  // one test would answer the next.
  void SetUp() override { slips::clearStorePrefs({"b1", ""}); }
  void TearDown() override { slips::clearStorePrefs({"b1", ""}); }
  // Runs the coroutine to its end and returns its result. The record is a temporary that lives
  // until the whole expression is done, so it outlasts the wait.
  static qv::BrandTaxInfo load(const QString& brand, const char* json) {
    return qvtest::await(PrinterService::loadBrandTaxInfo(brand, record(json)));
  }
};

// An empty record, no cached store and no preferences: every source in the chain has to be passed
// over before these defaults appear. Head office goes together with branch number 00000.
TEST_F(StoreTaxInfo, DefaultsForAStoreWithNothingStored) {
  const auto info = load("b1", "{}");
  EXPECT_EQ(info.name, qv::BrandTaxInfo::kDefaultName);
  EXPECT_TRUE(info.isHeadOffice);
  EXPECT_EQ(info.branchNumber, "00000");
  EXPECT_FALSE(info.hasTaxId());
}

// The default branch number depends on the type: 00001 for a branch, 00000 for a head office. The
// type is read without regard to case, and a number made of spaces counts as missing.
TEST_F(StoreTaxInfo, ABranchWithoutANumberIsBranchOne) {
  const auto info = load("b1", R"({"branch_type":"branch"})");
  EXPECT_FALSE(info.isHeadOffice);
  EXPECT_EQ(info.branchNumber, "00001");
  slips::cacheStoreRecord("b1", R"({"config":{"branch_type":"Branch","branch_number":"  "}})");
  EXPECT_EQ(load("b1", "{}").branchNumber, "00001");
  // The type now stands at the top level of the cached record and not under config, so both places
  // are covered.
  slips::cacheStoreRecord("b1", R"({"branch_type":"head"})");
  EXPECT_EQ(load("b1", "{}").branchNumber, "00000");
}

// Gives almost every field a different value in each source, so the value that comes back tells
// where it was read. The order is not the same for all fields: tax id and company name prefer
// config, address and phone prefer the top level.
TEST_F(StoreTaxInfo, RecordThenConfigThenTopLevelThenPreferences) {
  slips::cacheStoreRecord("b1", R"({"name":"ร้านบน","brand_name":"ไม่ใช้","tax_id":"TOP","company_name":"บจก. บน",
      "address":"ที่อยู่บน","phone":"02-000","config":{"tax_id":" CFG ","company_name":"บจก. ตั้งค่า",
      "address":"ที่อยู่ตั้งค่า","phone":"09-999","branch_type":"branch","branch_number":"00007"}})");
  // The weakest source. It must stay hidden as long as the record or the cached store holds a tax
  // id, even an empty one, and shows up at the end when neither has the key.
  qv::PreferenceStore::instance().setString("brand_tax_id_b1", "PREF");
  auto info = load("b1", "{}");
  EXPECT_EQ(info.name, "ร้านบน");
  // Taken from config before the top level's TOP, and trimmed of the spaces around it.
  EXPECT_EQ(info.taxId, "CFG");
  EXPECT_EQ(info.companyName, "บจก. ตั้งค่า");
  EXPECT_EQ(info.address, "ที่อยู่บน");  // the top level comes first for the address
  EXPECT_EQ(info.phone, "02-000");
  EXPECT_EQ(info.branchNumber, "00007");
  EXPECT_FALSE(info.isHeadOffice);

  // Now the slip's own record names each field, partly in snake case and partly in camel case, and
  // wins over the cached store, which is still the one from above.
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
  // An empty text differs from a missing key here: config holds tax_id, so PREF is not used.
  EXPECT_EQ(load("b1", "{}").taxId, "");
  slips::cacheStoreRecord("b1", R"({"brand_name":"ชื่อรอง"})");
  // brand_name serves as the name when name is missing; in the first record it was there too, but
  // lost to name. With no tax_id key left anywhere, the preference finally answers.
  info = load("b1", "{}");
  EXPECT_EQ(info.name, "ชื่อรอง");
  EXPECT_EQ(info.taxId, "PREF");
}

// Covers text that does not parse, JSON that is a list instead of an object, and a config that is
// no object. In all three the chain must go on to the preferences instead of failing.
TEST_F(StoreTaxInfo, ABrokenCachedRecordCountsAsEmpty) {
  qv::PreferenceStore::instance().setString("brand_address_b1", "ที่อยู่จากตั้งค่า");
  for (const char* cached : {"{not json", "[1,2]", R"({"config":"plain text"})"}) {
    slips::cacheStoreRecord("b1", cached);
    const auto info = load("b1", "{}");
    EXPECT_EQ(info.name, qv::BrandTaxInfo::kDefaultName) << cached;
    EXPECT_EQ(info.address, "ที่อยู่จากตั้งค่า") << cached;
  }
}

// A record is cached under the empty id on purpose: if it were looked up, its name would come back
// in place of the default.
TEST_F(StoreTaxInfo, NoStoreIdReadsNoCachedRecord) {
  slips::cacheStoreRecord("", R"({"name":"ไม่ควรอ่าน"})");
  EXPECT_EQ(load("", "{}").name, qv::BrandTaxInfo::kDefaultName);
}

TEST(SlipPeople, CashierName) {
  struct Case {
    const char* json;
    const char* name;
  } cases[] = {
      {.json = R"({"cashier_name":"สมชาย"})", .name = "สมชาย"},
      {.json = R"({"cashierName":"SYSTEM"})", .name = "พนักงาน"},
      {.json = R"({"cashier":{"full_name":"","name":"สมหญิง"}})", .name = "สมหญิง"},
      {.json = R"({"cashier":{"full_name":"ชื่อเต็ม","name":"ชื่อ"}})", .name = "ชื่อเต็ม"},
      {.json = R"({"cashier":{}})", .name = "พนักงาน"},
      {.json = R"({"cashier":"  แก้ว "})", .name = "แก้ว"},
      {.json = R"({"cashier":"system"})", .name = "พนักงาน"},
      {.json = R"({})", .name = "พนักงาน"},
  };
  // The name "system", in any case, stands for no person and is replaced by the general word for
  // staff. A cashier object is read full_name first, then name, with empty texts passed over; an
  // object with neither gives the general word too. A cashier given as plain text is trimmed.
  for (const auto& c : cases)
    EXPECT_EQ(PrinterService::cashierName(record(c.json)), QString::fromUtf8(c.name)) << c.json;
}

// isTableBill judges the label that tableLabel picks from the record, so the two are tested as a
// pair. A walk-in label, in capitals and with a trailing space, counts the same as a blank or
// missing one.
TEST(SlipPeople, WalkInOrTableBill) {
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table_label":"WALK-IN "})"))));
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table_label":"  "})"))));
  EXPECT_FALSE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({})"))));
  EXPECT_TRUE(PrinterService::isTableBill(PrinterService::tableLabel(record(R"({"table":"A3"})"))));
}

TEST(SlipPeople, SlipDateIsLocalTimeOrNow) {
  qvtest::FakeTimeSource clock;
  // The clock is a local object and the time source is global, so it has to be reset on the last
  // line before the clock goes away. The checks between are EXPECT and not ASSERT, because a
  // failing ASSERT would return early and leave a dangling pointer behind.
  qv::setTimeSource(&clock);
  const QDateTime utc(QDate(2025, 3, 9), QTime(7, 5), Qt::UTC);
  EXPECT_EQ(PrinterService::slipDate(record(R"({"created_at":"2025-03-09T07:05:00Z"})")), utc.toLocalTime());
  // A space instead of the T and an offset of +00:00 are accepted too. QDateTime holds
  // milliseconds, so of .123456 the first three digits remain.
  EXPECT_EQ(PrinterService::slipDate(record(R"({"paidAt":"2025-03-09 07:05:00.123456+00:00"})")).toUTC(),
            utc.addMSecs(123));
  // A date that cannot be read is treated like a missing one: the slip gets the current time of
  // the app clock, not an invalid date.
  EXPECT_EQ(PrinterService::slipDate(record(R"({"date":"yesterday"})")).toMSecsSinceEpoch(), clock.nowMs());
  EXPECT_EQ(PrinterService::slipDate(record(R"({})")).toMSecsSinceEpoch(), clock.nowMs());
  qv::setTimeSource(nullptr);
}

}  // namespace
