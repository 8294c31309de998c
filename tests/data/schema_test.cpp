// The schema: a fresh file, upgrades from older files, column checks, delete.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "db_test_util.h"
#include "support/test_support.h"

using namespace dbtest;
using qv::DatabaseHelper;

namespace {

// Every table at the current version: name|type|notnull|default|pk per column.
const QMap<QString, QStringList>& expectedSchema() {
  // For example, "is_available|INTEGER|0|1|0" allows NULL, defaults to 1 and is not part of the
  // key. The last number is the place within the primary key, so discount_products has 1 and 2.
  // Defaults are SQL text, which is why 'none' keeps its quotes. The columns stand in the order of
  // a fresh file, and one test compares that order.
  static const QMap<QString, QStringList> s{
      {"categories", {"id|TEXT|0||1", "brand_id|TEXT|1||0", "name|TEXT|0||0", "sort_order|INTEGER|0||0"}},
      {"products",
       {"id|TEXT|0||1", "category_id|TEXT|0||0", "brand_id|TEXT|1||0", "barcode|TEXT|0||0", "sku|TEXT|0||0",
        "name|TEXT|0||0", "price|REAL|0||0", "price_special|REAL|0||0", "price_jumbo|REAL|0||0", "image_url|TEXT|0||0",
        "local_image_path|TEXT|0||0", "options|TEXT|0||0", "is_available|INTEGER|0|1|0", "is_recommended|INTEGER|0|0|0",
        "item_type|TEXT|0||0", "sort_order|INTEGER|0|0|0", "created_at|TEXT|0||0"}},
      {"discounts",
       {"id|TEXT|0||1", "brand_id|TEXT|1||0", "type|TEXT|0||0", "value|REAL|0||0", "start_date|TEXT|0||0",
        "end_date|TEXT|0||0", "apply_normal|INTEGER|0||0", "apply_special|INTEGER|0||0", "apply_jumbo|INTEGER|0||0",
        "apply_to|TEXT|0||0"}},
      {"discount_products", {"discount_id|TEXT|0||1", "product_id|TEXT|0||2"}},
      {"orders",
       {"id|TEXT|0||1", "brand_id|TEXT|1||0", "table_label|TEXT|0||0", "table_id|TEXT|0||0",
        "table_access_token|TEXT|0||0", "channel|TEXT|0||0", "status|TEXT|0||0", "total_price|REAL|0||0",
        "type|TEXT|0||0", "payment_id|TEXT|0||0", "cancelled_at|TEXT|0||0", "cancelled_by|TEXT|0||0",
        "cancel_reason|TEXT|0||0", "staff_id|TEXT|0||0", "created_at|TEXT|0||0", "updated_at|TEXT|0||0"}},
      {"order_items",
       {"id|TEXT|0||1", "order_id|TEXT|1||0", "product_id|TEXT|0||0", "product_name|TEXT|0||0", "quantity|INTEGER|0||0",
        "price|REAL|0||0", "original_price|REAL|0||0", "discount|REAL|0||0", "variant|TEXT|0||0", "note|TEXT|0||0",
        "toppings_snapshot|TEXT|0||0", "promotion_snapshot|TEXT|0||0", "status|TEXT|0||0", "cancelled_at|TEXT|0||0",
        "cancelled_by|TEXT|0||0", "cancel_reason|TEXT|0||0", "staff_id|TEXT|0||0", "created_at|TEXT|0||0",
        "updated_at|TEXT|0||0"}},
      {"pai_orders",
       {"id|TEXT|0||1", "order_id|TEXT|1||0", "brand_id|TEXT|1||0", "total_amount|REAL|0||0",
        "subtotal_before_vat|REAL|0|0|0", "vat_rate|REAL|0|0|0", "vat_mode|TEXT|0|'none'|0", "vat_amount|REAL|0|0|0",
        "total_with_vat|REAL|0|0|0", "vat_snapshot|TEXT|0||0", "received_amount|REAL|0||0", "change_amount|REAL|0||0",
        "payment_method|TEXT|0||0", "cashier_id|TEXT|0||0", "created_at|TEXT|0||0"}},
      {"sync_queue", {"id|INTEGER|0||1", "type|TEXT|1||0", "payload|TEXT|0||0", "status|TEXT|0|'pending'|0"}},
      {"stock_drafts",
       {"id|TEXT|0||1", "product_id|TEXT|0||0", "barcode|TEXT|0||0", "name|TEXT|0||0", "qty|INTEGER|0||0"}},
      {"stock_adjustment_drafts",
       {"id|TEXT|0||1", "product_id|TEXT|0||0", "barcode|TEXT|0||0", "sku|TEXT|0||0", "name|TEXT|0||0",
        "image_url|TEXT|0||0", "qty|INTEGER|0||0", "type|TEXT|0||0"}},
      {"printer_settings",
       {"brand_id|TEXT|0||1", "ip|TEXT|0||0", "mac|TEXT|0||0", "kitchen_ip|TEXT|0||0", "kitchen_mac|TEXT|0||0",
        "kitchen_paper_size|TEXT|0|'58mm'|0", "bar_ip|TEXT|0||0", "bar_paper_size|TEXT|0|'58mm'|0",
        "bluetooth_paper_size|TEXT|0|''|0", "cashier_print_channel|TEXT|0|'auto'|0", "copies|INTEGER|0|1|0",
        "order_copies|INTEGER|0|1|0", "paper_size|TEXT|0|'58mm'|0", "feed_lines|INTEGER|0|2|0",
        "font_scale|INTEGER|0|100|0", "updated_at|TEXT|0||0"}},
      {"tables",
       {"id|TEXT|0||1", "brand_id|TEXT|1||0", "label|TEXT|0||0", "zone|TEXT|0|'ทั่วไป'|0", "capacity|INTEGER|0|4|0",
        "status|TEXT|0|'available'|0", "access_token|TEXT|0||0", "is_active|INTEGER|0|1|0", "sort_order|INTEGER|0||0",
        "created_at|TEXT|0||0"}},
      {"master_categories",
       {"id|TEXT|0||1", "brand_id|TEXT|1||0", "name|TEXT|1||0", "sort_order|INTEGER|0|0|0", "is_active|INTEGER|0|1|0"}},
      {"ocr_analytics_queue",
       {"id|TEXT|0||1", "payload_json|TEXT|1||0", "image_path|TEXT|0||0", "status|TEXT|0|'pending'|0",
        "retry_count|INTEGER|0|0|0", "created_at|TEXT|1||0"}},
  };
  return s;
}

// Takes its list by value, so the shared expected lists are not reordered.
QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

// Every table holds exactly the expected columns (in any order after ALTERs).
void expectAllColumns(const QString& path) {
  // Compares the complete list of names, so a table too many fails as well as one that is missing.
  // The map's keys are already sorted.
  EXPECT_EQ(tableNames(path), QStringList(expectedSchema().keys()));
  for (auto it = expectedSchema().cbegin(); it != expectedSchema().cend(); ++it)
    EXPECT_EQ(sorted(tableInfo(path, it.key())), sorted(it.value())) << it.key().toStdString();
}

// The cases build an older file with buildFixture() where they need one, open it through the
// helper, and look at the result by path. The upgrade runs while the file is opened, so the
// fixture and any message capture must be ready before openHelperDb().
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDatabase(); }
  void TearDown() override { resetDatabase(); }
  QString path() const { return DatabaseHelper::databasePath(); }
};

TEST_F(SchemaTest, FreshFileHasEveryTableVersionAndWal) {
  // Not even its folder is there (an earlier case of the program made it).
  ASSERT_TRUE(QDir(QFileInfo(path()).absolutePath()).removeRecursively());
  // Makes sure the folder is really gone, since otherwise the open below would not show that the
  // helper creates it.
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));
  openHelperDb();
  EXPECT_TRUE(path().endsWith("/databases/quorvane_offline.db"));
  EXPECT_TRUE(QFileInfo::exists(path()));
  EXPECT_EQ(tableNames(path()).size(), 14);
  for (auto it = expectedSchema().cbegin(); it != expectedSchema().cend(); ++it)
    EXPECT_EQ(tableInfo(path(), it.key()), it.value()) << it.key().toStdString();  // exact order too
  EXPECT_EQ(tableNames(path()), QStringList(expectedSchema().keys()));
  EXPECT_EQ(rawUserVersion(path()), 20);
  // The journal mode is stored in the file, so it can be read by path, unlike the synchronous
  // setting below.
  EXPECT_EQ(rawQuery(path(), "PRAGMA journal_mode").value(0).value("journal_mode").toString(), "wal");
  // synchronous NORMAL is a connection setting: read it on the helper's connection.
  auto db = openHelperDb();
  const auto sync = qvtest::await(db->query("PRAGMA synchronous"));
  EXPECT_EQ(sync.value(0).value("synchronous").toInt(), 1);
}

TEST_F(SchemaTest, SameConnectionForTheWholeRunAndConcurrentOpens) {
  auto& h = DatabaseHelper::instance();
  std::shared_ptr<qv::db::Database> a, b;
  // QCoro tasks start when they are called, so the second request is made before the first is
  // awaited. If each request opened the file for itself, a and b would be different objects.
  auto both = [&]() -> QCoro::Task<> {
    auto ta = h.database();
    auto tb = h.database();
    a = co_await std::move(ta);
    b = co_await std::move(tb);
  };
  qvtest::await(both());
  EXPECT_TRUE(a);
  EXPECT_EQ(a, b);
  // A later request, made when the file is already open, also gets the same connection.
  EXPECT_EQ(openHelperDb(), a);
}

// The version is the number written into the file, and it need not match the tables that the
// fixture script creates.
struct MigrationCase {
  const char* name;
  const char* fixture;
  int version;
};

// Takes over the reset and path() from SchemaTest, so every parameter starts without a file.
class MigrationTest : public SchemaTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(MigrationTest, UpgradesToCurrentKeepingData) {
  buildFixture(GetParam().fixture, path(), GetParam().version);
  // Read before the helper opens the file, and with a fixed list of columns, so that columns added
  // by the upgrade cannot make the two results differ.
  const auto before = rawQuery(path(), "SELECT id, name FROM products ORDER BY id");
  const auto ordersBefore = rawQuery(path(), "SELECT id, brand_id, table_label, status FROM orders ORDER BY id");
  const auto queueBefore = rawQuery(path(), "SELECT id, type, payload FROM sync_queue ORDER BY id");
  MessageCapture capture;
  openHelperDb();
  EXPECT_EQ(rawUserVersion(path()), 20);
  expectAllColumns(path());
  EXPECT_EQ(rawQuery(path(), "SELECT id, name FROM products ORDER BY id"), before);
  EXPECT_EQ(rawQuery(path(), "SELECT id, brand_id, table_label, status FROM orders ORDER BY id"), ordersBefore);
  EXPECT_EQ(rawQuery(path(), "SELECT id, type, payload FROM sync_queue ORDER BY id"), queueBefore);
  // Steps that report a failure and go on would not stop the open, so the log has to be searched
  // for their error line.
  EXPECT_FALSE(capture.contains("Error]:")) << capture.lines().join("\n").toStdString();
  EXPECT_EQ(rawQuery(path(), "PRAGMA journal_mode").value(0).value("journal_mode").toString(), "wal");
}

// The second entry has the tables of version 5 but is marked 1, so the early steps run over tables
// that already exist and must cope with that. The names become part of the test names, where
// googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    OlderFiles, MigrationTest,
    ::testing::Values(MigrationCase{.name = "Version5", .fixture = "schema_v5.sql", .version = 5},
                      MigrationCase{.name = "Version5FileMarkedVersion1", .fixture = "schema_v5.sql", .version = 1},
                      MigrationCase{.name = "Version19", .fixture = "schema_v19.sql", .version = 19}),
    [](const ::testing::TestParamInfo<MigrationCase>& i) { return std::string(i.param.name); });

TEST_F(SchemaTest, Version5PrintsEachLoggedStepAndKeepsRowValues) {
  buildFixture("schema_v5.sql", path(), 5);
  // The upgrade prints its steps during the open, so the capture has to exist first.
  MessageCapture capture;
  openHelperDb();
  for (const char* line :
       {"V5 -> V6", "V10 -> V11", "V11 -> V12", "V12 -> V13", "V13 -> V14", "V16 -> V17", "V17 -> V18"})
    EXPECT_TRUE(capture.contains(QString::fromUtf8(line))) << line;
  // printer_settings was made with paper_size and feed_lines: nothing added, nothing said.
  EXPECT_FALSE(capture.contains("V14 -> V15"));
  EXPECT_FALSE(capture.contains("V15 -> V16"));
  // Old rows get the new columns' defaults.
  const auto pay = rawQuery(path(), "SELECT vat_mode, vat_rate, total_amount FROM pai_orders WHERE id = 'pay1'");
  ASSERT_EQ(pay.size(), 1);
  // The row pay1 was written before vat_mode existed and takes the column's default, while its
  // total_amount of 90 stays.
  EXPECT_EQ(pay[0].value("vat_mode").toString(), "none");
  EXPECT_EQ(pay[0].value("total_amount").toDouble(), 90.0);
  const auto prod = rawQuery(path(), "SELECT sort_order, is_recommended FROM products WHERE id = 'p1'");
  EXPECT_EQ(prod.value(0).value("sort_order").toInt(), 0);
  EXPECT_EQ(prod.value(0).value("is_recommended").toInt(), 0);
}

TEST_F(SchemaTest, Version19GainsOnlyTheAnalyticsQueue) {
  buildFixture("schema_v19.sql", path(), 19);
  // Compared below without sorting, so even a changed column order in products would be noticed.
  const QStringList productsBefore = tableInfo(path(), "products");
  MessageCapture capture;
  openHelperDb();
  EXPECT_TRUE(tableNames(path()).contains("ocr_analytics_queue"));
  EXPECT_EQ(tableInfo(path(), "products"), productsBefore);
  // The way from 19 to 20 prints nothing, so a line with this tag would mean that an older step
  // ran again.
  EXPECT_FALSE(capture.contains("[SQLite Migration]"));
  EXPECT_EQ(rawQuery(path(), "SELECT kitchen_mac FROM printer_settings").value(0).value("kitchen_mac"), "AA:BB");
}

TEST_F(SchemaTest, CurrentVersionRunsNoUpgrade) {
  // A version-20 file that lacks a table: opening it must not touch the schema.
  buildFixture("schema_v19.sql", path(), 20);
  const QStringList tablesBefore = tableNames(path());
  openHelperDb();
  EXPECT_EQ(tableNames(path()), tablesBefore);
  // Checks the fixture itself: if it already had this table, an unwanted upgrade could go
  // unnoticed here.
  EXPECT_FALSE(tablesBefore.contains("ocr_analytics_queue"));
  EXPECT_EQ(rawUserVersion(path()), 20);
  // Write-ahead logging is expected after an open that ran no upgrade too.
  EXPECT_EQ(rawQuery(path(), "PRAGMA journal_mode").value(0).value("journal_mode").toString(), "wal");
}

TEST_F(SchemaTest, NewerFileKeepsItsTablesAndIsMarkedCurrent) {
  // 21 is above the current 20. The open lowers the mark to 20 but must neither drop nor rebuild a
  // table.
  buildFixture("schema_v19.sql", path(), 21);
  rawExec(path(), "CREATE TABLE from_the_future (x TEXT); INSERT INTO from_the_future VALUES ('kept');");
  const QStringList tablesBefore = tableNames(path());
  openHelperDb();
  EXPECT_EQ(rawUserVersion(path()), 20);
  EXPECT_EQ(tableNames(path()), tablesBefore);
  EXPECT_EQ(rawQuery(path(), "SELECT x FROM from_the_future").value(0).value("x"), "kept");
}

TEST_F(SchemaTest, ExistingColumnMakesLoggedStepReportAndGoOn) {
  buildFixture("schema_v5.sql", path(), 5);
  // Both already there: the first logged step and the cancel step fail on them.
  rawExec(path(),
          "ALTER TABLE order_items ADD COLUMN updated_at TEXT; ALTER TABLE orders ADD COLUMN cancelled_at TEXT;");
  MessageCapture capture;
  openHelperDb();
  EXPECT_TRUE(capture.contains("⚠️ [SQLite Migration Error]:"));
  // The step's own line is missing because it failed before it got that far.
  EXPECT_FALSE(capture.contains("V5 -> V6"));
  // The file counts as current although one step was cut short, so a later open runs no upgrade
  // and does not add the missing columns.
  EXPECT_EQ(rawUserVersion(path()), 20);
  // The cancel step stopped at its first statement; its later columns are lost
  // as the upgrade prescribes, everything after it went on.
  const QStringList orders = tableInfo(path(), "orders");
  EXPECT_TRUE(orders.contains("cancelled_at|TEXT|0||0"));
  EXPECT_FALSE(orders.join(",").contains("cancelled_by"));
  EXPECT_TRUE(tableNames(path()).contains("ocr_analytics_queue"));
  // This column comes from a later step than the two that failed, and shows that the upgrade went
  // on.
  EXPECT_TRUE(tableInfo(path(), "order_items").contains("staff_id|TEXT|0||0"));
}

TEST_F(SchemaTest, FailedUnguardedStepRollsBackAndNextOpenRetries) {
  buildFixture("schema_v5.sql", path(), 5);
  // "orders" as a view makes the unguarded order token step fail.
  rawExec(path(), "DROP TABLE orders; CREATE VIEW orders AS SELECT 'o1' AS id;");
  // A failure in an unguarded step has to reach the caller of database(), in contrast to the
  // logged steps, which only print it.
  const QString err = errorOf([]() -> QCoro::Task<> { co_await DatabaseHelper::instance().database(); }());
  EXPECT_FALSE(err.isEmpty());
  // The mark stays at 5 because the steps and the new version count as one unit. Were it moved up,
  // the next open would skip steps whose changes had been undone.
  EXPECT_EQ(rawUserVersion(path()), 5);
  EXPECT_FALSE(tableInfo(path(), "order_items").join(",").contains("updated_at"));  // step 6 rolled back
  EXPECT_FALSE(tableNames(path()).contains("stock_adjustment_drafts"));             // step 7 rolled back
  // Puts a real orders table back, without the columns that the upgrade adds, so the cause of the
  // failure is gone and the steps have their work to do again.
  rawExec(path(),
          "DROP VIEW orders; CREATE TABLE orders (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
          "table_label TEXT, status TEXT, total_price REAL, type TEXT, payment_id TEXT, staff_id TEXT, "
          "created_at TEXT, updated_at TEXT);");
  // The same helper instance is asked again, so it must not hold on to the failed open as its
  // answer.
  openHelperDb();
  EXPECT_EQ(rawUserVersion(path()), 20);
  expectAllColumns(path());
}

TEST_F(SchemaTest, ColumnChecksAreIdempotent) {
  buildFixture("schema_v5.sql", path(), 20);  // old tables, marked current: no upgrade
  auto& h = DatabaseHelper::instance();
  // Kept as functions and not as tasks, because each check has to be started twice. They refer to
  // h, which lives to the end of the test.
  const std::vector<std::function<QCoro::Task<>()>> checks{[&] { return h.ensureTablesTable(); },
                                                           [&] { return h.ensureProductOptionsColumn(); },
                                                           [&] { return h.ensureOrderItemStaffIdColumn(); },
                                                           [&] { return h.ensureOrderItemToppingsColumn(); },
                                                           [&] { return h.ensureOrderTokenColumns(); },
                                                           [&] { return h.ensurePaiOrderVatColumns(); },
                                                           [&] { return h.ensureStockAdjustmentDraftsTable(); },
                                                           [&] { return h.ensurePrinterSettingsTable(); }};
  for (const auto& check : checks) qvtest::await(check());
  QMap<QString, QStringList> once;
  for (const QString& t : tableNames(path())) once.insert(t, tableInfo(path(), t));
  // The first round must really have changed the old tables. Without these lines, checks that do
  // nothing would pass the comparison at the end.
  EXPECT_TRUE(once.value("orders").join(",").contains("table_access_token"));
  EXPECT_TRUE(once.value("pai_orders").contains("vat_mode|TEXT|0|'none'|0"));
  EXPECT_TRUE(once.value("products").contains("is_recommended|INTEGER|0|0|0"));
  // This column is not in expectedSchema(), so a file that has been through this check no longer
  // matches expectAllColumns().
  EXPECT_TRUE(once.value("printer_settings").contains("windows_printer_name|TEXT|0|''|0"));
  EXPECT_TRUE(once.contains("stock_adjustment_drafts"));
  EXPECT_TRUE(once.contains("master_categories"));
  // SQLite refuses to add a column that exists, so the second round succeeds only if each check
  // looks before it alters.
  for (const auto& check : checks) EXPECT_EQ(errorOf(check()), "");
  QMap<QString, QStringList> twice;
  for (const QString& t : tableNames(path())) twice.insert(t, tableInfo(path(), t));
  // Includes the order of the columns, so a table that was rebuilt differently would show.
  EXPECT_EQ(once, twice);
}

TEST_F(SchemaTest, DeleteRemovesCompanionsAndNextOpenIsEmpty) {
  auto db = openHelperDb();
  // A write makes sure the -wal file exists, so that its removal can be tested.
  qvtest::await(db->execute("INSERT INTO categories (id, brand_id, name) VALUES (?, ?, ?)", {"c1", "b1", "x"}));
  EXPECT_TRUE(QFileInfo::exists(path() + "-wal"));
  QFile journal(path() + "-journal");  // a left-over rollback journal goes too
  ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
  journal.close();
  qvtest::await(DatabaseHelper::instance().deleteLocalDatabase());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    EXPECT_FALSE(QFileInfo::exists(path() + suffix)) << suffix;
  // The test still holds the old connection, and the delete has closed it rather than waited for
  // it to be released.
  EXPECT_TRUE(db->isClosed());
  auto fresh = openHelperDb();
  // db is still held here, so the new object cannot have the same address by chance.
  EXPECT_NE(fresh, db);
  EXPECT_EQ(rawUserVersion(path()), 20);
  EXPECT_EQ(rawQuery(path(), "SELECT COUNT(*) AS n FROM categories").value(0).value("n").toInt(), 0);
  expectAllColumns(path());
}

// Joins the open of the file (its answer comes on a later turn of the event
// loop), then reads; counts the query as ended either way.
QCoro::Task<> joinOpenAndQuery(QString file, std::shared_ptr<int> answered, std::shared_ptr<int> refused) {
  try {
    auto opening = qv::db::Database::open(file, {});
    // The local pointer keeps the connection object alive while its query is on the way, even
    // after the test has let go of its own.
    std::shared_ptr<qv::db::Database> db = co_await std::move(opening);
    auto reading = db->query(QStringLiteral("SELECT 1 AS one"));
    co_await std::move(reading);
    ++*answered;
  } catch (const std::exception&) {
    // Each call raises exactly one of the two counters, and that is what the test waits for.
    ++*refused;  // the database closed under it
  }
}

// Queries on their way when the file is deleted (a sign-out that deletes
// this device's data while a screen still reads): each one ends, with its
// answer or the closed database's error, and none waits for ever.
TEST(DatabaseFile, QueriesOnTheirWayWhenItIsDeletedAllEnd) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("deleted.db"));
  // Where the delete falls among the opens and queries can differ from round to round, so the case
  // is repeated.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto db = qvtest::await(qv::db::Database::open(file, {}));
    // Shared, because a failed ASSERT leaves the test while detached coroutines may still be
    // running and counting.
    auto answered = std::make_shared<int>(0), refused = std::make_shared<int>(0);
    for (int i = 0; i < 10; ++i) qv::startDetached(joinOpenAndQuery(file, answered, refused));
    auto deleted = std::make_shared<bool>(false);
    // The lambda is a temporary and gone once this statement ends, while its coroutine may still
    // run. File and flag are therefore parameters, which are copied into the coroutine, and not
    // captures, which would go with the lambda.
    qv::startDetached([](QString f, std::shared_ptr<bool> done) -> QCoro::Task<> {
      auto deleting = qv::db::Database::deleteDatabase(f);
      co_await std::move(deleting);
      *done = true;
    }(file, deleted));
    // Lets go of the test's own handle, so it plays no part in how the queries end.
    db.reset();
    // The split does not matter: 7 answered and 3 refused is as good as 10 and 0. A sum that stays
    // at 9 means that one query never ended.
    ASSERT_TRUE(qvtest::waitUntil([&] { return *answered + *refused == 10 && *deleted; }, 10000))
        << *answered << " answered, " << *refused << " refused of 10";
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  // The file opens again and answers.
  auto again = qvtest::await(qv::db::Database::open(file, {}));
  // The many deletes must leave nothing behind that would refuse a later open of the same path.
  EXPECT_EQ(qvtest::await(again->query(QStringLiteral("SELECT 1 AS one"))).value(0).value("one").toInt(), 1);
}

// Sets the flag after success and after failure alike, since the test asks only that the open
// ends. The opened connection is not kept.
QCoro::Task<> openWhileDeleting(QString file, std::shared_ptr<bool> ended) {
  try {
    auto opening = qv::db::Database::open(file, {});
    co_await std::move(opening);
  } catch (const std::exception&) {
    // Closed by the delete before it was open: as good as gone.
  }
  *ended = true;
}

// An open that starts while the delete closes the file's connection goes
// with it: the next open writes to a file on disk, not to the one removed.
TEST(DatabaseFile, AnOpenDuringTheDeleteGoesWithIt) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("reopened.db"));
  auto db = qvtest::await(qv::db::Database::open(file, {}));
  // Leaves a trace in the first file, so the last check can tell a new file from the old one.
  qvtest::await(db->execute(QStringLiteral("CREATE TABLE old_rows (x)")));
  auto deleted = std::make_shared<bool>(false), opened = std::make_shared<bool>(false);
  qv::startDetached([](QString f, std::shared_ptr<bool> done) -> QCoro::Task<> {
    auto deleting = qv::db::Database::deleteDatabase(f);
    co_await std::move(deleting);
    *done = true;
  }(file, deleted));
  // Started after the delete, and the order matters: tasks run at once up to their first wait, so
  // this open meets a delete that has already begun.
  qv::startDetached(openWhileDeleting(file, opened));
  db.reset();
  ASSERT_TRUE(qvtest::waitUntil([&] { return *deleted && *opened; }, 10000));
  // Had the open made the file again after the delete, it would still be here.
  EXPECT_FALSE(QFileInfo::exists(file));

  auto next = qvtest::await(qv::db::Database::open(file, {}));
  qvtest::await(next->execute(QStringLiteral("CREATE TABLE new_rows (x)")));
  qvtest::await(next->execute(QStringLiteral("INSERT INTO new_rows VALUES (1)")));
  ASSERT_TRUE(QFileInfo::exists(file));
  // Read by path and not through next: rows written to a file already removed from the folder
  // would not be found this way.
  EXPECT_EQ(rawQuery(file, "SELECT COUNT(*) AS n FROM new_rows").value(0).value("n").toInt(), 1);
  // old_rows is missing, so the file was made anew and the old one did not come back.
  EXPECT_EQ(tableNames(file), QStringList{"new_rows"});
}

}  // namespace
