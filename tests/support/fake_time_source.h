// A clock that only moves when a test says so. Install it for a test with
// FakeTimeScope; advance() fires due callbacks in time order. Ids are never
// reused within a test program, not even by the next test's clock.
#pragma once

#include <QPointer>
#include <map>
#include <functional>

#include "core/clock.h"

namespace qvtest {

class FakeTimeSource final : public qv::TimeSource {
 public:
  explicit FakeTimeSource(qint64 startMs = 1'780'000'000'000) : now_(startMs) {}
  qint64 nowMs() const override { return now_; }
  qint64 monotonicMs() const override { return now_ - start_; }
  quint64 schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override;
  void cancel(quint64 id) override;

  // Moves time forward by ms, firing every callback that falls due on the way
  // (each at its own time), and lets queued events run after each one.
  void advance(qint64 ms);
  void setNow(qint64 ms) { now_ = ms; }
  int pendingCount() const { return static_cast<int>(entries_.size()); }
  // Time left to the next due callback, or -1.
  qint64 nextDueIn() const;

 private:
  struct Entry {
    qint64 due;
    quint64 id;
    QPointer<QObject> context;
    bool hasContext;
    std::function<void()> fn;
  };
  qint64 now_;
  qint64 start_ = now_;
  std::map<quint64, Entry> entries_;
};

class FakeTimeScope {
 public:
  explicit FakeTimeScope(FakeTimeSource& s) { qv::setTimeSource(&s); }
  ~FakeTimeScope() { qv::setTimeSource(nullptr); }
};

}  // namespace qvtest
