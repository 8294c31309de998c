// The back office's editors with something typed, left every way a modal can
// be left: a tap beside it, a tap above the sheet on a narrow window, Escape,
// its own close button and the back key. Each way its editor closes by asks
// its close question and the typed value stays; the ways it does not close
// by leave it open as it was. The editors are opened as their screens open
// them, against the local server.
#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "core/start_detached.h"
#include "retail/widgets/add_master_product_modal.h"
#include "menu/add_product_modal.h"
#include "menu/menu_management_screen_state.h"
#include "menu/pos_quick_add_helper.h"
#include "menu/widgets/group_editors.h"
#include "menu/widgets/menu_management_screen.h"
#include "pos_fixture.h"
#include "retail/widgets/add_banner_modal.h"
#include "retail/widgets/add_discount_modal.h"
#include "retail/widgets/banner_management_screen.h"
#include "retail/widgets/discount_screen.h"
#include "account/profile_cache_service.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "tables/table_management_screen_state.h"
#include "tables/widgets/table_form_modal.h"
#include "ui/responsive_modal.h"

using qv::ui::ResponsiveModal;
using qvtest::LocalServer;

namespace {

// AboveNarrowSheet also decides the window's width in the test below; the other ways run in the
// wide window.
enum class Way { Beside, AboveNarrowSheet, Escape, CloseButton, BackKey };

const char* wayName(Way w) {
  // Without a default label a compiler can warn when a new way has no name here; the return after
  // the switch covers a value outside the enumeration.
  switch (w) {
    case Way::Beside: return "a tap beside it";
    case Way::AboveNarrowSheet: return "a tap above the sheet of a narrow window";
    case Way::Escape: return "Escape";
    case Way::CloseButton: return "its close button";
    case Way::BackKey: return "the back key";
  }
  return "";
}

// Gives a test a window of its own and a signed-in owner, with helpers that look for widgets in
// that window's tree. The helpers hold no widgets: they search anew on each call, since editors
// come and go while the clock is advanced.
class EditorsOnServer : public qvtest::LocalServerTest {
 protected:
  // This hides the base's static function of the same name, so the base's has to be called by name
  // or its setup would not run.
  static void SetUpTestSuite() {
    alerts::useSecureStoragePlugin();
    LocalServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    // The sign-in comes after the fixture is built and before any screen exists. The session, the
    // brand and the owner's profile are stored one after another, each awaited, so a screen made
    // in the test body finds them in place. A refused login ends SetUp, and GoogleTest then skips
    // the body.
    f = std::make_unique<postest::PosFixture>();
    const auto reply = server->loginReply(LocalServer::ownerEmail(), server->passwords().owner);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    qvtest::await(qv::StorageService::saveSession(reply.json.value("session").toObject().toVariantMap()));
    qvtest::await(qv::StorageService::saveBrandId(brand()));
    qvtest::await(qv::ProfileCacheService::save(brand(), {{"role", "owner"}, {"permissions", QVariantList{"*"}}}));
  }
  // The window is a member of the fixture, so this also destroys the widgets still parented to it.
  void TearDown() override { f.reset(); }
  static QString brand() { return LocalServer::demoBrandId(); }
  bool advanceUntil(const std::function<bool()>& done) { return f->advanceUntil(done); }

  template <typename T>
  T* shown() const {
    // The last visible match in the order of the child tree, or null. It is not told apart from an
    // older one of the same type, which is why the test waits for the previous editor to be gone
    // before it opens another.
    T* last = nullptr;
    for (T* w : f->window.findChildren<T*>())
      if (w->isVisible()) last = w;
    return last;
  }
  // Goes by object name and visibility: a hidden widget of that name counts as absent, so the test
  // can use this to wait for a question to appear and to leave.
  QWidget* shownNamed(const QString& name) const {
    for (QWidget* w : f->window.findChildren<QWidget*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  template <typename T>
  T* waitShown() {
    // Stays null if the wait gives up, so callers must check the result. The condition stores what
    // it finds, which saves a second search.
    T* found = nullptr;
    advanceUntil([&] { return (found = shown<T>()) != nullptr; });
    return found;
  }
  bool anyModalOpen() const {
    for (ResponsiveModal* m : f->window.findChildren<ResponsiveModal*>())
      if (m->isOpen() && m->isVisible()) return true;
    return false;
  }
  // Asks whether an editor exists, not whether it is visible: one that is closed but not yet
  // deleted still counts. An editor of a new type added to the test's table needs its type here as
  // well, or the wait between rows would not cover it.
  bool anyEditor() const {
    const QWidget& w = f->window;
    return w.findChild<qv::menu::AddProductModal*>() || w.findChild<qv::menu::AddToppingGroupModal*>() ||
           w.findChild<qv::retail::AddMasterProductModal*>() || w.findChild<qv::retail::AddBannerModal*>() ||
           w.findChild<qv::retail::AddDiscountModal*>() || w.findChild<qv::tables::TableFormModal*>();
  }
  // Ends questions as well as editors, with an empty result, then lets time pass until no modal is
  // open. The editor widgets may outlive this, so the caller waits for anyEditor() separately.
  void closeEveryModal() {
    for (ResponsiveModal* m : f->window.findChildren<ResponsiveModal*>()) m->done({});
    advanceUntil([&] { return !anyModalOpen(); });
  }
  // Read from the server's database in their sort order, to be handed to the quick add as a sales
  // screen would hand over its own list.
  QList<QVariantMap> categories() const {
    QList<QVariantMap> out;
    for (const QVariantMap& c :
         server->rows("SELECT id, name FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()}))
      out << c;
    return out;
  }

  // Rebuilt for each test in SetUp and dropped in TearDown.
  std::unique_ptr<postest::PosFixture> f;
};

// Runs seven editors through five ways, 35 rows in all. A row opens the editor, makes one edit,
// leaves by one way, checks for the question or its absence, and then checks that the editor and
// its edit are still there.
TEST_F(EditorsOnServer, EveryWayOutOfAnEditorWithSomethingTypedAsksOrLeavesItOpen) {
  // The screens that open their editors themselves, each loaded once.
  auto* menu = new qv::menu::MenuManagementScreen(&f->window);
  // The three screens stay up for the whole table, since the rows below call their open functions.
  // The window is their parent, so they are destroyed with it even if an assertion ends the test
  // early.
  menu->show();
  auto* banners = new qv::retail::BannerManagementScreen(&f->window);
  banners->show();
  auto* discounts = new qv::retail::DiscountScreen(&f->window);
  discounts->show();
  // Products must have arrived before first() is called below, which requires a list that is not
  // empty. The other conditions keep the banner and discount editors from being opened while their
  // screens still load.
  ASSERT_TRUE(advanceUntil([&] {
    return menu->state().loadsFinished() > 0 && !menu->state().products.isEmpty() && !banners->state()->loading() &&
           banners->state()->hasSession() && !discounts->state()->loading();
  }));
  const QVariantMap existing = menu->state().products.first();
  const QList<QVariantMap> cats = categories();
  QWidget* context = &f->window;

  // Returns a function that looks the field up in whatever editor it is given. The table is built
  // once but each row opens a new editor, so a stored pointer would go stale.
  const auto lineOf = [](const char* name) {
    return [name](QWidget* e) { return e->findChild<QLineEdit*>(QString::fromLatin1(name)); };
  };
  // Typed as the user types it, at the end of what the field holds.
  const auto typed = [](std::function<QLineEdit*(QWidget*)> field, QString text) {
    // Two functions: the first makes the edit, the second tells whether it is still there.
    return std::make_pair(
        [field, text](QWidget* e) {
          field(e)->setFocus();
          // With false the cursor goes to the end and any selection is dropped, so typing adds to
          // the existing name instead of replacing it. The check with endsWith relies on this.
          field(e)->end(false);
          QTest::keyClicks(field(e), text);
        },
        [field, text](QWidget* e) { return field(e)->text().endsWith(text); });
  };
  // One line of the table. The close button and the question are given by object name; open
  // returns null when its editor did not appear.
  struct Editor {
    const char* name;
    std::function<QWidget*()> open;
    std::function<QWidget*(QWidget*)> keys;                                        // where typed keys go
    std::pair<std::function<void(QWidget*)>, std::function<bool(QWidget*)>> edit;  // the edit, and that it is kept
    const char* closeButton;
    const char* question;
    QList<Way> closesBy;  // the ways that ask; the others leave the editor open
  };
  // Serves twice: as closesBy for the editors that ask on any way out, and as the list of ways the
  // loop tries on each editor.
  const QList<Way> every{Way::Beside, Way::AboveNarrowSheet, Way::Escape, Way::CloseButton, Way::BackKey};
  auto foodName = [](QWidget* e) { return static_cast<qv::menu::AddProductModal*>(e)->nameField(); };
  const QList<Editor> editors{
      {"the product editor of the menu screen",
       [&]() -> QWidget* {
         // An existing product is opened, so its name field is already filled; hence the typed
         // text starts with a space.
         menu->openProductFormModal(existing);
         return waitShown<qv::menu::AddProductModal>();
       },
       foodName, typed(foodName, QStringLiteral(" special")), "add_product_close", "product_close_confirm", every},
      {"the product editor of the sales screen's quick add",
       [&]() -> QWidget* {
         // Started without waiting for the coroutine, because the test has to go on and handle the
         // editor while it is open; waitShown then finds it through the window.
         qv::startDetached(qv::menu::PosQuickAddHelper::openAddFoodModal(brand(), context, std::nullopt, cats, {}));
         return waitShown<qv::menu::AddProductModal>();
       },
       foodName, typed(foodName, QStringLiteral("Crab fried rice")), "add_product_close", "product_close_confirm",
       every},
      {"the topping group editor",
       [&]() -> QWidget* {
         // This editor opens on top of a product editor, so that one has to be up first. If it
         // does not appear, null is returned and the row fails at its first assertion instead of
         // on a null pointer.
         qv::startDetached(qv::menu::PosQuickAddHelper::openAddFoodModal(brand(), context, std::nullopt, cats, {}));
         auto* product = waitShown<qv::menu::AddProductModal>();
         if (!product) return nullptr;
         qv::startDetached(product->openAddToppingGroupModal());
         return waitShown<qv::menu::AddToppingGroupModal>();
       },
       [](QWidget* e) { return static_cast<qv::menu::AddToppingGroupModal*>(e)->nameField(); },
       typed([](QWidget* e) { return static_cast<qv::menu::AddToppingGroupModal*>(e)->nameField(); },
             QStringLiteral("Sauces")),
       "group_cancel",
       "group_confirm",
       {Way::CloseButton, Way::BackKey}},
      {"the retail product editor of the quick add",
       [&]() -> QWidget* {
         // A tap beside this editor or above its sheet is not in its list, so those two rows
         // expect no question and an editor left open.
         qv::startDetached(qv::menu::PosQuickAddHelper::openAddMasterProductModal(brand(), context, {}));
         return waitShown<qv::retail::AddMasterProductModal>();
       },
       [](QWidget* e) { return static_cast<qv::retail::AddMasterProductModal*>(e)->nameField(); },
       typed([](QWidget* e) { return static_cast<qv::retail::AddMasterProductModal*>(e)->nameField(); },
             QStringLiteral("Ice 1 kg")),
       "add_master_close",
       "master_discard",
       {Way::Escape, Way::CloseButton, Way::BackKey}},
      {"the banner editor",
       [&]() -> QWidget* {
         // The edit here is a click on the active switch, not typed text. It counts as kept while
         // the state's active flag is false, and the key presses go to the switch.
         qv::startDetached(banners->openAddBannerModal());
         return waitShown<qv::retail::AddBannerModal>();
       },
       [](QWidget* e) { return e->findChild<QAbstractButton*>("banner_active_switch"); },
       {[](QWidget* e) { QTest::mouseClick(e->findChild<QAbstractButton*>("banner_active_switch"), Qt::LeftButton); },
        [](QWidget* e) { return !static_cast<qv::retail::AddBannerModal*>(e)->state().active; }},
       "banner_cancel",
       "promotion_question",
       every},
      {"the discount editor",
       [&]() -> QWidget* {
         // Shares its question's object name with the banner editor. That causes no mix-up, as the
         // modals of one row are closed before the next row opens.
         qv::startDetached(discounts->openAddDiscountModal());
         return waitShown<qv::retail::AddDiscountModal>();
       },
       lineOf("discount_name_field"), typed(lineOf("discount_name_field"), QStringLiteral("Afternoon 10")),
       "discount_close", "promotion_question", every},
      {"the table form",
       [&]() -> QWidget* {
         // Gets a state made for this row alone, so unlike the banner and discount rows it needs
         // no table screen in the window.
         qv::tables::TableFormModal::open(context, std::make_shared<qv::tables::TableManagementScreenState>(),
                                          std::nullopt);
         return waitShown<qv::tables::TableFormModal>();
       },
       lineOf("table_form_label"), typed(lineOf("table_form_label"), QStringLiteral("Window 1")), "table_form_close",
       "table_discard_dialog", every},
  };

  // One row; a row that fails ends there, and the next one starts afresh.
  const auto leave = [&](const Editor& editor, Way way) {
    // Adds the editor and the way to any failure below. The assertions return from this lambda
    // alone, so the loop still cleans up and goes on with the next row.
    SCOPED_TRACE(std::string(editor.name) + ", " + wayName(way));
    const bool narrow = way == Way::AboveNarrowSheet;
    // Resized before the editor opens, so that it is laid out for this width from the start.
    f->window.resize(narrow ? 600 : 1280, 800);
    QWidget* opened = editor.open();
    ASSERT_NE(opened, nullptr);
    // Becomes null if the widget is destroyed, which lets the end of the row report a vanished
    // editor instead of touching freed memory.
    QPointer<QWidget> e(opened);
    ResponsiveModal* modal = ResponsiveModal::of(e);
    ASSERT_NE(modal, nullptr);
    editor.edit.first(e);
    f->advance(100);

    switch (way) {
      case Way::Beside:
      case Way::AboveNarrowSheet: {
        const QRect frame = modal->frame()->geometry();
        // On the narrow window the spot is centred and halfway between the window's top and the
        // sheet: with the sheet's top at 120, y is 60. On the wide one it is a corner, 4 by 4.
        const QPoint spot = narrow ? QPoint(modal->width() / 2, frame.top() / 2) : QPoint(4, 4);
        // A tap inside the frame would not test a tap outside. If the sheet reaches the top, its
        // top is 0 and so is y, and the row stops here.
        ASSERT_FALSE(frame.contains(spot)) << "the editor covers the whole window";
        QTest::mouseClick(modal, Qt::LeftButton, {}, spot);
        break;
      }
      case Way::Escape:
      case Way::BackKey: {
        // The key is sent to the control the user was working in. Qt hands a key press that a
        // widget does not accept on to its parents, so this also shows that the control does not
        // keep the key to itself.
        QWidget* keys = editor.keys(e);
        keys->setFocus();
        QTest::keyClick(keys, way == Way::Escape ? Qt::Key_Escape : Qt::Key_Back);
        break;
      }
      case Way::CloseButton:
        QTest::mouseClick(e->findChild<QAbstractButton*>(QString::fromLatin1(editor.closeButton)), Qt::LeftButton);
        break;
    }

    if (editor.closesBy.contains(way)) {
      // The question is awaited rather than expected at once; the time after it lets its layout
      // settle before the labels are measured.
      ASSERT_TRUE(advanceUntil([&] { return shownNamed(editor.question) != nullptr; })) << "no question";
      f->advance(300);
      // Its texts show whole: each wrapped line as high as its lines need.
      for (QLabel* text : shownNamed(editor.question)->findChildren<QLabel*>())
        if (text->isVisible() && text->wordWrap() && !text->text().isEmpty())
          EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
      // Staying: the question goes without an answer.
      ResponsiveModal::finish(shownNamed(editor.question));
      // The question must be out of sight before the editor is judged, so that the checks below
      // see the state after the user chose to stay.
      ASSERT_TRUE(advanceUntil([&] { return shownNamed(editor.question) == nullptr; }));
    } else {
      // Absence cannot be waited for, so a fixed span passes first to give a wrongly asked
      // question time to show.
      f->advance(600);
      EXPECT_EQ(shownNamed(editor.question), nullptr);
    }
    // Must come before the two checks that use the pointer.
    ASSERT_TRUE(e) << "the editor went";
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(editor.edit.second(e)) << "what was typed is lost";
  };
  for (const Editor& editor : editors)
    for (const Way way : every) {
      // However the row ended, the code after it closes what is left open, including a question
      // that was not dismissed.
      leave(editor, way);
      // Every editor gone, so its screen opens the next one.
      closeEveryModal();
      // Ends the whole test if an editor lingers: waitShown could otherwise return the old one,
      // and later rows would judge the wrong widget.
      ASSERT_TRUE(advanceUntil([&] { return !anyEditor(); }));
    }
  f->window.resize(1280, 720);
  // Deleting a child widget also takes it off its parent, so the window does not delete the
  // screens a second time when the fixture goes.
  delete menu;
  delete banners;
  delete discounts;
}

}  // namespace
