#include "data/row_writer.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "data/sqlite_database.h"
#include "data/data_log.h"

namespace qv::db {

QString quoteIdentifier(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString placeholders(int n) {
  QString s;
  s.reserve(n * 3);
  for (int i = 0; i < n; ++i) s += i ? QLatin1String(", ?") : QLatin1String("?");
  return s;
}

QString toColumnText(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantMap:
      return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantHash:
      return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(v.toHash())).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonArray: return QString::fromUtf8(QJsonDocument(v.toJsonArray()).toJson(QJsonDocument::Compact));
    case QMetaType::QJsonObject:
      return QString::fromUtf8(QJsonDocument(v.toJsonObject()).toJson(QJsonDocument::Compact));
    default: return v.toString();
  }
}

RowStatement buildInsert(Connection& c, const QString& table, const QVariantMap& row, bool replace) {
  const QStringList& known = c.columns(table);
  if (known.isEmpty()) throw DbError("no such table: " + table, 1);
  RowStatement st;
  QString cols;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    if (!known.contains(it.key())) {
      st.keys.dropped << it.key();
      continue;
    }
    if (!cols.isEmpty()) cols += QLatin1String(", ");
    cols += quoteIdentifier(it.key());
    st.keys.columns << it.key();
    st.values << it.value();
  }
  const QString verb = replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ");
  if (st.values.isEmpty())
    st.sql = verb + quoteIdentifier(table) + QStringLiteral(" DEFAULT VALUES");
  else
    st.sql = verb + quoteIdentifier(table) + " (" + cols + ") VALUES (" + placeholders(int(st.values.size())) + ")";
  if (!st.keys.dropped.isEmpty())
    qCDebug(qv::lcData).noquote() << "[DB] keys that are not columns of" << table
                                  << "were left out:" << st.keys.dropped.join(QStringLiteral(", "));
  return st;
}

RowWrite insertOrReplace(Connection& c, const QString& table, const QVariantMap& row) {
  RowStatement st = buildInsert(c, table, row, true);
  c.execute(st.sql, st.values);
  return st.keys;
}

qint64 insertRow(Connection& c, const QString& table, const QVariantMap& row) {
  RowStatement st = buildInsert(c, table, row, false);
  c.execute(st.sql, st.values);
  return c.lastInsertId();
}

QString inCondition(const QString& column, int count) {
  if (count <= 0) return QStringLiteral("0");
  return quoteIdentifier(column) + " IN (" + placeholders(count) + ")";
}

}  // namespace qv::db
