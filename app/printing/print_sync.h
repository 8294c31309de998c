// Waiting on the UI event loop: a one-shot completion, a wait with a limit on
// the app clock, and the chained asynchronous lock of the print path (the
// print lock and the Bluetooth lock are two of these). No thread locks: every
// holder runs on the one event loop, one after the other in call order.
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace qv {

// Completes once; later calls do nothing. Waiters resume on completion.
class Completion : public QObject {
  Q_OBJECT
 public:
  bool isDone() const { return done_; }
  void complete();

 signals:
  void completed();

 private:
  bool done_ = false;
};

// Resumes when the completion completes (at once when it has).
QCoro::Task<> waitFor(std::shared_ptr<Completion> completion);

// Resumes when the completion completes or timeoutMs have passed on the app
// clock; true when it completed in time.
QCoro::Task<bool> waitFor(std::shared_ptr<Completion> completion, qint64 timeoutMs);

// Completes the completion whenever the sender emits the signal, for as long
// as both live.
template <typename Sender, typename Signal>
QMetaObject::Connection completeOn(Sender* sender, Signal signal, const std::shared_ptr<Completion>& completion) {
  return QObject::connect(sender, signal, completion.get(), [c = completion.get()] { c->complete(); });
}

// Callers are served one at a time in the order in which they called; a
// holder that fails releases the lock like one that succeeds, and its failure
// reaches its own caller only.
class ChainedAsyncLock {
 public:
  // Held or waited for by anyone.
  bool isHeld() const { return tail_ != nullptr; }

  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> action) {
    // Chained before any waiting, so that the order is the order of calls.
    std::shared_ptr<Completion> previous = tail_;
    auto mine = std::make_shared<Completion>();
    tail_ = mine;
    if (previous) {
      auto waiting = waitFor(previous);
      co_await waiting;
    }
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        auto acting = action();
        co_await acting;
      } catch (...) {
        failure = std::current_exception();
      }
      release(mine);
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        auto acting = action();
        result = co_await acting;
      } catch (...) {
        failure = std::current_exception();
      }
      release(mine);
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

 private:
  void release(const std::shared_ptr<Completion>& mine) {
    if (tail_ == mine) tail_.reset();
    mine->complete();
  }
  std::shared_ptr<Completion> tail_;
};

}  // namespace qv
