/*
 * Runs SQLite work for a database file on a worker thread of its own and hands results back to the
 * awaiting coroutines. Connection is the blocking side, used by the jobs: it holds the sqlite3
 * handle with its caches of prepared statements and column lists, and reports failures as DbError.
 * Database queues jobs on the worker, where they run one at a time in the order posted; JobAwaiter
 * carries an exception back and resumes the caller through home_'s event loop. A registry lets
 * opens of the same path share one Database until it is closed.
 */
#include "data/sqlite_database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <sqlite3.h>

#include "data/row_writer.h"

namespace qv::db {

DbError::DbError(const QString& message, int code) : std::runtime_error(message.toStdString()), code_(code) {}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { close(); }

void Connection::openFile(const QString& path) {
  close();
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) throw DbError("cannot create folder " + info.absolutePath());
  sqlite3* db = nullptr;
  // NOMUTEX drops SQLite's own locking of the handle, so two threads must not use it at once;
  // running the jobs on one worker keeps to that.
  const int rc = sqlite3_open_v2(QFile::encodeName(info.absoluteFilePath()).constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still give a handle, which holds the message and must be closed. db_ is
    // set after this check, so a failure leaves the connection closed.
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close_v2(db);
    throw DbError("cannot open " + path + ": " + msg, rc);
  }
  db_ = db;
  path_ = info.absoluteFilePath();
  sqlite3_busy_timeout(db_, 5000);
  // From here error codes carry detail above the low byte: a broken UNIQUE constraint gives 2067
  // instead of 19, and 2067 & 0xFF is 19 again.
  sqlite3_extended_result_codes(db_, 1);
}

void Connection::close() {
  // Statements go before the handle: sqlite3_close_v2 keeps a connection, and so its file, open
  // while any statement of it is left.
  for (sqlite3_stmt* s : std::as_const(statements_)) sqlite3_finalize(s);
  statements_.clear();
  columns_.clear();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Connection::fail(int rc, const QString& context) const {
  QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("database is closed");
  if (!context.isEmpty()) msg += " (" + context + ")";
  throw DbError(msg, rc);
}

// Gives the cached statement for this exact text, compiling it on first use. The cache owns the
// pointer: callers release() it after use, never finalize it, and must not keep it past a later
// prepare(), which may empty the cache.
sqlite3_stmt* Connection::prepare(const QString& sql) {
  if (!db_) throw DbError("database is closed");
  auto it = statements_.constFind(sql);
  if (it != statements_.constEnd()) return *it;
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) fail(rc, sql.left(200));
  if (!stmt) throw DbError("empty statement");
  // Statements are kept for reuse; a long-running program builds only a small
  // set of distinct texts, but cap the cache anyway.
  if (statements_.size() >= 256) {
    // No statement is in the middle of a run here, as execute() and query() step theirs to the end
    // before they return. The new one is not in the cache yet and survives.
    for (sqlite3_stmt* s : std::as_const(statements_)) sqlite3_finalize(s);
    statements_.clear();
  }
  statements_.insert(sql, stmt);
  return stmt;
}

void Connection::release(sqlite3_stmt* stmt) {
  // The reset ends the statement's run, so a cached statement holds no read lock; clearing the
  // bindings frees the copied texts and blobs.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

static void bindOne(sqlite3* db, sqlite3_stmt* stmt, int index, const QVariant& v) {
  int rc = SQLITE_OK;
  // In Qt 6 a variant made from a null QString is not itself null: it goes on to the text branch
  // instead of being stored as NULL.
  if (!v.isValid() || v.isNull()) {
    rc = sqlite3_bind_null(stmt, index);
  } else {
    switch (v.typeId()) {
      case QMetaType::Bool: rc = sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0); break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::ULongLong:
      case QMetaType::ULong: rc = sqlite3_bind_int64(stmt, index, v.toLongLong()); break;
      case QMetaType::Double:
      case QMetaType::Float: rc = sqlite3_bind_double(stmt, index, v.toDouble()); break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which it must, as the local buffer
        // is gone before the statement is stepped.
        rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QDateTime:
        rc = sqlite3_bind_text(stmt, index, v.toDateTime().toString(Qt::ISODateWithMs).toUtf8().constData(), -1,
                               SQLITE_TRANSIENT);
        break;
      default: {
        // Strings pass through unchanged, while lists and maps become JSON text: the list a, b is
        // stored as ["a","b"] and is read back as a string, not as a list.
        const QByteArray t = toColumnText(v).toUtf8();
        rc = sqlite3_bind_text64(stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }
  if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
}

void Connection::bindAll(sqlite3_stmt* stmt, const QVariantList& args) {
  const int want = sqlite3_bind_parameter_count(stmt);
  // SQLite itself would treat a parameter left unbound as NULL, so a count that does not match is
  // refused before anything runs.
  if (want != args.size()) {
    release(stmt);
    throw DbError(QStringLiteral("statement takes %1 values, %2 given").arg(want).arg(args.size()), SQLITE_RANGE);
  }
  for (int i = 0; i < args.size(); ++i) {
    try {
      bindOne(db_, stmt, i + 1, args.at(i));
    } catch (...) {
      release(stmt);
      throw;
    }
  }
}

static QVariant columnValue(sqlite3_stmt* stmt, int i) {
  // Goes by the type of the stored value, not the column's declared type, so one column can give
  // different types from row to row. A bool written as 1 comes back as the integer 1, and NULL as
  // an invalid QVariant.
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
      return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                        sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
      return QVariant(
          QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i)));
    default: return QVariant();
  }
}

// Forgets the column lists of all tables after a schema statement. buildInsert() then gets a newly
// read list that is not shared with the one its cached text holds, and builds that text again.
void Connection::noteSchemaChange(const QString& sql) {
  const QStringView s = QStringView(sql).trimmed();
  if (s.startsWith(u"ALTER", Qt::CaseInsensitive) || s.startsWith(u"CREATE", Qt::CaseInsensitive) ||
      s.startsWith(u"DROP", Qt::CaseInsensitive))
    columns_.clear();
}

int Connection::execute(const QString& sql, const QVariantList& args) {
  sqlite3_stmt* stmt = prepare(sql);
  bindAll(stmt, args);
  int rc;
  do {
    rc = sqlite3_step(stmt);
  } while (rc == SQLITE_ROW);
  if (rc != SQLITE_DONE) {
    // Copied before release(), whose calls on the same handle may replace the message.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    release(stmt);
    throw DbError(msg, rc);
  }
  release(stmt);
  noteSchemaChange(sql);
  // Counts the rows of the latest INSERT, UPDATE or DELETE; after any other statement SQLite
  // leaves the earlier number standing.
  return sqlite3_changes(db_);
}

Rows Connection::query(const QString& sql, const QVariantList& args) {
  sqlite3_stmt* stmt = prepare(sql);
  bindAll(stmt, args);
  Rows rows;
  const int n = sqlite3_column_count(stmt);
  QStringList names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Row row;
    // Rows are keyed by column name, so of two result columns with the same name the later one
    // wins; a join needs aliases to keep both.
    for (int i = 0; i < n; ++i) row.insert(names.at(i), columnValue(stmt, i));
    rows.append(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    release(stmt);
    throw DbError(msg, rc);
  }
  release(stmt);
  return rows;
}

void Connection::executeScript(const QString& sql) {
  if (!db_) throw DbError("database is closed");
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  // Cleared before the result is checked: a script that fails halfway may already have changed
  // tables with its earlier statements.
  columns_.clear();
  if (rc != SQLITE_OK) {
    const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_free(err);
    throw DbError(msg, rc);
  }
}

qint64 Connection::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Connection::userVersion() {
  // A new file reads as 0, which Database::open() takes to mean that the schema has yet to be
  // created.
  const Rows r = query(QStringLiteral("PRAGMA user_version"));
  return r.isEmpty() ? 0 : r.first().value(QStringLiteral("user_version")).toInt();
}

void Connection::setUserVersion(int version) {
  // PRAGMA takes no bound values; the version is our own integer.
  executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

const QStringList& Connection::columns(const QString& table) {
  auto it = columns_.constFind(table);
  if (it != columns_.constEnd()) return *it;
  QStringList names;
  for (const Row& r : query("PRAGMA table_info(" + quoteIdentifier(table) + ")"))
    names << r.value(QStringLiteral("name")).toString();
  // An unknown table gives an empty list, which is cached too. The reference points into the
  // cache: use it before the next columns() call or schema change.
  return *columns_.insert(table, names);
}

bool Connection::hasColumn(const QString& table, const QString& column) { return columns(table).contains(column); }

void Connection::forgetColumns() { columns_.clear(); }

// Opening and closing a transaction changes no table, so the cached column
// lists stay (a script may change the schema and forgets them).
void Connection::begin(const char* mode) {
  if (!db_) throw DbError("database is closed");
  // The mode becomes part of the SQL text, so it must be a SQLite keyword such as EXCLUSIVE. A
  // BEGIN inside an open transaction fails, as SQLite does not nest them.
  const QByteArray sql = QByteArrayLiteral("BEGIN ") + mode;
  const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
}

void Connection::commit() {
  if (!db_) throw DbError("database is closed");
  // A commit that fails, for instance because the file is busy, can leave the transaction open;
  // the caller still has to roll back.
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), rc);
}

void Connection::rollback() noexcept {
  // After some errors, such as a full disk, SQLite has already rolled back by itself; the
  // autocommit check skips a ROLLBACK that would then fail.
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // A rolled-back ALTER leaves the cache describing columns that are gone.
  columns_.clear();
}

bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// ------------------------------------------------------------------- Jobs

namespace detail {

// Shared by the awaiting frame and the worker's job. It holds no reference
// to the Database, so the Database is never released on its own worker.
struct JobState {
  std::function<void(Connection&)> fn;
  // Written on the worker before the resume is posted and read after it, so the event queue orders
  // the two and no lock is needed.
  std::exception_ptr error;
};

JobAwaiter::JobAwaiter(std::shared_ptr<Database> db, std::function<void(Connection&)> fn)
    : db_(std::move(db)), state_(std::make_shared<JobState>()) {
  state_->fn = std::move(fn);
}

void JobAwaiter::await_suspend(std::coroutine_handle<> h) {
  // The job captures copies of these and not the awaiter, so it does not depend on the coroutine
  // frame. conn stays valid because the awaiter's db_ keeps the Database alive.
  auto state = state_;
  Database* db = db_.get();
  if (db->closed_) {
    state->error = std::make_exception_ptr(DbError("database is closed: " + db->path_));
    // Resume from the event loop, never inside await_suspend's caller.
    QMetaObject::invokeMethod(
        db->home_, [h]() { h.resume(); }, Qt::QueuedConnection);
    return;
  }
  QObject* home = db->home_;
  Connection* conn = &db->conn_;
  db->post([state, h, home, conn]() {
    try {
      // An exception must not leave a function run by Qt's event loop, so it is kept here and
      // thrown again in await_resume().
      state->fn(*conn);
    } catch (...) {
      state->error = std::current_exception();
    }
    state->fn = nullptr;  // captured values die on the worker, not later
    QMetaObject::invokeMethod(
        home, [h]() { h.resume(); }, Qt::QueuedConnection);
  });
}

void JobAwaiter::await_resume() {
  if (state_->error) std::rethrow_exception(state_->error);
}

}  // namespace detail

// --------------------------------------------------------------- Database

namespace {
// Open (or opening) databases by absolute path, on the UI thread only.
QHash<QString, std::shared_ptr<Database>>& registry() {
  static QHash<QString, std::shared_ptr<Database>> r;
  return r;
}

QString canonicalPath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
}  // namespace

Database::Database(QString path) : path_(std::move(path)) {
  // Lives on the thread that constructs the Database, so coroutines that wait for jobs are resumed
  // there.
  home_ = new QObject;
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("sqlite-worker"));
  worker_ = new QObject;
  worker_->moveToThread(thread_);
  QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
}

Database::~Database() {
  shutdownNow();
  delete home_;
}

void Database::post(std::function<void()> job) {
  QMetaObject::invokeMethod(worker_, std::move(job), Qt::QueuedConnection);
}

void Database::shutdownNow() {
  // Set first, so that a job awaited from now on fails at once instead of being posted to a worker
  // that is going away.
  closed_ = true;
  if (!thread_) return;
  // Jobs already queued run first; the close is the last one, and it ends
  // the worker's loop itself: a quit from here could end the loop before it
  // took the jobs still queued, whose callers would then wait for ever.
  // Once the application object is gone (a database closed at exit) no
  // posted job is delivered any more: the loop is ended from here.
  QThread* thread = thread_;
  const bool delivered = QCoreApplication::instance() != nullptr;
  post([this, thread, delivered]() {
    conn_.close();
    if (delivered) thread->quit();
  });
  if (!delivered) thread_->quit();
  // Blocks the calling thread until the queued jobs are done, so it must not run on the worker,
  // which would wait for itself.
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  worker_ = nullptr;
}

QCoro::Task<std::shared_ptr<Database>> Database::open(QString path, OpenOptions options) {
  const QString key = canonicalPath(path);
  auto& reg = registry();
  auto found = reg.value(key);
  if (found && !found->closed_) {
    // Another open of this path is under way or done: wait behind it.
    auto job = found->run([](Connection& c) {
      // Jobs run in order, so this check comes after the first caller's opening job and fails if
      // that did. The options of this second call are not applied.
      if (!c.isOpen()) throw DbError("database failed to open: " + c.path());
    });
    co_await std::move(job);
    co_return found;
  }
  std::shared_ptr<Database> db(new Database(key));
  // Registered before the first wait, so an open of the same path that starts meanwhile finds this
  // one and makes no second connection.
  reg.insert(key, db);
  try {
    auto job = db->run([key, options](Connection& c) {
      c.openFile(key);
      try {
        if (options.onConfigure) options.onConfigure(c);
        const int want = options.version;
        if (c.userVersion() != want) {
          c.begin("EXCLUSIVE");
          try {
            // Read again under the exclusive lock, since another process may have migrated the
            // file in between. With have 3 and want 5, onUpgrade gets 3 and 5 and the version is
            // committed with its changes; a failure rolls both back, so the next open starts from
            // 3 again.
            const int have = c.userVersion();
            if (have == 0) {
              if (options.onCreate) options.onCreate(c, want);
            } else if (have < want) {
              if (options.onUpgrade) options.onUpgrade(c, have, want);
            } else if (have > want) {
              if (options.onDowngrade) options.onDowngrade(c, have, want);
            }
            if (have != want) c.setUserVersion(want);
            c.commit();
          } catch (...) {
            c.rollback();
            throw;
          }
        }
      } catch (...) {
        // Opens waiting behind this one see the closed connection in their own job and fail too.
        c.close();
        throw;
      }
    });
    co_await std::move(job);
  } catch (...) {
    if (reg.value(key) == db) reg.remove(key);
    db->closed_ = true;
    throw;
  }
  co_return db;
}

QCoro::Task<> Database::close() {
  if (closed_) co_return;
  auto self = shared_from_this();
  auto& reg = registry();
  // Removed before the wait, so an open that arrives during the close starts a new Database
  // instead of joining this one.
  if (reg.value(path_) == self) reg.remove(path_);
  auto job = run([](Connection& c) { c.close(); });
  co_await std::move(job);
  shutdownNow();
}

QCoro::Task<> Database::deleteDatabase(QString path) {
  const QString key = canonicalPath(path);
  // An open may start while one is closed: the files go only once none is
  // left, with no wait between that check and the removal.
  while (auto open = registry().value(key)) {
    // close() returns at once on a closed Database without touching the registry, so the entry is
    // removed here or the loop would not end.
    if (open->isClosed()) {
      registry().remove(key);
      continue;
    }
    auto closing = open->close();
    co_await std::move(closing);
  }
  // The side files go too: a leftover journal or WAL could otherwise be taken for part of a new
  // database under the same name.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString f = key + QLatin1String(suffix);
    if (QFile::exists(f) && !QFile::remove(f)) throw DbError("cannot delete " + f);
  }
}

QCoro::Task<int> Database::execute(QString sql, QVariantList args) {
  // Each call is a job of its own and other jobs may run between two calls, so statements that
  // belong in one transaction go into a single run() job.
  auto job = run([sql, args](Connection& c) { return c.execute(sql, args); });
  co_return co_await std::move(job);
}

QCoro::Task<Rows> Database::query(QString sql, QVariantList args) {
  auto job = run([sql, args](Connection& c) { return c.query(sql, args); });
  co_return co_await std::move(job);
}

QCoro::Task<> Database::insertOrReplace(QString table, QVariantMap row) {
  auto job = run([table, row](Connection& c) { qv::db::insertOrReplace(c, table, row); });
  co_await std::move(job);
}

}  // namespace qv::db
