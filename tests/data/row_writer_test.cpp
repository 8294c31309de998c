// The row writer: only real columns reach the SQL text; every value is bound.
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

#include "data/database_helper.h"
#include "data/row_writer.h"
#include "db_test_util.h"
#include "support/test_support.h"

using namespace dbtest;
using qv::db::Connection;

namespace {

// Every SQL text the connection prepares while the trace is on.
QStringList g_sql;
// SQLite calls this when a statement starts to run and passes the statement as the third argument.
// sqlite3_sql() gives the text with its ? marks unfilled, so a value can only appear in g_sql if
// it was written into the SQL itself.
int traceSql(unsigned, void*, void* p, void*) {
  g_sql << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
  return 0;
}

// Drops the row count so that an execute() can be checked as a task without a result. An exception
// still passes through the co_await to the caller.
QCoro::Task<> discard(QCoro::Task<int> t) { co_await std::move(t); }

class RowWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDatabase(); }
  void TearDown() override { resetDatabase(); }
  QString path() const { return qv::DatabaseHelper::databasePath(); }
};

TEST_F(RowWriterTest, UnknownKeysNeverReachTheSql) {
  auto db = openHelperDb();
  // As a column name this would close the quoted identifier and go on as SQL of its own if it were
  // pasted into the statement.
  const QString hostile = QStringLiteral("name\") VALUES ('x'); DROP TABLE categories; --");
  // Holds both kinds of quote and must come back from the table character for character.
  const QString value = QStringLiteral("O'Brien \"quoted\"; DROP TABLE products; --");
  const QVariantMap row{{"id", "c1"}, {"brand_id", "b1"}, {"name", value}, {hostile, "evil"}, {"bogus", 1}};
  // Made before the job runs, so the message about the dropped keys is caught.
  MessageCapture capture;
  auto job = db->run([row](Connection& c) {
    g_sql.clear();
    // The trace covers this one insert: it is switched on after g_sql is emptied and off again
    // before the job ends, because the connection stays in use.
    sqlite3_trace_v2(c.raw(), SQLITE_TRACE_STMT, traceSql, nullptr);
    const auto keys = qv::db::insertOrReplace(c, "categories", row);
    sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
    return keys;
  });
  const qv::db::RowWrite keys = qvtest::await(std::move(job));
  // The row is a QVariantMap, which hands out its keys sorted. That fixes the order of both the
  // dropped keys and the columns.
  EXPECT_EQ(keys.dropped, (QStringList{"bogus", hostile}));
  EXPECT_EQ(keys.columns, (QStringList{"brand_id", "id", "name"}));
  // The column lookup and the insert; neither carries a dropped key or a value.
  ASSERT_EQ(g_sql.size(), 2);
  EXPECT_EQ(g_sql[0], "PRAGMA table_info(\"categories\")");
  EXPECT_EQ(g_sql[1], "INSERT OR REPLACE INTO \"categories\" (\"brand_id\", \"id\", \"name\") VALUES (?, ?, ?)");
  for (const QString& sql : g_sql) {
    EXPECT_FALSE(sql.contains("bogus"));
    EXPECT_FALSE(sql.contains("DROP"));
    EXPECT_FALSE(sql.contains("O'Brien"));
  }
  EXPECT_TRUE(capture.contains("[DB]"));
  EXPECT_TRUE(capture.contains("bogus"));
  const auto stored = rawQuery(path(), "SELECT id, brand_id, name FROM categories");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0]["name"], value);
  // The table named in the value is still there, so the text was stored and not run.
  EXPECT_TRUE(tableNames(path()).contains("products"));
}

TEST_F(RowWriterTest, ValuesOfEveryKindAreBound) {
  auto db = openHelperDb();
  const QVariantMap row{{"id", "p1"},
                        {"brand_id", "b1"},
                        {"price", 12.5},
                        {"sort_order", qint64(7)},
                        {"is_available", false},
                        {"options", QVariantList{QVariantMap{{"group", "ขนาด"}}}},
                        {"image_url", QVariant()}};
  qvtest::await(db->insertOrReplace("products", row));
  // typeof() reports how SQLite stored the value, which the QVariant read back would not show
  // clearly.
  const auto r = rawQuery(path(),
                          "SELECT price, sort_order, is_available, options, image_url, "
                          "typeof(price) AS tp, typeof(sort_order) AS ts FROM products");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["price"].toDouble(), 12.5);
  EXPECT_EQ(r[0]["tp"], "real");
  EXPECT_EQ(r[0]["ts"], "integer");
  EXPECT_EQ(r[0]["sort_order"], qint64(7));
  // SQLite has no boolean type, so false is stored as the integer 0.
  EXPECT_EQ(r[0]["is_available"], qint64(0));
  EXPECT_EQ(r[0]["options"].toString(), QString::fromUtf8(R"([{"group":"ขนาด"}])"));
  EXPECT_FALSE(r[0]["image_url"].isValid());
  // Replace: same key, new values, still one row.
  qvtest::await(db->insertOrReplace("products", QVariantMap{{"id", "p1"}, {"brand_id", "b1"}, {"price", 1}}));
  // The integer 1 goes into a REAL column and reads back as 1.0.
  EXPECT_EQ(rawQuery(path(), "SELECT price FROM products").value(0)["price"].toDouble(), 1.0);
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM products").value(0)["n"], qint64(1));
}

TEST_F(RowWriterTest, ColumnCacheFollowsSchemaChangesAndUnknownTableFails) {
  auto db = openHelperDb();
  auto job = db->run([](Connection& c) {
    // "extra" is not a column yet, so it is dropped here, and the table's column list has now been
    // looked up once.
    const auto before = qv::db::insertOrReplace(c, "stock_drafts", {{"id", "d1"}, {"extra", "x"}});
    c.execute("ALTER TABLE stock_drafts ADD COLUMN extra TEXT");
    const auto after = qv::db::insertOrReplace(c, "stock_drafts", {{"id", "d2"}, {"extra", "x"}});
    // Packs both counts into one number: one key dropped before the ALTER and none after gives 1 *
    // 10 + 0 = 10. A column list kept from before the ALTER would give 11.
    return before.dropped.size() * 10 + after.dropped.size();
  });
  EXPECT_EQ(qvtest::await(std::move(job)), 10);
  EXPECT_NE(errorOf(db->insertOrReplace("no_such_table", {{"id", "1"}})), "");
  // A table name cannot be bound like a value, so a name that matches no table has to fail before
  // it does anything.
  EXPECT_NE(errorOf(db->insertOrReplace("categories\"; DROP TABLE orders; --", {{"id", "1"}})), "");
  EXPECT_TRUE(tableNames(path()).contains("orders"));
}

// The statement's text is kept per table, kind and key set: rows of other
// shapes, or a kind or table after another, never take a text built for
// different keys.
TEST_F(RowWriterTest, RowsOfManyShapesEachGetTheirOwnStatement) {
  auto db = openHelperDb();
  struct Case {
    QString table;
    QVariantMap row;
    bool replace;
    QStringList columns, dropped;
  };
  // A key that holds other keys' names and what could separate them.
  const QString joined = QStringLiteral("brand_id") + QChar(0x1f) + QChar(0) + QChar(2) + QStringLiteral("id");
  // The order matters. c3 has c1's columns but one more key, c5 has c1's keys but the other kind
  // of insert, and c6 goes to another table. c7 and c8 then repeat the shapes of c2 and c1, to
  // show that a kept text still fits after others came between.
  const QList<Case> cases{
      {"categories", {{"id", "c1"}, {"brand_id", "b1"}}, true, {"brand_id", "id"}, {}},
      {"categories", {{"id", "c2"}, {"brand_id", "b1"}, {"name", "ชา"}}, true, {"brand_id", "id", "name"}, {}},
      {"categories", {{"id", "c3"}, {"brand_id", "b1"}, {"bogus", 1}}, true, {"brand_id", "id"}, {"bogus"}},
      {"categories", {{"id", "c4"}, {"brand_id", "b4"}, {joined, "x"}}, true, {"brand_id", "id"}, {joined}},
      {"categories", {{"id", "c5"}, {"brand_id", "b2"}}, false, {"brand_id", "id"}, {}},
      {"stock_drafts", {{"id", "c6"}}, true, {"id"}, {}},
      {"categories", {{"id", "c7"}, {"brand_id", "b1"}, {"name", "กาแฟ"}}, true, {"brand_id", "id", "name"}, {}},
      {"categories", {{"id", "c8"}, {"brand_id", "b3"}}, true, {"brand_id", "id"}, {}},
  };
  auto job = db->run([cases](Connection& c) {
    QList<qv::db::RowWrite> writes;
    for (const Case& k : cases) {
      if (k.replace) {
        writes << qv::db::insertOrReplace(c, k.table, k.row);
      } else {
        // For the plain insert the key lists are taken from buildInsert(), and insertRow() then
        // writes the row.
        writes << qv::db::buildInsert(c, k.table, k.row, false).keys;
        qv::db::insertRow(c, k.table, k.row);
      }
    }
    return writes;
  });
  const QList<qv::db::RowWrite> writes = qvtest::await(std::move(job));
  ASSERT_EQ(writes.size(), cases.size());
  for (qsizetype i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].row.value("id").toString().toStdString());
    EXPECT_EQ(writes[i].columns, cases[i].columns);
    EXPECT_EQ(writes[i].dropped, cases[i].dropped);
  }
  const auto stored = rawQuery(path(), "SELECT id, brand_id, name FROM categories ORDER BY id");
  // Eight cases, less c6, which went to stock_drafts. The two lists below therefore jump from c5
  // to c7.
  ASSERT_EQ(stored.size(), 7);
  const QStringList brands{"b1", "b1", "b1", "b4", "b2", "b1", "b3"};
  const QStringList names{"", "ชา", "", "", "", "กาแฟ", ""};
  for (qsizetype i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i]["brand_id"].toString(), brands[i]) << i;
    EXPECT_EQ(stored[i]["name"].toString(), names[i]) << i;
  }
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM stock_drafts WHERE id = 'c6'").value(0)["n"], qint64(1));
}

TEST_F(RowWriterTest, InListHasOnePlaceholderPerId) {
  EXPECT_EQ(qv::db::inCondition("id", 3), "\"id\" IN (?, ?, ?)");
  EXPECT_EQ(qv::db::inCondition("id", 1), "\"id\" IN (?)");
  // With no ids the condition is the constant false, so a DELETE built from an empty list removes
  // nothing.
  EXPECT_EQ(qv::db::inCondition("id", 0), "0");
  auto db = openHelperDb();
  rawExec(path(), "INSERT INTO stock_drafts (id) VALUES ('a'), ('b'), ('c'), ('d'), ('x'' OR 1=1 --')");
  // Three of these ids exist and "zz" does not, so four values change three rows. The third id is
  // compared as one whole text; read as SQL, its OR would match every row.
  const QVariantList ids{"a", "c", "x' OR 1=1 --", "zz"};
  const int changed =
      qvtest::await(db->execute("DELETE FROM stock_drafts WHERE " + qv::db::inCondition("id", int(ids.size())), ids));
  EXPECT_EQ(changed, 3);
  const auto left = rawQuery(path(), "SELECT id FROM stock_drafts ORDER BY id");
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left[0]["id"], "b");
  EXPECT_EQ(left[1]["id"], "d");
  // A wrong number of values is refused, not run.
  EXPECT_NE(errorOf(discard(db->execute("DELETE FROM stock_drafts WHERE " + qv::db::inCondition("id", 2), {"b"}))), "");
  // 'b' was the value given to the refused statement and is still there.
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM stock_drafts").value(0)["n"], qint64(2));
}

}  // namespace

// A batch of rows through one statement: each row's values land in their
// own columns also when a key in the middle is not a column, and a row of
// the wrong length or a table that is not there fails instead of shifting.
TEST_F(RowWriterTest, ABatchWritesEachRowsValuesInTheirColumns) {
  auto db = openHelperDb();
  const struct {
    QStringList keys;
    // The values of a row follow the order of keys, including the keys that turn out not to be
    // columns.
    QList<QVariantList> rows;
    QStringList columns, dropped;
  } cases[] = {
      {{"id", "brand_id", "name"}, {{"a1", "b1", "ชา"}, {"a2", "b1", QVariant()}}, {"id", "brand_id", "name"}, {}},
      {{"id", "bogus", "name", "brand_id"},
       {{"a3", 1, "กาแฟ", "b2"}, {"a4", 2, "โกโก้", "b2"}},
       {"id", "name", "brand_id"},
       {"bogus"}},
  };
  for (const auto& k : cases) {
    auto job = db->run([k](Connection& c) {
      // The keys come as a list, so the columns keep the caller's order and are not sorted as with
      // a map. In the second case "bogus" is at index 1, so the values 1 and 2 must be skipped;
      // otherwise a3 would get 1 as its name.
      qv::db::RowBatch batch(c, "categories", k.keys, true);
      for (const QVariantList& r : k.rows) batch.write(r);
      return batch.keys();
    });
    const qv::db::RowWrite keys = qvtest::await(std::move(job));
    EXPECT_EQ(keys.columns, k.columns);
    EXPECT_EQ(keys.dropped, k.dropped);
  }
  const auto stored = rawQuery(path(), "SELECT id, brand_id, name FROM categories ORDER BY id");
  ASSERT_EQ(stored.size(), 4);
  // a2 follows a1 through the same statement, and its null must replace the bound "ชา" instead of
  // leaving it in place.
  EXPECT_EQ(stored[1]["name"], QVariant());
  EXPECT_EQ(stored[2]["name"], "กาแฟ");
  EXPECT_EQ(stored[3]["brand_id"], "b2");
  EXPECT_EQ(stored[3]["name"], "โกโก้");
  // Replace: a row of an id already written takes its place.
  auto again = db->run([](Connection& c) {
    qv::db::RowBatch batch(c, "categories", {"id", "brand_id", "name"}, true);
    batch.write({"a1", "b9", "น้ำ"});
  });
  qvtest::await(std::move(again));
  EXPECT_EQ(rawQuery(path(), "SELECT brand_id FROM categories WHERE id = 'a1'").value(0)["brand_id"], "b9");
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM categories").value(0)["n"], qint64(4));
  auto shortRow = db->run([](Connection& c) {
    qv::db::RowBatch batch(c, "categories", {"id", "brand_id"}, true);
    // One value for two columns.
    batch.write({"a5"});
  });
  EXPECT_NE(errorOf(std::move(shortRow)), "");
  // No row is written here: making the batch is enough to fail when the table does not exist.
  auto noTable = db->run([](Connection& c) { qv::db::RowBatch batch(c, "no_such_table", {"id"}, true); });
  EXPECT_NE(errorOf(std::move(noTable)), "");
  // Neither failed batch left a row, so a5 is not in the table.
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM categories").value(0)["n"], qint64(4));
}
