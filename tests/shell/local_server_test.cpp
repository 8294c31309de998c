// The whole shell against the local stand-in server over real HTTPS, with
// the program's own services (session storage, secure-storage plug-in in its
// file form, preference file, presence) and the fake clock: maintenance and
// its re-check, a known session reaching the first permitted screen, and
// sign-out. Only the hooks of services that are not part of the program yet
// (sync, auto-print) are counted here.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QAbstractButton>
#include <QPushButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "shell/quorvane_app.h"
#include "session/shell_services.h"
#include "shell/app_status_gate.h"
#include "shell/widgets/maintenance_screen.h"
#include "shell/widgets/placeholder_screen.h"
#include "shell/startup_gate.h"
#include "support/app_against_server.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "account/permission_route_helper.h"
#include "session/preference_store.h"
#include "account/profile_cache_service.h"
#include "session/storage_service.h"
#include "shell/system_status_service.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "shell/widgets/app_sidebar.h"
#include "ui/navigator.h"

// Readable failure output (gtest would print QString as raw QChar bytes).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace qv;
using qvtest::LocalServer;

namespace {

// The program's services; only the inert hooks are counted.
class CountingServices : public ShellServices {
 public:
  int syncStarts = 0, syncStops = 0, autoPrintStarts = 0, autoPrintStops = 0;
  void startGlobalAutoSync() override { ++syncStarts; }
  void stopGlobalAutoSync() override { ++syncStops; }
  void autoPrintStart(const QString&) override { ++autoPrintStarts; }
  void autoPrintStop() override { ++autoPrintStops; }
};

QString screenName(QWidget* w) {
  if (auto* p = dynamic_cast<PlaceholderScreen*>(w)) return p->screenName();
  return w ? w->objectName() : QString();
}

class ShellLocalServerTest : public qvtest::AppAgainstServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server->setAppVersion(QJsonObject{{"maintenance_mode", false}, {"maintenance_message", QJsonValue()}}));
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    ErrorLoggerService::instance().resetForTests();
    SystemStatusService::instance().resetForTests();
    StartupBootstrapper::resetBackgroundServices();
    CurrentAccess::clear();
    setShellServices(&services);
  }
  void TearDown() override {
    app.reset();
    qvtest::processEvents();
    AppPresenceService::instance().stop();
    setShellServices(nullptr);
    CurrentAccess::clear();
  }

  // Advances the fake clock in small steps while real I/O gets its turn.
  void advance(qint64 ms, qint64 step = 50) { pump.advance(ms, step); }
  void openApp() {
    app = std::make_unique<QuorvaneApp>();
    app->resize(1024, 700);
    app->show();
    qvtest::processEvents();
  }
  AppStatusGate* statusGate() const { return app->findChild<AppStatusGate*>(); }
  StartupGate* startupGate() const { return app->findChild<StartupGate*>(); }
  // Real I/O gets a short real pause before each step of the fake clock,
  // so loopback answers arrive well inside the start-up's time limits.
  bool advanceUntil(const std::function<bool()>& done) { return serverPump.advanceUntil(done, 6'000); }
  void passSplash() {
    advanceUntil([&] { return startupGate() && startupGate()->data(); });
    ASSERT_NE(startupGate(), nullptr);
    ASSERT_TRUE(startupGate()->data().has_value()) << startupGate()->currentKey().toStdString();
  }
  QString signInOwner() {
    const auto reply = server->loginReply(LocalServer::ownerEmail(), server->passwords().owner);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QVariantMap session = reply.json.value("session").toObject().toVariantMap();
    qvtest::await(StorageService::saveSession(session));
    qvtest::await(StorageService::saveBrandId(LocalServer::demoBrandId()));
    return session.value("access_token").toString();
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  qvtest::ClockPump pump{clock};
  qvtest::ClockPump serverPump{clock, {.ioSliceMs = 15}};
  CountingServices services;
  std::unique_ptr<QuorvaneApp> app;
};

TEST_F(ShellLocalServerTest, MaintenanceOnTheServerShowsMaintenanceAndRecheckLeavesIt) {
  const QString notice = QStringLiteral("ปิดปรับปรุงถึง 18:00");
  ASSERT_TRUE(server->setAppVersion(QJsonObject{{"maintenance_mode", true}, {"maintenance_message", notice}}));
  openApp();
  ASSERT_NE(statusGate(), nullptr);
  // The version check after the hand-over switches to the notice; its answer
  // may come in the same step as the hand-over, so the splash is not waited
  // for on its own.
  ASSERT_TRUE(advanceUntil([&] { return statusGate()->currentKey() == "maintenance_screen"; }));
  auto* screen = dynamic_cast<MaintenanceScreen*>(statusGate()->currentView());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->shownMessage(), notice);
  qvtest::grab(app.get(), "shell_local_maintenance");

  // Still closed: a re-check keeps the notice.
  screen->retryButton()->click();
  qvtest::processEvents(20);
  advance(200);
  EXPECT_EQ(statusGate()->currentKey(), "maintenance_screen");

  // The server opens again: "ตรวจสอบอีกครั้ง" asks once more and the start-up runs.
  ASSERT_TRUE(server->setAppVersion(QJsonObject{{"maintenance_mode", false}}));
  screen = dynamic_cast<MaintenanceScreen*>(statusGate()->currentView());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->retryButton()->text().contains(QStringLiteral("ตรวจสอบอีกครั้ง")));
  screen->retryButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return statusGate()->currentKey() == "startup_gate"; }, 10000));
  passSplash();
  EXPECT_EQ(startupGate()->currentKey(), "login_screen");
}

TEST_F(ShellLocalServerTest, KnownOwnerSessionPassesTheGatesAndSignOutEndsIt) {
  const QString token = signInOwner();
  openApp();
  passSplash();
  StartupGate* gate = startupGate();
  // The seeded owner: the profile from the server, the store's set-up done,
  // the first permitted screen is the POS.
  const BootstrapData& d = *gate->data();
  EXPECT_TRUE(d.isSignedIn);
  EXPECT_TRUE(d.hasProfile);
  EXPECT_EQ(d.brandId, LocalServer::demoBrandId());
  EXPECT_EQ(d.role, "owner");
  EXPECT_TRUE(d.onboardingCompleted);
  EXPECT_EQ(screenName(gate->currentView()), "PosScreen");
  EXPECT_TRUE(CurrentAccess::hasProfile());
  // The start-up cache for the next start and the stored profile.
  const StartupSessionState cached = qvtest::await(StorageService::getStartupSessionState());
  EXPECT_TRUE(cached.sessionKnown);
  EXPECT_TRUE(cached.signedIn);
  EXPECT_EQ(cached.brandId, LocalServer::demoBrandId());
  const auto stored = qvtest::await(ProfileCacheService::load(LocalServer::demoBrandId(), LocalServer::ownerId()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->value("email").toString(), LocalServer::ownerEmail());
  // The store's background services: presence for real, the rest as hooks.
  ASSERT_TRUE(qvtest::waitUntil([] { return AppPresenceService::instance().isRunning(); }, 5000));
  EXPECT_EQ(AppPresenceService::instance().brandId().value_or(""), LocalServer::demoBrandId());
  EXPECT_EQ(services.syncStarts, 1);
  EXPECT_EQ(services.autoPrintStarts, 1);
  qvtest::grab(app.get(), "shell_local_first_screen");

  // Sign-out from the drawer; the drawer closes before the sign-out ends.
  AppSidebar* drawer = AppSidebar::open("pos", LocalServer::demoBrandId());
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(qvtest::waitUntil([&] { return drawer->displayName() != QStringLiteral("โปรไฟล์ของฉัน"); }, 5000));
  qvtest::grab(app.get(), "shell_local_drawer");
  drawer->findChild<QPushButton*>("sign_out")->click();
  drawer->closeDrawer();
  Navigator* nav = app->navigator();
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        advance(20, 10);
        return screenName(nav->currentScreen()) == "LoginPage";
      },
      10000));
  advance(Navigator::kPushMs + 40, 20);
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_EQ(services.syncStops, 1);
  EXPECT_EQ(services.autoPrintStops, 1);
  EXPECT_FALSE(CurrentAccess::hasProfile());
  EXPECT_FALSE(AppPresenceService::instance().isRunning());
  // The session is gone on this device…
  EXPECT_FALSE(qvtest::await(StorageService::getStoredAccessToken()).has_value());
  const StartupSessionState after = qvtest::await(StorageService::getStartupSessionState());
  EXPECT_TRUE(after.sessionKnown);
  EXPECT_FALSE(after.signedIn);
  EXPECT_FALSE(
      qvtest::await(ProfileCacheService::load(LocalServer::demoBrandId(), LocalServer::ownerId())).has_value());
  // …and on the server: the remote log-out revoked the token.
  ASSERT_TRUE(qvtest::waitUntil([&] { return server->get("/api/profile", token).status == 401; }, 10000));
}

// A new owner whose store is not set up lands on the first-store set-up page,
// also after a restart. Its back arrow returns to the page below it, or,
// with none, opens the store's POS without storing anything, so the next
// start opens the set-up again.
TEST_F(ShellLocalServerTest, TheStoreSetUpPageOpensAtEveryStartUntilItIsDone) {
  ASSERT_TRUE(server->setSignupAutoConfirm(true));
  const auto reg = server->post("/api/register",
                                {{"email", "setup.owner@zarvo.local"}, {"password", "secret-123"}, {"source", "app"}});
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  ASSERT_EQ(reg.status, 200) << reg.body.toStdString();
  const QJsonObject session = reg.json.value("session").toObject();
  const QString token = session.value("access_token").toString();
  const QString userId = session.value("user").toObject().value("id").toString();
  ASSERT_EQ(
      server->post("/api/setup/profile", {{"userId", userId}, {"fullName", "คุณใหม่"}, {"phone", "0812345678"}}, token)
          .status,
      200);
  const auto brand = server->post("/api/setup/brand",
                                  {{"userId", userId},
                                   {"shopName", "ร้านใหม่"},
                                   {"shopPhone", "0812345678"},
                                   {"tableCount", 10},
                                   {"products", QJsonArray()}},
                                  token);
  ASSERT_EQ(brand.status, 200) << brand.body.toStdString();
  const QString brandId = brand.json.value("brandId").toString();
  qvtest::await(StorageService::saveSession(session.toVariantMap()));
  qvtest::await(StorageService::saveBrandId(brandId));

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    openApp();
    passSplash();
    ASSERT_EQ(screenName(startupGate()->currentView()), "InitialStoreSetupScreen");
    QWidget* page = startupGate()->currentView();
    for (const char* name : {"setup_back", "setup_skip", "setup_save"}) {
      auto* control = page->findChild<QAbstractButton*>(name);
      ASSERT_NE(control, nullptr) << name;
      EXPECT_TRUE(control->isVisible()) << name;
    }
    if (start == 0) {
      qvtest::grab(app.get(), "shell_store_setup_page");
      // A change of the form draws the page again: its bar stays on screen
      // throughout, not only from the next turn of the event loop.
      auto* plus = page->findChild<QAbstractButton*>("setup_table_plus");
      ASSERT_NE(plus, nullptr);
      plus->click();
      auto* save = page->findChild<QAbstractButton*>("setup_save");
      ASSERT_NE(save, nullptr);
      EXPECT_TRUE(save->isVisible());
      // Alone on the stack, the back arrow opens the store's POS.
      page->findChild<QAbstractButton*>("setup_back")->click();
      advance(Navigator::kPushMs + 40, 20);
      EXPECT_EQ(app->navigator()->currentName(), "PosScreen");
      app.reset();
      qvtest::processEvents();
    }
  }

  // As the sign-in page leaves it after a sign-up: on top of another page.
  Navigator* nav = app->navigator();
  auto* below = new QWidget;
  nav->replaceAll(below, "/login");
  QWidget* pushed = buildScreen("InitialStoreSetupScreen", {{"brandId", brandId}});
  nav->push(pushed, "/initial_setup");
  advance(Navigator::kPushMs + 40, 20);
  pushed->findChild<QAbstractButton*>("setup_back")->click();
  advance(Navigator::kPushMs + 40, 20);
  EXPECT_EQ(nav->currentScreen(), below);
}

}  // namespace
