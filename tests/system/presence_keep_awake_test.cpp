// The presence heartbeat on the fake clock against a scripted HTTPS server,
// and the screen keep-awake count on its channel.
#include <QDateTime>
#include <QWindow>
#include <gtest/gtest.h>

#include "system/screen_keep_awake_service.h"
#include "session_fixture.h"

using namespace qvtest;
using qv::AppLifecycleState;
using qv::AppPresenceService;

namespace {

// Heartbeats are counted where they arrive, at the scripted server, while the time between them
// passes only when a test advances the clock. A test therefore alternates two steps: move the
// clock, then settle on the number of requests expected so far.
class PresenceTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A default answer for every test; a test that needs another one calls reply again for the
    // same path.
    server.reply("/heartbeat", ScriptedReply::json(200, {{"ok", true}}));
  }
  AppPresenceService& presence() { return AppPresenceService::instance(); }
  int beats() { return server.count("/heartbeat"); }
  // Lets the heartbeat requests that are due reach the server.
  void settle(int expected) {
    // Both conditions matter. The count rises when the request reaches the server, which can be
    // before the client has handled the answer, and a beat that falls due while one is open is
    // skipped. The count must match exactly, so one beat too many fails as surely as one too few.
    EXPECT_TRUE(waitUntil([&] { return beats() == expected && !presence().isSending(); })) << "beats " << beats();
    processEvents();
  }
};

TEST_F(PresenceTest, BlankIdChangesNothing) {
  presence().start("   ");
  EXPECT_FALSE(presence().isRunning());
  presence().start(" b1 ");
  settle(1);
  // A blank id while running is ignored rather than taken as a stop: the id stays b1, and the next
  // tick still sends it.
  presence().start("");
  EXPECT_EQ(presence().brandId(), "b1");
  clock.advance(AppPresenceService::kIntervalMs);
  settle(2);
  EXPECT_EQ(server.requests("/heartbeat")[1].json().value("brand_id").toString(), "b1");
}

TEST_F(PresenceTest, StartSendsAtOnceThenEvery180Seconds) {
  presence().start(" b1 ");
  settle(1);
  const SeenRequest first = server.requests("/heartbeat")[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.headers.value("content-type"), "application/json");
  EXPECT_EQ(first.headers.value("accept"), "application/json");
  EXPECT_FALSE(first.hasHeader("authorization"));
  const QJsonObject body = first.json();
  EXPECT_EQ(body.value("brand_id").toString(), "b1");
  EXPECT_EQ(body.value("platform").toString(), "windows");
  EXPECT_FALSE(body.value("os_version").toString().isEmpty());
  EXPECT_EQ(body.value("device_model").toString(), "Windows PC");
  EXPECT_TRUE(body.value("is_tablet").isBool());
  EXPECT_EQ(body.value("app_version").toString(), "2.2.25");
  // The clock has not moved since start, so the timestamp must equal it to the millisecond.
  EXPECT_EQ(QDateTime::fromString(body.value("timestamp").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
            clock.nowMs());

  // One millisecond short of the interval must add nothing; the single millisecond that follows
  // makes the second beat due.
  clock.advance(AppPresenceService::kIntervalMs - 1);
  settle(1);
  clock.advance(1);
  settle(2);
  clock.advance(AppPresenceService::kIntervalMs);
  settle(3);
}

TEST_F(PresenceTest, ResumeSendsAndReArmsPauseStops) {
  presence().start("b1");
  settle(1);
  clock.advance(100'000);
  // The resume at 100 s sends at once and counts the interval afresh, so the next beat is due at
  // 280 s and not at 180 s.
  presence().didChangeAppLifecycleState(AppLifecycleState::resumed);
  settle(2);
  clock.advance(179'999);  // 279.999 s after start: the old schedule is gone
  settle(2);
  clock.advance(1);
  settle(3);

  presence().didChangeAppLifecycleState(AppLifecycleState::inactive);
  // Inactive alone keeps the timer; only the three states in the loop below remove it.
  EXPECT_TRUE(presence().hasTimer());
  for (AppLifecycleState s : {AppLifecycleState::paused, AppLifecycleState::hidden, AppLifecycleState::detached}) {
    const int before = beats();
    // Each round resumes first, because the state before it removed the timer. The resume itself
    // sends one beat, hence before + 1.
    presence().didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle(before + 1);
    presence().didChangeAppLifecycleState(s);
    EXPECT_FALSE(presence().hasTimer());
    clock.advance(10 * AppPresenceService::kIntervalMs);
    settle(before + 1);
  }
}

TEST_F(PresenceTest, AfterStopNothingIsSent) {
  presence().start("b1");
  settle(1);
  presence().stop();
  EXPECT_FALSE(presence().isRunning());
  EXPECT_FALSE(presence().hasTimer());
  // This counts whatever waits on the fake clock, so a leftover timer of any kind would fail here.
  EXPECT_EQ(clock.pendingCount(), 0);
  // Once stopped, a resume must not restart anything, whether it is handed to the service directly
  // or reported through AppLifecycle.
  presence().didChangeAppLifecycleState(AppLifecycleState::resumed);
  qv::AppLifecycle::instance().report(AppLifecycleState::hidden);
  qv::AppLifecycle::instance().report(AppLifecycleState::resumed);
  clock.advance(5 * AppPresenceService::kIntervalMs);
  settle(1);
}

TEST_F(PresenceTest, SignOutStopsThePresence) {
  presence().start("b1");
  settle(1);
  // The test never calls stop itself: clearing the storage has to end the presence.
  qvtest::await(qv::StorageService::clearAll());
  EXPECT_FALSE(presence().isRunning());
  EXPECT_FALSE(presence().hasTimer());
  EXPECT_EQ(clock.pendingCount(), 0) << "no tick is left to send one";
  // Neither the ticks nor a return to the foreground send a heartbeat: a
  // sending one would show at once, before any answer.
  for (int tick = 0; tick < 3; ++tick) {
    clock.advance(AppPresenceService::kIntervalMs);
    EXPECT_FALSE(presence().isSending());
  }
  qv::AppLifecycle::instance().report(AppLifecycleState::hidden);
  qv::AppLifecycle::instance().report(AppLifecycleState::resumed);
  EXPECT_FALSE(presence().isSending());
  // And none arrives later either.
  EXPECT_FALSE(waitUntil([&] { return beats() > 1; }, 1500));
  EXPECT_EQ(beats(), 1);
}

TEST_F(PresenceTest, RedirectedHeartbeatGoesNowhereElse) {
  ScriptedServer elsewhere;
  elsewhere.reply("/heartbeat", ScriptedReply::json(200, {}));
  // A 307 keeps the method and the body, so a client that followed it would repeat the whole POST
  // at the second server, where it would be counted.
  server.reply("/heartbeat", ScriptedReply::redirect(307, elsewhere.origin() + "/heartbeat"));
  presence().start("b1");
  settle(1);
  clock.advance(AppPresenceService::kIntervalMs);
  settle(2);
  EXPECT_FALSE(waitUntil([&] { return elsewhere.count("/heartbeat") > 0; }, 1000));
  // A redirect as the answer does not end the schedule; the second beat above was sent after the
  // first had been redirected.
  EXPECT_TRUE(presence().isRunning());
}

TEST_F(PresenceTest, SlowServiceSkipsTicksUntilTimeOut) {
  server.reply("/heartbeat", ScriptedReply::noAnswer());
  presence().start("b1");
  // settle cannot be used here, since it waits for isSending to turn false and this request stays
  // open.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  EXPECT_TRUE(presence().isSending());
  presence().didChangeAppLifecycleState(AppLifecycleState::resumed);  // skipped while one is open
  processEvents();
  EXPECT_EQ(beats(), 1);
  // The request's time limit runs on the fake clock too, so this step ends the held request
  // without a real wait.
  clock.advance(AppPresenceService::kTimeoutMs);
  EXPECT_TRUE(waitUntil([&] { return !presence().isSending(); }));
  server.reply("/heartbeat", ScriptedReply::json(200, {}));
  // Time-out plus this remainder is exactly one interval after start. The clock stood still
  // between start and the skipped resume, so the tick is due now whichever of the two it is
  // counted from.
  clock.advance(AppPresenceService::kIntervalMs - AppPresenceService::kTimeoutMs);
  settle(2);
}

TEST_F(PresenceTest, LifecycleFollowsQtStates) {
  const struct {
    Qt::ApplicationState qt;
    AppLifecycleState app;
  } cases[] = {
      {.qt = Qt::ApplicationActive, .app = AppLifecycleState::resumed},
      {.qt = Qt::ApplicationInactive, .app = AppLifecycleState::inactive},
      {.qt = Qt::ApplicationHidden, .app = AppLifecycleState::hidden},
      {.qt = Qt::ApplicationSuspended, .app = AppLifecycleState::paused},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::AppLifecycle::fromApplicationState(c.qt), c.app);

  presence().start("b1");
  settle(1);
  QWindow window;
  qv::AppLifecycle::instance().watchWindow(&window);
  // The state is read right after each change with no events processed in between, so the watched
  // window has to report it synchronously.
  window.setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(qv::AppLifecycle::instance().state(), AppLifecycleState::hidden);
  EXPECT_FALSE(presence().hasTimer());
  window.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(qv::AppLifecycle::instance().state(), AppLifecycleState::resumed);
  settle(2);
  EXPECT_TRUE(presence().hasTimer());
}

class KeepAwakeTest : public ::testing::Test {
 protected:
  // The handler goes first because the one set by record captures this fixture and must not
  // outlive it. The count is shared by the whole process, so it is then brought down to 0 for the
  // next test.
  void TearDown() override {
    quorvane::Messenger::instance().setMethodHandler("zarvopos/screen", {});
    while (qv::ScreenKeepAwakeService::refCount() > 0) qvtest::await(qv::ScreenKeepAwakeService::disable());
  }
  // Notes each call as method=flag, for example "keepAwake=true", and answers it with success.
  void record() {
    quorvane::Messenger::instance().setMethodHandler(
        "zarvopos/screen", [this](const QString& method, const QVariant& args, auto result) {
          calls << method + "=" + (args.toMap().value("enable").toBool() ? "true" : "false");
          result->success(true);
        });
  }
  QStringList calls;
};

TEST_F(KeepAwakeTest, NestedCallsReachTheChannelTwice) {
  record();
  using S = qv::ScreenKeepAwakeService;
  qvtest::await(S::enable());
  qvtest::await(S::enable());
  EXPECT_EQ(S::refCount(), 2);
  qvtest::await(S::disable());
  // The count went 1, 2, 1 so far, and only the step from 0 to 1 sent a message. The next disable
  // takes it to 0 and sends the second.
  EXPECT_EQ(calls, QStringList{"keepAwake=true"});
  qvtest::await(S::disable());
  EXPECT_EQ(calls, (QStringList{"keepAwake=true", "keepAwake=false"}));
  qvtest::await(S::disable());  // unmatched: false again, count stays 0
  EXPECT_EQ(calls.size(), 3);
  EXPECT_EQ(calls.last(), "keepAwake=false");
  EXPECT_EQ(S::refCount(), 0);
}

TEST_F(KeepAwakeTest, NoNativeSideFailsQuietly) {
  using S = qv::ScreenKeepAwakeService;
  // With a handler still set, the test would pass without touching the case it is for. The count
  // must move even though nobody answers.
  ASSERT_FALSE(quorvane::Messenger::instance().hasMethodHandler("zarvopos/screen"));
  qvtest::await(S::enable());
  EXPECT_EQ(S::refCount(), 1);
  qvtest::await(S::disable());
  EXPECT_EQ(S::refCount(), 0);
}

}  // namespace
