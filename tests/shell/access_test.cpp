// Routes and the navigator, permission keys, the drawer, the profile cache
// and sign-out.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "support/drawn_picture.h"
#include "shell/main.h"
#include "shell/quorvane_app.h"
#include "shell/app_status_gate.h"
#include "shell/widgets/no_permission_screen.h"
#include "account/login.h"
#include "account/permission_route_helper.h"
#include "receipts/widgets/receipt_history_screen.h"
#include "shell/widgets/placeholder_screen.h"
#include "shell/widgets/splash_preview_screen.h"
#include "account/profile_cache_service.h"
#include "shell_fixture.h"
#include "shell/widgets/app_sidebar.h"
#include "staff/staff_permissions.h"
#include "ui/avatar_tile.h"
#include "ui/cors_safe_network_image.h"
#include "ui/rest_release.h"
#include "ui/screen_registry.h"
#include "ui/zarvopos_loading.h"

using namespace qv;
using shelltest::ShellTest;

namespace {
// Gives one name to compare against for either kind of page: a placeholder reports the screen it
// stands for, a built screen its object name. A null pointer yields an empty string, so a missing
// screen fails a comparison instead of crashing. Since both kinds can return the same name, tests
// that need the real screen also check the cast to PlaceholderScreen.
QString screenName(QWidget* w) {
  if (auto* p = dynamic_cast<PlaceholderScreen*>(w)) return p->screenName();
  return w ? w->objectName() : QString();
}
// Reads a stored preference back as a map. Text that is not a JSON object comes out as an empty
// map, so a following value("id") check fails with an empty string rather than stopping the test.
QVariantMap decoded(const QVariant& v) {
  return QJsonDocument::fromJson(v.toString().toUtf8()).object().toVariantMap();
}

// A screen on the screen list for the length of a test: it goes again (or
// the one it replaced comes back) however the test ends.
class ScopedScreen {
 public:
  // The route is the key, and the class name stands in when the route is empty. The key is taken
  // in the initialiser list because the body moves the registration away at its end; the lookup
  // below must use the same kind of key, hence the same condition again.
  explicit ScopedScreen(ScreenRegistration screen) : key_(screen.route.isEmpty() ? screen.screen : screen.route) {
    // What stood under the key is copied by value before the new screen is registered, so the
    // destructor can put it back without depending on the list's own entry.
    if (const ScreenRegistration* before = screen.route.isEmpty() ? screenNamed(key_) : screenForRoute(key_))
      before_ = *before;
    // Comes last in the constructor: after the move, screen can no longer be read for its route or
    // its class name.
    registerScreen(std::move(screen));
  }
  // The test's screen leaves first and the earlier one returns second. In the opposite order the
  // unregister call would take the restored screen off again, since both share the key.
  ~ScopedScreen() {
    unregisterScreen(key_);
    if (before_) registerScreen(*before_);
  }

 private:
  QString key_;
  // Empty when nothing was registered under the key; the destructor then only removes.
  std::optional<ScreenRegistration> before_;
};

// A screen taken off the list for the length of a test.
class ScopedAbsence {
 public:
  // A route the list does not know leaves taken_ empty, and the destructor then does nothing. The
  // registration is copied before it is removed, as it has to be registered again in full.
  explicit ScopedAbsence(const QString& route) {
    if (const ScreenRegistration* s = screenForRoute(route)) {
      taken_ = *s;
      unregisterScreen(route);
    }
  }
  ~ScopedAbsence() {
    if (taken_) registerScreen(*taken_);
  }
  // Lets a test assert that the screen really was there. Without that check a mistyped route would
  // leave the list unchanged and the test would be looking at the ordinary case.
  bool took() const { return taken_.has_value(); }

 private:
  std::optional<ScreenRegistration> taken_;
};

// The test's own screen: a page named after it that keeps what it was built
// with.
ScreenRegistration shelfScreen(DrawerPlace place, int order) {
  // Leaves firstScreen and permissionAliases unset, so by default the shelf is no first screen and
  // no other key passes for its own; tests that need either set it before registering. The two
  // builders store their arguments under different properties, which shows whether a page was
  // built by route or by class name.
  return {
      .route = QStringLiteral("/test_shelf"),
      .screen = QStringLiteral("TestShelfScreen"),
      .permission = QStringLiteral("test_shelf"),
      .drawer = DrawerEntry{.key = QStringLiteral("test_shelf"),
                            .text = QString::fromUtf8("ชั้นทดสอบ"),
                            .icon = QStringLiteral("🧪"),
                            .order = order,
                            .place = place,
                            .tourKey = QStringLiteral("test_shelf")},
      .build = [](const QVariant& arguments) -> QWidget* {
        // The page has no parent, so whoever asked for it owns it: a unique_ptr in the tests, or
        // the navigator once it is shown there.
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TestShelfScreen"));
        page->setProperty("built_with", arguments);
        return page;
      },
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TestShelfScreen"));
        page->setProperty("built_by_name_with", params);
        return page;
      },
  };
}
}  // namespace

// Each row is asked twice, once of the rule that only names the screen and once of the helper that
// builds it, so the two cannot drift apart unnoticed.
TEST(Permissions, FirstScreenTable) {
  qv::installProgramHooks();  // the first screens are built by the shell
  struct Case {
    const char* role;
    QStringList perms;
    const char* screen;
  };
  // The rows fix how roles and keys are read. " OWNER " passes despite its spaces and capitals,
  // while the key "POS" does not count as "pos" and leaves the cashier without a screen. The order
  // of the keys is irrelevant: {"receipt_history", "dashboard"} still opens the dashboard, because
  // the rule's own order decides.
  const Case cases[] = {
      {.role = " OWNER ", .perms = {}, .screen = "PosScreen"},
      {.role = "staff", .perms = {"*"}, .screen = "PosScreen"},
      {.role = "cashier", .perms = {"POS"}, .screen = "NoPermissionScreen"},
      {.role = "staff", .perms = {"receipt_history", "dashboard"}, .screen = "DashboardScreen"},
      {.role = "staff", .perms = {"receipt"}, .screen = "ReceiptHistoryScreen"},
      {.role = "staff", .perms = {"menu_management"}, .screen = "MenuManagementScreen"},
      {.role = "staff", .perms = {"theme"}, .screen = "StoreSettingsScreen"},
      {.role = "chef", .perms = {"kitchen", "pos"}, .screen = "PosScreen"},
      {.role = "staff", .perms = {}, .screen = "NoPermissionScreen"},
      {.role = "เจ้าของร้าน", .perms = {}, .screen = "PosScreen"},
  };
  for (const Case& c : cases) {
    const InitialScreen s = PermissionRouteHelper::chooseInitialScreen("b1", c.perms, QString::fromUtf8(c.role));
    EXPECT_EQ(s.screen, c.screen) << c.role << " " << c.perms.join(",").toStdString();
    std::unique_ptr<QWidget> w(
        PermissionRouteHelper::getInitialScreenForUser("b1", c.perms, QString::fromUtf8(c.role)));
    EXPECT_EQ(screenName(w.get()), c.screen);
  }
  // The parameters matter as well as the name: a user with only "theme" lands on the store
  // settings at tab 0, and the store id travels with the parameters.
  const InitialScreen settings = PermissionRouteHelper::chooseInitialScreen("b1", {"theme"}, "staff");
  EXPECT_EQ(settings.params.value("initialTab").toInt(), 0);
  EXPECT_EQ(settings.params.value("brandId").toString(), "b1");
  const InitialScreen receipts = PermissionRouteHelper::chooseInitialScreen("b1", {"receipt"}, "staff");
  EXPECT_EQ(receipts.params.value("statusFilter").toString(), "all");
  EXPECT_EQ(receipts.params.value("viewMode").toString(), "today");
}

// Every screen the first-screen rule can name is one the shell builds: a
// name it does not know leaves the user on an empty placeholder.
TEST(Permissions, EveryFirstScreenIsBuilt) {
  qv::installProgramHooks();
  QList<QStringList> grants{{}, {"receipt"}, {"menu_management"}};
  // Every staff permission is tried alone, so a key added to the list is covered without touching
  // this test. The three grants set above add the empty case and two keys given by hand.
  for (const StaffPermissionItem& item : staffPermissionItems()) grants << QStringList{item.key};
  QSet<QString> seen;
  for (const QStringList& perms : grants) {
    for (const QString& role : {QStringLiteral("staff"), QStringLiteral("owner")}) {
      const InitialScreen s = PermissionRouteHelper::chooseInitialScreen("b1", perms, role);
      seen.insert(s.screen);
      std::unique_ptr<QWidget> w(PermissionRouteHelper::getInitialScreenForUser("b1", perms, role));
      ASSERT_TRUE(w) << s.screen.toStdString();
      EXPECT_EQ(dynamic_cast<PlaceholderScreen*>(w.get()), nullptr) << s.screen.toStdString();
      EXPECT_EQ(w->objectName(), s.screen) << perms.join(",").toStdString();
    }
  }
  // Each of the rule's branches was reached (the keys above cover them all).
  for (const char* name : {"PosScreen", "KitchenScreen", "DashboardScreen", "ReceiptHistoryScreen",
                           "StockBalanceScreen", "MenuManagementScreen", "MasterProductScreen", "TableManagementScreen",
                           "DiscountScreen", "BannerManagementScreen", "StoreSettingsScreen", "NoPermissionScreen"})
    EXPECT_TRUE(seen.contains(QString::fromLatin1(name))) << name;
}

// The first-screen rule names only screens the screen list knows: with one
// taken off, a user who would land there gets the next screen they may
// open, and the page of no permission when there is none.
TEST(Permissions, TheFirstScreenIsNeverOneTheScreenListLacks) {
  qv::installProgramHooks();
  const struct {
    const char* route;
    QStringList perms;
    const char* with;
    const char* without;
  } cases[] = {
      {"/kitchen", {"kitchen"}, "KitchenScreen", "NoPermissionScreen"},
      {"/kitchen", {"kitchen", "dashboard"}, "KitchenScreen", "DashboardScreen"},
      {"/dashboard", {"dashboard", "receipt"}, "DashboardScreen", "ReceiptHistoryScreen"},
      {"/table", {"table", "banner"}, "TableManagementScreen", "BannerManagementScreen"},
      {"/settings", {"theme"}, "StoreSettingsScreen", "NoPermissionScreen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perms.join(",").toStdString());
    // Asked before the screen is taken off, to prove that this row's user would land there;
    // otherwise the second answer could be right for another reason.
    EXPECT_EQ(PermissionRouteHelper::chooseInitialScreen("b1", c.perms, "staff").screen, c.with);
    // Lives until the end of the loop body, so the registration is back before the next row
    // starts. The two "/kitchen" rows depend on that.
    ScopedAbsence gone(QString::fromLatin1(c.route));
    ASSERT_TRUE(gone.took());
    const InitialScreen first = PermissionRouteHelper::chooseInitialScreen("b1", c.perms, "staff");
    EXPECT_EQ(first.screen, c.without);
    // The building helper must come to the same fallback as the rule, and with a real page. For
    // {"kitchen", "dashboard"} without the kitchen, both give DashboardScreen.
    std::unique_ptr<QWidget> w(PermissionRouteHelper::getInitialScreenForUser("b1", c.perms, "staff"));
    EXPECT_EQ(dynamic_cast<PlaceholderScreen*>(w.get()), nullptr);
    EXPECT_EQ(screenName(w.get()), c.without);
  }
  // Every screen came back with its registration.
  EXPECT_EQ(PermissionRouteHelper::chooseInitialScreen("b1", {"kitchen"}, "staff").screen, "KitchenScreen");
}

// A registration's rank puts its screen among the first screens, whenever
// it registered; a screen registered without one is never a first screen.
TEST(Permissions, AFirstScreenStandsWhereItsRankPutsIt) {
  qv::installProgramHooks();
  // The ranks are chosen to fall between the shell's own screens: 5 comes before the POS, 25
  // between the kitchen and the dashboard, 500 after the banners. With 25 and the keys dashboard,
  // test_shelf and kitchen, the candidates are kitchen, shelf, dashboard, whatever order the keys
  // are given in.
  const struct {
    std::optional<int> rank;
    QStringList perms;
    QStringList candidates;
  } cases[] = {
      {5, {"pos", "test_shelf"}, {"TestShelfScreen", "PosScreen"}},
      {25, {"dashboard", "test_shelf", "kitchen"}, {"KitchenScreen", "TestShelfScreen", "DashboardScreen"}},
      {25, {"dashboard", "test_shelf"}, {"TestShelfScreen", "DashboardScreen"}},
      {500, {"banner", "test_shelf"}, {"BannerManagementScreen", "TestShelfScreen"}},
      {500, {"test_shelf"}, {"TestShelfScreen"}},
      {std::nullopt, {"test_shelf"}, {}},
      {std::nullopt, {"test_shelf", "table"}, {"TableManagementScreen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perms.join(",").toStdString() + (c.rank ? " at " + std::to_string(*c.rank) : " unranked"));
    ScreenRegistration shelf = shelfScreen(DrawerPlace::manage, 115);
    // Without a rank firstScreen stays empty, and the shelf must then be missing from the
    // candidates even though the user holds its key.
    if (c.rank)
      shelf.firstScreen =
          FirstScreen{.rank = *c.rank, .permissions = {"test_shelf"}, .params = {{"aisle", 3}}, .storeInParams = true};
    // Registered only once the rank is set, because the registration is moved into the list here
    // and later changes to shelf would not reach it.
    ScopedScreen scoped(std::move(shelf));
    QStringList named;
    for (const InitialScreen& s : PermissionRouteHelper::initialScreenCandidates("b1", c.perms, "staff"))
      named << s.screen;
    EXPECT_EQ(named, c.candidates);
    const InitialScreen first = PermissionRouteHelper::chooseInitialScreen("b1", c.perms, "staff");
    // The chosen screen is the head of the candidate list, and an empty list means the
    // no-permission page. The row with no rank and only "test_shelf" takes that default.
    EXPECT_EQ(first.screen, c.candidates.value(0, "NoPermissionScreen"));
    if (first.screen == "TestShelfScreen") {
      // The registration supplies aisle 3, and storeInParams adds the store id under "brandId".
      // The whole map is compared, so an extra parameter would fail as well.
      EXPECT_EQ(first.params, (QVariantMap{{"aisle", 3}, {"brandId", "b1"}}));
      std::unique_ptr<QWidget> w(PermissionRouteHelper::getInitialScreenForUser("b1", c.perms, "staff"));
      // Reads the property set by buildByName: a first screen is built through its class name and
      // parameters, not through its route.
      EXPECT_EQ(w->property("built_by_name_with").toMap().value("aisle").toInt(), 3);
    }
  }
}

// A key passes for another only where a registration says so, and only in
// the direction it says.
TEST(Permissions, KeysPassForOneAnotherWhereARegistrationSaysSo) {
  qv::installProgramHooks();
  // The first rows come in pairs to show the direction: "menu" opens "menu_management" but not the
  // reverse, and "receipt_history" opens "receipt" but not the reverse. The last row is the state
  // before the shelf registers its alias, which the block below changes and then undoes.
  const struct {
    QStringList perms;
    const char* key;
    bool passes;
  } cases[] = {
      {{"menu"}, "menu_management", true},    {{"menu_management"}, "menu", false},
      {{"receipt_history"}, "receipt", true}, {{"receipt"}, "receipt_history", false},
      {{"theme"}, "settings", false},         {{"shelf_keeper"}, "test_shelf", false},
  };
  // The extra parentheses around AccessRule are needed: the preprocessor does not treat braces as
  // grouping, so the commas inside them would otherwise split the macro's arguments.
  for (const auto& c : cases)
    EXPECT_EQ((AccessRule{"", "staff", c.perms}.hasPermission(c.key)), c.passes)
        << c.perms.join(",").toStdString() << " for " << c.key;
  {
    ScreenRegistration shelf = shelfScreen(DrawerPlace::manage, 115);
    shelf.permissionAliases = {{.key = "test_shelf", .grantedBy = "shelf_keeper"}};
    ScopedScreen scoped(std::move(shelf));
    EXPECT_TRUE((AccessRule{"", "staff", {"shelf_keeper"}}.hasPermission("test_shelf")));
    EXPECT_FALSE((AccessRule{"", "staff", {"test_shelf"}}.hasPermission("shelf_keeper")));
  }
  // The alias has to leave together with its registration, so the same question is answered with
  // no again once the scope has closed.
  EXPECT_FALSE((AccessRule{"", "staff", {"shelf_keeper"}}.hasPermission("test_shelf")));
}

class DrawerTest : public ShellTest {
 protected:
  // The drawer has no parent and belongs to the caller, who can destroy it at a chosen moment.
  // Events are run once before it is handed over, so work it has queued for itself gets its turn.
  std::unique_ptr<AppSidebar> drawer(const QString& key = "pos") {
    auto d = std::make_unique<AppSidebar>(key, "b1");
    qvtest::processEvents();
    return d;
  }
};

TEST_F(DrawerTest, PermissionFilter) {
  const QString staffMail = "anna@" + staffEmailDomain();
  // Listed in the order the drawer shows them. The lists are compared whole, so an entry in the
  // wrong place fails just like a missing one.
  const QStringList all{"pos",          "kitchen", "receipt_history", "dashboard", "inventory", "menu_management",
                        "main_product", "table",   "discount",        "banner",    "settings",  "theme"};
  struct Case {
    QString email;
    QString role;
    QStringList perms;
    QStringList entries;
    QStringList headings;
  };
  // Role, address and keys act together here. An owner role on a staff address counts for nothing:
  // with {"*", "kitchen"} only the kitchen shows. The "*" opens everything for a manager but
  // nothing for a cashier. A heading appears only when an entry beneath it does, so {"table"}
  // brings the management heading without the extras, and {"kitchen"} brings none.
  const QList<Case> cases{
      {.email = "", .role = "unknown", .perms = {}, .entries = {}, .headings = {}},
      {.email = "boss@shop.test",
       .role = "  OwNeR ",
       .perms = {},
       .entries = all,
       .headings = {"จัดการร้าน & คลัง", "ธีม & ส่วนเสริม"}},
      {.email = "", .role = "เจ้าของร้าน", .perms = {}, .entries = all, .headings = {"จัดการร้าน & คลัง", "ธีม & ส่วนเสริม"}},
      {.email = staffMail, .role = "owner", .perms = {"*", "kitchen"}, .entries = {"kitchen"}, .headings = {}},
      {.email = "", .role = "cashier", .perms = {"*"}, .entries = {}, .headings = {}},
      {.email = "", .role = "manager", .perms = {"*"}, .entries = all, .headings = {"จัดการร้าน & คลัง", "ธีม & ส่วนเสริม"}},
      {.email = "", .role = "staff", .perms = {"table"}, .entries = {"table"}, .headings = {"จัดการร้าน & คลัง"}},
      {.email = "",
       .role = "staff",
       .perms = {"menu", "receipt_history"},
       .entries = {"receipt_history", "menu_management"},
       .headings = {"จัดการร้าน & คลัง"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.role + " " + c.perms.join(",")).toStdString());
    // A fresh drawer for each row, so entries shown for one profile cannot carry over to the next.
    auto d = drawer("table");
    QVariantMap p{{"email", c.email}, {"role", c.role}, {"permissions", QVariant(c.perms)}};
    d->showProfile(p);
    EXPECT_EQ(d->visibleEntryKeys(), c.entries);
    EXPECT_EQ(d->visibleHeadings(), c.headings);
  }
  auto d = drawer("table");
  // The permissions arrive as a plain variant list here, as decoded JSON would give them, and not
  // as the string list used above; both forms must be read.
  d->showProfile({{"role", "staff"}, {"permissions", QVariantList{"table"}}});
  // The table entry lies in the product group. The group stands open because the drawer was
  // created for "table", and so the marked entry can be seen.
  EXPECT_TRUE(d->productsExpanded());
  EXPECT_TRUE(d->drawerTutorialKeys().contains("products"));
  EXPECT_TRUE(d->drawerTutorialKeys().contains("table"));
  auto* table = d->findChild<QPushButton*>("entry_table");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->property("current").toBool());
}

TEST(DrawerAvatar, ResolveAvatarUrl) {
  const QString base = "http://127.0.0.1:9/api";
  struct Case {
    QVariantMap m;
    const char* want;
  };
  // The first key present decides, even when it is blank: an empty avatar_url gives no picture
  // although "picture" holds one, and "NULL" counts as blank too. A relative path is joined to the
  // host without the "/api" part, so "uploads/a.png" and "/uploads/a.png" give the same address.
  // The nested user_metadata is reached directly or through "user", and blanks around an address
  // are trimmed.
  const QList<Case> cases{
      {.m = {{"avatar_url", ""}, {"picture", "https://x/p.png"}}, .want = ""},
      {.m = {{"avatar_url", "NULL"}}, .want = ""},
      {.m = {{"avatar", "uploads/a.png"}}, .want = "http://127.0.0.1:9/uploads/a.png"},
      {.m = {{"photo", "/uploads/a.png"}}, .want = "http://127.0.0.1:9/uploads/a.png"},
      {.m = {{"user_metadata", QVariantMap{{"picture", "https://g/p"}}}}, .want = "https://g/p"},
      {.m = {{"user", QVariantMap{{"user_metadata", QVariantMap{{"avatar_url", " https://g/q "}}}}}},
       .want = "https://g/q"},
      {.m = {}, .want = ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AppSidebar::resolveAvatarUrl(c.m, base), c.want);
}

TEST_F(DrawerTest, LoadsCacheThenServerAndDropsLateAnswers) {
  services.token = "tok";
  services.userId = "u1";
  // The cached name differs from the one the server sends, which lets the wait below tell the two
  // sources apart. The session and this record must be in place before the drawer is created,
  // since it starts loading then.
  services.prefs[ProfileCacheService::key("b1", "u1")] = QString::fromUtf8(
      QJsonDocument(QJsonObject::fromVariantMap(
                        {{"id", "u1"}, {"full_name", "แคช"}, {"role", "staff"}, {"permissions", QVariantList{"pos"}}}))
          .toJson());
  server.setJson("/api/profile", {{"profile", QVariantMap{{"id", "u1"},
                                                          {"full_name", "สมชาย"},
                                                          {"email", "s@shop.test"},
                                                          {"role", "owner"},
                                                          {"invited_brand", QVariantMap{{"id", 1}}}}}});
  auto d = drawer();
  // The cached record can show first, so the test waits for the server's name before it reads the
  // other fields.
  ASSERT_TRUE(qvtest::waitUntil([&] { return d->displayName() == "สมชาย"; }));
  EXPECT_EQ(d->email(), "s@shop.test");
  EXPECT_TRUE(d->invited());
  EXPECT_EQ(d->permissions(), QStringList{"pos"});  // absent in the answer: the saved record's
  d->resize(270, 640);
  d->show();
  qvtest::processEvents();
  qvtest::grab(d.get(), "shell_drawer_owner");

  // A drawer gone before the answer: the answer is dropped, nothing crashes.
  server.set("/api/profile", {200, R"({"profile":{"id":"u1","full_name":"late"}})", true});
  {
    auto gone = drawer();
    // The hit count runs on across the whole test. Two hits mean that this drawer's request has
    // arrived and is being held; only then may the scope end and destroy the drawer with its
    // answer outstanding.
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.hits("/api/profile") == 2; }));
  }
  // The held answer goes out after the drawer is gone, and events are run so that a callback into
  // the dead drawer would show itself here.
  server.release("/api/profile");
  qvtest::processEvents(10);
  EXPECT_TRUE(services.appErrors.isEmpty());
  // The drawer's own time limit ends a request that never answers.
  server.set("/api/profile", {200, R"({"profile":{"id":"u1","full_name":"too late"}})", true});
  auto slow = drawer();
  ASSERT_TRUE(qvtest::waitUntil([&] { return server.hits("/api/profile") == 3; }));
  // Moves time 100 ms past the drawer's own limit while the server still holds the answer, so the
  // request has ended before the release below.
  advance(AppSidebar::kProfileTimeoutMs + 100, 500);
  server.release("/api/profile");
  qvtest::processEvents(10);
  // This name also shows that the first drawer's answer was written back: the record set at the
  // start of the test held another name, and no later answer was used.
  EXPECT_EQ(slow->displayName(), "สมชาย");  // the cache; the aborted answer is not used
}

QByteArray pngBytes(QColor c) { return qvtest::drawnPicture(c, QSize(60, 60), "PNG", QImage::Format_ARGB32); }

// The header's avatar: the profile's picture URL drawn through the network
// image helper; the person icon when it cannot be loaded; the invitation dot.
TEST_F(DrawerTest, AvatarComesFromTheProfileUrlThroughTheNetworkImage) {
  services.token = "tok";
  services.userId = "u1";
  server.set("/pics/me.png", {200, pngBytes(QColor(0x25, 0x63, 0xEB)), false});
  // Overwrites the record of the signed-in user. Call it before creating a drawer, which takes its
  // profile from there.
  const auto cache = [&](const QVariantMap& profile) {
    services.prefs[ProfileCacheService::key("b1", "u1")] =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson());
  };
  // The API answers 404: the drawer keeps what the cache gave it.
  cache({{"id", "u1"},
         {"full_name", "สมชาย"},
         {"role", "owner"},
         {"avatar_url", "/pics/me.png"},
         {"invited_brand", QVariantMap{{"id", 2}}}});
  auto d = drawer();
  d->resize(270, 640);
  d->show();
  // The stored path is relative, so the full address shows that it was resolved against the test
  // server before being loaded.
  ASSERT_TRUE(qvtest::waitUntil([&] { return d->avatarUrl() == server.origin() + "/pics/me.png"; }));
  ui::AvatarTile* tile = d->avatar();
  ASSERT_EQ(tile->shown(), ui::AvatarTile::Shown::Network);
  ASSERT_NE(tile->networkImage(), nullptr);
  // The picture loads over the network, so the state is awaited before any pixel is read; grabbing
  // earlier could catch the tile without its picture.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return tile->networkImage()->state() == ui::CorsSafeNetworkImage::State::Loaded; }));
  qvtest::processEvents();
  const QImage shot = tile->grab().toImage();
  EXPECT_EQ(shot.pixelColor(15, 25), QColor(0x25, 0x63, 0xEB));
  // The red invitation dot on the top right corner, over the picture, with
  // a white bell in it: a narrow dome, a rim across the dot, the clapper.
  const auto at = [&](int x, int y) { return shot.pixelColor(tile->width() - 16 + x, y); };
  // Ranges instead of exact colours, because smoothed edges blend the bell, the dot and the
  // picture.
  const auto red = [](QColor c) { return c.red() > 200 && c.green() < 140 && c.blue() < 140; };
  const auto white = [](QColor c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; };
  // Points marked true lie on the bell and must be white; the others lie beside it and must still
  // be red. The red points at both sides of the dome and the clapper pin down the shape, so a
  // plain white spot would not pass.
  const struct {
    int x, y;
    bool bell;
  } bell[] = {{8, 7, true},  {5, 10, true},  {10, 10, true}, {8, 12, true},  {3, 7, false},
              {4, 5, false}, {11, 5, false}, {5, 12, false}, {10, 12, false}};
  for (const auto& b : bell) {
    SCOPED_TRACE(::testing::Message() << b.x << "," << b.y);
    EXPECT_TRUE(b.bell ? white(at(b.x, b.y)) : red(at(b.x, b.y))) << at(b.x, b.y).name().toStdString();
  }
  qvtest::grab(d.get(), "shell_drawer_avatar_url");

  cache({{"id", "u1"}, {"full_name", "สมชาย"}, {"role", "owner"}, {"avatar_url", "/pics/gone.png"}});
  auto broken = drawer();
  broken->resize(270, 640);
  broken->show();
  // The network image may not exist yet when the wait begins, hence the null check before its
  // state is asked.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    auto* image = broken->avatar()->networkImage();
    return image && image->state() == ui::CorsSafeNetworkImage::State::Failed;
  }));
  qvtest::processEvents();
  // The person icon in the accent green on the light green ground.
  const QImage person = broken->avatar()->grab().toImage();
  // Counts the pixels of the icon itself. The light ground has a green value of 252 and fails the
  // limit of 160, so only the darker accent green is counted. More than 20 such pixels are enough,
  // which leaves the exact outline of the icon open.
  int green = 0;
  for (int y = 0; y < person.height(); ++y)
    for (int x = 0; x < person.width(); ++x) {
      const QColor c = person.pixelColor(x, y);
      if (c.green() < 160 && c.green() > c.red() + 40) ++green;
    }
  EXPECT_GT(green, 20);
  EXPECT_EQ(person.pixelColor(6, 36), QColor::fromRgba(0xFFDCFCE7));
  // A picture that cannot be loaded is asked for once; the tile settles on the icon and does not
  // try again.
  EXPECT_EQ(server.hits("/pics/gone.png"), 1);
}

class AppTest : public ShellTest {
 protected:
  // The base fixture is set up first, so the application starts on its test services. The window
  // is shown at a fixed size because some tests click at coordinates and many grab pictures of it.
  void SetUp() override {
    ShellTest::SetUp();
    app = std::make_unique<QuorvaneApp>();
    app->resize(1024, 700);
    app->show();
    qvtest::processEvents();
  }
  // The reverse of SetUp: the application goes first, then events are run so that pending
  // deletions finish while the fixture's services still exist.
  void TearDown() override {
    app.reset();
    qvtest::processEvents();
    ShellTest::TearDown();
  }
  Navigator* nav() { return app->navigator(); }
  // Runs 20 ms past the push animation, so the new screen is current and the old one settled
  // before a test looks.
  void settleTransition() { advance(Navigator::kPushMs + 20, 20); }
  // Access is shared state outside the navigator. A screen that reads the session may replace it,
  // so tests call this again before a navigation that needs the owner's rights.
  void owner() { CurrentAccess::setFromProfile("b1", {{"role", "owner"}}); }
  std::unique_ptr<QuorvaneApp> app;
};

TEST_F(AppTest, EveryRouteOpensItsScreenAndUnknownOpensStatusGate) {
  owner();
  // The name expected is that of the widget the navigator shows, which is not always the plain
  // screen: "/pos", "/kitchen" and "/settings" open a page named with "Route" at its end, and
  // "/setup" shares LoginPage with "/login".
  const QHash<QString, QString> expected{
      {"/adjustment", "StockAdjustmentScreen"},
      {"/receive", "ReceiveStockScreen"},
      {"/setup", "LoginPage"},
      {"/initial_setup", "InitialStoreSetupScreen"},
      {"/onboarding", "OnboardingWizardScreen"},
      {"/", "AppStatusGate"},
      {"/login", "LoginPage"},
      {"/pos", "PosScreenRoute"},
      {"/kitchen", "KitchenScreenRoute"},
      {"/receipt_history", "ReceiptHistoryScreen"},
      {"/inventory", "InventoryScreen"},
      {"/dashboard", "DashboardScreen"},
      {"/menu_management", "MenuManagementScreen"},
      {"/master_product", "MasterProductScreen"},
      {"/table", "TableManagementScreen"},
      {"/banner", "BannerManagementScreen"},
      {"/discount", "DiscountScreen"},
      {"/settings", "StoreSettingsScreenRoute"},
      {"/theme", "ThemeSelectionScreen"},
      {"/profile", "ProfileScreen"},
      {"/staff", "StaffManagementScreen"},
      {"/splash_preview", "SplashPreviewScreen"},
  };
  // Ties the table to the registered routes: a route added or removed fails here until the table
  // follows. A route missing from the table would also fail in the loop, as its expected name is
  // empty.
  ASSERT_EQ(routeNames().size(), 22);
  for (const QString& name : routeNames()) {
    owner();  // the start-up gate of "/" reads the (empty) session again
    nav()->replaceAllNamed(name);
    settleTransition();
    EXPECT_EQ(screenName(nav()->currentScreen()), expected.value(name)) << name.toStdString();
    EXPECT_EQ(nav()->depth(), 1);
    // The picture is named after the route without its slash: "/pos" gives "pos", and "/", which
    // would leave nothing, becomes "root".
    QString file = name.mid(1);
    if (file.isEmpty()) file = "root";
    qvtest::grab(app.get(), "shell_route_" + file);
  }
  for (const QString& name : {QString("/nowhere"), QString()}) {
    nav()->pushNamed(name);
    settleTransition();
    EXPECT_EQ(screenName(nav()->currentScreen()), "AppStatusGate");
  }
  std::unique_ptr<QWidget> setup(buildRouteScreen("/setup"));
  auto* login = dynamic_cast<qv::LoginPage*>(setup.get());
  ASSERT_NE(login, nullptr);
  // "/setup" and "/login" open the same class, so the step it starts on is what tells them apart.
  EXPECT_EQ(login->state()->initialStep, qv::AuthStep::profile);
}

// One registration puts a screen on its route (behind its permission),
// makes it buildable by its class name and gives it its drawer entry; taken
// off again, it is gone from all four.
TEST_F(AppTest, OneRegistrationGivesRouteBuilderPermissionAndDrawerEntry) {
  {
    ScopedScreen shelf(shelfScreen(DrawerPlace::manage, 115));
    EXPECT_TRUE(routeNames().contains("/test_shelf"));
    EXPECT_EQ(routePermissionKey("/test_shelf"), "test_shelf");
    // The arguments given with the route must reach the build function unchanged; the by-name path
    // below carries a different number so that the two cannot be confused.
    std::unique_ptr<QWidget> routed(buildRouteScreen("/test_shelf", QVariantMap{{"aisle", 3}}));
    EXPECT_EQ(screenName(routed.get()), "TestShelfScreen");
    EXPECT_EQ(routed->property("built_with").toMap().value("aisle").toInt(), 3);
    std::unique_ptr<QWidget> named(buildScreen("TestShelfScreen", {{"aisle", 4}}));
    EXPECT_EQ(dynamic_cast<PlaceholderScreen*>(named.get()), nullptr);
    EXPECT_EQ(named->property("built_by_name_with").toMap().value("aisle").toInt(), 4);

    // The route guard reads the permission: refused, the user's first screen.
    CurrentAccess::setFromProfile("b1", {{"role", "staff"}, {"permissions", QVariantList{"table"}}});
    // The access holds only "table", so the guard refuses the shelf and opens this user's first
    // screen in its place.
    nav()->replaceAllNamed("/test_shelf");
    settleTransition();
    EXPECT_EQ(screenName(nav()->currentScreen()), "TableManagementScreen");
    const QVariantMap shelfOnly{{"role", "staff"}, {"permissions", QVariantList{"test_shelf"}}};
    CurrentAccess::setFromProfile("b1", shelfOnly);
    nav()->replaceAllNamed("/test_shelf");
    settleTransition();
    EXPECT_EQ(screenName(nav()->currentScreen()), "TestShelfScreen");

    // The drawer: the entry under the management heading for the one key,
    // in its order among the owner's entries, with its tour key.
    QPointer<AppSidebar> staff = AppSidebar::open("table", "b1");
    ASSERT_NE(staff, nullptr);
    staff->showProfile(shelfOnly);
    EXPECT_EQ(staff->visibleEntryKeys(), QStringList{"test_shelf"});
    EXPECT_EQ(staff->visibleHeadings(), QStringList{QString::fromUtf8("จัดการร้าน & คลัง")});
    EXPECT_TRUE(staff->drawerTutorialKeys().contains("test_shelf"));
    auto* entry = staff->findChild<QPushButton*>("entry_test_shelf");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QString::fromUtf8("🧪  ชั้นทดสอบ"));
    auto boss = std::make_unique<AppSidebar>("test_shelf", "b1");
    boss->showProfile({{"role", "owner"}});
    const QStringList keys = boss->visibleEntryKeys();
    // Order 115 lands directly between the dashboard and the inventory, although the shelf
    // registered after both. The order number decides, not the time of registration.
    EXPECT_EQ(keys.indexOf("test_shelf"), keys.indexOf("dashboard") + 1);
    EXPECT_EQ(keys.indexOf("inventory"), keys.indexOf("test_shelf") + 1);
    auto* current = boss->findChild<QPushButton*>("entry_test_shelf");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->property("current").toBool());
    // Its entry opens its route (from the profile page) and the drawer goes.
    nav()->replaceAllNamed("/profile");
    settleTransition();
    ASSERT_EQ(screenName(nav()->currentScreen()), "ProfileScreen");
    // The profile page was opened just before because the shelf was already the current screen;
    // clicking from there would have proved nothing.
    entry->click();
    settleTransition();
    EXPECT_EQ(screenName(nav()->currentScreen()), "TestShelfScreen");
    EXPECT_EQ(nav()->depth(), 1);
    // Either outcome will do: the drawer is already deleted, or it still exists but is hidden.
    EXPECT_TRUE(staff.isNull() || !staff->isVisible());
  }
  EXPECT_FALSE(routeNames().contains("/test_shelf"));
  EXPECT_TRUE(routePermissionKey("/test_shelf").isEmpty());
  std::unique_ptr<QWidget> gone(buildRouteScreen("/test_shelf"));
  // With the registration gone the route is unknown again, and unknown routes open the status
  // gate.
  EXPECT_EQ(screenName(gone.get()), "AppStatusGate");
  AppSidebar after("pos", "b1");
  after.showProfile({{"role", "owner"}});
  EXPECT_FALSE(after.visibleEntryKeys().contains("test_shelf"));
}

// An entry's place puts it in that part of the drawer: the top, the
// management part, the product group (which then shows for the entry's key
// alone and opens when the drawer marks it) or the extras under their own
// heading.
TEST_F(AppTest, ADrawerEntrySitsInThePartItsRegistrationNames) {
  const QString manage = QString::fromUtf8("จัดการร้าน & คลัง");
  const QString extras = QString::fromUtf8("ธีม & ส่วนเสริม");
  // Each order number lies between two of the owner's entries in the same part of the drawer or
  // across its border: 145 falls between main_product and table, 205 between settings and theme.
  // The holder is the object name of the widget the button sits in, which separates the product
  // group from the main menu.
  const struct {
    const char* what;
    DrawerPlace place;
    int order;
    QString holder;
    QStringList headings;
    QStringList ownerNeighbours;  // the owner's entries just before and after
  } cases[] = {
      {"top", DrawerPlace::top, 25, "drawer_menu", {}, {"kitchen", "receipt_history"}},
      {"manage", DrawerPlace::manage, 175, "drawer_menu", {manage}, {"banner", "settings"}},
      {"products", DrawerPlace::products, 145, "products_entries", {manage}, {"main_product", "table"}},
      {"extras", DrawerPlace::extras, 205, "drawer_menu", {extras}, {"settings", "theme"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedScreen shelf(shelfScreen(c.place, c.order));
    // The staff drawer holds the shelf's key alone, so the headings and the open group can only
    // come from this one entry.
    AppSidebar staff("test_shelf", "b1");
    staff.showProfile({{"role", "staff"}, {"permissions", QVariantList{"test_shelf"}}});
    EXPECT_EQ(staff.visibleEntryKeys(), QStringList{"test_shelf"});
    EXPECT_EQ(staff.visibleHeadings(), c.headings);
    auto* entry = staff.findChild<QPushButton*>("entry_test_shelf");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parentWidget(), nullptr);
    EXPECT_EQ(entry->parentWidget()->objectName(), c.holder);
    // Opening the drawer on the shelf unfolds the product group only when the shelf lies inside
    // it.
    EXPECT_EQ(staff.productsExpanded(), c.place == DrawerPlace::products);
    AppSidebar boss("pos", "b1");
    boss.showProfile({{"role", "owner"}});
    const QStringList keys = boss.visibleEntryKeys();
    const qsizetype at = keys.indexOf("test_shelf");
    // Both neighbours must exist before they are read. A missing entry has index -1 and is stopped
    // here too.
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 1, keys.size());
    EXPECT_EQ((QStringList{keys.at(at - 1), keys.at(at + 1)}), c.ownerNeighbours) << keys.join(",").toStdString();
  }
}

TEST_F(AppTest, ReceiptHistoryArguments) {
  owner();
  const QVariantMap range{{"start", QDateTime(QDate(2025, 1, 1), QTime(0, 0))},
                          {"end", QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59))}};
  struct Case {
    QVariant args;
    QVariantMap want;
  };
  // Only a map is taken as arguments: a list or a bare string leaves the defaults, "all" and
  // "today". Inside the map a customDateRange that is text and not a start and end is dropped,
  // while a proper range arrives with both times intact.
  const QList<Case> cases{
      {.args = QVariantMap{{"statusFilter", "cancelled"}, {"viewMode", "last7days"}},
       .want = {{"statusFilter", "cancelled"}, {"viewMode", "last7days"}}},
      {.args = QVariantList{"cancelled"}, .want = {}},
      {.args = QString("cancelled"), .want = {}},
      {.args = QVariantMap{{"customDateRange", "last week"}}, .want = {}},
      {.args = QVariantMap{{"customDateRange", range}}, .want = {{"customDateRange", range}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QWidget> w(buildRouteScreen("/receipt_history", c.args));
    auto* screen = dynamic_cast<qv::receipts::ReceiptHistoryScreen*>(w.get());
    ASSERT_NE(screen, nullptr);
    const qv::receipts::ReceiptHistoryState* s = screen->state();
    // Rows that name no filter fall back to the default here, so every row checks all three
    // fields, including those it does not set.
    EXPECT_EQ(s->statusFilter, c.want.value("statusFilter", "all").toString());
    EXPECT_EQ(s->viewMode, c.want.value("viewMode", "today").toString());
    EXPECT_EQ(s->customDateRange.has_value(), c.want.contains("customDateRange"));
    if (s->customDateRange) {
      EXPECT_EQ(s->customDateRange->start, range.value("start").toDateTime());
      EXPECT_EQ(s->customDateRange->end, range.value("end").toDateTime());
    }
  }
}

TEST_F(AppTest, RouteGuardOpensFirstPermittedScreen) {
  // No profile at all: no permission.
  nav()->replaceAllNamed("/dashboard");
  settleTransition();
  EXPECT_EQ(screenName(nav()->currentScreen()), "NoPermissionScreen");
  CurrentAccess::setFromProfile("b1", {{"role", "staff"}, {"permissions", QVariantList{"table"}}});
  nav()->replaceAllNamed("/dashboard");
  settleTransition();
  EXPECT_EQ(screenName(nav()->currentScreen()), "TableManagementScreen");
  nav()->replaceAllNamed("/table");
  settleTransition();
  EXPECT_EQ(screenName(nav()->currentScreen()), "TableManagementScreen");
  // The sign-in page is open to a user who holds only "table"; the guard does not send them back
  // to their first screen.
  nav()->replaceAllNamed("/login");
  settleTransition();
  EXPECT_EQ(screenName(nav()->currentScreen()), "LoginPage");
  // A profile without "permissions" grants every key.
  CurrentAccess::setFromProfile("b1", {{"role", "manager"}});
  nav()->replaceAllNamed("/dashboard");
  settleTransition();
  EXPECT_EQ(screenName(nav()->currentScreen()), "DashboardScreen");
}

TEST_F(AppTest, ARefusedRouteBringsBackTheFirstScreenInsteadOfASecondCopy) {
  struct Case {
    const char* who;
    QVariantMap profile;
    const char* first;
  };
  // Two kinds of user, so that the refusal is tried both with the POS as first screen and with an
  // ordinary management page.
  const Case cases[] = {
      {"a cashier of the POS",
       {{"role", "cashier"}, {"email", "mali@staff.zarvopos.app"}, {"permissions", QVariantList{"pos"}}},
       "PosScreen"},
      {"a staff member of the tables",
       {{"role", "staff"}, {"permissions", QVariantList{"table"}}},
       "TableManagementScreen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    CurrentAccess::setFromProfile("b1", c.profile);
    // The first screen, as the start-up gate opens it.
    const InitialScreen first =
        PermissionRouteHelper::chooseInitialScreen("b1", CurrentAccess::rule().permissions, CurrentAccess::rule().role);
    ASSERT_EQ(first.screen, c.first);
    // Placed under its class name and not under a route, as the start-up gate does it. The
    // refusals below must still recognise it as the first screen.
    nav()->replaceAll(buildScreen(first.screen, first.params), first.screen);
    settleTransition();
    // Remembers the very widget, not just its name. A second copy would carry the same name, so
    // only the pointer can show that the original stayed; it becomes null if that widget is
    // destroyed.
    QPointer<QWidget> open = nav()->currentScreen();
    ASSERT_NE(open, nullptr);
    // The POS reads the session's profile as it starts (none here); the
    // access is the case's.
    CurrentAccess::setFromProfile("b1", c.profile);
    // The dashboard is refused: the open first screen stays, alone.
    nav()->pushNamed("/dashboard");
    settleTransition();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(nav()->currentScreen(), open.data());
    // From a page above it, the refusal goes back down to it.
    nav()->pushNamed("/profile");
    settleTransition();
    // The profile page is allowed and lies on top of the first screen. The next refusal therefore
    // has to remove a page, not merely stay where it is.
    ASSERT_EQ(nav()->depth(), 2);
    nav()->pushNamed("/dashboard");
    settleTransition();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(nav()->currentScreen(), open.data());
  }
}

TEST_F(AppTest, PageTransitionAndSplashPreviewClose) {
  owner();
  nav()->replaceAllNamed("/dashboard");
  settleTransition();
  nav()->pushNamed("/splash_preview");
  EXPECT_TRUE(nav()->transitionRunning());
  // The progress is checked near the middle with a wide margin, 0.3 to 0.7, so the test does not
  // depend on the exact timing of a frame. Another 110 ms, 200 in all, must see the push finished.
  advance(90, 10);
  EXPECT_GT(nav()->transitionProgress(), 0.3);
  EXPECT_LT(nav()->transitionProgress(), 0.7);
  advance(110, 10);
  EXPECT_FALSE(nav()->transitionRunning());
  EXPECT_EQ(nav()->depth(), 2);
  auto* splash = dynamic_cast<SplashPreviewScreen*>(nav()->currentScreen());
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->closeButton()->toolTip(), "ปิดหน้าจอแอนิเมชัน");
  qvtest::grab(app.get(), "shell_splash_preview");
  splash->closeButton()->click();
  // Stops 20 ms short of the pop's length, where it must still be running; the next 50 ms carry it
  // 30 ms past the end. The pair fixes the duration from both sides.
  advance(Navigator::kPopMs - 20, 10);
  EXPECT_TRUE(nav()->transitionRunning());
  advance(50, 10);
  EXPECT_FALSE(nav()->transitionRunning());
  EXPECT_EQ(screenName(nav()->currentScreen()), "DashboardScreen");
  EXPECT_EQ(nav()->depth(), 1);
}

using qvtest::residentAnonMiB;

TEST_F(AppTest, FreedMemoryGoesBackToTheSystemOnceTheWindowRestsAfterAChangeOfScreens) {
  owner();
  // What a screen left behind freed: 40 MiB of small blocks, one in sixteen
  // kept, so the heap cannot shrink from its top by itself.
  constexpr int kBlocks = 2560, kSize = 16 * 1024;
  std::vector<char*> kept;
  {
    std::vector<char*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      blocks.push_back(new char[kSize]);
      // One byte is written in each 4096 byte step, so the memory is really resident and not just
      // reserved. The volatile access keeps the compiler from dropping writes that nobody reads.
      for (int at = 0; at < kSize; at += 4096) static_cast<volatile char*>(blocks.back())[at] = 1;
    }
    for (int i = 0; i < kBlocks; ++i) {
      // Keeps blocks 15, 31, 47 and so on: 160 of 2560, or 2.5 MiB. The other 37.5 MiB are freed
      // between them.
      if (i % 16 == 15)
        kept.push_back(blocks[i]);
      else
        delete[] blocks[i];
    }
  }
  // And the caches of pictures drawn for the screens let go first.
  static int cachesReleased = 0;
  // The static flag registers the hook once even when the test is repeated in the same process.
  // The comma expression makes the call and gives the flag its value.
  static const bool registered = (ui::addRestRelease([] { ++cachesReleased; }), true);
  (void)registered;
  // The counter is never reset, so the checks compare with its value at the start of this run.
  const int releasedBefore = cachesReleased;
  nav()->replaceAllNamed("/dashboard");
  settleTransition();
  // Measured after the transition, so memory taken by the new screen is already included and does
  // not hide what is released later.
  const double settled = residentAnonMiB();
  ASSERT_GT(settled, 0);
  // Still moving through the screens: nothing is released yet.
  advance(QuorvaneApp::kReleaseMemoryAfterMs - Navigator::kPushMs - 200, 50);
  // The steps so far add up to 180 ms less than kReleaseMemoryAfterMs since the navigation:
  // kPushMs + 20 in the transition, then the remainder less 200. The memory must still be there,
  // with 10 MiB allowed for ordinary movement.
  EXPECT_GT(residentAnonMiB(), settled - 10.0);
  EXPECT_EQ(cachesReleased, releasedBefore);
  // Passes the resting time by 220 ms, enough for the release to run.
  advance(400, 50);
  // Asks for 20 MiB of the 37.5 freed, since pages shared with kept blocks and the program's own
  // use vary.
  EXPECT_LT(residentAnonMiB(), settled - 20.0) << "resident after the screens settled " << settled << " MiB";
  // Exactly one release for one change of screens: neither skipped nor repeated during the extra
  // time.
  EXPECT_EQ(cachesReleased, releasedBefore + 1);
  for (char* b : kept) delete[] b;
}

TEST_F(AppTest, TapOnEmptyAreaEndsTextEditing) {
  // The page is handed to the navigator below, and the two controls are its children, so nothing
  // has to be deleted here.
  auto* page = new QWidget;
  auto* edit = new QLineEdit(page);
  auto* button = new QPushButton("ok", page);
  button->move(0, 40);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  nav()->push(page, "/test");
  settleTransition();
  // A widget gets keyboard focus only in the active window, so the window is activated before the
  // edit asks for it. The ASSERT below makes sure the test really starts with an edit in progress.
  app->activateWindow();
  edit->setFocus();
  qvtest::processEvents();
  ASSERT_TRUE(edit->hasFocus());
  // The point lies clear of both the edit and the button, so the click lands on the page itself.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_FALSE(edit->hasFocus());
  // Ending the edit on a click must not swallow clicks meant for controls: the button still
  // receives its own.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(AppTest, FailedScreenBuildShowsLoadingCardAndIsReportedOnce) {
  std::unique_ptr<QWidget> w(buildErrorSurface("boom while building"));
  EXPECT_EQ(w->objectName(), "error_surface");
  EXPECT_NE(w->findChild<ui::ZarvoPosLoading*>(), nullptr);
  // Building the surface is itself what reports the failure, once, to the framework errors; the
  // detached task below reports to the application errors instead.
  EXPECT_EQ(services.frameworkErrors.size(), 1);
  // The task sleeps before it throws, so the exception comes after startDetached has returned and
  // no caller is left to catch it. The lambda captures nothing, which matters because the closure
  // is gone before the task resumes.
  startDetached([]() -> QCoro::Task<> {
    co_await qv::sleepFor(1);
    throw std::runtime_error("nobody awaited me");
  }());
  advance(5);
  EXPECT_EQ(services.appErrors, QStringList{"nobody awaited me"});
}

TEST_F(AppTest, SignOutClearsSessionAndLandsOnSignInEvenWhenDrawerClosed) {
  // The second round closes the drawer straight after the click: the sign-out must not depend on
  // the widget that started it. The session and the stored values are set again for each round.
  for (bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst);
    services.token = "tok";
    services.brandId = "b1";
    services.prefs = {{"cached_profile_b1", "{}"}, {"user_avatar_base64_b1", "x"}, {"access_token", "old"}};
    owner();
    nav()->replaceAllNamed("/dashboard");
    settleTransition();
    server.set("/api/auth/logout", {200, "{}", true});  // the server never answers in time
    AppSidebar* d = AppSidebar::open("dashboard", "b1");
    ASSERT_NE(d, nullptr);
    qvtest::processEvents();
    if (!closeFirst) qvtest::grab(app.get(), "shell_drawer_open");
    // The counter runs on over both rounds, so each round checks for one more stop than it began
    // with.
    const int stops = services.syncStops;
    auto* signOut = d->findChild<QPushButton*>("sign_out");
    signOut->click();
    if (closeFirst) d->closeDrawer();
    qvtest::processEvents(5);
    advance(40, 10);
    settleTransition();
    // The sign-in page must appear while the server is still holding its answer to the logout
    // call; signing out on this device does not wait for it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return screenName(nav()->currentScreen()) == "LoginPage"; }));
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(services.syncStops, stops + 1);
    EXPECT_GE(services.autoPrintStops, 1);
    EXPECT_TRUE(services.token.isEmpty());
    EXPECT_FALSE(services.prefs.contains("cached_profile_b1"));
    EXPECT_FALSE(services.prefs.contains("user_avatar_base64_b1"));
    EXPECT_FALSE(services.prefs.contains("access_token"));
    EXPECT_FALSE(CurrentAccess::hasProfile());
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.hits("/api/auth/logout") >= 1; }));
    // The local token is already cleared by now, yet the request carried the old one: it has to be
    // taken before the session is emptied, or the server could not tell whose session to end.
    EXPECT_EQ(server.lastHeader("/api/auth/logout", "authorization"), "Bearer tok");
    // Lets the logout call run into its own time limit before the held answer is released, so no
    // request from this round is left for the next.
    advance(AppSidebar::kLogoutCallMs + 50, 500);
    server.release("/api/auth/logout");
  }
}

// A screen still shown as a placeholder opens the drawer with the drawer key
// of its own place in the menu, so the drawer marks where the user is.
TEST_F(AppTest, APlaceholderScreenOpensTheDrawerWithItsOwnKey) {
  owner();
  // Several screens may share one key: the stock balance, adjustment and receiving screens all
  // mark "inventory". A screen without a place in the menu gives an empty key, and its drawer
  // opens all the same.
  const struct {
    const char* screen;
    const char* key;
  } cases[] = {
      {"PosScreen", "pos"},
      {"KitchenScreen", "kitchen"},
      {"ReceiptHistoryScreen", "receipt_history"},
      {"DashboardScreen", "dashboard"},
      {"InventoryScreen", "inventory"},
      {"StockBalanceScreen", "inventory"},
      {"StockAdjustmentScreen", "inventory"},
      {"ReceiveStockScreen", "inventory"},
      {"MenuManagementScreen", "menu_management"},
      {"MasterProductScreen", "main_product"},
      {"TableManagementScreen", "table"},
      {"DiscountScreen", "discount"},
      {"BannerManagementScreen", "banner"},
      {"StoreSettingsScreen", "settings"},
      {"ThemeSelectionScreen", "themes"},
      {"ProfileScreen", "profile"},
      {"InitialStoreSetupScreen", ""},  // no place in the menu
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    // Built directly as a placeholder, whether or not the shell has the real screen. It is never
    // put into the window and is only given its size.
    std::unique_ptr<PlaceholderScreen> screen(PlaceholderScreen::forScreen(QString::fromLatin1(c.screen)));
    screen->resize(app->size());
    screen->show();
    auto* menu = screen->findChild<QPushButton*>("open_drawer");
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton);
    qvtest::processEvents();
    // The drawer is looked for under the application window, not under the placeholder, which
    // shows where an opened drawer is attached.
    auto* drawer = app->findChild<AppSidebar*>();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->currentKey(), QString::fromLatin1(c.key));
    if (QString::fromLatin1(c.screen) == "StockAdjustmentScreen") qvtest::grab(app.get(), "shell_placeholder_drawer");
    drawer->closeDrawer();
    // Closing deletes the drawer through a deferred event, which plain event processing may leave
    // waiting. It is delivered by hand, since otherwise the next round's search could find the old
    // drawer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app->findChild<AppSidebar*>(), nullptr);
  }
}

TEST_F(AppTest, NoPermissionScreenSignsOut) {
  services.token = "tok";
  nav()->replaceAllNamed("/pos");  // no profile: refused
  settleTransition();
  auto* screen = dynamic_cast<NoPermissionScreen*>(nav()->currentScreen());
  ASSERT_NE(screen, nullptr);
  qvtest::grab(app.get(), "shell_no_permission");
  EXPECT_EQ(screen->signOutIcon()->toolTip(), "ออกจากระบบ");
  screen->signOutButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return screenName(nav()->currentScreen()) == "LoginPage"; }));
  // One click clears the session once, even though the page also offers a separate sign-out icon.
  EXPECT_EQ(services.clearAlls, 1);
}

// ------------------------------------------------------------ profile cache

class ProfileCacheTest : public ShellTest {};

TEST_F(ProfileCacheTest, MergeRulesAndUsers) {
  qvtest::await(
      ProfileCacheService::save("b1", {{"id", "u1"}, {"full_name", "สมชาย"}, {"email", "a@x"}, {"role", "owner"}}));
  // Same user with an empty (or "null") name keeps the stored name.
  for (const QVariant& empty : {QVariant(""), QVariant("null"), QVariant::fromValue(nullptr)}) {
    // The save returns the merged record: a blank name does not erase the stored one, the address
    // that was not sent stays, and the new phone is added.
    const QVariantMap saved =
        qvtest::await(ProfileCacheService::save("b1", {{"id", "u1"}, {"full_name", empty}, {"phone", "08"}}));
    EXPECT_EQ(saved.value("full_name").toString(), "สมชาย");
    EXPECT_EQ(saved.value("email").toString(), "a@x");
  }
  // A second user's save does not merge, becomes the shop record, leaves U1's.
  const QVariantMap u2 = qvtest::await(ProfileCacheService::save("b1", {{"id", "u2"}, {"full_name", "Two"}}));
  // The first user's address would show up here if the two records had been merged.
  EXPECT_FALSE(u2.contains("email"));
  // The record kept under the store id alone belongs to whoever saved last, while each user also
  // has a record of their own.
  EXPECT_EQ(decoded(services.prefs.value("cached_profile_b1")).value("id").toString(), "u2");
  auto u1 = qvtest::await(ProfileCacheService::load("b1", "u1"));
  ASSERT_TRUE(u1.has_value());
  EXPECT_EQ(u1->value("full_name").toString(), "สมชาย");
  EXPECT_EQ(u1->value("phone").toString(), "08");
  // Only the shop record of someone else: nothing for u3; with no user: the record.
  services.prefs.remove("cached_profile_b1_u2");
  // Only the second user's record is left under the store id. It must not be given out for a third
  // user, although asking without a user still returns it.
  EXPECT_FALSE(qvtest::await(ProfileCacheService::load("b1", "u3")).has_value());
  EXPECT_TRUE(qvtest::await(ProfileCacheService::load("b1")).has_value());
  // Blank store id: nothing stored, nothing loaded.
  const int before = services.prefs.size();
  // The given map comes back unchanged, so a caller can go on with the profile even though nothing
  // was stored.
  EXPECT_EQ(qvtest::await(ProfileCacheService::save("  ", {{"id", "u1"}})), (QVariantMap{{"id", "u1"}}));
  EXPECT_EQ(services.prefs.size(), before);
  EXPECT_FALSE(qvtest::await(ProfileCacheService::load("  ")).has_value());
  services.prefs["cached_profile_b7"] = "not json";
  // Text that cannot be parsed counts as no record, not as an empty profile.
  EXPECT_FALSE(qvtest::await(ProfileCacheService::load("b7")).has_value());
}

TEST_F(ProfileCacheTest, AvatarNullClearsAndDownloadNaming) {
  // The text "null" as avatar_url means that the picture was removed, so the two local copies are
  // cleared with it, even though this very save supplies values for them.
  const QVariantMap cleared = qvtest::await(ProfileCacheService::save(
      "b1", {{"id", "u1"}, {"avatar_url", "null"}, {"avatar_base64", "abc"}, {"local_avatar_path", "/tmp/x"}}));
  for (const char* k : {"avatar_url", "avatar_base64", "local_avatar_path"}) {
    // The keys stay in the record with null values, which says "no picture" and is not the same as
    // a field that was never sent.
    EXPECT_TRUE(cleared.contains(k));
    EXPECT_TRUE(cleared.value(k).isNull()) << k;
  }
  // The same PNG data is served under every path, so the file name can come only from the address
  // and not from the content.
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  img.save(&buf, "PNG");
  for (const char* path : {"/img/a.jpeg", "/img/a.longerext", "/img/noext", "/img/a.png"})
    server.set(path, {200, png, false});
  struct Case {
    const char* url;
    const char* file;
  };
  // The ending is taken from the address without its query, so "a.jpeg?v=2" gives ".jpeg". An
  // ending that is too long, or none, becomes ".jpg". The base name comes from the user id.
  const Case cases[] = {{.url = "/img/a.jpeg?v=2", .file = "avatar_u1.jpeg"},
                        {.url = "/img/a.longerext", .file = "avatar_u1.jpg"},
                        {.url = "/img/noext", .file = "avatar_u1.jpg"},
                        {.url = "/img/a.png", .file = "avatar_u1.png"}};
  for (const Case& c : cases) {
    const QVariantMap saved =
        qvtest::await(ProfileCacheService::save("b1", {{"id", "u1"}, {"avatar_url", server.origin() + c.url}}));
    const QString local = saved.value("local_avatar_path").toString();
    EXPECT_EQ(QFileInfo(local).fileName(), c.file) << c.url;
    EXPECT_TRUE(local.startsWith(ProfileCacheService::imagesRoot()));
    // Loads the stored file as a picture, proving that the download was written in full. Qt
    // recognises the format from the content, so the PNG data under a ".jpeg" name still opens.
    EXPECT_FALSE(QImage(local).isNull());
  }
  // Clearing without a store id removes the stored records and the whole picture folder.
  qvtest::await(ProfileCacheService::clear());
  EXPECT_FALSE(QDir(ProfileCacheService::imagesRoot()).exists());
  EXPECT_FALSE(services.prefs.contains("cached_profile_b1"));
}

TEST(ProfileCachePaths, StayInsideProfileImages) {
  const QString root = QDir(ProfileCacheService::imagesRoot()).absolutePath();
  struct Case {
    const char* brand;
    const char* user;
    const char* url;
  };
  // Each row puts parent steps or separators into a different part: the store id, the user id, or
  // the address, plain as well as percent-encoded.
  const Case cases[] = {{.brand = "../../etc", .user = "../passwd", .url = "https://h/a.png"},
                        {.brand = "b1/../../x", .user = "u1", .url = "https://h/a.%2e%2e%2fx"},
                        {.brand = "..", .user = "..", .url = "https://h/..%2F..%2Fa.sh"},
                        {.brand = "b1", .user = "u/../../1", .url = "https://h/a.png/../../b.exe"}};
  for (const Case& c : cases) {
    // The path is cleaned first, so any ".." left in it is resolved. A comparison of the raw text
    // would accept a path that starts with the root and then climbs out of it.
    const QString p = QDir::cleanPath(ProfileCacheService::avatarFilePath(c.brand, c.user, c.url));
    EXPECT_TRUE(p.startsWith(root + "/")) << p.toStdString();
    // The file must lie exactly one folder below the root: for root/b1/file the folder is root/b1,
    // and without its last part that is the root. This also rules out deeper paths made by a
    // separator in an id.
    EXPECT_EQ(QFileInfo(p).absolutePath().section('/', 0, -2), root) << p.toStdString();
  }
}
