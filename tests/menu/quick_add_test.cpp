// The quick add from the open sales screen against the local server: the
// owner adds a menu product in the selected category and sees it in the grid
// after the refresh; a failed retail save opens the editor again with what
// was typed; a cashier gets no add button and the server refuses the path.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include "account/permission_route_helper.h"
#include "retail/widgets/add_master_product_modal.h"
#include "menu/add_product_modal.h"
#include "menu/pos_quick_add_helper.h"
#include "menu/quick_add_chooser_sheet.h"
#include "data/pos_data_notifier.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/category_list.h"
#include "pos/widgets/product_grid.h"
#include "pos_fixture.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/widgets/choice_picker.h"

using qvtest::LocalServer;
using namespace qv::menu;

namespace {

// Works the sales screen with real clicks and checks the outcome twice, in the widgets and in the
// server's tables. A test signs in, opens the screen, picks an option in the chooser, fills the
// editor that follows and saves. It then waits for a toast or for the editor to go before it reads
// the rows. signIn comes before openScreen, because the access rule it sets decides whether the
// screen offers the add button. That rule is global state, so TearDown clears it for the next
// test.
class QuickAddOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
  }
  void TearDown() override {
    // The fixture goes first, so that the screen it opened is gone before the access rule is
    // cleared and the base class tears down.
    f.reset();
    qv::CurrentAccess::clear();
    OwnerOnServerTest::TearDown();
  }

  // The user's session and access as the sign-in leaves them.
  void signIn(const QString& email, const QString& password, const QString& role) {
    signInAs(email, password);
    // The owner gets the wildcard; any other role passed here gets "pos" alone, which is what the
    // cashier test relies on.
    qv::CurrentAccess::set(brand(),
                           qv::AccessRule{email, role, role == "owner" ? QStringList{"*"} : QStringList{"pos"}});
  }
  void openScreen() {
    screen = f->open(brand());
    bool started = false;
    // Connected straight after open, so this counts on the start-up finishing later, while
    // advanceUntil runs. A signal sent before this line would be missed and the wait would time
    // out.
    QObject::connect(screen->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
    advance(200);
  }
  void advance(qint64 ms) { f->advance(ms); }
  // Gives false when the limit passes without the condition holding, so callers wrap it in an
  // assertion.
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }
  // The first visible widget of the type under the window, or null. Hidden ones are skipped, so a
  // null result serves the tests as "closed" or "not opened".
  template <typename T>
  T* shown() const {
    for (T* w : f->window.findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Empty when no toast is up, and also when the current one is not an OverlayCard, so an empty
  // text can be waited for as "the toast is gone".
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  qv::ui::ProductGrid* grid() const { return screen->view()->productGrid(); }
  // Taps the category row's add button and picks an option of the chooser.
  void choose(bool food) {
    QWidget* add = grid()->categoryList()->addButton();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(advanceUntil([&] { return shown<QuickAddChooserSheet>() != nullptr; }));
    // The food option leads to AddProductModal, the other to AddMasterProductModal. Neither is
    // waited for here; the caller does that.
    QuickAddChooserSheet* chooser = shown<QuickAddChooserSheet>();
    (food ? chooser->foodOption() : chooser->masterOption())->tap();
  }
  // Looks only at the cards the grid has built, and compares ids as text.
  bool gridShows(const QString& id) const {
    for (qv::ui::ProductCard* c : grid()->builtCards())
      if (c->product().value("id").toString() == id) return true;
    return false;
  }

  std::unique_ptr<postest::PosFixture> f;
  // Null until openScreen has run, so grid() and choose() must come after it.
  qv::PosScreen* screen = nullptr;
};

TEST_F(QuickAddOnServer, AMenuProductAddedFromTheScreenLandsInItsCategoryAndShowsInTheGrid) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  openScreen();
  // Takes the category with the highest sort_order, so that with several categories an editor
  // falling back to the first one would be noticed.
  const QVariantMap category =
      server->rows("SELECT id, name FROM categories WHERE brand_id = ? ORDER BY sort_order DESC LIMIT 1", {brand()})
          .value(0);
  const QString categoryId = category.value("id").toString();
  // Sets the selection directly instead of tapping a chip. It must stand before the chooser is
  // opened, since the quick add takes its preselection from it.
  screen->state()->setState([&] { screen->state()->catalogue.selectedCategoryId = categoryId; });
  advance(100);

  choose(true);
  ASSERT_TRUE(advanceUntil([&] { return shown<AddProductModal>() != nullptr; }));
  AddProductModal* editor = shown<AddProductModal>();
  // The selected category comes preselected.
  EXPECT_EQ(editor->categoryField()->currentText(), category.value("name").toString());
  // A press on the category's text opens the kit's picker with it ticked;
  // choosing it again keeps it.
  auto* categories = qobject_cast<qv::ui::ChoicePicker*>(editor->categoryField());
  ASSERT_NE(categories, nullptr);
  QTest::mouseClick(categories->lineEdit(), Qt::LeftButton, {}, QPoint(20, categories->lineEdit()->height() / 2));
  ASSERT_TRUE(advanceUntil([&] { return categories->pickerCard() != nullptr; }));
  // The row is found by its choiceIndex, matched against the index the picker gives the category's
  // name. Its label is compared separately afterwards, so index and text have to agree.
  QPushButton* ticked = nullptr;
  for (QPushButton* row : categories->pickerCard()->findChildren<QPushButton*>("choice_row"))
    if (row->property("choiceIndex").toInt() == categories->findText(category.value("name").toString())) ticked = row;
  ASSERT_NE(ticked, nullptr);
  EXPECT_EQ(ticked->text(), category.value("name").toString());
  ticked->click();
  ASSERT_TRUE(advanceUntil([&] { return categories->pickerCard() == nullptr; }));
  EXPECT_EQ(categories->currentText(), category.value("name").toString());
  editor->nameField()->setText(QStringLiteral("ไข่เจียวหมูสับด่วน"));
  editor->priceField()->setText(QStringLiteral("45"));
  editor->specialField()->setText(QStringLiteral("55"));
  advance(400);
  qvtest::grab(&f->window, "pos_quick_add_food_editor");
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // The success toast marks the end of the save; reading the table before it could find no row
  // yet.
  ASSERT_TRUE(advanceUntil([&] { return toastText() == QStringLiteral("เพิ่มเมนูอาหารเรียบร้อย!"); }));
  const QVariantMap row =
      server
          ->rows(
              "SELECT id, category_id, price, price_special, item_type FROM products WHERE brand_id = ? AND name = ?",
              {brand(), QStringLiteral("ไข่เจียวหมูสับด่วน")})
          .value(0);
  // value(0) of an empty result is an empty map, so a product that was not stored stops the test
  // here rather than in the comparisons below.
  ASSERT_FALSE(row.isEmpty());
  EXPECT_EQ(row.value("category_id").toString(), categoryId);
  EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 45);
  EXPECT_DOUBLE_EQ(row.value("price_special").toDouble(), 55);
  EXPECT_EQ(row.value("item_type").toString(), "food");
  // The editor closed, and the refresh put the product on the grid of its category.
  ASSERT_TRUE(advanceUntil([&] { return shown<AddProductModal>() == nullptr; }));
  // The id is known only from the server's row, so a card carrying it must come from the stored
  // product and not from what was typed.
  ASSERT_TRUE(advanceUntil([&] { return gridShows(row.value("id").toString()); }));
  qvtest::grab(&f->window, "pos_quick_add_after_save");
}

// The server stores the product and its answer is lost: once, when the
// transport sends the request again by itself, or every time, when the owner
// saves again from the editor that stayed open. One product either way.
TEST_F(QuickAddOnServer, AMenuProductWhoseAnswerWasLostIsMadeOnce) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  openScreen();
  const struct {
    const char* what;
    // How many answers in a row the server drops. One is made good by the transport's own repeat;
    // five are enough for the save to fail.
    int lost;
    // Whether the editor must still be there after the first press and needs a second one.
    bool savedAgain;
  } cases[] = {{"one answer lost", 1, false}, {"every answer lost, then saved again", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight hex digits of a fresh UUID make the name unique, so the count at the end sees this
    // case's product alone.
    const QString name = QStringLiteral("ไข่ดาวด่วน ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    choose(true);
    ASSERT_TRUE(advanceUntil([&] { return shown<AddProductModal>() != nullptr; }));
    // Turns null when the editor is destroyed, which makes "!editor" a valid test for closed; a
    // plain pointer would dangle.
    QPointer<AddProductModal> editor(shown<AddProductModal>());
    editor->nameField()->setText(name);
    editor->priceField()->setText(QStringLiteral("45"));
    ASSERT_TRUE(server->setFault("POST", "/api/products", 0, c.lost));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Ends on either outcome: the editor is gone, or it is there and has stopped saving. The null
    // test comes first, so isSaving is not called on a destroyed editor.
    ASSERT_TRUE(advanceUntil([&] { return !editor || !editor->isSaving(); }));
    EXPECT_EQ(bool(editor), c.savedAgain) << "the editor stayed open after the save";
    // A count of 0 takes off whatever is left of the fault, so that the second press gets its
    // answer.
    ASSERT_TRUE(server->setFault("POST", "/api/products", 0, 0));
    if (editor) {
      QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
      ASSERT_TRUE(advanceUntil([&] { return !editor; }));
    }
    // Exactly one catches both failures: 0 would mean the product was lost, 2 that the repeated
    // request was taken for a new product.
    EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ? AND name = ?", {brand(), name}).toInt(),
              1);
  }
}

// The retail editor opened again after a save whose answers were all lost
// sends under the same key: the product is made once.
TEST_F(QuickAddOnServer, ARetailProductWhoseAnswersWereLostIsMadeOnceFromTheEditorOpenedAgain) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  openScreen();
  const struct {
    const char* what;
    int lost;
    bool openedAgain;
  } cases[] = {{"one answer lost", 1, false}, {"every answer lost, then saved again", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases wait for the same toast texts, so a toast left over from the first would end the
    // second one's wait too early.
    ASSERT_TRUE(advanceUntil([&] { return toastText().isEmpty(); }));  // the last case's toast gone
    const QString name = QStringLiteral("น้ำแข็งถุง ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    choose(false);
    ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
    QPointer<qv::retail::AddMasterProductModal> editor(shown<qv::retail::AddMasterProductModal>());
    editor->nameField()->setText(name);
    editor->priceField()->setText(QStringLiteral("20"));
    ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, c.lost));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    const QString failed = QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
    const QString saved = QStringLiteral("เพิ่มสินค้าหลักเรียบร้อยแล้ว!");
    // Waits for either toast, so a wrong outcome shows at once in the next check instead of after
    // the full time limit.
    ASSERT_TRUE(advanceUntil([&] { return toastText() == failed || toastText() == saved; }));
    EXPECT_EQ(toastText() == failed, c.openedAgain);
    ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, 0));
    if (c.openedAgain) {
      // The first editor must be gone as well as another one visible; otherwise the old one, still
      // closing, could be taken for the new.
      ASSERT_TRUE(advanceUntil([&] { return !editor && shown<qv::retail::AddMasterProductModal>() != nullptr; }));
      editor = shown<qv::retail::AddMasterProductModal>();
      EXPECT_EQ(editor->nameField()->text(), name);
      // Nothing is typed again: the second save runs on the values the editor was opened with.
      QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
      ASSERT_TRUE(advanceUntil([&] { return toastText() == saved; }));
    }
    ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() == nullptr; }));
    EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ? AND name = ?", {brand(), name}).toInt(),
              1);
  }
}

// A category made through the editor's category manager reaches the sales
// screen's category row while the editor is still open.
TEST_F(QuickAddOnServer, ACategoryMadeInTheEditorReachesTheSalesScreen) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  openScreen();
  const QString name = QStringLiteral("เมนูพิเศษ ") + QUuid::createUuid().toString(QUuid::Id128).left(6);
  // Reads the screen's catalogue afresh at each call, so it can be polled while the reload is
  // under way.
  const auto posHas = [&] {
    for (const QVariantMap& c : screen->state()->catalogue.categoryList)
      if (c.value("name").toString() == name) return true;
    return false;
  };
  choose(true);
  ASSERT_TRUE(advanceUntil([&] { return shown<AddProductModal>() != nullptr; }));
  // The sales screen reloads at a change of the POS data, not only at its next refresh.
  int changes = 0;
  // Registered before the category manager opens, so the count covers the whole change. The handle
  // is kept for the removal at the end.
  auto listener = qv::PosDataNotifier::versionNotifier().addListener(screen, [&](int) { ++changes; });
  QTest::mouseClick(shown<AddProductModal>()->manageCategoriesButton(), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return f->window.findChild<QWidget*>("manage_categories_modal") != nullptr; }));
  QTest::mouseClick(f->window.findChild<QPushButton*>("category_bottom_button"), Qt::LeftButton);
  // Filled inside the wait below, whose condition assigns the search result and tests it in one
  // go.
  QLineEdit* field = nullptr;
  ASSERT_TRUE(
      advanceUntil([&] { return (field = f->window.findChild<QLineEdit*>("category_name_field")) != nullptr; }));
  field->setText(name);
  QTest::mouseClick(f->window.findChild<QPushButton*>("category_name_save"), Qt::LeftButton);
  // The stored row comes first, then the notification, then the screen's list, so the first check
  // to fail tells which link broke.
  ASSERT_TRUE(advanceUntil([&] {
    return server->scalar("SELECT COUNT(*) FROM categories WHERE brand_id = ? AND name = ?", {brand(), name}).toInt() ==
           1;
  }));
  EXPECT_TRUE(advanceUntil([&] { return changes >= 1; })) << "no change of the POS data";
  EXPECT_TRUE(advanceUntil(posHas)) << "the sales screen never heard of it";
  // The editor is still visible, so the screen learnt of the category without the editor being
  // closed.
  EXPECT_NE(shown<AddProductModal>(), nullptr);
  // The callback refers to the local counter, so it is taken off before that goes out of scope.
  qv::PosDataNotifier::versionNotifier().removeListener(listener);
}

TEST_F(QuickAddOnServer, ClosingTheChooserDoesNothingMore) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  openScreen();
  // Counts the whole table, not one brand, so a product made anywhere would show in the comparison
  // at the end.
  const qlonglong products = server->scalar("SELECT COUNT(*) FROM products").toLongLong();
  QWidget* add = grid()->categoryList()->addButton();
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
  ASSERT_TRUE(advanceUntil([&] { return shown<QuickAddChooserSheet>() != nullptr; }));
  advance(400);  // the modal's entrance
  qvtest::grab(&f->window, "pos_quick_add_chooser");
  QTest::mouseClick(shown<QuickAddChooserSheet>()->closeButton(), Qt::LeftButton);
  // A fixed stretch of time and not a wait for a condition: that no editor opens can only be shown
  // by giving one the time to appear.
  advance(800);
  EXPECT_EQ(shown<QuickAddChooserSheet>(), nullptr);
  EXPECT_EQ(shown<AddProductModal>(), nullptr);
  EXPECT_EQ(shown<qv::retail::AddMasterProductModal>(), nullptr);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products").toLongLong(), products);
}

TEST_F(QuickAddOnServer, AFailedRetailSaveOpensTheEditorAgainWithWhatWasTyped) {
  signIn(LocalServer::ownerEmail(), server->passwords().owner, "owner");
  // A separate login for the direct calls below, which prepare the data without going through the
  // app.
  const QString token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  // Stored before the screen opens, so the retail category is there by the time the editor needs
  // it.
  ASSERT_EQ(server
                ->post("/api/settings",
                       QJsonObject{{"master_categories", QJsonArray{QJsonObject{{"id", "m-1"}, {"name", "ขวด"}}}}},
                       token, brand())
                .status,
            200);
  // A barcode already taken makes the first save fail.
  ASSERT_EQ(
      server->post("/api/master-products", QJsonObject{{"name", "มีแล้ว"}, {"barcode", "885001"}}, token, brand()).status,
      200);
  openScreen();
  choose(false);
  ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
  qv::retail::AddMasterProductModal* editor = shown<qv::retail::AddMasterProductModal>();
  EXPECT_EQ(editor->categoryField()->currentText(), "ขวด");  // the categories of the retail list
  editor->nameField()->setText(QStringLiteral("น้ำดื่ม 600 มล."));
  editor->barcodeField()->setText(QStringLiteral("885001"));
  editor->priceField()->setText(QStringLiteral("10"));
  editor->costField()->setText(QStringLiteral("6.5"));
  editor->stockField()->setText(QStringLiteral("24"));
  // The first editor goes (a new one may take its address, so it is
  // followed by a guard, not by its pointer).
  QPointer<qv::retail::AddMasterProductModal> first(editor);
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return toastText() == QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"); }));
  // The failure toast alone does not mean that the new editor is up, so both its arrival and the
  // end of the first are awaited.
  ASSERT_TRUE(advanceUntil([&] { return !first && shown<qv::retail::AddMasterProductModal>() != nullptr; }));
  editor = shown<qv::retail::AddMasterProductModal>();
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("น้ำดื่ม 600 มล."));
  EXPECT_EQ(editor->barcodeField()->text(), QStringLiteral("885001"));
  EXPECT_EQ(editor->priceField()->text(), QStringLiteral("10"));
  EXPECT_EQ(editor->costField()->text(), QStringLiteral("6.5"));
  EXPECT_EQ(editor->stockField()->text(), QStringLiteral("24"));
  // Compares the id behind the entry and not its label. The test chose no category itself, so this
  // is the editor's own preselection carried over.
  EXPECT_EQ(editor->categoryField()->currentData().toString(), "m-1");
  advance(400);
  qvtest::grab(&f->window, "pos_quick_add_retail_reopened");
  // Another barcode saves.
  editor->barcodeField()->setText(QStringLiteral("885002"));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return toastText() == QStringLiteral("เพิ่มสินค้าหลักเรียบร้อยแล้ว!"); }));
  // Checked without a further wait: by the time the success toast shows, no retail editor may be
  // visible.
  EXPECT_EQ(shown<qv::retail::AddMasterProductModal>(), nullptr);
  // Looks the row up by the second barcode, which proves that the category also survived from the
  // failed save into the one that worked.
  EXPECT_EQ(server->scalar("SELECT category_id FROM products WHERE brand_id = ? AND barcode = '885002'", {brand()})
                .toString(),
            "m-1");
}

TEST_F(QuickAddOnServer, ACashierGetsNoAddButtonAndTheServerRefusesTheSaveForThatRole) {
  signIn(LocalServer::cashierEmail(), server->passwords().cashier, "cashier");
  openScreen();
  EXPECT_EQ(grid()->categoryList()->addButton(), nullptr);
  // The callback is unset too, so the quick add is not merely hidden from this role.
  EXPECT_FALSE(screen->view()->onQuickAdd);
  // The path itself, with the cashier's session, is refused and nothing is made.
  const qlonglong products = server->scalar("SELECT COUNT(*) FROM products").toLongLong();
  bool refreshed = false;
  // A lambda that is a coroutine keeps its captures in the closure object and not in the
  // coroutine's frame, so it is held in a named variable that outlives the job.
  PosQuickAddHelper::OnSaved onSaved = [&refreshed]() -> QCoro::Task<> {
    refreshed = true;
    co_return;
  };
  const QVariantMap product{{"name", "เมนูของแคชเชียร์"}, {"price", 30.0}, {"category_name", "ทดสอบ"}};
  // Calls the save directly, past the missing button, so the refusal has to come from the server.
  // The product is otherwise complete, with a name, a price and a category.
  auto job = PosQuickAddHelper::saveFoodProduct(brand(), screen, onSaved, product);
  // The task can only be moved, and its false result is how the helper reports the refusal; the
  // toast below is what the user sees of it.
  EXPECT_FALSE(qvtest::await(std::move(job)));
  EXPECT_EQ(toastText(), QStringLiteral("บันทึกข้อมูลเมนูไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
  // The callback belongs to a successful save, so a refused one must leave the screen without a
  // refresh.
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products").toLongLong(), products);
}

}  // namespace
