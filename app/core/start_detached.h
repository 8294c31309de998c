// Fire-and-forget tasks whose errors still reach the error log.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

// Lets a task run to its end without a waiter; an error that escapes it goes
// to the uncaught-error hook instead of vanishing.
void startDetached(QCoro::Task<> task);
// The same for a task whose result nobody reads.
template <typename T>
void startDetached(QCoro::Task<T> task) {
  startDetached([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}
// The uncaught-error hook: the program's entry routes it to the error log;
// until then the error is written to the debug log.
void reportUncaughtError(const QString& error, const QString& stack = {});
using UncaughtErrorReporter = std::function<void(const QString& error, const QString& stack)>;
void setUncaughtErrorReporter(UncaughtErrorReporter reporter);
// The message of a caught error as text (its what()).
QString exceptionText(const std::exception_ptr& error);
QString exceptionText(const std::exception& error);

}  // namespace qv
