/*
 * Runs coroutine calls to completion from plain test code and reads or writes SQLite files on
 * connections separate from the helper's. Each raw call opens its own short-lived connection:
 * rawQuery backs the readers of version, columns and table names, and rawExec backs the fixture
 * builder. SQL that fails to prepare or execute is recorded as a test failure, not thrown, so the
 * caller carries on, in rawQuery's case with an empty list. Log capture keeps its lines, instance
 * count and saved handler at file scope, shared by all instances.
 */
#include "db_test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

#include "support/test_support.h"

namespace dbtest {

QString errorOf(QCoro::Task<>&& task) {
  QString error;
  // Captures nothing on purpose: parameters are moved into the coroutine frame, while captures
  // would stay in the lambda object.
  auto wrapper = [](QCoro::Task<> t, QString* out) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      *out = QString::fromUtf8(e.what());
      // An exception with empty text would otherwise look like success, since "" means nothing was
      // thrown.
      if (out->isEmpty()) *out = QStringLiteral("(error)");
    }
  };
  qvtest::await(wrapper(std::move(task), &error));
  return error;
}

void resetDatabase() { qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase()); }

std::shared_ptr<qv::db::Database> openHelperDb() { return qvtest::await(qv::DatabaseHelper::instance().database()); }

namespace {
struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path.toStdString();
    // Waits up to 5 seconds for a lock held by another connection, such as the helper's, before
    // giving up as busy.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Raw() { sqlite3_close_v2(db); }
};
}  // namespace

QList<QVariantMap> rawQuery(const QString& path, const QString& sql) {
  Raw r(path);
  QList<QVariantMap> rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(r.db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(r.db) << " in " << sql.toStdString();
    return rows;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    QVariantMap row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      QVariant v;
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: v = qint64(sqlite3_column_int64(st, i)); break;
        case SQLITE_FLOAT: v = sqlite3_column_double(st, i); break;
        // NULL stays an invalid QVariant, so it can be told from an empty string.
        case SQLITE_NULL: break;
        default: v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
      row.insert(QString::fromUtf8(sqlite3_column_name(st, i)), v);
    }
    rows << row;
  }
  sqlite3_finalize(st);
  return rows;
}

void rawExec(const QString& path, const QString& sql) {
  Raw r(path);
  char* err = nullptr;
  if (sqlite3_exec(r.db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    ADD_FAILURE() << (err ? err : "?") << " in " << sql.left(200).toStdString();
    sqlite3_free(err);
  }
}

int rawUserVersion(const QString& path) {
  const auto rows = rawQuery(path, QStringLiteral("PRAGMA user_version"));
  return rows.isEmpty() ? -1 : rows.first().value("user_version").toInt();
}

QStringList tableInfo(const QString& path, const QString& table) {
  QStringList out;
  for (const QVariantMap& r : rawQuery(path, "PRAGMA table_info(\"" + table + "\")"))
    out << QStringLiteral("%1|%2|%3|%4|%5")
               .arg(r.value("name").toString(), r.value("type").toString(), r.value("notnull").toString(),
                    r.value("dflt_value").toString(), r.value("pk").toString());
  return out;
}

QStringList tableNames(const QString& path) {
  QStringList out;
  for (const QVariantMap& r :
       rawQuery(path, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
    out << r.value("name").toString();
  return out;
}

void buildFixture(const QString& fixtureName, const QString& path, int version) {
  QFile f(qvtest::sourceDir() + "/tests/data/fixtures/" + fixtureName);
  // ASSERT_TRUE returns from this function only; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The version comes last in the same script: sqlite3_exec stops at the first error, so a broken
  // fixture is never marked.
  rawExec(path, QString::fromUtf8(f.readAll()) + QStringLiteral("\nPRAGMA user_version = %1;").arg(version));
}

namespace {
std::mutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;
int g_captures = 0;

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines << msg;
  }
  if (g_previous) g_previous(type, ctx, msg);
}
}  // namespace

MessageCapture::MessageCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
  // Only the first live instance installs the handler. Installing it twice would save handler as
  // its own predecessor, and it would then call itself without end.
  if (g_captures++ == 0) g_previous = qInstallMessageHandler(handler);
}

MessageCapture::~MessageCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_captures == 0) qInstallMessageHandler(g_previous);
}

QStringList MessageCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

bool MessageCapture::contains(const QString& part) const {
  // lines() returns a copy taken under the lock, so the search runs without holding it.
  for (const QString& l : lines())
    if (l.contains(part)) return true;
  return false;
}

}  // namespace dbtest
