// Helpers of the database tests: a clean database per test, raw read-back
// through the SQLite C API, fixture files and captured debug lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include "data/database_helper.h"
#include "data/sqlite_database.h"

namespace dbtest {

// Runs a task and returns the text of what it threw, or "" when it did not throw.
QString errorOf(QCoro::Task<>&& task);

// Closes and removes the helper's database file.
void resetDatabase();
// The helper's open connection (opening it when needed).
std::shared_ptr<qv::db::Database> openHelperDb();

// Raw read-back through the C API, on a separate connection.
QList<QVariantMap> rawQuery(const QString& path, const QString& sql);
void rawExec(const QString& path, const QString& sql);
int rawUserVersion(const QString& path);
// "name|type|notnull|default|pk" per column, in table order.
QStringList tableInfo(const QString& path, const QString& table);
QStringList tableNames(const QString& path);

// Builds a database file at path from a fixture SQL file and marks its version.
void buildFixture(const QString& fixtureName, const QString& path, int version);

// Debug lines emitted while an instance lives (from any thread).
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  QStringList lines() const;
  bool contains(const QString& part) const;
};

}  // namespace dbtest
