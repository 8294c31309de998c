/*
 * Turns a coroutine task into a plain blocking call by running a local event loop until its value
 * arrives.
 */
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qvtest {

template <typename T>
T await(QCoro::Task<T>&& task, int timeoutMs) {
  std::optional<T> out;
  bool done = false;
  QEventLoop loop;
  auto runner = [&]() -> QCoro::Task<> {
    out.emplace(co_await std::move(task));
    done = true;
    loop.quit();
  };
  auto t = runner();
  if (!done) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!done) {
    ADD_FAILURE() << "task did not finish within " << timeoutMs << " ms";
    // There is no value to return, and the suspended runner still refers to these locals.
    std::abort();
  }
  return std::move(*out);
}

}  // namespace qvtest
