/*
 * Keeps the order of tables and zones that the picker shows, changes it step by step during a
 * drag, and saves it afterwards. open() and applySnapshot() fill the lists from a snapshot; the
 * live reorder methods then move entries and set a changed flag. The finalize methods clear the
 * drag and hand over the new order only if that flag was set. That result is what saveTableOrder()
 * and saveZoneOrder() take: they tell the screen, store the order on the device, post it and
 * notify the rest of the POS.
 */
#include "tables/table_selector_grid_state.h"

#include <QHash>

#include <QJsonDocument>
#include <utility>

#include "core/clock.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "net/api_service.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

constexpr int kTablesRequestTimeoutMs = 60000;

}  // namespace

QString idOfTable(const QVariantMap& t) { return read::absent(t.value("id")) ? QString() : read::text(t.value("id")); }

QString labelOfTable(const QVariantMap& t) {
  return read::absent(t.value("label")) ? QString() : read::text(t.value("label"));
}

QString TableSelectorGridContentState::zoneOf(const QVariantMap& table) {
  const QString z = read::absent(table.value("zone")) ? QString() : read::text(table.value("zone")).trimmed();
  return z.isEmpty() ? kGeneralZone : z;
}

// Builds the id set anew on each call; the member versions below use the set gathered when the
// snapshot arrived.
bool TableSelectorGridContentState::hasOrder(const QList<QVariantMap>& orders, const QVariantMap& table) {
  const QString id = idOfTable(table).trimmed().toLower();
  if (id.isEmpty()) return false;
  return orderedTableIds(orders).contains(id);
}

QSet<QString> TableSelectorGridContentState::orderedTableIds(const QList<QVariantMap>& orders) {
  QSet<QString> out;
  for (const QVariantMap& o : orders)
    if (!read::absent(o.value("table_id"))) out.insert(read::text(o.value("table_id")).trimmed().toLower());
  return out;
}

bool TableSelectorGridContentState::hasOrder(const QVariantMap& table) const { return hasOrderId(idOfTable(table)); }

bool TableSelectorGridContentState::hasOrderId(const QString& tableId) const {
  const QString id = tableId.trimmed().toLower();
  return !id.isEmpty() && orderedIds_.contains(id);
}

QStringList TableSelectorGridContentState::zoneSet(const QList<QVariantMap>& tables, const QStringList& zoneOrder) {
  QStringList out{kAllZones};
  for (const QVariantMap& t : tables)
    if (const QString z = zoneOf(t); !out.contains(z)) out << z;
  // A saved zone that no table uses any more still gets its tab, with a count of 0.
  for (const QString& name : zoneOrder) {
    const QString z = name.trimmed();
    if (!z.isEmpty() && z != kAllZones && !out.contains(z)) out << z;
  }
  return out;
}

// The list includes the tab for all tables, so two names mean one real zone. With only the general
// zone both tabs would show the same tables, so none are drawn; with one named zone they are.
bool TableSelectorGridContentState::tabsShown(const QStringList& zones) {
  if (zones.size() >= 3) return true;
  return zones.size() == 2 && !zones.contains(kGeneralZone);
}

QString TableSelectorGridContentState::accessibleName(const QVariantMap& table, bool withOrder) {
  const QString label = read::absent(table.value("label")) ? QString() : read::text(table.value("label"));
  return (withOrder ? kTableHasOrder : kTableFree) + QStringLiteral(" โต๊ะ ") + label;
}

void TableSelectorGridContentState::open(const TableSelectorData& snapshot) {
  snapshot_ = snapshot;
  orderedIds_ = orderedTableIds(snapshot.orders);
  orderedTables = NaturalSortHelper::sortTables(snapshot.tables);
  currentZoneOrder = snapshot.zoneOrder;
}

// The orders are renewed even during a drag, so the cards' status stays current. Sorting the
// dragged list again would undo the moves made so far, so it waits for the first snapshot after
// the drag ends.
void TableSelectorGridContentState::applySnapshot(const TableSelectorData& snapshot) {
  snapshot_ = snapshot;
  orderedIds_ = orderedTableIds(snapshot.orders);
  if (!draggingTableId) orderedTables = NaturalSortHelper::sortTables(snapshot.tables);
  if (!draggingZone) currentZoneOrder = snapshot.zoneOrder;
}

QList<ZoneTab> TableSelectorGridContentState::tabs() const {
  QList<ZoneTab> out;
  QHash<QString, int> perZone;
  // Counts come from the displayed list and names from the snapshot. During a table drag the two
  // can differ, and a zone found only in the snapshot then counts 0.
  for (const QVariantMap& t : orderedTables) ++perZone[zoneOf(t)];
  for (const QString& z : NaturalSortHelper::sortZones(zones(), currentZoneOrder, kAllZones))
    out << ZoneTab{z, z == kAllZones ? int(orderedTables.size()) : perZone.value(z)};
  return out;
}

QList<QVariantMap> TableSelectorGridContentState::visibleTables() const {
  if (selectedZone == kAllZones) return orderedTables;
  QList<QVariantMap> out;
  for (const QVariantMap& t : orderedTables)
    if (zoneOf(t) == selectedZone) out << t;
  return out;
}

// No move for empty or equal ids, for the target of the previous move, or
// within 160 ms of it; the whole list is renumbered, whatever tab is chosen.
bool TableSelectorGridContentState::liveReorderTable(const QString& draggedId, const QString& targetId) {
  if (draggedId.isEmpty() || targetId.isEmpty() || draggedId == targetId) return false;
  // After A moves onto B's place, B sits beside it and may still be the target. A second move onto
  // B would swap the two back, so the same target is refused until another one has been used or
  // the drag ends.
  if (lastTableTargetId && *lastTableTargetId == targetId) return false;
  const qint64 now = nowMs();
  if (now - lastTableMoveAt < kLiveMoveGapMs) return false;
  // Time and target are noted before the lookup, so a try with an unknown id also starts the 160
  // ms wait.
  lastTableMoveAt = now;
  lastTableTargetId = targetId;
  qsizetype from = -1, to = -1;
  for (qsizetype i = 0; i < orderedTables.size(); ++i) {
    const QString id = idOfTable(orderedTables[i]);
    if (id == draggedId) from = i;
    if (id == targetId) to = i;
  }
  if (from < 0 || to < 0 || from == to) return false;
  // The target index is taken before the removal, so the table lands on the target's old index in
  // both directions. In A B C D, A onto C gives B C A D, and D onto B gives A D B C.
  QVariantMap moved = orderedTables.takeAt(from);
  orderedTables.insert(to, std::move(moved));
  // Only the records whose number changes are written: the rest stay shared
  // with the snapshot instead of being copied on every step of a drag.
  for (qsizetype i = 0; i < orderedTables.size(); ++i) {
    const QVariantMap& t = std::as_const(orderedTables)[i];
    const auto at = t.constFind(QStringLiteral("sort_order"));
    // A number held under another type is rewritten too, so after the loop each record has its
    // index as a 64-bit integer.
    if (at != t.constEnd() && at->typeId() == QMetaType::LongLong && at->toLongLong() == i) continue;
    orderedTables[i].insert("sort_order", qint64(i));
  }
  tableOrderChanged = true;
  return true;
}

std::optional<QList<QVariantMap>> TableSelectorGridContentState::finalizeTableReorder() {
  // The flag is read before it is cleared, so a second call gives none. Clearing the last target
  // lets the next drag begin on that same table; the time of the last move is kept.
  const bool changed = tableOrderChanged;
  tableOrderChanged = false;
  lastTableTargetId.reset();
  draggingTableId.reset();
  if (!changed) return std::nullopt;
  QList<QVariantMap> items;
  for (const QVariantMap& t : orderedTables) {
    const QString id = idOfTable(t);
    // A table without an id is left out but keeps its number, so the positions sent can have gaps,
    // such as 0 and 2.
    if (!id.isEmpty()) items << QVariantMap{{"id", id}, {"sort_order", t.value("sort_order")}};
  }
  return items;
}

bool TableSelectorGridContentState::liveReorderZone(const QString& dragged, const QString& target,
                                                    const QStringList& shown) {
  if (dragged.isEmpty() || target.isEmpty() || dragged == target) return false;
  if (dragged == kAllZones || target == kAllZones) return false;
  if (lastZoneTarget && *lastZoneTarget == target) return false;
  const qint64 now = nowMs();
  if (now - lastZoneMoveAt < kLiveMoveGapMs) return false;
  lastZoneMoveAt = now;
  lastZoneTarget = target;
  QStringList list = shown;
  const qsizetype from = list.indexOf(dragged), to = list.indexOf(target);
  // -1 means the name is not among the shown tabs, and index 0 is the place of the tab for all
  // tables, which must stay first.
  if (from <= 0 || to <= 0 || from == to) return false;
  // With the tabs all, A, B, C, dragging A onto C moves index 1 to 3 and gives all, B, C, A. The
  // tab for all tables is then removed, so B, C, A is what gets kept and saved.
  list.move(from, to);
  list.removeAll(kAllZones);
  currentZoneOrder = list;
  zoneOrderChanged = true;
  return true;
}

std::optional<QStringList> TableSelectorGridContentState::finalizeZoneReorder() {
  const bool changed = zoneOrderChanged;
  zoneOrderChanged = false;
  lastZoneTarget.reset();
  draggingZone.reset();
  if (!changed) return std::nullopt;
  return currentZoneOrder;
}

// ---------------------------------------------------------------- saving

QCoro::Task<std::optional<int>> postTablesAction(QString brandId, QVariantMap body) {
  // Reading the token is inside the try as well, so a failure there also gives none. A refused
  // request is logged but still returns its status.
  try {
    auto reading = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(reading);
    auto sending = net::send({.method = "POST",
                              .url = ApiService::baseUrl() + QStringLiteral("/tables"),
                              .store = brandId,
                              .token = token,
                              .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                              .timeoutMs = kTablesRequestTimeoutMs});
    const ApiResponse r = co_await std::move(sending);
    if (r.statusCode != 200 && r.statusCode != 201)
      qCWarning(lcTables).noquote() << "[TABLES]" << read::text(body.value("action")) << "refused with" << r.statusCode;
    co_return r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES]" << read::text(body.value("action")) << "got no answer:" << e.what();
  }
  co_return std::nullopt;
}

namespace {

// A blank given store falls back to the stored one; if that cannot be read, the result is empty
// and callers must expect it.
QCoro::Task<QString> storeOf(QString given) {
  QString brand = given.trimmed();
  if (!brand.isEmpty()) co_return brand;
  try {
    auto reading = StorageService::getBrandId();
    brand = (co_await std::move(reading)).trimmed();
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] the stored store could not be read:" << e.what();
  }
  co_return brand;
}

}  // namespace

QCoro::Task<> saveTableOrder(TableOrderSave save, QList<QVariantMap> positions) {
  // Called before the first wait, so the screen's own list has the new order before any storing or
  // sending begins.
  if (save.onTableOrder) save.onTableOrder(positions);
  auto finding = storeOf(save.brandId);
  const QString brand = co_await std::move(finding);
  // Without a store only the local save is skipped; the request still goes out. A failed local
  // save does not stop it either.
  if (!brand.isEmpty()) {
    try {
      PosStore::SortOrders orders;
      for (const QVariantMap& p : positions)
        orders.append({read::text(p.value("id")), read::integerOr(p.value("sort_order"), 0)});
      auto job = PosStore(DatabaseHelper::instance()).saveTableSortOrders(brand, orders);
      co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcTables).noquote() << "[TABLES] the table order was not stored on this device:" << e.what();
    }
  }
  QVariantList items;
  for (const QVariantMap& p : positions) items << p;
  auto posting = postTablesAction(brand, QVariantMap{{"action", QStringLiteral("reorder")}, {"items", items}});
  co_await std::move(posting);
  // The posted status is not looked at, so the notice goes out after a refusal or a missing answer
  // too. It comes last, when the local rows have already been written.
  PosDataNotifier::notifyProductsChanged();
}

QCoro::Task<> saveZoneOrder(TableOrderSave save, QStringList zones) {
  if (save.onZoneOrder) save.onZoneOrder(zones);
  auto finding = storeOf(save.brandId);
  const QString brand = co_await std::move(finding);
  // The store is part of the key, so each store keeps its own zone order; with no store known
  // nothing is cached.
  if (!brand.isEmpty())
    PreferenceStore::instance().setStringList(QStringLiteral("cached_table_zone_order_") + brand, zones);
  auto posting = postTablesAction(brand, QVariantMap{{"action", QStringLiteral("reorder_zones")}, {"zones", zones}});
  co_await std::move(posting);
  PosDataNotifier::notifyProductsChanged();
}

}  // namespace qv::tables
