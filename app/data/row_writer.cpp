#include "data/row_writer.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "data/sqlite_database.h"
#include "data/data_log.h"

namespace qv::db {

namespace {
// An INSERT built for a table and the keys of a row: its text, which of the
// keys (in the row's order) are columns, and the column list it was built from.
struct InsertText {
  QString sql;
  QList<bool> kept;
  QStringList columns;
};
}  // namespace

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
  // A mirror writes thousands of rows with the same keys: the statement's
  // text is built once per table, kind and key set, and each row only picks
  // its values. The cache key is the kind, then the table and each key
  // after its length, so no two key sets read alike.
  qsizetype keyLength = table.size() + 3;
  for (auto it = row.cbegin(); it != row.cend(); ++it) keyLength += it.key().size() + 2;
  QString cacheKey;
  cacheKey.reserve(keyLength);
  cacheKey += replace ? QLatin1Char('R') : QLatin1Char('I');
  const auto addPart = [&cacheKey](const QString& part) {
    const auto length = quint32(part.size());
    cacheKey += QChar(char16_t(length >> 16));
    cacheKey += QChar(char16_t(length & 0xFFFF));
    cacheKey += part;
  };
  addPart(table);
  for (auto it = row.cbegin(); it != row.cend(); ++it) addPart(it.key());
  const QStringList& known = c.columns(table);
  if (known.isEmpty()) throw DbError("no such table: " + table, 1);
  // Per thread (each connection lives on one), keyed by the connection too.
  // An entry holds the column list it was built from: while it does, that
  // list's storage is not reused, so a list read again after a schema change
  // never passes for it.
  thread_local QHash<std::pair<const Connection*, QString>, InsertText> texts;
  const std::pair<const Connection*, QString> where{&c, cacheKey};
  auto found = texts.constFind(where);
  if (found == texts.constEnd() || !found->columns.isSharedWith(known)) {
    InsertText text;
    text.columns = known;
    text.kept.reserve(row.size());
    QString cols;
    int kept = 0;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
      const bool column = known.contains(it.key());
      text.kept << column;
      if (!column) continue;
      if (!cols.isEmpty()) cols += QLatin1String(", ");
      cols += quoteIdentifier(it.key());
      ++kept;
    }
    const QString verb = replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ");
    if (kept == 0)
      text.sql = verb + quoteIdentifier(table) + QStringLiteral(" DEFAULT VALUES");
    else
      text.sql = verb + quoteIdentifier(table) + " (" + cols + ") VALUES (" + placeholders(kept) + ")";
    // Rows of varying shapes could build texts without end: capped as the
    // prepared statements are.
    if (texts.size() >= 512) texts.clear();
    found = texts.insert(where, std::move(text));
  }
  RowStatement st;
  st.sql = found->sql;
  st.values.reserve(row.size());
  qsizetype i = 0;
  for (auto it = row.cbegin(); it != row.cend(); ++it, ++i) {
    if (found->kept.at(i)) {
      st.keys.columns << it.key();
      st.values << it.value();
    } else {
      st.keys.dropped << it.key();
    }
  }
  if (!st.keys.dropped.isEmpty())
    qCDebug(qv::lcData).noquote() << "[DB] keys that are not columns of" << table
                                  << "were left out:" << st.keys.dropped.join(QStringLiteral(", "));
  return st;
}

RowBatch::RowBatch(Connection& c, const QString& table, const QStringList& keys, bool replace) : c_(c) {
  const QStringList& known = c.columns(table);
  if (known.isEmpty()) throw DbError("no such table: " + table, 1);
  QString cols;
  kept_.reserve(keys.size());
  for (const QString& key : keys) {
    const bool column = known.contains(key);
    kept_ << column;
    keepsAll_ = keepsAll_ && column;
    (column ? keys_.columns : keys_.dropped) << key;
    if (!column) continue;
    if (!cols.isEmpty()) cols += QLatin1String(", ");
    cols += quoteIdentifier(key);
  }
  const QString verb = replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ");
  sql_ = keys_.columns.isEmpty() ? verb + quoteIdentifier(table) + QStringLiteral(" DEFAULT VALUES")
                                 : verb + quoteIdentifier(table) + " (" + cols + ") VALUES (" +
                                       placeholders(int(keys_.columns.size())) + ")";
  if (!keys_.dropped.isEmpty())
    qCDebug(qv::lcData).noquote() << "[DB] keys that are not columns of" << table
                                  << "were left out:" << keys_.dropped.join(QStringLiteral(", "));
}

void RowBatch::write(const QVariantList& values) {
  if (values.size() != kept_.size())
    throw DbError(QStringLiteral("a row of %1 values for %2 keys").arg(values.size()).arg(kept_.size()));
  if (keepsAll_) {
    c_.execute(sql_, values);
    return;
  }
  QVariantList bound;
  bound.reserve(keys_.columns.size());
  for (qsizetype i = 0; i < values.size(); ++i)
    if (kept_.at(i)) bound << values.at(i);
  c_.execute(sql_, bound);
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
