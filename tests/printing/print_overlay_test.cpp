// The print watch: a finished job, a failing one, and jobs that outlast it.
#include <gtest/gtest.h>

#include "printing/print_loading_overlay.h"
#include "printing/print_progress.h"
#include "system/screen_keep_awake_service.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PrintAttempt;
using qv::PrintLoadingOverlay;

namespace {

// Runs one runPrint call on a fake clock. attempt stays empty until the watch answers, so it
// doubles as the "still waiting" flag. scope holds a reference to clock, so clock must be declared
// first.
struct Watch {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  std::optional<PrintAttempt> attempt;
  QCoro::Task<> task;

  void start(PrintLoadingOverlay::Job job) {
    // The lambda captures nothing and takes its state as parameters, which are kept in the
    // coroutine frame; captures would die with the temporary lambda while the coroutine is still
    // suspended.
    task = [](Watch* w, PrintLoadingOverlay::Job j) -> QCoro::Task<> {
      w->attempt = co_await PrintLoadingOverlay::runPrint(j);
    }(this, std::move(job));
  }
  // Moves time in the watch's 100 ms steps until it has answered.
  void stepUntilAnswer(qint64 limitMs) {
    // The bound is inclusive, so one step more than limitMs runs: 900 gives ten steps, 1000 ms in
    // all.
    for (qint64 t = 0; t <= limitMs && !attempt; t += 100) {
      clock.advance(100);
      qvtest::processEvents();
    }
  }
};

QCoro::Task<bool> succeed() { co_return true; }
QCoro::Task<bool> fail() {
  throw std::runtime_error("printer on fire");
  // Never reached, but the co_return makes this a coroutine, so the exception surfaces at the
  // co_await and not at the call.
  co_return true;
}

TEST(PrintWatch, AJobThatEndsAtOnceIsCompleted) {
  const int before = qv::ScreenKeepAwakeService::refCount();
  Watch w;
  w.start(succeed);
  w.stepUntilAnswer(1000);
  ASSERT_TRUE(w.attempt);
  EXPECT_TRUE(w.attempt->isCompleted);
  EXPECT_TRUE(w.attempt->success);
  EXPECT_EQ(qv::ScreenKeepAwakeService::refCount(), before);
}

TEST(PrintWatch, AJobThatThrowsIsACompletedFailure) {
  Watch w;
  w.start(fail);
  w.stepUntilAnswer(1000);
  ASSERT_TRUE(w.attempt);
  EXPECT_TRUE(w.attempt->isCompleted);
  EXPECT_FALSE(w.attempt->success);
  EXPECT_TRUE(w.attempt->printResult->isDone());
  EXPECT_FALSE(w.attempt->printResult->value());
}

// A network print that published its start and then hangs: the watch stops
// waiting 10 s after that publication; the job's result comes later.
TEST(PrintWatch, AJobWithoutProgressForTenSecondsIsLeftRunning) {
  for (const bool published : {true, false}) {
    SCOPED_TRACE(published);
    Watch w;
    auto finish = std::make_shared<qv::Completion>();
    bool outcome = true;
    w.start([&, finish]() -> QCoro::Task<bool> {
      if (published) qv::PrintProgressNotifier::publish(0.02);
      co_await qv::waitFor(finish);
      co_return outcome;
    });
    // 100 steps bring the clock to exactly 10,000 ms, still without an answer; the next call adds
    // at most 300 ms.
    w.stepUntilAnswer(9900);
    EXPECT_FALSE(w.attempt);
    w.stepUntilAnswer(200);
    ASSERT_TRUE(w.attempt);
    EXPECT_FALSE(w.attempt->isCompleted);
    EXPECT_FALSE(w.attempt->success);
    EXPECT_FALSE(w.attempt->printResult->isDone());
    finish->complete();
    qvtest::processEvents();
    EXPECT_TRUE(w.attempt->printResult->isDone());
    EXPECT_TRUE(w.attempt->printResult->value());
    qv::PrintProgressNotifier::publishIdle();
  }
}

TEST(PrintWatch, ProgressThatKeepsComingIsWaitedForUpToThreeMinutes) {
  Watch w;
  auto finish = std::make_shared<qv::Completion>();
  w.start([finish]() -> QCoro::Task<bool> {
    co_await qv::waitFor(finish);
    co_return true;
  });
  // Each round lasts 1000 ms, so 179 rounds reach 179 s, with progress rising from 0.1 to 0.812.
  for (int s = 0; s < 179 && !w.attempt; ++s) {
    qv::PrintProgressNotifier::publish(0.1 + s * 0.004);
    w.stepUntilAnswer(900);
  }
  EXPECT_FALSE(w.attempt);
  // Fresh progress rules out the ten-second limit as the cause; the 21 steps that follow can run
  // to 181.1 s, past the three minutes.
  qv::PrintProgressNotifier::publish(0.9);
  w.stepUntilAnswer(2000);
  ASSERT_TRUE(w.attempt);
  EXPECT_FALSE(w.attempt->isCompleted);
  finish->complete();
  qvtest::processEvents();
  qv::PrintProgressNotifier::publishIdle();
}

}  // namespace
