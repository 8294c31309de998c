/*
 * Runs coroutine tasks that nobody awaits and sends an error that escapes one to a replaceable
 * reporter, or to the log while none is set.
 */
#include "core/start_detached.h"
#include "core/core_log.h"

#include <QDebug>
#include <exception>

namespace qv {

namespace {
UncaughtErrorReporter& reporter() {
  static UncaughtErrorReporter r;
  return r;
}
}  // namespace

void setUncaughtErrorReporter(UncaughtErrorReporter r) { reporter() = std::move(r); }

void reportUncaughtError(const QString& error, const QString& stack) {
  if (const auto& r = reporter()) {
    r(error, stack);
    return;
  }
  qCWarning(qv::lcCore).noquote() << "[uncaught]" << error << stack;
}

void startDetached(QCoro::Task<> task) {
  // The lambda captures nothing and takes the task as a parameter, so the task lives in the
  // coroutine frame; a capture would die with the temporary lambda at the first suspension.
  [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      reportUncaughtError(exceptionText(std::current_exception()));
    }
  }(std::move(task));
}

QString exceptionText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString exceptionText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace qv
