// The clock seam: a timer stays with the clock that started it, and a wait
// tied to an owner ends with the owner.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

namespace {

// A clock that numbers its timers from 1, like every clock of its kind, and
// keeps what was scheduled and cancelled on it.
class NumberingClock final : public qv::TimeSource {
 public:
  qint64 nowMs() const override { return 0; }
  qint64 monotonicMs() const override { return 0; }
  quint64 schedule(qint64, QObject*, std::function<void()> fn) override {
    const quint64 id = next_++;
    pending[id] = std::move(fn);
    return id;
  }
  void cancel(quint64 id) override {
    cancelled.push_back(id);
    pending.erase(id);
  }
  std::map<quint64, std::function<void()>> pending;
  std::vector<quint64> cancelled;

 private:
  quint64 next_ = 1;
};

struct SourceScope {
  explicit SourceScope(qv::TimeSource* s) { qv::setTimeSource(s); }
  ~SourceScope() { qv::setTimeSource(nullptr); }
};

TEST(TimerTest, StopCancelsOnTheClockThatStartedIt) {
  NumberingClock first;
  auto second = std::make_unique<NumberingClock>();
  qv::Timer timer;
  {
    SourceScope scope(&first);
    timer.setSingleShot(true);
    timer.start(4000);
  }
  ASSERT_EQ(first.pending.count(1), 1u);
  // Another clock is installed and hands out the same number to someone else.
  SourceScope scope(second.get());
  qv::singleShot(1200, nullptr, [] {});
  ASSERT_EQ(second->pending.count(1), 1u);

  timer.stop();
  EXPECT_EQ(first.pending.count(1), 0u) << "cancelled where it was started";
  EXPECT_EQ(second->pending.count(1), 1u) << "the other clock's timer of the same number stays";
  EXPECT_TRUE(second->cancelled.empty());
}

TEST(TimerTest, TimerOutlivingItsClockTouchesNoOtherClock) {
  NumberingClock next;
  auto timer = std::make_unique<qv::Timer>();
  {
    NumberingClock gone;
    SourceScope scope(&gone);
    timer->start(1000);
  }
  SourceScope scope(&next);
  qv::singleShot(1200, nullptr, [] {});
  timer.reset();  // its destructor stops it: the clock it knew is gone
  EXPECT_EQ(next.pending.count(1), 1u);
  EXPECT_TRUE(next.cancelled.empty());
}

TEST(TimerTest, RestartOnANewClockMovesTheTimerThere) {
  NumberingClock first, second;
  qv::Timer timer;
  timer.setSingleShot(true);
  {
    SourceScope scope(&first);
    timer.start(100);
  }
  SourceScope scope(&second);
  timer.start(200);
  EXPECT_EQ(first.cancelled, std::vector<quint64>{1});
  EXPECT_EQ(second.pending.size(), 1u);
  timer.stop();
  EXPECT_TRUE(second.pending.empty());
}

TEST(SleepTest, WaitTiedToAnOwnerEndsWithTheOwner) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  auto owner = std::make_unique<QObject>();
  bool resumed = false;
  auto wait = [](QPointer<QObject> o, bool* flag) -> QCoro::Task<> {
    auto sleep = qv::sleepFor(60'000, o);
    co_await std::move(sleep);
    *flag = true;
  }(QPointer<QObject>(owner.get()), &resumed);
  qvtest::processEvents();
  EXPECT_FALSE(resumed);
  owner.reset();
  qvtest::await(std::move(wait), 5000);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(clock.nowMs() - 1'780'000'000'000, 0) << "no time had to pass";

  // With its owner alive it waits for the clock, to the millisecond.
  QObject alive;
  bool done = false;
  auto timed = [](QPointer<QObject> o, bool* flag) -> QCoro::Task<> {
    auto sleep = qv::sleepFor(500, o);
    co_await std::move(sleep);
    *flag = true;
  }(QPointer<QObject>(&alive), &done);
  clock.advance(499);
  EXPECT_FALSE(done);
  clock.advance(1);
  qvtest::await(std::move(timed), 5000);
  EXPECT_TRUE(done);
}

}  // namespace
