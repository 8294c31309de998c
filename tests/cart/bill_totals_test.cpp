// Bill totals, VAT and the cash rounding.
#include <gtest/gtest.h>

#include "cart/bill_lines.h"
#include "cart/bill_totals.h"

using namespace qv::cart;

namespace {

// Checks how a bill's figures follow from its lines, the brand's VAT settings and the payment
// method. Each table row holds the inputs and the expected figures; the parameterised test copies
// the inputs into a BillInput, calls computeBillTotals once and compares the fields. Separate
// tests cover the cash rounding, the figures of a selected table order and the readers for
// cancelled items and toppings. BillInput holds pointers to the cart lines and to the optional
// order, so both must outlive the calls that use them.
struct TotalsCase {
  // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table and
  // made of letters, digits and underscores.
  const char* name;
  QList<QVariantMap> lines;
  // The "config" entry may be a map or JSON text, and both give the same figures. Its "vat" may be
  // a number or numeric text: 7 and "7" both give a rate of 7.
  QVariantMap brand;
  // Last place searched for a tax id. When "vat" is missing, unreadable, zero or negative, a tax
  // id found in the config, then in the brand record, then here gives a rate of 7. A "tax_id" key
  // in the config ends the search even when its text is empty, so the brand's own id is then not
  // used and the rate is 0. An id of spaces counts as none.
  QString taxId;
  // Decides the last step only: 37.45 becomes 37.50 for "cash" and stays 37.45 for "promptpay".
  QString method;
  // The raw figure is the sum of the lines before any VAT is added. The rate is a percentage,
  // capped at 100, so a setting of 150 gives 100; fractions such as 7.5 are kept.
  double raw, rate;
  // Only the exact text "excluded" adds VAT on top. "Excluded" with a capital letter, or no mode,
  // gives "included".
  const char* mode;
  // With VAT included the total equals the raw sum and the tax is taken out of it: 107 at 7% is
  // 107 / 1.07 = 100 plus 7, and 10 at 100% is 5 plus 5. With VAT excluded the raw sum is the
  // subtotal and the tax is added: 35 at 7% is 35 + 2.45 = 37.45.
  double subtotal, vat, total, payable;
  // Sum of the line quantities; toppings raise the price but not this count.
  int items;
};

class BillTotalsTable : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(BillTotalsTable, Figures) {
  const TotalsCase& c = GetParam();
  // An empty optional means that no table order is selected, so the cart lines are what gets
  // counted. It is a named local because BillInput keeps its address until the computation is
  // done.
  std::optional<QVariantMap> none;
  BillInput in;
  in.cartLines = &c.lines;
  in.selectedTableOrder = &none;
  in.brandRecord = c.brand;
  in.brandTaxId = c.taxId;
  in.paymentMethod = c.method;
  const BillTotals t = computeBillTotals(in);
  EXPECT_NEAR(t.rawTotal, c.raw, 1e-9);
  EXPECT_DOUBLE_EQ(t.vatRate, c.rate);
  EXPECT_EQ(t.vatMode, c.mode);
  // Subtotal and VAT are compared to within half a satang, while the raw sum, the total and the
  // payable amount must agree to 1e-9.
  EXPECT_NEAR(t.subtotalBeforeVat, c.subtotal, 0.005);
  EXPECT_NEAR(t.vatAmount, c.vat, 0.005);
  EXPECT_NEAR(t.totalWithVat, c.total, 1e-9);
  EXPECT_NEAR(t.payableAmount, c.payable, 1e-9);
  EXPECT_EQ(t.totalItems, c.items);
}

// Toppings are a plain QVariant so that a row can pass a decoded list, JSON text or text that
// cannot be read.
QVariantMap line(double price, int qty, QVariant toppings = QVariantList()) {
  return {{"price", price}, {"qty", qty}, {"toppings_snapshot", toppings}};
}
QVariantMap brandWith(QVariantMap config, QVariant taxId = QVariant()) {
  QVariantMap b{{"config", config}};
  // The key is left out unless a tax id was passed, which keeps a brand without the key apart from
  // one whose value is blank.
  if (taxId.isValid()) b.insert("tax_id", taxId);
  return b;
}

// Most rows change one input at a time, so a failing name points at the rule. For
// toppings_and_qty, one unit costs 45 + 10 × 2 = 65 and two cost 130, with 2 items counted. A
// topping quantity given as the text "2.0" counts as 1, so that line is 45 + 10 = 55, and toppings
// that cannot be read add nothing. In tenths_sum_without_drift, 0.1 + 0.2 + 573.7 must be payable
// as 574, since any binary excess left in the sum would otherwise be rounded up to 574.25.
INSTANTIATE_TEST_SUITE_P(
    Cases, BillTotalsTable,
    ::testing::Values(TotalsCase{.name = "empty",
                                 .lines = {},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 0,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 0,
                                 .vat = 0,
                                 .total = 0,
                                 .payable = 0,
                                 .items = 0},
                      TotalsCase{.name = "included_7",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"vat", 7}}),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 7,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "excluded_7_cash",
                                 .lines = {line(35, 1)},
                                 .brand = brandWith({{"vat", "7"}, {"vat_mode", "excluded"}}),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 35,
                                 .rate = 7,
                                 .mode = "excluded",
                                 .subtotal = 35,
                                 .vat = 2.45,
                                 .total = 37.45,
                                 .payable = 37.50,
                                 .items = 1},
                      TotalsCase{.name = "excluded_7_promptpay",
                                 .lines = {line(35, 1)},
                                 .brand = brandWith({{"vat", 7}, {"vat_mode", "excluded"}}),
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 35,
                                 .rate = 7,
                                 .mode = "excluded",
                                 .subtotal = 35,
                                 .vat = 2.45,
                                 .total = 37.45,
                                 .payable = 37.45,
                                 .items = 1},
                      TotalsCase{.name = "rate_0",
                                 .lines = {line(100.10, 1)},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 100.10,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 100.10,
                                 .vat = 0,
                                 .total = 100.10,
                                 .payable = 100.25,
                                 .items = 1},
                      TotalsCase{.name = "rate_from_tax_id_in_config",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"vat", 0}, {"tax_id", "0105551234567"}}),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 7,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "rate_from_brand_tax_id",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"vat", "abc"}}, "0105551234567"),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 7,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "rate_from_screen_tax_id",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"vat", -3}}),
                                 .taxId = "0105551234567",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 7,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "empty_config_tax_id_ends_search",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"tax_id", ""}}, "0105551234567"),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 107,
                                 .vat = 0,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "blank_tax_id",
                                 .lines = {line(10, 1)},
                                 .brand = brandWith({}, "   "),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 10,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 10,
                                 .vat = 0,
                                 .total = 10,
                                 .payable = 10,
                                 .items = 1},
                      TotalsCase{.name = "rate_clamped",
                                 .lines = {line(10, 1)},
                                 .brand = brandWith({{"vat", 150}}),
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 10,
                                 .rate = 100,
                                 .mode = "included",
                                 .subtotal = 5,
                                 .vat = 5,
                                 .total = 10,
                                 .payable = 10,
                                 .items = 1},
                      TotalsCase{.name = "rate_fraction",
                                 .lines = {line(107.5, 1)},
                                 .brand = brandWith({{"vat", 7.5}}),
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 107.5,
                                 .rate = 7.5,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7.5,
                                 .total = 107.5,
                                 .payable = 107.5,
                                 .items = 1},
                      TotalsCase{.name = "mode_case_is_included",
                                 .lines = {line(107, 1)},
                                 .brand = brandWith({{"vat", 7}, {"vat_mode", "Excluded"}}),
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 107,
                                 .rate = 7,
                                 .mode = "included",
                                 .subtotal = 100,
                                 .vat = 7,
                                 .total = 107,
                                 .payable = 107,
                                 .items = 1},
                      TotalsCase{.name = "config_as_json_text",
                                 .lines = {line(35, 1)},
                                 .brand = QVariantMap{{"config", R"({"vat":7,"vat_mode":"excluded"})"}},
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 35,
                                 .rate = 7,
                                 .mode = "excluded",
                                 .subtotal = 35,
                                 .vat = 2.45,
                                 .total = 37.45,
                                 .payable = 37.45,
                                 .items = 1},
                      TotalsCase{.name = "toppings_and_qty",
                                 .lines = {line(45, 2, QVariantList{QVariantMap{{"price", 10}, {"qty", 2}}})},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 130,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 130,
                                 .vat = 0,
                                 .total = 130,
                                 .payable = 130,
                                 .items = 2},
                      TotalsCase{.name = "topping_qty_text_2_0_counts_1",
                                 .lines = {line(45, 1, R"([{"price":10,"qty":"2.0"}])")},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 55,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 55,
                                 .vat = 0,
                                 .total = 55,
                                 .payable = 55,
                                 .items = 1},
                      TotalsCase{.name = "unreadable_toppings_count_none",
                                 .lines = {line(45, 1, "not json")},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "promptpay",
                                 .raw = 45,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 45,
                                 .vat = 0,
                                 .total = 45,
                                 .payable = 45,
                                 .items = 1},
                      TotalsCase{.name = "tenths_sum_without_drift",
                                 .lines = {line(0.1, 1), line(0.2, 1), line(573.7, 1)},
                                 .brand = {},
                                 .taxId = "",
                                 .method = "cash",
                                 .raw = 574.0,
                                 .rate = 0,
                                 .mode = "included",
                                 .subtotal = 574,
                                 .vat = 0,
                                 .total = 574,
                                 .payable = 574,
                                 .items = 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The total is first rounded to two decimals and then up to the next 0.25. Without the first step
// 574.0000000000001 would become 574.25; with it the value is 574.00 and stays there. A real
// satang still counts, so 100.01 goes up to 100.25 and 99.76 to 100.00, while amounts already on a
// quarter, such as 37.50, do not move.
TEST(CashRounding, SatangFirstThenQuarterUp) {
  const struct {
    double total, payable;
  } cases[] = {{.total = 574.0000000000001, .payable = 574.00},
               {.total = 100.01, .payable = 100.25},
               {.total = 37.45, .payable = 37.50},
               {.total = 37.50, .payable = 37.50},
               {.total = 0.0, .payable = 0.0},
               {.total = 100.10, .payable = 100.25},
               {.total = 99.76, .payable = 100.0},
               {.total = 573.9999999999999, .payable = 574.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cashRounded(c.total), c.payable) << c.total;
}

// In tables mode the walk-in lines are not a fallback: the 2 × 50 in the cart is ignored while no
// order is selected, and both figures are 0.
TEST(BillTotals, TablesModeWithoutOrderCountsNothing) {
  QList<QVariantMap> lines{line(50, 2)};
  std::optional<QVariantMap> none;
  BillInput in;
  in.cartLines = &lines;
  in.selectedTableOrder = &none;
  in.posMode = "tables";
  EXPECT_EQ(rawTotal(in), 0.0);
  EXPECT_EQ(totalItems(in), 0);
}

TEST(BillTotals, SelectedTableOrder) {
  QList<QVariantMap> lines{line(50, 2)};
  // The four entries cover the choices made per item: only "quantity" present, both quantity keys
  // present, a cancelled item, and an entry that is not a map. The last two are skipped. The
  // stored "total_price" of 999 is not used because the order has its own items.
  std::optional<QVariantMap> order = QVariantMap{
      {"total_price", 999},
      {"order_items", QVariantList{QVariantMap{{"price", 20}, {"quantity", 3}},
                                   QVariantMap{{"price", 10}, {"qty", "2.0"}, {"quantity", 5}},
                                   QVariantMap{{"price", 70}, {"qty", 1}, {"status", "CANCELLED"}}, QVariant(5)}}};
  BillInput in;
  in.cartLines = &lines;
  // Holds the address of the optional, so the new values assigned to order below are seen without
  // filling the input again.
  in.selectedTableOrder = &order;
  in.posMode = "tables";
  // The first item has no "qty", so its quantity is used: 20 × 3 = 60. The second takes "qty",
  // whose text "2.0" is read as 2 here: 10 × 2 = 20.
  EXPECT_DOUBLE_EQ(rawTotal(in), 60 + 20);  // order lines prefer "qty"
  // The same second item counts as 5, not 2, because the two functions prefer different keys.
  EXPECT_EQ(totalItems(in), 3 + 5);         // the count prefers "quantity"

  order = QVariantMap{{"total_price", 999},
                      {"order_items", QVariantList{QVariantMap{{"price", 5}, {"status", "cancelled"}}}}};
  // An order whose items are all cancelled is worth 0; the stored total does not come back in
  // their place.
  EXPECT_EQ(rawTotal(in), 0.0);
  // Without an "order_items" entry the stored total is the only figure left, and it may be numeric
  // text.
  order = QVariantMap{{"total_price", "250.5"}};
  EXPECT_EQ(rawTotal(in), 250.5);
}

TEST(BillLines, SharedReaders) {
  // The status is compared without regard to case, and an item with no status counts as active.
  EXPECT_TRUE(isCancelledItem({{"status", "Cancelled"}}));
  EXPECT_FALSE(isCancelledItem({{"status", "active"}}));
  EXPECT_FALSE(isCancelledItem({}));
  // Entries that are not maps are dropped, so only the first of the three remains.
  EXPECT_EQ(decodeToppingsList(QVariantList{QVariantMap{{"a", 1}}, 3, "x"}).size(), 1);
  EXPECT_EQ(decodeToppingsList(R"([{"a":1},{"b":2}])").size(), 2);
  // JSON text must hold an array at the top level. A single object, blank text or a value of
  // another type gives an empty list and no error.
  EXPECT_TRUE(decodeToppingsList(R"({"a":1})").isEmpty());
  EXPECT_TRUE(decodeToppingsList("  ").isEmpty());
  EXPECT_TRUE(decodeToppingsList(42).isEmpty());
}

}  // namespace
