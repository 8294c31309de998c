/*
 * Copies a shop's tables into local SQLite rows and reads them back in display order, while the
 * zone order is kept apart in the preference store. A full refresh passes each map through
 * mirrorRow and replaces the shop's rows in one call; the two narrower saves send only sort orders
 * or one table's zone. Standard exceptions from the database work end here as logged warnings, so
 * callers of the writes get no sign of failure and a failed read looks like an empty mirror.
 */
#include "tables/table_mirror.h"

#include <cmath>
#include <stdexcept>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/catalogue_reads.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "session/preference_store.h"
#include "tables/table_requests.h"
#include "tables/table_selector_grid_state.h"
#include "tables/tables_log.h"

namespace qv::tables {

// Gives nullopt for a table without an id, which the caller skips. A bad capacity throws instead,
// and cacheTablesToSqlite then abandons the whole replacement, not just this row.
std::optional<QVariantMap> TableMirror::mirrorRow(const QString& brandId, const QVariantMap& t) {
  const QString id = idOfTable(t);
  if (id.isEmpty()) return std::nullopt;
  const QString zone = read::absent(t.value("zone")) ? QString() : read::text(t.value("zone")).trimmed();
  qint64 capacity = 4;
  if (!read::absent(t.value("capacity"))) {
    const QVariant c = t.value("capacity");
    // QVariant can convert text and booleans to double, so both are ruled out by type first: "6"
    // or true throws instead of being stored as 6 or 1.
    const bool numeric = c.typeId() != QMetaType::QString && c.typeId() != QMetaType::Bool && c.canConvert<double>();
    if (!numeric) throw std::runtime_error("capacity is not a number: " + read::text(c).toStdString());
    // Drops the fraction toward zero, so 4.9 is stored as 4.
    capacity = qint64(std::trunc(c.toDouble()));
  }
  const QVariant active = t.value("is_active");
  // Only a real boolean false marks the table inactive; an absent value is stored as 1.
  const bool inactive = active.typeId() == QMetaType::Bool && !active.toBool();
  // Starts as a typed null, so an order that cannot be parsed stays distinct from position 0.
  QVariant order{QMetaType::fromType<qint64>()};
  if (const std::optional<qint64> n = NaturalSortHelper::parseSortOrder(t.value("sort_order"))) order = *n;
  return QVariantMap{
      {"id", id},
      {"brand_id", brandId},
      {"label", labelOfTable(t)},
      {"zone", zone.isEmpty() ? kGeneralZone : zone},
      {"capacity", capacity},
      {"status", read::absent(t.value("status")) ? QStringLiteral("available") : read::text(t.value("status"))},
      {"access_token", read::absent(t.value("access_token")) ? QString() : read::text(t.value("access_token"))},
      {"is_active", inactive ? 0 : 1},
      {"sort_order", order},
      {"created_at", read::absent(t.value("created_at")) ? QVariant(QMetaType::fromType<QString>())
                                                         : QVariant(read::text(t.value("created_at")))}};
}

QCoro::Task<> TableMirror::cacheTablesToSqlite(QString shop, QList<QVariantMap> rows) {
  if (shop.isEmpty()) co_return;
  try {
    db::Rows mirror;
    for (const QVariantMap& t : rows)
      if (std::optional<QVariantMap> r = mirrorRow(shop, t)) mirror << *r;
    auto job = PosStore(DatabaseHelper::instance()).replaceTables(shop, mirror);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "Error caching tables to SQLite: " << e.what();
  }
}

QCoro::Task<std::optional<QList<QVariantMap>>> TableMirror::loadTablesFromSqlite(QString shop) {
  if (shop.isEmpty()) co_return std::nullopt;
  try {
    auto job = CatalogueReads::activeTables(shop);
    const db::Rows rows = co_await std::move(job);
    // No rows may mean the shop was never mirrored, so the answer is nullopt and not an empty
    // list.
    if (rows.isEmpty()) co_return std::nullopt;
    QList<QVariantMap> out;
    for (QVariantMap r : rows) {
      const QVariant a = r.value("is_active");
      // Turns the stored 0 or 1 back into a boolean, counting an absent value as active.
      r.insert(QStringLiteral("is_active"), read::absent(a) || read::integerOr(a, 1) != 0);
      out << r;
    }
    co_return NaturalSortHelper::sortTables(out);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] This device's copy of the tables could not be read:" << e.what();
  }
  co_return std::nullopt;
}

QCoro::Task<> TableMirror::saveSortOrders(QString shop, QList<QVariantMap> items) {
  if (shop.isEmpty()) co_return;
  try {
    PosStore::SortOrders orders;
    for (const QVariantMap& i : items) {
      const QString id = read::text(i.value("id"));
      // Entries without an id are dropped, and the order falls back to 0 here, where mirrorRow
      // keeps null.
      if (!id.isEmpty()) orders.append({id, read::integerOr(i.value("sort_order"), 0)});
    }
    auto job = PosStore(DatabaseHelper::instance()).saveTableSortOrders(shop, orders);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] The accepted table order was not stored on this device:" << e.what();
  }
}

QCoro::Task<> TableMirror::saveTableZone(QString shop, QString id, QString zone) {
  if (shop.isEmpty()) co_return;
  try {
    auto job = PosStore(DatabaseHelper::instance()).saveTableZone(shop, id, zone);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] The moved table's zone was not stored on this device:" << e.what();
  }
}

QStringList TableMirror::cleanZoneOrder(const QVariant& value) {
  QStringList out;
  // Anything but a list yields an empty order. From a list, [" A ", null, "", "B"] becomes ["A",
  // "B"]; duplicates stay.
  if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return out;
  for (const QVariant& v : value.toList()) {
    const QString z = read::absent(v) ? QString() : read::text(v).trimmed();
    if (!z.isEmpty()) out << z;
  }
  return out;
}

bool TableMirror::keepZoneOrder(const QString& shop, const QStringList& order) {
  // The key carries the shop, so each shop has its own order; keptZoneOrder must build the same
  // key to find it.
  return PreferenceStore::instance().setStringList(kZoneOrderKeyPrefix + shop, order);
}

std::optional<QStringList> TableMirror::keptZoneOrder(const QString& shop) {
  return PreferenceStore::instance().getStringList(kZoneOrderKeyPrefix + shop);
}

}  // namespace qv::tables
