// The sales screen's rules that need no window: chips, product filter,
// table bill sums, grid geometry, picture URLs and the chip reorder.
#include <gtest/gtest.h>

#include "cart/bill_lines.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "pos/pos_catalogue_state.h"
#include "pos/pos_screen_ui.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "core/app_config.h"
#include "pos/widgets/category_list.h"
#include "pos/widgets/pos_top_bar.h"
#include "pos/widgets/product_grid.h"
#include "pos/widgets/table_list.h"

using qv::PosScreenView;
using qv::ui::CategoryList;
using qv::ui::ProductCard;
using qv::ui::ProductGrid;
using qv::ui::TableList;

namespace {

// An invalid sortOrder, the default, leaves the sort_order key out of the map altogether. The
// ordering cases need this, because a missing sort_order goes last, while a 0 would go to the
// front.
QVariantMap chip(const QString& id, const QString& name, QVariant sortOrder = {}) {
  QVariantMap m{{"id", id}, {"name", name}};
  if (sortOrder.isValid()) m.insert("sort_order", sortOrder);
  return m;
}

// Reduces a list to its ids in the given order, so a case can state its whole expected result in
// one line. A map without an id gives an empty string and still takes up a place.
QStringList ids(const QList<QVariantMap>& list) {
  QStringList out;
  for (const QVariantMap& m : list) out << m.value("id").toString();
  return out;
}

// Text that doesn't parse, or whose top level is no object, gives an empty map and no failure
// here. A typo in a case that expects zero or an empty result would therefore pass unnoticed. A
// JSON null stays in the map as a null value, which is not the same input as a missing key.
QVariantMap fromJson(const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }

TEST(PosCategoryChips, OrderAndDedup) {
  // categories and masters are the two sources, merged in that order; order is the saved list of
  // ids, and toppings says whether the topping chip is wanted.
  struct Case {
    const char* what;
    QList<QVariantMap> categories, masters;
    QStringList order;
    bool toppings;
    QStringList expected;
  };
  // sort_order counts only once an order has been saved: with none, c3, c1, c2 stay as given
  // although their numbers are 1, 3, 2. With the saved order c1, c3 those two lead, and the rest
  // follow by number: c4 with 1, then c2 with "2", which shows that a number held as text is read
  // too. Here c3 keeps its saved place whatever its own 5 says.
  const Case cases[] = {
      {.what = "all chip added first",
       .categories = {chip("c1", "ข้าว"), chip("c2", "เส้น")},
       .masters = {},
       .order = {},
       .toppings = false,
       .expected = {"ALL", "c1", "c2"}},
      {.what = "existing ALL is kept once",
       .categories = {chip("ALL", "ทั้งหมด"), chip("c1", "ข้าว")},
       .masters = {},
       .order = {},
       .toppings = false,
       .expected = {"ALL", "c1"}},
      {.what = "master with a known id shows once",
       .categories = {chip("c1", "ข้าว")},
       .masters = {chip("c1", "ข้าว (หลัก)"), chip("m9", "เครื่องดื่ม")},
       .order = {},
       .toppings = false,
       .expected = {"ALL", "c1", "m9"}},
      {.what = "empty ids dropped, duplicates keep the first",
       .categories = {chip("", "ไม่มี"), chip("c1", "ข้าว"), chip("c1", "ซ้ำ")},
       .masters = {},
       .order = {},
       .toppings = false,
       .expected = {"ALL", "c1"}},
      {.what = "topping chip only with toppings",
       .categories = {chip("c1", "ข้าว")},
       .masters = {},
       .order = {},
       .toppings = true,
       .expected = {"ALL", "c1", "topping_cat"}},
      {.what = "no topping chip twice",
       .categories = {chip("c1", "ข้าว"), chip("topping_cat", "ท็อปปิ้ง")},
       .masters = {},
       .order = {},
       .toppings = true,
       .expected = {"ALL", "c1", "topping_cat"}},
      {.what = "no saved order keeps natural order",
       .categories = {chip("c3", "c", 1), chip("c1", "a", 3), chip("c2", "b", 2)},
       .masters = {},
       .order = {},
       .toppings = false,
       .expected = {"ALL", "c3", "c1", "c2"}},
      {.what = "saved order first, then sort_order with missing last",
       .categories = {chip("c3", "c", 5), chip("c1", "a"), chip("c2", "b", "2"), chip("c4", "d", 1)},
       .masters = {},
       .order = {"c1", "c3"},
       .toppings = false,
       .expected = {"ALL", "c1", "c3", "c4", "c2"}},
      {.what = "ALL leads even when the order lists it late",
       .categories = {chip("c1", "a"), chip("c2", "b")},
       .masters = {},
       .order = {"c2", "ALL", "c1"},
       .toppings = false,
       .expected = {"ALL", "c2", "c1"}},
  };
  // Only ids are compared, so this loop can't tell which of two chips with one id was kept; the
  // names would have to be checked for that.
  for (const Case& c : cases)
    EXPECT_EQ(ids(PosScreenView::categoryChips(c.categories, c.masters, c.order, c.toppings)), c.expected) << c.what;
  // The chip names are the screen's own.
  const auto made = PosScreenView::categoryChips({}, {}, {}, true);
  // With every list empty and toppings on, just the two chips the screen makes itself are left,
  // ALL at 0 and the topping chip at 1, so both indexes exist.
  EXPECT_EQ(made[0].value("name").toString(), qv::kAllCategoryName);
  EXPECT_EQ(made[1].value("name").toString(), qv::kToppingCategoryName);
}

TEST(PosVisibleProducts, FilterBarcodeAndOrder) {
  // p1 alone has a real barcode. The other four are spellings of "none": blanks, the text null in
  // either case and with a trailing space, and a JSON null. They must stay visible when products
  // with barcodes are switched off.
  const QList<QVariantMap> products = {
      fromJson(R"({"id":"p1","category_id":"c1","barcode":"885000"})"),
      fromJson(R"({"id":"p2","category_id":"c1","barcode":"  "})"),
      fromJson(R"({"id":"p3","category_id":"c2","barcode":"null"})"),
      fromJson(R"({"id":"p4","category_id":"c2","barcode":null})"),
      fromJson(R"({"id":"p5","category_id":"c1","barcode":"NULL "})"),
  };
  // Toppings come in a list of their own. Without a search they show under topping_cat only; the
  // ALL cases below expect p1 to p5 and no topping.
  const QList<QVariantMap> toppings = {fromJson(R"({"id":"topping:t1","category_id":"topping_cat","barcode":""})")};
  // Later ids first, to see that the comparison is applied.
  auto byIdDesc = [](const QVariantMap& a, const QVariantMap& b) {
    // A three-way comparison: below zero puts a first. Comparing p5 with p4 gives a positive
    // number, the minus turns it round, and p5 comes before p4.
    return -QString::compare(a.value("id").toString(), b.value("id").toString());
  };
  struct Case {
    QString category;
    bool barcodes;
    QStringList expected;
  };
  // Category and barcode switch work together: c1 holds p1, p2 and p5, and with barcodes off p1
  // drops out, leaving p5, p2 in the descending order. An unknown category gives an empty list and
  // doesn't fall back to ALL.
  const Case cases[] = {
      {.category = "ALL", .barcodes = true, .expected = {"p5", "p4", "p3", "p2", "p1"}},
      {.category = "ALL", .barcodes = false, .expected = {"p5", "p4", "p3", "p2"}},
      {.category = "c1", .barcodes = true, .expected = {"p5", "p2", "p1"}},
      {.category = "c1", .barcodes = false, .expected = {"p5", "p2"}},
      {.category = "topping_cat", .barcodes = true, .expected = {"topping:t1"}},
      {.category = "none", .barcodes = true, .expected = {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(PosScreenView::visibleProducts(products, toppings, c.category, c.barcodes, byIdDesc)), c.expected)
        << c.category.toStdString() << " " << c.barcodes;
}

TEST(PosVisibleProducts, SearchLooksThroughEveryCategoryByNameAndCode) {
  // Each product can be found through a different field: p1 by name, p2 by name or sku, p3 by name
  // or barcode.
  const QList<QVariantMap> products = {
      fromJson(R"({"id":"p1","category_id":"c1","name":"Latte Hot"})"),
      fromJson(R"({"id":"p2","category_id":"c2","name":"ลาเต้เย็น","sku":"LT-02"})"),
      fromJson(R"({"id":"p3","category_id":"c2","name":"น้ำเปล่า","barcode":"8851234567890"})"),
  };
  const QList<QVariantMap> toppings = {fromJson(R"({"id":"topping:t1","category_id":"topping_cat","name":"ไข่ดาว"})")};
  // A search that isn't blank sets the category aside: with c1 chosen, p2 and p3 of c2 are still
  // found, and a topping turns up under ALL. Matching ignores case and takes a part of the field,
  // so "lt-0" finds LT-02. The barcode switch still holds, so "885123" finds nothing once p3 is
  // hidden. Three blanks count as no search, and the category filter is back.
  const struct {
    QString category, search;
    bool barcodes;
    QStringList expected;
  } cases[] = {
      {.category = "c1", .search = "latte", .barcodes = true, .expected = {"p1"}},
      {.category = "c1", .search = " ลาเต้ ", .barcodes = true, .expected = {"p2"}},
      {.category = "ALL", .search = "lt-0", .barcodes = true, .expected = {"p2"}},
      {.category = "c1", .search = "885123", .barcodes = true, .expected = {"p3"}},
      {.category = "c1", .search = "885123", .barcodes = false, .expected = {}},
      {.category = "ALL", .search = "ไข่", .barcodes = true, .expected = {"topping:t1"}},
      {.category = "c1", .search = "", .barcodes = true, .expected = {"p1"}},
      {.category = "c2", .search = "   ", .barcodes = true, .expected = {"p2", "p3"}},
      {.category = "ALL", .search = "ไม่มี", .barcodes = true, .expected = {}},
  };
  // The empty comparison passed here means no sorting: p2 and p3 come back in the order they were
  // given.
  for (const auto& c : cases)
    EXPECT_EQ(ids(PosScreenView::visibleProducts(products, toppings, c.category, c.barcodes, {}, c.search)), c.expected)
        << c.category.toStdString() << " [" << c.search.toStdString() << "]";
}

TEST(PosHasBarcode, Values) {
  struct Barcode {
    QVariant value;
    bool expected;
  };
  // The first two values differ: an invalid QVariant is what a missing key gives, the null pointer
  // is what a JSON null becomes. "0" counts as a barcode, so the test is on the text and not on
  // its value as a number, and a plain integer is accepted as well.
  const Barcode cases[] = {
      {.value = QVariant(), .expected = false}, {.value = QVariant::fromValue(nullptr), .expected = false},
      {.value = "", .expected = false},         {.value = "   ", .expected = false},
      {.value = "null", .expected = false},     {.value = " NuLL ", .expected = false},
      {.value = "0", .expected = true},         {.value = 885123, .expected = true},
      {.value = " 12ab ", .expected = true},
  };
  for (const auto& [v, expected] : cases)
    EXPECT_EQ(PosScreenView::hasBarcode(v), expected) << v.toString().toStdString();
}

TEST(PosTableBill, TotalsAndCounts) {
  struct Case {
    // total is the sum in money. count adds up quantities and not lines: the single line with qty
    // 2 counts as 2.
    const char* json;
    double total;
    int count;
  };
  // total_price is used only when order_items is empty, missing or no list. Once there are lines
  // it is ignored, so a bill with nothing but cancelled lines totals 0 and not 99. An unreadable
  // or missing quantity counts as 1: 40 * 1.5 + 20 * 1 = 80. Toppings are charged per piece of the
  // line: (45 + 10 * 2 + 5) * 2 = 140. Toppings held as JSON text are decoded first, 30 + 5 * 2 =
  // 40, and text that doesn't decode adds nothing. An entry that is no object, like the 7, is
  // skipped.
  const Case cases[] = {
      {.json = R"({"order_items":[],"total_price":"150.5"})", .total = 150.5, .count = 0},
      {.json = R"({"order_items":"x","total_price":80})", .total = 80, .count = 0},
      {.json = R"({"total_price":"abc"})", .total = 0, .count = 0},
      {.json =
           R"({"order_items":[{"price":50,"qty":2,"status":"Cancelled"},{"price":10,"status":"CANCELLED"}],"total_price":99})",
       .total = 0,
       .count = 0},
      {.json = R"({"order_items":[{"price":"40","quantity":"1.5"},{"price":20,"qty":"abc"}]})",
       .total = 80,
       .count = 2},
      {.json =
           R"({"order_items":[{"price":45,"qty":2,"toppings_snapshot":[{"price":10,"quantity":2},{"price":"5"}]}]})",
       .total = 140,
       .count = 2},
      {.json = R"({"order_items":[{"price":30,"toppings":"[{\"price\":5,\"qty\":2}]"}]})", .total = 40, .count = 1},
      {.json = R"({"order_items":[{"price":30,"toppings":"not json"},{"price":12,"status":"served"}]})",
       .total = 42,
       .count = 2},
      {.json = R"({"order_items":[7,{"price":10}]})", .total = 10, .count = 1},
  };
  for (const Case& c : cases) {
    // Both functions read the same bill, so the total and the count must agree on which lines are
    // cancelled or skipped.
    const QVariantMap bill = fromJson(c.json);
    EXPECT_DOUBLE_EQ(TableList::orderTotal(bill), c.total) << c.json;
    EXPECT_EQ(TableList::itemsCount(bill), c.count) << c.json;
  }
}

TEST(PosTableBill, LabelsAndToppings) {
  struct Label {
    QVariant in;
    QString out;
  };
  // One leading table word is taken off together with the blanks around it. A second one stays,
  // and so does one further inside, as in the VIP label, so that names the shop chose remain
  // readable. A number is turned into text, and a missing label gives an empty one.
  const Label labels[] = {{.in = "โต๊ะ 5", .out = "5"},        {.in = "  โต๊ะ   A1 ", .out = "A1"},
                          {.in = "โต๊ะโต๊ะ 2", .out = "โต๊ะ 2"}, {.in = "VIP โต๊ะ 3", .out = "VIP โต๊ะ 3"},
                          {.in = QVariant(), .out = ""},      {.in = 7, .out = "7"}};
  for (const auto& [in, out] : labels) EXPECT_EQ(TableList::shortTableLabel(in), out) << in.toString().toStdString();
  // Whatever is no list decodes to an empty list and not to an error: a missing value, blanks, a
  // single JSON object, a number. Callers can loop over the result without a check.
  EXPECT_TRUE(qv::cart::decodeToppingsList(QVariant()).isEmpty());
  EXPECT_TRUE(qv::cart::decodeToppingsList("  ").isEmpty());
  EXPECT_TRUE(qv::cart::decodeToppingsList("{\"price\":1}").isEmpty());
  // Entries that are no objects are dropped one by one and the rest kept, here for JSON text and
  // below for a list that is already decoded.
  EXPECT_EQ(qv::cart::decodeToppingsList("[{\"price\":1},3]").size(), 1);
  EXPECT_EQ(qv::cart::decodeToppingsList(QVariantList{QVariantMap{{"price", 2}}, 5}).size(), 1);
  EXPECT_TRUE(qv::cart::decodeToppingsList(12).isEmpty());
}

TEST(PosGridGeometry, ColumnsAndTiles) {
  struct Case {
    // The width of the whole grid area. The outer padding is taken off it inside geometryFor: 32
    // in all when wide, 16 when narrow.
    double width;
    bool wide;
    QString size;
    bool images;
    int columns;
    double tileWidth;
    // Width divided by height, so a larger number is a flatter tile: at 116 wide, 0.73 gives a
    // height of about 159 and 1.75, used without pictures, about 66.
    double shape;
  };
  // An unknown size is treated as normal. In the wide layout the size moves the column count: 7
  // for small, 6 for normal, 5 for large. In the narrow one normal and large both give 4 at this
  // width. The tile width is what remains after the gaps, shared evenly: for small, (736 - 6 * 8)
  // / 7. At width 5 the padding alone is more than the area, and the tile is held at 1 so that it
  // never turns negative.
  const Case cases[] = {
      // W = 768 - 32 = 736; n = ceil(744 / 133) = 6; w = (736 - 40) / 6.
      {.width = 768, .wide = true, .size = "normal", .images = true, .columns = 6, .tileWidth = 116, .shape = 0.73},
      {.width = 768, .wide = true, .size = "whatever", .images = true, .columns = 6, .tileWidth = 116, .shape = 0.73},
      {.width = 768,
       .wide = true,
       .size = "small",
       .images = true,
       .columns = 7,
       .tileWidth = (736 - 48) / 7.0,
       .shape = 0.73},
      {.width = 768,
       .wide = true,
       .size = "large",
       .images = true,
       .columns = 5,
       .tileWidth = (736 - 32) / 5.0,
       .shape = 0.7},
      {.width = 768, .wide = true, .size = "normal", .images = false, .columns = 6, .tileWidth = 116, .shape = 1.75},
      // Narrow: P 8, G 6, M 95; W = 388; n = ceil(394 / 101) = 4.
      {.width = 404,
       .wide = false,
       .size = "normal",
       .images = true,
       .columns = 4,
       .tileWidth = (388 - 18) / 4.0,
       .shape = 0.73},
      {.width = 404,
       .wide = false,
       .size = "large",
       .images = false,
       .columns = 4,
       .tileWidth = (388 - 18) / 4.0,
       .shape = 1.75},
      // A very narrow area still gets one column; never more than 100.
      {.width = 5, .wide = false, .size = "normal", .images = true, .columns = 1, .tileWidth = 1, .shape = 0.73},
      {.width = 40000,
       .wide = true,
       .size = "small",
       .images = true,
       .columns = 100,
       .tileWidth = (40000 - 32 - 99 * 8) / 100.0,
       .shape = 0.73},
  };
  for (const Case& c : cases) {
    const auto g = ProductGrid::geometryFor(c.width, c.wide, c.size, c.images);
    EXPECT_EQ(g.columns, c.columns) << c.width << " " << c.size.toStdString();
    // A tolerance is used because most of these widths are fractions, such as 688 / 7, and needn't
    // come out bit for bit the same by another route.
    EXPECT_NEAR(g.tileWidth, c.tileWidth, 1e-9) << c.width << " " << c.size.toStdString();
    EXPECT_NEAR(g.tileHeight, c.tileWidth / c.shape, 1e-9);
  }
  const auto g = ProductGrid::geometryFor(768, true, "normal", true);
  EXPECT_EQ(g.offset(0), QPointF(0, 0));
  // Index 7 in six columns is row 1, column 1, since 7 = 1 * 6 + 1. Each step is a tile plus its
  // gap of 8: 124 across and about 167 down. The outer padding isn't part of an offset, as index 0
  // at (0, 0) shows.
  EXPECT_EQ(g.offset(7), QPointF(1 * (116 + 8), 1 * (116 / 0.73 + 8)));
}

TEST(PosProductCard, PictureUrlAndTextSizes) {
  // Both bases are read from the app's configuration, so the cases hold for whichever host is set.
  // The slash is added only if it is missing, or the expected address would have two.
  QString host = qv::AppConfig::imageHostBase();
  if (!host.endsWith('/')) host += '/';
  const QString store = qv::AppConfig::backendBase() + "/storage/v1/object/public/images/";
  struct Case {
    const char* json;
    QString url;
  };
  // A usable image_url wins over the name, and its blanks are trimmed. If it is null, the name is
  // used instead: n.png then resolves under the store path. A bare file name goes there, while
  // shop/p1.webp, with its folder, goes to the image host. Blanks and the text NULL count as no
  // picture, which gives an empty string and never a broken address.
  const Case cases[] = {
      {.json = R"({"image_url":" https://cdn.test/a.png "})", .url = "https://cdn.test/a.png"},
      {.json = R"({"image_url":"http://x/y.jpg","image_name":"z.png"})", .url = "http://x/y.jpg"},
      {.json = R"({"image_name":"shop/p1.webp"})", .url = host + "shop/p1.webp"},
      {.json = R"({"image":"p2.png"})", .url = store + "p2.png"},
      {.json = R"({"image_url":"  NULL  "})", .url = ""},
      {.json = R"({"image_url":"   "})", .url = ""},
      {.json = R"({"name":"x"})", .url = ""},
      {.json = R"({"image_url":null,"image_name":"n.png"})", .url = store + "n.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProductCard::resolveProductImageUrl(fromJson(c.json)), c.url) << c.json;

  struct Size {
    double width;
    bool image;
    double name, price;
  };
  // Three width bands, with edges at 82 and 104, each seen once with a picture and once without.
  // Text is larger without one: 6.5 against 8.5 for the name in the narrowest band, 7 against 9.5
  // in the middle, 8 against 10.5 in the widest.
  const Size sizes[] = {{.width = 60, .image = true, .name = 6.5, .price = 7.8},
                        {.width = 81.9, .image = false, .name = 8.5, .price = 9.5},
                        {.width = 82, .image = true, .name = 7, .price = 8.5},
                        {.width = 103, .image = false, .name = 9.5, .price = 10.8},
                        {.width = 104, .image = true, .name = 8, .price = 9.5},
                        {.width = 200, .image = false, .name = 10.5, .price = 11.8}};
  for (const Size& s : sizes) {
    const auto [n, p] = ProductCard::textSizes(s.width, s.image);
    EXPECT_DOUBLE_EQ(n, s.name) << s.width;
    EXPECT_DOUBLE_EQ(p, s.price) << s.width;
  }
}

TEST(PosTopBarLabels, TablesSegmentByWidth) {
  // The pairs sit on both sides of each edge: the wide label from 768, the shorter one from 390 to
  // 767, and below 390 no text at all.
  EXPECT_EQ(qv::ui::PosTopBar::tablesLabelFor(768), qv::ui::PosTopBar::kTablesLabelWide);
  EXPECT_EQ(qv::ui::PosTopBar::tablesLabelFor(767), qv::ui::PosTopBar::kTablesLabel);
  EXPECT_EQ(qv::ui::PosTopBar::tablesLabelFor(390), qv::ui::PosTopBar::kTablesLabel);
  EXPECT_EQ(qv::ui::PosTopBar::tablesLabelFor(389), "");
}

class CategoryReorder : public ::testing::Test {
 protected:
  // The clock and its scope are declared before the list, so the list is built under the fake
  // clock and destroyed while it is still in place. The throttle is measured on this clock, and
  // time passes only through advance().
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  CategoryList list;
  // One entry for each report, holding the whole new order, so a test can check both how often the
  // list reported and what.
  QList<QList<QVariantMap>> reported;

  void SetUp() override {
    CategoryList::Params p;
    p.categories = {chip("ALL", "ทั้งหมด"), chip("a", "A"), chip("b", "B"), chip("c", "C"), chip("d", "D")};
    p.selectedCategoryId = "ALL";
    p.onCategoriesReordered = [this](const QList<QVariantMap>& l) { reported << l; };
    list.setParams(p);
  }
  // Reads the live order, which during a drag can differ from the categories last given to
  // setParams.
  QStringList shown() const { return ids(list.liveCategories()); }
};

TEST_F(CategoryReorder, ThrottleTargetsAndFinalize) {
  ASSERT_FALSE(list.lift("ALL"));
  ASSERT_TRUE(list.lift("a"));
  // The lifted chip takes the target's place and the chips between move up: a onto c turns a, b,
  // c, d into b, c, a, d. The first move after a lift isn't held back by the throttle.
  EXPECT_TRUE(list.liveReorderCategory("a", "c"));
  EXPECT_EQ(shown(), QStringList({"ALL", "b", "c", "a", "d"}));
  // Within 160 ms nothing moves, and the same target twice in a row moves once.
  clock.advance(100);
  EXPECT_FALSE(list.liveReorderCategory("a", "d"));
  clock.advance(100);
  // Now 200 ms after the last move that took effect. The refused try at 100 ms didn't start the
  // wait again, otherwise only 100 ms would have passed and this move would be refused too.
  EXPECT_TRUE(list.liveReorderCategory("a", "b"));
  clock.advance(200);
  // The time is up, so the only reason left for the refusal is that b was already the last target.
  EXPECT_FALSE(list.liveReorderCategory("a", "b"));
  EXPECT_EQ(shown(), QStringList({"ALL", "a", "b", "c", "d"}));
  // Nothing onto ALL, nothing of ALL, nothing onto itself or an unknown id.
  clock.advance(200);
  // The clock was moved on first, so that these refusals come from the ids and not from the
  // throttle.
  EXPECT_FALSE(list.liveReorderCategory("a", "ALL"));
  EXPECT_FALSE(list.liveReorderCategory("ALL", "c"));
  EXPECT_FALSE(list.liveReorderCategory("a", "a"));
  clock.advance(200);
  EXPECT_FALSE(list.liveReorderCategory("zz", "c"));
  // A rebuild with a fresh list during the drag keeps the live order.
  CategoryList::Params p;
  // a and b are missing from this list on purpose: if setParams took it over in the middle of the
  // drag, the lifted chip itself would be gone.
  p.categories = {chip("ALL", "ทั้งหมด"), chip("d", "D"), chip("c", "C")};
  p.onCategoriesReordered = [this](const QList<QVariantMap>& l) { reported << l; };
  list.setParams(p);
  EXPECT_EQ(shown(), QStringList({"ALL", "a", "b", "c", "d"}));
  list.finalizeReorder();
  // Three setbacks and two moves lead to a single report: moves aren't reported while the drag
  // lasts, only the final order is. ASSERT keeps the next line from reading an empty list.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(ids(reported[0]), QStringList({"ALL", "a", "b", "c", "d"}));
  // A second finalize for the same drag reports nothing; the next rebuild shows the given list.
  list.finalizeReorder();
  EXPECT_EQ(reported.size(), 1);
  // The drag is over, so the same parameters that were held back before now take effect, and a and
  // b disappear.
  list.setParams(p);
  EXPECT_EQ(shown(), QStringList({"ALL", "d", "c"}));
}

TEST_F(CategoryReorder, FirstChipStaysAndNoMoveReportsNothing) {
  CategoryList::Params p;
  // There is no ALL chip here, so the rule under test is about the first place itself, whatever id
  // stands there.
  p.categories = {chip("x", "X"), chip("y", "Y"), chip("z", "Z")};
  p.onCategoriesReordered = [this](const QList<QVariantMap>& l) { reported << l; };
  list.setParams(p);
  ASSERT_TRUE(list.lift("z"));
  // No move has happened yet, so the throttle can't be the reason: nothing may be dropped on the
  // first chip.
  EXPECT_FALSE(list.liveReorderCategory("z", "x"));
  clock.advance(200);
  EXPECT_FALSE(list.liveReorderCategory("x", "y"));
  list.finalizeReorder();
  // A drag that changed nothing must not report, or the unchanged order would be stored as if the
  // user had chosen it.
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_EQ(shown(), QStringList({"x", "y", "z"}));
}

TEST(CategoryListRow, ButtonsAndLiftNeedTheirActions) {
  CategoryList list;
  CategoryList::Params p;
  // Neither categories nor callbacks are set: the row must cope with being empty and offer no add
  // button.
  list.setParams(p);
  EXPECT_TRUE(list.shownIds().isEmpty());
  EXPECT_EQ(list.addButton(), nullptr);
  p.categories = {chip("ALL", "ทั้งหมด"), chip("a", "A")};
  list.setParams(p);
  EXPECT_FALSE(list.lift("a"));  // no one stores the order
  // The add button depends on this callback alone. The order callback is still unset, so lifting
  // and adding are switched on separately.
  p.onQuickAdd = [] {};
  list.setParams(p);
  ASSERT_NE(list.addButton(), nullptr);
  // The add button isn't counted among the shown ids, although it stands in the same row.
  EXPECT_EQ(list.shownIds(), QStringList({"ALL", "a"}));
}

}  // namespace
