/*
 * Cancels single lines, several lines or the whole bill held in the shared POS state, and carries
 * the change to the screen, this device's store and the backend. The coroutines hold the state by
 * shared pointer, so it outlives a closed screen, and they check mounted() before showing a toast.
 * A multi-line cancel asks once, then runs the single-line cancel row by row, finding rows by
 * lineKey because positions can move. A served line's cancel that the backend does not accept goes
 * to the sync queue, while a whole-bill cancel writes to the store first and clears the screen
 * only afterwards. Saving, notifying and refetching run detached.
 */
#include "tables/bill_cancel_flow.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "cart/bill_lines.h"
#include "cart/walk_in_bill.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "net/api_service.h"
#include "pos/pos_screen.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "tables/table_bill_flow.h"
#include "tables/table_flow_parts.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"

namespace qv::tables {

// ------------------------------------------------------------------ cancelling lines

QCoro::Task<> BillCancelFlow::onCancelTableOrderMultipleItemsClick(State s, QList<int> indexes) {
  if (!s->bill.selectedTableOrder) co_return;
  // The given indexes are positions in this snapshot. It is kept across the dialog, so they still
  // point at the rows the cashier picked even if the bill changes meanwhile.
  const QVariantList items = read::list(s->bill.selectedTableOrder->value("order_items"));
  // Indexes out of range, rows that are not maps and repeats are dropped. With five map rows, {1,
  // 3, 3, 9} leaves {1, 3}, which the sort turns into {3, 1}.
  QList<int> chosen;
  for (int i : indexes)
    if (i >= 0 && i < items.size() && items[i].typeId() == QMetaType::QVariantMap && !chosen.contains(i)) chosen << i;
  std::sort(chosen.begin(), chosen.end(), std::greater<int>());
  if (chosen.isEmpty()) co_return;
  QString message;
  if (chosen.size() == 1) {
    const QVariantMap l = items[chosen.first()].toMap();
    // Here name wins over product_name; the single-line dialog prefers them the other way round. A
    // general text stands in when both are absent.
    QString name = read::text(l.value("name"));
    if (read::absent(l.value("name"))) name = read::text(l.value("product_name"));
    if (read::absent(l.value("name")) && read::absent(l.value("product_name"))) name = QStringLiteral("รายการนี้");
    message = QStringLiteral("ต้องการยกเลิก ") + name + QStringLiteral(" ใช่ไหม?");
  } else {
    message = QStringLiteral("ต้องการยกเลิกทั้ง %1 รายการที่เลือกใช่ไหม?").arg(chosen.size());
  }
  auto asking =
      tables::dialogs().confirm(s->screen(), QStringLiteral("ยืนยันยกเลิกรายการ"), message, QStringLiteral("ยกเลิกรายการ"));
  const bool yes = co_await std::move(asking);
  if (!yes || !s->mounted()) co_return;
  // Copied from the snapshot, not from the live bill, because the indexes are only valid there.
  QList<QVariantMap> copies;
  for (int i : chosen) copies << items[i].toMap();
  for (const QVariantMap& line : copies) {
    // Each cancel below can suspend, and the bill may be closed or replaced in the meantime, so
    // this is checked again on every pass.
    if (!s->bill.selectedTableOrder) co_return;
    const QString key = tables::lineKey(line);
    // The live list is read anew for each line, since an earlier cancel may have removed or
    // rewritten rows. The first row with the same key is taken; a line that has left the bill is
    // skipped.
    const QVariantList now = read::list(s->bill.selectedTableOrder->value("order_items"));
    int at = -1;
    for (int i = 0; i < now.size() && at < 0; ++i)
      if (now[i].typeId() == QMetaType::QVariantMap && tables::lineKey(now[i].toMap()) == key) at = i;
    if (at < 0) continue;
    // The cashier has already agreed, so the second question is suppressed. Waiting for each
    // cancel before the next lets the following pass see the list it left behind.
    auto one = onCancelTableOrderItemClick(s, at, true);
    co_await std::move(one);
  }
}

void BillCancelFlow::markSelectedTableItemCancelled(PosScreenState& s, const QString& at, const QString& key,
                                                    const QString& by) {
  // The same line can appear in the open bill and in the list of unpaid orders, so both change
  // within one setState. The lists read here are local and must be inserted back to take effect;
  // an unpaid order is rewritten only when markCancelled reports a match.
  s.setState([&] {
    if (s.bill.selectedTableOrder) {
      QVariantList lines = read::list(s.bill.selectedTableOrder->value("order_items"));
      tables::markCancelled(lines, key, at, by);
      s.bill.selectedTableOrder->insert("order_items", lines);
    }
    for (QVariantMap& o : s.tables.unpaidOrders) {
      QVariantList lines = read::list(o.value("order_items"));
      if (tables::markCancelled(lines, key, at, by)) o.insert("order_items", lines);
    }
  });
}

QCoro::Task<> BillCancelFlow::onCancelTableOrderItemClick(State s, int index, bool skipConfirm) {
  // There are three outcomes: a served row that grew here shrinks to its served count, a row that
  // exists only here is removed, and any other row is cancelled through the backend. The index
  // must belong to the bill as it is now, not to an older copy.
  if (!s->bill.selectedTableOrder) co_return;
  const QVariantList items = read::list(s->bill.selectedTableOrder->value("order_items"));
  if (index < 0 || index >= items.size() || items[index].typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap line = items[index].toMap();
  const QString key = tables::lineKey(line);
  // The key is the only handle the later steps have on the row, so a row without one cannot be
  // cancelled here. A row already cancelled is left alone, which makes a repeated click harmless
  // to its cancel time.
  if (cart::isCancelledItem(line) || key.isEmpty()) co_return;
  if (!skipConfirm) {
    QString name = read::text(line.value("product_name"));
    if (read::absent(line.value("product_name"))) name = read::text(line.value("name"));
    if (read::absent(line.value("product_name")) && read::absent(line.value("name"))) name = QStringLiteral("รายการนี้");
    auto asking = tables::dialogs().confirm(s->screen(), QStringLiteral("ยืนยันยกเลิกรายการ"),
                                            QStringLiteral("ต้องการยกเลิก ") + name + QStringLiteral(" จากโต๊ะใช่ไหม?"),
                                            QStringLiteral("ยกเลิกรายการ"));
    const bool yes = co_await std::move(asking);
    if (!yes || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  }
  try {
    const QString now = cart::isoNowUtc();
    const QString by = s->currentUserId();
    // Resolved before any row is touched, because the open bill can combine several orders and the
    // backend needs the one that holds this line.
    const QString orderId = tables::resolveLineOrderId(line, s->tables.unpaidOrders, *s->bill.selectedTableOrder);
    const qint64 cloudQty = read::integerOr(line.value("cloud_qty"), 0);
    // The count comes from quantity, then qty, then 1, so a row with neither still counts as one
    // piece.
    const qint64 count = read::integerOr(line.value("quantity"), read::integerOr(line.value("qty"), 1));
    // A served row changed here without growing (its options were edited)
    // is cancelled like any served row.
    const bool editedServedRow = cloudQty > 0 && cloudQty >= count;
    // With is_local set, cloud_qty 2 and quantity 5 the row goes back to 2; with cloud_qty 2 and
    // quantity 2 it was only edited and takes the backend path; with cloud_qty 0 it is removed
    // outright.
    if (read::isTrue(line.value("is_local")) && !editedServedRow) {
      // A served row that grew here goes back to its served count.
      if (cloudQty > 0) {
        // The bill is dereferenced here without a new check because nothing has suspended since
        // the last one. A co_await added in between would need the check repeated.
        s->setState([&] {
          QVariantList lines = read::list(s->bill.selectedTableOrder->value("order_items"));
          for (QVariant& v : lines) {
            if (v.typeId() != QMetaType::QVariantMap || tables::lineKey(v.toMap()) != key) continue;
            QVariantMap l = v.toMap();
            // Both quantity fields are set so that readers of either agree. Clearing is_local
            // makes the row count as served again: cancelling it once more then goes to the
            // backend instead of shrinking it a second time.
            l.insert("quantity", cloudQty);
            l.insert("qty", cloudQty);
            l.insert("is_local", false);
            l.insert("has_staff_addition", false);
            // l is a copy, so it has to be written back into the list.
            v = l;
            break;
          }
          s->bill.selectedTableOrder->insert("order_items", lines);
        });
        startDetached(TableBillFlow::autoSaveSelectedTableOrderToDb(s));
        if (s->mounted()) s->showPosToast(kLinesCancelled);
        co_return;
      }
      s->setState([&] {
        QVariantList kept;
        for (const QVariant& v : read::list(s->bill.selectedTableOrder->value("order_items")))
          if (v.typeId() != QMetaType::QVariantMap || tables::lineKey(v.toMap()) != key) kept << v;
        s->bill.selectedTableOrder->insert("order_items", kept);
      });
      // The row has already left the screen, so a failed delete is only logged and must not stop
      // the backend cancel or the save below.
      try {
        auto deleting = TableOrderStore::deleteItem(key);
        co_await std::move(deleting);
      } catch (...) {
        qCWarning(lcTables).noquote() << "[POS] cancelled line not removed on this device:"
                                      << exceptionText(std::current_exception());
      }
      // Only an order the backend has listed can hold the line there; a
      // cancel of an order never sent would wait in the queue for ever.
      if (PosTablesState::isUuid(orderId) && s->tables.backendListedOrderIds.contains(orderId))
        startDetached(
            cancelLocalLineOnBackend(tables::cancelItemPayload(key, orderId, s->brandId(), now, std::nullopt)));
      startDetached(TableBillFlow::autoSaveSelectedTableOrderToDb(s));
      if (s->mounted()) s->showPosToast(kLineRemoved);
      co_return;
    }
    // The token is used in both the cancel payload and the notification. If asking for it throws,
    // the outer catch reports the failure with the row still unchanged.
    auto tokenAsk = flow::messagingToken();
    const std::optional<QString> token = co_await std::move(tokenAsk);
    const QVariantMap payload = tables::cancelItemPayload(key, orderId, s->brandId(), now, token);
    bool sent = false;
    // A refused answer and a thrown network error both leave sent false. Catching here keeps a
    // lost connection from being shown as a failed cancel, as the queue takes over.
    try {
      auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, kCancelItemTimeoutMs);
      const ApiResponse r = co_await std::move(posting);
      sent = tables::sendAccepted(r.statusCode, r.body);
      if (!sent)
        qCWarning(lcTables).noquote() << "[POS] cancel_order_item response: " + ErrorLoggerService::redactText(r.body);
    } catch (...) {
      qCWarning(lcTables).noquote() << "[POS] Network notice on cancel_order_item: " +
                                           exceptionText(std::current_exception());
    }
    // Queueing stands outside the handler because C++ does not allow co_await inside a catch
    // block. If it throws, the line is not marked cancelled, since marking comes only after the
    // cancel is accepted or queued.
    if (!sent) {
      auto queueing = SyncManager::addToQueue(QStringLiteral("CANCEL_ORDER_ITEM"), payload);
      co_await std::move(queueing);
    }
    startDetached(flow::sendNotification(
        tables::tableUpdateNotification(s->brandId(), QStringLiteral("มีการยกเลิกบางรายการในโต๊ะ"),
                                        QStringLiteral("TABLE_UPDATE"), QStringLiteral("🔄 ปรับปรุงรายการโต๊ะ"), token)));
    markSelectedTableItemCancelled(*s, now, key, by);
    // By now the cancel is sent or queued, so a failure to mark it in the store is logged and the
    // flow goes on.
    try {
      auto marking = TableOrderStore::markItemCancelled(key, now, by);
      co_await std::move(marking);
    } catch (...) {
      qCWarning(lcTables).noquote() << "[POS] cancelled line not marked on this device:"
                                    << exceptionText(std::current_exception());
    }
    startDetached(TableBillFlow::autoSaveSelectedTableOrderToDb(s));
    startDetached(s->fetchPosData());
    if (s->mounted()) s->showPosToast(kLinesCancelled);
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    if (s->mounted())
      s->showPosToast(QStringLiteral("ยกเลิกรายการไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                      QStringLiteral("CANCEL_TABLE_ITEM"));
  }
}

QCoro::Task<> BillCancelFlow::cancelLocalLineOnBackend(QVariantMap payload) {
  // Runs detached, so nobody receives its exceptions and it deals with them itself. The payload is
  // taken by value because the caller passes a temporary that is gone once this coroutine
  // suspends.
  bool sent = false;
  try {
    auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, kCancelLocalItemTimeoutMs);
    const ApiResponse r = co_await std::move(posting);
    sent = tables::sendAccepted(r.statusCode, r.body);
  } catch (...) {
    // Not sent: queued below.
  }
  if (sent) co_return;
  try {
    auto queueing = SyncManager::addToQueue(QStringLiteral("CANCEL_ORDER_ITEM"), payload);
    co_await std::move(queueing);
  } catch (...) {
    qCWarning(lcTables).noquote() << "[POS] line cancel not queued:" << exceptionText(std::current_exception());
  }
}

// ------------------------------------------------------------------ whole bill

QCoro::Task<> BillCancelFlow::onCancelOrderClick(State s, bool skipConfirm) {
  // An open table bill takes precedence over the walk-in cart. Without one, a cart with no active
  // lines ends here before any question is asked, even if it still holds cancelled lines.
  const bool table = s->bill.selectedTableOrder.has_value();
  if (!table && s->bill.cartLines.isEmpty()) co_return;
  if (!skipConfirm) {
    auto asking = tables::dialogs().confirmCancelBill(s->screen());
    const bool yes = co_await std::move(asking);
    if (!yes || !s->mounted()) co_return;
  }
  const QString by = s->currentUserId();
  // One time is used for the order, its lines and the payload, so they agree exactly.
  const QString at = cart::isoNowUtc();
  const QVariant uuid = s->currentUserUuidOrNull();
  try {
    if (!table) {
      // A bill already drafted keeps its id, so the cancelled order is stored under the draft's
      // id; otherwise a new id is made.
      const QString orderId = s->bill.walkInDraftOrderId.value_or(cart::newUuid());
      const double total = s->bill.payableAmount(s->brandRecord, s->brandTaxId);
      const QVariantMap orderRow{{"id", orderId},
                                 {"brand_id", s->brandId()},
                                 {"table_label", QStringLiteral("Walk-in")},
                                 {"status", QStringLiteral("cancelled")},
                                 {"total_price", total},
                                 {"type", QStringLiteral("pos")},
                                 {"created_at", at},
                                 {"updated_at", at},
                                 {"cancelled_at", at},
                                 {"cancelled_by", uuid}};
      QList<QVariantMap> rows;
      QVariantList sent;
      // Lines cancelled earlier are stored with the order too. The inserts below replace their own
      // status, time and user with those of the whole-bill cancel.
      for (const QVariantMap& l : s->bill.cartLines + s->bill.cancelledCartLines) {
        QVariantMap row = TableOrderStore::walkInItemRow(l, orderId, at);
        QVariant name = l.value("product_name");
        if (read::absent(name)) name = l.value("name");
        row.insert("product_id", read::absent(l.value("product_id")) ? l.value("id") : l.value("product_id"));
        row.insert("product_name", read::absent(name) ? QVariant(QStringLiteral("Unknown")) : name);
        row.insert("created_at", at);
        row.insert("status", QStringLiteral("cancelled"));
        row.insert("cancelled_by", uuid);
        row.insert("cancelled_at", at);
        row.remove("updated_at");
        rows << row;
        sent << row;
      }
      // The payload carries the complete order and its lines, unlike the table case below, which
      // sends only ids.
      const QVariantMap payload{{"action", QStringLiteral("cancel_order")},
                                {"orderId", orderId},
                                {"brandId", s->brandId()},
                                {"cancelledBy", uuid},
                                {"cancelledAt", at},
                                {"isNewOffline", true},
                                {"newOrderData", orderRow},
                                {"itemsToSave", sent}};
      auto writing = TableOrderStore::cancelWalkInOrder(orderRow, rows, payload);
      co_await std::move(writing);
      // Cleared only after the write has finished; if it throws, the cart stays as it was.
      // Resetting the draft id keeps the next walk-in bill from reusing the cancelled order's id.
      s->setState([&] {
        s->bill.cartLines.clear();
        s->bill.cancelledCartLines.clear();
        s->bill.walkInDraftOrderId.reset();
      });
    } else {
      // A table bill can stand for several orders, and all of them are cancelled. Sources A and B
      // give orderId A and orderIds [A, B]; without sources the bill's own id is used, so first()
      // has an element.
      QStringList ids = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
      if (ids.isEmpty()) ids << read::text(s->bill.selectedTableOrder->value("id"));
      QVariantList idList;
      for (const QString& id : ids) idList << id;
      const QVariantMap payload{{"action", QStringLiteral("cancel_order")},
                                {"orderId", ids.first()},
                                {"orderIds", idList},
                                {"brandId", s->brandId()},
                                {"cancelledBy", by},
                                {"cancelledAt", at}};
      // Awaited before the sync worker starts, so that its run can find the stored cancel.
      auto writing = TableOrderStore::cancelTableOrders(ids, by, at, payload);
      co_await std::move(writing);
      // The lambda captures nothing on purpose of lifetime: captures live in the closure object,
      // which is gone while the detached coroutine still runs. The manager is a local of the
      // coroutine and lasts until the run ends.
      auto worker = []() -> QCoro::Task<> {
        try {
          SyncManager manager(DatabaseHelper::instance());
          auto running = manager.runSyncWorker();
          co_await std::move(running);
        } catch (...) {
          qCWarning(lcTables).noquote() << "[SYNC] Cancel-order sync queued: " +
                                               exceptionText(std::current_exception());
        }
      };
      startDetached(worker());
      startDetached(flow::sendNotification(tables::tableUpdateNotification(
          s->brandId(), QStringLiteral("ออเดอร์ถูกยกเลิกแล้ว"), QStringLiteral("ORDER_CANCELLED"),
          QStringLiteral("❌ ยกเลิกออเดอร์"), std::nullopt)));
      // The cancelled orders leave the list at once instead of waiting for the refetch. The ids
      // were collected earlier because the reset destroys the bill they came from.
      s->setState([&] {
        s->bill.selectedTableOrder.reset();
        QList<QVariantMap> kept;
        for (const QVariantMap& o : s->tables.unpaidOrders)
          if (!ids.contains(read::text(o.value("id")))) kept << o;
        s->tables.unpaidOrders = kept;
      });
      PreferenceStore::instance().remove(flow::activeKey(*s));
    }
    // Reached by both kinds of bill, and only when the store write succeeded.
    startDetached(flow::refreshPendingCount());
    startDetached(s->fetchPosData());
    if (s->mounted()) s->showPosToast(kOrderCancelled);
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    qCWarning(lcTables).noquote() << "❌ Error cancelling order offline: " + error;
    // A failed cancel is told, not only logged.
    if (s->mounted())
      s->showPosToast(QStringLiteral("ยกเลิกออเดอร์ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                      QStringLiteral("CANCEL_ORDER_OFFLINE"));
  }
}

}  // namespace qv::tables
