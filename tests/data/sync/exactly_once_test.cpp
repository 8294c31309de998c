// Every payment reaches the server once and only once, whatever happens in
// the middle of a run: the server goes away, an answer is lost after the
// server stored the payment, or the program is killed. Each is repeated with
// the interruption at a different point.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include "sync_fixture.h"

using namespace synctest;
using qv::SyncManager;

namespace {

constexpr int kRepeats = 20;

class ExactlyOnceTest : public SyncTest {
 protected:
  QStringList queuePayments(int n) {
    QStringList ids;
    for (int i = 0; i < n; ++i) {
      const Payment p = payment();
      savePayment(p);
      ids << p.payId;
    }
    return ids;
  }
  // Manual runs until the queue is empty (each ignores the back-off).
  void drain() {
    for (int i = 0; i < 10 && localCount("SELECT COUNT(*) FROM sync_queue") > 0; ++i) manualRun();
  }
  void expectExactlyOnce(const QStringList& payIds, int round) {
    for (const QString& id : payIds)
      EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {id}), 1) << "round " << round;
    EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 0) << "round " << round;
    EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders"), 0) << "round " << round;
  }
};

TEST_F(ExactlyOnceTest, ServerStoppedInTheMiddleOfARunAndStartedAgain) {
  const qint64 before = serverCount("SELECT COUNT(*) FROM pai_orders");
  QStringList all;
  for (int round = 0; round < kRepeats; ++round) {
    const QStringList ids = queuePayments(4);
    all << ids;
    const int stopAfter = round % 4;  // after 0..3 accepted rows
    const int delayMs = round % 3;    // then now, or while the next request is on its way
    bool stopped = false;
    const QString result = run([&](int done, int) {
      if (stopped || done < stopAfter) return;
      stopped = true;
      QTimer::singleShot(delayMs, [] { server->stop(); });
    });
    qvtest::waitUntil([&] { return !server->isRunning(); }, 5000);
    EXPECT_FALSE(server->isRunning()) << round;
    // Nothing is lost while the server is away, and nothing is sent twice later.
    EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue") + 0, localCount("SELECT COUNT(*) FROM pai_orders"));
    ASSERT_TRUE(server->start()) << server->serverLog().toStdString();
    drain();
    expectExactlyOnce(ids, round);
    (void)result;
  }
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders") - before, all.size());
}

TEST_F(ExactlyOnceTest, AnswerToAnAcceptedSyncIsLostOnTheWay) {
  const qint64 before = serverCount("SELECT COUNT(*) FROM pai_orders");
  QStringList all;
  for (int round = 0; round < kRepeats; ++round) {
    const QStringList ids = queuePayments(3);
    all << ids;
    // Qt's HTTP layer itself resends a request up to twice when the
    // connection closes before any answer, so three cut answers in a row
    // reach the worker as a failure (each of them stored on the server);
    // more cut answers reach the next rows too.
    ASSERT_TRUE(server->setSyncDropAnswers(4 + round % 3));
    const QString first = manualRun();
    EXPECT_TRUE(first.startsWith("Sync failed for")) << round << " " << first.toStdString();
    // Stored on the server, still queued here: the answer never arrived.
    EXPECT_GE(localCount("SELECT COUNT(*) FROM sync_queue"), 1) << round;
    drain();
    expectExactlyOnce(ids, round);
  }
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders") - before, all.size());
}

TEST_F(ExactlyOnceTest, ProgramKilledDuringARunAndStartedAgain) {
  const qint64 before = serverCount("SELECT COUNT(*) FROM pai_orders");
  QStringList all;
  for (int round = 0; round < kRepeats; ++round) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QV_TEST_TOKEN", token);
    env.insert("QV_TEST_BRAND", brand());
    env.insert("QT_LOGGING_RULES", "*.debug=false");
    const auto spawn = [&](const QStringList& args) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(env);
      p->start(QStringLiteral(QV_SYNC_CHILD), args);
      EXPECT_TRUE(p->waitForStarted(10000));
      return p;
    };

    auto child = spawn({"queue", "5"});
    QStringList ids;
    QByteArray buffer;
    const int killAt = round % 5;  // progress lines to see before the kill
    int progressSeen = 0;
    const bool reached = qvtest::waitUntil(
        [&] {
          child->waitForReadyRead(5);
          buffer += child->readAllStandardOutput();
          qsizetype nl;
          while ((nl = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(nl));
            buffer.remove(0, nl + 1);
            if (line.startsWith("queued ")) ids << line.mid(7);
            if (line.startsWith("progress ")) ++progressSeen;
          }
          return progressSeen > killAt || child->state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(reached) << child->readAllStandardError().toStdString();
    child->kill();  // SIGKILL, in the middle of the run
    child->waitForFinished(10000);
    buffer += child->readAllStandardOutput();
    for (const QByteArray& line : buffer.split('\n'))
      if (line.startsWith("queued ")) ids << QString::fromUtf8(line.mid(7));
    ASSERT_EQ(ids.size(), 5) << round;
    all << ids;

    auto again = spawn({"drain"});
    ASSERT_TRUE(again->waitForFinished(120000));
    const QByteArray out = again->readAllStandardOutput();
    EXPECT_EQ(again->exitCode(), 0) << out.toStdString() << again->readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("empty")) << round;
    for (const QString& id : ids)
      EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {id}), 1) << "round " << round;
  }
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders") - before, all.size());
}

}  // namespace
