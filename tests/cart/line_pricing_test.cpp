// Line prices after discounts, and the product's toppings and options.
#include <gtest/gtest.h>

#include "cart/line_pricing.h"

using namespace qv::cart;

namespace {

// The table and the list test price at this fixed instant, so no result depends on the day they
// run. The dated cases sit close around it: a start of 14:00:01Z has not begun, an end of
// 13:59:59+00:00 is over, and an end of exactly 14:00:00Z is still open. Moving this constant
// means moving the dates in those cases too.
const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(14, 0, 0), Qt::UTC);

// The extra keys go in last, and insert() replaces a key that is already there, so a case can
// override a default as well as add to it: passing apply_to "specific" replaces "all".
QVariantMap pct(double v, QVariantMap extra = {}) {
  QVariantMap d{{"id", "d-pct"}, {"type", "percentage"}, {"value", v}, {"apply_to", "all"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) d.insert(it.key(), it.value());
  return d;
}
// Starts from pct() and then overwrites type and id, so the value is now an amount of money and no
// longer a percentage. The extra keys still win at the end: fixed(5, {{"type", "bogo"}}) keeps the
// id d-fixed but carries a type that gives no discount.
QVariantMap fixed(double v, QVariantMap extra = {}) {
  QVariantMap d = pct(v);
  d.insert("type", "fixed");
  d.insert("id", "d-fixed");
  for (auto it = extra.begin(); it != extra.end(); ++it) d.insert(it.key(), it.value());
  return d;
}

// One row of the table. The original is the price of the chosen size before rounding, the final
// price is what remains after the discount and the rounding, and the discount is the difference
// between the two. It can therefore be negative: 10.20 rounds up to 10.25 and gives -0.05. The
// designated initialisers below must follow the order of these fields.
struct PriceCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique in the table.
  const char* name;
  QVariantMap product;
  QString variant;
  QList<QVariantMap> discounts;
  double original, finalPrice, discount;
  const char* winner;  // id of the snapshot, "" for none
};

// Carries no state of its own. Each row runs as a separate test, so a failing row does not hide
// the ones after it.
class DiscountTable : public ::testing::TestWithParam<PriceCase> {};

TEST_P(DiscountTable, Price) {
  const PriceCase& c = GetParam();
  const QVariantMap p = calculatePrice(c.product, c.variant, c.discounts, kNow);
  EXPECT_DOUBLE_EQ(p["original"].toDouble(), c.original);
  EXPECT_DOUBLE_EQ(p["final"].toDouble(), c.finalPrice);
  // Compared with a tolerance because the difference is not exact in binary: 10.20 - 10.25 does
  // not come out as precisely the double nearest to -0.05.
  EXPECT_NEAR(p["discount"].toDouble(), c.discount, 1e-9);
  // With no winning discount the snapshot converts to an empty map and its id to an empty text, so
  // the same line checks rows with a winner and rows without one.
  EXPECT_EQ(p["promotion_snapshot"].toMap().value("id").toString(), QString::fromUtf8(c.winner));
}

// The jumbo key is present but holds no value, which must leave the base price of 45 in force.
// That differs from a jumbo price of 0, which does replace the base price, as the row
// present_zero_replaces shows.
const QVariantMap kTea{{"id", "p1"}, {"price", 45}, {"price_special", 55}, {"price_jumbo", QVariant()}};
// Limited to the product whose id is the text "p1". The comparison respects the type of the id: in
// the row specific_id_type_must_match a product with the number 1 is not matched by the text "1".
const QVariantMap kSpecific{{"id", "d-spec"},
                            {"type", "fixed"},
                            {"value", 5},
                            {"apply_to", "specific"},
                            {"discount_products", QVariantList{QVariantMap{{"product_id", "p1"}}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscountTable,
    ::testing::Values(
        PriceCase{.name = "none_10_20_rounds_up",
                  .product = {{"id", "x"}, {"price", 10.20}},
                  .variant = "normal",
                  .discounts = {},
                  .original = 10.20,
                  .finalPrice = 10.25,
                  .discount = -0.05,
                  .winner = ""},
        PriceCase{.name = "none_10_10_rounds_down",
                  .product = {{"id", "x"}, {"price", 10.10}},
                  .variant = "normal",
                  .discounts = {},
                  .original = 10.10,
                  .finalPrice = 10.00,
                  .discount = 0.10,
                  .winner = ""},
        PriceCase{.name = "half_quarter_away_from_zero",
                  .product = {{"id", "x"}, {"price", 10.125}},
                  .variant = "normal",
                  .discounts = {},
                  .original = 10.125,
                  .finalPrice = 10.25,
                  .discount = -0.125,
                  .winner = ""},
        PriceCase{.name = "ten_percent_of_59",
                  .product = {{"id", "x"}, {"price", 59}},
                  .variant = "normal",
                  .discounts = {pct(10)},
                  .original = 59,
                  .finalPrice = 53.00,
                  .discount = 6.00,
                  .winner = "d-pct"},
        PriceCase{.name = "ten_percent_of_45",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10)},
                  .original = 45,
                  .finalPrice = 40.50,
                  .discount = 4.50,
                  .winner = "d-pct"},
        PriceCase{.name = "fixed_over_price_is_zero",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {fixed(50)},
                  .original = 45,
                  .finalPrice = 0,
                  .discount = 45,
                  .winner = "d-fixed"},
        PriceCase{.name = "percentage_beats_smaller_fixed",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {fixed(4), pct(10)},
                  .original = 45,
                  .finalPrice = 40.50,
                  .discount = 4.50,
                  .winner = "d-pct"},
        PriceCase{.name = "tie_first_wins",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {fixed(4.5), pct(10)},
                  .original = 45,
                  .finalPrice = 40.50,
                  .discount = 4.50,
                  .winner = "d-fixed"},
        PriceCase{.name = "unknown_type_never_applies",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {fixed(5, {{"type", "bogo"}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "special_size_price",
                  .product = kTea,
                  .variant = "special",
                  .discounts = {},
                  .original = 55,
                  .finalPrice = 55,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "jumbo_null_keeps_base",
                  .product = kTea,
                  .variant = "jumbo",
                  .discounts = {},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "present_zero_replaces",
                  .product = {{"id", "x"}, {"price", 45}, {"price_jumbo", 0}},
                  .variant = "jumbo",
                  .discounts = {},
                  .original = 0,
                  .finalPrice = 0,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "apply_normal_0_skips_normal",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10, {{"apply_normal", 0}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "apply_normal_0_still_special",
                  .product = kTea,
                  .variant = "special",
                  .discounts = {pct(10, {{"apply_normal", 0}})},
                  .original = 55,
                  .finalPrice = 49.50,
                  .discount = 5.50,
                  .winner = "d-pct"},
        PriceCase{.name = "apply_special_false_allows",
                  .product = kTea,
                  .variant = "special",
                  .discounts = {pct(10, {{"apply_special", false}})},
                  .original = 55,
                  .finalPrice = 49.50,
                  .discount = 5.50,
                  .winner = "d-pct"},
        PriceCase{.name = "apply_special_text_0_allows",
                  .product = kTea,
                  .variant = "special",
                  .discounts = {pct(10, {{"apply_special", "0"}})},
                  .original = 55,
                  .finalPrice = 49.50,
                  .discount = 5.50,
                  .winner = "d-pct"},
        PriceCase{.name = "specific_product",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {kSpecific},
                  .original = 45,
                  .finalPrice = 40,
                  .discount = 5,
                  .winner = "d-spec"},
        PriceCase{.name = "specific_other_product",
                  .product = {{"id", "p2"}, {"price", 45}},
                  .variant = "normal",
                  .discounts = {kSpecific},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "specific_id_type_must_match",
                  .product = {{"id", 1}, {"price", 45}},
                  .variant = "normal",
                  .discounts = {fixed(5, {{"apply_to", "specific"},
                                          {"discount_products", QVariantList{QVariantMap{{"product_id", "1"}}}}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{
            .name = "window_with_zone_open",
            .product = kTea,
            .variant = "normal",
            .discounts = {pct(10, {{"start_date", "2026-12-15T13:59:59Z"}, {"end_date", "2026-12-15T14:00:00Z"}})},
            .original = 45,
            .finalPrice = 40.50,
            .discount = 4.50,
            .winner = "d-pct"},
        PriceCase{.name = "starts_one_second_later",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10, {{"start_date", "2026-12-15T14:00:01Z"}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "ended_one_second_ago",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10, {{"end_date", "2026-12-15T13:59:59+00:00"}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""},
        PriceCase{.name = "date_only_start_today",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10, {{"start_date", "2026-12-15"}})},
                  .original = 45,
                  .finalPrice = 40.50,
                  .discount = 4.50,
                  .winner = "d-pct"},
        PriceCase{.name = "date_only_end_yesterday",
                  .product = kTea,
                  .variant = "normal",
                  .discounts = {pct(10, {{"end_date", "2026-12-14"}})},
                  .original = 45,
                  .finalPrice = 45,
                  .discount = 0,
                  .winner = ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A date text without a zone is read as local time. At 09:00:00 local, a start of 08:59:59 is open
// and one of 09:00:01 is not. Read as UTC, the first would not have started yet on a machine seven
// hours ahead, and the price would stay at 45. On a machine set to UTC the two readings coincide,
// so this test cannot tell them apart there.
TEST(LinePricing, LocalWindowWithoutZone) {
  const QDateTime local = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0));
  const QVariantMap open = pct(10, {{"start_date", local.addSecs(-1).toString("yyyy-MM-ddTHH:mm:ss")}});
  const QVariantMap later = pct(10, {{"start_date", local.addSecs(1).toString("yyyy-MM-ddTHH:mm:ss")}});
  EXPECT_DOUBLE_EQ(calculatePrice(kTea, "normal", {open}, local)["final"].toDouble(), 40.50);
  EXPECT_DOUBLE_EQ(calculatePrice(kTea, "normal", {later}, local)["final"].toDouble(), 45);
}

// The key identifies a set of toppings, so entries are sorted by id before they are joined. The
// second list also shows the fallbacks: an entry without topping_id uses its id, and one without
// qty counts as 1, so {"id": "B"} gives B:1.
TEST(LinePricing, ToppingsKeyIgnoresOrder) {
  const QList<QVariantMap> a{{{"topping_id", "B"}, {"qty", 1}}, {{"topping_id", "A"}, {"qty", 2}}};
  const QList<QVariantMap> b{{{"topping_id", "A"}, {"qty", 2}}, {{"id", "B"}}};
  EXPECT_EQ(toppingsKey(a), toppingsKey(b));
  EXPECT_EQ(toppingsKey(a), "A:2,B:1");
  EXPECT_EQ(toppingsKey({}), "");
}

// Zero and text that is not a number are no price, while numeric text counts once the spaces
// around it are ignored. This is stricter than calculatePrice(), which accepts a size price of 0.
TEST(LinePricing, ValidPrice) {
  EXPECT_FALSE(isValidPrice(QVariant()));
  EXPECT_FALSE(isValidPrice(0));
  EXPECT_FALSE(isValidPrice("abc"));
  EXPECT_TRUE(isValidPrice(" 12.5 "));
  EXPECT_TRUE(isValidPrice(1));
}

TEST(LinePricing, StandaloneToppingsAndPictures) {
  // Four choices yield three products: choice 8 has no name and is dropped, so products[1] is
  // choice 9 and products[2] is choice 10.
  const QList<QVariantMap> groups{
      {{"id", "g1"},
       {"name", "ท็อปปิ้ง"},
       {"choices", QVariantList{QVariantMap{{"id", 7}, {"name", "ไข่มุก"}, {"price", "10"}, {"image_name", "a.png"}},
                                QVariantMap{{"id", 8}, {"price", 5}},
                                QVariantMap{{"id", 9}, {"name", "วุ้น"}, {"image_url", "NULL"}},
                                QVariantMap{{"id", 10}, {"name", "พุดดิ้ง"}, {"image", "toppings/pudding.png"}}}}}};
  // Both variables must be set before any picture is resolved, since the two expected prefixes
  // below are built from the same addresses. They stay set for the rest of the process.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  const QString host = "https://127.0.0.1:9/images/";
  const QString store = "https://127.0.0.1:9/storage/v1/object/public/images/";
  const auto products = standaloneToppingProducts(groups);
  // An assertion and not an expectation, because the lines below index the list and would run past
  // its end if it were shorter.
  ASSERT_EQ(products.size(), 3);
  EXPECT_EQ(products[0]["id"], "topping:7");
  EXPECT_EQ(products[0]["price"].toDouble(), 10.0);
  // A bare name is a file of the public image store, a path one of the host.
  EXPECT_EQ(products[0]["image_url"], store + "a.png");
  EXPECT_EQ(products[0]["group_name"], "ท็อปปิ้ง");
  EXPECT_TRUE(products[0]["is_pos_topping_standalone"].toBool());
  // The text "NULL" counts as no picture, so the field is left without a value instead of pointing
  // at a file of that name.
  EXPECT_FALSE(products[1]["image_url"].isValid());
  EXPECT_EQ(products[2]["image_url"], host + "toppings/pudding.png");
  // A full address is only trimmed; neither base is put in front of it.
  EXPECT_EQ(resolveToppingImageUrl(" http://x/y.png "), "http://x/y.png");
  EXPECT_EQ(resolveToppingImageUrl("demo-cocoa.webp"), store + "demo-cocoa.webp");
}

// A product reaches its topping groups in two ways: g1 through the ids in topping_group_ids, and
// g2 through an option whose source is pos_topping_group, matched by name once the spaces of "
// Extra " are trimmed. Nothing points at g3. That same option is then left out of
// getProductOptions(), so only Size remains. Both fields are JSON text, and text that does not
// parse gives an empty list.
TEST(LinePricing, GroupsAndOptionsOfAProduct) {
  const QList<QVariantMap> groups{
      {{"id", "g1"}, {"name", "Sweet"}}, {{"id", "g2"}, {"name", " Extra "}}, {{"id", "g3"}, {"name", "Other"}}};
  const QVariantMap product{
      {"id", "p1"},
      {"topping_group_ids", R"(["g1"])"},
      {"options", R"([{"source":"pos_topping_group","name":"Extra"},{"name":"Size","choices":[]}])"}};
  const auto found = getToppingGroupsForProduct(product, groups);
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0]["id"], "g1");
  EXPECT_EQ(found[1]["id"], "g2");
  const auto options = getProductOptions(product);
  ASSERT_EQ(options.size(), 1);
  EXPECT_EQ(options[0]["name"], "Size");
  EXPECT_TRUE(getProductOptions({{"options", "{not json"}}).isEmpty());

  // Items are looked up in this list, so {"id": "p1"} alone is enough to find the options of the
  // full product. An item whose id is not in the list, such as topping:7, has no options.
  const QList<QVariantMap> productList{
      product, {{"id", "plain"}, {"price", 10}}, {{"id", "sized"}, {"price_special", "12"}}};
  EXPECT_TRUE(hasItemOptions({{"id", "p1"}}, productList, groups));
  EXPECT_FALSE(hasItemOptions({{"id", "plain"}}, productList, groups));
  // The product_id is used ahead of the id, which here matches nothing. The product has neither
  // groups nor options: its special price, given as text, is enough on its own.
  EXPECT_TRUE(hasItemOptions({{"product_id", "sized"}, {"id", "x"}}, productList, groups));
  EXPECT_FALSE(hasItemOptions({{"id", "topping:7"}}, productList, groups));
}

}  // namespace

namespace {

// The grid prices every tile against one list, read once: a list replaced,
// changed in place or emptied is read again.
TEST(LinePricingList, AListChangedAfterPricingPricesByItsNewContent) {
  const QVariantMap latte{{"id", "p1"}, {"price", 50}};
  QList<QVariantMap> list;
  // Captures the list by reference, so each call passes the same object and only its content
  // differs. Passing a fresh list each time would not exercise a change made in place.
  const auto final = [&] { return calculatePrice(latte, "normal", list, kNow).value("final").toDouble(); };
  EXPECT_DOUBLE_EQ(final(), 50);
  list = {fixed(5)};
  EXPECT_DOUBLE_EQ(final(), 45);
  // 20% of 50 is 10, which beats the fixed 5 already in the list, hence 40.
  list.append(
      pct(20, {{"apply_to", "specific"}, {"discount_products", QVariantList{QVariantMap{{"product_id", "p1"}}}}}));
  EXPECT_DOUBLE_EQ(final(), 40);
  // The list keeps its length and only a value inside one entry changes. The percentage is now
  // worth 1, so the fixed 5 wins again and the price goes back to 45; a result remembered from the
  // previous call would still say 40.
  list[1].insert("value", 2);
  EXPECT_DOUBLE_EQ(final(), 45) << "a discount changed in place";
  // The copy shares its data with the list until clear() empties the original alone. Pricing with
  // the copy after the empty list must again give 45, not the 50 just computed.
  const QList<QVariantMap> copy = list;
  list.clear();
  EXPECT_DOUBLE_EQ(final(), 50);
  EXPECT_DOUBLE_EQ(calculatePrice(latte, "normal", copy, kNow).value("final").toDouble(), 45);
}

}  // namespace
