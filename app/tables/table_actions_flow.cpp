/*
 * Runs the table picker, the QR dialog, the split count and the move or merge of the selected
 * table bill. Each flow is a coroutine sharing the screen state by pointer, so state is tested
 * again after awaits during which the screen may close or the selection change. Move and merge
 * share one path that ends in one of two ways. A bill the backend has never had is rewritten
 * locally; any other has its unsent lines stored and sent first, then a single request names its
 * orders and the target table. Both then force a refresh and look the bill up on its new table.
 */
#include "tables/table_actions_flow.h"

#include <QColor>
#include <QSet>
#include <algorithm>
#include <exception>

#include "cart/walk_in_bill.h"
#include "checkout/payment_records.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "pos/pos_screen.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/brand_settings.h"
#include "tables/table_bill_flow.h"
#include "tables/table_flow_parts.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"
#include "ui/theme_tokens.h"

namespace qv::tables {

// ------------------------------------------------------------------ picker, split, move, merge

QCoro::Task<> TableActionsFlow::openTableSelector(State s) {
  if (!s->mounted()) co_return;
  auto picking = tables::dialogs().pickTable(s->screen(), flow::pickerRequest(s, std::nullopt, std::nullopt, true));
  const std::optional<tables::TablePick> pick = co_await std::move(picking);
  // A dismissed picker returns no value. The screen is tested again because it may have closed
  // while the picker was open.
  if (!pick || !s->mounted()) co_return;
  const QString action = pick->action;
  // An empty action opens the QR dialog, while an unrecognised one does nothing. The coroutines
  // are started detached, so this one ends without waiting for them.
  if (action == QLatin1String("show_qr") || action.isEmpty())
    startDetached(showTableQrModal(s, pick->table));
  else if (action == QLatin1String("open_table"))
    TableBillFlow::openNewTableOrder(s, pick->table);
  else if (action == QLatin1String("view_order"))
    startDetached(TableBillFlow::selectExistingTableOrder(s, pick->table, false));
  else if (action == QLatin1String("add_items"))
    startDetached(TableBillFlow::selectExistingTableOrder(s, pick->table, true));
}

// The table is taken by value because the picker starts this detached: a reference into its pick
// would dangle once the picker's coroutine finished.
QCoro::Task<> TableActionsFlow::showTableQrModal(State s, QVariantMap table) {
  if (!s->mounted()) co_return;
  // A screen opened without a store falls back to the signed-in one.
  QString brand = s->brandId().trimmed();
  if (brand.isEmpty()) {
    // A failed read counts as no stored id, so both cases end in the toast below instead of an
    // exception leaving the coroutine.
    try {
      auto reading = StorageService::getBrandId();
      brand = (co_await std::move(reading)).trimmed();
    } catch (...) {
      brand.clear();
    }
    if (!s->mounted()) co_return;
  }
  if (brand.isEmpty()) {
    s->showPosToast(kNoStoreId, false);
    co_return;
  }
  tables::TableQrRequest request;
  // A missing label becomes "unknown" and a missing shop name "your shop", so the dialog has text
  // for both.
  request.tableLabel = read::absent(table.value("label")) ? QStringLiteral("ไม่ทราบ") : read::text(table.value("label"));
  request.tableId = read::trimmed(table.value("id"));
  request.brandId = brand;
  request.shopName = read::absent(s->brandRecord.value("name")) ? QStringLiteral("ร้านของคุณ")
                                                                : read::text(s->brandRecord.value("name"));
  request.qrMode = BrandSettings::qrModeCandidate(s->brandRecord).value_or(QStringLiteral("static"));
  // No built-in token: in the rotating mode a table without one is given
  // tickets from the dialog.
  request.tokens = checkout::tableTokens(table);
  // The session token is optional here: a failed read is only logged, and the dialog still opens
  // with an empty bearer token.
  try {
    auto reading = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(reading);
    request.bearerToken = token.value_or(QString()).trimmed();
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLE_QR] the session could not be read:" << e.what();
  }
  if (!s->mounted()) co_return;
  auto showing = tables::dialogs().showTableQr(s->screen(), request);
  co_await std::move(showing);
  if (!s->mounted()) co_return;
  // The tables are read again after the dialog whatever was done in it, since it returns no result
  // to decide by.
  auto refreshing = s->fetchPosData();
  co_await std::move(refreshing);
}

// Stores only the number of people; the bill's lines are not divided here. The stored count is
// clamped before it is offered and the answer clamped again, so it stays within 1 to 50: a stored
// 0 opens the dialog at 1, and an answer of 80 is kept as 50.
QCoro::Task<> TableActionsFlow::showSplitBillDialog(State s) {
  const int start = std::clamp(s->bill.splitPeopleCount, 1, 50);
  auto asking = tables::dialogs().splitCount(s->screen(), start, s->bill.payableAmount(s->brandRecord, s->brandTaxId));
  const std::optional<int> n = co_await std::move(asking);
  if (!n || !s->mounted()) co_return;
  s->setState([&] { s->bill.splitPeopleCount = std::clamp(*n, 1, 50); });
}

// Needs a selected bill that has a table and at least one source order, and otherwise returns
// silently. Anything but "merge" follows the move rules here, yet the action string goes to the
// backend exactly as given.
QCoro::Task<> TableActionsFlow::showTableActionDialog(State s, QString action) {
  if (!s->bill.selectedTableOrder) co_return;
  const QString ownTable = read::trimmed(s->bill.selectedTableOrder->value("table_id"));
  if (ownTable.isEmpty() || PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder).isEmpty()) co_return;
  const bool merge = action == QLatin1String("merge");
  QSet<QString> occupied;
  for (const QVariantMap& g : s->tables.unpaidTableOrders())
    if (const QString t = read::trimmed(g.value("table_id")); !t.isEmpty()) occupied.insert(t);
  QList<QVariantMap> candidates;
  for (const QVariantMap& t : s->tables.tableList) {
    const QString id = read::trimmed(t.value("id"));
    // The bill's own table is left out, or a merge could offer the bill to itself, as its table
    // counts among the occupied ones.
    if (id.isEmpty() || id == ownTable) continue;
    // One comparison serves both actions: a merge needs an occupied target and a move a free one.
    // With table 1 as the bill's own, 2 occupied and 3 free, a merge offers only 2 and a move only
    // 3.
    if (merge == occupied.contains(id)) candidates << t;
  }
  if (candidates.isEmpty()) {
    s->showPosToast(merge ? QStringLiteral("ไม่มีโต๊ะที่มีรายการสำหรับรวม") : QStringLiteral("ไม่มีโต๊ะว่างสำหรับย้าย"), false);
    co_return;
  }
  auto choosing = tables::dialogs().chooseTargetTable(s->screen(), action, candidates);
  const std::optional<QVariantMap> target = co_await std::move(choosing);
  // The selection is tested as well as the screen, because it may have been cleared during the
  // dialog and is dereferenced below.
  if (!target || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The cashier reads what went wrong in words; the details go to the log.
  const QString failed = merge ? QStringLiteral("รวมโต๊ะไม่สำเร็จ") : QStringLiteral("ย้ายโต๊ะไม่สำเร็จ");
  const QString offline = failed + QStringLiteral(" กรุณาตรวจสอบการเชื่อมต่ออินเทอร์เน็ตแล้วลองใหม่อีกครั้ง");
  const QString refused = failed + QStringLiteral(" กรุณาลองใหม่อีกครั้ง");
  const QString code = QStringLiteral("TABLE_ACTION");

  // The bill as it is now: a refresh may have brought it up to date while
  // the cashier chose.
  const QStringList sources = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
  if (sources.isEmpty()) co_return;
  // Orders the backend has never had (never listed by it, never handed to
  // it) are unknown there: a bill of only those moves here.
  QStringList listed;
  for (const QString& id : sources)
    if (s->tables.backendListedOrderIds.contains(id)) listed << id;
  // One listed order is enough to take the backend path. The local store is asked only when none
  // is listed, to tell a bill never handed over from one sent but not yet listed.
  if (listed.isEmpty()) {
    QStringList handedOver;
    try {
      auto reading = TableOrderStore::handedOver(sources);
      handedOver = co_await std::move(reading);
    } catch (...) {
      // Without this answer neither path can be chosen, so the action stops before anything has
      // changed.
      if (s->mounted()) s->showPosToast(refused, false, exceptionText(std::current_exception()), code);
      co_return;
    }
    if (!s->mounted() || !s->bill.selectedTableOrder) co_return;
    if (handedOver.isEmpty()) {
      auto moving = moveBillHere(s, *target, merge);
      co_await std::move(moving);
      co_return;
    }
  }

  // Lines added or changed here, and orders the backend has not listed, go
  // to it first, stored and queued as a park stores them; the action then
  // names only orders the backend holds.
  QStringList ids = listed;
  // The size test catches orders the backend has not listed even when no line is unsent. With
  // sources A and B and only A listed, 1 differs from 2, so the bill is stored and sent before the
  // action.
  if (!tables::unsentLines(*s->bill.selectedTableOrder).isEmpty() || listed.size() != sources.size()) {
    try {
      auto tokenAsk = flow::messagingToken();
      const std::optional<QString> token = co_await std::move(tokenAsk);
      // Reading the token suspends, so the selection is tested once more before it is dereferenced
      // for the draft.
      if (!s->bill.selectedTableOrder) co_return;
      auto writing = flow::writeParkRows(s, flow::draftToReleaseWith(*s->bill.selectedTableOrder), token);
      const flow::ParkRows rows = co_await std::move(writing);
      // The draft was handed to the write just finished, so its note is dropped and a later save
      // will not release it again.
      flow::draftsToRelease().remove(rows.orderId);
      // The screen takes the lines as stored before the send is tried, so it matches the local
      // rows even if the send fails.
      s->setState([&] {
        if (s->bill.selectedTableOrder) s->bill.selectedTableOrder->insert("order_items", rows.savedItems);
      });
      startDetached(flow::refreshPendingCount());
      auto sending = flow::sendSavedOrder(rows.payload, rows.queueId);
      const flow::SendOutcome sent = co_await std::move(sending);
      // Anything but acceptance stops the action, since the backend may not hold all the lines
      // yet. The rows stay stored, and the queue entry remains until the backend takes it.
      if (sent != flow::SendOutcome::accepted) {
        if (s->mounted())
          s->showPosToast(sent == flow::SendOutcome::unreachable ? offline : refused, false,
                          QStringLiteral("save_table_order before the table action was not accepted"), code);
        co_return;
      }
      // The stored order may be one the backend had not listed. With A listed and the bill stored
      // under B, the request names B and A; if it was stored under A, the list stays as it is.
      if (!ids.contains(rows.orderId)) ids.prepend(rows.orderId);
    } catch (...) {
      if (s->mounted()) s->showPosToast(refused, false, exceptionText(std::current_exception()), code);
      co_return;
    }
    if (!s->mounted()) co_return;
  }

  QVariantList idList;
  for (const QString& id : ids) idList << id;
  const QVariantMap body{{"action", action}, {"source_order_ids", idList}, {"target_table_id", target->value("id")}};
  // Kept apart from the toasts, which need a mounted screen: a failure must end the flow even when
  // there is no screen to show it on.
  std::optional<QString> failure;
  try {
    auto posting = ApiService::postAuth(ApiService::tableAction(), body);
    const ApiResponse r = co_await std::move(posting);
    // Only 200 to 299 counts as done, so a 409 ends here with the "try again" text. A thrown
    // exception is reported as a connection problem instead.
    if (r.statusCode < 200 || r.statusCode > 299) {
      qCWarning(lcTables).noquote() << "[POS] table action refused:" << r.statusCode
                                    << ErrorLoggerService::redactText(r.body);
      failure = refused;
      if (s->mounted())
        s->showPosToast(refused, false, QStringLiteral("HTTP %1: ").arg(r.statusCode) + r.body.left(300), code);
    }
  } catch (...) {
    failure = offline;
    if (s->mounted()) s->showPosToast(offline, false, exceptionText(std::current_exception()), code);
  }
  if (failure) co_return;
  // Forced: a refresh already under way may have read the tables before
  // the move, and joining it would select a stale bill.
  auto refreshing = s->fetchPosData(true);
  co_await std::move(refreshing);
  if (!s->mounted()) co_return;
  // The bill is looked up by the target table, as the refresh replaced the lists. If nothing is
  // found there, the assignment below clears the selection.
  const std::optional<QVariantMap> group = flow::groupOfTable(*s, read::trimmed(target->value("id")));
  s->setState([&] {
    s->bill.selectedTableOrder = group;
    // The split count was chosen for the bill before the action, so it starts again at one.
    s->bill.splitPeopleCount = 1;
  });
  s->showTopNotification(
      QColor::fromRgba(ui::colors::kSuccess), QStringLiteral("check_circle"),
      merge ? kMerged : QStringLiteral("ย้ายไปโต๊ะ ") + read::text(target->value("label")) + QStringLiteral(" เรียบร้อย"));
}

// The caller must have checked that a bill is selected, as it is dereferenced here untested. The
// order is screen, stored rows, unpaid list, refresh, selection. A bill without live lines skips
// the middle steps and changes only on screen.
QCoro::Task<> TableActionsFlow::moveBillHere(State s, QVariantMap target, bool merge) {
  // The bill takes the target's table; its lines stay unsent, as they were.
  const QString targetId = read::trimmed(target.value("id"));
  const QStringList tokens = checkout::tableTokens(target);
  // Read before the bill changes, and used later to take its old entries out of the unpaid list.
  const QStringList sources = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
  // The table is changed on the screen first, so a save started meanwhile
  // (a tap) stores the new table too; a failed write puts the old one back.
  const QVariantMap before = *s->bill.selectedTableOrder;
  s->setState([&] {
    QVariantMap& order = *s->bill.selectedTableOrder;
    order.insert("table_id", targetId);
    order.insert("table_label", flow::tableLabelOfPicked(target));
    // The target's first token replaces the old one, or null if it has none. The bill's own token
    // list is removed with it, so no token of the table it left stays on the bill.
    order.insert("table_access_token", tokens.isEmpty() ? QVariant() : QVariant(tokens.first()));
    order.remove("_table_access_tokens");
    order.insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(order.value("order_items"))));
  });
  // A copy, so the rows written below describe one fixed state even if the selection changes
  // during the write.
  const QVariantMap moved = *s->bill.selectedTableOrder;
  const QList<QVariantMap> live = flow::liveLinesOf(read::list(moved.value("order_items")));
  if (!live.isEmpty()) {
    // Every line is stored under one order (its other orders' rows follow
    // their lines), on the new table.
    const std::optional<QString> known = tables::existingOrderId(moved);
    // An existing order id is reused so the rows stay under the same order; only a bill without
    // one gets a new id.
    const QString id = known ? *known : cart::newUuid();
    OrderSave job = flow::orderRowsJob(*s, moved, id);
    if (flow::draftsToRelease().contains(id)) job.releaseDraftId = flow::draftsToRelease().value(id);
    try {
      auto writing = TableOrderStore::save(job);
      const SaveResult written = co_await std::move(writing);
      // The draft's note goes only when the save reports that it wrote. Otherwise it stays for a
      // later save to release.
      if (written.written && job.releaseDraftId) flow::draftsToRelease().remove(id);
    } catch (...) {
      s->setState([&] {
        if (!s->bill.selectedTableOrder) return;
        // Only the table's keys are put back, not the whole earlier copy, so lines added while the
        // write was running are kept.
        for (const char* k : {"table_id", "table_label", "table_access_token", "_table_access_tokens"})
          if (before.contains(QLatin1String(k)))
            s->bill.selectedTableOrder->insert(QLatin1String(k), before.value(QLatin1String(k)));
      });
      if (s->mounted())
        s->showPosToast((merge ? QStringLiteral("รวมโต๊ะไม่สำเร็จ") : QStringLiteral("ย้ายโต๊ะไม่สำเร็จ")) +
                            QStringLiteral(" กรุณาลองใหม่อีกครั้ง"),
                        false, exceptionText(std::current_exception()), QStringLiteral("TABLE_ACTION"));
      co_return;
    }
    if (!s->mounted()) co_return;
    // The lists show it on its new table at once, as the refresh lists a
    // bill kept here.
    QVariantMap listedHere = job.orderRow;
    QVariantList items;
    for (QVariantMap l : live) {
      l.insert("is_local", true);
      items << l;
    }
    listedHere.insert("order_items", items);
    listedHere.insert("is_local", true);
    s->setState([&] {
      QList<QVariantMap> kept;
      for (const QVariantMap& o : s->tables.unpaidOrders) {
        const QString oid = read::trimmed(o.value("id"));
        // The bill's old entries go before the new one is put in front, so it is listed once. With
        // A, B and C unpaid and a bill made of A and B stored under A, the list becomes the new A,
        // then C.
        if (oid != id && !sources.contains(oid)) kept << o;
      }
      kept.prepend(listedHere);
      s->tables.unpaidOrders = kept;
    });
    auto refreshing = s->fetchPosData(true);
    co_await std::move(refreshing);
    if (!s->mounted()) co_return;
    // If the refresh shows no bill on the target table, the bill already changed on screen stays
    // selected.
    if (std::optional<QVariantMap> group = flow::groupOfTable(*s, targetId)) {
      group->insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(group->value("order_items"))));
      s->setState([&] { s->bill.selectedTableOrder = group; });
    }
  }
  // An empty bill merged into a table's bill is that bill now.
  if (live.isEmpty() && merge)
    if (const std::optional<QVariantMap> group = flow::groupOfTable(*s, targetId))
      s->setState([&] { s->bill.selectedTableOrder = group; });
  s->setState([&] { s->bill.splitPeopleCount = 1; });
  // The remembered order follows the selection, which may by now be the target table's bill with
  // another id.
  if (s->bill.selectedTableOrder)
    PreferenceStore::instance().setString(flow::activeKey(*s), read::text(s->bill.selectedTableOrder->value("id")));
  s->tables.publishTableSelectorData(false);
  s->showTopNotification(
      QColor::fromRgba(ui::colors::kSuccess), QStringLiteral("check_circle"),
      merge ? kMerged : QStringLiteral("ย้ายไปโต๊ะ ") + read::text(target.value("label")) + QStringLiteral(" เรียบร้อย"));
}

}  // namespace qv::tables
