/*
 * Opens the app's local SQLite file, brings its schema up to date and stores printer settings and
 * the receipt-scan queue in it. A call to database() returns the cached handle or opens the file,
 * where the configure, create and upgrade callbacks do the schema work. The other coroutines await
 * that handle and queue their SQL as one job or transaction. Many jobs run an ensure or create
 * step first, so they do not depend on an upgrade step having succeeded. The static functions
 * taking a Connection work inside such a job; the overloads without one queue it.
 */
#include "core/start_detached.h"
#include "data/database_helper.h"

#include <QDebug>
#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <exception>

#include "data/row_writer.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "data/data_log.h"

namespace qv {

using db::Connection;

// The one handle that callers share. database() fills it and deleteLocalDatabase() empties it; a
// closed handle left here is replaced at the next call.
std::shared_ptr<db::Database> DatabaseHelper::cachedDatabase;

namespace {

const char* const kFileName = "quorvane_offline.db";

// Plain CREATE TABLE: only a fresh file runs these.
const char* const kCreateCategories =
    "CREATE TABLE categories (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, name TEXT, sort_order INTEGER)";
// createDB does not run the upgrade steps, so columns that those steps add to old files, such as
// options, local_image_path and sort_order, must stand here too.
const char* const kCreateProducts =
    "CREATE TABLE products (id TEXT PRIMARY KEY, category_id TEXT, brand_id TEXT NOT NULL, barcode TEXT, "
    "sku TEXT, name TEXT, price REAL, price_special REAL, price_jumbo REAL, image_url TEXT, "
    "local_image_path TEXT, options TEXT, is_available INTEGER DEFAULT 1, is_recommended INTEGER DEFAULT 0, "
    "item_type TEXT, sort_order INTEGER DEFAULT 0, created_at TEXT)";
const char* const kCreateDiscounts =
    "CREATE TABLE discounts (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, type TEXT, value REAL, "
    "start_date TEXT, end_date TEXT, apply_normal INTEGER, apply_special INTEGER, apply_jumbo INTEGER, "
    "apply_to TEXT)";
const char* const kCreateDiscountProducts =
    "CREATE TABLE discount_products (discount_id TEXT, product_id TEXT, PRIMARY KEY (discount_id, product_id))";
// The sent_at column is not part of this statement; ensureOrderSentColumn adds it where it is
// missing.
const char* const kCreateOrders =
    "CREATE TABLE orders (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, table_label TEXT, table_id TEXT, "
    "table_access_token TEXT, channel TEXT, status TEXT, total_price REAL, type TEXT, payment_id TEXT, "
    "cancelled_at TEXT, cancelled_by TEXT, cancel_reason TEXT, staff_id TEXT, created_at TEXT, updated_at TEXT)";
// Three more columns come from the checks further down and not from here: is_local, cloud_qty and
// line_position.
const char* const kCreateOrderItems =
    "CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, product_id TEXT, product_name TEXT, "
    "quantity INTEGER, price REAL, original_price REAL, discount REAL, variant TEXT, note TEXT, "
    "toppings_snapshot TEXT, promotion_snapshot TEXT, status TEXT, cancelled_at TEXT, cancelled_by TEXT, "
    "cancel_reason TEXT, staff_id TEXT, created_at TEXT, updated_at TEXT)";
// The VAT columns and their defaults repeat those in ensurePaiOrderVatColumns, so a fresh file and
// an upgraded one read alike. A change to one belongs in the other.
const char* const kCreatePaiOrders =
    "CREATE TABLE pai_orders (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, brand_id TEXT NOT NULL, "
    "total_amount REAL, subtotal_before_vat REAL DEFAULT 0, vat_rate REAL DEFAULT 0, "
    "vat_mode TEXT DEFAULT 'none', vat_amount REAL DEFAULT 0, total_with_vat REAL DEFAULT 0, "
    "vat_snapshot TEXT, received_amount REAL, change_amount REAL, payment_method TEXT, cashier_id TEXT, "
    "created_at TEXT)";
// With AUTOINCREMENT SQLite does not hand out the id of a deleted row again, so a higher id means
// a later entry.
const char* const kCreateSyncQueue =
    "CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL, payload TEXT, "
    "status TEXT DEFAULT 'pending')";
const char* const kCreateStockDrafts =
    "CREATE TABLE stock_drafts (id TEXT PRIMARY KEY, product_id TEXT, barcode TEXT, name TEXT, qty INTEGER)";

// CREATE TABLE IF NOT EXISTS: shared by the create, the upgrade and the checks.
const char* const kCreateStockAdjustmentDrafts =
    "CREATE TABLE IF NOT EXISTS stock_adjustment_drafts (id TEXT PRIMARY KEY, product_id TEXT, barcode TEXT, "
    "sku TEXT, name TEXT, image_url TEXT, qty INTEGER, type TEXT)";
// The windows_printer_name column is missing here on purpose of use: ensurePrinterSettingsTable
// adds it, and must run before a merged row is written.
const char* const kCreatePrinterSettings =
    "CREATE TABLE IF NOT EXISTS printer_settings (brand_id TEXT PRIMARY KEY, ip TEXT, mac TEXT, kitchen_ip TEXT, "
    "kitchen_mac TEXT, kitchen_paper_size TEXT DEFAULT '58mm', bar_ip TEXT, bar_paper_size TEXT DEFAULT '58mm', "
    "bluetooth_paper_size TEXT DEFAULT '', cashier_print_channel TEXT DEFAULT 'auto', copies INTEGER DEFAULT 1, "
    "order_copies INTEGER DEFAULT 1, paper_size TEXT DEFAULT '58mm', feed_lines INTEGER DEFAULT 2, "
    "font_scale INTEGER DEFAULT 100, updated_at TEXT)";
const char* const kCreateTables =
    "CREATE TABLE IF NOT EXISTS tables (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, label TEXT, "
    "zone TEXT DEFAULT 'ทั่วไป', capacity INTEGER DEFAULT 4, status TEXT DEFAULT 'available', "
    "access_token TEXT, is_active INTEGER DEFAULT 1, sort_order INTEGER, created_at TEXT)";
const char* const kCreateMasterCategories =
    "CREATE TABLE IF NOT EXISTS master_categories (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
    "name TEXT NOT NULL, sort_order INTEGER DEFAULT 0, is_active INTEGER DEFAULT 1)";
const char* const kCreateOcrAnalyticsQueue =
    "CREATE TABLE IF NOT EXISTS ocr_analytics_queue (id TEXT PRIMARY KEY, payload_json TEXT NOT NULL, "
    "image_path TEXT, status TEXT DEFAULT 'pending', retry_count INTEGER DEFAULT 0, created_at TEXT NOT NULL)";

// The names of a table's columns, read once per check.
QSet<QString> columnSet(Connection& c, const QString& table) {
  const QStringList& cols = c.columns(table);
  return QSet<QString>(cols.begin(), cols.end());
}

// Adds each (column, statement) whose column is missing, in order.
void addMissing(Connection& c, const QString& table, std::initializer_list<std::pair<const char*, const char*>> adds) {
  // The names are read once, before the first ALTER, so a column may stand only once in a list. An
  // error in one statement leaves the function at once and the columns after it are not tried.
  const QSet<QString> have = columnSet(c, table);
  for (const auto& [column, sql] : adds)
    if (!have.contains(QLatin1String(column))) c.execute(QString::fromUtf8(sql));
}

void debugLine(const QString& line) { qCDebug(qv::lcData).noquote() << line; }

// A step that prints its success line and, on an error, its error line and
// lets the upgrade go on.
template <typename F>
void loggedStep(F step, const char* okLine, const char* errorLine) {
  try {
    // A step that returns false had nothing to do and leaves no line in the log.
    if (step()) debugLine(QString::fromUtf8(okLine));
  } catch (...) {
    qCWarning(qv::lcData).noquote() << QString::fromUtf8(errorLine) + QLatin1Char(' ') +
                                           exceptionText(std::current_exception());
  }
}

// A step that always does its work: logged as done unless it throws.
template <typename F>
void loggedRun(F step, const char* okLine, const char* errorLine) {
  loggedStep(
      [&] {
        step();
        return true;
      },
      okLine, errorLine);
}

// An error ends the whole step, not just the failing statement: if the first of two ALTERs throws,
// the second is not run.
template <typename F>
void silentStep(F step) {
  try {
    step();
  } catch (...) {
    // Silent by name: a step that fails where its work is already done (a column that exists).
  }
}

// UTC with milliseconds, in a fixed layout, so stored times compare correctly as text.
QString nowIso() { return qv::nowUtc().toString(Qt::ISODateWithMs); }

}  // namespace

// Built at the first call; C++ guarantees that a local static is initialised once, even if threads
// arrive together.
DatabaseHelper& DatabaseHelper::instance() {
  static DatabaseHelper helper;
  return helper;
}

// Only puts the path together and creates no folder. Opening and deleting both use it, so they
// mean the same file.
QString DatabaseHelper::databasePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  return QDir(base).absoluteFilePath(QStringLiteral("databases/") + QLatin1String(kFileName));
}

// ------------------------------------------------------------------- open

QCoro::Task<std::shared_ptr<db::Database>> DatabaseHelper::database() {
  // A closed handle counts as none, otherwise callers would queue jobs on a database that no
  // longer takes them.
  if (cachedDatabase && !cachedDatabase->isClosed()) co_return cachedDatabase;
  auto opened = co_await initDB();
  cachedDatabase = opened;
  co_return opened;
}

// Opens the file without touching the cache; storing the handle is left to database().
// kSchemaVersion has to rise with each new step in upgradeDB, or files already at the current
// version would not get it.
QCoro::Task<std::shared_ptr<db::Database>> DatabaseHelper::initDB() {
  db::OpenOptions options;
  options.version = kSchemaVersion;
  options.onConfigure = &DatabaseHelper::configureDB;
  options.onCreate = &DatabaseHelper::createDB;
  options.onUpgrade = &DatabaseHelper::upgradeDB;
  // A newer file keeps its tables; the open marks it with our version.
  auto job = db::Database::open(databasePath(), std::move(options));
  co_return co_await std::move(job);
}

void DatabaseHelper::configureDB(Connection& c) {
  try {
    c.query(QStringLiteral("PRAGMA journal_mode = WAL;"));
    // In WAL mode this setting skips the sync at each commit: a power cut can lose the last
    // commits but does not corrupt the file.
    c.query(QStringLiteral("PRAGMA synchronous = NORMAL;"));
  } catch (...) {
    // The database works without these settings, only slower.
  }
}

// The nine statements in the loop are plain CREATE TABLE and throw if the table exists, so this
// suits an empty file only. The version argument is not needed, as the newest schema is built
// directly.
void DatabaseHelper::createDB(Connection& c, int) {
  for (const char* sql : {kCreateCategories, kCreateProducts, kCreateDiscounts, kCreateDiscountProducts, kCreateOrders,
                          kCreateOrderItems, kCreatePaiOrders, kCreateSyncQueue, kCreateStockDrafts})
    c.execute(QString::fromUtf8(sql));
  // These makers are shared with upgradeDB, so both paths get the same definitions.
  createStockAdjustmentDraftsTable(c);
  createPrinterSettingsTable(c);
  createTablesTable(c);
  createOcrAnalyticsQueueTable(c);
}

// Each step compares with the version the file came from, so a file runs all steps above its own
// version in rising order: one at 12 skips the steps up to 12 and runs 13 to 20. Logged and silent
// steps swallow their errors and the upgrade goes on. The table makers and ensureOrderTokenColumns
// are called bare, so an error there leaves the function.
void DatabaseHelper::upgradeDB(Connection& c, int oldVersion, int) {
  const auto exec = [&c](const char* sql) { c.execute(QString::fromUtf8(sql)); };
  if (oldVersion < 6)
    loggedRun([&] { exec("ALTER TABLE order_items ADD COLUMN updated_at TEXT;"); },
              "✨ [SQLite Migration] อัปเกรด V5 -> V6: เติมคอลัมน์ updated_at สำเร็จ!", "⚠️ [SQLite Migration Error]:");
  if (oldVersion < 7) createStockAdjustmentDraftsTable(c);
  if (oldVersion < 8) createPrinterSettingsTable(c);
  if (oldVersion < 9) ensureOrderTokenColumns(c);
  // Silent, so a file that already has the column passes this step.
  if (oldVersion < 10) silentStep([&] { exec("ALTER TABLE products ADD COLUMN local_image_path TEXT;"); });
  if (oldVersion < 11)
    loggedRun(
        [&] {
          exec("ALTER TABLE orders ADD COLUMN cancelled_at TEXT;");
          exec("ALTER TABLE orders ADD COLUMN cancelled_by TEXT;");
          exec("ALTER TABLE orders ADD COLUMN cancel_reason TEXT;");
        },
        "✨ [SQLite Migration] อัปเกรด V10 -> V11: เติมคอลัมน์การยกเลิกใน orders สำเร็จ!", "⚠️ [SQLite Migration Error]:");
  if (oldVersion < 12)
    loggedRun([&] { ensurePaiOrderVatColumns(c); },
              "✨ [SQLite Migration] V11 -> V12: เพิ่มคอลัมน์ VAT ใน pai_orders สำเร็จ!",
              "⚠️ [SQLite Migration VAT Error]:");
  if (oldVersion < 13)
    loggedRun([&] { ensureProductOptionsColumn(c); },
              "✨ [SQLite Migration] V12 -> V13: เพิ่มคอลัมน์ options ใน products สำเร็จ!",
              "⚠️ [SQLite Migration Product Options Error]:");
  if (oldVersion < 14)
    loggedRun(
        [&] {
          ensureOrderItemToppingsColumn(c);
          ensureOrderItemStaffIdColumn(c);
        },
        "✨ [SQLite Migration] V13 -> V14: เพิ่มคอลัมน์ toppings_snapshot ใน order_items สำเร็จ!",
        "⚠️ [SQLite Migration Order Item Toppings Error]:");
  // Steps 15 to 18 add one column each when it is missing and say so only then.
  struct AddedColumn {
    int version;
    // The table name goes into the SQL and the success line, while the label appears only in the
    // error line.
    const char *table, *label, *column, *type;
  };
  // A row holds all a step needs. The one for 16 logs V15 -> V16 and runs ALTER TABLE
  // printer_settings ADD COLUMN feed_lines INTEGER DEFAULT 2.
  static const AddedColumn kAddedColumns[] = {
      {15, "printer_settings", "Printer Settings", "paper_size", "TEXT DEFAULT '58mm'"},
      {16, "printer_settings", "Printer Settings", "feed_lines", "INTEGER DEFAULT 2"},
      {17, "products", "products", "created_at", "TEXT"},
      {18, "products", "products", "sort_order", "INTEGER DEFAULT 0"},
  };
  for (const AddedColumn& added : kAddedColumns) {
    if (oldVersion >= added.version) continue;
    const QString table = QString::fromUtf8(added.table), column = QString::fromUtf8(added.column);
    // The first two arg calls fill %1 and %2 with the versions, the last fills %3 and %4 together.
    // Both byte arrays are named variables because loggedStep gets bare pointers into them, which
    // must stay valid until it returns.
    const QByteArray done = QStringLiteral("✨ [SQLite Migration] V%1 -> V%2: เพิ่มคอลัมน์ %3 ใน %4 สำเร็จ!")
                                .arg(added.version - 1)
                                .arg(added.version)
                                .arg(column, table)
                                .toUtf8();
    const QByteArray failed =
        QStringLiteral("⚠️ [SQLite Migration %1 %2 Error]:").arg(QString::fromUtf8(added.label), column).toUtf8();
    loggedStep(
        [&] {
          // The column can be there already: for a file at version 7 without printer settings,
          // step 8 has just created that table with paper_size and feed_lines, so steps 15 and 16
          // find nothing to add.
          if (c.hasColumn(table, column)) return false;
          c.execute(
              QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, QString::fromUtf8(added.type)));
          return true;
        },
        done.constData(), failed.constData());
  }
  if (oldVersion < 19) {
    createTablesTable(c);
    // Step 18 has usually added sort_order by now; this looks again and adds is_recommended as
    // well.
    ensureProductMenuColumns(c);
  }
  if (oldVersion < 20) createOcrAnalyticsQueueTable(c);
}

// ------------------------------------------------------------ table makers

void DatabaseHelper::createTablesTable(Connection& c) {
  // One call makes two tables, so whoever ensures the tables table gets master_categories too.
  c.execute(QString::fromUtf8(kCreateTables));
  c.execute(QString::fromUtf8(kCreateMasterCategories));
}

void DatabaseHelper::createPrinterSettingsTable(Connection& c) { c.execute(QString::fromUtf8(kCreatePrinterSettings)); }

void DatabaseHelper::createStockAdjustmentDraftsTable(Connection& c) {
  c.execute(QString::fromUtf8(kCreateStockAdjustmentDrafts));
}

void DatabaseHelper::createOcrAnalyticsQueueTable(Connection& c) {
  c.execute(QString::fromUtf8(kCreateOcrAnalyticsQueue));
}

void DatabaseHelper::ensureTablesColumns(Connection& c) {
  // Errors stay inside, so ensureTablesTable goes on to the product columns whatever happens here.
  silentStep([&] {
    addMissing(c, QStringLiteral("tables"),
               {{"zone", "ALTER TABLE tables ADD COLUMN zone TEXT DEFAULT 'ทั่วไป';"},
                {"sort_order", "ALTER TABLE tables ADD COLUMN sort_order INTEGER;"}});
  });
}

void DatabaseHelper::ensureProductMenuColumns(Connection& c) {
  silentStep([&] {
    addMissing(c, QStringLiteral("products"),
               {{"sort_order", "ALTER TABLE products ADD COLUMN sort_order INTEGER DEFAULT 0;"},
                {"is_recommended", "ALTER TABLE products ADD COLUMN is_recommended INTEGER DEFAULT 0;"}});
  });
}

// ---------------------------------------------------------- column checks

void DatabaseHelper::ensureTablesTable(Connection& c) {
  // The order matters: ALTER TABLE needs the table to exist. A table created just now already has
  // both columns, and the second call adds nothing to it.
  createTablesTable(c);
  ensureTablesColumns(c);
  ensureProductMenuColumns(c);
}

// Unlike the menu columns this check is not silent: an error reaches the caller, which in
// upgradeDB is a step that logs it.
void DatabaseHelper::ensureProductOptionsColumn(Connection& c) {
  addMissing(c, QStringLiteral("products"), {{"options", "ALTER TABLE products ADD COLUMN options TEXT;"}});
}

void DatabaseHelper::ensureOrderItemStaffIdColumn(Connection& c) {
  addMissing(c, QStringLiteral("order_items"), {{"staff_id", "ALTER TABLE order_items ADD COLUMN staff_id TEXT;"}});
}

void DatabaseHelper::ensureOrderItemToppingsColumn(Connection& c) {
  addMissing(c, QStringLiteral("order_items"),
             {{"toppings_snapshot", "ALTER TABLE order_items ADD COLUMN toppings_snapshot TEXT;"}});
}

// The columns are checked one by one, so a table that has only some of them gets just the rest.
void DatabaseHelper::ensureOrderTokenColumns(Connection& c) {
  addMissing(c, QStringLiteral("orders"),
             {{"table_id", "ALTER TABLE orders ADD COLUMN table_id TEXT;"},
              {"table_access_token", "ALTER TABLE orders ADD COLUMN table_access_token TEXT;"},
              {"channel", "ALTER TABLE orders ADD COLUMN channel TEXT;"}});
}

void DatabaseHelper::ensureOrderSentColumn(Connection& c) {
  // This guard makes the UPDATE below a one-time act. Run again, it would fill sent_at on orders
  // stored since then and wipe out the difference between them and the older ones.
  if (columnSet(c, QStringLiteral("orders")).contains(QStringLiteral("sent_at"))) return;
  c.execute(QStringLiteral("ALTER TABLE orders ADD COLUMN sent_at TEXT;"));
  // Drops the column names kept for this connection, so that later checks and writes see sent_at.
  c.forgetColumns();
  // Nothing tells whether an existing row ever reached the backend; they keep
  // being treated as they were before the column.
  c.execute(QStringLiteral("UPDATE orders SET sent_at = COALESCE(updated_at, created_at, '')"));
}

// Neither column has a default, so rows already stored read NULL in both, which keeps them apart
// from rows written with a value.
void DatabaseHelper::ensureOrderItemLocalColumns(Connection& c) {
  addMissing(c, QStringLiteral("order_items"),
             {{"is_local", "ALTER TABLE order_items ADD COLUMN is_local INTEGER;"},
              {"cloud_qty", "ALTER TABLE order_items ADD COLUMN cloud_qty INTEGER;"}});
}

// Gives each line of an order its place, counted from 0. The place is the number of lines of the
// same order that came before it, by created_at and then by rowid. Three lines stored at times
// 10:00, 10:00 and 10:05 get 0, 1 and 2.
void DatabaseHelper::ensureOrderItemPositionColumn(Connection& c) {
  // Existing places are left alone; a second numbering would overwrite any set since.
  if (columnSet(c, QStringLiteral("order_items")).contains(QStringLiteral("line_position"))) return;
  // The column and the places of the rows already there go together.
  c.execute(QStringLiteral("SAVEPOINT add_line_position"));
  try {
    c.execute(QStringLiteral("ALTER TABLE order_items ADD COLUMN line_position INTEGER;"));
    // The count reads only order_id, created_at and rowid, none of which this UPDATE changes, so
    // rows already numbered do not disturb the others. COALESCE puts lines without a time first
    // instead of letting NULL make the comparison unknown.
    c.execute(
        QStringLiteral("UPDATE order_items SET line_position = (SELECT COUNT(*) FROM order_items AS earlier "
                       "WHERE earlier.order_id = order_items.order_id AND "
                       "(COALESCE(earlier.created_at, '') < COALESCE(order_items.created_at, '') OR "
                       "(COALESCE(earlier.created_at, '') = COALESCE(order_items.created_at, '') AND "
                       "earlier.rowid < order_items.rowid)))"));
    c.execute(QStringLiteral("RELEASE add_line_position"));
  } catch (...) {
    // ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE after it closes it.
    c.execute(QStringLiteral("ROLLBACK TO add_line_position"));
    c.execute(QStringLiteral("RELEASE add_line_position"));
    // The new column is gone again after the rollback, so names read in between must not be kept.
    c.forgetColumns();
    throw;
  }
  c.forgetColumns();
}

void DatabaseHelper::ensurePaiOrderVatColumns(Connection& c) {
  addMissing(c, QStringLiteral("pai_orders"),
             {{"subtotal_before_vat", "ALTER TABLE pai_orders ADD COLUMN subtotal_before_vat REAL DEFAULT 0;"},
              {"vat_rate", "ALTER TABLE pai_orders ADD COLUMN vat_rate REAL DEFAULT 0;"},
              {"vat_mode", "ALTER TABLE pai_orders ADD COLUMN vat_mode TEXT DEFAULT 'none';"},
              {"vat_amount", "ALTER TABLE pai_orders ADD COLUMN vat_amount REAL DEFAULT 0;"},
              {"total_with_vat", "ALTER TABLE pai_orders ADD COLUMN total_with_vat REAL DEFAULT 0;"},
              {"vat_snapshot", "ALTER TABLE pai_orders ADD COLUMN vat_snapshot TEXT;"}});
}

void DatabaseHelper::ensureStockAdjustmentDraftsTable(Connection& c) { createStockAdjustmentDraftsTable(c); }

// Creates the table if needed, then adds what an older one lacks. Even a new table gains
// windows_printer_name here. The columns paper_size and feed_lines are not in this list; upgrade
// steps 15 and 16 add those.
void DatabaseHelper::ensurePrinterSettingsTable(Connection& c) {
  createPrinterSettingsTable(c);
  silentStep([&] {
    addMissing(
        c, QStringLiteral("printer_settings"),
        {{"font_scale", "ALTER TABLE printer_settings ADD COLUMN font_scale INTEGER DEFAULT 100;"},
         {"windows_printer_name", "ALTER TABLE printer_settings ADD COLUMN windows_printer_name TEXT DEFAULT '';"},
         {"order_copies", "ALTER TABLE printer_settings ADD COLUMN order_copies INTEGER DEFAULT 1;"},
         {"kitchen_ip", "ALTER TABLE printer_settings ADD COLUMN kitchen_ip TEXT DEFAULT '';"},
         {"kitchen_mac", "ALTER TABLE printer_settings ADD COLUMN kitchen_mac TEXT DEFAULT '';"},
         {"kitchen_paper_size", "ALTER TABLE printer_settings ADD COLUMN kitchen_paper_size TEXT DEFAULT '58mm';"},
         {"bar_ip", "ALTER TABLE printer_settings ADD COLUMN bar_ip TEXT DEFAULT '';"},
         {"bar_paper_size", "ALTER TABLE printer_settings ADD COLUMN bar_paper_size TEXT DEFAULT '58mm';"},
         {"bluetooth_paper_size", "ALTER TABLE printer_settings ADD COLUMN bluetooth_paper_size TEXT DEFAULT '';"},
         {"cashier_print_channel",
          "ALTER TABLE printer_settings ADD COLUMN cashier_print_channel TEXT DEFAULT 'auto';"}});
  });
}

// Runs one check as a job on the shared database and finishes when the job has. Errors of the
// check are not caught here.
QCoro::Task<> DatabaseHelper::runCheck(void (*check)(Connection&)) {
  auto db = co_await database();
  auto job = db->run([check](Connection& c) { check(c); });
  co_await std::move(job);
}

// Each check has two overloads under one name. The parameter type of runCheck picks the one that
// takes a Connection, so these wrappers do not call themselves.
QCoro::Task<> DatabaseHelper::ensureTablesTable() { return runCheck(&DatabaseHelper::ensureTablesTable); }
QCoro::Task<> DatabaseHelper::ensureProductOptionsColumn() {
  return runCheck(&DatabaseHelper::ensureProductOptionsColumn);
}
QCoro::Task<> DatabaseHelper::ensureOrderItemStaffIdColumn() {
  return runCheck(&DatabaseHelper::ensureOrderItemStaffIdColumn);
}
QCoro::Task<> DatabaseHelper::ensureOrderItemToppingsColumn() {
  return runCheck(&DatabaseHelper::ensureOrderItemToppingsColumn);
}
QCoro::Task<> DatabaseHelper::ensureOrderTokenColumns() { return runCheck(&DatabaseHelper::ensureOrderTokenColumns); }
QCoro::Task<> DatabaseHelper::ensurePaiOrderVatColumns() { return runCheck(&DatabaseHelper::ensurePaiOrderVatColumns); }
QCoro::Task<> DatabaseHelper::ensureStockAdjustmentDraftsTable() {
  return runCheck(&DatabaseHelper::ensureStockAdjustmentDraftsTable);
}
QCoro::Task<> DatabaseHelper::ensurePrinterSettingsTable() {
  return runCheck(&DatabaseHelper::ensurePrinterSettingsTable);
}

// ------------------------------------------------------------------ delete

QCoro::Task<> DatabaseHelper::deleteLocalDatabase() {
  if (cachedDatabase) {
    // The handle leaves the cache before the wait for close, so a call to database() in the
    // meantime is not given one that is closing.
    auto db = std::move(cachedDatabase);
    cachedDatabase.reset();
    auto job = db->close();
    co_await std::move(job);
  }
  // Runs after the close has finished, and also when no database was open in this run.
  auto job = db::Database::deleteDatabase(databasePath());
  co_await std::move(job);
}

// -------------------------------------------------------- printer settings

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getPrinterSettings(QString brandId) {
  auto db = co_await database();
  auto job = db->run([brandId](Connection& c) -> std::optional<QVariantMap> {
    ensurePrinterSettingsTable(c);
    const db::Rows rows =
        c.query(QStringLiteral("SELECT * FROM printer_settings WHERE brand_id = ? LIMIT 1"), {brandId});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
  });
  co_return co_await std::move(job);
}

// Builds the complete row to store from the given values, the stored row and the defaults, without
// touching the database. The result replaces the old row, so a column left out here would lose its
// stored value at the next save.
QVariantMap DatabaseHelper::mergePrinterSettings(const QString& brandId, const std::optional<QVariantMap>& stored,
                                                 const PrinterSettingsValues& v, const QString& updatedAt) {
  // Without a stored row, or without that column in it, this is an invalid QVariant, which the
  // helpers below treat like an empty text.
  const auto old = [&](const char* key) -> QVariant { return stored ? stored->value(QLatin1String(key)) : QVariant(); };
  // Addresses: a given value is trimmed (so "" clears it); else the stored text as it is.
  const auto address = [&](const std::optional<QString>& given, const char* key) -> QString {
    if (given) return given->trimmed();
    return qv::read::text(old(key));
  };
  // A given number is taken as it is, even 0; limits are applied where the row is filled. Stored
  // text that is not a whole number, such as an empty one or 2.5, gives the fallback.
  const auto integer = [&](const std::optional<qint64>& given, const char* key, qint64 fallback) -> qint64 {
    if (given) return *given;
    bool ok = false;
    const qint64 n = qv::read::text(old(key)).trimmed().toLongLong(&ok);
    return ok ? n : fallback;
  };
  // Paper sizes and channel: a non-blank given value, else a non-blank stored one, else the default.
  const auto choice = [&](const std::optional<QString>& given, const char* key, const QString& fallback) -> QString {
    if (given && !given->trimmed().isEmpty()) return given->trimmed();
    const QString s = qv::read::text(old(key)).trimmed();
    return s.isEmpty() ? fallback : s;
  };
  // Allows one or two copies only: 0 and 1 give 1, while 2 and 5 give 2.
  const auto copiesRule = [](qint64 n) -> qint64 { return n > 1 ? 2 : 1; };

  QVariantMap row;
  row.insert(QStringLiteral("brand_id"), brandId);
  row.insert(QStringLiteral("ip"), address(v.ip, "ip"));
  row.insert(QStringLiteral("mac"), address(v.mac, "mac"));
  row.insert(QStringLiteral("kitchen_ip"), address(v.kitchenIp, "kitchen_ip"));
  // No new value is taken for this field; the stored one is carried over so that the replace does
  // not drop it.
  row.insert(QStringLiteral("kitchen_mac"), qv::read::text(old("kitchen_mac")));
  row.insert(QStringLiteral("bar_ip"), address(v.barIp, "bar_ip"));
  row.insert(QStringLiteral("windows_printer_name"), address(v.windowsPrinter, "windows_printer_name"));
  row.insert(QStringLiteral("copies"), copiesRule(integer(v.copies, "copies", 1)));
  row.insert(QStringLiteral("order_copies"), copiesRule(integer(v.orderCopies, "order_copies", 1)));
  // A negative number becomes 0, and 2 applies if nothing usable is given or stored.
  row.insert(QStringLiteral("feed_lines"), std::max<qint64>(0, integer(v.feedLines, "feed_lines", 2)));
  // Kept within 70 to 160: 50 is stored as 70 and 200 as 160. Stored values pass through the same
  // limits at the next save.
  row.insert(QStringLiteral("font_scale"), std::clamp<qint64>(integer(v.fontScale, "font_scale", 100), 70, 160));
  const QString mm58 = QStringLiteral("58mm");
  row.insert(QStringLiteral("paper_size"), choice(v.paperSize, "paper_size", mm58));
  row.insert(QStringLiteral("kitchen_paper_size"), choice(v.kitchenPaperSize, "kitchen_paper_size", mm58));
  row.insert(QStringLiteral("bar_paper_size"), choice(v.barPaperSize, "bar_paper_size", mm58));
  row.insert(QStringLiteral("cashier_print_channel"),
             choice(v.cashierPrintChannel, "cashier_print_channel", QStringLiteral("auto")));
  // Blank is a valid result here, so the choice rule with its 58mm default does not fit: if
  // neither the given nor the stored value has text, the field stays empty.
  QString bluetooth;
  if (v.bluetoothPaperSize && !v.bluetoothPaperSize->trimmed().isEmpty())
    bluetooth = v.bluetoothPaperSize->trimmed();
  else
    bluetooth = qv::read::text(old("bluetooth_paper_size")).trimmed();
  row.insert(QStringLiteral("bluetooth_paper_size"), bluetooth);
  row.insert(QStringLiteral("updated_at"), updatedAt);
  return row;
}

QCoro::Task<> DatabaseHelper::savePrinterSettings(QString brandId, PrinterSettingsValues values) {
  auto db = co_await database();
  // Taken before the job is queued, so it tells when the save was asked for, not when it was
  // written.
  const QString updatedAt = nowIso();
  // Read, merge and write in one transaction on the worker: a second save of
  // the same shop queues behind it and merges into what this one wrote.
  auto job = db->transaction([brandId, values, updatedAt](Connection& c) {
    // Has to precede the write, because the merged row names columns that an older table may lack.
    ensurePrinterSettingsTable(c);
    const db::Rows rows =
        c.query(QStringLiteral("SELECT * FROM printer_settings WHERE brand_id = ? LIMIT 1"), {brandId});
    std::optional<QVariantMap> stored;
    if (!rows.isEmpty()) stored = rows.first();
    db::insertOrReplace(c, QStringLiteral("printer_settings"),
                        mergePrinterSettings(brandId, stored, values, updatedAt));
  });
  co_await std::move(job);
}

// ------------------------------------------------ receipt-scan analytics

QCoro::Task<> DatabaseHelper::insertOcrAnalyticsQueue(QString id, QString payloadJson, std::optional<QString> imagePath,
                                                      QString createdAt) {
  // Adds or replaces the entry with this id, then trims the queue in the same transaction, so
  // other readers do not see it above its limit. Replacing an entry sets it back to pending with
  // no retries counted. A missing image path is stored as NULL.
  auto db = co_await database();
  auto job = db->transaction([id, payloadJson, imagePath, createdAt](Connection& c) {
    createOcrAnalyticsQueueTable(c);
    QVariantMap row{{QStringLiteral("id"), id},
                    {QStringLiteral("payload_json"), payloadJson},
                    {QStringLiteral("image_path"), imagePath ? QVariant(*imagePath) : QVariant()},
                    {QStringLiteral("status"), QStringLiteral("pending")},
                    {QStringLiteral("retry_count"), 0},
                    {QStringLiteral("created_at"), createdAt}};
    db::insertOrReplace(c, QStringLiteral("ocr_analytics_queue"), row);
    // Keeps the kOcrQueueKeep newest entries by created_at, whatever their status. The times are
    // compared as text, so callers must pass one fixed layout. An entry with an old enough time
    // can be removed by its own insert.
    c.execute(QStringLiteral("DELETE FROM ocr_analytics_queue WHERE id NOT IN "
                             "(SELECT id FROM ocr_analytics_queue ORDER BY created_at DESC LIMIT ?)"),
              {kOcrQueueKeep});
  });
  co_await std::move(job);
}

// Oldest first, so entries are handled in the order they came. Reading does not mark them: the
// same rows come back until they are deleted or their status changes.
QCoro::Task<db::Rows> DatabaseHelper::getPendingOcrAnalyticsQueue(int limit) {
  auto db = co_await database();
  auto job = db->run([limit](Connection& c) {
    createOcrAnalyticsQueueTable(c);
    return c.query(QStringLiteral("SELECT * FROM ocr_analytics_queue WHERE status = ? ORDER BY created_at ASC LIMIT ?"),
                   {QStringLiteral("pending"), limit});
  });
  co_return co_await std::move(job);
}

QCoro::Task<> DatabaseHelper::incrementOcrAnalyticsRetry(QString id) {
  auto db = co_await database();
  auto job = db->run([id](Connection& c) {
    createOcrAnalyticsQueueTable(c);
    // The addition happens inside the statement, so no count is lost between a read and a write.
    // An unknown id changes nothing, and the status stays as it was, so the entry is still
    // returned as pending.
    c.execute(QStringLiteral("UPDATE ocr_analytics_queue SET retry_count = retry_count + 1 WHERE id = ?"), {id});
  });
  co_await std::move(job);
}

QCoro::Task<> DatabaseHelper::deleteOcrAnalyticsQueueItem(QString id) {
  auto db = co_await database();
  auto job = db->run([id](Connection& c) {
    createOcrAnalyticsQueueTable(c);
    // An id that is no longer there is not an error; the statement then deletes no row.
    c.execute(QStringLiteral("DELETE FROM ocr_analytics_queue WHERE id = ?"), {id});
  });
  co_await std::move(job);
}

QCoro::Task<> DatabaseHelper::clearOcrAnalyticsQueue() {
  auto db = co_await database();
  // Empties the table but keeps it. The create step prevents an error on a file that never had the
  // queue.
  auto job = db->run([](Connection& c) {
    createOcrAnalyticsQueueTable(c);
    c.execute(QStringLiteral("DELETE FROM ocr_analytics_queue"));
  });
  co_await std::move(job);
}

// --------------------------------------------------------- sample products

QCoro::Task<db::Rows> DatabaseHelper::getSampleProductsForReceipt(QString brandId) {
  // This stands outside the try block, so a failure to open the file reaches the caller, while a
  // failing query ends in an empty list.
  auto db = co_await database();
  const QString id = brandId.trimmed();
  // A blank store id matches no products worth showing, so no job is queued for it.
  if (id.isEmpty()) co_return db::Rows{};
  try {
    auto job = db->run([id](Connection& c) {
      // Up to four random products that are available. The second query, which ignores
      // availability, runs only if this one finds none: a store with one available product gets
      // that one, not four.
      db::Rows rows = c.query(
          QStringLiteral("SELECT * FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY RANDOM() LIMIT 4"),
          {id});
      if (!rows.isEmpty()) return rows;
      return c.query(QStringLiteral("SELECT * FROM products WHERE brand_id = ? ORDER BY RANDOM() LIMIT 4"), {id});
    });
    co_return co_await std::move(job);
  } catch (...) {
    // No sample products: the caller shows none.
  }
  co_return db::Rows{};
}

}  // namespace qv
