// What the quick add's two editors read from their fields and the maps they
// build, and what the screen hands to the quick add.
#include <gtest/gtest.h>

#include "menu/menu_install.h"
#include "menu/product_form_rules.h"

using namespace qv::menu;

namespace {

// Feeds literal text and hand-made maps to the form rules and compares what comes back, with no
// window or server involved. The food fields pass through foodFieldsComplete and then
// buildFoodProduct. The retail fields pass through validateMaster and buildMasterProduct, and
// masterFieldsOf turns the map into fields again. Smaller tests cover reading and showing prices,
// category lookup, and which categories the sales screen may hand on. Each test makes its own
// data, so none depends on another having run.
TEST(ProductFormRules, PricesReadAsPlainDecimalsAndShowInTheirShortestForm) {
  struct Case {
    QString text;
    std::optional<double> read;
  };
  for (const Case& c :
       {Case{.text = "45", .read = 45.0}, Case{.text = " 45.5 ", .read = 45.5}, Case{.text = "0", .read = 0.0},
        Case{.text = "-3", .read = -3.0}, Case{.text = "1,000", .read = {}}, Case{.text = "", .read = {}},
        Case{.text = "abc", .read = {}}, Case{.text = "nan", .read = {}}, Case{.text = "inf", .read = {}}}) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(readDecimal(c.text), c.read);
  }
  struct Shown {
    QVariant stored;
    QString text;
  };
  // Zero, negative, unset and non-numeric values all leave the field empty, while a number held as
  // text ("12") still shows.
  for (const Shown& s : {Shown{.stored = 45.0, .text = "45"}, Shown{.stored = 45.5, .text = "45.5"},
                         Shown{.stored = 10.05, .text = "10.05"}, Shown{.stored = 0, .text = ""},
                         Shown{.stored = -2, .text = ""}, Shown{.stored = "12", .text = "12"},
                         Shown{.stored = QVariant(), .text = ""}, Shown{.stored = "x", .text = ""}}) {
    SCOPED_TRACE(s.stored.toString().toStdString());
    EXPECT_EQ(priceFieldText(s.stored), s.text);
  }
}

TEST(ProductFormRules, CategoryChoicesAndTypedNames) {
  // Of the four entries two survive: the second has no id, and the third repeats "c1", where the
  // first name wins.
  const QList<QVariantMap> list{{{"id", "c1"}, {"name", "เครื่องดื่ม"}},
                                {{"name", "ไม่มี id"}},
                                {{"id", "c1"}, {"name", "ซ้ำ"}},
                                {{"id", 7}, {"name", "Rice"}}};
  const QList<QVariantMap> choices = categoryChoices(list);
  ASSERT_EQ(choices.size(), 2);
  EXPECT_EQ(choices[0].value("name").toString(), "เครื่องดื่ม");
  // The lookup trims and ignores case, and the numeric id 7 comes back as the text "7".
  EXPECT_EQ(categoryIdForName(choices, "  rice "), QString("7"));
  EXPECT_EQ(categoryIdForName(choices, "เครื่องดื่ม"), QString("c1"));
  // An unknown name gives nullopt, which a caller can tell apart from a found id.
  EXPECT_EQ(categoryIdForName(choices, "ของหวาน"), std::nullopt);
  // Hex digits count in either case. The list below holds a text one digit short and one with a
  // leading space, so nothing is trimmed before the check.
  EXPECT_TRUE(isUuidShaped("0f8fad5b-d9cb-469f-a165-70867728950E"));
  for (const char* bad : {"c1", "0f8fad5b-d9cb-469f-a165-70867728950", " 0f8fad5b-d9cb-469f-a165-70867728950e", ""})
    EXPECT_FALSE(isUuidShaped(bad)) << bad;
}

TEST(ProductFormRules, TheFoodMapCarriesItsKeysAndOnlyAUuidCategory) {
  FoodFields f;
  f.name = "  ข้าวกะเพรา ";
  f.categoryText = " อาหารจานเดียว ";
  f.selectedCategoryId = "0f8fad5b-d9cb-469f-a165-70867728950e";
  f.price = "50";
  f.priceSpecial = "60.5";
  f.priceJumbo = "x";
  f.isRecommended = true;
  ASSERT_TRUE(foodFieldsComplete(f));
  QVariantMap m = buildFoodProduct(f);
  EXPECT_EQ(m.value("name").toString(), "ข้าวกะเพรา");
  EXPECT_EQ(m.value("category_id").toString(), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(m.value("category_name").toString(), "อาหารจานเดียว");
  EXPECT_EQ(m.value("category").toString(), "อาหารจานเดียว");
  EXPECT_DOUBLE_EQ(m.value("price").toDouble(), 50);
  EXPECT_DOUBLE_EQ(m.value("price_special").toDouble(), 60.5);
  // The unreadable "x" did not make the form incomplete: an optional price that cannot be read
  // goes as null.
  EXPECT_TRUE(m.value("price_jumbo").isNull());
  EXPECT_TRUE(m.value("is_recommended").toBool());
  EXPECT_TRUE(m.value("is_available").toBool());
  // With no position typed the key is left out altogether.
  EXPECT_FALSE(m.contains("display_order"));
  // A category id that is no UUID goes as null, with the typed name.
  f.selectedCategoryId = "c1";
  f.position = "3";
  m = buildFoodProduct(f);
  EXPECT_TRUE(m.value("category_id").isNull());
  EXPECT_EQ(m.value("display_order").toLongLong(), 3);
  // sort_order counts from zero and the typed position from one, so 3 becomes 2.
  EXPECT_EQ(m.value("sort_order").toLongLong(), 2);
  // Name, category and a readable price are required.
  for (auto change : std::initializer_list<std::function<void(FoodFields&)>>{
           [](FoodFields& x) { x.name = "  "; }, [](FoodFields& x) { x.categoryText = ""; },
           [](FoodFields& x) { x.price = "1,000"; }}) {
    // Each change is made to a fresh copy of a complete form, so only that one field can be the
    // reason for the refusal.
    FoodFields g = f;
    change(g);
    EXPECT_FALSE(foodFieldsComplete(g));
  }
}

TEST(ProductFormRules, TheRetailFormValidatesBuildsAndComesBackFromItsMap) {
  MasterFields f;
  EXPECT_EQ(validateMaster(f).name, "กรุณาระบุชื่อสินค้า");
  EXPECT_EQ(validateMaster(f).price, "กรุณาระบุราคา");
  f.name = "น้ำดื่ม";
  f.price = "0";
  EXPECT_TRUE(validateMaster(f).ok());  // 0 passes
  f.sku = "BEV-001";
  f.barcode = " 885 ";
  f.costPrice = "6.5";
  f.stock = "24";
  f.position = "2";
  f.description = "ขวด";
  f.categoryId = "m-1";
  const QVariantMap m = buildMasterProduct(f);
  EXPECT_EQ(m.value("barcode").toString(), "885");
  EXPECT_DOUBLE_EQ(m.value("cost_price").toDouble(), 6.5);
  EXPECT_EQ(m.value("stock").toLongLong(), 24);
  EXPECT_EQ(m.value("display_order").toLongLong(), 2);
  EXPECT_EQ(m.value("sort_order").toLongLong(), 1);
  EXPECT_EQ(m.value("category_id").toString(), "m-1");
  EXPECT_TRUE(m.value("image_url").isNull());
  // What a failed save gives back fills the same fields again.
  const MasterFields back = masterFieldsOf(m);
  EXPECT_EQ(back.name, "น้ำดื่ม");
  // A retail price of zero comes back as "0", unlike priceFieldText, which shows zero as an empty
  // field.
  EXPECT_EQ(back.price, "0");
  EXPECT_EQ(back.sku, "BEV-001");
  EXPECT_EQ(back.barcode, "885");
  EXPECT_EQ(back.costPrice, "6.5");
  EXPECT_EQ(back.stock, "24");
  EXPECT_EQ(back.position, "2");
  EXPECT_EQ(back.description, "ขวด");
  EXPECT_EQ(back.categoryId, QString("m-1"));
  // Comparing whole maps also covers the keys not checked one by one above.
  EXPECT_EQ(buildMasterProduct(back), m);
}

TEST(QuickAddFromTheScreen, PseudoChipsAreNeitherPreselectedNorHandedOn) {
  EXPECT_EQ(qv::menu::quickAddPreselection("ALL"), std::nullopt);
  EXPECT_EQ(qv::menu::quickAddPreselection("topping_cat"), std::nullopt);
  EXPECT_EQ(qv::menu::quickAddPreselection(""), std::nullopt);
  EXPECT_EQ(qv::menu::quickAddPreselection("c1"), QString("c1"));
  // The pseudo ids stand before and between the real ones, so the result shows that the remaining
  // order is kept.
  const QList<QVariantMap> given{{{"id", "ALL"}}, {{"id", "c1"}}, {{"id", "topping_cat"}}, {{"id", "c2"}}};
  const QList<QVariantMap> handed = qv::menu::quickAddCategories(given);
  ASSERT_EQ(handed.size(), 2);
  EXPECT_EQ(handed[0].value("id").toString(), "c1");
  EXPECT_EQ(handed[1].value("id").toString(), "c2");
}

}  // namespace
