// This device's copy of the store's tables (through data/: PosStore writes
// it, CatalogueReads reads it) and of their zone order (a preference per
// store, "cached_table_zone_order_<store>"), read back when a load fails.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::tables {

struct TableMirror {
  static inline const QString kZoneOrderKeyPrefix = QStringLiteral("cached_table_zone_order_");

  // The mirror row of a table: none without id; throws on a capacity that
  // is neither a number nor missing.
  static std::optional<QVariantMap> mirrorRow(const QString& brandId, const QVariantMap& table);
  // The store's copy replaced by `rows` (nothing without a store; a failure
  // is logged).
  static QCoro::Task<> cacheTablesToSqlite(QString brandId, QList<QVariantMap> rows);
  // The store's active tables in display order; none without a store, with
  // no rows or on a failure.
  static QCoro::Task<std::optional<QList<QVariantMap>>> loadTablesFromSqlite(QString brandId);
  // The "sort_order" of each item ({"id", "sort_order"}) stored; a failure
  // is logged.
  static QCoro::Task<> saveSortOrders(QString brandId, QList<QVariantMap> items);
  // One table's zone stored; a failure is logged.
  static QCoro::Task<> saveTableZone(QString brandId, QString tableId, QString zone);

  // A zone order as a load reads it: texts trimmed, empty ones dropped.
  static QStringList cleanZoneOrder(const QVariant& value);
  static bool keepZoneOrder(const QString& brandId, const QStringList& order);
  static std::optional<QStringList> keptZoneOrder(const QString& brandId);
};

}  // namespace qv::tables
