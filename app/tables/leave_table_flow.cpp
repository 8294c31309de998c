/*
 * Takes the screen from a table bill back to walk-in selling. With no unsent lines the table is
 * simply let go; otherwise the cashier's answer moves those lines to the walk-in cart or drops
 * them. In both cases the rewrite of the table's rows is prepared from a copy before the selection
 * is reset, the screen changes, and the store write comes last. A write that fails is logged, and
 * the screen stays in walk-in mode.
 */
#include "tables/leave_table_flow.h"

#include <exception>

#include "cart/walk_in_bill.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "tables/table_flow_parts.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"

namespace qv::tables {

// ------------------------------------------------------------------ leaving

QCoro::Task<> LeaveTableFlow::switchFromTableToWalkIn(State s) {
  if (!s->bill.selectedTableOrder) {
    if (s->bill.posMode != QLatin1String("pos")) s->setState([&] { s->bill.posMode = QStringLiteral("pos"); });
    co_return;
  }
  const QString label = read::absent(s->bill.selectedTableOrder->value("table_label"))
                            ? QStringLiteral("โต๊ะ ?")
                            : read::text(s->bill.selectedTableOrder->value("table_label"));
  const QList<QVariantMap> unsent = tables::unsentLines(*s->bill.selectedTableOrder);
  // Lines already sent stay with the table's order, so there is nothing to ask or to store.
  if (unsent.isEmpty()) {
    PreferenceStore::instance().remove(flow::activeKey(*s));
    s->setState([&] {
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    s->showPosToast(QStringLiteral("สลับเป็นโหมดขายหน้าร้านแล้ว"));
    co_return;
  }
  auto asking = tables::dialogs().switchToWalkIn(s->screen(), label, int(unsent.size()));
  const std::optional<QString> answer = co_await std::move(asking);
  // A dismissed question leaves the bill as it is. The selection is tested again because it may
  // have been cleared meanwhile.
  if (!answer || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The table order's rows lose the lines that leave it: left behind, a
  // refresh would bring them back on the table.
  QVariantMap left = *s->bill.selectedTableOrder;
  left.insert("order_items", tables::withoutLocalLines(read::list(left.value("order_items"))));
  const std::optional<QString> rowId = tables::existingOrderId(left);
  std::optional<OrderSave> rewrite;
  // An order without a stored id has no rows to take lines from, so rewrite stays empty.
  if (rowId) rewrite = flow::orderRowsJob(*s, left, *rowId);
  if (*answer == QLatin1String("transfer")) {
    if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
    const QString draft = *s->bill.walkInDraftOrderId;
    s->setState([&] {
      tables::transferIntoWalkIn(s->bill.cartLines, unsent, draft);
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    PreferenceStore::instance().remove(flow::activeKey(*s));
    s->bill.triggerCartBounce();
    s->showPosToast(kMovedToWalkIn);
    // The moved lines live only in memory until they have draft rows; they
    // leave the table's rows in the same transaction.
    OrderSave job = rewrite ? *rewrite : OrderSave{};
    // With no table rows to rewrite the job carries walk-in rows alone.
    if (!rewrite) job.orderless = true;
    // The cart is read after the transfer above, so the draft gets its earlier lines and the moved
    // ones together.
    job.walkIn = OrderSave::WalkInRows{s->brandId(), draft, s->bill.cartLines, s->bill.rawTotal(), cart::isoNowUtc()};
    try {
      auto writing = TableOrderStore::save(job);
      co_await std::move(writing);
    } catch (...) {
      qCWarning(lcTables).noquote() << "[POS] moved lines not stored:" << exceptionText(std::current_exception());
    }
  } else if (*answer == QLatin1String("discard")) {
    s->setState([&] {
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    PreferenceStore::instance().remove(flow::activeKey(*s));
    s->showPosToast(QStringLiteral("สลับเป็นโหมดขายหน้าร้านแล้ว"));
    // Dropping the selection was enough if the order had no rows.
    if (rewrite) {
      try {
        auto writing = TableOrderStore::save(*rewrite);
        co_await std::move(writing);
      } catch (...) {
        qCWarning(lcTables).noquote() << "[POS] discarded lines not removed:"
                                      << exceptionText(std::current_exception());
      }
    }
  }
}

}  // namespace qv::tables
