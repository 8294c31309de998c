// The ingredient screens on the local server's demo café: the stock hub,
// the list with its low, out and negative rows, the add and edit dialogs,
// the history with bill cards and the product editor's recipe view, each
// grabbed as PNG into the test artefacts; the editor's delete question; and
// the recipe view's back handling (clean, dismissed, saved, refused).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/ingredients_install.h"
#include "menu/add_product_modal.h"
#include "ingredients/widgets/ingredient_dialogs.h"
#include "ingredients/widgets/ingredient_history_screen.h"
#include "ingredients/widgets/ingredient_list_screen.h"
#include "ingredients/widgets/product_recipe_screen.h"
#include "session/storage_service.h"
#include "stock/inventory_screen.h"
#include "support/owner_on_server.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::ingredients;
using qvtest::LocalServer;

namespace {

// Every case starts with a shown 1280 by 860 window that carries the global overlay host, on top
// of the signed-in owner and local server the base sets up. open() puts a screen into that window
// and modal() waits for a dialog inside it, so searches and grabs both start from the window. Each
// case deletes its own screens.
class IngredientScreens : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base set-up would
    // otherwise carry on here.
    if (HasFatalFailure()) return;
    window.resize(1280, 860);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    // The window is a member and outlives TearDown(), but not the fixture. The global pointer is
    // cleared here so that it does not dangle into the next case.
    qv::ui::OverlayHost::setGlobal(nullptr);
    qvtest::processEvents();
    OwnerOnServerTest::TearDown();
  }
  template <typename W>
  W* open(W* screen) {
    // setParent() hides a widget, so show() has to come after it. The window owns the screen from
    // here on, and a case's own delete takes it out of the window again.
    screen->setParent(&window);
    screen->setGeometry(window.rect());
    screen->show();
    return screen;
  }
  template <typename W>
  W* modal(const char* name) {
    W* found = nullptr;
    // Dialogs are opened by detached coroutines and may not exist yet when this is called, so the
    // search is repeated on each poll. The result is null if no child of that name and type turned
    // up.
    qvtest::waitUntil([&] {
      found = window.findChild<W*>(QString::fromLatin1(name));
      return found && found->isVisible();
    });
    return found;
  }
  QWidget window;
};

TEST_F(IngredientScreens, HubListDialogsAndHistory) {
  auto* hub = open(new qv::stock::InventoryScreen);
  qvtest::processEvents();
  EXPECT_TRUE(hub->findChild<QWidget*>("tile_ingredients"));
  EXPECT_TRUE(hub->findChild<QWidget*>("tile_history"));
  qvtest::grab(&window, "ingredients_hub");
  // The hub goes before the list opens, since both would fill the same window.
  delete hub;

  auto* list = open(new IngredientListScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !list->state()->isLoading; }, 30000));
  ASSERT_FALSE(list->state()->errorMessage);
  qvtest::processEvents();
  QStringList statuses;
  for (QWidget* row : list->rowCards()) statuses << row->property("status_text").toString();
  EXPECT_TRUE(statuses.contains(kStatusLow));
  EXPECT_TRUE(statuses.contains(kStatusOut));
  EXPECT_TRUE(statuses.contains(kStatusNegative));
  qvtest::grab(&window, "ingredients_list");

  // The search is sent on submit.
  // (A load is waited for by its number: before it starts, the list is not loading either.)
  const auto loadedAfter = [&](int before) {
    return list->state()->loadNumber() > before && !list->state()->isLoading;
  };
  // The blanks around the word must not keep it from matching its two rows.
  list->searchField()->setText(QStringLiteral(" ไซรัป "));
  // Read before Return is pressed. If the number is 1 here, only a finished load numbered 2 or
  // higher counts as the search's answer.
  const int beforeSearch = list->state()->loadNumber();
  QTest::keyClick(list->searchField(), Qt::Key_Return);
  ASSERT_TRUE(qvtest::waitUntil([&] { return loadedAfter(beforeSearch); }, 30000));
  qvtest::processEvents();
  EXPECT_EQ(list->rowCards().size(), 2);

  // Detached because the call lasts as long as its dialog does, and it is this test that fills in
  // and closes the dialog.
  qv::startDetached(list->addIngredient());
  auto* add = modal<IngredientEditorDialog>("ingredient_add_dialog");
  ASSERT_TRUE(add);
  // Grams bought by the kilogram: 1000 in the field and in the body.
  for (const QVariantMap& u : list->state()->units)
    if (u.value("code") == "g") add->chooseBaseUnit(u);
  for (const QVariantMap& u : list->state()->units)
    if (u.value("code") == "kg") add->choosePurchaseUnit(u);
  EXPECT_EQ(add->conversionField()->text(), "1000");
  // Blanks rather than an empty text: the name has to be refused although the field holds three
  // characters.
  add->nameField()->setText("   ");
  EXPECT_EQ(add->validate(), IngredientEditorDialog::kNameRequired);
  add->nameField()->setText(QStringLiteral("แป้งข้าวเจ้า"));
  EXPECT_EQ(bodyValue(add->createBody(), "units").toArray().at(0).toObject().value("conversion_to_base").toDouble(),
            1000);
  qvtest::processEvents();
  qvtest::grab(&window, "ingredients_add_dialog");
  const int beforeSave = list->state()->loadNumber();
  qv::startDetached(add->save());
  // Waits for the dialog to be gone from the window's children, not merely hidden. The list's
  // reload is waited for separately, by its number.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return !window.findChild<IngredientEditorDialog*>("ingredient_add_dialog"); }, 30000));
  ASSERT_TRUE(qvtest::waitUntil([&] { return loadedAfter(beforeSave); }, 30000));
  // Exactly 1, so a save sent twice would fail here as well as one that never arrived.
  EXPECT_EQ(
      server->scalar("SELECT COUNT(*) FROM ingredients WHERE name = ? AND deleted_at IS NULL", {"แป้งข้าวเจ้า"}).toInt(),
      1);

  QVariantMap syrup;
  for (const QVariantMap& r : list->state()->ingredients)
    if (r.value("name") == QStringLiteral("ไซรัปพีช")) syrup = r;
  ASSERT_FALSE(syrup.isEmpty());
  qv::startDetached(list->editIngredient(syrup));
  auto* edit = modal<IngredientEditorDialog>("ingredient_edit_dialog");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->minimumField()->text(), "200");
  qvtest::processEvents();
  qvtest::grab(&window, "ingredients_edit_dialog");
  // Closes the dialog without pressing its save button. Events are processed before the list is
  // deleted, so that editIngredient(), still waiting for the dialog, can finish while its list
  // exists.
  qv::ui::ResponsiveModal::finish(edit);
  qvtest::processEvents();
  delete list;

  auto* history = open(new IngredientHistoryScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !history->state()->isLoading; }, 30000));
  qvtest::processEvents();
  qvtest::grab(&window, "ingredients_history");
  delete history;
}

// The editor's delete asks first. "ยกเลิก" keeps the ingredient and the
// editor; the window closed while the question is open (the question lay
// inside the editor and went with it) deletes nothing and brings nothing
// down; "ลบวัตถุดิบ" deletes it on the server and closes the editor.
TEST_F(IngredientScreens, DeleteAsksFirst) {
  // An ingredient of its own: the demo café's stay as the other cases read them.
  const QString name = QStringLiteral("ลบทดสอบ ") + qvtest::newId().left(8);
  // The base is the system's gram, the one without a brand. A default QJsonValue is JSON null, so
  // category and image are sent as null rather than left out.
  const IngredientBody body{
      {"name", name},
      {"sku", ""},
      {"category_id", QJsonValue()},
      {"base_unit_id",
       server->scalar("SELECT id FROM measurement_units WHERE code = 'g' AND brand_id IS NULL").toString()},
      {"minimum_stock", 0},
      {"allow_negative", true},
      {"image_url", QJsonValue()},
      {"units", QJsonArray()}};
  const QString ownId = qvtest::await(IngredientApiService::create(body));
  ASSERT_FALSE(ownId.isEmpty());
  // Deleting sets deleted_at and keeps the row, so the row is read by id and the column checked
  // instead of counting rows.
  const auto deleted = [&] {
    return !server->scalar("SELECT deleted_at FROM ingredients WHERE id = ?", {ownId}).isNull();
  };
  struct Case {
    const char* what;
    const char* answer;  // the question's button; none: the window is closed
    bool deletes;
  };
  // The cases share one ingredient, so the deleting one must stay last: after it the ingredient
  // would no longer be found in the list.
  const Case cases[] = {
      {"kept", "question_no", false},
      {"window closed while asking", nullptr, false},
      {"deleted", "question_yes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A window of the case's own, because the second case destroys it midway and the fixture's
    // window is a member. The QPointer turns null then, which makes the delete at the end of the
    // round a no-op.
    QPointer<QWidget> page = new QWidget;
    page->resize(1280, 860);
    page->show();
    auto* list = new IngredientListScreen(page);
    list->setGeometry(page->rect());
    list->show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !list->state()->isLoading; }, 30000));
    QVariantMap own;
    for (const QVariantMap& r : list->state()->ingredients)
      if (qv::read::text(r.value("id")) == ownId) own = r;
    ASSERT_FALSE(own.isEmpty());
    qv::startDetached(list->editIngredient(own));
    // Guarded pointers for the editor and the question, since both may be destroyed while the test
    // still holds them. Turning null is how their closing is noticed below.
    QPointer<IngredientEditorDialog> edit;
    ASSERT_TRUE(qvtest::waitUntil([&] {
      edit = page->findChild<IngredientEditorDialog*>("ingredient_edit_dialog");
      return edit && edit->isVisible();
    }));
    auto* del = edit->findChild<QPushButton*>("editor_delete");
    ASSERT_TRUE(del);
    del->click();
    QPointer<QWidget> question;
    ASSERT_TRUE(qvtest::waitUntil([&] {
      question = page->findChild<QWidget*>("ingredient_delete_question");
      return question && question->isVisible();
    }));
    // All label texts are collected first, so a mismatch can print what the question really said.
    const QStringList texts = [&] {
      QStringList t;
      for (QLabel* l : question->findChildren<QLabel*>()) t << l->text();
      return t;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("คุณแน่ใจหรือไม่ว่าต้องการลบ \"") + name + "\"?"))
        << texts.join('|').toStdString();
    if (c.answer) {
      auto* button = question->findChild<QPushButton*>(QString::fromLatin1(c.answer));
      ASSERT_TRUE(button);
      button->click();
    } else {
      // Takes the list, the editor and the open question down together while the delete is still
      // waiting for its answer.
      delete page.data();
    }
    ASSERT_TRUE(qvtest::waitUntil([&] { return !question; }));
    if (c.deletes) {
      // The editor is waited for first. It closes after the server has answered, so the database
      // is read only then.
      EXPECT_TRUE(qvtest::waitUntil([&] { return !edit; }, 30000)) << "the editor stayed after the delete";
      EXPECT_TRUE(deleted());
    } else {
      // A delete sent anyway would also make the last case's delete fail
      // (the server refuses a second one), keeping its editor open.
      qvtest::processEvents();
      EXPECT_FALSE(deleted());
      if (c.answer) {
        EXPECT_TRUE(edit && edit->isVisible()) << "the editor closed on a no";
        EXPECT_TRUE(del->isEnabled()) << "deleting after a no";
      }
    }
    delete page.data();
    qvtest::processEvents();
  }
}

TEST_F(IngredientScreens, RecipeViewAndItsBackHandling) {
  const QString product =
      server->scalar("SELECT id FROM products WHERE brand_id = ? AND name = ?", {LocalServer::demoBrandId(), "ลาเต้"})
          .toString();
  // The variant keys are handed in here; recipeLines is keyed by the same names.
  auto* recipe = open(new ProductRecipeScreen(product, {"normal", "special", "jumbo"}));
  ASSERT_TRUE(qvtest::waitUntil([&] { return !recipe->state()->isLoading; }, 30000));
  ASSERT_FALSE(recipe->state()->loadError);
  EXPECT_EQ(recipe->state()->recipeLines.value("normal").size(), 5);
  qvtest::processEvents();
  qvtest::grab(&window, "ingredients_recipe_view");

  QList<QWidget*> answered;
  // Runs handleBack() once and returns whether the screen may be left. std::nullopt as the answer
  // means no dialog is expected, a null QVariant dismisses it, true saves and false leaves without
  // saving. If handleBack() never finishes the result is empty, which equals neither true nor
  // false, so the comparison fails.
  const auto back = [&](std::optional<QVariant> answer) {
    std::optional<bool> left;
    // Kept in a named variable because a coroutine lambda's captures live in the lambda object,
    // not in the coroutine. A temporary would be gone when the coroutine resumes.
    auto run = [&]() -> QCoro::Task<> {
      auto ask = recipe->handleBack();
      const bool leave = co_await std::move(ask);
      left = leave;
    };
    qv::startDetached(run());
    if (answer) {
      // The dialog of this round (a closed one may linger until it is deleted).
      QWidget* dialog = nullptr;
      qvtest::waitUntil([&] {
        for (QWidget* d : window.findChildren<QWidget*>("recipe_unsaved_dialog"))
          if (d->isVisible() && !answered.contains(d)) dialog = d;
        return dialog != nullptr;
      });
      EXPECT_TRUE(dialog);
      if (dialog) {
        answered << dialog;
        qv::ui::ResponsiveModal::finish(dialog, *answer);
      }
    }
    qvtest::waitUntil([&] { return left.has_value(); }, 30000);
    return left;
  };
  EXPECT_EQ(back(std::nullopt), true);  // clean
  recipe->state()->isDirty = true;
  EXPECT_EQ(back(QVariant()), false);  // dismissed: stays
  EXPECT_TRUE(recipe->state()->isDirty);
  // This save must come before the lines are cleared below, as a recipe without lines is refused.
  EXPECT_EQ(back(QVariant(true)), true);  // saved
  EXPECT_FALSE(recipe->state()->isDirty);
  recipe->state()->shownLines().clear();
  recipe->state()->isDirty = true;
  EXPECT_EQ(back(QVariant(true)), false);  // refused: no lines, stays
  // isDirty is not set again: the refused save has to leave it on. Otherwise no dialog would open
  // and the wait for one inside back() would fail.
  EXPECT_EQ(back(QVariant(false)), true);  // left unsaved
  delete recipe;
}

TEST_F(IngredientScreens, HistoryScrolledToItsEnd) {
  // Constructed with false so that the case can put its own fetch in place and then call load()
  // itself. A load before that would not show up in the pages asked for.
  auto* history = open(new IngredientHistoryScreen(nullptr, false));
  QList<int> asked;
  // Page 1 answers 20 rows and every later page none. After page 1 there must be no end line yet;
  // the empty page 2 is what turns hasMore off.
  history->state()->setFetch([&](int page) -> QCoro::Task<QList<QVariantMap>> {
    asked << page;
    QList<QVariantMap> rows;
    if (page == 1)
      for (int i = 0; i < 20; ++i)
        rows.append({{"movement_type", "RECEIVE"}, {"quantity_delta", 1}, {"created_at", "2026-12-01T03:00:00.000Z"}});
    co_return rows;
  });
  qvtest::await(history->state()->load());
  qvtest::processEvents();
  EXPECT_FALSE(history->findChild<QLabel*>("history_end"));
  auto* bar = history->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // Called directly because a bar that does not move sends no signal. If setValue() did start a
  // load already, this call must not ask for page 2 again: the pages asked for have to be exactly
  // 1 and 2.
  history->onScroll();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !history->state()->hasMore && !history->state()->isLoadingMore; }));
  qvtest::processEvents();
  EXPECT_EQ(asked, (QList<int>{1, 2}));
  QLabel* end = nullptr;
  // More than one label may carry this name, so the one that counts is picked by isVisibleTo(),
  // which looks at visibility within the screen only.
  for (QLabel* l : history->findChildren<QLabel*>("history_end"))
    if (l->isVisibleTo(history)) end = l;
  ASSERT_TRUE(end);
  EXPECT_EQ(end->text(), IngredientHistoryScreenState::kEndLine);
  delete history;
}

TEST_F(IngredientScreens, ProductEditorShowsTheRecipeView) {
  // Runs before the editor is constructed, as the editor is expected to show the ingredients'
  // recipe card and recipe screen.
  qv::installIngredients();
  // value(0) gives an empty map when no row matches, so a missing product ends in the assertion
  // below and not in an index out of range.
  const QVariantMap product = server
                                  ->rows(
                                      "SELECT id, name, price, price_special, price_jumbo, category_id FROM products "
                                      "WHERE brand_id = ? AND name = ?",
                                      {LocalServer::demoBrandId(), "ลาเต้"})
                                  .value(0);
  ASSERT_FALSE(product.isEmpty());
  qv::menu::AddProductModal::Params params;
  params.product = product;
  params.brandId = LocalServer::demoBrandId();
  // Accepts whatever it is given and writes nothing, so this case leaves the product as it was.
  params.onSave = [](QVariantMap) -> QCoro::Task<bool> { co_return true; };
  auto* editor = new qv::menu::AddProductModal(params, &window);
  editor->setGeometry(window.rect());
  editor->show();
  // The editor lays its main view out in steps of the event loop.
  const auto recipeCardShown = [&] {
    for (QWidget* card : editor->findChildren<QWidget*>("recipe_card"))
      if (card->isVisibleTo(editor)) return true;
    return false;
  };
  EXPECT_TRUE(qvtest::waitUntil(recipeCardShown, 10000));
  editor->setSubView(qv::menu::ProductModalSubView::recipe);
  ProductRecipeScreen* recipe = nullptr;
  // The recipe screen is searched for again on each poll, as it may appear only after the sub-view
  // has changed. This is an assertion because the pointer is used right below.
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        recipe = editor->findChild<ProductRecipeScreen*>();
        return recipe && !recipe->state()->isLoading;
      },
      30000));
  // No variants were passed in here, unlike in the recipe case. The editor has to arrive at all
  // three from the product it was given, whose row holds price, price_special and price_jumbo.
  EXPECT_EQ(recipe->state()->currentVariants(), (QStringList{"normal", "special", "jumbo"}));
  qvtest::processEvents();
  qvtest::grab(&window, "ingredients_product_editor_recipe");
  delete editor;
}

}  // namespace
