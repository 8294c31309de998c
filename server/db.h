// A small synchronous binding of the SQLite C API for the server: one
// connection, every value bound, rows as string-keyed maps.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace qvs {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens (creating) the file with WAL and a busy time-out, so an admin
  // command can write while the server runs.
  void open(const QString& path);
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  void exec(const QString& sql);  // one or more statements, no values
  // Runs one statement with bound values; returns the rows it yields.
  QList<QVariantMap> query(const QString& sql, const QVariantList& binds = {});
  QVariantMap one(const QString& sql, const QVariantList& binds = {});  // first row or empty
  // Runs one statement and hands each row, still in the statement, to row():
  // a large answer read with the column functions, without a map per row.
  void eachRow(const QString& sql, const QVariantList& binds, const std::function<void(sqlite3_stmt*)>& row);
  int run(const QString& sql, const QVariantList& binds = {});  // changed rows

  int userVersion();
  void setUserVersion(int v);

 private:
  sqlite3* handle_ = nullptr;
};

// One transaction: BEGIN IMMEDIATE at construction, ROLLBACK unless commit()
// was called (also when an exception leaves the scope).
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace qvs
