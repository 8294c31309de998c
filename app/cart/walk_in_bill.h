// The walk-in bill in memory: its live and cancelled lines and the id of its
// draft order, with the changes an add, a cancel and an empty bill make.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv::cart {

struct WalkInBill {
  QList<QVariantMap> cartLines;
  QList<QVariantMap> cancelledCartLines;
  std::optional<QString> walkInDraftOrderId;
};

struct AddResult {
  int index = -1;
  QString orderItemId;
  qint64 quantity = 0;
  QString draftOrderId;
};

QString newUuid();
QString isoNowUtc();

// The signed-in user: the "sub" claim of the access token (the signature is
// not checked), "unknown" without a readable one.
QString currentUserIdFromToken(const std::optional<QString>& token);
// The id itself when it is a UUID, else null.
QVariant uuidOrNull(const QString& id);

// One unit of the product in the "normal" size: a matching plain line gets
// one more unit (its price stays), otherwise a new line priced by linePrice
// is appended. Sets the draft id when the bill has none.
AddResult addProductToWalkIn(WalkInBill& bill, const QVariantMap& product, const QVariantMap& linePrice);

// The indexes that point into a bill of lineCount lines, without repeats,
// highest first.
QList<int> cancellableIndexes(int lineCount, const QList<int>& indexes);
// Moves the chosen lines (highest index first) to the cancelled lines;
// returns the cancelled copies in that order.
QList<QVariantMap> cancelWalkInLines(WalkInBill& bill, const QList<int>& sortedIndexes, const QVariant& cancelledBy,
                                     const QString& cancelledAt);
// The walk-in bill after its draft was cancelled: blank.
void clearEmptiedWalkInBill(WalkInBill& bill);

// The confirmation text of a cancel of the chosen lines.
QString cancelConfirmMessage(const WalkInBill& bill, const QList<int>& sortedIndexes);

}  // namespace qv::cart
