// Runs a task to its end on a local event loop: the benchmarks measure
// asynchronous calls from plain loops.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
  QEventLoop loop;
  if constexpr (std::is_void_v<T>) {
    bool done = false;
    auto runner = [](QCoro::Task<> t, bool* flag, QEventLoop* l) -> QCoro::Task<> {
      co_await std::move(t);
      *flag = true;
      l->quit();
    };
    auto r = runner(std::move(task), &done, &loop);
    if (!done) loop.exec();
  } else {
    std::optional<T> out;
    auto runner = [](QCoro::Task<T> t, std::optional<T>* slot, QEventLoop* l) -> QCoro::Task<> {
      slot->emplace(co_await std::move(t));
      l->quit();
    };
    auto r = runner(std::move(task), &out, &loop);
    if (!out) loop.exec();
    return std::move(*out);
  }
}

namespace bench {

// Runs the event loop until pred holds, asleep between checks every pollMs
// (a loop on the timed processEvents never blocks and would take a core
// from what is being measured). False once timeoutMs have passed.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000, int pollMs = 2) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Lets the event loop run for ms of real time, asleep while nothing comes.
inline void sleepFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace bench
