// The bill's operations on the screen state: pricing, the add of a tapped or
// scanned product, the walk-in draft's restore at start, cancelling chosen
// lines, the customisation write-back and the mode switch. The dialogs they
// ask are opened through the screen's UI part (pos_screen_ui.cpp).
#include <QDebug>
#include <exception>

#include "alerts/pos_sound_service.h"
#include "cart/bill_lines.h"
#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "pos/pos_log.h"
#include "pos/pos_screen.h"

namespace qv {

namespace {

// The bill's walk-in fields as one cart::WalkInBill for the duration of fn
// (moved, not copied, so a long bill costs nothing here).
template <typename Fn>
auto onWalkInBill(PosBillState& bill, Fn fn) {
  cart::WalkInBill wb{std::move(bill.cartLines), std::move(bill.cancelledCartLines), bill.walkInDraftOrderId};
  struct Restore {
    PosBillState& bill;
    cart::WalkInBill& wb;
    ~Restore() {
      bill.cartLines = std::move(wb.cartLines);
      bill.cancelledCartLines = std::move(wb.cancelledCartLines);
      bill.walkInDraftOrderId = wb.walkInDraftOrderId;
    }
  } restore{bill, wb};
  return fn(wb);
}

}  // namespace

QVariantMap PosScreenState::calculatePrice(const QVariantMap& product, const QString& variant) const {
  // Discount dates without a zone are local time.
  return cart::calculatePrice(product, variant, catalogue.discountList, nowUtc().toLocalTime());
}

QList<QVariantMap> PosScreenState::standaloneToppingProducts() const {
  return cart::standaloneToppingProducts(catalogue.toppingGroups);
}

QList<QVariantMap> PosScreenState::getToppingGroupsForProduct(const QVariantMap& product) const {
  return cart::getToppingGroupsForProduct(product, catalogue.toppingGroups);
}

QList<QVariantMap> PosScreenState::getProductOptions(const QVariantMap& product) const {
  return cart::getProductOptions(product);
}

bool PosScreenState::hasItemOptions(int lineIndex) const {
  // Table lines are customised with the table-order feature, which saves
  // the order; without it they offer no edit. Cancelled lines offer none.
  if (bill.selectedTableOrder) {
    const QVariantList lines = read::list(bill.selectedTableOrder->value("order_items"));
    if (!hooks().editTableLineOptions || lineIndex < 0 || lineIndex >= lines.size() ||
        lines[lineIndex].typeId() != QMetaType::QVariantMap || cart::isCancelledItem(lines[lineIndex].toMap()))
      return false;
    return cart::hasItemOptions(lines[lineIndex].toMap(), catalogue.productList, catalogue.toppingGroups);
  }
  if (lineIndex < 0 || lineIndex >= bill.cartLines.size()) return false;
  return cart::hasItemOptions(bill.cartLines[lineIndex], catalogue.productList, catalogue.toppingGroups);
}

QString PosScreenState::currentUserId() const { return cart::currentUserIdFromToken(authToken); }

QVariant PosScreenState::currentUserUuidOrNull() const { return cart::uuidOrNull(currentUserId()); }

QCoro::Task<> PosScreenState::handleProductClick(QVariantMap product) {
  auto self = shared_from_this();
  auto add = addToCart(std::move(product));
  co_await std::move(add);
}

QCoro::Task<> PosScreenState::addToCart(QVariantMap product) {
  if (!mounted()) co_return;
  PosSoundService::playAddToCartSound();
  const QVariantMap price = calculatePrice(product, QStringLiteral("normal"));
  const QString addTime = cart::isoNowUtc();
  if (bill.selectedTableOrder) {
    // Table bills are built and auto-saved by the table-order feature.
    if (hooks().addToTableBill) {
      hooks().addToTableBill(*this, product, price);
    } else {
      qCDebug(lcPos).noquote() << "[POS] table bill: adding lines is not available on this build";
    }
    co_return;
  }
  cart::AddResult added;
  walkInBillTouched_ = true;
  setState([&] {
    added = onWalkInBill(bill, [&](cart::WalkInBill& wb) { return cart::addProductToWalkIn(wb, product, price); });
  });
  bill.triggerCartBounce(added.index);
  startDetached(persistAdd(addTime, added.draftOrderId, added.orderItemId, price, product, added.quantity));
  co_return;
}

QCoro::Task<> PosScreenState::persistAdd(QString addTime, QString draftId, QString lineId, QVariantMap price,
                                         QVariantMap product, qint64 quantity) {
  // The write finishes even when the screen goes meanwhile: the draft is
  // what a restart brings back.
  auto self = shared_from_this();
  ++pendingDraftWrites_;
  auto write =
      draftStore_.persistWalkInCartItem(addTime, draftId, lineId, price, product, quantity, {}, bill.rawTotal());
  co_await std::move(write);
  --pendingDraftWrites_;
}

QCoro::Task<> PosScreenState::restoreWalkInDraftOrder() {
  auto self = shared_from_this();
  if (walkInBillTouched_ || bill.walkInDraftOrderId || !bill.cartLines.isEmpty()) co_return;
  try {
    auto load = draftStore_.loadNewestDraft(catalogue.productList);
    std::optional<cart::RestoredDraft> draft = co_await std::move(load);
    if (!draft || !mounted()) co_return;
    // A line added (or a bill emptied) while the draft was read wins:
    // nothing is replaced.
    if (walkInBillTouched_ || bill.walkInDraftOrderId || !bill.cartLines.isEmpty()) co_return;
    setState([&] {
      bill.walkInDraftOrderId = draft->orderId;
      bill.cartLines = draft->liveLines;
      bill.cancelledCartLines = draft->cancelledLines;
    });
  } catch (...) {
    qCWarning(lcPos).noquote() << "[OFFLINE POS] Cannot restore pending walk-in order: " +
                                      exceptionText(std::current_exception());
  }
}

QCoro::Task<> PosScreenState::checkPausedBillsCount() {
  auto self = shared_from_this();
  try {
    auto count = draftStore_.countPausedBills();
    const int n = co_await std::move(count);
    setState([&] { bill.hasPausedBills = n > 0; });
  } catch (...) {
    qCWarning(lcPos).noquote() << "[POS] held bills count failed:" << exceptionText(std::current_exception());
  }
}

QCoro::Task<> PosScreenState::handleMultipleCartItemsRemove(QList<int> indexes) {
  auto self = shared_from_this();
  if (indexes.isEmpty()) co_return;
  if (bill.selectedTableOrder) {
    // Cancelling sent table items belongs to the table-order feature.
    if (!hooks().removeTableLines) {
      qCDebug(lcPos).noquote() << "[POS] table bill: cancelling items is not available on this build";
      co_return;
    }
    auto removing = hooks().removeTableLines(*this, indexes);
    co_await std::move(removing);
    co_return;
  }
  auto cancel = onCancelWalkInMultipleCartItemsClick(indexes);
  co_await std::move(cancel);
}

QCoro::Task<> PosScreenState::onCancelWalkInMultipleCartItemsClick(QList<int> indexes) {
  auto self = shared_from_this();
  if (bill.posMode != QLatin1String("pos") || indexes.isEmpty()) co_return;
  QList<int> chosen = cart::cancellableIndexes(int(bill.cartLines.size()), indexes);
  if (chosen.isEmpty()) co_return;
  const QString message =
      onWalkInBill(bill, [&](cart::WalkInBill& wb) { return cart::cancelConfirmMessage(wb, chosen); });
  auto asking = askCancelLines(message);
  const std::optional<bool> answer = co_await std::move(asking);
  if (!mounted() || !answer || !*answer) co_return;
  // The bill may have changed under the dialog: only lines still there go.
  chosen = cart::cancellableIndexes(int(bill.cartLines.size()), chosen);
  if (chosen.isEmpty()) co_return;
  const QString at = cart::isoNowUtc();
  const QVariant by = currentUserUuidOrNull();
  const std::optional<QString> draftId = bill.walkInDraftOrderId;
  const bool releasing = draftId && !draftId->isEmpty();
  QList<QVariantMap> copies;
  QList<QVariantMap> released;
  bool emptied = false;
  walkInBillTouched_ = true;
  setState([&] {
    copies = onWalkInBill(bill, [&](cart::WalkInBill& wb) { return cart::cancelWalkInLines(wb, chosen, by, at); });
    emptied = bill.cartLines.isEmpty();
    // The emptied bill is blank at once (no lines, no cancelled lines, no
    // draft): a tap while its draft is being cancelled starts the next bill
    // instead of landing in the one going away.
    if (emptied && releasing) {
      released = bill.cancelledCartLines;
      onWalkInBill(bill, [](cart::WalkInBill& wb) { cart::clearEmptiedWalkInBill(wb); });
    }
  });
  try {
    auto mark = draftStore_.markItemsCancelled(copies, by, at);
    co_await std::move(mark);
    if (!emptied) {
      auto total = draftStore_.updateWalkInDraftTotal(bill.walkInDraftOrderId, bill.rawTotal());
      co_await std::move(total);
      co_return;
    }
    if (!releasing) co_return;
    auto cancelDraft = draftStore_.cancelEmptyWalkInDraftOrder(at, by, *draftId);
    co_await std::move(cancelDraft);
  } catch (...) {
    // The draft was not cancelled: a bill still blank is that draft again,
    // with its cancelled lines.
    if (emptied && releasing && mounted() && bill.cartLines.isEmpty() && !bill.walkInDraftOrderId)
      setState([&] {
        bill.walkInDraftOrderId = draftId;
        bill.cancelledCartLines = released;
      });
    throw;
  }
}

QCoro::Task<> PosScreenState::onCustomizeCartItem(int lineIndex) {
  auto self = shared_from_this();
  if (bill.selectedTableOrder) {
    if (!hooks().editTableLineOptions) co_return;
    auto editing = hooks().editTableLineOptions(*this, lineIndex);
    co_await std::move(editing);
    co_return;
  }
  if (lineIndex < 0 || lineIndex >= bill.cartLines.size()) co_return;
  const QVariantMap line = bill.cartLines[lineIndex];
  QVariant key = line.value("product_id");
  if (read::isEmpty(key)) key = line.value("id");
  std::optional<QVariantMap> product;
  for (const QVariantMap& p : catalogue.productList)
    if (read::text(p.value("id")) == read::text(key)) {
      product = p;
      break;
    }
  if (!product) co_return;
  const QList<QVariantMap> options = getProductOptions(*product);
  const QList<QVariantMap> toppingGroups = getToppingGroupsForProduct(*product);
  const bool sizes =
      cart::isValidPrice(product->value("price_special")) || cart::isValidPrice(product->value("price_jumbo"));
  if (!sizes && options.isEmpty() && toppingGroups.isEmpty()) co_return;
  QString oldVariant = read::trimmed(line.value("variant"));
  if (oldVariant.isEmpty()) oldVariant = QStringLiteral("normal");
  const QString orderItemId = read::text(line.value("order_item_id"));

  auto asking = askCustomisation(line.value("note"), cart::decodeToppingsList(line.value("toppings_snapshot")),
                                 oldVariant, options, toppingGroups, *product);
  const std::optional<QVariantMap> result = co_await std::move(asking);
  if (!result || !mounted()) co_return;
  QString newVariant = read::trimmed(result->value("variant"));
  if (newVariant.isEmpty()) newVariant = QStringLiteral("normal");
  const QVariant newNote =
      read::isEmpty(result->value("note")) ? QVariant() : QVariant(read::text(result->value("note")));
  const QVariantList newToppings = read::list(result->value("toppings"));
  // The line moved or went while the dialog was open: find it by its id.
  int at = -1;
  for (int i = 0; i < bill.cartLines.size(); ++i)
    if (read::text(bill.cartLines[i].value("order_item_id")) == orderItemId) at = i;
  if (at < 0) co_return;
  QVariantMap written;
  setState([&] {
    QVariantMap& l = bill.cartLines[at];
    l.insert("note", newNote);
    l.insert("toppings_snapshot", newToppings);
    if (newVariant != oldVariant) {
      const QVariantMap price = calculatePrice(*product, newVariant);
      l.insert("variant", newVariant);
      l.insert("price", read::isEmpty(price.value("final")) ? price.value("price") : price.value("final"));
      l.insert("original_price", price.value("original"));
      l.insert("discount", price.value("discount"));
      // The line and its stored row carry the same promotion.
      l.insert("promotion_snapshot", price.value("promotion_snapshot"));
    }
    written = l;
  });
  if (!bill.walkInDraftOrderId) co_return;
  QString rowId = read::text(written.value("order_item_id"));
  if (rowId.isEmpty()) rowId = read::text(written.value("id"));
  if (rowId.isEmpty()) co_return;
  auto update = draftStore_.updateCustomisedItem(rowId, written);
  co_await std::move(update);
  auto total = draftStore_.updateWalkInDraftTotal(bill.walkInDraftOrderId, bill.rawTotal());
  co_await std::move(total);
}

QCoro::Task<> PosScreenState::handleTabChange(QString mode) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  if (mode == QLatin1String("pos") && bill.selectedTableOrder) {
    auto asking = askKeepTableOrder(read::text(bill.selectedTableOrder->value("table_label")));
    const std::optional<bool> keep = co_await std::move(asking);
    if (!keep || !mounted()) co_return;
    if (!*keep) {
      setState([&] {
        bill.selectedTableOrder.reset();
        bill.posMode = QStringLiteral("pos");
      });
      co_return;
    }
  }
  setState([&] { bill.posMode = mode; });
  if (mode == QLatin1String("tables")) startDetached(fetchPosData());
}

}  // namespace qv
