// The food menu screen: its order, filter and reorder rules as tables, and,
// against the local server, the load and its offline copy, deletes, a drag
// that reaches the server, this device and the POS, and screenshots of the
// running screen.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QTcpServer>
#include <QUuid>
#include <QTest>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "data/pos_store.h"
#include "core/start_detached.h"
#include "menu/add_product_modal.h"
#include "menu/manage_categories_state.h"
#include "menu/menu_management_screen_state.h"
#include "menu/menu_mirror.h"
#include "menu/widgets/manage_categories_modal.h"
#include "menu/widgets/menu_management_screen.h"
#include "data/pos_data_notifier.h"
#include "pos_fixture.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include <QToolButton>

using qv::menu::MenuManagementScreen;
using qvtest::LocalServer;
using MenuState = qv::menu::MenuManagementScreenState;

namespace {

// An invalid sortOrder or an empty text leaves its key out of the map, so a test row can stand for
// a product that lacks the field. An empty name falls back to the id: product("b", {}) holds just
// id "b" and name "b".
QVariantMap product(const QString& id, QVariant sortOrder, const QString& created = {}, const QString& name = {},
                    const QString& category = {}) {
  QVariantMap p{{"id", id}, {"name", name.isEmpty() ? id : name}};
  if (sortOrder.isValid()) p.insert("sort_order", sortOrder);
  if (!created.isEmpty()) p.insert("created_at", created);
  if (!category.isEmpty()) p.insert("category_id", category);
  return p;
}

// Keeps the order of the rows, so comparing two results compares arrangements and not just
// membership. A row without an id gives an empty text rather than being skipped.
QStringList ids(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("id").toString();
  return out;
}

// Sets the status and the raw body and leaves the other fields at their defaults, so the verdict
// on a reply can be tried without a server.
qv::ApiResponse answer(int status, const QByteArray& body) {
  qv::ApiResponse r;
  r.statusCode = status;
  r.rawBody = body;
  return r;
}

// Each pair is compared in both directions. Position decides first, then created_at when both rows
// have one, then the id.
TEST(MenuOrderRules, CompareMenuProducts) {
  const struct {
    const char* what;
    QVariantMap a, b;
    // The expected sign: -1 puts a before b, 1 puts b first, 0 means the rows tie.
    int sign;
  } cases[] = {
      {"smaller sort_order first", product("b", 1), product("a", 2), -1},
      {"missing sort_order is 0", product("b", {}), product("a", 1), -1},
      {"real truncated", product("a", 2.9), product("b", 2), -1},  // 2 == 2, then id
      {"older first", product("z", 1, "2026-01-01T00:00:00Z"), product("a", 1, "2026-02-01T00:00:00Z"), -1},
      {"one without created_at: by id", product("z", 1, "2026-01-01T00:00:00Z"), product("a", 1), 1},
      {"same everything but id", product("a", 1, "x"), product("b", 1, "x"), -1},
      {"equal", product("a", 1), product("a", 1), 0},
  };
  for (const auto& c : cases) {
    const int got = MenuState::compareMenuProducts(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the comparison is free to return a difference of
    // another size.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.what;
    const int back = MenuState::compareMenuProducts(c.b, c.a);
    // The swapped pair must give the opposite sign, since a sort needs an order that does not
    // depend on which row is passed first. For the equal pair, -0 is still 0.
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.what;
  }
  // Not a map: an empty map.
  EXPECT_LT(MenuState::compareMenuProducts(QVariant(5), product("a", 1)), 0);
  // sort_order as the load reads it.
  EXPECT_EQ(qv::menu::menuSortOrderOf(QVariant("3")), 3);
  // The fraction is cut off, not rounded: 4.7 gives 4.
  EXPECT_EQ(qv::menu::menuSortOrderOf(QVariant(4.7)), 4);
  EXPECT_EQ(qv::menu::menuSortOrderOf(QVariant()), 0);
  // A word is refused with an exception instead of becoming 0, which would make it look like a
  // missing position.
  EXPECT_THROW(qv::menu::menuSortOrderOf(QVariant("third")), std::runtime_error);
}

// A product of the answer as this device's copy stores it, each field read
// from the answer as the screen's map of it reads it.
TEST(MenuOrderRules, TheCopysRowOfAProductAsTheAnswerGaveIt) {
  const QStringList& columns = qv::menu::MenuMirror::productColumns();
  // The values come as a bare list whose meaning lies in the column order, so the lambda pairs
  // both lists by index. The loop stops at the shorter list, and a difference in length is then
  // reported by the check below instead of reading past an end.
  const auto row = [&](const char* json) {
    const QVariantList values =
        qv::menu::MenuMirror::productValues("b1", QJsonDocument::fromJson(QByteArray(json)).object());
    QVariantMap out;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i) out.insert(columns[i], values[i]);
    // An EXPECT, because the lambda returns a value and the ASSERT macros can be used only where
    // the function returns void.
    EXPECT_EQ(values.size(), columns.size()) << json;
    return out;
  };
  // The two flags lean opposite ways: only a JSON false makes is_available 0, so the number 0
  // still stores 1, and only a JSON true makes is_recommended 1, so the number 1 stores 0. The
  // brand comes from the argument "b1", even when the answer names another one.
  const struct {
    const char* json;
    const char* column;
    QVariant stored;
  } cases[] = {
      {R"({"id": 12})", "id", "12"},
      {R"({"id": "p", "brand_id": "other"})", "brand_id", "b1"},
      {R"({"id": "p", "price": "45.50"})", "price", 45.5},
      {R"({"id": "p", "price": 30})", "price", 30.0},
      {R"({"id": "p"})", "price_special", 0.0},
      {R"({"id": "p", "price_jumbo": null})", "price_jumbo", 0.0},
      {R"({"id": "p", "image_name": "a.png"})", "image_url", "a.png"},
      {R"({"id": "p", "image_url": "u.png", "image_name": "a.png"})", "image_url", "u.png"},
      {R"({"id": "p", "options": [{"name": "ขนาด", "price": 10}]})", "options", R"([{"name":"ขนาด","price":10}])"},
      {R"({"id": "p", "options": "none"})", "options", "[]"},
      {R"({"id": "p"})", "options", "[]"},
      {R"({"id": "p", "is_available": false})", "is_available", 0},
      {R"({"id": "p", "is_available": 0})", "is_available", 1},
      {R"({"id": "p"})", "is_available", 1},
      {R"({"id": "p", "is_recommended": true})", "is_recommended", 1},
      {R"({"id": "p", "is_recommended": 1})", "is_recommended", 0},
      {R"({"id": "p", "sort_order": "7"})", "sort_order", 7},
      {R"({"id": "p", "sort_order": 2.9})", "sort_order", 2},
      {R"({"id": "p", "created_at": "2026-01-01T00:00:00Z"})", "created_at", "2026-01-01T00:00:00Z"},
      {R"({"id": "p", "category_id": 5, "name": "ชาเย็น"})", "category_id", "5"},
      {R"({"id": "p", "category_id": 5, "name": "ชาเย็น"})", "name", "ชาเย็น"},
  };
  for (const auto& c : cases) {
    const QVariant got = row(c.json).value(c.column);
    // Both sides are compared as texts, so the number 7 and the text "7" count as equal. A null
    // and an empty text look alike this way too, which is why the missing texts get their own
    // isNull check below.
    EXPECT_EQ(got.toString(), c.stored.toString()) << c.json << " " << c.column;
  }
  // Missing texts are stored as none, not as empty texts.
  const QVariantMap bare = row(R"({"id": "p"})");
  for (const char* column : {"category_id", "barcode", "sku", "name", "image_url", "item_type", "created_at"})
    EXPECT_TRUE(bare.value(column).isNull()) << column;
  // A price that is not a number refuses the whole write.
  EXPECT_THROW(row(R"({"id": "p", "price": "ห้าสิบ"})"), std::runtime_error);
}

// The kinds the copy's row reads from the answer directly (whole prices,
// flags, lists, positions) stored as their variants' way stores them.
TEST(MenuOrderRules, TheCopysRowReadsEachKindOfAnswerValueAsItsVariantDoes) {
  const QStringList& columns = qv::menu::MenuMirror::productColumns();
  // The expected values are texts at the edges of each kind. A price keeps 15 significant digits
  // (12.345678901234567 gives 12.3456789012346), -2.5 is cut towards zero to -2, and 12345678901
  // shows that a position may exceed 32 bits. A null image_url lets image_name step in, while an
  // empty one counts as present and stays empty.
  const struct {
    const char* json;
    const char* column;
    const char* stored;
  } cases[] = {
      {R"({"id": "p", "price": 12.345678901234567})", "price", "12.3456789012346"},
      {R"({"id": "p", "price": -0.0})", "price", "0"},
      {R"({"id": "p", "price": -15})", "price", "-15"},
      {R"({"id": "p", "price_special": 1e16})", "price_special", "1e+16"},
      {R"({"id": "p", "price_jumbo": " 60 "})", "price_jumbo", "60"},
      {R"({"id": "p", "options": []})", "options", "[]"},
      {R"({"id": "p", "options": {"size": 1}})", "options", "[]"},
      {R"({"id": "p", "options": [{"s": "ไทย", "n": 1.5, "i": 12345678901234, "z": null, "b": true, "l": [1, "x"]}]})",
       "options", R"([{"b":true,"i":12345678901234,"l":[1,"x"],"n":1.5,"s":"ไทย","z":null}])"},
      {R"({"id": "p", "is_available": true})", "is_available", "1"},
      {R"({"id": "p", "is_available": "false"})", "is_available", "1"},
      {R"({"id": "p", "is_available": null})", "is_available", "1"},
      {R"({"id": "p", "is_recommended": false})", "is_recommended", "0"},
      {R"({"id": "p", "is_recommended": "true"})", "is_recommended", "0"},
      {R"({"id": "p", "sort_order": -2.5})", "sort_order", "-2"},
      {R"({"id": "p", "sort_order": 12345678901})", "sort_order", "12345678901"},
      {R"({"id": "p", "sort_order": null})", "sort_order", "0"},
      {R"({"id": "p", "image_url": null, "image_name": "a.png"})", "image_url", "a.png"},
      {R"({"id": "p", "image_url": "", "image_name": "a.png"})", "image_url", ""},
  };
  for (const auto& c : cases) {
    const QVariantList values =
        qv::menu::MenuMirror::productValues("b1", QJsonDocument::fromJson(QByteArray(c.json)).object());
    // Fatal, unlike the check in the test above, because the next line indexes into the list by
    // column and would read past its end if a value were absent.
    ASSERT_EQ(values.size(), columns.size()) << c.json;
    // The column's place is looked up by name, so the table does not depend on the column order.
    // The stored text is read as UTF-8 because some rows hold Thai.
    EXPECT_EQ(values.at(columns.indexOf(c.column)).toString(), QString::fromUtf8(c.stored))
        << c.json << " " << c.column;
  }
  // A position that is a flag refuses the whole write, as a word does.
  EXPECT_THROW(
      qv::menu::MenuMirror::productValues("b1", QJsonDocument::fromJson(R"({"id": "p", "sort_order": true})").object()),
      std::runtime_error);
}

// Search and filter are set straight on a state that has no screen, and visibleProducts() and
// chipEntries() are read after each change.
TEST(MenuOrderRules, VisibleProductsAndChipCounts) {
  postest::PosFixture f;
  auto s = MenuState::create();
  // The rows hold the gaps on purpose: c2 has no name, p3 points to a category c9 that is not
  // listed, and p4 has neither a name nor a category.
  s->categories = {{{"id", "c1"}, {"name", "ข้าว"}}, {{"id", "c2"}}};
  s->products = {product("p1", 2, {}, "ข้าวผัด", "c1"), product("p2", 1, {}, "Pad Thai", "c1"),
                 product("p3", 0, {}, "ชาเย็น", "c9"), QVariantMap{{"id", "p4"}, {"sort_order", 3}}};
  // By sort_order the full list is p3 (0), p2 (1), p1 (2), p4 (3). The search ignores case and
  // works together with the filter: "PAD" under c1 leaves p2 alone, though p1 is in c1 as well.
  const struct {
    QString search, filter;
    QStringList shown;
  } cases[] = {
      {"", "ALL", {"p3", "p2", "p1", "p4"}},
      {"pad", "ALL", {"p2"}},
      {"PAD", "c1", {"p2"}},
      {"ข้าว", "c1", {"p1"}},
      {"", "c1", {"p2", "p1"}},
      {"x", "ALL", {}},
      {"", "c2", {}},
  };
  for (const auto& c : cases) {
    s->searchQuery = c.search;
    s->categoryFilterId = c.filter;
    EXPECT_EQ(ids(s->visibleProducts()), c.shown) << c.search.toStdString() << "/" << c.filter.toStdString();
    // The counts do not follow the search.
    const QList<MenuState::Chip> chips = s->chipEntries();
    // One chip for the whole menu and one for each listed category; the unlisted c9 gets none. The
    // first chip counts 4 because it includes p3 and p4, which belong to no listed category, so
    // the chips' counts need not add up to it.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].count, 4);
    EXPECT_EQ(chips[1].count, 2);
    EXPECT_EQ(chips[2].name, MenuState::kNoName);
    EXPECT_EQ(chips[2].count, 0);
  }
  // With loading off and c2 chosen, nothing is shown, and body() reports Empty although the menu
  // itself holds four products.
  s->isLoading = false;
  s->categoryFilterId = "c2";
  EXPECT_EQ(s->body(), MenuState::Body::Empty);
  // A category id that is not in the list is shown under the general name instead of as an error.
  EXPECT_EQ(s->categoryName("c9"), MenuState::kGeneralCategory);
}

// Saving an arrangement made under a filter may move only the shown products; the hidden ones must
// keep their places in the whole menu.
TEST(MenuOrderRules, ReorderModeUnderAFilterFillsTheShownPlaces) {
  postest::PosFixture f;
  auto s = MenuState::create();
  s->products = {product("a", 0, {}, "a", "x"), product("b", 1, {}, "b", "y"), product("c", 2, {}, "c", "x"),
                 product("d", 3, {}, "d", "y"), product("e", 4, {}, "e", "x")};
  s->categoryFilterId = "x";
  s->startReorderProducts(s->visibleProducts());
  ASSERT_TRUE(s->isReorderMode);
  EXPECT_EQ(ids(s->reorderList), (QStringList{"a", "c", "e"}));
  // The arguments are the row's index and the index it goes to. A target equal to the list's
  // length means the end, as the server test on a dropped product uses it.
  s->onReorderProduct(2, 0);  // e to the top
  EXPECT_EQ(ids(s->reorderList), (QStringList{"e", "a", "c"}));
  qvtest::await(s->saveProductSortOrder());
  EXPECT_FALSE(s->isReorderMode);
  // Products of category x held places 0, 2 and 4 of a b c d e. The new order e, a, c is dealt
  // into those places in turn, while b and d stay at 1 and 3, which gives e b a d c.
  EXPECT_EQ(ids(s->sortedAllProducts()), (QStringList{"e", "b", "a", "d", "c"}));
  // One product shown: a warning and no reorder mode.
  QStringList toasts;
  MenuState::Ui ui;
  ui.toast = [&](MenuState::Toast, QString m) { toasts << m; };
  // The state speaks to the owner through these callbacks, so replacing them lets a test read the
  // messages with no widgets present.
  s->setUi(ui);
  s->startReorderProducts({product("a", 0)});
  EXPECT_FALSE(s->isReorderMode);
  EXPECT_EQ(toasts, QStringList{MenuState::kReorderTooFew});
}

// The multi-select, the chips, the tool pills and the editor's category
// change the menu's own fields, step by step.
TEST(MenuOrderRules, SelectionChipsAndToolsChangeTheMenusOwnFields) {
  postest::PosFixture f;
  auto s = MenuState::create();
  s->products = {product("a", 0, {}, "a", "x"), product("b", 1, {}, "b", "y"), product("c", 2, {}, "c", "x")};
  s->isLoading = false;
  // The rows run in turn on one state, so each starts from what the row before left behind. Moving
  // or removing a row changes what the later ones should see.
  const struct {
    const char* step;
    std::function<void()> act;
    QString filter;
    bool selecting;
    // In the order of choosing, not the order shown: c then a stays c, a, and choosing the rest
    // appends b.
    QStringList chosen;
    bool pills;
  } steps[] = {
      {"pills open", [&] { s->toggleTools(); }, "ALL", false, {}, true},
      {"a chip closes them", [&] { s->chooseCategoryChip("x"); }, "x", false, {}, false},
      {"an empty chip is all", [&] { s->chooseCategoryChip(""); }, "ALL", false, {}, false},
      {"pills again", [&] { s->toggleTools(); }, "ALL", false, {}, true},
      {"multi-select closes them", [&] { s->startSelectionMode(); }, "ALL", true, {}, false},
      {"c chosen", [&] { s->toggleSelectItem("c"); }, "ALL", true, {"c"}, false},
      {"a chosen after it", [&] { s->toggleSelectItem("a"); }, "ALL", true, {"c", "a"}, false},
      {"all shown chosen, in their order after", [&] { s->selectAllOrClear(); }, "ALL", true, {"c", "a", "b"}, false},
      {"all chosen: cleared, the mode ends", [&] { s->selectAllOrClear(); }, "ALL", false, {}, false},
      {"b chosen", [&] { s->toggleSelectItem("b"); }, "ALL", false, {"b"}, false},
      {"the last let go ends the mode",
       [&] {
         // Starting the mode keeps b, chosen in the row before, so this toggle lets b go instead
         // of choosing it. With nothing left chosen the mode ends by itself.
         s->startSelectionMode();
         s->toggleSelectItem("b");
       },
       "ALL",
       false,
       {},
       false},
      {"the filter menu keeps the pills",
       [&] {
         s->toggleTools();
         s->chooseCategoryFromMenu("y");
       },
       "y",
       false,
       {},
       true},
      {"typing hides them", [&] { s->setSearchQuery(""); }, "y", false, {}, false},
      {"the filtered category deleted", [&] { s->onCategoryDeleted("y"); }, "ALL", false, {}, false},
  };
  // The checks do not stop the loop, so a failing step is followed by the rest; the first step
  // named in the output is the one to look at. Setting an empty search is enough to hide the
  // pills, as the text need not change.
  for (const auto& st : steps) {
    st.act();
    EXPECT_EQ(s->categoryFilterId, st.filter) << st.step;
    EXPECT_EQ(s->isSelectionMode, st.selecting) << st.step;
    EXPECT_EQ(s->selectedProductIds, st.chosen) << st.step;
    EXPECT_EQ(s->showFloatingTools, st.pills) << st.step;
  }
  // The editor offers the category used last, else the filter's, else none.
  s->categoryFilterId = "x";
  EXPECT_EQ(s->editorArguments(std::nullopt).preselectedCategoryId, std::optional<QString>("x"));
  // The filter still stands at x here, so the y that follows shows the category just added winning
  // over the filter.
  s->onCategoryAdded({{"id", "y"}, {"name", "y"}});
  EXPECT_EQ(s->lastUsedCategoryId, std::optional<QString>("y"));
  EXPECT_EQ(s->editorArguments(std::nullopt).preselectedCategoryId, std::optional<QString>("y"));
  // The last used category has to be cleared before the filter can count again. The filter "ALL"
  // is not a category, so the editor is then offered none.
  s->lastUsedCategoryId.reset();
  s->categoryFilterId = "ALL";
  EXPECT_EQ(s->editorArguments(std::nullopt).preselectedCategoryId, std::nullopt);
  // Reorder mode leaves the selection; a chip leaves the mode unsaved.
  s->startSelectionMode();
  s->toggleSelectItem("a");
  // Entering reorder mode empties the selection as well as ending its mode, so no chosen ids are
  // left to act on later.
  s->startReorderProducts(s->visibleProducts());
  EXPECT_TRUE(s->isReorderMode);
  EXPECT_FALSE(s->isSelectionMode);
  EXPECT_TRUE(s->selectedProductIds.isEmpty());
  EXPECT_EQ(ids(s->reorderList), (QStringList{"a", "b", "c"}));
  s->chooseCategoryChip("x");
  EXPECT_FALSE(s->isReorderMode);
  EXPECT_EQ(ids(s->sortedAllProducts()), (QStringList{"a", "b", "c"}));
}

// A move during a drag is taken only when at least 160 ms have passed since the last accepted one
// and the target differs from the last. The fixture's clock is moved by hand, so the limits are
// met to the millisecond.
TEST(MenuOrderRules, LiveMovesKeepTheirGapAndTheirTarget) {
  postest::PosFixture f;
  auto s = MenuState::create();
  s->products = {product("a", 0), product("b", 1), product("c", 2), product("d", 3)};
  s->beginDrag(s->products[0]);
  // Puts the first move well clear of the minimum gap.
  f.clock.advance(1000);
  EXPECT_TRUE(s->liveReorderProduct("a", "c"));
  // The dragged row takes the place its target had: a leaves index 0 and lands at index 2, where c
  // was, and b and c close up to the left.
  EXPECT_EQ(ids(s->sortedAllProducts()), (QStringList{"b", "c", "a", "d"}));
  // The waits add up across refused moves, since a refusal does not restart the gap: 159 ms is
  // refused, 1 ms more makes 160 and d is taken, giving b c d a. The move onto b then puts a at
  // index 0 again, giving a b c d.
  const struct {
    qint64 after;
    const char* target;
    bool moved;
  } steps[] = {
      {159, "d", false},  // too soon
      {1, "d", true},     // 160 ms after the last move
      {500, "d", false},  // the same target again, however late
      {0, "b", true},     // another target, 500 ms after the last move
      {10, "c", false},   // too soon again
  };
  for (const auto& st : steps) {
    f.clock.advance(st.after);
    EXPECT_EQ(s->liveReorderProduct("a", st.target), st.moved) << st.after << " " << st.target;
  }
  EXPECT_EQ(ids(s->sortedAllProducts()), (QStringList{"a", "b", "c", "d"}));
  // The moves have changed the order in memory only; the flag marks that it still has to be
  // stored, which endDrag() does in the server test.
  EXPECT_TRUE(s->hasPendingDragOrder);
  // The positions are numbered anew from 0 along the list, with no gaps, and are not just swapped
  // between the two rows.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->sortedAllProducts()[i].value("sort_order").toInt(), i);
  EXPECT_FALSE(s->liveReorderProduct("a", "a"));
  EXPECT_FALSE(s->liveReorderProduct("", "b"));
}

// Positions count from 1, as the owner reads them. 0 is taken as 1 and 99 as the last place, so a
// number out of range moves the product to the nearest end instead of being refused.
TEST(MenuOrderRules, ExplicitPosition) {
  postest::PosFixture f;
  const struct {
    qint64 position;
    QStringList order;
  } cases[] = {
      {1, {"c", "a", "b", "d"}}, {99, {"a", "b", "d", "c"}}, {0, {"c", "a", "b", "d"}}, {3, {"a", "b", "c", "d"}}};
  for (const auto& c : cases) {
    // A fresh state for each case, so each starts from a b c d and not from the order the case
    // before left.
    auto s = MenuState::create();
    s->products = {product("a", 0), product("b", 1), product("c", 2), product("d", 3)};
    qvtest::await(s->applyExplicitDisplayPosition("c", c.position));
    EXPECT_EQ(ids(s->sortedAllProducts()), c.order) << c.position;
  }
  // A single product: nothing is stored, its sort_order stays.
  auto one = MenuState::create();
  // 7 is a position that numbering from 0 would not give, so a rewrite of the single row would
  // show.
  one->products = {product("a", 7)};
  int notices = 0;
  auto l = qv::PosDataNotifier::versionNotifier().addListener(one.get(), [&](int) { ++notices; });
  qvtest::await(one->applyExplicitDisplayPosition("a", 1));
  EXPECT_EQ(one->products[0].value("sort_order").toInt(), 7);
  EXPECT_EQ(notices, 0);
  // The notifier is shared by the whole program and the callback refers to a local counter, so it
  // must be removed before the test returns.
  qv::PosDataNotifier::versionNotifier().removeListener(l);
}

// A reply counts as accepted when the status and the body agree: a 200 with success false, or with
// a body that is not an object, is still a refusal. The message is the body's error when there is
// one, turned into text if it is a number, and otherwise "Status" with the code.
TEST(MenuOrderRules, TheReorderReply) {
  const struct {
    const char* what;
    int status;
    QByteArray body;
    bool accepted;
    QString message;
  } cases[] = {
      {"accepted", 200, R"({"success":true})", true, "Status 200"},
      {"200 refused with error", 200, R"({"success":false,"error":"ล็อกอยู่"})", false, "ล็อกอยู่"},
      {"500 not JSON", 500, "<html>oops</html>", false, "Status 500"},
      {"200 not an object", 200, "[1]", false, "Status 200"},
      {"error as a number", 400, R"({"error":7})", false, "7"},
  };
  for (const auto& c : cases) {
    const qv::menu::MenuOrderSends::Verdict v = qv::menu::MenuOrderSends::verdict(answer(c.status, c.body));
    EXPECT_EQ(v.accepted, c.accepted) << c.what;
    EXPECT_EQ(v.message, c.message) << c.what;
  }
}

TEST(MenuOrderRules, Geometry) {
  const auto g = MenuState::gridGeometry(1000, true, "normal");
  // W = 968: ceil((968 + 12) / (125 + 12)) = 8 columns.
  EXPECT_EQ(g.columns, 8);
  // Eight tiles and the seven gaps of 12 between them fill the 968 exactly: (968 - 84) / 8 =
  // 110.5.
  EXPECT_NEAR(g.tileWidth, (968 - 7 * 12) / 8.0, 1e-9);
  EXPECT_NEAR(g.tileHeight, g.tileWidth / 0.73, 1e-9);
  // With 8 columns, index 9 is the second tile of the second row, so it lies one tile and one gap
  // away from the origin in both directions.
  EXPECT_EQ(g.offsetOf(9), QPointF(g.tileWidth + 12, g.tileHeight + 12));
  EXPECT_EQ(MenuState::gridGeometry(50, false, "large").tileWidth, 100);  // W clamped to 100
  const auto l = MenuState::listGeometry(600, true);
  // The list has one column and a step of 84 from row to row, so index 3 starts at y = 252.
  EXPECT_EQ(l.offsetOf(3), QPointF(0, 3 * 84));
  // A full address is kept as it is once the blanks around it are trimmed, and a text of blanks
  // alone gives no address. A relative path with a folder is joined to the base address, while a
  // bare file name goes into the public images folder.
  EXPECT_EQ(MenuState::getImageUrl(QVariant(" https://x.test/a.png ")), "https://x.test/a.png");
  EXPECT_TRUE(MenuState::getImageUrl(QVariant("  ")).isEmpty());
  EXPECT_TRUE(MenuState::getImageUrl(QVariant("menu/a.png")).endsWith("/menu/a.png"));
  EXPECT_TRUE(MenuState::getImageUrl(QVariant("a.png")).endsWith("/storage/v1/object/public/images/a.png"));
}

// ----------------------------------------------------------------- on server

// Answers the server drops after its work is done, as many as the
// transport's own resends of a request and one more.
constexpr int kLostAnswers = 5;

// Each case starts with the store's menu as seeded.
class MenuScreenOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the flag is in place when the
  // base class prepares the server.
  MenuScreenOnServer() { resetServerData = true; }
  void SetUp() override {
    // The app is pointed at the local server before the fixture is built and the owner signs in,
    // so neither works against another address.
    qvtest::pointAppAt(*server);
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
  }
  // The screen is a child of the fixture's window, so it goes first; destroying the window first
  // would destroy it too and leave this pointer dangling. The base class comes last, the reverse
  // of SetUp. A test that has already deleted its screen leaves null here, which delete accepts.
  void TearDown() override {
    delete screen;
    screen = nullptr;
    f.reset();
    OwnerOnServerTest::TearDown();
  }
  // Valid only between open() and the screen's deletion, since it follows the pointer without a
  // check.
  MenuState& state() { return screen->state(); }
  // Call it again only after deleting the earlier screen, because the pointer is overwritten. A
  // failed ASSERT in here returns from this helper alone; the test that called it goes on.
  void open() {
    screen = new MenuManagementScreen(&f->window);
    screen->resize(f->window.size());
    screen->show();
    const int before = 0;
    // The wait also ends on an error message, as a load with neither a server nor a copy ends in
    // the error view and not in a list.
    ASSERT_TRUE(f->advanceUntil([&] { return state().loadsFinished() > before || !state().errorMessage.isEmpty(); }));
    f->advance(200);
  }
  // Goes through the database the app itself uses, so a test sees the rows the screens would read.
  qv::db::Rows local(const QString& sql, const QVariantList& binds = {}) {
    auto database = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(database->query(sql, binds));
  }
  // Ties in sort_order fall to created_at and then the id, the same steps compareMenuProducts
  // takes, so the result can be compared with the order on screen.
  QStringList serverOrder() {
    QStringList out;
    for (const QVariantMap& r : server->rows("SELECT id FROM products WHERE brand_id = ? AND item_type <> 'retail' "
                                             "ORDER BY sort_order, created_at, id",
                                             {brand()}))
      out << r.value("id").toString();
    return out;
  }
  // A null item_type has to be let in by name: in SQL, NULL <> 'retail' is not true, so such rows
  // would drop out. Ties end on rowid here, that is, on the order in which the rows were written.
  QStringList localOrder() {
    QStringList out;
    for (const QVariantMap& r : local("SELECT id FROM products WHERE brand_id = ? AND (item_type IS NULL OR "
                                      "item_type <> 'retail') ORDER BY sort_order, created_at, rowid",
                                      {brand()}))
      out << r.value("id").toString();
    return out;
  }
  // The editor opened on the product with this id, as the screen holds it;
  // null when it is not listed or the editor did not open.
  qv::menu::AddProductModal* openEditorOn(const QString& id) {
    QVariantMap product;
    for (const QVariantMap& p : state().products)
      if (p.value("id").toString() == id) product = p;
    if (product.isEmpty()) return nullptr;
    screen->openProductFormModal(product);
    qv::menu::AddProductModal* editor = nullptr;
    // The assignment sits inside the condition, so the pointer is set by the same look that ends
    // the wait and stays null if the time runs out.
    f->advanceUntil([&] { return (editor = f->window.findChild<qv::menu::AddProductModal*>()) != nullptr; });
    return editor;
  }
  QString toastText() const {
    // The cast gives null both when no toast is up and when the current one is another kind of
    // widget, and the text is then empty.
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  std::unique_ptr<postest::PosFixture> f;
  // Owned by the window it is a child of; the tests delete it earlier when they need the screen
  // gone.
  MenuManagementScreen* screen = nullptr;
};

TEST_F(MenuScreenOnServer, TheLoadMirrorsTheMenuAndARetailRowSurvivesIt) {
  // A retail product another screen cached for the store.
  auto database = qvtest::await(qv::DatabaseHelper::instance().database());
  qvtest::await(qv::DatabaseHelper::instance().ensureTablesTable());
  // The row carries the store's own brand, so it lies among the rows the load writes, and is put
  // there before the first load. Its absence afterwards would mean the load had cleared more than
  // the menu's products.
  qvtest::await(database->insertOrReplace(
      "products", {{"id", "retail-1"}, {"brand_id", brand()}, {"name", "น้ำดื่ม"}, {"item_type", "retail"}}));
  open();
  EXPECT_EQ(state().body(), MenuState::Body::Loaded);
  EXPECT_EQ(ids(state().sortedAllProducts()), serverOrder());
  EXPECT_EQ(localOrder(), serverOrder());
  EXPECT_EQ(local("SELECT COUNT(*) AS n FROM products WHERE id = 'retail-1'").value(0).value("n").toInt(), 1);
  qvtest::grab(&f->window, "menu_management_grid");
}

TEST_F(MenuScreenOnServer, WithTheServerStoppedTheMirrorShowsInItsOrderWithoutAMessage) {
  open();
  // Recorded while the server still answers. It must not be empty, or the comparison with the copy
  // would hold for two empty lists.
  const QStringList order = ids(state().sortedAllProducts());
  ASSERT_FALSE(order.isEmpty());
  delete screen;
  screen = nullptr;
  server->stop();
  open();
  EXPECT_TRUE(state().errorMessage.isEmpty());
  EXPECT_EQ(state().body(), MenuState::Body::Loaded);
  // The products are compared as loaded, without sorting, so the copy itself has to hand them over
  // in the menu's order.
  EXPECT_EQ(ids(state().products), order);
  EXPECT_TRUE(toastText().isEmpty());
  // The retail row is not part of this screen's copy either way.
  EXPECT_FALSE(ids(state().products).contains("retail-1"));
  // No copy at all: the error view.
  delete screen;
  screen = nullptr;
  // The screen is gone by now, so the next one starts with neither a server nor a stored menu.
  qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  open();
  EXPECT_EQ(state().body(), MenuState::Body::Error);
  // Started again because the base class's teardown still follows.
  ASSERT_TRUE(server->start());
}

TEST_F(MenuScreenOnServer, ARefusedDeleteKeepsTheProductHereAndABulkDeleteCountsWhatTheServerTook) {
  open();
  const QStringList order = ids(state().sortedAllProducts());
  ASSERT_GE(order.size(), 4);
  // The next single DELETE for this product answers 500; requests after it are handled normally.
  ASSERT_TRUE(server->setFault("DELETE", "/api/products/" + order[0], 500, 1));
  EXPECT_FALSE(qvtest::await(state().deleteProductData(order[0])));
  // The row is still stored here: the device drops a product only after the server has accepted
  // the delete, so the two do not drift apart.
  EXPECT_EQ(local("SELECT COUNT(*) AS n FROM products WHERE id = ?", {order[0]}).value(0).value("n").toInt(), 1);
  EXPECT_EQ(toastText(), MenuState::kDeleteFailed);

  // Three selected, the second refused.
  int notices = 0;
  auto l = qv::PosDataNotifier::versionNotifier().addListener(screen, [&](int) { ++notices; });
  // The refused one stands in the middle of the three, so the run has to go on past a failure to
  // reach the last.
  ASSERT_TRUE(server->setFault("DELETE", "/api/products/" + order[2], 500, 1));
  QStringList toasts;
  MenuState::Toast kind = MenuState::Toast::Success;
  MenuState::Ui ui;
  ui.toast = [&](MenuState::Toast k, QString m) {
    kind = k;
    toasts << m;
  };
  // Answers yes at once in place of the dialog. It is a coroutine because the state awaits the
  // answer.
  ui.confirmDeleteMany = [](int) -> QCoro::Task<std::optional<bool>> { co_return true; };
  state().setUi(ui);
  state().isSelectionMode = true;
  state().selectedProductIds = {order[1], order[2], order[3]};
  qvtest::await(state().deleteSelectedProducts());
  // order[1] and order[3] are deleted and order[2] is refused, hence 2 of 3. A partial result is
  // shown as a warning, not as a success.
  EXPECT_EQ(toasts.last(), QStringLiteral("ลบเมนูสำเร็จ 2/3 รายการ"));
  EXPECT_EQ(kind, MenuState::Toast::Warning);
  EXPECT_GE(notices, 1);
  EXPECT_EQ(
      server->scalar("SELECT COUNT(*) FROM products WHERE id IN (?, ?, ?)", {order[1], order[2], order[3]}).toInt(), 1);
  EXPECT_EQ(local("SELECT COUNT(*) AS n FROM products WHERE id = ?", {order[2]}).value(0).value("n").toInt(), 1);
  EXPECT_FALSE(ids(state().products).contains(order[1]));
  qv::PosDataNotifier::versionNotifier().removeListener(l);
}

// The editor's save sent again with its key, after its answer was lost and
// the product it made was deleted (from another device): not a success, and
// the screen says why.
TEST_F(MenuScreenOnServer, ASaveSentAgainAfterItsProductWasDeletedSaysSo) {
  open();
  const QVariantMap product{{"name", "ชาส้มซ่า"}, {"price", 50}};
  const auto made = [&] {
    return server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ? AND name = 'ชาส้มซ่า'", {brand()}).toInt();
  };
  // One set of keys serves both saves. That is what lets the server recognise the second as the
  // first one sent again; new keys would make it a new product.
  auto keys = std::make_shared<qv::menu::SaveKeys>();
  const auto save = [&] {
    // Shared with the detached task, which may still be running when the wait gives up. The
    // optional also tells "no answer yet" apart from an answer of false.
    auto answer = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // copies of its parameters while captures die with the lambda object, here at the end of save.
    auto run = [](std::shared_ptr<MenuState> s, QVariantMap p, std::shared_ptr<qv::menu::SaveKeys> k,
                  std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
      auto job = s->saveProductData(p, k);
      *out = co_await std::move(job);
    };
    qv::startDetached(run(state().shared_from_this(), product, keys, answer));
    EXPECT_TRUE(f->advanceUntil([&] { return answer->has_value(); }));
    // A save that never finished counts as true, so the checks for false fail instead of passing
    // by accident.
    return answer->value_or(true);
  };
  ASSERT_TRUE(server->setFault("POST", "/api/products", 0, kLostAnswers));
  EXPECT_FALSE(save());
  // A count of 0 takes the fault away, so the second save gets its answer.
  ASSERT_TRUE(server->setFault("POST", "/api/products", 0, 0));
  ASSERT_EQ(made(), 1);  // stored, though the screen never heard of it
  const QString id =
      server->scalar("SELECT id FROM products WHERE brand_id = ? AND name = 'ชาส้มซ่า'", {brand()}).toString();
  // A separate login that talks to the server directly, as another device would, so the app does
  // not learn of the delete.
  const QString owner = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  ASSERT_EQ(server->request("DELETE", "/api/products/" + id, {}, owner, brand()).status, 200);
  EXPECT_FALSE(save());
  EXPECT_EQ(toastText(), MenuState::kSaveGone);
  // The save sent again must not bring the deleted product back under a new id.
  EXPECT_EQ(made(), 0);
}

TEST_F(MenuScreenOnServer, ADragOfAOntoCLeavesTheServerThisDeviceAndThePosInOneOrder) {
  open();
  const QStringList before = ids(state().sortedAllProducts());
  ASSERT_GE(before.size(), 3);
  int notices = 0;
  auto l = qv::PosDataNotifier::versionNotifier().addListener(screen, [&](int) { ++notices; });
  QVariantMap a;
  for (const QVariantMap& p : state().products)
    if (p.value("id").toString() == before[0]) a = p;
  state().beginDrag(a);
  f->clock.advance(1000);
  // The first product is dropped on the third: index 0 goes to index 2 and the two between move up
  // by one.
  ASSERT_TRUE(state().liveReorderProduct(before[0], before[2]));
  state().endDrag();
  state().endDrag();  // a drop, then the drag's end: stored once
  // Both conditions are needed: an idle state alone does not show that the order was stored, and
  // the message tells that it was.
  ASSERT_TRUE(f->advanceUntil([&] { return !state().reorderSaveBusy() && toastText() == MenuState::kDragSaved; }));
  QStringList expected = before;
  expected.move(0, 2);
  EXPECT_EQ(ids(state().sortedAllProducts()), expected);
  EXPECT_EQ(serverOrder(), expected);
  EXPECT_EQ(localOrder(), expected);
  // A single notice although endDrag() ran twice, so the listeners are not made to reload for a
  // store that did not happen.
  EXPECT_EQ(notices, 1);
  // The POS reads its catalogue from the same table.
  const qv::PosStore::CachedCatalogue pos =
      qvtest::await(qv::PosStore(qv::DatabaseHelper::instance()).readCachedCatalogue(brand()));
  QStringList posOrder;
  qv::db::Rows rows = pos.products;
  // Sorting by position alone is enough because the saved order numbers each product differently,
  // and a stable sort keeps any ties as the catalogue gave them.
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& x, const QVariantMap& y) {
    return x.value("sort_order").toLongLong() < y.value("sort_order").toLongLong();
  });
  for (const QVariantMap& r : rows)
    if (r.value("item_type").toString() != "retail") posOrder << r.value("id").toString();
  EXPECT_EQ(posOrder, expected);
  qv::PosDataNotifier::versionNotifier().removeListener(l);
}

// A product changed elsewhere (another device, or the editor's save) comes
// with the next load: its tile is drawn again and a tap opens the editor on
// what the server now holds, so a second save cannot write the old values
// back. Tiles of unchanged products are kept.
TEST_F(MenuScreenOnServer, AProductChangedByALoadIsDrawnAgainAndOpensAsItIsNow) {
  open();
  auto* canvas = screen->findChild<qv::menu::MenuProductCanvas*>();
  ASSERT_NE(canvas, nullptr);
  const QStringList order = ids(state().sortedAllProducts());
  ASSERT_GE(order.size(), 2);
  const QString changed = order[0];
  // QPointer turns null when its tile is destroyed. A plain pointer could compare equal to a new
  // tile that was given the same address, and the wait below would then miss the change.
  QPointer<QWidget> oldTile = canvas->tileFor(changed);
  QPointer<QWidget> otherTile = canvas->tileFor(order[1]);
  ASSERT_TRUE(oldTile && otherTile);

  const QString token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  QJsonObject body;
  // The body is the whole product as the screen holds it, id included, with just the name and the
  // price replaced, so the save changes this product and leaves its other fields as they were.
  for (const QVariantMap& p : state().products)
    if (p.value("id").toString() == changed) body = QJsonObject::fromVariantMap(p);
  body["name"] = QStringLiteral("เอสเพรสโซ่เย็น");
  body["price"] = 65;
  const auto saved = server->post("/api/products", body, token, brand());
  ASSERT_TRUE(saved.status == 200 || saved.status == 201) << saved.body.toStdString();

  qv::startDetached(state().fetchMenuData());
  ASSERT_TRUE(f->advanceUntil([&] { return canvas->tileFor(changed) && canvas->tileFor(changed) != oldTile; }));
  // The same widget as before, not merely an equal one: an unchanged product's tile must survive
  // the load.
  EXPECT_EQ(canvas->tileFor(order[1]), otherTile.data());

  QWidget* view = canvas->tileFor(changed)->findChild<QWidget*>("menu_grid_tile");
  ASSERT_NE(view, nullptr);
  QTest::mouseClick(view, Qt::LeftButton);
  qv::menu::AddProductModal* editor = nullptr;
  ASSERT_TRUE(f->advanceUntil([&] {
    for (auto* e : f->window.findChildren<qv::menu::AddProductModal*>())
      if (e->isVisible()) editor = e;
    return editor != nullptr;
  }));
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("เอสเพรสโซ่เย็น"));
  EXPECT_EQ(editor->priceField()->text(), "65");
  // Closes the open modals through their own way out, and the short wait after it lets the closing
  // run before the window is torn down.
  for (auto* m : f->window.findChildren<qv::ui::ResponsiveModal*>()) m->done({});
  f->advance(100);
}

// A tile dragged onto the delete bar: the pointer reaches the bar (it turns
// hot) while the lifted tile stays above it, so the bar's words are seen.
TEST_F(MenuScreenOnServer, ATileDraggedOverTheDeleteBarLeavesItsWordsUncovered) {
  open();
  auto* canvas = screen->findChild<qv::menu::MenuProductCanvas*>();
  ASSERT_NE(canvas, nullptr);
  const QStringList order = ids(state().sortedAllProducts());
  ASSERT_FALSE(order.isEmpty());
  QWidget* view = canvas->tileFor(order[0])->findChild<QWidget*>("menu_grid_tile");
  ASSERT_NE(view, nullptr);
  qv::menu::MenuTrashZone* trash = screen->trashZone();
  // The pointer's moves are sent to the bar's parent, so the positions are worked out in the
  // parent's coordinates.
  QWidget* container = trash->parentWidget();
  QTest::mousePress(view, Qt::LeftButton, {}, view->rect().center());
  // A press becomes a drag only when held past the long-press time; the extra 50 ms puts the clock
  // safely beyond it.
  f->advance(qv::ui::ReorderDragController::kDefaultLongPressMs + 50);
  ASSERT_TRUE(f->advanceUntil([&] { return trash->isVisible(); }));
  ASSERT_TRUE(screen->dragController()->isDragging());
  qv::ui::IosDragFeedbackCard* card = screen->dragController()->feedbackCard();
  ASSERT_NE(card, nullptr);
  // Onto the bar's middle, then its lower part: the card may not follow.
  for (const double share : {0.5, 0.8}) {
    const QPoint at = trash->mapTo(container, QPoint(trash->width() / 2, int(trash->height() * share)));
    QTest::mouseMove(container, at);
    f->advance(50);
    // The changed words show that the pointer itself has reached the bar, although the card is
    // held back above it.
    EXPECT_EQ(trash->text(), QStringLiteral("ปล่อยเพื่อลบเมนูนี้")) << share;
    // The card and the bar have different parents, so both boxes are brought into the window's
    // coordinates before their edges are compared.
    const QRectF drawn = card->drawnBox().translated(card->mapTo(&f->window, QPoint(0, 0)));
    const QRectF bar(trash->mapTo(&f->window, QPoint(0, 0)), QSizeF(trash->size()));
    EXPECT_LE(drawn.bottom(), bar.top()) << share;
  }
  qvtest::grab(&f->window, "menu_drag_over_delete_bar");
  // Escape ends the drag without releasing the button over the bar, so the product is not offered
  // for deletion.
  QTest::keyClick(container, Qt::Key_Escape);
  f->advance(100);
  EXPECT_FALSE(trash->isVisible());
}

TEST_F(MenuScreenOnServer, TheReorderSaveRefusedOrUnansweredKeepsTheLocalOrder) {
  open();
  ASSERT_TRUE(server->setFault("POST", "/api/products", 500, 1));
  qvtest::await(state().persistSortOrderPayload(state().sortedAllProducts(), MenuState::kDragSaved));
  ASSERT_TRUE(f->advanceUntil([&] { return toastText().startsWith(qv::menu::MenuOrderSends::kRefused); }));
  EXPECT_TRUE(toastText().startsWith(qv::menu::MenuOrderSends::kRefused + "500): ")) << toastText().toStdString();

  // A server that takes the request and never answers: 12 s on the clock.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // The system picks a free port, which is read back here. Connections are taken in but get no
  // reply, so the app can only run into its own time limit.
  qputenv("QV_API_BASE", QStringLiteral("https://127.0.0.1:%1/api").arg(silent.serverPort()).toUtf8());
  QList<QVariantMap> rows = state().sortedAllProducts();
  // Swaps the first two, so the order stored on this device afterwards can be told from the one
  // that was there before.
  rows.move(0, 1);
  // Not awaited here: the time limit runs on the fixture's clock, which moves only while the wait
  // below advances it. 20 s leaves room beyond the 12 s limit.
  auto job = state().persistSortOrderPayload(rows);
  ASSERT_TRUE(f->advanceUntil([&] { return toastText() == qv::menu::MenuOrderSends::kOffline; }, 20'000));
  EXPECT_FALSE(state().reorderSaveBusy());
  EXPECT_EQ(localOrder(), ids(rows));
  // The address lives in the process's environment, so it has to be put back before anything else
  // runs.
  qvtest::pointAppAt(*server);
}

// The editor shows a product's place as it was when it opened; another
// device deletes a product before it meanwhile. A new price saved with the
// place left as shown leaves the product where the order now puts it; a
// place typed anew is still taken.
TEST_F(MenuScreenOnServer, AnEditThatLeavesThePlaceAloneKeepsTheOrderAnotherDeviceLeft) {
  open();
  QStringList order = serverOrder();
  ASSERT_GE(order.size(), 8);
  const QString id = order[4];
  // An empty place leaves the position field untouched. An ASSERT that fails inside returns from
  // the lambda only, and the checks after the call still run.
  const auto save = [&](const QString& price, const QString& place, const std::function<void()>& meanwhile) {
    qv::menu::AddProductModal* editor = openEditorOn(id);
    ASSERT_TRUE(editor);
    // The editor is destroyed once its save has succeeded, which turns this null; that is how the
    // wait below sees that it has closed.
    QPointer<qv::menu::AddProductModal> open(editor);
    // Runs while the editor is already open, so the place it shows is the one from before the
    // other device's delete.
    meanwhile();
    editor->priceField()->setText(price);
    if (!place.isEmpty()) editor->positionField()->setText(place);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(f->advanceUntil([&] { return !open && !state().reorderSaveBusy(); }));
    f->advance(300);
    EXPECT_EQ(toastText(), MenuState::kSaved);
  };
  // Taken out of the expected order as well, so the list then describes the menu after the delete.
  const QString gone = order.takeFirst();
  save("77", {},
       [&] { ASSERT_EQ(server->request("DELETE", "/api/products/" + gone, {}, token, brand()).status, 200); });
  EXPECT_EQ(server->scalar("SELECT price FROM products WHERE id = ?", {id}).toDouble(), 77);
  // The product opened at index 4, and one product before it is gone, so it belongs at 3. Storing
  // the place as the editor showed it would have put it one too far down.
  EXPECT_EQ(serverOrder().indexOf(id), 3);
  EXPECT_EQ(serverOrder().join(' ').toStdString(), order.join(' ').toStdString());
  QStringList shown;
  for (const QVariantMap& p : state().visibleProducts()) shown << p.value("id").toString();
  EXPECT_EQ(shown.join(' ').toStdString(), order.join(' ').toStdString());
  // A place typed in the editor is where the product goes.
  save("78", "1", [] {});
  // The expected order after typing 1: the product is lifted out and set in front, and the others
  // keep their order.
  order.removeAll(id);
  order.prepend(id);
  EXPECT_EQ(serverOrder().join(' ').toStdString(), order.join(' ').toStdString());
}

// A product saved with a place typed in: the product is stored, the whole
// order's send that follows is refused. The refusal is the last word the
// owner reads, not "saved".
TEST_F(MenuScreenOnServer, ATypedPlaceTheServerRefusesIsNotCoveredBySaved) {
  open();
  const QStringList order = serverOrder();
  ASSERT_GE(order.size(), 4);
  // The fourth product, so that typing place 1 is a real move and a send of the whole order has to
  // follow.
  const QString id = order[3];
  qv::menu::AddProductModal* editor = openEditorOn(id);
  ASSERT_TRUE(editor);
  QPointer<qv::menu::AddProductModal> open(editor);
  editor->priceField()->setText("81");
  editor->positionField()->setText("1");
  // The reload after the save is held, so the refusal is in place before
  // the order's send that follows the reload.
  ASSERT_TRUE(server->setHold("GET", "/api/products", 3000, 1));
  const int loads = state().loadsFinished();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // Watches the server and not the screen: once the price is there, the product's own save has
  // passed, and the next POST to this address is the order's send, the one meant to be refused.
  ASSERT_TRUE(f->advanceUntil(
      [&] { return server->scalar("SELECT price FROM products WHERE id = ?", {id}).toDouble() == 81; }));
  ASSERT_TRUE(server->setFault("POST", "/api/products", 500, 1));
  ASSERT_EQ(state().loadsFinished(), loads) << "the reload landed before the refusal was set";
  // The clock stands while the held reload is on its way.
  const qvtest::ClockPump held{f->clock, {.ioSliceMs = 5, .busy = [&] { return state().isLoading; }}};
  ASSERT_TRUE(held.advanceUntil([&] { return !open && !state().reorderSaveBusy(); }));
  f->advance(300);
  EXPECT_TRUE(toastText().startsWith(qv::menu::MenuOrderSends::kRefused)) << toastText().toStdString();
  // Clears the fault, in case it was not used up, before the next test.
  ASSERT_TRUE(server->setFault("POST", "/api/products", 0, 0));
}

// The answer to a new product's save is lost after the server stored it;
// the owner saves again from the same editor, as it was or corrected: one
// product, holding what was saved last.
TEST_F(MenuScreenOnServer, ASaveAgainAfterALostAnswerMakesOneProductHoldingTheLastValues) {
  open();
  const struct {
    const char* what;
    QString secondPrice;
  } cases[] = {{"saved again as it was", "50"}, {"corrected to 55", "55"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own for each case, since both run against the same server data and rows()
    // finds products by name.
    const QString name = QStringLiteral("ข้าวมันไก่ ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const auto rows = [&] {
      return server->rows("SELECT price FROM products WHERE brand_id = ? AND name = ?", {brand(), name});
    };
    screen->openProductFormModal();
    // No product is handed to the editor above, so it opens for a new one, whose save the server
    // has to match by something other than an id.
    qv::menu::AddProductModal* editor = nullptr;
    ASSERT_TRUE(
        f->advanceUntil([&] { return (editor = f->window.findChild<qv::menu::AddProductModal*>()) != nullptr; }));
    QPointer<qv::menu::AddProductModal> open(editor);
    editor->nameField()->setText(name);
    editor->priceField()->setText("50");
    ASSERT_TRUE(server->setFault("POST", "/api/products", 0, kLostAnswers));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The save is under way as soon as the click returns; without this, the wait below could end
    // at once on an editor that had not begun.
    ASSERT_TRUE(editor->isSaving());
    // Failed: the editor stays open with what was typed.
    ASSERT_TRUE(f->advanceUntil([&] { return !open || !open->isSaving(); }));
    ASSERT_TRUE(open) << "the save did not fail";
    EXPECT_EQ(rows().size(), 1);  // stored, though the editor never heard of it
    ASSERT_TRUE(server->setFault("POST", "/api/products", 0, 0));

    editor->priceField()->setText(c.secondPrice);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // This time the editor closes, which is its sign of success, and there must still be a single
    // row, now with the second price.
    ASSERT_TRUE(f->advanceUntil([&] { return !open; }));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_DOUBLE_EQ(rows().value(0).value("price").toDouble(), c.secondPrice.toDouble());
  }
}

// Reorder mode opened while a reload was on its way; the reload lands
// without a product deleted elsewhere. The arrangement of the others is
// still what "บันทึก" stores, not the order from before it.
TEST_F(MenuScreenOnServer, AReorderSavedAfterAReloadDroppedAnArrangedProductStoresTheArrangement) {
  open();
  state().startReorderProducts(state().visibleProducts());
  ASSERT_TRUE(state().isReorderMode);
  QStringList arranged;
  for (const QVariantMap& p : state().reorderList) arranged << p.value("id").toString();
  ASSERT_GE(arranged.size(), 4);
  // Taken from the middle of the arrangement, so its loss shifts the rows after it.
  const QString gone = arranged[1];
  ASSERT_EQ(server->request("DELETE", "/api/products/" + gone, {}, token, brand()).status, 200);
  const int loads = state().loadsFinished();
  qv::startDetached(state().fetchMenuData());
  // The count is compared with the one taken before the load, because an earlier load has already
  // finished and an idle state alone would prove nothing.
  ASSERT_TRUE(f->advanceUntil([&] { return state().loadsFinished() > loads && !state().isLoading; }));
  ASSERT_TRUE(state().isReorderMode);
  // The first arranged product to the end.
  state().onReorderProduct(0, int(state().reorderList.size()));
  // Started without waiting, so that the loops below can move the clock on while the save runs.
  qv::startDetached(state().saveProductSortOrder());
  ASSERT_TRUE(f->advanceUntil([&] { return toastText() == MenuState::kReorderSaved; }));
  ASSERT_TRUE(f->advanceUntil([&] { return !state().reorderSaveBusy(); }));
  // Worked out from the arrangement: a b c d without b is a c d, and with the first moved to the
  // end it is c d a.
  QStringList expected = arranged;
  expected.removeAll(gone);
  expected.append(expected.takeFirst());
  EXPECT_EQ(serverOrder().join(' ').toStdString(), expected.join(' ').toStdString());
  QStringList shown;
  for (const QVariantMap& p : state().visibleProducts()) shown << p.value("id").toString();
  EXPECT_EQ(shown.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(MenuScreenOnServer, Screenshots) {
  open();
  qvtest::grab(&f->window, "menu_management_grid");
  QTest::mouseClick(screen->listButton(), Qt::LeftButton);
  f->advance(300);
  EXPECT_TRUE(state().isListView);
  // The chosen view is written to the preferences as well as to the state, so it can be read back
  // when a screen is opened later.
  EXPECT_EQ(qv::PreferenceStore::instance().getBool(MenuState::kListViewKey), std::optional<bool>(true));
  qvtest::grab(&f->window, "menu_management_list");
  state().startReorderProducts(state().visibleProducts());
  f->advance(300);
  ASSERT_NE(screen->reorderList(), nullptr);
  qvtest::grab(&f->window, "menu_management_reorder");
  // Leaves reorder mode without storing anything, so the next picture is taken over the normal
  // screen.
  state().cancelReorder();
  f->advance(200);
  screen->openManageCategoriesModal();
  ASSERT_TRUE(f->advanceUntil([&] { return f->window.findChild<qv::menu::ManageCategoriesModal*>() != nullptr; }));
  // Gives the modal time to finish appearing before the picture is taken.
  f->advance(400);
  qvtest::grab(&f->window, "menu_management_categories");
}

}  // namespace
