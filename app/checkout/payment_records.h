// The records one checkout writes, built from the bill as it stands: the ids
// and values fixed once per payment, the item rows, the VAT snapshot, the
// paid order row, the payment row, the sync payload, the receipt record and
// the backend's checkout request; and the table-token and current-user
// rules they need. Pure functions of their inputs.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "cart/bill_totals.h"

namespace qv::checkout {

// The texts the cashier reads; the tests compare against these names.
inline const QString kDefaultShopName = QStringLiteral("ร้านของคุณ");

// ---- tokens and the current user
// Trimmed texts without empty ones and "null" (any case), first of each kept.
QStringList uniqueTextList(const QVariantList& values);
// A dining table's tokens: its access_tokens list, else its access_token.
QStringList tableTokens(const QVariantMap& table);
// The tokens the paid bill's orders were opened with.
QStringList usedTableTokensForOrder(const QVariantMap& order);
// The paid table's tokens that no order of the bill used; when none is left,
// one fresh token from the generator.
QStringList nextTableTokensAfterPayment(const QVariantMap& order, const QList<QVariantMap>& tableList,
                                        const std::function<QString()>& generateToken);
// "sub" of the access token's payload, else "unknown" (signature unchecked).
QString currentUserId(const std::optional<QString>& authToken);
std::optional<QString> currentUserUuidOrNull(const std::optional<QString>& authToken);

// ---- one checkout
// The VAT figures each record of a paid bill carries (subtotal_before_vat,
// vat_rate, vat_mode, vat_amount, total_with_vat; vat_mode "none" when no
// VAT is charged), together with the record's own fields.
QVariantMap withVatFields(const cart::BillTotals& t, QVariantMap fields = {});
// What the checkout reads of the screen at its start.
struct CheckoutInput {
  QString brandId;
  QString now;            // ISO-8601 UTC, one value for every time field
  QString paymentId;      // a fresh UUID
  QString paymentMethod;  // as on the screen: "cash" or "promptpay"
  double amountHanded = 0;
  cart::BillTotals totals;  // of the live bill (payable rounded for cash)
  int split = 1;
  QVariant cashierId;  // text or null
  std::optional<QVariantMap> tableOrder;
  QList<QVariantMap> cartLines;
  QList<QVariantMap> cancelledCartLines;
  QList<QVariantMap> tableList;
  // The walk-in draft order id (made before when the bill had none).
  QString walkInOrderId;
  std::function<QString()> newUuid;
  std::function<QString()> generateToken;
};

struct CheckoutRecords {
  bool isTable = false;
  QString orderId;
  QStringList sourceOrderIds;  // all of them
  QStringList uuidSourceIds;
  QVariant tableId;  // as stored on the table order; null for walk-in
  QString tableLabel;
  QString billType;  // "pos" or "table"
  QString channel;
  QStringList usedTokens;
  QStringList nextTokens;
  double payable = 0;
  double received = 0;
  double change = 0;
  QString methodUpper;        // "CASH" or "PROMPTPAY"
  QVariantList items;         // PaymentItemRow
  QVariantList receiptItems;  // the items that are not cancelled
  QVariantMap vatSnapshot;
  QVariantMap orderRow;
  QVariantMap paymentRow;
  QVariantMap syncPayload;
};

// Everything but the receipt (which waits for the paper size).
CheckoutRecords buildCheckoutRecords(const CheckoutInput& in);

// The values of the store the receipt prints.
struct ReceiptStore {
  QVariantMap brandRecord;
  QString brandTaxId;
  QString cashierDisplayName;
};
QVariantMap buildPaymentReceipt(const CheckoutInput& in, const CheckoutRecords& r, const ReceiptStore& store,
                                const QString& paperSize);

// The ids the backend's checkout is for: the UUID source ids, else the
// order id alone.
QStringList checkoutRequestIds(const CheckoutRecords& r);
QVariantMap buildCheckoutRequest(const CheckoutRecords& r, const std::optional<QString>& fcmToken);

bool isUuid(const QVariant& value);

}  // namespace qv::checkout
