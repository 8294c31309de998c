/*
 * Small steps the table bill flows share: reading a bill's live lines, shaping its rows for a
 * local save, finding a table's group, and setting up the picker whose drags are written back into
 * the screen. The draft map behind draftsToRelease is the one thing kept here between calls, and
 * it lasts as long as the process. The coroutines that ask for the push token, refresh the pending
 * count or send a notification swallow exceptions, so a flow that awaits them goes on.
 */
#include "tables/table_flow_parts.h"

#include <utility>

#include "alerts/app_notification_service.h"
#include "cart/bill_lines.h"
#include "cart/walk_in_bill.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/sync/sync_manager.h"
#include "net/api_service.h"
#include "pos/pos_screen.h"
#include "tables/table_order_rules.h"

namespace qv::tables::flow {

TablePickerRequest pickerRequest(const State& s, std::optional<QString> title, std::optional<QString> subtitle,
                                 bool withActions) {
  TablePickerRequest r;
  r.data = &s->tables.tableSelectorNotifier;
  r.title = std::move(title);
  r.subtitle = std::move(subtitle);
  r.withActions = withActions;
  r.save.brandId = s->brandId().trimmed();
  // The picker may outlive the screen: the write-backs look for it first.
  const std::weak_ptr<PosScreenState> weak = s;
  r.save.onTableOrder = [weak](const QList<QVariantMap>& positions) {
    const State st = weak.lock();
    if (!st || !st->mounted()) return;
    // The new positions by table id. Tables not named keep the sort_order they had, and the sort
    // below runs once all new values are in.
    QHash<QString, QVariant> orderOf;
    for (const QVariantMap& p : positions) orderOf.insert(read::text(p.value("id")), p.value("sort_order"));
    st->setState([&] {
      for (QVariantMap& t : st->tables.tableList)
        if (const auto it = orderOf.constFind(read::text(t.value("id"))); it != orderOf.constEnd())
          t.insert("sort_order", *it);
      st->tables.tableList = NaturalSortHelper::sortTables(st->tables.tableList);
    });
    st->tables.publishTableSelectorData(false);
  };
  r.save.onZoneOrder = [weak](const QStringList& zones) {
    const State st = weak.lock();
    if (!st || !st->mounted()) return;
    st->setState([&] { st->tables.tableZoneOrder = zones; });
    st->tables.publishTableSelectorData(false);
  };
  return r;
}

QString activeKey(const PosScreenState& s) { return QStringLiteral("active_table_order_id_") + s.brandId(); }

QString tableLabelOfPicked(const QVariantMap& table) {
  return read::absent(table.value("label")) ? QStringLiteral("โต๊ะ ?") : read::trimmed(table.value("label"));
}

QCoro::Task<std::optional<QString>> messagingToken() {
  auto& hook = AppNotificationService::hooks().pushToken;
  if (!hook) co_return std::nullopt;
  try {
    auto asking = hook();
    const std::pair<QString, QString> r = co_await std::move(asking);
    // An empty token counts as none, so callers have one case to test. A missing hook and a
    // throwing one end the same way.
    if (r.first.isEmpty()) co_return std::nullopt;
    co_return r.first;
  } catch (...) {
    co_return std::nullopt;
  }
}

std::optional<QVariantMap> groupOfTable(const PosScreenState& s, const QString& tableId) {
  return tables::groupForTable(s.tables.unpaidTableOrders(), tableId);
}

QList<QVariantMap> liveLinesOf(const QVariantList& items) {
  QList<QVariantMap> out;
  // Entries that are not maps are dropped along with the cancelled ones; the rest keep their
  // order.
  for (const QVariant& v : items)
    if (v.typeId() == QMetaType::QVariantMap && !cart::isCancelledItem(v.toMap())) out << v.toMap();
  return out;
}

OrderSave orderRowsJob(const PosScreenState& s, const QVariantMap& order, const QString& id) {
  const QList<QVariantMap> live = liveLinesOf(read::list(order.value("order_items")));
  // One time for the order row and its lines, so the rows of one save agree.
  const QString now = cart::isoNowUtc();
  OrderSave job;
  job.orderRow = tables::localOrderRow(order, id, s.brandId(), PosBillState::orderTotal(order),
                                       live.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("pending"), now);
  // Only live lines become item rows. An order whose two lines are both cancelled thus gives a
  // "cancelled" order row and no item rows.
  for (const QVariantMap& l : live) job.itemRows << tables::autoSaveItemRow(l, id, now, cart::newUuid);
  job.backendHolds = s.tables.backendListedOrderIds.contains(id);
  return job;
}

QHash<QString, QString>& draftsToRelease() {
  // Created on the first call and handed out by reference, so an entry added by one flow is seen
  // by the others.
  static QHash<QString, QString> drafts;
  return drafts;
}

std::optional<QString> draftToReleaseWith(const QVariantMap& order) {
  const std::optional<QString> id = tables::existingOrderId(order);
  // An order without an id and one with no draft waiting both give none. The lookup leaves the
  // entry in the map; taking it out is up to the caller.
  if (!id || !draftsToRelease().contains(*id)) return std::nullopt;
  return draftsToRelease().value(*id);
}

QCoro::Task<> refreshPendingCount() {
  try {
    auto counting = SyncManager::updatePendingCount();
    co_await std::move(counting);
  } catch (...) {
    // The count is brought up to date by the next sync pass.
  }
}

QCoro::Task<> sendNotification(QVariantMap body) {
  try {
    auto posting = ApiService::postAuth(ApiService::baseUrl() + QStringLiteral("/send-notification"), body,
                                        kNotificationTimeoutMs);
    co_await std::move(posting);
  } catch (...) {
    // A notification that does not arrive changes no bill.
  }
}

}  // namespace qv::tables::flow
