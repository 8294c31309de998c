// Writing maps as rows. Every key is checked against the table's columns
// (PRAGMA table_info, cached per table); a key that is not a column is
// dropped and reported, so it never reaches the SQL text. Identifiers are
// quoted and every value is bound.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace qv::db {

class Connection;

// "name" with inner quotes doubled.
QString quoteIdentifier(const QString& name);
// "?, ?, ?" for n values (at least one "?" is never produced for n <= 0).
QString placeholders(int n);
// A value as it is stored in a TEXT column: lists and maps as compact JSON.
QString toColumnText(const QVariant& v);

// What a write did with the map's keys.
struct RowWrite {
  QStringList columns;  // written, in the map's order
  QStringList dropped;  // keys that are not columns of the table
};

// The INSERT statement for the kept keys of row, and their values.
struct RowStatement {
  QString sql;
  QVariantList values;
  RowWrite keys;
};
RowStatement buildInsert(Connection& c, const QString& table, const QVariantMap& row, bool replace);

// INSERT OR REPLACE of the map into table; returns the keys used and dropped.
RowWrite insertOrReplace(Connection& c, const QString& table, const QVariantMap& row);

// Many rows of one table with the same keys, inside one job: the keys are
// checked against the columns and the statement prepared once, and each row
// only binds its values (a mirror of thousands of rows builds no map and no
// statement per row). The connection's schema must not change while a
// batch is used.
class RowBatch {
 public:
  RowBatch(Connection& c, const QString& table, const QStringList& keys, bool replace);
  const RowWrite& keys() const { return keys_; }
  // One value per key of the batch, in the keys' order.
  void write(const QVariantList& values);

 private:
  Connection& c_;
  QString sql_;
  QList<bool> kept_;
  bool keepsAll_ = true;
  RowWrite keys_;
};
// Plain INSERT; returns the new row id.
qint64 insertRow(Connection& c, const QString& table, const QVariantMap& row);

// "column IN (?, ?, ...)" with one placeholder per id; an empty list gives a
// condition that matches nothing.
QString inCondition(const QString& column, int count);

}  // namespace qv::db
