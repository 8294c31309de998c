// Bill totals, VAT and the cash rounding.
#include <gtest/gtest.h>

#include "cart/bill_lines.h"
#include "cart/bill_totals.h"

using namespace qv::cart;

namespace {

struct TotalsCase {
  const char* name;
  QList<QVariantMap> lines;
  QVariantMap brand;
  QString taxId;
  QString method;
  double raw, rate;
  const char* mode;
  double subtotal, vat, total, payable;
  int items;
};

class BillTotalsTable : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(BillTotalsTable, Figures) {
  const TotalsCase& c = GetParam();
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
  EXPECT_NEAR(t.subtotalBeforeVat, c.subtotal, 0.005);
  EXPECT_NEAR(t.vatAmount, c.vat, 0.005);
  EXPECT_NEAR(t.totalWithVat, c.total, 1e-9);
  EXPECT_NEAR(t.payableAmount, c.payable, 1e-9);
  EXPECT_EQ(t.totalItems, c.items);
}

QVariantMap line(double price, int qty, QVariant toppings = QVariantList()) {
  return {{"price", price}, {"qty", qty}, {"toppings_snapshot", toppings}};
}
QVariantMap brandWith(QVariantMap config, QVariant taxId = QVariant()) {
  QVariantMap b{{"config", config}};
  if (taxId.isValid()) b.insert("tax_id", taxId);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BillTotalsTable,
    ::testing::Values(
        TotalsCase{"empty", {}, {}, "", "cash", 0, 0, "included", 0, 0, 0, 0, 0},
        TotalsCase{
            "included_7", {line(107, 1)}, brandWith({{"vat", 7}}), "", "cash", 107, 7, "included", 100, 7, 107, 107, 1},
        TotalsCase{"excluded_7_cash",
                   {line(35, 1)},
                   brandWith({{"vat", "7"}, {"vat_mode", "excluded"}}),
                   "",
                   "cash",
                   35,
                   7,
                   "excluded",
                   35,
                   2.45,
                   37.45,
                   37.50,
                   1},
        TotalsCase{"excluded_7_promptpay",
                   {line(35, 1)},
                   brandWith({{"vat", 7}, {"vat_mode", "excluded"}}),
                   "",
                   "promptpay",
                   35,
                   7,
                   "excluded",
                   35,
                   2.45,
                   37.45,
                   37.45,
                   1},
        TotalsCase{"rate_0", {line(100.10, 1)}, {}, "", "cash", 100.10, 0, "included", 100.10, 0, 100.10, 100.25, 1},
        TotalsCase{"rate_from_tax_id_in_config",
                   {line(107, 1)},
                   brandWith({{"vat", 0}, {"tax_id", "0105551234567"}}),
                   "",
                   "cash",
                   107,
                   7,
                   "included",
                   100,
                   7,
                   107,
                   107,
                   1},
        TotalsCase{"rate_from_brand_tax_id",
                   {line(107, 1)},
                   brandWith({{"vat", "abc"}}, "0105551234567"),
                   "",
                   "cash",
                   107,
                   7,
                   "included",
                   100,
                   7,
                   107,
                   107,
                   1},
        TotalsCase{"rate_from_screen_tax_id",
                   {line(107, 1)},
                   brandWith({{"vat", -3}}),
                   "0105551234567",
                   "cash",
                   107,
                   7,
                   "included",
                   100,
                   7,
                   107,
                   107,
                   1},
        TotalsCase{"empty_config_tax_id_ends_search",
                   {line(107, 1)},
                   brandWith({{"tax_id", ""}}, "0105551234567"),
                   "",
                   "cash",
                   107,
                   0,
                   "included",
                   107,
                   0,
                   107,
                   107,
                   1},
        TotalsCase{
            "blank_tax_id", {line(10, 1)}, brandWith({}, "   "), "", "cash", 10, 0, "included", 10, 0, 10, 10, 1},
        TotalsCase{"rate_clamped",
                   {line(10, 1)},
                   brandWith({{"vat", 150}}),
                   "",
                   "promptpay",
                   10,
                   100,
                   "included",
                   5,
                   5,
                   10,
                   10,
                   1},
        TotalsCase{"rate_fraction",
                   {line(107.5, 1)},
                   brandWith({{"vat", 7.5}}),
                   "",
                   "promptpay",
                   107.5,
                   7.5,
                   "included",
                   100,
                   7.5,
                   107.5,
                   107.5,
                   1},
        TotalsCase{"mode_case_is_included",
                   {line(107, 1)},
                   brandWith({{"vat", 7}, {"vat_mode", "Excluded"}}),
                   "",
                   "cash",
                   107,
                   7,
                   "included",
                   100,
                   7,
                   107,
                   107,
                   1},
        TotalsCase{"config_as_json_text",
                   {line(35, 1)},
                   QVariantMap{{"config", R"({"vat":7,"vat_mode":"excluded"})"}},
                   "",
                   "promptpay",
                   35,
                   7,
                   "excluded",
                   35,
                   2.45,
                   37.45,
                   37.45,
                   1},
        TotalsCase{"toppings_and_qty",
                   {line(45, 2, QVariantList{QVariantMap{{"price", 10}, {"qty", 2}}})},
                   {},
                   "",
                   "promptpay",
                   130,
                   0,
                   "included",
                   130,
                   0,
                   130,
                   130,
                   2},
        TotalsCase{"topping_qty_text_2_0_counts_1",
                   {line(45, 1, R"([{"price":10,"qty":"2.0"}])")},
                   {},
                   "",
                   "promptpay",
                   55,
                   0,
                   "included",
                   55,
                   0,
                   55,
                   55,
                   1},
        TotalsCase{"unreadable_toppings_count_none",
                   {line(45, 1, "not json")},
                   {},
                   "",
                   "promptpay",
                   45,
                   0,
                   "included",
                   45,
                   0,
                   45,
                   45,
                   1},
        TotalsCase{"tenths_sum_without_drift",
                   {line(0.1, 1), line(0.2, 1), line(573.7, 1)},
                   {},
                   "",
                   "cash",
                   574.0,
                   0,
                   "included",
                   574,
                   0,
                   574,
                   574,
                   3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CashRounding, SatangFirstThenQuarterUp) {
  const struct {
    double total, payable;
  } cases[] = {{574.0000000000001, 574.00},
               {100.01, 100.25},
               {37.45, 37.50},
               {37.50, 37.50},
               {0.0, 0.0},
               {100.10, 100.25},
               {99.76, 100.0},
               {573.9999999999999, 574.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cashRounded(c.total), c.payable) << c.total;
}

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
  std::optional<QVariantMap> order = QVariantMap{
      {"total_price", 999},
      {"order_items", QVariantList{QVariantMap{{"price", 20}, {"quantity", 3}},
                                   QVariantMap{{"price", 10}, {"qty", "2.0"}, {"quantity", 5}},
                                   QVariantMap{{"price", 70}, {"qty", 1}, {"status", "CANCELLED"}}, QVariant(5)}}};
  BillInput in;
  in.cartLines = &lines;
  in.selectedTableOrder = &order;
  in.posMode = "tables";
  EXPECT_DOUBLE_EQ(rawTotal(in), 60 + 20);  // order lines prefer "qty"
  EXPECT_EQ(totalItems(in), 3 + 5);         // the count prefers "quantity"

  order = QVariantMap{{"total_price", 999},
                      {"order_items", QVariantList{QVariantMap{{"price", 5}, {"status", "cancelled"}}}}};
  EXPECT_EQ(rawTotal(in), 0.0);
  order = QVariantMap{{"total_price", "250.5"}};
  EXPECT_EQ(rawTotal(in), 250.5);
}

TEST(BillLines, SharedReaders) {
  EXPECT_TRUE(isCancelledItem({{"status", "Cancelled"}}));
  EXPECT_FALSE(isCancelledItem({{"status", "active"}}));
  EXPECT_FALSE(isCancelledItem({}));
  EXPECT_EQ(decodeToppingsList(QVariantList{QVariantMap{{"a", 1}}, 3, "x"}).size(), 1);
  EXPECT_EQ(decodeToppingsList(R"([{"a":1},{"b":2}])").size(), 2);
  EXPECT_TRUE(decodeToppingsList(R"({"a":1})").isEmpty());
  EXPECT_TRUE(decodeToppingsList("  ").isEmpty());
  EXPECT_TRUE(decodeToppingsList(42).isEmpty());
}

}  // namespace
