// One past bill as the receipt history gets it from the server, and what the
// history makes of it: whether it is cancelled, the receipt record the
// completed receipt dialog shows, the ids a cancellation names and the
// cancel instruction sent to "/pos/sync" (or queued when that fails).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qv::receipts {
// The texts the cashier reads; the tests compare against these names.
inline const QString kDefaultBrandName = QStringLiteral("ร้านค้า");

// An item line that was voided: is_cancelled or isCancelled true, the first
// present of status, item_status and itemStatus "cancelled", "void" or
// "voided" (any case), or a non-blank cancelled_at.
bool isItemCancelled(const QVariantMap& item);

// The list's rule: status "cancelled" or payment_method exactly "CANCELLED".
bool isCancelledRow(const QVariantMap& row);
// The detail's wider rule: also status "void"/"voided", payment_method
// "VOID" and is_cancelled true.
bool isCancelledBill(const QVariantMap& row);

// The receipt record of a row: the row's keys with the store, table, order
// id, bill time and cashier settled, and (for a bill still standing) the
// voided item lines left out. currentBrandId fills a row without a store;
// now is the bill time of a row without any.
QVariantMap receiptRecordFromRow(const QVariantMap& row, const QString& currentBrandId, const QDateTime& now);

// The order ids a cancellation names: order_id, id, then every order of
// "orders", trimmed, each once, blanks left out.
QStringList cancelOrderIds(const QVariantMap& record);
// payment_id, else pai_order_id, trimmed; none when both are absent.
std::optional<QString> cancelPaymentId(const QVariantMap& record);

struct CancelInstructionInput {
  QStringList orderIds;
  std::optional<QString> paymentId;
  QString brandId;
  std::optional<QString> cancelledBy;
  QDateTime cancelledAt;  // UTC
  QString reason;
};
// The "cancel_order" object: the body of the direct call and the payload of
// the queued entry alike.
QJsonObject cancelInstruction(const CancelInstructionInput& in);

// UTC, ISO-8601 with milliseconds and a trailing "Z".
QString isoUtc(const QDateTime& t);

}  // namespace qv::receipts
