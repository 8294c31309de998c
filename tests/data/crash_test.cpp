// A process killed in the middle of a stream of payments leaves every
// committed payment whole and no partial one.
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db_test_util.h"
#include "support/test_support.h"

using namespace dbtest;

namespace {

TEST(CrashSafetyTest, KilledWriterLeavesOnlyWholePayments) {
  for (int round = 0; round < 3; ++round) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("QT_LOGGING_RULES", "*.debug=false");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QStringLiteral(QV_CRASH_WRITER));
    ASSERT_TRUE(child.waitForStarted(10000));

    QString dbPath;
    QStringList committed;
    QByteArray buffer;
    const int want = 20 + round * 15;  // kill at a different point each round
    const bool enough = qvtest::waitUntil(
        [&] {
          child.waitForReadyRead(50);
          buffer += child.readAllStandardOutput();
          int nl;
          while ((nl = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(nl));
            buffer.remove(0, nl + 1);
            if (line.startsWith("path ")) dbPath = line.mid(5);
            if (line.startsWith("committed ")) committed << line.mid(10);
          }
          return committed.size() >= want;
        },
        60000);
    ASSERT_TRUE(enough) << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL, in the middle of the next payments
    ASSERT_TRUE(child.waitForFinished(10000));
    // Lines the child printed before it died are committed payments too.
    buffer += child.readAllStandardOutput();
    for (const QByteArray& line : buffer.split('\n'))
      if (line.startsWith("committed ")) committed << QString::fromUtf8(line.mid(10));
    ASSERT_FALSE(dbPath.isEmpty());

    EXPECT_EQ(rawQuery(dbPath, "PRAGMA integrity_check").value(0).value("integrity_check"), "ok");
    const auto orders = rawQuery(dbPath, "SELECT id FROM orders");
    QSet<QString> stored;
    for (const auto& r : orders) stored << r["id"].toString();
    for (const QString& id : committed) EXPECT_TRUE(stored.contains(id)) << id.toStdString();
    EXPECT_GE(stored.size(), committed.size());
    EXPECT_LE(stored.size(), committed.size() + 1);  // at most the one in flight, and then whole
    // Every stored payment is whole: its ten items, its payment row and its queue row.
    QMap<QString, int> queued;
    for (const auto& q : rawQuery(dbPath, "SELECT payload FROM sync_queue")) {
      const auto doc = QJsonDocument::fromJson(q["payload"].toString().toUtf8());
      queued[doc["newOrderData"]["id"].toString()] += 1;
    }
    for (const QString& id : stored) {
      EXPECT_EQ(
          rawQuery(dbPath, "SELECT COUNT(*) AS n FROM order_items WHERE order_id = '" + id + "'").value(0)["n"].toInt(),
          10)
          << id.toStdString();
      EXPECT_EQ(
          rawQuery(dbPath, "SELECT COUNT(*) AS n FROM pai_orders WHERE order_id = '" + id + "'").value(0)["n"].toInt(),
          1)
          << id.toStdString();
      EXPECT_EQ(queued.value(id), 1) << id.toStdString();
    }
    EXPECT_EQ(queued.size(), stored.size());
    EXPECT_EQ(rawQuery(dbPath, "SELECT COUNT(*) AS n FROM order_items").value(0)["n"].toInt(), 10 * stored.size());
  }
}

}  // namespace
