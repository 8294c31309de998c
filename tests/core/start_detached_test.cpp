// Fire-and-forget tasks, of any result: each runs past its waits to its end
// with nobody awaiting it, and what it throws reaches the uncaught-error hook.
#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "core/start_detached.h"
#include "support/test_support.h"

namespace {

// Opens once the test says so: the task waits on it like on an answer.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

template <typename T>
QCoro::Task<T> afterGate(Gate* gate, T value, bool fail, bool* reachedEnd) {
  co_await qCoro(gate, &Gate::opened);
  if (fail) throw std::runtime_error("the answer was refused");
  *reachedEnd = true;
  co_return value;
}

QCoro::Task<> afterGateVoid(Gate* gate, bool fail, bool* reachedEnd) {
  co_await qCoro(gate, &Gate::opened);
  if (fail) throw std::runtime_error("the answer was refused");
  *reachedEnd = true;
}

TEST(StartDetached, ATaskOfAnyResultRunsToItsEndAndItsErrorReachesTheHook) {
  struct Case {
    const char* name;
    int kind;  // 0 no result, 1 a number, 2 a text
    bool fail;
  };
  const Case cases[] = {
      {"no result", 0, false},         {"a number", 1, false},         {"a text", 2, false},
      {"no result, failing", 0, true}, {"a number, failing", 1, true}, {"a text, failing", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList reported;
    qv::setUncaughtErrorReporter([&](const QString& error, const QString&) { reported << error; });
    Gate gate;
    bool reachedEnd = false;
    if (c.kind == 0) qv::startDetached(afterGateVoid(&gate, c.fail, &reachedEnd));
    if (c.kind == 1) qv::startDetached(afterGate(&gate, 7, c.fail, &reachedEnd));
    if (c.kind == 2) qv::startDetached(afterGate(&gate, QStringLiteral("seven"), c.fail, &reachedEnd));
    EXPECT_FALSE(reachedEnd);  // still waiting, nobody awaiting it
    emit gate.opened();
    qvtest::processEvents();  // the wait resumes from the event loop
    EXPECT_EQ(reachedEnd, !c.fail);
    EXPECT_EQ(reported, c.fail ? QStringList{"the answer was refused"} : QStringList{});
    qv::setUncaughtErrorReporter({});
  }
}

}  // namespace

#include "start_detached_test.moc"
