// The first-store set-up page against the local server: which requests each
// way of opening it sends, what it keeps on a failure, its controls, and a
// new owner's whole road from the sign-up to the POS with the first menu.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "account/login.h"
#include "core/start_detached.h"
#include "menu/add_product_modal.h"
#include "onboarding/widgets/initial_store_setup_screen.h"
#include "pos/pos_screen.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "support/app_against_server.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/overlay_card.h"
#include "ui/responsive_modal.h"
#include "ui/tween.h"

using namespace qvtest;
using qv::Navigator;
using qv::onboarding::InitialStoreSetupScreen;
using qv::onboarding::SetupInputs;

namespace {

// Runs the set-up page in a real QuorvaneApp window whose requests go to a local server. The
// fixture starts the app once the base fixture's SetUp has succeeded; a test then typically
// registers an owner over the server's API, stores the session, puts the page on the navigator and
// clicks its controls by object name. Results are read from the page's state, the server's tables
// and request log, the stored session and the POS that follows. What the page does finishes in the
// event loop, so steps that depend on an answer are polled with waitUntil before they are checked.
class SetupScreenOnServer : public AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    // A fatal failure inside the base SetUp ends only that function, so it has to be asked for
    // here before the app is started.
    if (HasFatalFailure()) return;
    app = std::make_unique<qv::QuorvaneApp>();
    app->resize(1100, 780);
    app->show();
    qvtest::processEvents();
  }
  void TearDown() override {
    // Modals that are still children of the app are ended with an empty result while the app
    // exists; the events run after the reset let the work queued by closing finish.
    for (auto* m : app->findChildren<qv::ui::ResponsiveModal*>()) m->done({});
    app.reset();
    qvtest::processEvents();
  }

  struct Owner {
    QString token, userId, brand;
    QVariantMap session;
  };
  // A new owner and the store the sign-in page's shop step makes.
  Owner newOwner(const QString& email) {
    Owner o;
    // Auto-confirm is on only for this registration, so that it answers with a session at once;
    // the sign-up test at the end needs it off to get a mailed code. The checks are EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(server->setSignupAutoConfirm(true));
    const auto reg = server->post("/api/register", {{"email", email}, {"password", "secret-123"}, {"source", "app"}});
    EXPECT_TRUE(server->setSignupAutoConfirm(false));
    o.session = reg.json.value("session").toObject().toVariantMap();
    o.token = o.session.value("access_token").toString();
    o.userId = o.session.value("user").toMap().value("id").toString();
    // Ten tables are asked for here, while the first test later expects exactly 4 in the database:
    // the page's count has to replace this one, not add to it.
    const auto b = server->post(
        "/api/setup/brand",
        {{"userId", o.userId}, {"shopName", "ร้านทดสอบ"}, {"tableCount", 10}, {"products", QJsonArray()}}, o.token);
    EXPECT_EQ(b.status, 200) << b.body.toStdString();
    o.brand = b.json.value("brandId").toString();
    return o;
  }
  // The page once its entrance has settled (a picture taken earlier shows it
  // half faded in, shifted, over the page it replaces).
  InitialStoreSetupScreen* show(const QVariantMap& params) {
    auto* screen = new InitialStoreSetupScreen(SetupInputs::fromParams(params));
    app->navigator()->replaceAll(screen, "/initial_setup");
    EXPECT_TRUE(qvtest::waitUntil([&] { return !app->navigator()->transitionRunning(); }));
    qvtest::processEvents();
    return screen;
  }
  static QVariantMap item(const QString& name, const QString& category, double price) {
    // The picture is an explicit null, which setup::menuItem turns into empty text in both picture
    // keys.
    return {{"name", name}, {"category_name", category}, {"price", price}, {"image_name", QVariant()}};
  }
  // The space after the path ends the match, so a longer path with the same start is not counted.
  // The log keeps earlier requests, so callers take the number before and after and compare the
  // two.
  int posts(const QString& path) const { return int(server->serverLog().count("POST /api" + path + " ")); }
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    // Empty text stands for no toast, which lets the waits below use isEmpty() as "nothing
    // reported yet".
    return card ? card->text() : QString();
  }
  // The window as a picture should show it: the page's transition over, a
  // toast fully in, each open modal's content laid out over its frame.
  bool settled() const {
    // A false from the lambda means "not yet": it is asked again until it holds or the time is up,
    // and callers assert the outcome.
    return qvtest::waitUntil([&] {
      if (app->navigator()->transitionRunning()) return false;
      if (auto* toast = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
          toast && toast->entrance()->isRunning())
        return false;
      for (auto* m : app->findChildren<qv::ui::ResponsiveModal*>())
        if (m->isVisible() && m->content() && m->content()->geometry() != m->frame()->rect()) return false;
      return true;
    });
  }
  bool reachedPos() {
    return qvtest::waitUntil([&] { return app->navigator()->currentName() == "PosScreen"; }, 20000);
  }
  QStringList posTables() const {
    auto* pos = qobject_cast<qv::PosScreen*>(app->navigator()->currentScreen());
    QStringList labels;
    // Gives an empty list while another screen is current, so it can be polled before the POS is
    // there. Sorting makes the comparison independent of the order in which the rows arrive.
    if (pos)
      for (const QVariantMap& t : pos->state()->tables.tableList) labels << t.value("label").toString();
    labels.sort();
    return labels;
  }
  QStringList posProducts() const {
    auto* pos = qobject_cast<qv::PosScreen*>(app->navigator()->currentScreen());
    QStringList names;
    if (pos)
      for (const QVariantMap& p : pos->state()->catalogue.productList) names << p.value("name").toString();
    names.sort();
    return names;
  }
  template <typename T>
  T* waitShown() {
    T* found = nullptr;
    qvtest::waitUntil([&] {
      // Hidden widgets are passed over, and with several visible ones the last found wins. The
      // result stays null when none shows in time, so callers assert it.
      for (T* w : app->findChildren<T*>())
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }
  void click(QWidget* root, const QString& name) {
    auto* b = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    // A disabled button would take the click without any effect, so it is reported here. A failed
    // ASSERT leaves only this helper and the test goes on, which is why the tests check the effect
    // of a click as well.
    ASSERT_TRUE(b->isEnabled()) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    qvtest::processEvents();
  }

  std::unique_ptr<qv::QuorvaneApp> app;
};

// Who opened the page decides what it sends: the start-up gate (a stored
// store) only the known store's set-up; a sign-up the profile and the shop,
// the shop also when the profile fails.
TEST_F(SetupScreenOnServer, EachWayInSendsItsOwnRequests) {
  const struct {
    const char* what;
    bool signUp;
    bool profileFails;
  } rows[] = {{"start-up gate", false, false}, {"sign-up", true, false}, {"sign-up, profile fails", true, true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets its own account, path1 to path3, so no store or session carries over.
    const Owner o = newOwner(QStringLiteral("path%1@zarvo.local").arg(++n));
    qvtest::await(qv::StorageService::saveSession(o.session));
    qvtest::await(qv::StorageService::saveBrandId(o.brand));
    if (r.profileFails) ASSERT_TRUE(server->setFault("POST", "/api/setup/profile", 500, 1));
    // newOwner has itself posted to /setup/brand, so the counts are read after it and only the
    // difference belongs to the page.
    const int initial = posts("/setup/initial"), profile = posts("/setup/profile"), brand = posts("/setup/brand");
    QVariantMap params{{"brandId", o.brand}};
    // The map is replaced, not extended. The user id and shop name together make
    // setup::newOwnerPath true; the brand id alone does not.
    if (r.signUp)
      params = {{"userId", o.userId},     {"fullName", "คุณทดสอบ"}, {"phone", "0810000000"},
                {"shopName", "ร้านทดสอบ"}, {"brandId", o.brand},    {"accessToken", o.token}};
    InitialStoreSetupScreen* screen = show(params);
    screen->state().addMenuItem(item("ข้าวผัด", "อาหารจานเดียว", 50));
    screen->state().setTableCount(4);
    click(screen, "setup_save");
    ASSERT_TRUE(reachedPos()) << toastText().toStdString();
    EXPECT_EQ(posts("/setup/initial") - initial, r.signUp ? 0 : 1);
    // The log counts requests, not successes: in the failing row the refused profile still counts
    // as one, and the 1 also shows that it was not sent again.
    EXPECT_EQ(posts("/setup/profile") - profile, r.signUp ? 1 : 0);
    EXPECT_EQ(posts("/setup/brand") - brand, r.signUp ? 1 : 0);
    EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ?", {o.brand}).toInt(), 4);
    EXPECT_EQ(server->scalar("SELECT name FROM products WHERE brand_id = ?", {o.brand}).toString(), "ข้าวผัด");
    EXPECT_TRUE(qvtest::await(qv::StorageService::getStartupSessionState()).initialSetupCompleted);
    // Read when the POS is already current, so the toast has to outlive the page that raised it.
    EXPECT_EQ(toastText(), qv::onboarding::setupDoneText(4, 1));
  }
}

TEST_F(SetupScreenOnServer, AFailedSaveKeepsTheFormAndNoStoreAsksForASignIn) {
  const Owner o = newOwner("fail.owner@zarvo.local");
  qvtest::await(qv::StorageService::saveSession(o.session));
  // Another owner's store: refused, and the page keeps what was typed.
  InitialStoreSetupScreen* screen = show({{"brandId", LocalServer::demoBrandId()}});
  screen->state().addMenuItem(item("ชาเย็น", "เครื่องดื่ม", 35));
  click(screen, "setup_save");
  // submitting is also false before the save begins, so the toast is needed to tell that the
  // attempt has ended.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state().submitting && !toastText().isEmpty(); }));
  EXPECT_TRUE(toastText().startsWith(qv::onboarding::kSaveFailedPrefix)) << toastText().toStdString();
  EXPECT_EQ(screen->state().menuItems.size(), 1);
  EXPECT_EQ(app->navigator()->currentScreen(), screen);

  // No store and no sign-in anywhere: nothing is sent or stored.
  ASSERT_EQ(secure("deleteAll").kind, quorvane::MethodReply::Kind::Success);
  ::AppToast::hide();
  const int before = posts("/setup/initial");
  screen = show({});
  screen->state().addMenuItem(item("ชาเย็น", "เครื่องดื่ม", 35));
  click(screen, "setup_save");
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state().submitting && !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), qv::onboarding::kSaveFailedPrefix + qv::onboarding::kSignInAgain);
  EXPECT_EQ(posts("/setup/initial"), before);
  EXPECT_TRUE(qvtest::await(qv::StorageService::getBrandId()).isEmpty());
}

TEST_F(SetupScreenOnServer, TheFormFollowsItsItemsAndCount) {
  // A name of spaces is treated as missing, so the step line ends with the general ร้านของคุณ.
  InitialStoreSetupScreen* screen = show({{"shopName", "  "}});
  EXPECT_EQ(screen->stepLine(), QStringLiteral("ขั้นตอนที่ 2/2: อาหาร & โต๊ะ • ร้านของคุณ"));
  const auto status = [&] { return screen->findChild<QLabel*>("setup_status")->text(); };
  EXPECT_NE(screen->findChild<QWidget*>("setup_empty_menu"), nullptr);
  EXPECT_EQ(status(), InitialStoreSetupScreen::kNeedMenu);
  ASSERT_EQ(app->navigator()->transitionProgress(), 1.0);
  // Together with the finished transition this ensures that the picture holds the set-up page
  // alone, with the page it replaced already gone.
  ASSERT_EQ(screen->window()->findChildren<QWidget*>("route_page").size(), 1);
  qvtest::grab(app.get(), "onboarding_setup_empty");
  // With no item the save only warns.
  click(screen, "setup_save");
  // The toast shows its message after sanitizeMessage, so the expected text goes through the same
  // function.
  EXPECT_EQ(toastText(), ::AppToast::sanitizeMessage(qv::onboarding::kNeedOneItem)) << toastText().toStdString();
  EXPECT_FALSE(screen->state().submitting);

  screen->state().addMenuItem(item("ข้าวผัดกะเพรา", "อาหารจานเดียว", 45.0));
  // This item has a null name, no price and a category id without a name. It must still get a row:
  // ไม่มีชื่อ as its name and ฿0 as its tag, with no bullet because there is no category to put
  // before it.
  screen->state().addMenuItem({{"name", QVariant()}, {"category_id", "c9"}});
  qvtest::processEvents();
  EXPECT_EQ(screen->findChild<QWidget*>("setup_empty_menu"), nullptr);
  EXPECT_EQ(status(), InitialStoreSetupScreen::kReady);
  QStringList tags;
  for (auto* t : screen->findChildren<QLabel*>("setup_item_tag")) tags << t->text();
  EXPECT_EQ(tags, (QStringList{QStringLiteral("อาหารจานเดียว • ฿45"), QStringLiteral("฿0")}));
  EXPECT_EQ(screen->findChildren<QLabel*>("setup_item_name").last()->text(), QStringLiteral("ไม่มีชื่อ"));
  qvtest::grab(app.get(), "onboarding_setup_items");

  // The count: the minus stops at 1; past 10 no preset is marked.
  screen->state().setTableCount(1);
  qvtest::processEvents();
  EXPECT_FALSE(screen->findChild<QPushButton*>("setup_table_minus")->isEnabled());
  // Eleven steps up from 1 give 12, a count that no preset button stands for.
  for (int i = 0; i < 11; ++i) click(screen, "setup_table_plus");
  EXPECT_EQ(screen->state().tableCount, 12);
  for (int preset : InitialStoreSetupScreen::kPresets)
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("setup_preset_%1").arg(preset))->isChecked());
  click(screen, "setup_preset_6");
  EXPECT_TRUE(screen->findChild<QPushButton*>("setup_preset_6")->isChecked());
  EXPECT_EQ(screen->findChild<QLabel*>("setup_summary")->text(), QStringLiteral("เมนู 2 รายการ • โต๊ะ 6 โต๊ะ"));

  // Deleting the rows brings the empty box back.
  click(screen, "setup_item_delete");
  // findChild returns the first match, and click() has run the events of the first deletion, so
  // this press reaches the row that is left.
  click(screen, "setup_item_delete");
  EXPECT_NE(screen->findChild<QWidget*>("setup_empty_menu"), nullptr);
  EXPECT_EQ(status(), InitialStoreSetupScreen::kNeedMenu);

  // The skip question: staying changes nothing.
  click(screen, "setup_skip");
  auto* dialog = waitShown<qv::ui::ResponsiveModal>();
  ASSERT_NE(dialog, nullptr);
  // The modal can be visible before its buttons exist, so they are waited for separately.
  ASSERT_TRUE(qvtest::waitUntil([&] { return dialog->findChild<QPushButton*>("skip_stay") != nullptr; }));
  ASSERT_TRUE(settled());
  qvtest::grab(app.get(), "onboarding_setup_skip_dialog");
  QTest::mouseClick(dialog->findChild<QPushButton*>("skip_stay"), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    for (auto* m : app->findChildren<qv::ui::ResponsiveModal*>())
      if (m->isVisible()) return false;
    return true;
  }));
  EXPECT_FALSE(screen->state().submitting);
  EXPECT_EQ(app->navigator()->currentScreen(), screen);
}

TEST_F(SetupScreenOnServer, ASkipMakesTenTablesAndNoMenu) {
  const Owner o = newOwner("skip.owner@zarvo.local");
  qvtest::await(qv::StorageService::saveSession(o.session));
  qvtest::await(qv::StorageService::saveBrandId(o.brand));
  InitialStoreSetupScreen* screen = show({{"brandId", o.brand}});
  // The form is filled first so that the ten tables and no products found below show that a skip
  // ignores what was entered.
  screen->state().addMenuItem(item("ข้าวผัด", "อาหารจานเดียว", 50));
  screen->state().setTableCount(3);
  click(screen, "setup_skip");
  auto* dialog = waitShown<qv::ui::ResponsiveModal>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(qvtest::waitUntil([&] { return dialog->findChild<QPushButton*>("skip_confirm") != nullptr; }));
  QTest::mouseClick(dialog->findChild<QPushButton*>("skip_confirm"), Qt::LeftButton);
  ASSERT_TRUE(reachedPos()) << toastText().toStdString();
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ?", {o.brand}).toInt(), 10);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ?", {o.brand}).toInt(), 0);
  EXPECT_EQ(toastText(), qv::onboarding::kSkipDone);
}

// The texts that wrap show whole at the widths the page is used at, from a
// phone to a wide window: none is cut short by its box, none runs past it.
TEST_F(SetupScreenOnServer, ItsTextsShowWholeAtEachWidth) {
  InitialStoreSetupScreen* screen = show({{"shopName", "ร้านทดสอบ"}});
  for (int width : {360, 390, 600, 1100}) {
    SCOPED_TRACE(width);
    app->resize(width, 780);
    qvtest::processEvents();
    const QStringList texts{QStringLiteral("อย่างน้อย 1 รายการเพื่อเปิดใช้งานระบบ"),
                            QStringLiteral("กดปุ่ม \"เพิ่มอาหาร\" ด้านบน เพื่อสร้างเมนูแรกของร้าน"),
                            QStringLiteral("ระบบจะสร้างรหัสโต๊ะ T-01 ถึง T-XX ให้โดยอัตโนมัติ")};
    for (const QString& text : texts) {
      QLabel* label = nullptr;
      for (auto* l : screen->findChildren<QLabel*>())
        if (l->text() == text && l->isVisible()) label = l;
      ASSERT_NE(label, nullptr) << text.toStdString();
      SCOPED_TRACE(text.toStdString());
      const QRect inner = label->parentWidget()->contentsRect();
      // The label's rectangle is moved into its parent's coordinates, so that both rectangles in
      // the check share one origin.
      const QRect box(label->mapTo(label->parentWidget(), QPoint()), label->size());
      EXPECT_TRUE(inner.contains(box)) << box.width() << " in " << inner.width();
      // A wrapping label needs the height its text takes at the present width, and any width from
      // 1 up will do. A single-line label needs one line's height and the full width of its text.
      const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->fontMetrics().height();
      EXPECT_GE(label->height(), needed);
      EXPECT_GE(label->width(), label->wordWrap() ? 1 : label->fontMetrics().horizontalAdvance(text));
    }
    // Nor does the page grow past the window and hide its right edge.
    EXPECT_EQ(screen->findChild<QScrollArea*>("setup_scroll")->horizontalScrollBar()->maximum(), 0);
  }
  app->resize(390, 780);
  qvtest::processEvents();
  qvtest::grab(app.get(), "onboarding_setup_empty_narrow");
}

// A new owner signs up with the mailed code, makes the shop, adds two dishes
// with the product editor and six tables, and sells in the new store.
TEST_F(SetupScreenOnServer, ANewOwnerSignsUpAndSellsTheFirstMenuAtSixTables) {
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  // The sign-up runs on the login state alone, without its page. Its route callbacks are tied to
  // this window's navigator, so the screen it opens at the end appears in the app under test.
  qv::LoginPageState login(qv::AuthStep::reg);
  Navigator* nav = app->navigator();
  login.pushRoute = [nav](QWidget* w, QString name) { nav->push(w, name); };
  // A replace is wired as a push here, so the earlier route stays underneath; the depth of 1
  // checked at the end shows that the stack was cleared on the way to the POS.
  login.replaceRoute = login.pushRoute;
  login.replaceAllRoutes = [nav](QWidget* w, QString name) { nav->replaceAll(w, name); };
  login.email = "first.road@zarvo.local";
  login.password = login.confirmPassword = "secret-123";
  qvtest::await(login.registerAccount());
  ASSERT_EQ(login.step, qv::AuthStep::checkEmail);
  login.otp = server->lastMailedCode("first.road@zarvo.local", "signup");
  ASSERT_EQ(login.otp.size(), 6);
  qvtest::await(login.verifyOtp());
  ASSERT_EQ(login.step, qv::AuthStep::profile);
  login.fullName = "คุณเจ้าของ ใหม่";
  login.phone = "0811111111";
  login.shopName = "ร้านข้าวใหม่";
  qvtest::await(login.saveProfileAndBrand());
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentName() == "/initial_setup"; }));
  auto* screen = qobject_cast<InitialStoreSetupScreen*>(nav->currentScreen());
  ASSERT_NE(screen, nullptr);

  const struct {
    const char* name;
    const char* category;
    const char* price;
  } dishes[] = {{"ข้าวผัดหมู", "อาหารจานเดียว", "55"}, {"ชาไทยเย็น", "เครื่องดื่ม", "40"}};
  for (const auto& d : dishes) {
    // The button inside the empty box serves for the first dish only, since that box is gone once
    // an item exists.
    click(screen, screen->state().menuItems.isEmpty() ? "setup_empty_add" : "setup_add_product");
    auto* editor = waitShown<qv::menu::AddProductModal>();
    ASSERT_NE(editor, nullptr);
    editor->nameField()->setText(QString::fromUtf8(d.name));
    // As typed (the test keyboard has no Thai keys).
    QLineEdit* category = editor->categoryField()->lineEdit();
    category->setText(QString::fromUtf8(d.category));
    // QLineEdit::setText does not emit textEdited, so the signal that typing would give is raised
    // by hand.
    emit category->textEdited(category->text());
    editor->priceField()->setText(QString::fromUtf8(d.price));
    const qsizetype before = screen->state().menuItems.size();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state().menuItems.size() == before + 1; }))
        << toastText().toStdString();
    // The editor has to be gone before the next round, or waitShown could hand back the old one.
    ASSERT_TRUE(qvtest::waitUntil([&] { return app->findChildren<qv::menu::AddProductModal*>().isEmpty(); }));
  }
  click(screen, "setup_preset_6");
  click(screen, "setup_save");
  ASSERT_TRUE(reachedPos()) << toastText().toStdString();
  // The POS becomes the current screen before its lists are filled, so products and tables are
  // waited for together.
  ASSERT_TRUE(qvtest::waitUntil([&] { return posProducts().size() == 2 && posTables().size() == 6; }, 20000))
      << posProducts().join(",").toStdString() << " / " << posTables().join(",").toStdString();
  EXPECT_EQ(posProducts(), (QStringList{QStringLiteral("ข้าวผัดหมู"), QStringLiteral("ชาไทยเย็น")}));
  EXPECT_EQ(posTables(), (QStringList{"T-01", "T-02", "T-03", "T-04", "T-05", "T-06"}));
  // Nothing leads back to the set-up, also at the next start.
  EXPECT_TRUE(qvtest::waitUntil([&] { return nav->depth() == 1; }));
  EXPECT_TRUE(qvtest::await(qv::StorageService::getStartupSessionState()).initialSetupCompleted);
  const QString token = qvtest::await(qv::StorageService::getToken()).value_or(QString());
  // The stored flag above is on the device; this one is the server's own record in the owner's
  // profile.
  EXPECT_TRUE(
      server->get("/api/profile", token).json.value("profile").toObject().value("onboarding_completed").toBool());
}

}  // namespace
