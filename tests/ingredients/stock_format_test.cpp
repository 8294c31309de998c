// Stock amounts, the receive sheet's cost text, list status, the avatar's keyword groups, the editor's
// suggested conversion, the recipe's unit options, the history's notes,
// bill groups and day headings.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "ingredients/ingredient_history_state.h"
#include "ingredients/ingredient_receive_screen_state.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/product_recipe_state.h"
#include "ingredients/stock_format.h"

using namespace qv::ingredients;

// Pins the display form of amounts: commas between thousands, at most two decimals and no trailing
// zeros. 2.999 rounds up to a plain 3, and 0.125 goes to 0.13. Negative zero must lose its sign,
// or an empty stock could read as -0.
TEST(StockFormat, StockDecimal) {
  const QList<QPair<double, QString>> cases{
      {0, "0"},     {-0.0, "0"},    {1234, "1,234"}, {1234.5, "1,234.5"}, {0.125, "0.13"},
      {0.004, "0"}, {-2.5, "-2.5"}, {2.999, "3"},    {1e6, "1,000,000"},  {-1234.567, "-1,234.57"}};
  for (const auto& [x, want] : cases) EXPECT_EQ(formatStockDecimal(x), want) << x;
}

// The goods-receipt sheet's cost text: two decimals from 1, four from 0.01,
// below that six without their trailing zeros, the point kept.
TEST(StockFormat, CostText) {
  // The limits are inclusive: 1 gets two decimals and 0.01 gets four. 0.0000001 is 0.000000 with
  // six decimals, and stripping the zeros leaves "0.". Negative values fall under the smallest
  // range whatever their size, so -0.5 becomes -0.500000 and then -0.5. Unlike stock amounts,
  // there is no thousands comma.
  const QList<QPair<double, QString>> cases{{1, "1.00"},       {1234.5, "1234.50"}, {0.5, "0.5000"},
                                            {0.01, "0.0100"},  {0.0025, "0.0025"},  {0, "0."},
                                            {0.0000001, "0."}, {-0.5, "-0.5"}};
  for (const auto& [x, want] : cases) EXPECT_EQ(formatCost(x), want) << x;
}

TEST(StockFormat, SmartStock) {
  // value and unit are the input; value_, shownUnit and large are what the formatter should give
  // back.
  struct Case {
    QVariant value;
    QString unit, value_, shownUnit;
    bool large;
  };
  // Amounts below 1 in kilograms or litres are shown in the small unit: 0.25 kg is 250 g. There
  // 12.5 g becomes 13 while 5.5 g keeps its decimal. Zero stays in the large unit, whose spelling
  // is made uniform (KG to kg), while 1.5 Kg keeps the caller's spelling. Pieces have no small
  // unit, so 0.5 stays 0.5. Text that is no finite number, including "1,000" with its comma,
  // counts as zero; spaces around a number or unit are ignored.
  const QList<Case> cases{
      {0.25, "kg", "250", "g", false},
      {0.25, "กก.", "250", "กรัม", false},
      {0.25, "กิโลกรัม", "250", "กรัม", false},
      {0.0125, "kg", "13", "g", false},
      {0.0055, "kg", "5.5", "g", false},
      {0.0005, "kg", "0.5", "g", false},
      {0.9999, "kg", "1,000", "g", false},
      {1.5, "Kg", "1.5", "Kg", true},
      {-0.25, "kg", "-250", "g", false},
      {0, "KG", "0", "kg", true},
      {0, "kilogram", "0", "kg", true},
      {0, "กิโลกรัม", "0", "กก.", true},
      {0, "l", "0", "L", true},
      {0, "LITRE", "0", "L", true},
      {0, "ลิตร", "0", "ลิตร", true},
      {0.5, "ลิตร", "500", "มล.", false},
      {0.5, "Liter", "500", "ml", false},
      {3, "ชิ้น", "3", "ชิ้น", true},
      {0.5, "ชิ้น", "0.5", "ชิ้น", false},
      {500, "g", "500", "g", false},
      {1500, "ml", "1,500", "ml", false},
      {2, QString(), "2", "", true},
      {QVariant(), QString(), "0", "", false},
      {"abc", "kg", "0", "kg", true},
      {2, "  kg  ", "2", "kg", true},
      {"inf", "kg", "0", "kg", true},
      {"nan", "ชิ้น", "0", "ชิ้น", false},
      {" 1.5 ", "kg", "1.5", "kg", true},
      {"1,000", "g", "0", "g", false},
  };
  // Input value and unit are added to each failure message, because the table's rows carry no
  // names.
  for (const Case& c : cases) {
    const FormattedStock f = formatSmartStock(c.value, c.unit);
    EXPECT_EQ(f.value, c.value_) << c.value.toString().toStdString() << " " << c.unit.toStdString();
    EXPECT_EQ(f.unit, c.shownUnit) << c.value.toString().toStdString() << " " << c.unit.toStdString();
    EXPECT_EQ(f.isLargeUnit, c.large) << c.value.toString().toStdString() << " " << c.unit.toStdString();
  }
  // The space between value and unit stays even when the unit is empty.
  EXPECT_EQ(formatSmartStock(0, QString()).fullText(), "0 ");
  // No comma here, unlike formatStockDecimal(), which would give 1,000.
  EXPECT_EQ(prefillNumber(1000), "1000");
  EXPECT_EQ(prefillNumber(2.5), "2.5");
}

namespace {
// An ingredient row with just the two fields the status depends on. The balance is a QVariant
// because the cases pass it as a list, a single map or null.
QVariantMap row(const QVariant& balance, const QVariant& minimum) {
  return {{"ingredient_stock_balances", balance}, {"minimum_stock", minimum}};
}
}  // namespace

TEST(IngredientRules, ListStatus) {
  const QVariantMap five{{"quantity_on_hand", 5}};
  struct Case {
    QVariantMap row;
    StockStatus status;
    bool alert;
  };
  // An empty list and a null balance both count as nothing on hand. The minimum is inclusive, so 2
  // with a minimum of 2 is already low, and zero is out of stock even with a minimum of 0. The
  // balance may come as text: "-1" is read as a number and gives the negative status.
  const QList<Case> cases{
      {row(QVariantList{five}, 0), StockStatus::None, false},
      {row(QVariantList{}, 0), StockStatus::Out, true},
      {row(QVariant(), 3), StockStatus::Out, true},
      {row(QVariantMap{{"quantity_on_hand", 0}}, 0), StockStatus::Out, true},
      {row(QVariantMap{{"quantity_on_hand", 2}}, 2), StockStatus::Low, true},
      {row(QVariantMap{{"quantity_on_hand", "-1"}}, 0), StockStatus::Negative, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stockStatus(c.row), c.status);
    EXPECT_EQ(isAlert(c.row), c.alert);
  }
  // The subtitle joins category and status. A normal status adds nothing, a row without category
  // shows the status alone, and with both there is a dot between them.
  EXPECT_EQ(rowSubtitle({{"category", "ผัก"}, {"ingredient_stock_balances", five}}), "ผัก");
  EXPECT_EQ(rowSubtitle({{"ingredient_stock_balances", QVariantMap{{"quantity_on_hand", -1}}}}), kStatusNegative);
  EXPECT_EQ(rowSubtitle({{"category", "ผัก"}, {"ingredient_stock_balances", QVariantMap{{"quantity_on_hand", 0}}}}),
            QStringLiteral("ผัก · ") + kStatusOut);
  EXPECT_EQ(statusBadge(StockStatus::Low), kBadgeLow);
}

// Groups are found by parts of words, not by meaning. "Veggie mix" lands with the eggs because it
// contains "egg", and ไข่ไก่, chicken eggs, lands with the meat. The order in which groups are
// tried therefore matters, and a change to the keywords can move such names. The last row takes
// its group from the nested category.
TEST(IngredientRules, AvatarKeywords) {
  const QList<QPair<QVariantMap, AvatarGroup>> cases{
      {{{"category", "เนื้อสัตว์"}}, AvatarGroup::Meat},
      {{{"name", "ไข่ไก่"}}, AvatarGroup::Meat},
      {{{"name", "Veggie mix"}}, AvatarGroup::Eggs},
      {{{"name", "ชาเขียว"}}, AvatarGroup::Drinks},
      {{{"name", "Flour"}}, AvatarGroup::None},
      {{{"ingredient_categories", QVariantMap{{"name", "บรรจุภัณฑ์"}}}, {"name", "x"}}, AvatarGroup::Packaging},
  };
  for (const auto& [m, g] : cases) EXPECT_EQ(avatarGroup(m), g) << m.value("name").toString().toStdString();
  // A leading space, a path without a host and a null string each give no picture; the plain https
  // address below is returned unchanged.
  for (const QString& url : {QStringLiteral(" https://a/b.png"), QStringLiteral("/uploads/a.jpg"), QString()})
    EXPECT_TRUE(avatarPicture({{"image_url", url}}).isEmpty());
  EXPECT_EQ(avatarPicture({{"image_url", "https://a/b.png"}}), "https://a/b.png");
}

TEST(IngredientRules, SuggestedConversionAndCandidates) {
  // The factor says how many canonical units of its dimension one unit holds, so g has 1 and kg
  // has 1000.
  const QVariantMap g{{"id", "g"}, {"code", "g"}, {"dimension", "mass"}, {"factor_to_canonical", 1}};
  const QVariantMap kg{{"id", "kg"}, {"dimension", "mass"}, {"factor_to_canonical", 1000}};
  const QVariantMap l{{"id", "l"}, {"dimension", "volume"}, {"factor_to_canonical", 1000}};
  const QVariantMap custom{{"id", "c"}, {"dimension", "custom"}, {"factor_to_canonical", QVariant()}};
  // Has a dimension but no factor, to test that a conversion is not worked out from half the data.
  const QVariantMap noFactor{{"id", "n"}, {"dimension", "mass"}};
  // The first argument is the base, the second the unit bought. The suggestion is the second
  // factor divided by the first: 1000 / 1 = 1000 here, and 1 / 1000 = 0.001 with the two swapped.
  EXPECT_DOUBLE_EQ(suggestedConversion(g, kg), 1000);
  EXPECT_DOUBLE_EQ(suggestedConversion(kg, g), 0.001);
  EXPECT_DOUBLE_EQ(suggestedConversion(g, g), 1);
  // Mass and volume can't be converted into each other, so the suggestion falls back to 1,
  // although the litre's factor is 1000. The absent factor and the custom base below fall back the
  // same way.
  EXPECT_DOUBLE_EQ(suggestedConversion(g, l), 1);
  EXPECT_DOUBLE_EQ(suggestedConversion(g, noFactor), 1);
  EXPECT_DOUBLE_EQ(suggestedConversion(custom, kg), 1);
  // A custom base has no conversion to compare with, yet no unit is left out of the list.
  EXPECT_EQ(purchaseCandidates(custom, {g, kg, l}).size(), 3);
  // Any unit can be bought for a gram base (a crate, a litre bottle); those
  // whose conversion is known come first.
  const QVariantMap crate{{"id", "crate"}, {"dimension", "count"}, {"factor_to_canonical", QVariant()}};
  QStringList order;
  // The input is deliberately out of order. g and kg share the base's dimension and have a factor,
  // so they lead; the other three follow in an order of their own, not that of the input.
  for (const QVariantMap& u : purchaseCandidates(g, {crate, l, g, kg, custom})) order << u.value("id").toString();
  EXPECT_EQ(order, QStringList({"g", "kg", "c", "crate", "l"}));
  EXPECT_EQ(prefillNumber(suggestedConversion(g, kg)), "1000");
  // A unit whose symbol is "กก." counts as a quick unit whatever its code.
  EXPECT_TRUE(isQuickUnit({{"code", "x"}, {"symbol", "กก."}}));
  // Grams are picked although they come second in the list; with no gram unit present, the litre
  // is taken instead.
  EXPECT_EQ(defaultBaseUnit({l, g}).value().value("id").toString(), "g");
  EXPECT_EQ(defaultBaseUnit({l}).value().value("id").toString(), "l");
}

// Three forms of id come out. A default purchase unit wins and is named by its own row id, r1.
// Otherwise the base unit's id is used, and without one an id is made from the ingredient's. In
// the first case r1 is not marked as default, so it is passed over.
TEST(IngredientRules, ReceiveUnitIds) {
  EXPECT_EQ(defaultUnitId({{"id", "i1"}, {"ingredient_units", QVariantList{QVariantMap{{"id", "r1"}}}}}), "base:i1");
  EXPECT_EQ(defaultUnitId(
                {{"id", "i1"},
                 {"base_unit_id", "u-g"},
                 {"ingredient_units", QVariantList{QVariantMap{{"id", "r1"}, {"is_default_purchase_unit", true}}}}}),
            "ingredient-unit:r1");
  EXPECT_EQ(defaultUnitId({{"id", "i1"}, {"base_unit_id", "u-g"}}), "u-g");
}

TEST(RecipeRules, UnitOptions) {
  ProductRecipeScreenState s("p", {});
  // Two mass units and one volume unit. The litre is there to be left out, because the ingredient
  // below is counted in grams.
  s.units = {
      {{"id", "kg"}, {"name", "กิโลกรัม"}, {"symbol", "กก."}, {"dimension", "mass"}, {"factor_to_canonical", 1000}},
      {{"id", "g"}, {"name", "กรัม (ระบบ)"}, {"symbol", "g"}, {"dimension", "mass"}, {"factor_to_canonical", 1}},
      {{"id", "l"}, {"name", "ลิตร"}, {"symbol", "ลิตร"}, {"dimension", "volume"}, {"factor_to_canonical", 1000}}};
  const QVariantMap ing{
      {"id", "i1"},
      {"base_unit", "กรัม"},
      {"base_unit_id", "g"},
      {"measurement_units",
       QVariantList{
           QVariantMap{{"name", "กรัม"}, {"symbol", "กรัม"}, {"dimension", "mass"}, {"factor_to_canonical", 1}}}},
      {"ingredient_units", QVariantList{QVariantMap{{"id", "r9"}, {"unit_name", "แพ็ค"}, {"conversion_to_base", 12}}}}};
  // Expected are the base unit, then the kilogram from the same dimension, then the ingredient's
  // own pack. The gram appears once, although both the ingredient and the system list supply it.
  const QList<RecipeUnitOption> o = s.unitOptions(ing);
  ASSERT_EQ(o.size(), 3);
  // The system unit with the base's id replaces the first entry in place.
  EXPECT_EQ(o[0].id, "g");
  EXPECT_EQ(o[0].name, "กรัม (ระบบ)");
  EXPECT_EQ(o[1].id, "kg");
  // The ratio of the two factors: 1000 / 1 base units in a kilogram.
  EXPECT_DOUBLE_EQ(o[1].conversionToBase, 1000);
  EXPECT_EQ(o[2].id, "ingredient-unit:r9");
  // 1.5 kg x 1000 = 1500 base units; below, 2 packs of 12 give 24.
  EXPECT_DOUBLE_EQ(ProductRecipeScreenState::lineFrom(ing, o[1], "1.5", "")->value("quantity_base").toDouble(), 1500);
  EXPECT_DOUBLE_EQ(ProductRecipeScreenState::lineFrom(ing, o[2], "2", "")->value("quantity_base").toDouble(), 24);
  // lineFrom() gives an empty result for input it does not accept: here a quantity of zero, and
  // below a last argument of 101 or -1. An empty last argument is accepted, as the two lines above
  // show.
  EXPECT_FALSE(ProductRecipeScreenState::lineFrom(ing, o[0], "0", ""));
  EXPECT_FALSE(ProductRecipeScreenState::lineFrom(ing, o[0], "1", "101"));
  EXPECT_FALSE(ProductRecipeScreenState::lineFrom(ing, o[0], "1", "-1"));
  // An ingredient without a base unit id still gets one option, with an id made from its own.
  // value(0) would give a default entry for an empty list, so a failure shows as a comparison
  // rather than a crash.
  EXPECT_EQ(s.unitOptions({{"id", "x"}}).value(0).id, "base:x");
  // Zero gives an empty field instead of a 0, and trailing zeros are not shown.
  for (const auto& [w, text] : QList<QPair<double, QString>>{{5, "5"}, {2.5, "2.5"}, {10.05, "10.05"}, {0, ""}})
    EXPECT_EQ(ProductRecipeScreenState::wasteFieldText(w), text);
}

TEST(RecipeRules, LineDialogKeepsAnIngredientNotLoaded) {
  ProductRecipeScreenState s("p", {});
  s.ingredients = {{{"id", "a"}, {"name", "A"}}};
  // The line refers to ingredient zz, while the loaded list holds just a.
  s.recipeLines["normal"] = {{{"ingredient_id", "zz"}, {"ingredient_name", "วัตถุดิบ"}, {"quantity_base", 3.0}}};
  const auto start = s.lineStart(0);
  ASSERT_TRUE(start);
  // The dialog's start is then built from what the line itself knows and flagged, so that editing
  // the line does not silently swap its ingredient for a loaded one. With no base unit known, the
  // unit id is made from zz.
  EXPECT_TRUE(start->ingredientNotLoaded);
  EXPECT_EQ(start->ingredient.value("id"), "zz");
  EXPECT_EQ(start->unitId, "base:zz");
  s.ingredients.clear();
  // A new line has no stored ingredient to fall back on, so with an empty list there is nothing to
  // start from.
  EXPECT_FALSE(s.lineStart(std::nullopt));
}

// Notes written by the system are made readable. An id in UUID form is removed, and a note that
// was nothing else becomes empty. "Auto deduct" is found in upper or lower case and replaced by
// one fixed text, dropping the rest of the note. Single words such as "Recipe auto" are translated
// and the dash left at the end is trimmed. A user's own note passes unchanged.
TEST(HistoryRules, CleanNote) {
  const QList<QPair<QVariant, QString>> cases{
      {"AUTO DEDUCT from sale 3f1e2d4c-1111-2222-3333-444455556666", IngredientHistoryScreenState::kRecipeDeduct},
      {"Auto deduct", IngredientHistoryScreenState::kRecipeDeduct},
      {"3f1e2d4c-1111-2222-3333-444455556666", ""},
      {"Recipe auto - ", "สูตร อัตโนมัติ"},
      {"  ", ""},
      {QVariant(), ""},
      {"รับของจากตลาด", "รับของจากตลาด"},
  };
  for (const auto& [note, want] : cases)
    EXPECT_EQ(IngredientHistoryScreenState::cleanNote(note), want) << note.toString().toStdString();
}

namespace {
// A stock movement as the history receives it. The type doubles as the ingredient's name, and a
// null order means that the movement belongs to no bill. The default delta is one unit out.
QVariantMap move(const QString& type, const QVariant& order, const QString& at, double q = -1) {
  return {{"movement_type", type},
          {"order_id", order},
          {"created_at", at},
          {"quantity_delta", q},
          {"ingredients", QVariantMap{{"name", type}, {"base_unit", "g"}}}};
}
}  // namespace

TEST(HistoryRules, GroupsBillsPerDay) {
  const QString t = "2026-12-16T03:00:00.000Z";
  // Three of the six movements share order-1234, with a receipt in between, so grouping has to
  // work by order and not just by neighbouring rows.
  const QList<QVariantMap> day{move("SALE_CONSUMPTION", "order-1234", t), move("RECEIVE", QVariant(), t, 5),
                               move("SALE_CONSUMPTION", "order-1234", t), move("SALE_CONSUMPTION", "order-1234", t),
                               move("SALE_CONSUMPTION", QVariant(), t),   move("SALE_CONSUMPTION", "solo99", t)};
  // The three shared movements fold into one item at the place of the first, and the other three
  // stay single: 1 + 3 = 4. solo99 has an order too, but just one movement.
  const QList<HistoryRowItem> items = IngredientHistoryScreenState::groupDayMovements(day);
  ASSERT_EQ(items.size(), 4);
  EXPECT_TRUE(items[0].isBill);
  EXPECT_EQ(items[0].movements.size(), 3);
  EXPECT_FALSE(items[1].isBill);
  // The header takes its time from the first movement and counts the ingredients deducted, here 3.
  // The expected time goes through timeText() as well, so the result does not depend on the
  // machine's time zone.
  EXPECT_EQ(IngredientHistoryScreenState::billHeaderTail(items[0]),
            IngredientHistoryScreenState::timeText(day[0]) + QStringLiteral(" · ตัด 3 วัตถุดิบ"));
  EXPECT_TRUE(IngredientHistoryScreenState::singleSubtitle(day[4]).endsWith(IngredientHistoryScreenState::kSaleNoBill));
  // The order id is cut to its first six characters: abcdefghij gives abcdef, while solo99 has
  // exactly six and stays whole.
  EXPECT_TRUE(
      IngredientHistoryScreenState::singleSubtitle(move("SALE_CONSUMPTION", "abcdefghij", t)).endsWith("บิล #abcdef"));
  EXPECT_TRUE(IngredientHistoryScreenState::singleSubtitle(day[5]).endsWith("บิล #solo99"));
  // An increase carries a plus sign, a decrease its minus, and zero neither.
  EXPECT_EQ(IngredientHistoryScreenState::amountText(move("X", {}, t, 0)), "0 g");
  EXPECT_EQ(IngredientHistoryScreenState::amountText(move("X", {}, t, 1.5)), "+1.5 g");
  EXPECT_EQ(IngredientHistoryScreenState::amountText(move("X", {}, t, -2)), "-2 g");
  // A filter covers a family of movement types, and case does not matter: SPOILED and damaged both
  // count as waste. ADJUST_IN adds stock but is still an adjustment, so the RECEIVE filter below
  // leaves it out.
  EXPECT_TRUE(IngredientHistoryScreenState::passes("WASTE", move("SPOILED", {}, t)));
  EXPECT_TRUE(IngredientHistoryScreenState::passes("WASTE", move("damaged", {}, t)));
  EXPECT_TRUE(IngredientHistoryScreenState::passes("ADJUST", move("ADJUST_OUT", {}, t)));
  EXPECT_FALSE(IngredientHistoryScreenState::passes("RECEIVE", move("ADJUST_IN", {}, t)));
}

TEST(HistoryRules, DayHeadingsAroundMidnight) {
  // Local time is what counts: yesterday 23:30 is "yesterday" at 00:10.
  const QDateTime now(QDate(2026, 12, 16), QTime(0, 10));
  // Just 40 minutes before now, but on the previous calendar day; a comparison by elapsed hours
  // would call it today.
  const QDateTime lateYesterday(QDate(2026, 12, 15), QTime(23, 30));
  EXPECT_TRUE(IngredientHistoryScreenState::formatDateGroup(lateYesterday, now).startsWith("เมื่อวาน ("));
  // A time one minute ahead of now is still today, because it falls on the same date.
  EXPECT_TRUE(IngredientHistoryScreenState::formatDateGroup(now.addSecs(60), now).startsWith("วันนี้ (16 "));
  // A later day gets no relative word, just the full date with the Thai month name and the year
  // 2026 as it stands, not converted to the Buddhist calendar.
  EXPECT_EQ(IngredientHistoryScreenState::formatDateGroup(QDateTime(QDate(2026, 12, 20), QTime(9, 0)), now),
            "20 ธันวาคม 2026");
  EXPECT_EQ(IngredientHistoryScreenState::formatDateGroup(std::nullopt, now), IngredientHistoryScreenState::kNoDate);
  // A number is not accepted as a time, so the result is empty; formatDateGroup() turns such an
  // empty time into the heading for entries without a date.
  EXPECT_FALSE(IngredientHistoryScreenState::timeOf({{"created_at", 5}}));
}
