// The program killed in the middle of parking walk-in bills at a table:
// after the restart every bill's lines are all still there, either as the
// walk-in draft or as the table order (with its queued send), never both
// and never neither.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/test_support.h"

namespace {

// Opens its own connection for each call and returns every column as text. A file that cannot be
// opened is recorded as a test failure and gives no rows.
QList<QVariantList> query(const QString& path, const QString& sql) {
  sqlite3* db = nullptr;
  QList<QVariantList> rows;
  // Without the create flag a missing file is an error, not a new empty database. Write access
  // lets SQLite recover from a journal the killed program left behind.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path.toStdString();
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  // On an error the statement stays null: the loop is then skipped, and finalizing null does
  // nothing.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    QVariantList row;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
      row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    rows << row;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// No rows give 0, because value(0) falls back to a default at both levels.
int count(const QString& path, const QString& sql) { return query(path, sql).value(0).value(0).toInt(); }

TEST(ParkCrash, EveryBillIsWalkInOrTableNeverBothNeverNeither) {
  for (int round = 0; round < 3; ++round) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each round has its own home directory, so no bills carry over from the round before.
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QV_PARK_CRASH_WRITER));
    ASSERT_TRUE(child.waitForStarted(10000));
    QString path;
    QList<QPair<QString, QString>> bills;
    int parked = 0;
    QByteArray buffer;
    const int want = 15 + round * 10;  // killed at a different point each round
    // Takes only complete lines and leaves the rest for the next read: "parked\ndra" counts one
    // parked bill and keeps "dra". A draft line names the walk-in order and the table order it is
    // to become.
    const auto readLines = [&] {
      int nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const QStringList parts = QString::fromUtf8(buffer.left(nl)).split(' ');
        buffer.remove(0, nl + 1);
        if (parts.value(0) == "path") path = parts.value(1);
        if (parts.value(0) == "draft") bills << qMakePair(parts.value(1), parts.value(2));
        if (parts.value(0) == "parked") ++parked;
      }
    };
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
          // The short wait lets the process object take in output; without it the buffer would not
          // grow.
          child.waitForReadyRead(50);
          buffer += child.readAllStandardOutput();
          readLines();
          return parked >= want;
        },
        60000))
        << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // The child may have written more between the last read and the kill, and a bill announced
    // there has to be checked too.
    buffer += child.readAllStandardOutput();
    readLines();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_GE(bills.size(), want);

    EXPECT_EQ(query(path, "PRAGMA integrity_check").value(0).value(0).toString(), "ok");
    for (const auto& [draft, order] : bills) {
      const int walkIn =
          count(path, QStringLiteral("SELECT COUNT(*) FROM order_items WHERE order_id = '%1'").arg(draft));
      const int atTable =
          count(path, QStringLiteral("SELECT COUNT(*) FROM order_items WHERE order_id = '%1'").arg(order));
      const bool draftRow = count(path, QStringLiteral("SELECT COUNT(*) FROM orders WHERE id = '%1'").arg(draft)) == 1;
      const bool tableRow = count(path, QStringLiteral("SELECT COUNT(*) FROM orders WHERE id = '%1'").arg(order)) == 1;
      // Only the %1 is replaced, which leaves the order id between two LIKE wildcards.
      const int queued =
          count(path, QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE type = 'SAVE_TABLE_ORDER' AND payload "
                                     "LIKE '%%1%'")
                          .arg(order));
      // Each bill has three lines. A half-done park, say three lines under both ids, makes both
      // flags false and fails the check below, as does a table order without its queued send.
      const bool asWalkIn = walkIn == 3 && draftRow && atTable == 0 && !tableRow && queued == 0;
      const bool asTable = atTable == 3 && tableRow && queued == 1 && walkIn == 0 && !draftRow;
      EXPECT_TRUE(asWalkIn != asTable) << "round " << round << " bill " << draft.toStdString() << ": walk-in " << walkIn
                                       << " table " << atTable << " queued " << queued;
    }
    // Only the last bill may still be a walk-in one: every earlier park was
    // committed before the next bill began.
    for (int i = 0; i + 1 < bills.size(); ++i)
      EXPECT_EQ(count(path, QStringLiteral("SELECT COUNT(*) FROM orders WHERE id = '%1'").arg(bills[i].second)), 1);
  }
}

}  // namespace
