/*
 * Puts the walk-in bill on screen aside as a held bill and brings held bills back, in place of the
 * cart or merged into it. The smart action reads the brand's held bills and picks a path from the
 * mode, their number and whether the cart has lines; a bill picked from the list goes on to
 * loadAndMergePausedBill. The paths share cartLines, cancelledCartLines and walkInDraftOrderId. A
 * hold or a plain recall changes these after its store write has succeeded, while a merge changes
 * the cart first and then writes the result.
 */
#include "tables/held_bills_flow.h"

#include <exception>

#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "pos/pos_screen.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"

namespace qv::tables {

// ------------------------------------------------------------------ held bills

QCoro::Task<> HeldBillsFlow::handleSmartHoldAction(State s, int mode) {
  auto reading = TableOrderStore::heldBills(s->brandId());
  const QList<QVariantMap> held = co_await std::move(reading);
  const auto labelOf = [](const QVariantMap& b) {
    return read::absent(b.value("table_label")) ? QStringLiteral("บิลพักไว้") : read::text(b.value("table_label"));
  };
  // The captured s lives in the closure, not in the coroutine's frame, so hold has to outlive its
  // task; the awaits below see to that.
  const auto hold = [s]() -> QCoro::Task<> {
    auto pausing = pauseWalkInBill(s);
    co_await std::move(pausing);
    auto counting = s->checkPausedBillsCount();
    co_await std::move(counting);
  };
  // One held bill is taken back as it is; of several, the cashier picks one.
  const auto recall = [s, &held, &labelOf](bool merge) {
    // Both callees take their arguments by value, so the references captured here are needed just
    // during the call.
    if (held.size() == 1)
      return loadAndMergePausedBill(s, read::text(held.first().value("id")), labelOf(held.first()), merge);
    return showSelectPausedBillDialog(s, held, merge);
  };
  if (mode == 1) {
    auto h = hold();
    co_await std::move(h);
    co_return;
  }
  // Mode 2 merges even into an empty cart, which keeps its own draft id; mode 0 would take on the
  // held bill's id there.
  if (mode == 2) {
    if (held.isEmpty()) {
      s->showPosToast(QStringLiteral("ไม่มีบิลค้างในระบบให้เรียกคืน"), false);
    } else {
      auto recalling = recall(true);
      co_await std::move(recalling);
    }
    co_return;
  }
  // Read after the await, so it tells the cart as it is when the path is chosen.
  const bool hasLines = !s->bill.cartLines.isEmpty();
  if (held.isEmpty()) {
    if (hasLines) {
      auto h = hold();
      co_await std::move(h);
    } else {
      s->showPosToast(kNothingToHoldOrRecall, false);
    }
    co_return;
  }
  // The recall and the question need the screen, which may have closed during the read.
  if (!s->mounted()) co_return;
  if (!hasLines) {
    auto recalling = recall(false);
    co_await std::move(recalling);
    co_return;
  }
  const bool one = held.size() == 1;
  auto asking = tables::dialogs().heldBillQuestion(
      s->screen(),
      one ? QStringLiteral("มีบิลพักค้างอยู่ 1 บิล (\"") + labelOf(held.first()) +
                QStringLiteral("\") และตะกร้าปัจจุบันมีสินค้าอยู่ คุณต้องการ:")
          : QStringLiteral("มีบิลพักค้างอยู่ %1 บิล และตะกร้าปัจจุบันมีสินค้าอยู่ คุณต้องการ:").arg(held.size()),
      one ? QStringLiteral("เรียกคืน (รวมสินค้า)") : QStringLiteral("เรียกคืนบิลอื่น (รวมสินค้า)"));
  // 1 holds the cart as a further bill, 2 merges a held bill into it, and another answer changes
  // nothing.
  const int answer = co_await std::move(asking);
  if (!s->mounted()) co_return;
  if (answer == 1) {
    auto h = hold();
    co_await std::move(h);
  } else if (answer == 2) {
    auto recalling = recall(true);
    co_await std::move(recalling);
  }
}

QCoro::Task<> HeldBillsFlow::pauseWalkInBill(State s) {
  if (s->bill.cartLines.isEmpty()) {
    s->showPosToast(QStringLiteral("ไม่มีสินค้าให้พักบิล"), false);
    co_return;
  }
  try {
    auto reading = TableOrderStore::heldBills(s->brandId());
    const QList<QVariantMap> held = co_await std::move(reading);
    QStringList labels;
    for (const QVariantMap& b : held) labels << read::text(b.value("table_label"));
    const QString label = QStringLiteral("พักบิล %1").arg(tables::nextHeldBillNumber(labels));
    // The id stays on the bill if the write below fails, so a second try holds under the same id.
    if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
    const QString draft = *s->bill.walkInDraftOrderId;
    auto holding = TableOrderStore::holdBill(s->brandId(), draft, s->bill.cartLines, s->bill.cancelledCartLines,
                                             s->bill.rawTotal(), label);
    co_await std::move(holding);
    // Reached after the hold is stored. Clearing the draft id keeps the next sale from being
    // written under the held bill's id.
    s->setState([&] {
      s->bill.cartLines.clear();
      s->bill.cancelledCartLines.clear();
      s->bill.walkInDraftOrderId.reset();
    });
    s->showPosToast(QStringLiteral("พักบิล \"") + label + QStringLiteral("\" เรียบร้อยแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    s->showPosToast(QStringLiteral("พักบิลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error, QStringLiteral("HOLD_BILL"));
  }
}

QCoro::Task<> HeldBillsFlow::loadAndMergePausedBill(State s, QString id, QString label, bool merge) {
  try {
    // Taken before the rows are read, so mergeHeldBill learns when the merge began, not when its
    // write did.
    const QString startedAt = cart::isoNowUtc();
    auto reading = TableOrderStore::heldLiveRows(id);
    const QList<QVariantMap> rows = co_await std::move(reading);
    // Without the screen the bill below stays as it was, and a merge written
    // now would drop the held bill with its lines.
    if (!s->mounted()) co_return;
    QList<QVariantMap> held;
    for (const QVariantMap& r : rows)
      held << cart::WalkInDraftStore::cartItemFromDraftRow(r, id, s->catalogue.productList);
    if (merge) {
      if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
      const QString draft = *s->bill.walkInDraftOrderId;
      s->setState([&] {
        tables::mergeHeldLines(s->bill.cartLines, held, cart::newUuid);
        // Old and merged lines alike take the draft's id, because mergeHeldBill gets them as the
        // lines of that draft.
        for (QVariantMap& l : s->bill.cartLines) l.insert("order_id", draft);
        s->bill.cancelledCartLines.clear();
      });
      // The held bill goes and the draft is rewritten in one transaction.
      auto merging =
          TableOrderStore::mergeHeldBill(s->brandId(), id, draft, s->bill.cartLines, s->bill.rawTotal(), startedAt);
      co_await std::move(merging);
    } else {
      // The store comes first: if it throws, the cart on screen is untouched.
      auto recalling = TableOrderStore::recallHeldBill(id);
      co_await std::move(recalling);
      s->setState([&] {
        s->bill.cartLines = held;
        s->bill.walkInDraftOrderId = id;
        s->bill.cancelledCartLines.clear();
      });
    }
    auto counting = s->checkPausedBillsCount();
    co_await std::move(counting);
    s->showPosToast(merge ? QStringLiteral("รวมบิล \"") + label + QStringLiteral("\" เข้ากับตะกร้าปัจจุบันแล้ว")
                          : QStringLiteral("เรียกคืนบิล \"") + label + QStringLiteral("\" สำเร็จแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    s->showPosToast(QStringLiteral("เรียกคืนบิลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                    QStringLiteral("RESTORE_PAUSED_BILL"));
  }
}

QCoro::Task<> HeldBillsFlow::showSelectPausedBillDialog(State s, QList<QVariantMap> bills, bool merge) {
  if (!s->mounted()) co_return;
  auto listing = tables::dialogs().heldBillList(s->screen(), bills, merge);
  const std::optional<tables::HeldBillChoice> choice = co_await std::move(listing);
  if (!choice || !s->mounted()) co_return;
  const QString id = read::text(choice->bill.value("id"));
  const QString label = read::absent(choice->bill.value("table_label")) ? QStringLiteral("บิลพักไว้")
                                                                        : read::text(choice->bill.value("table_label"));
  if (choice->action == QLatin1String("pick")) {
    // Detached, so the list's task ends here; the id and label live on as the new task's own
    // parameters.
    startDetached(loadAndMergePausedBill(s, id, label, merge));
    co_return;
  }
  if (choice->action != QLatin1String("delete")) co_return;
  auto asking = tables::dialogs().confirm(s->screen(), QStringLiteral("ลบบิลที่พักไว้"),
                                          QStringLiteral("ต้องการลบบิล \"") + label + QStringLiteral("\" หรือไม่?"),
                                          QStringLiteral("ลบ"));
  const bool yes = co_await std::move(asking);
  if (!yes || !s->mounted()) co_return;
  auto deleting = TableOrderStore::deleteOrderWithItems(id);
  co_await std::move(deleting);
  s->showPosToast(QStringLiteral("ลบบิลที่พักไว้เรียบร้อยแล้ว"));
  auto counting = s->checkPausedBillsCount();
  co_await std::move(counting);
  // The held bills are read again. With two held and one deleted, an empty cart gets the other
  // back at once, while a cart with lines leads to the question.
  startDetached(handleSmartHoldAction(s, 0));
}

}  // namespace qv::tables
