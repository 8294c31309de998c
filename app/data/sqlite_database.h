// Asynchronous SQLite binding over the C API. Each database file has one
// connection that lives on its own worker thread; every statement or
// transaction is one job on that thread, and the UI loop awaits the result.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

struct sqlite3;
struct sqlite3_stmt;
class QObject;
class QThread;

namespace qv::db {

using Row = QVariantMap;
using Rows = QList<QVariantMap>;

// A database error: SQLite's result code and message, or one of ours (code 0).
class DbError : public std::runtime_error {
 public:
  explicit DbError(const QString& message, int code = 0);
  int code() const { return code_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  int code_;
};

// The raw connection. Used only on the worker thread, inside jobs.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void openFile(const QString& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }
  const QString& path() const { return path_; }

  // Runs one statement with bound values; returns the number of changed rows.
  int execute(const QString& sql, const QVariantList& args = {});
  // Runs one query; each row maps column name to value.
  Rows query(const QString& sql, const QVariantList& args = {});
  // Runs several statements without values (schema scripts).
  void executeScript(const QString& sql);
  qint64 lastInsertId() const;

  int userVersion();
  void setUserVersion(int version);

  // Column names of a table from PRAGMA table_info, cached until the schema
  // changes through this connection. Empty for a missing table.
  const QStringList& columns(const QString& table);
  bool hasColumn(const QString& table, const QString& column);
  void forgetColumns();

  // BEGIN / COMMIT / ROLLBACK with a flag that says whether one is open.
  void begin(const char* mode = "IMMEDIATE");
  void commit();
  void rollback() noexcept;
  bool inTransaction() const;

 private:
  sqlite3_stmt* prepare(const QString& sql);
  void bindAll(sqlite3_stmt* stmt, const QVariantList& args);
  void release(sqlite3_stmt* stmt);
  void noteSchemaChange(const QString& sql);
  [[noreturn]] void fail(int rc, const QString& context) const;

  sqlite3* db_ = nullptr;
  QString path_;
  QHash<QString, sqlite3_stmt*> statements_;
  QHash<QString, QStringList> columns_;
};

// Hooks of an open. onConfigure runs on every open outside any transaction;
// onCreate / onUpgrade / onDowngrade run inside one exclusive transaction that
// also sets PRAGMA user_version to the wanted version.
struct OpenOptions {
  int version = 1;
  std::function<void(Connection&)> onConfigure;
  std::function<void(Connection&, int version)> onCreate;
  std::function<void(Connection&, int oldVersion, int newVersion)> onUpgrade;
  std::function<void(Connection&, int oldVersion, int newVersion)> onDowngrade;
};

class Database;

namespace detail {
struct JobState;
// Awaits one job on the worker and resumes the caller on its own thread.
class JobAwaiter {
 public:
  JobAwaiter(std::shared_ptr<Database> db, std::function<void(Connection&)> fn);
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume();

 private:
  std::shared_ptr<Database> db_;
  std::shared_ptr<JobState> state_;
};
}  // namespace detail

class Database : public std::enable_shared_from_this<Database> {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (or joins the open of) the file at path. Opens of one path are
  // serialised and share one Database; a failed open closes it and throws.
  static QCoro::Task<std::shared_ptr<Database>> open(QString path, OpenOptions options);
  // Closes any open connection of the path, then removes the file with its
  // "-wal", "-shm" and "-journal" companions.
  static QCoro::Task<> deleteDatabase(QString path);

  const QString& path() const { return path_; }
  bool isClosed() const { return closed_; }

  // Runs fn(Connection&) as one job on the worker; returns what fn returns.
  template <typename F>
  auto run(F fn) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>;
  // Like run, inside BEGIN IMMEDIATE .. COMMIT; ROLLBACK when fn throws.
  template <typename F>
  auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>;

  QCoro::Task<int> execute(QString sql, QVariantList args = {});
  QCoro::Task<Rows> query(QString sql, QVariantList args = {});
  // Insert-or-replace of a map through the row writer.
  QCoro::Task<> insertOrReplace(QString table, QVariantMap row);

  // Closes the connection and stops the worker; later jobs fail.
  QCoro::Task<> close();

 private:
  friend class detail::JobAwaiter;
  explicit Database(QString path);
  void post(std::function<void()> job);
  void shutdownNow();

  QString path_;
  bool closed_ = false;
  QThread* thread_ = nullptr;
  QObject* worker_ = nullptr;  // lives on thread_, receives the jobs
  QObject* home_ = nullptr;    // lives on the opening thread, receives results
  Connection conn_;            // touched only on the worker
};

template <typename F>
auto Database::run(F fn) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
  using R = std::invoke_result_t<F&, Connection&>;
  auto self = shared_from_this();
  if constexpr (std::is_void_v<R>) {
    // Named, not a temporary: g++ 12 mishandles temporaries in co_await.
    detail::JobAwaiter job(self, [fn = std::move(fn)](Connection& c) mutable { fn(c); });
    co_await job;
  } else {
    auto out = std::make_shared<std::optional<R>>();
    detail::JobAwaiter job(self, [fn = std::move(fn), out](Connection& c) mutable { out->emplace(fn(c)); });
    co_await job;
    co_return std::move(**out);
  }
}

template <typename F>
auto Database::transaction(F fn) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
  using R = std::invoke_result_t<F&, Connection&>;
  auto wrapped = [fn = std::move(fn)](Connection& c) mutable -> R {
    c.begin();
    try {
      if constexpr (std::is_void_v<R>) {
        fn(c);
        c.commit();
      } else {
        R r = fn(c);
        c.commit();
        return r;
      }
    } catch (...) {
      c.rollback();
      throw;
    }
  };
  if constexpr (std::is_void_v<R>) {
    auto job = run(std::move(wrapped));
    co_await std::move(job);
  } else {
    auto job = run(std::move(wrapped));
    co_return co_await std::move(job);
  }
}

}  // namespace qv::db
