// The retail goods screen's rules without a server: the display order, the
// search, the grid's columns, the editor's form map and prefill, the pack
// test and the import picker's filtering and ticks, and live drags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "core/value_reader.h"
#include "menu/product_form_rules.h"
#include "retail/admin_import_state.h"
#include "retail/joined_texts.h"
#include "retail/master_product_screen_state.h"
#include "retail/widgets/master_product_screen.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "support/fake_time_source.h"

using namespace qv::retail;
using qv::menu::MasterFields;

namespace {

// Keeps the rows' order, so a comparison with its result checks the order as well as which goods
// are there. A row without an id gives an empty string rather than being left out.
QStringList ids(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("id").toString();
  return out;
}

// The name repeats the id. A sort order or date that is not passed stays out of the map
// altogether, so "no key" can be tested apart from a key holding 0 or unreadable text.
QVariantMap product(const char* id, QVariant sortOrder = {}, QVariant createdAt = {}) {
  QVariantMap m{{"id", id}, {"name", id}};
  if (sortOrder.isValid()) m.insert("sort_order", sortOrder);
  if (createdAt.isValid()) m.insert("created_at", createdAt);
  return m;
}

TEST(MasterProductOrder, NumberedFirstThenNewestThenId) {
  // The rows come in mixed on purpose. 0, 2 and the text " 5 " (blanks dropped) count as numbers
  // and lead in that order. "abc" does not, so that product joins the unnumbered ones and is
  // placed by its date: March, then February, then the two of January, where "missing-old" sorts
  // before "tie-b".
  const QList<QVariantMap> rows{
      product("missing-old", {}, "2026-01-01T00:00:00Z"),
      product("two", 2),
      product("text-five", " 5 "),
      product("zero", 0),
      product("not-a-number", "abc", "2026-03-01T00:00:00Z"),
      product("missing-new", {}, "2026-02-01T00:00:00Z"),
      product("tie-b", {}, "2026-01-01T00:00:00Z"),
  };
  // Unnumbered ones follow, newest first; a tie falls back to the id.
  EXPECT_EQ(ids(qv::retail::sortedMasterGoods(rows)),
            (QStringList{"zero", "two", "text-five", "not-a-number", "missing-new", "missing-old", "tie-b"}));
  // Without a date on one side the id decides.
  EXPECT_EQ(ids(qv::retail::sortedMasterGoods({product("y", {}, "2026-01-01T00:00:00Z"), product("x")})),
            (QStringList{"x", "y"}));
}

TEST(MasterProductSearch, NameAndSkuIgnoreCaseTheBarcodeDoesNotAndBlanksCount) {
  // "abc" stands in the barcode alone and in small letters, so the pair "abc" and "ABC" shows that
  // this one field is compared letter for letter, while "WATER" and "BEV" reach the name and the
  // sku in either case.
  const QVariantMap p{{"name", "water bottle"}, {"sku", "bev-001"}, {"barcode", "abc885"}};
  struct Case {
    const char* query;
    bool match;
  };
  // The query is not trimmed. " bottle" matches because the name has a blank before that word; "
  // water" and "Bottle " fail because nothing stands before the first word or after the last. An
  // empty query matches.
  const Case cases[] = {
      {"", true},        {"WATER", true},   {"BEV", true}, {"abc", true}, {"ABC", false},
      {" bottle", true}, {" water", false}, {"885", true}, {"x", false},  {"Bottle ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(qv::retail::masterGoodsMatch(p, QString::fromUtf8(c.query)), c.match);
  }
}

TEST(MasterProductSearch, FiltersByCategoryAndSearchWhileChipsCountEverything) {
  auto s = MasterProductScreenState::create();
  s->products = {{{"id", "a"}, {"name", "น้ำดื่ม"}, {"category_id", "c1"}},
                 {{"id", "b"}, {"name", "น้ำส้ม"}, {"category_id", "c2"}},
                 {{"id", "c"}, {"name", "ขนม"}, {"category_id", "c1"}}};
  s->categories = {{{"id", "c1"}, {"name", "ดื่ม"}}, {{"id", "c2"}, {"name", "ผลไม้"}}};
  // Both conditions must hold: "b" has the searched text but the other category, "c" has the
  // category but not the text, which leaves "a".
  s->selectedCategoryId = "c1";
  s->searchQuery = QStringLiteral("น้ำ");
  EXPECT_EQ(ids(s->visibleProducts()), QStringList{"a"});
  const auto chips = s->chipEntries();
  ASSERT_EQ(chips.size(), 3);
  // The first chip stands for all goods, then one for each category in the list's order. With a
  // category chosen and a search set they still read 3, 2 and 1, not the single product shown.
  EXPECT_EQ(chips[0].count, 3);
  EXPECT_EQ(chips[1].count, 2);
  EXPECT_EQ(chips[2].count, 1);
}

TEST(MasterProductSearch, OneScanOverAllTextsFindsWhatEachTextHolds) {
  // The texts are picked for what a joined scan could get wrong: neighbours whose ends would spell
  // "bc", an empty text, one that itself holds a NUL, one in Thai, and one that holds the needle
  // "bc" twice but must be marked once.
  const QStringList texts{"ab", "cd", "", "xAx", QString::fromUtf16(u"a\0b", 3), "ขนม", "bcbc", "x8"};
  const JoinedTexts joined(texts);
  ASSERT_EQ(joined.count(), texts.size());
  struct Case {
    QString needle;
    Qt::CaseSensitivity cs;
    QList<int> holders;
  };
  const Case cases[] = {
      {"b", Qt::CaseSensitive, {0, 4, 6}},
      {"bc", Qt::CaseSensitive, {6}},  // "ab" then "cd" do not make one
      {"a", Qt::CaseSensitive, {0, 4}},
      {"a", Qt::CaseInsensitive, {0, 3, 4}},
      {"XAX", Qt::CaseInsensitive, {3}},
      {"XAX", Qt::CaseSensitive, {}},
      {QString::fromUtf16(u"\0", 1), Qt::CaseSensitive, {4}},  // the joint itself, inside one text only
      {QString::fromUtf16(u"b\0c", 3), Qt::CaseSensitive, {}},
      {"นม", Qt::CaseSensitive, {5}},
      {"นม", Qt::CaseInsensitive, {5}},
      {"cb", Qt::CaseSensitive, {6}},
      {"8", Qt::CaseInsensitive, {7}},
      {"X8", Qt::CaseInsensitive, {7}},
      {"X8", Qt::CaseSensitive, {}},
      {"", Qt::CaseSensitive, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle.toStdString());
    // One mark for each text, at the text's own index and all zero to begin with; markHolders sets
    // the marks of the texts that hold the needle.
    std::vector<char> hits(size_t(texts.size()), 0);
    joined.markHolders(c.needle, c.cs, hits);
    QList<int> got;
    for (int i = 0; i < texts.size(); ++i) {
      if (hits[size_t(i)]) got << i;
      // Joining must not lose anything: each text comes back whole by its index, also the empty
      // one and the one with a NUL inside.
      EXPECT_EQ(joined.text(i), texts[i]);
      // The same as a search in each text.
      EXPECT_EQ(bool(hits[size_t(i)]), texts[i].contains(c.needle, c.cs)) << i;
    }
    EXPECT_EQ(got, c.holders);
  }
}

TEST(MasterProductSearch, TheShownGoodsFollowEachNewQueryAndList) {
  auto s = MasterProductScreenState::create();
  s->products = {{{"id", "a"}, {"name", "Water"}, {"sku", "W-1"}, {"barcode", "885"}},
                 {{"id", "b"}, {"name", "ter"}, {"sku", "x"}, {"barcode", "AB"}},
                 {{"id", "c"}, {"name", "soap"}, {"sku", "w-2"}}};
  struct Case {
    const char* query;
    QStringList shown;
  };
  // One state goes through the queries in turn, so a result kept from the query before would show.
  // "w" finds "a" by name and "c" by sku. "erte" would be found only if "Water" and "ter" ran
  // together. "ab" misses the barcode "AB", which is compared letter for letter. The empty query
  // at the end brings all three back.
  const Case cases[] = {{"w", {"a", "c"}}, {"ter", {"a", "b"}}, {"erte", {}},         {"ab", {}},
                        {"AB", {"b"}},     {"85", {"a"}},       {"", {"a", "b", "c"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    s->searchQuery = QString::fromUtf8(c.query);
    EXPECT_EQ(ids(s->visibleProducts()), c.shown);
  }
  // A new list of goods is searched afresh for the same query.
  s->searchQuery = QStringLiteral("w");
  // The query stays "w" while the list changes from three goods to one, so hits remembered by
  // query alone would belong to goods no longer there.
  s->products = {{{"id", "d"}, {"name", "wax"}}};
  EXPECT_EQ(ids(s->visibleProducts()), QStringList{"d"});
}

TEST(MasterProductGrid, ColumnsAndTileSizesFollowTheWidth) {
  // W = 968 on a wide layout (1,000 measured), W = 384 on a narrow one.
  const auto wide = MasterProductScreenState::gridGeometry(1000, true, "normal");
  // Eight tiles of 110.5 take 884 of the 968, and the 84 left make seven gaps of 12. On the narrow
  // layout four tiles of 91.5 take 366 of the 384, and the 18 left make three gaps of 6.
  EXPECT_EQ(wide.columns, 8);
  EXPECT_DOUBLE_EQ(wide.tileWidth, 110.5);
  EXPECT_NEAR(wide.tileHeight, 151.4, 0.05);
  const auto narrow = MasterProductScreenState::gridGeometry(400, false, "normal");
  EXPECT_EQ(narrow.columns, 4);
  EXPECT_DOUBLE_EQ(narrow.tileWidth, 91.5);
  EXPECT_EQ(MasterProductScreenState::listGeometry(800, true).tileHeight, 76);
}

TEST(MasterProductForm, TheMapReadsEachFieldLeniently) {
  struct Case {
    const char* what;
    const char* position;
    const char* cost;
    const char* stock;
    // Empty when the typed position gives no place: 0, -1, blank and "x" all do. Then neither
    // order field may be in the map.
    std::optional<qint64> displayOrder;
    // Left invalid where the typed cost gives none. "0" is a real cost of 0.0, while blanks and
    // "x" are no cost at all.
    QVariant costPrice;
    // Stock has no "none" here: blank, "abc" and the broken number "2.5" all become 0, and " 7 "
    // is read as 7.
    qint64 stockValue;
  };
  const Case cases[] = {
      {"position 3", "3", "6.5", "24", 3, 6.5, 24},           {"position 0", "0", "", "", std::nullopt, {}, 0},
      {"position -1", "-1", " ", "abc", std::nullopt, {}, 0}, {"blank position", "", "x", "2.5", std::nullopt, {}, 0},
      {"position x", "x", "0", " 7 ", std::nullopt, 0.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MasterFields f;
    // The blanks around the name must be gone from the map.
    f.name = " น้ำ ";
    f.price = "0";
    f.position = c.position;
    f.costPrice = c.cost;
    f.stock = c.stock;
    const QVariantMap m = qv::menu::buildMasterProduct(f);
    EXPECT_EQ(m.value("name").toString(), QStringLiteral("น้ำ"));
    EXPECT_EQ(m.value("price").toDouble(), 0.0);
    EXPECT_EQ(m.value("stock").toLongLong(), c.stockValue);
    if (c.costPrice.isValid())
      EXPECT_EQ(m.value("cost_price").toDouble(), c.costPrice.toDouble());
    else
      EXPECT_TRUE(m.value("cost_price").isNull());
    // The two order fields come and go together. The typed position counts from one and sort_order
    // from zero, so position 3 gives display_order 3 and sort_order 2.
    EXPECT_EQ(m.contains("display_order"), c.displayOrder.has_value());
    EXPECT_EQ(m.contains("sort_order"), c.displayOrder.has_value());
    if (c.displayOrder) {
      EXPECT_EQ(m.value("display_order").toLongLong(), *c.displayOrder);
      EXPECT_EQ(m.value("sort_order").toLongLong(), *c.displayOrder - 1);
    }
  }
}

TEST(MasterProductForm, EditingPrefillsAndNoticesChanges) {
  struct Case {
    QVariant price, stock, sortOrder;
    const char* priceText;
    const char* stockText;
    const char* positionText;
  };
  // What the editor shows for stored values: sort_order 4 is place 5 and 0 is place 1, a price or
  // stock of 0 is shown as a blank field, and values that are missing or no number are blank too.
  const Case cases[] = {
      {25.0, 0, 4, "25", "", "5"},
      {25.5, 12, 0, "25.5", "12", "1"},
      {0, {}, {}, "", "", ""},
      {"abc", "x", "y", "", "", ""},
  };
  for (const Case& c : cases) {
    const QVariantMap p{{"id", "p1"},
                        {"name", "น้ำ"},
                        {"price", c.price},
                        {"stock", c.stock},
                        {"sort_order", c.sortOrder},
                        {"category_id", "gone"},
                        {"cost_price", QVariant()}};
    SCOPED_TRACE(c.priceText);
    const MasterFields f = qv::menu::masterFieldsForEdit(p);
    EXPECT_EQ(f.price, QString::fromUtf8(c.priceText));
    EXPECT_EQ(f.stock, QString::fromUtf8(c.stockText));
    EXPECT_EQ(f.position, QString::fromUtf8(c.positionText));
    EXPECT_EQ(f.categoryId, QString("gone"));
    // The prefilled form, compared with the product it came from, must count as unchanged. This
    // holds even where the prefill dropped something, as with the price "abc" that became blank;
    // otherwise merely opening such a product would count as an edit.
    EXPECT_FALSE(qv::menu::masterHasUnsavedChanges(f, p, false));
    MasterFields cleared = f;
    // Makes a real change in each case: a filled position is emptied, a blank one gets 3.
    cleared.position = f.position.isEmpty() ? "3" : "";
    EXPECT_TRUE(qv::menu::masterHasUnsavedChanges(cleared, p, false));
    EXPECT_TRUE(qv::menu::masterHasUnsavedChanges(f, p, true));  // a picked picture
  }
  // A new product: a typed price of 0 or a stock of 0 is nothing to lose.
  MasterFields fresh;
  fresh.price = "0";
  fresh.stock = "0";
  EXPECT_FALSE(qv::menu::masterHasUnsavedChanges(fresh, std::nullopt, false));
  // Unlike the 0 in price and stock, a single blank in the sku already counts as typed.
  fresh.sku = " ";
  EXPECT_TRUE(qv::menu::masterHasUnsavedChanges(fresh, std::nullopt, false));
}

TEST(MasterProductForm, ANewProductStartsInThePreselectedOrTheFirstCategory) {
  const QList<QVariantMap> choices{{{"id", "c1"}}, {{"id", "c2"}}};
  // The preselected category wins if it is among the choices. An unknown one ("c9") gives way to
  // the first, and with no choices there is none, even though one was asked for.
  EXPECT_EQ(qv::menu::initialMasterCategory(choices, QString("c2")), QString("c2"));
  EXPECT_EQ(qv::menu::initialMasterCategory(choices, QString("c9")), QString("c1"));
  EXPECT_EQ(qv::menu::initialMasterCategory({}, QString("c1")), std::nullopt);
}

TEST(CentralCatalogue, PackTest) {
  struct Case {
    QVariant isPack;
    const char* name;
    bool pack;
  };
  // The flag can only add: true, 1 and the text "true" make a pack of a plain name, but false does
  // not undo a name that says pack, and the text "1" is not taken as a flag. In names, x, × or *
  // before a number counts, with or without a blank between, so the end of "max 2000" counts as
  // well.
  const Case cases[] = {
      {{}, "น้ำดื่ม x12", true},    {{}, "โค้ก × 6", true},    {{}, "เบียร์ *24", true},     {{}, "ปากกา max 2000", true},
      {{}, "น้ำดื่ม ลัง", true},     {{}, "Water PACK", true}, {{}, "น้ำดื่ม เฮลโหล", false}, {{}, "ยาสีฟัน 150 ก.", false},
      {false, "นม แพ็ค 4", true}, {"1", "ยาสีฟัน", false},    {1, "ยาสีฟัน", true},         {true, "ยาสีฟัน", true},
      {"true", "ยาสีฟัน", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap e{{"name", QString::fromUtf8(c.name)}};
    // An entry without the flag has no is_pack key at all, so the name alone decides.
    if (c.isPack.isValid()) e.insert("is_pack", c.isPack);
    EXPECT_EQ(AdminImportDialogState::isPackProduct(e), c.pack);
  }
}

TEST(CentralCatalogue, FilteringHidesOwnedBarcodesAndKeepsTicksAcrossTabs) {
  AdminImportDialogState s;
  // Set before the catalogue, so the owned barcode is already known when the entries are first
  // counted. Entry 1 drops out, 2 and 4 are single goods, 3 and 5 are packs by their names: 2 + 2
  // = 4.
  s.existingBarcodes = {"885001"};
  s.setCatalogue({{{"id", "1"}, {"name", "น้ำดื่ม"}, {"barcode", "885001"}},
                  {{"id", "2"}, {"name", "น้ำดื่ม"}, {"barcode", "885002"}},
                  {{"id", "3"}, {"name", "น้ำดื่ม แพ็ค 6"}, {"barcode", "885003"}},
                  {{"id", "4"}, {"name", "ขนม"}},
                  {{"id", "5"}, {"name", "ขนม x12"}, {"barcode", "ABC"}}});
  // The owned barcode is in no count; the entry without one is listed.
  EXPECT_EQ(s.singleCount, 2);
  EXPECT_EQ(s.packCount, 2);
  EXPECT_EQ(s.allCount, 4);
  EXPECT_EQ(ids(s.shown()), (QStringList{"2", "4"}));
  s.setPackFilter(AdminImportDialogState::kPack);
  EXPECT_EQ(ids(s.shown()), (QStringList{"3", "5"}));
  // Ticks 3 and 5 on the pack tab; the steps below change tab and search, and the result must
  // still hold both.
  s.selectAllShown();
  EXPECT_EQ(s.resultLine(), QStringLiteral("ผลลัพธ์สินค้าแพ็ก (2)"));
  s.setPackFilter(AdminImportDialogState::kSingle);
  s.setSearchText(QStringLiteral(" abc "));  // the barcode, letter case and blanks ignored
  // The counts follow the search. Only entry 5 has this barcode and it is a pack, so the single
  // tab shows nothing while the count over all tabs is 1.
  EXPECT_EQ(s.allCount, 1);
  EXPECT_EQ(s.shownCount(), 0);
  EXPECT_EQ(s.emptyText(), QStringLiteral("ไม่พบสินค้าเดี่ยว"));
  s.setSearchText({});
  s.toggle("4");
  // "--" stands for no local category and comes out as null in the result.
  s.setLocalCategory("--");
  const QVariantMap r = s.result();
  // The picked goods come in the catalogue's order, not in the order of ticking: 4 was ticked last
  // and stands in the middle.
  EXPECT_EQ(ids(qv::read::maps(r.value("products"))), (QStringList{"3", "4", "5"}));
  EXPECT_TRUE(r.value("local_category_id").isNull());
  s.setLocalCategory("m1");
  EXPECT_EQ(s.result().value("local_category_id").toString(), "m1");
  // Select all on a search acts on the shown entries only.
  s.setSearchText(QStringLiteral("แพ็ค"));
  s.setPackFilter(AdminImportDialogState::kAll);
  // The search leaves only entry 3, which is already ticked, so selecting all shown works as a
  // switch and takes its tick away. 4 and 5, ticked but not shown, keep theirs.
  ASSERT_TRUE(s.allShownSelected());
  s.selectAllShown();
  EXPECT_EQ(s.selectedIds, (QSet<QString>{"4", "5"}));
}

// Four goods numbered 0 to 3 and a clock that moves only when a test sets it, since live moves are
// held apart by time.
class MasterDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.setNow(10'000);
    s = MasterProductScreenState::create();
    s->products = {product("A", 0), product("B", 1), product("C", 2), product("D", 3)};
  }
  // The goods a filter would show, in the present order whatever the order of the ids in keep.
  QList<QVariantMap> only(const QStringList& keep) {
    QList<QVariantMap> out;
    for (const QVariantMap& p : s->sortedAllMasterProducts())
      if (keep.contains(p.value("id").toString())) out << p;
    return out;
  }
  qvtest::FakeTimeSource clock;
  // Declared after the clock it installs: members are built in this order and destroyed in
  // reverse, so the scope never outlives its clock.
  qvtest::FakeTimeScope scope{clock};
  std::shared_ptr<MasterProductScreenState> s;
};

TEST_F(MasterDrag, MovesTakeTheTargetsPlaceAndAFilterKeepsHiddenGoods) {
  struct Case {
    QStringList shown;
    const char* dragged;
    const char* target;
    QStringList after;
  };
  // The dragged product takes the target's index: moved down it lands behind the target, moved up
  // in front of it. In the last case only B and D are shown. They swap within their own places 1
  // and 3, and the hidden A and C stay at 0 and 2, which gives A, D, C, B.
  const Case cases[] = {
      {{"A", "B", "C", "D"}, "A", "C", {"B", "C", "A", "D"}},
      {{"A", "B", "C", "D"}, "D", "A", {"D", "A", "B", "C"}},
      {{"B", "D"}, "D", "B", {"A", "D", "C", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " onto " + c.target);
    // Run again for each case, so that the order, the last target and the time of the last move of
    // the case before are gone.
    SetUp();
    s->beginDrag(c.dragged);
    ASSERT_TRUE(s->liveReorderMasterProduct(c.dragged, c.target, only(c.shown)));
    EXPECT_EQ(ids(s->sortedAllMasterProducts()), c.after);
    // What waits to be stored is the full list, hidden goods included, numbered afresh from 0
    // without gaps.
    ASSERT_TRUE(s->pendingReorderItems.has_value());
    QList<qint64> orders;
    for (const QVariantMap& i : *s->pendingReorderItems) orders << i.value("sort_order").toLongLong();
    EXPECT_EQ(ids(*s->pendingReorderItems), c.after);
    EXPECT_EQ(orders, (QList<qint64>{0, 1, 2, 3}));
  }
}

TEST_F(MasterDrag, TheSameTargetOrAQuickSecondMoveDoesNothing) {
  const QList<QVariantMap> all = s->sortedAllMasterProducts();
  ASSERT_TRUE(s->liveReorderMasterProduct("A", "B", all));
  // Ten seconds on, so the refusal below comes from the repeated target and not from the time
  // limit.
  clock.setNow(20'000);
  EXPECT_FALSE(s->liveReorderMasterProduct("A", "B", s->sortedAllMasterProducts()));  // same target
  EXPECT_TRUE(s->liveReorderMasterProduct("A", "C", s->sortedAllMasterProducts()));
  // Here the target is new and only 100 ms have passed since the last move, so the time alone
  // refuses it. The order stays as the move onto C left it.
  clock.setNow(20'100);  // within 160 ms
  EXPECT_FALSE(s->liveReorderMasterProduct("A", "D", s->sortedAllMasterProducts()));
  EXPECT_EQ(ids(s->sortedAllMasterProducts()), (QStringList{"B", "C", "A", "D"}));
}

TEST_F(MasterDrag, ReorderModeNeedsTwoAndCancelKeepsTheOrder) {
  // One product cannot be rearranged, so the mode stays off.
  s->startReorderMasterProducts(only({"B"}));
  EXPECT_FALSE(s->isReorderMode);
  s->startReorderMasterProducts(only({"B", "C", "D"}));
  ASSERT_TRUE(s->isReorderMode);
  // The third item goes to the front. Only the mode's own list changes; the goods themselves keep
  // their order until a save, as the last check shows.
  s->onReorderMasterProductItem(2, 0);
  EXPECT_EQ(ids(s->reorderItems), (QStringList{"D", "B", "C"}));
  s->chooseCategoryChip("ALL");  // a chip ends the mode unsaved
  EXPECT_FALSE(s->isReorderMode);
  EXPECT_TRUE(s->reorderItems.isEmpty());
  EXPECT_EQ(ids(s->sortedAllMasterProducts()), (QStringList{"A", "B", "C", "D"}));
}

// The multi-select, the chips, the tools and the editor's category change
// the goods screen's own fields, step by step.
TEST_F(MasterDrag, SelectionChipsAndToolsChangeTheScreensOwnFields) {
  // A and C are in category "x" and B in none, so under the filter "x" selecting all takes A and C
  // only.
  s->products = {product("A", 0), product("B", 1), product("C", 2)};
  s->products[0].insert("category_id", "x");
  s->products[2].insert("category_id", "x");
  s->isLoading = false;
  // Each step starts from the fields the step before left, so the rows cannot be reordered or run
  // alone. The columns after the action are the whole expected state: filter, multi-select, chosen
  // ids, open tools.
  const struct {
    const char* step;
    std::function<void()> act;
    QString filter;
    bool selecting;
    QSet<QString> chosen;
    bool tools;
  } steps[] = {
      {"tools open", [&] { s->toggleTools(); }, "ALL", false, {}, true},
      {"a chip closes them", [&] { s->chooseCategoryChip("x"); }, "x", false, {}, false},
      {"tools again", [&] { s->toggleTools(); }, "x", false, {}, true},
      {"multi-select closes them", [&] { s->startMultiSelectMode(); }, "x", true, {}, false},
      {"C chosen", [&] { s->toggleSelectItem("C"); }, "x", true, {"C"}, false},
      {"all shown chosen", [&] { s->selectAllOrClear(); }, "x", true, {"A", "C"}, false},
      {"all chosen: cleared, the mode ends", [&] { s->selectAllOrClear(); }, "x", false, {}, false},
      {"the last let go ends the mode",
       [&] {
         s->startMultiSelectMode();
         s->toggleSelectItem("A");
         s->toggleSelectItem("A");
       },
       "x",
       false,
       {},
       false},
      {"left with two chosen",
       [&] {
         s->startMultiSelectMode();
         s->toggleSelectItem("A");
         s->toggleSelectItem("B");
         s->exitMultiSelectMode();
       },
       "x",
       false,
       {},
       false},
      {"the filtered category deleted", [&] { s->onCategoryDeleted("x"); }, "ALL", false, {}, false},
  };
  for (const auto& st : steps) {
    st.act();
    EXPECT_EQ(s->selectedCategoryId, st.filter) << st.step;
    EXPECT_EQ(s->isMultiSelectMode, st.selecting) << st.step;
    EXPECT_EQ(s->selectedIds, st.chosen) << st.step;
    EXPECT_EQ(s->isToolsOpen, st.tools) << st.step;
  }
  // The editor offers the last new product's category, else the filter's.
  s->selectedCategoryId = "x";
  EXPECT_EQ(s->editorPreselection(), std::optional<QString>("x"));
  // The remembered category wins over the filter, which still says "x". Unmounting forgets it.
  s->lastNewProductCategoryId = "y";
  EXPECT_EQ(s->editorPreselection(), std::optional<QString>("y"));
  s->unmount();
  EXPECT_FALSE(s->lastNewProductCategoryId.has_value());
}

// The tile a live move went onto is kept for the drag (a second hover of
// it moves nothing) and forgotten by the next drag.
TEST_F(MasterDrag, TheLastTargetIsKeptForTheDragAndForgottenByTheNext) {
  s->beginDrag("A");
  ASSERT_TRUE(s->liveReorderMasterProduct("A", "C", s->sortedAllMasterProducts()));
  EXPECT_EQ(s->lastReorderTargetId, std::optional<QString>("C"));
  clock.setNow(20'000);
  EXPECT_FALSE(s->liveReorderMasterProduct("A", "C", s->sortedAllMasterProducts()));
  s->beginDrag("A");
  EXPECT_FALSE(s->lastReorderTargetId.has_value());
  EXPECT_TRUE(s->liveReorderMasterProduct("A", "C", s->sortedAllMasterProducts()));
}

}  // namespace

// The grid with many goods: tiles only near the view, the right ones for
// each search and scroll, and a live move under a search.
TEST(MasterProductGridTiles, TilesFollowTheSearchTheScrollAndALiveMove) {
  qvtest::FakeTimeSource clock;
  clock.setNow(10'000);
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
  window.resize(1280, 720);
  // Owned by the window, which deletes it at the end of the test.
  auto* screen = new MasterProductScreen(&window);
  screen->resize(window.size());
  window.show();
  MasterProductScreenState& s = screen->state();
  // No stored sign-in here: the first load gives up; the goods are then set.
  for (int i = 0; i < 50 && !s.hasLoadError; ++i) QApplication::processEvents();
  ASSERT_TRUE(s.hasLoadError);
  // The numbers are padded to three digits, so sorting the ids as text gives the same order as
  // sort_order.
  for (int i = 0; i < 300; ++i) {
    const QString id = QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'));
    s.products << QVariantMap{{"id", id}, {"name", id}, {"sort_order", i}};
  }
  // The goods were put straight into the state, so the error and loading flags are cleared by hand
  // and the screen is told to rebuild.
  s.hasLoadError = false;
  s.isLoading = false;
  screen->rebuild();
  QApplication::processEvents();
  MasterProductCanvas* canvas = screen->canvas();
  // Sorted, since only the set of tiles matters here; where each one stands is checked by placeOf.
  const auto tileIds = [&] {
    QStringList out;
    for (QWidget* t : canvas->tiles()) out << t->property("product_id").toString();
    out.sort();
    return out;
  };
  // A product without a tile gives (-1, -1), so a comparison fails instead of reading through a
  // null pointer.
  const auto placeOf = [&](const QString& id) {
    auto* tile = qobject_cast<qv::ui::IosSlideAnimationItem*>(canvas->tileFor(id));
    return tile ? tile->layoutOffset() : QPointF(-1, -1);
  };
  // The geometry's offsets start inside the padding while a tile's offset includes it, so the
  // padding is added here.
  const auto expectedPlace = [&](int i) {
    const auto g = canvas->geometry();
    return g.offsetOf(i) + QPointF(g.padding.left(), g.padding.top());
  };
  QStringList first = tileIds();
  ASSERT_FALSE(first.isEmpty());
  // A loose bound: far fewer tiles than the 300 goods, whatever the exact number of rows kept near
  // the view.
  EXPECT_LT(first.size(), 120);
  EXPECT_TRUE(first.contains("p000"));
  EXPECT_FALSE(first.contains("p299"));

  s.setSearchQuery(QStringLiteral("p01"));
  QApplication::processEvents();
  EXPECT_EQ(tileIds(), (QStringList{"p010", "p011", "p012", "p013", "p014", "p015", "p016", "p017", "p018", "p019"}));
  EXPECT_EQ(placeOf("p013"), expectedPlace(3));

  // A live move under the search: p012 takes p015's place, the hidden goods stay.
  s.beginDrag("p012");
  // Sent as the drag controller would on a hover. The screen answers with a live move among the
  // shown goods: p012 goes from index 2 to p015's index 5, and p013 to p015 each move up one, so
  // p013 is now at 2.
  Q_EMIT screen->dragController()->hovered("p012", "p015");
  QApplication::processEvents();
  QStringList order;
  for (const QVariantMap& p : s.visibleProducts()) order << p.value("id").toString();
  EXPECT_EQ(order, (QStringList{"p010", "p011", "p013", "p014", "p015", "p012", "p016", "p017", "p018", "p019"}));
  EXPECT_EQ(placeOf("p012"), expectedPlace(5));
  EXPECT_EQ(placeOf("p013"), expectedPlace(2));
  EXPECT_EQ(s.sortedAllMasterProducts()[0].value("id").toString(), "p000");
  EXPECT_EQ(s.sortedAllMasterProducts()[299].value("id").toString(), "p299");
  // The drag is dropped by clearing the id, without endDrag, so no order is sent for storing.
  s.draggingId.reset();

  // Back to all, scrolled to the end: the last goods get tiles, the first lose theirs.
  s.setSearchQuery({});
  QApplication::processEvents();
  // The events before this let the layout take in the full list again; the bar's maximum would
  // otherwise still be that of the ten found goods.
  screen->scrollArea()->verticalScrollBar()->setValue(screen->scrollArea()->verticalScrollBar()->maximum());
  QApplication::processEvents();
  const QStringList last = tileIds();
  EXPECT_TRUE(last.contains("p299"));
  EXPECT_FALSE(last.contains("p000"));
  EXPECT_EQ(placeOf("p299"), expectedPlace(299));
}
