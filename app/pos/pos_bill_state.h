// The bill the cashier is building: the walk-in lines (live and cancelled)
// and their draft order, or the selected table order; the payment choice and
// split; the checkout and print flags; the totals; and the cart's bounce.
// Plain data with its rules; the screen state owns one and changes it
// through its setState.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "cart/bill_totals.h"
#include "core/safe_value_notifier.h"

namespace qv {

class PosBillState {
 public:
  // ---- totals (the bill feature's arithmetic) -----------------------------
  // The live lines of an order, or its stored total_price when it has none.
  static double orderTotal(const QVariantMap& order);
  // The bill's figures: of the selected table order, else of the walk-in
  // bill; none in "tables" without a table order. VAT follows the store
  // record; cash is rounded up to the quarter baht.
  cart::BillTotals billTotals(const QVariantMap& brandRecord, const QString& brandTaxId) const;
  int totalItems() const;
  double rawTotal() const;
  double payableAmount(const QVariantMap& brandRecord, const QString& brandTaxId) const;
  static QString formatCurrency(double amount);

  // cartBounceActive for 180 ms and the line index for 380 ms; nothing once
  // the notifiers are disposed.
  void triggerCartBounce(std::optional<int> lineIndex = std::nullopt);

  // ---- state --------------------------------------------------------------
  // "pos" (the walk-in bill or the selected table order) or "tables" (the
  // table overview, no bill).
  QString posMode = QStringLiteral("pos");
  // The table order being billed; none means a walk-in sale.
  std::optional<QVariantMap> selectedTableOrder;
  QList<QVariantMap> cartLines;
  QList<QVariantMap> cancelledCartLines;
  std::optional<QString> walkInDraftOrderId;
  QString selectedPaymentMethod = QStringLiteral("cash");
  int splitPeopleCount = 1;
  bool hasPausedBills = false;
  bool isProcessingPayment = false;
  bool printInProgress = false;
  SafeValueNotifier<bool> cartBounceActive{false};
  SafeValueNotifier<std::optional<int>> bouncedCartLineIndex{std::nullopt};

 private:
  // The bounce timers end with the bill.
  QObject timers_;
};

}  // namespace qv
