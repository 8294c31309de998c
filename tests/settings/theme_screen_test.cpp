// The theme page against the local server: the twelve seeded themes in
// their categories with the one in use marked, every case of the picture
// link rule reaching a real picture of the local image host, the category
// menu, the owner's apply through the confirm dialog, the refusals (the
// page's own gate for staff, and the server's 403 when that gate is passed),
// the theme permission deciding on both sides; pictures of the grid and the
// dialog.
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUuid>

#include "account/permission_route_helper.h"
#include "settings/theme_selection_screen_state.h"
#include "settings/widgets/iphone_mockup.h"
#include "settings/widgets/theme_selection_screen.h"
#include "settings_screens_fixture.h"

using namespace qvtest;
using qv::IphoneMockup;
using qv::ThemeSelectionScreen;
using qv::ThemeSelectionScreenState;

namespace {

// Fixture for the theme page cases. It shows the page in the shared navigator, and reads or resets
// the demo store's theme behind the page's back, so a case can compare what the page believes with
// what the server holds.
class ThemesOnServer : public settingstest::SettingsScreensOnServer {
 protected:
  // Puts a fresh screen straight into the navigator and returns once its state has finished
  // loading. The wait is an EXPECT because a gtest ASSERT can't be used in a function that returns
  // a value.
  ThemeSelectionScreen* open() {
    auto* screen = new ThemeSelectionScreen;
    nav->replaceAll(screen, "/theme");
    EXPECT_TRUE(waitUntil([&] { return !screen->state()->loading; }));
    settle();
    return screen;
  }
  // Read from the database table rather than from the page or the API, so a theme changed only in
  // the page's own state can't pass for a stored one.
  QString serverMode() const {
    return server->scalar("SELECT theme_mode FROM brand_themes WHERE brand_id = ?", {demo}).toString();
  }
  // The store on the standard theme (t01), whatever a case before applied.
  void useTheStandardTheme() {
    const auto r =
        server->post("/api/themes/apply", QJsonObject{{"slug", "standard"}, {"themeMode", "standard"}}, token, demo);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
  }
  QWidget* card(ThemeSelectionScreen* screen, const QString& id) {
    return child<QWidget>(screen->grid(), "theme_card_" + id);
  }
};

}  // namespace

TEST_F(ThemesOnServer, TheListItsCategoriesAndEveryPictureLink) {
  // Has to run before open(): the page takes its current mode from the server while loading, and
  // the checks below count on t01 being the one in use.
  useTheStandardTheme();
  ThemeSelectionScreen* screen = open();
  ThemeSelectionScreenState* s = screen->state();
  // Fatal on failure, since the link checks below index the list up to themes[7].
  ASSERT_EQ(s->themes.size(), 12);
  ASSERT_EQ(s->categories.size(), 4);
  EXPECT_EQ(s->categories.first().id, ThemeSelectionScreenState::kAll) << "put in front of the server's three";
  EXPECT_EQ(s->currentMode, "standard");
  EXPECT_TRUE(s->isOwner);
  EXPECT_EQ(screen->grid()->cards().size(), 12);
  // The shell gives the page 70 % of a 1280 px window.
  EXPECT_EQ(screen->grid()->columns(), ThemeSelectionScreenState::gridFor(screen->grid()->width()).columns);
  // The line above only compares the grid with its own rule and would still pass if the rule
  // changed; this one pins the number for the wide window.
  EXPECT_EQ(screen->grid()->columns(), 5);
  EXPECT_TRUE(card(screen, "t01")->property("inUse").toBool());
  EXPECT_FALSE(card(screen, "t02")->property("inUse").toBool());

  // Each kind of link: on the hosted backend (t02), a "themes/" path (t03),
  // a bare name (t04), none (t08, the placeholder); all from the local host.
  const QString base = server->imageBase();
  // Indexes start at zero, so themes[1] is t02 and themes[7] is t08.
  EXPECT_EQ(s->pictureLinkOf(s->themes[1]), base + "/themes/theme_latte.png");
  EXPECT_EQ(s->pictureLinkOf(s->themes[2]), base + "/themes/theme_matcha.png");
  EXPECT_EQ(s->pictureLinkOf(s->themes[3]), base + "/themes/theme_mocha.png");
  EXPECT_EQ(s->pictureLinkOf(s->themes[7]), base + "/300x600?text=No+Image");
  // The theme itself carries an address under the server's /storage/, while the link expected
  // above for the same theme is under the image host's /themes/. Together they show that the link
  // is rewritten, not passed through.
  EXPECT_TRUE(s->themes[1].imageUrl().startsWith(server->baseUrl() + "/storage/"));
  for (QWidget* c : screen->grid()->cards()) {
    auto* phone = c->findChild<IphoneMockup*>("theme_phone");
    ASSERT_NE(phone, nullptr);
    // Waits card by card for the picture to be shown, so a link that looks right but loads nothing
    // fails here, with the link in the message. It also means the grab below has its pictures in
    // place.
    EXPECT_TRUE(waitUntil([&] { return phone->picture() == IphoneMockup::Picture::Shown; }))
        << phone->link().toStdString();
  }
  grab(window.get(), "theme_grid_wide");

  s->selectCategory("night");
  processEvents();
  EXPECT_EQ(screen->grid()->cards().size(), 4);
  // An id that no category has matches no theme, which brings up the empty notice.
  s->selectCategory("nothing-here");
  processEvents();
  EXPECT_TRUE(child<QWidget>(screen, "theme_empty")->isVisible());
  // Back to the full list, so the narrow layout is measured and pictured with all the themes.
  s->selectCategory(ThemeSelectionScreenState::kAll);
  processEvents();

  window->resize(600, 800);
  // The navigator is given the window's new size by hand before the layout settles; the column
  // count is then read from the grid's resulting width.
  nav->setGeometry(window->rect());
  settle();
  EXPECT_EQ(screen->grid()->columns(), ThemeSelectionScreenState::gridFor(screen->grid()->width()).columns);
  grab(window.get(), "theme_grid_narrow");
}

TEST_F(ThemesOnServer, TheCategoryMenuListsTheCategories) {
  ThemeSelectionScreen* screen = open();
  tap(child<QWidget>(screen, "theme_filter"));
  QMenu* menu = nullptr;
  // The menu is looked up anew on each turn because it may not exist right after the tap. The
  // wait's result is not used; the ASSERT below catches a menu that never came.
  waitUntil([&] {
    menu = screen->findChild<QMenu*>("theme_category_menu");
    return menu && menu->isVisible();
  });
  ASSERT_NE(menu, nullptr);
  QStringList names;
  for (QAction* a : menu->actions()) names << a->text();
  EXPECT_EQ(names, (QStringList{"ALL THEMES", "CAFÉ", "RESTAURANT", "NIGHT MARKET"}));
  // Entry 0 is ALL THEMES, so entry 1 is CAFÉ, and the state must end up with the id "cafe", not
  // the label. Triggering an action from code doesn't close its menu, hence the close().
  menu->actions().at(1)->trigger();
  menu->close();
  processEvents();
  EXPECT_EQ(screen->state()->selectedCategory, "cafe");
  EXPECT_EQ(screen->grid()->cards().size(), 4);
}

TEST_F(ThemesOnServer, TheOwnerAppliesAThemeThroughTheDialog) {
  useTheStandardTheme();
  ThemeSelectionScreen* screen = open();
  // Tried before any dialog has been opened, so a dialog found here could only come from the tap
  // on t01.
  tap(card(screen, "t01"));
  EXPECT_EQ(visible("theme_confirm_dialog", 300), nullptr) << "the theme in use opens nothing";
  tap(card(screen, "t02"));
  QWidget* dialog = visible("theme_confirm_dialog");
  ASSERT_NE(dialog, nullptr);
  waitUntilShown(dialog);
  auto* phone = dialog->findChild<IphoneMockup*>("theme_confirm_phone");
  ASSERT_NE(phone, nullptr);
  // Only for the sake of the grab below: the result is not checked, and a slow picture doesn't
  // fail the case.
  waitUntil([&] { return phone->picture() == IphoneMockup::Picture::Shown; });
  grab(window.get(), "theme_confirm_dialog");
  tap(dialog->findChild<QPushButton*>("theme_confirm_ok"));
  // The toast marks the end of the apply. Only then are the page's mode and the stored mode
  // compared, each by itself.
  EXPECT_TRUE(waitUntil([&] { return toastText() == ThemeSelectionScreenState::kAppliedMessage; }));
  EXPECT_EQ(screen->state()->currentMode, "latte");
  EXPECT_EQ(serverMode(), "latte");
  processEvents();
  EXPECT_TRUE(card(screen, "t02")->property("inUse").toBool());
  EXPECT_TRUE(card(screen, "t02")->findChild<IphoneMockup*>("theme_phone")->active());
  grab(window.get(), "theme_grid_applied");

  // Reopened: the server's choice is the one in use.
  ThemeSelectionScreen* again = open();
  EXPECT_EQ(again->state()->currentMode, "latte");
}

TEST_F(ThemesOnServer, StaffAreRefusedByThePageAndByTheServer) {
  signInCashier();
  ThemeSelectionScreen* screen = open();
  ThemeSelectionScreenState* s = screen->state();
  EXPECT_FALSE(s->isOwner);
  ASSERT_EQ(s->themes.size(), 12);
  // This case doesn't reset the theme, so both modes are noted as they stand and the refusals are
  // checked against them.
  const QString inUse = s->currentMode;
  const QString stored = serverMode();
  // Ends up with the last theme that canChoose accepts. If none is accepted, the id stays empty
  // and the ASSERT stops the case before anything is applied.
  qv::ShopTheme other;
  for (const qv::ShopTheme& t : s->themes)
    if (s->canChoose(t)) other = t;
  ASSERT_FALSE(other.id.isEmpty());
  await(s->applyTheme(other));
  EXPECT_EQ(toastText(), ThemeSelectionScreenState::kOwnerOnlyMessage);
  EXPECT_EQ(serverMode(), stored);
  // Past the page's gate the server still refuses.
  s->canApply = true;
  await(s->applyTheme(other));
  EXPECT_EQ(toastText(), ThemeSelectionScreenState::kErrorPrefix +
                             "Exception: This account lacks the \"theme\" permission for this store");
  EXPECT_EQ(s->currentMode, inUse);
  EXPECT_EQ(serverMode(), stored);
}

// One rule on both sides: the theme permission opens the page through its
// route and lets the account change the theme on the server; without it the
// route leads elsewhere.
TEST_F(ThemesOnServer, TheThemePermissionOpensThePageAndChangesTheTheme) {
  const QString owner = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
  // Eight hex digits of a random UUID, as in "theme.3fa9c21b", keep the name from clashing with an
  // account made by an earlier run.
  const QString username = "theme." + QUuid::createUuid().toString(QUuid::Id128).left(8);
  const auto made = server->post("/api/staff",
                                 {{"action", "create"},
                                  {"full_name", "ผู้ดูแลธีม"},
                                  {"username", username},
                                  {"password", "staff-pass-1234"},
                                  {"role", "cashier"},
                                  {"permissions", QJsonArray{"theme"}}},
                                 owner, demo);
  ASSERT_EQ(made.status, 200) << made.body.toStdString();
  // The sign-in below needs an email, and the request only gave a username, so it is taken from
  // the server's answer.
  const QString email = made.json.value("staff").toObject().value("email").toString();
  // Both accounts go in with the cashier role, so the outcome turns on the permission list and not
  // on the role.
  struct Case {
    const char* what;
    QString email, password;
    QStringList permissions;
    bool opens;
  } cases[] = {{"given the theme permission", email, "staff-pass-1234", {"theme"}, true},
               {"a cashier without it",
                qvtest::LocalServer::cashierEmail(),
                server->passwords().cashier,
                {"pos", "receipt_history", "kitchen"},
                false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signInAs(c.email, c.password);
    // Signing in settles who the server sees; this sets the access that the app's own side goes
    // by. Both are needed before the route is tried.
    qv::CurrentAccess::setFromProfile(
        demo, {{"email", c.email}, {"role", "cashier"}, {"permissions", QVariant(c.permissions)}});
    // Goes by the route's name, unlike open(), which places the screen directly and so would skip
    // the permission check on the route.
    nav->replaceAllNamed("/theme");
    settle();
    // The cast gives null when the route has led to another screen, which is the expected result
    // for the cashier without the permission.
    auto* screen = qobject_cast<ThemeSelectionScreen*>(nav->currentScreen());
    EXPECT_EQ(screen != nullptr, c.opens);
    if (!screen) continue;
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading; }));
    ThemeSelectionScreenState* s = screen->state();
    EXPECT_FALSE(s->isOwner);
    EXPECT_TRUE(s->canApply);
    qv::ShopTheme other;
    for (const qv::ShopTheme& t : s->themes)
      if (s->canChoose(t)) other = t;
    ASSERT_FALSE(other.id.isEmpty());
    await(s->applyTheme(other));
    EXPECT_EQ(toastText(), ThemeSelectionScreenState::kAppliedMessage);
    // Compared with the chosen theme's own mode, not a fixed name, because which theme is picked
    // depends on the one in use.
    EXPECT_EQ(serverMode(), other.themeMode());
  }
  // The access is set through static calls and would otherwise outlast this case.
  qv::CurrentAccess::clear();
}

TEST_F(ThemesOnServer, TheServerChecksWhatIsApplied) {
  const QString owner = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
  struct Case {
    QJsonObject body;
    int status;
    QString error;
  };
  // In turn: no slug, an unknown slug, two known names that don't belong together (latte with
  // mocha), and a matching pair. The accepted one comes last, so the stored mode after the loop
  // must be mocha.
  const Case cases[] = {
      {{{"themeMode", "latte"}}, 400, "slug is required"},
      {{{"slug", "nope"}, {"themeMode", "nope"}}, 400, "slug is not a theme of the list"},
      {{{"slug", "latte"}, {"themeMode", "mocha"}}, 400, "themeMode does not belong to the slug"},
      {{{"slug", "mocha"}, {"themeMode", "mocha"}}, 200, ""},
  };
  for (const Case& c : cases) {
    const auto r = server->post("/api/themes/apply", c.body, owner, demo);
    EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    EXPECT_EQ(r.json.value("error").toString(), c.error);
  }
  EXPECT_EQ(serverMode(), "mocha");
  // A signed-in owner asking for another brand gets 403; a request with no token gets 401, even
  // for the demo store.
  EXPECT_EQ(server->get("/api/themes", owner, qvtest::LocalServer::otherBrandId()).status, 403);
  EXPECT_EQ(server->get("/api/themes", {}, demo).status, 401);
}
