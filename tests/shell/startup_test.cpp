// The start-up gate: splash timing, cached and first starts, the first
// screen, repair of a format error, the version check after the hand-over.
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <memory>

#include "shell/main.h"
#include "account/login.h"
#include "shell/widgets/placeholder_screen.h"
#include "shell/startup_gate.h"
#include "ui/cross_fade.h"
#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "shell_fixture.h"

using namespace qv;
using shelltest::ShellTest;

namespace {
// Compact JSON text, the form in which these tests put a cached profile into the preferences.
QString json(const QVariantMap& m) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
}
}  // namespace

class StartupTest : public ShellTest {
 protected:
  // Starts the gate without showing it and runs it up to its first wait. The caller owns the gate,
  // and letting it go ends the start-up, so it must be kept for as long as the test needs
  // progress.
  std::unique_ptr<StartupGate> start() {
    auto gate = std::make_unique<StartupGate>();
    gate->resize(900, 640);
    startDetached(gate->resolveStartup());
    qvtest::processEvents();
    return gate;
  }
  // Lets real I/O finish without moving the fake clock.
  void settle(const std::function<bool()>& pred) { ASSERT_TRUE(qvtest::waitUntil(pred, 5000)); }
};

// The hand-over comes at the later of 1200 ms and the end of the start-up work: work of 300 ms
// still waits until 1200, while work of 2000 ms adds no further wait.
TEST_F(StartupTest, SplashKeptToMinimumOrHandedOverAtOnce) {
  struct Case {
    qint64 startupMs;
    qint64 handOverAt;
  };
  for (const Case c : {Case{.startupMs = 300, .handOverAt = 1200}, Case{.startupMs = 2000, .handOverAt = 2000}}) {
    SCOPED_TRACE(c.startupMs);
    services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}};
    services.sessionReadDelayMs = c.startupMs;
    auto gate = start();
    EXPECT_EQ(gate->currentKey(), "startup_splash");
    // Stops 10 ms short, at 1190 or 1990, where the splash must still stand; the next 10 ms step
    // reaches the limit exactly.
    advance(c.handOverAt - 10, 10);
    EXPECT_EQ(gate->currentKey(), "startup_splash");
    advance(10, 10);
    EXPECT_EQ(gate->currentKey(), "login_screen");
  }
}

TEST_F(StartupTest, CachedStartUsesCacheWhenProfileTakesLongerThanTwoSeconds) {
  signedInCache("b1");
  services.token = "tok";
  services.userId = "u1";
  // The cached role differs from the "owner" in the held answer, so the screen and the role
  // checked below show which of the two was used.
  services.prefs[ProfileCacheService::key("b1", "u1")] =
      json({{"id", "u1"}, {"role", "Chef"}, {"permissions", QVariantList{"kitchen"}}});
  server.set("/api/profile", {200, R"({"profile":{"id":"u1","role":"owner"}})", true});
  auto gate = start();
  // Waits for the request without moving the clock, so none of the two seconds is used up before
  // the server has seen it.
  settle([&] { return server.hits("/api/profile") == 1; });
  EXPECT_EQ(server.lastHeader("/api/profile", "authorization"), "Bearer tok");
  EXPECT_EQ(server.lastHeader("/api/profile", "x-brand-id"), "");
  // At 1990 ms the 1200 ms minimum is long over, so only the wait for the profile keeps the
  // splash. The next 20 ms pass the 2000 ms limit.
  advance(1990);
  EXPECT_EQ(gate->currentKey(), "startup_splash");
  advance(20);
  settle([&] { return gate->currentKey() != "startup_splash"; });
  EXPECT_EQ(gate->currentKey(), "KitchenScreen");
  // The cache holds "Chef"; the gate's data carries the role in lower case.
  EXPECT_EQ(gate->data()->role, "chef");
  // Background services of the cached store started before the profile.
  EXPECT_EQ(services.autoPrintStarts, 1);
  EXPECT_EQ(services.syncStarts, 1);
  server.release("/api/profile");
}

TEST_F(StartupTest, FirstStartWithoutTokenOpensSignInAndCachesSignedOut) {
  auto gate = start();
  advance(1200);
  EXPECT_EQ(gate->currentKey(), "login_screen");
  EXPECT_EQ(server.hits("/api/profile"), 0);
  // Both keys matter: a missing "startup_signed_in" would read as false too, so the known flag is
  // what proves that the signed-out state was written.
  EXPECT_TRUE(services.prefs.value("startup_session_known").toBool());
  EXPECT_FALSE(services.prefs.value("startup_signed_in").toBool());
  auto* page = dynamic_cast<qv::LoginPage*>(gate->currentView());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state()->initialStep, qv::AuthStep::login);
}

// The views cross-fade over 350 ms, linearly: the splash's look lies over
// the sign-in page and fades out while the page fades in.
TEST_F(StartupTest, ViewsCrossFadeOver350Milliseconds) {
  services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}};
  // Shown as the status gate shows it: the first frame starts the run.
  auto gate = std::make_unique<StartupGate>();
  gate->resize(900, 640);
  gate->show();
  qvtest::processEvents();
  // A point near the left edge at half height, sampled in the splash, during the fade and on the
  // page.
  const QPoint probe(5, 320);
  const QColor splash = gate->grab().toImage().pixelColor(probe);
  // Small steps keep the clock close to the start of the fade when the hand-over happens, so the
  // first picture still has nearly the splash's colour.
  advance(1200, 10);
  ASSERT_EQ(gate->currentKey(), "login_screen");
  ui::CrossFade* fade = gate->fade();
  ASSERT_TRUE(fade->isRunning());
  EXPECT_EQ(fade->duration(), 350);
  ASSERT_NE(fade->picture(), nullptr);
  EXPECT_EQ(fade->picture()->parentWidget(), gate.get());
  const QColor atStart = gate->grab().toImage().pixelColor(probe);
  EXPECT_NEAR(atStart.green(), splash.green(), 12);
  // Half of 350 ms. The 200 ms that follow bring the total to 375, past the end.
  advance(175, 5);
  EXPECT_NEAR(fade->progress(), 0.5, 0.1);
  const QColor half = gate->grab().toImage().pixelColor(probe);
  qvtest::grab(gate.get(), "startup_cross_fade_half_way");
  advance(200, 5);
  EXPECT_FALSE(fade->isRunning());
  EXPECT_EQ(fade->picture(), nullptr);
  // No effect may stay on the page once the fade is over, and the picture of the old view must be
  // gone as well.
  EXPECT_EQ(gate->currentView()->graphicsEffect(), nullptr);
  const QColor page = gate->grab().toImage().pixelColor(probe);
  EXPECT_EQ(page, QColor::fromRgba(0xFFF0FDF4));  // the sign-in page's ground
  // Half way lies between the two, channel by channel.
  for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
    const int a = (splash.*channel)(), b = (page.*channel)(), m = (half.*channel)();
    // The margin of 2 allows for rounding when the colours are blended.
    EXPECT_GE(m, std::min(a, b) - 2);
    EXPECT_LE(m, std::max(a, b) + 2);
    // Channels that hardly differ say nothing about the middle and are skipped. For 100 and 200
    // the value must lie between 125 and 175.
    if (std::abs(a - b) > 30) {
      EXPECT_NEAR(m, (a + b) / 2.0, std::abs(a - b) * 0.25);
    }
  }
}

TEST_F(StartupTest, ProfileAnswerDecidesSetUpAndFirstScreen) {
  struct Case {
    const char* profile;
    const char* key;
    bool flag;
  };
  // The first profile has no completed flag and leads to set-up. The second carries it inside the
  // brand's config and opens the till with neither role nor permissions given. The third has it at
  // the top level, but a cashier with only "POS" gets the no-permission screen.
  const Case cases[] = {
      {.profile = R"({"profile":{"id":"u1","role":"owner","permissions":[]}})",
       .key = "initial_store_setup_screen",
       .flag = false},
      {.profile = R"({"profile":{"id":"u1","current_brand":{"config":{"onboarding_completed":true}}}})",
       .key = "PosScreen",
       .flag = true},
      {.profile = R"({"profile":{"id":"u1","onboarding_completed":true,"role":"cashier","permissions":["POS"]}})",
       .key = "NoPermissionScreen",
       .flag = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // The cases share the brand "b9", so the completed flag stored by one would otherwise decide
    // the next.
    services.prefs.clear();
    services.token = "tok";
    services.brandId = "b9";
    server.set("/api/profile", {200, c.profile, false});
    auto gate = start();
    settle([&] { return gate->data().has_value() || clock.pendingCount() > 0; });
    advance(1200);
    settle([&] { return gate->currentKey() != "startup_splash"; });
    EXPECT_EQ(gate->currentKey(), c.key);
    EXPECT_EQ(services.prefs.value("initial_store_setup_completed_b9").toBool(), c.flag);
    EXPECT_TRUE(services.prefs.value("startup_signed_in").toBool());
  }
}

TEST_F(StartupTest, NoProfileAtAllMeansNoPermission) {
  signedInCache("b1");
  services.token = "tok";
  // The server fails and no profile is cached, so neither source can supply one. The gate still
  // has data, with hasProfile false and no permissions.
  server.set("/api/profile", {500, "{}", false});
  auto gate = start();
  advance(1200);
  settle([&] { return gate->currentKey() != "startup_splash"; });
  EXPECT_EQ(gate->currentKey(), "NoPermissionScreen");
  EXPECT_FALSE(gate->data()->hasProfile);
  EXPECT_TRUE(gate->data()->permissions.isEmpty());
  EXPECT_FALSE(CurrentAccess::hasProfile());
}

TEST_F(StartupTest, FormatErrorResetsSilentlyAndTriesAgain) {
  // The extra key is there to show that the reset empties the whole preference map, not just the
  // start-up keys.
  services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}, {"junk", 1}};
  services.throwFormatOnce = true;
  auto gate = start();
  // The clock is not moved in this test, so the second attempt reaches the sign-in page without
  // waiting out the 1200 ms splash.
  settle([&] { return gate->currentKey() != "startup_splash"; });
  EXPECT_EQ(gate->currentKey(), "login_screen");
  EXPECT_EQ(services.resets, 1);
  EXPECT_FALSE(services.prefs.contains("junk"));
}

TEST_F(StartupTest, OtherErrorShowsErrorScreenAndRetryResets) {
  services.throwAlways = true;
  auto gate = start();
  settle([&] { return gate->currentKey() == "startup_error"; });
  // Unlike a format error, this one must not wipe the preferences by itself; the reset comes only
  // when the user presses retry.
  EXPECT_EQ(services.resets, 0);
  qvtest::grab(gate.get(), "shell_startup_error");
  // Has to be cleared before the click, because the retry reads the session state again.
  services.throwAlways = false;
  auto* screen = dynamic_cast<StartupError*>(gate->currentView());
  ASSERT_NE(screen, nullptr);
  screen->retryButton()->click();
  // The retry goes back to the splash, which is then kept for its full minimum time once more.
  settle([&] { return services.resets == 1 && gate->currentKey() == "startup_splash"; });
  advance(1200);
  EXPECT_EQ(gate->currentKey(), "login_screen");
}

TEST_F(StartupTest, GateDestroyedMeanwhileChangesNothing) {
  services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}};
  // The gate goes at 100 ms, in the middle of this read. The 1500 ms that follow carry the clock
  // past both the read and the minimum time, so a late view change or error would show.
  services.sessionReadDelayMs = 300;
  // Declared outside the block because the connected lambda refers to it and must not outlive it.
  int changes = 0;
  {
    auto gate = start();
    QObject::connect(gate.get(), &StartupGate::viewChanged, [&changes] { ++changes; });
    advance(100);
  }
  advance(1500);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(services.appErrors.isEmpty());
}

// Signed out while the start-up waits for the profile: the answer that
// comes after the end puts neither the access rule, the store's services
// nor a signed-in start back.
TEST_F(StartupTest, ASessionEndedMeanwhileIsNotPutBack) {
  services.token = "tok";
  services.brandId = "b1";
  services.userId = "u1";
  // A cached profile exists too, so the end of the session has to remove it; otherwise the
  // start-up could fall back on it.
  services.prefs[ProfileCacheService::key("b1", "u1")] = json({{"id", "u1"}, {"role", "owner"}});
  server.set("/api/profile", {200, R"({"profile":{"id":"u1","role":"owner"}})", true});
  auto gate = start();
  // Makes sure that the start-up is already waiting for the profile when the session ends.
  settle([&] { return server.hits("/api/profile") == 1; });
  qvtest::await(SessionLifecycle::end());
  // Released only after the end is complete, so the answer arrives for a session that no longer
  // exists.
  server.release("/api/profile");
  advance(1200);
  settle([&] { return gate->currentKey() != "startup_splash"; });
  EXPECT_EQ(gate->currentKey(), "login_screen");
  EXPECT_FALSE(gate->data()->isSignedIn);
  EXPECT_FALSE(CurrentAccess::hasProfile());
  // No signed-in start is cached here, so the services were not started ahead of the profile, and
  // a count above zero would come from the late answer.
  EXPECT_EQ(services.syncStarts, 0);
  EXPECT_EQ(services.autoPrintStarts, 0);
  EXPECT_FALSE(services.prefs.value("startup_signed_in").toBool());
  EXPECT_FALSE(services.prefs.contains(ProfileCacheService::key("b1", "u1")));
}

TEST_F(StartupTest, GateThatGoesLeavesNothingWaitingOnTheClock) {
  // Gone during the splash's minimum time: the wait ends with the gate.
  services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}};
  int changes = 0;
  {
    auto gate = start();
    QObject::connect(gate.get(), &StartupGate::viewChanged, [&changes] { ++changes; });
    advance(100);
    EXPECT_EQ(gate->currentKey(), "startup_splash");
  }
  qvtest::processEvents();
  // Only 100 of the 1200 ms have passed, so an empty clock means that the wait was dropped, not
  // that it ran out.
  EXPECT_EQ(clock.pendingCount(), 0);
  EXPECT_EQ(changes, 0);

  // Gone while its version check waits for the server: the request is
  // abandoned, its time limit with it.
  server.set("/api/app-version", {200, R"({"success":true,"settings":{"maintenance_mode":true}})", true});
  {
    auto gate = start();
    advance(1200);
    EXPECT_EQ(gate->currentKey(), "login_screen");
    settle([&] { return server.openHeld("/api/app-version") == 1; });
  }
  // The server never releases this answer, so the count can fall to zero only because the client
  // closed the connection.
  settle([&] { return server.openHeld("/api/app-version") == 0; });
  qvtest::processEvents();
  EXPECT_EQ(clock.pendingCount(), 0);
  advance(5000);
  EXPECT_TRUE(services.appErrors.isEmpty());
  EXPECT_FALSE(SystemStatusService::instance().status().maintenance);
}

TEST_F(StartupTest, VersionCheckAfterHandOver) {
  services.prefs = {{"startup_session_known", true}, {"startup_signed_in", false}};
  // The value is the text "true", not the JSON boolean, and the two readers treat it differently.
  server.setJson("/api/app-version", shelltest::versionAnswer({{"maintenance_mode", "true"}}));
  auto gate = start();
  advance(1200);
  settle([&] { return SystemStatusService::instance().status().maintenance; });
  qvtest::processEvents(5);
  // Only the JSON true counts for the gate's own view; the status service
  // takes the text too.
  EXPECT_EQ(gate->currentKey(), "login_screen");
  EXPECT_TRUE(SystemStatusService::instance().status().maintenance);
  EXPECT_EQ(server.lastHeader("/api/app-version", "content-type"), "application/json");
  EXPECT_EQ(server.lastHeader("/api/app-version", "authorization"), "");

  // The status is shared by the process and still says maintenance from the first half.
  SystemStatusService::instance().resetForTests();
  server.setJson("/api/app-version",
                 shelltest::versionAnswer({{"latest_version", "9.0.0"}, {"update_url", "https://127.0.0.1/dl"}}));
  auto second = start();
  advance(1200);
  settle([&] { return second->currentKey() == "update_screen"; });
  EXPECT_EQ(second->data()->targetVersion, "9.0.0");
  qvtest::grab(second.get(), "shell_startup_update_view");
  auto* later = second->currentView()->findChild<QPushButton*>("later");
  ASSERT_NE(later, nullptr);
  // Putting the update off leads to the screen that the start-up had chosen, here the sign-in
  // page.
  later->click();
  EXPECT_EQ(second->currentKey(), "login_screen");
}

// A repeated start for "b1" does nothing and an empty brand starts nothing, while the change to
// "b2" starts auto-print again. The counts rely on the reset in SetUp().
TEST_F(StartupTest, BackgroundServicesStartOncePerStore) {
  qvtest::await(StartupBootstrapper::startBackgroundServices("b1"));
  qvtest::await(StartupBootstrapper::startBackgroundServices("b1"));
  EXPECT_EQ(services.autoPrintStarts, 1);
  EXPECT_EQ(services.presenceStarts, 1);
  qvtest::await(StartupBootstrapper::startBackgroundServices(""));
  EXPECT_EQ(services.autoPrintStarts, 1);
  qvtest::await(StartupBootstrapper::startBackgroundServices("b2"));
  EXPECT_EQ(services.autoPrintStarts, 2);
}

TEST_F(StartupTest, SplashScreenshot) {
  services.sessionReadDelayMs = 5000;
  auto gate = start();
  gate->show();
  qvtest::processEvents();
  qvtest::grab(gate.get(), "shell_startup_splash");
  EXPECT_EQ(gate->currentKey(), "startup_splash");
  // Lets the delayed session read finish while the gate and the services still exist.
  advance(5000, 100);
}
