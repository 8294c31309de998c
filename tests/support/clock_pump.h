// qvtest::ClockPump: moves a fake clock (fake_time_source.h) forward in steps
// and lets the event loop run after each, for tests whose work mixes timers on
// the fake clock with real I/O: sockets, the database thread, child processes.
//
//   qvtest::ClockPump pump{clock};                                  // 50 ms steps
//   qvtest::ClockPump pump{clock, {.stepMs = 16, .rounds = 1}};     // an animation's frames
//   qvtest::ClockPump pump{clock, {.ioSliceMs = 5}};                // against the local server
//   qvtest::ClockPump pump{clock, {.busy = [&] { return s->fetching; }}};  // stands while a request runs
//   pump.advance(400);
//   ASSERT_TRUE(pump.advanceUntil([&] { return done; }));
//
// The local server and the fake printer are other processes, whose answers
// come in real time while the fake clock stands still: with ioSliceMs each
// step gives them that much real time (the event loop waits for their events)
// before the clock moves on, so a time-out on the fake clock cannot overtake an
// answer that is on its way. Where a test can tell that a request is under
// way, busy says so and the clock waits for the request's end instead.
#pragma once

#include <QtGlobal>
#include <functional>

#include "support/fake_time_source.h"

namespace qvtest {

struct PumpSteps {
  qint64 stepMs = 50;  // fake time per step
  int rounds = 2;      // rounds of queued events after each step
  int ioSliceMs = 0;   // real time per step for the I/O of other processes
  // While it holds (a request is under way), the clock stands and the event
  // loop waits for the answer's events, at most 30 s of real time.
  std::function<bool()> busy = nullptr;
};

class ClockPump {
 public:
  explicit ClockPump(FakeTimeSource& clock, PumpSteps steps = {}) : clock_(clock), steps_(steps) {}

  // Moves the clock ms forward, in steps of stepMs (the last one shorter).
  void advance(qint64 ms) const { advance(ms, steps_.stepMs); }
  void advance(qint64 ms, qint64 stepMs) const;
  // Steps until done() holds, at most maxMs of fake time; done()'s last answer.
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) const;
  // Runs what is due now, times over, without moving the clock: zero-delay
  // work that schedules more zero-delay work.
  void flush(int times) const;

  FakeTimeSource& clock() const { return clock_; }
  const PumpSteps& steps() const { return steps_; }

 private:
  void step(qint64 ms) const;

  FakeTimeSource& clock_;
  PumpSteps steps_;
};

}  // namespace qvtest
