/*
 * Builds the store's zone list, moves tables between zones in memory, and posts zone changes to
 * the server. storeExistingZones and movedTables work on the maps they are given and send nothing;
 * the coroutines go through postTables and judge the answer. movedTables changes a copy and
 * returns the ids, in the form moveTables takes. Of the requests, saveZoneOrder also writes to the
 * device and notifies the POS, and assignTable may post twice.
 */
#include "tables/table_zones.h"

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/pos_data_notifier.h"
#include "tables/table_mirror.h"
#include "tables/table_selector_grid_state.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

QString whyNot(const std::optional<int>& status) {
  return status ? QStringLiteral("HTTP %1").arg(*status) : QStringLiteral("ไม่มีการตอบกลับจากเซิร์ฟเวอร์");
}

}  // namespace

QStringList TableZones::storeExistingZones(const QList<QVariantMap>& list, const QStringList& order) {
  QStringList names{kGeneralZone};
  for (const QVariantMap& t : list) {
    // The zone is trimmed before it is compared, so " VIP " and "VIP" are listed once; a missing
    // or blank zone adds nothing, as the general zone is already first in the list.
    const QString z = read::absent(t.value("zone")) ? QString() : read::text(t.value("zone")).trimmed();
    if (!z.isEmpty() && !names.contains(z)) names << z;
  }
  for (const QString& e : order) {
    const QString z = e.trimmed();
    if (!z.isEmpty() && z != kAllZones && !names.contains(z)) names << z;
  }
  return NaturalSortHelper::sortZones(names, order, QString());
}

TableZones::Moved TableZones::movedTables(QList<QVariantMap> tables, const QString& from, const QString& to) {
  Moved out;
  for (QVariantMap& t : tables) {
    // The table's zone is trimmed here but `from` is not, so `from` must come without outer spaces
    // to match.
    const QString z = read::absent(t.value("zone")) ? kGeneralZone : read::text(t.value("zone")).trimmed();
    if (z != from) continue;
    t.insert(QStringLiteral("zone"), to);
    // A table without an id still changes zone in the returned list but has nothing to send, so
    // `ids` can be shorter than the number of tables moved.
    if (!idOfTable(t).isEmpty()) out.ids << idOfTable(t);
  }
  out.tables = std::move(tables);
  return out;
}

QCoro::Task<bool> TableZones::saveZoneOrder(TablesSend send, QString shop, QStringList zones) {
  // The local copy is written before the request, so it stays even when the server refuses.
  // Failing to keep it is logged and does not stop the post.
  if (!shop.isEmpty() && !TableMirror::keepZoneOrder(shop, zones))
    qCWarning(lcTables).noquote() << "[TABLES] The zone order was not kept on this device";
  auto posting = postTables(send, QVariantMap{{"action", QStringLiteral("reorder_zones")}, {"zones", zones}});
  const TablesPost r = co_await std::move(posting);
  // No answer, another status, or a 200 whose body does not say success all give false, and then
  // no notice goes out.
  const bool ok = r.status && *r.status == 200 && saidSuccess(r.body);
  if (ok) PosDataNotifier::notifyProductsChanged();
  co_return ok;
}

QCoro::Task<bool> TableZones::moveTables(TablesSend send, QStringList ids, QString zone) {
  QVariantList list;
  for (const QString& id : ids) list << id;
  auto posting = postTables(
      send, QVariantMap{{"action", QStringLiteral("batch_update_zone")}, {"zone", zone}, {"table_ids", list}});
  const TablesPost r = co_await std::move(posting);
  co_return r.accepted();
}

QCoro::Task<std::optional<QString>> TableZones::assignTable(TablesSend send, QString shop, QString tableId,
                                                            QString zone, std::optional<QVariantMap> table) {
  QVariantMap move{
      {"action", QStringLiteral("batch_update_zone")}, {"zone", zone}, {"table_ids", QVariantList{tableId}}};
  if (!shop.isEmpty()) move.insert(QStringLiteral("brand_id"), shop);
  auto posting = postTables(send, move);
  const TablesPost first = co_await std::move(posting);
  if (first.accepted()) co_return std::nullopt;
  // Without an answer the first request may or may not have arrived, so nothing is sent again;
  // without the table there is no record to build.
  if (!first.status || !table) co_return whyNot(first.status);
  // Refused: the whole record with the new zone, once.
  const QVariantMap& found = *table;
  // The record replaces the short move request, so gaps are filled: capacity 4 when it gives no
  // integer, "available" when the status is missing.
  QVariantMap record{
      {"id", tableId},
      {"label", labelOfTable(found)},
      {"capacity", read::integerOr(found.value("capacity"), 4)},
      {"status", read::absent(found.value("status")) ? QStringLiteral("available") : read::text(found.value("status"))},
      {"zone", zone}};
  if (!shop.isEmpty()) record.insert(QStringLiteral("brand_id"), shop);
  auto again = postTables(send, record);
  const TablesPost second = co_await std::move(again);
  if (second.accepted()) co_return std::nullopt;
  // The reason is that of the second request: a 400 followed by a 500 returns "HTTP 500".
  co_return whyNot(second.status);
}

}  // namespace qv::tables
