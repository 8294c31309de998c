// Every way out of a session, against the local server with the program's
// own session storage (the secure-storage plug-in in its file form, the
// preference file) and profile cache: the drawer, the profile screen, the
// no-permission screen and the forced re-login after leaving a shop. Each
// runs while the preference file refuses the removal of the old session keys,
// and each must leave the same state: no secure key, no cached profile, sync
// and auto-print stopped, the store's services free to start again, the old
// token refused by the server, the sign-in page.
#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "quorvane/channel.h"
#include "system/app_presence_service.h"
#include "session/shell_services.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "shell/startup_gate.h"
#include "shell/widgets/app_sidebar.h"
#include "shell/widgets/no_permission_screen.h"
#include "staff/widgets/profile_screen.h"
#include "staff/widgets/relogin_flow.h"
#include "support/app_against_server.h"
#include "support/test_support.h"
#include "ui/navigator.h"

using namespace qv;
using qvtest::LocalServer;

namespace {

// The program's services with a preference file that refuses to remove the
// old session keys; the background services are counted, not run.
class RefusingPreferenceServices : public ShellServices {
 public:
  int syncStarts = 0, syncStops = 0, autoPrintStarts = 0, autoPrintStops = 0, refused = 0;
  QCoro::Task<> removePreferences(QStringList keys) override {
    if (keys.contains(QStringLiteral("access_token"))) {
      ++refused;
      throw std::runtime_error("preference store write failed");
    }
    auto removing = ShellServices::removePreferences(keys);
    co_await std::move(removing);
  }
  void startGlobalAutoSync() override { ++syncStarts; }
  void stopGlobalAutoSync() override { ++syncStops; }
  void autoPrintStart(const QString&) override { ++autoPrintStarts; }
  void autoPrintStop() override { ++autoPrintStops; }
  void printerKeepAliveStart(const QString&) override {}
};

enum class Entry { drawer, profile, noPermission, forcedReLogin };

struct SignOutCase {
  const char* name;
  Entry entry;
};

class SignOutEntries : public qvtest::AppAgainstServerTest, public ::testing::WithParamInterface<SignOutCase> {
 protected:
  static void SetUpTestSuite() {
    AppAgainstServerTest::SetUpTestSuite();
    installProgramHooks();
  }

  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    StartupBootstrapper::resetBackgroundServices();
    CurrentAccess::clear();
    setShellServices(&services);
    quorvane::Messenger::instance().setMethodHandler(
        QStringLiteral("quorvane/google_sign_in"),
        [this](const QString& method, const QVariant&, std::shared_ptr<quorvane::MethodResult> result) {
          if (method == QLatin1String("signOut")) ++googleSignOuts;
          result->error(QStringLiteral("unavailable"), QStringLiteral("no desktop side"));
        });
    app = std::make_unique<QuorvaneApp>();
    app->resize(1024, 720);
    app->show();
    // The start-up gate goes with the first screen put in its place.
    app->navigator()->replaceAll(new QWidget, QStringLiteral("/blank"));
    qvtest::processEvents();
  }
  void TearDown() override {
    app.reset();
    qvtest::processEvents();
    AppPresenceService::instance().stop();
    quorvane::Messenger::instance().setMethodHandler(QStringLiteral("quorvane/google_sign_in"), {});
    setShellServices(nullptr);
    CurrentAccess::clear();
  }

  // The owner signed in as the sign-in page leaves it: the session, the
  // kept credentials, the cached profile, the access rule and the store's
  // background services.
  QString signInOwner() {
    const auto reply = server->loginReply(LocalServer::ownerEmail(), server->passwords().owner);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QVariantMap session = reply.json.value("session").toObject().toVariantMap();
    qvtest::await(StorageService::saveSession(session));
    qvtest::await(StorageService::saveBrandId(LocalServer::demoBrandId()));
    qvtest::await(StorageService::saveCredentials(LocalServer::ownerEmail(), server->passwords().owner));
    const QVariantMap profile{{"id", LocalServer::ownerId()},
                              {"email", LocalServer::ownerEmail()},
                              {"full_name", QStringLiteral("เจ้าของร้าน")},
                              {"role", "owner"},
                              {"permissions", QVariantList{"*"}}};
    qvtest::await(ProfileCacheService::save(LocalServer::demoBrandId(), profile, LocalServer::ownerId()));
    CurrentAccess::setFromProfile(LocalServer::demoBrandId(), profile);
    qvtest::await(StartupBootstrapper::startBackgroundServices(LocalServer::demoBrandId()));
    return session.value("access_token").toString();
  }

  Navigator* nav() const { return app->navigator(); }
  QWidget* visible(const char* name) const {
    QWidget* found = nullptr;
    qvtest::waitUntil([&] {
      for (QWidget* w : app->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }
  static void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    qvtest::processEvents();
  }

  void run(Entry entry) {
    switch (entry) {
      case Entry::drawer: {
        AppSidebar* drawer = AppSidebar::open(QStringLiteral("pos"), LocalServer::demoBrandId());
        ASSERT_NE(drawer, nullptr);
        drawer->findChild<QPushButton*>("sign_out")->click();
        break;
      }
      case Entry::profile: {
        auto* profile = new ProfileScreen;
        nav()->replaceAll(profile, QStringLiteral("/profile"));
        QPointer<ProfileScreen> guard(profile);
        ASSERT_TRUE(qvtest::waitUntil([&] { return guard && !guard->isLoading; }));
        tap(visible("sign_out_row"));
        tap(visible("confirm_yes"));
        break;
      }
      case Entry::noPermission: {
        auto* screen = new NoPermissionScreen;
        nav()->replaceAll(screen, QStringLiteral("NoPermissionScreen"));
        qvtest::processEvents();
        screen->signOutButton()->click();
        break;
      }
      case Entry::forcedReLogin:
        qvtest::await(forceReLogin(nav()->currentScreen(), QStringLiteral("ออกจากร้านแล้ว กรุณาเข้าสู่ระบบใหม่"),
                                   LocalDataChoice::deleteData));
        break;
    }
  }

  RefusingPreferenceServices services;
  std::unique_ptr<QuorvaneApp> app;
  int googleSignOuts = 0;
};

TEST_P(SignOutEntries, LeaveTheSameStateWhenThePreferenceFileRefusesAWrite) {
  const QString token = signInOwner();
  ASSERT_EQ(services.autoPrintStarts, 1);
  ASSERT_EQ(services.syncStarts, 1);

  run(GetParam().entry);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    QWidget* top = nav()->currentScreen();
    return top && top->objectName() == QLatin1String("LoginPage") && !nav()->transitionRunning();
  }));
  EXPECT_EQ(nav()->depth(), 1);
  EXPECT_EQ(services.refused, 1);

  // Nothing of the session is left in the secure store or the profile cache.
  for (const QString& key : StorageService::secureKeys()) EXPECT_TRUE(stored(key).isEmpty()) << key.toStdString();
  EXPECT_FALSE(qvtest::await(ProfileCacheService::load(LocalServer::demoBrandId(), LocalServer::ownerId())));
  EXPECT_FALSE(CurrentAccess::hasProfile());
  // The background services are stopped…
  EXPECT_GE(services.syncStops, 1);
  EXPECT_GE(services.autoPrintStops, 1);
  EXPECT_FALSE(AppPresenceService::instance().isRunning());
  // …and start again for the next session of the same store.
  qvtest::await(StartupBootstrapper::startBackgroundServices(LocalServer::demoBrandId()));
  EXPECT_EQ(services.autoPrintStarts, 2);
  EXPECT_EQ(services.syncStarts, 2);
  // The server no longer takes the old token, and the Google sign-in facility
  // was asked to sign out (it has no desktop side and says so).
  EXPECT_TRUE(qvtest::waitUntil([&] { return server->get("/api/profile", token).status == 401; }, 10000));
  EXPECT_EQ(googleSignOuts, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, SignOutEntries,
                         ::testing::Values(SignOutCase{.name = "Drawer", .entry = Entry::drawer},
                                           SignOutCase{.name = "Profile", .entry = Entry::profile},
                                           SignOutCase{.name = "NoPermission", .entry = Entry::noPermission},
                                           SignOutCase{.name = "ForcedReLogin", .entry = Entry::forcedReLogin}),
                         [](const ::testing::TestParamInfo<SignOutCase>& i) { return std::string(i.param.name); });

}  // namespace
