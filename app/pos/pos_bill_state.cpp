/*
 * Turns the bill's fields into the input that the cart functions take and passes their results on,
 * so no sums are done here. It also runs the short cart bounce by setting two notifiers and
 * resetting them on separate timers.
 */
#include "pos/pos_bill_state.h"

#include "cart/bill_lines.h"
#include "core/clock.h"
#include "core/currency_helper.h"

namespace qv {

namespace {

// The result points into the bill instead of copying its lines, so it must be used before the bill
// changes or goes away. Store record and tax id stay unset; billTotals adds them.
cart::BillInput billInput(const PosBillState& bill) {
  cart::BillInput in;
  in.cartLines = &bill.cartLines;
  in.selectedTableOrder = &bill.selectedTableOrder;
  in.posMode = bill.posMode;
  in.paymentMethod = bill.selectedPaymentMethod;
  return in;
}

}  // namespace

double PosBillState::orderTotal(const QVariantMap& order) { return cart::orderTotal(order); }

cart::BillTotals PosBillState::billTotals(const QVariantMap& brandRecord, const QString& brandTaxId) const {
  cart::BillInput in = billInput(*this);
  in.brandRecord = brandRecord;
  in.brandTaxId = brandTaxId;
  return cart::computeBillTotals(in);
}

int PosBillState::totalItems() const { return cart::totalItems(billInput(*this)); }

double PosBillState::rawTotal() const { return cart::rawTotal(billInput(*this)); }

double PosBillState::payableAmount(const QVariantMap& brandRecord, const QString& brandTaxId) const {
  return billTotals(brandRecord, brandTaxId).payableAmount;
}

QString PosBillState::formatCurrency(double amount) { return CurrencyHelper::format(amount); }

void PosBillState::triggerCartBounce(std::optional<int> lineIndex) {
  if (cartBounceActive.isDisposed()) return;
  cartBounceActive.setValue(true);
  bouncedCartLineIndex.setValue(lineIndex);
  singleShot(180, &timers_, [this] { cartBounceActive.setValue(false); });
  singleShot(380, &timers_, [this] { bouncedCartLineIndex.setValue(std::nullopt); });
}

}  // namespace qv
