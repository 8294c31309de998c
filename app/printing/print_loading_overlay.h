// The watch around a print a user started: keeps the screen awake, runs the
// job, looks at the print progress every 100 ms and gives up waiting (never
// cancelling the job) after 10 s without progress, a transfer stalled for
// 10 s, or 3 minutes in all. It draws nothing; the calling screen shows the
// outcome.
#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "printing/print_sync.h"
#include "system/screen_keep_awake_service.h"

namespace qv {

// The job's own result, to come: an error of the job completes it with false.
class PrintOutcome : public Completion {
 public:
  bool value() const { return value_; }
  void finish(bool value) {
    value_ = value;
    complete();
  }
  // The result once it has come.
  static QCoro::Task<bool> wait(std::shared_ptr<PrintOutcome> outcome);

 private:
  bool value_ = false;
};

struct PrintAttempt {
  bool isCompleted = false;
  bool success = false;
  std::shared_ptr<PrintOutcome> printResult;

  static PrintAttempt completed(bool success, std::shared_ptr<PrintOutcome> result) {
    return {true, success, std::move(result)};
  }
  static PrintAttempt pending(std::shared_ptr<PrintOutcome> result) { return {false, false, std::move(result)}; }
};

class PrintLoadingOverlay {
 public:
  PrintLoadingOverlay() = delete;

  static constexpr int kPollMs = 100;
  static constexpr qint64 kMaxWaitMs = 180000;
  static constexpr qint64 kNoProgressMs = 10000;

  using Job = std::function<QCoro::Task<bool>()>;
  static QCoro::Task<PrintAttempt> runPrint(Job job);

  // Keeps the screen awake around an action (the settings screen's test prints).
  template <typename T>
  static QCoro::Task<T> run(std::function<QCoro::Task<T>()> action) {
    auto enabling = ScreenKeepAwakeService::enable();
    co_await enabling;
    std::exception_ptr failure;
    std::optional<T> value;
    try {
      auto acting = action();
      value = co_await acting;
    } catch (...) {
      failure = std::current_exception();
    }
    auto disabling = ScreenKeepAwakeService::disable();
    co_await disabling;
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
  }
};

}  // namespace qv
