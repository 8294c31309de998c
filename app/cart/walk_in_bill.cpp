/*
 * Changes the in-memory walk-in bill and reports what changed, without touching the database. An
 * add either raises a matching plain line or appends one, and returns the ids and quantity needed
 * to store that line. A cancel runs in steps: cancellableIndexes cleans the selection,
 * cancelConfirmMessage words the question while the lines are still live, and cancelWalkInLines
 * moves them. Both later steps index the bill directly, so they need the cleaned indexes.
 */
#include "cart/walk_in_bill.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

#include "cart/bill_lines.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "core/token_payload.h"

namespace qv::cart {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QString isoNowUtc() { return nowUtc().toString(Qt::ISODateWithMs); }

QString currentUserIdFromToken(const std::optional<QString>& token) { return tokenSubjectOrUnknown(token); }

// The pattern is anchored at both ends and wants 8-4-4-4-12 hex digits, so a placeholder such as
// "unknown" becomes null.
QVariant uuidOrNull(const QString& id) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return uuid.match(id).hasMatch() ? QVariant(id) : QVariant();
}

namespace {
// A line with a note, toppings or another size is a different order of the same product, so an add
// must not be merged into it.
bool plainNormalLine(const QVariantMap& line, const QVariant& productId) {
  if (line.value("id") != productId) return false;
  if (line.value("variant").toString() != QLatin1String("normal")) return false;
  if (!read::text(line.value("note")).isEmpty()) return false;
  return decodeToppingsList(line.value("toppings_snapshot")).isEmpty();
}
}  // namespace

AddResult addProductToWalkIn(WalkInBill& bill, const QVariantMap& product, const QVariantMap& linePrice) {
  AddResult r;
  // The id is settled before the lines are searched, so a raised line and a new one both report
  // the draft they belong to.
  if (!bill.walkInDraftOrderId || bill.walkInDraftOrderId->isEmpty()) bill.walkInDraftOrderId = newUuid();
  r.draftOrderId = *bill.walkInDraftOrderId;
  const QVariant productId = product.value("id");
  for (int i = 0; i < bill.cartLines.size(); ++i) {
    QVariantMap& line = bill.cartLines[i];
    if (!plainNormalLine(line, productId)) continue;
    // A quantity of 2 becomes 3; one that cannot be read counts as 1 and becomes 2. linePrice is
    // not used on this path.
    r.quantity = read::integerOr(line.value("qty"), 1) + 1;
    line.insert("qty", r.quantity);
    r.index = i;
    r.orderItemId = read::text(line.value("order_item_id"));
    return r;
  }
  QVariant image = product.value("image_url");
  if (read::isEmpty(image)) image = product.value("image_name");
  QVariantMap line{{"order_item_id", newUuid()},
                   {"order_id", r.draftOrderId},
                   {"id", productId},
                   {"name", product.value("name")},
                   {"barcode", product.value("barcode")},
                   {"image_url", image},
                   {"local_image_path", product.value("local_image_path")},
                   {"variant", QStringLiteral("normal")},
                   {"price", linePrice.value("final")},
                   {"original_price", linePrice.value("original")},
                   {"discount", linePrice.value("discount")},
                   {"promotion_snapshot", linePrice.value("promotion_snapshot")},
                   {"qty", qint64(1)},
                   {"note", QVariant()},
                   {"toppings_snapshot", QVariantList()}};
  if (read::isTrue(product.value("is_pos_topping_standalone"))) line.insert("is_pos_topping_standalone", true);
  // Taken before the append: with three lines in the bill the new one gets index 3.
  r.index = int(bill.cartLines.size());
  r.orderItemId = line.value("order_item_id").toString();
  r.quantity = 1;
  bill.cartLines << line;
  return r;
}

QList<int> cancellableIndexes(int lineCount, const QList<int>& indexes) {
  QList<int> out;
  // For 4 lines, the indexes 1, 3, 1, 7, -1 come out as 3, 1.
  for (int i : indexes)
    if (i >= 0 && i < lineCount && !out.contains(i)) out << i;
  std::sort(out.begin(), out.end(), std::greater<int>());
  return out;
}

QList<QVariantMap> cancelWalkInLines(WalkInBill& bill, const QList<int>& sortedIndexes, const QVariant& cancelledBy,
                                     const QString& cancelledAt) {
  QList<QVariantMap> copies;
  // All copies are taken before anything is removed, while every index still points at its line.
  for (int i : sortedIndexes) copies << bill.cartLines.at(i);
  for (int i : sortedIndexes) bill.cartLines.removeAt(i);
  // The marks go on the copies, so the bill's cancelled list and the returned list carry the same
  // status, user and time.
  for (QVariantMap& c : copies) {
    c.insert("status", QStringLiteral("cancelled"));
    c.insert("cancelled_by", cancelledBy);
    c.insert("cancelled_at", cancelledAt);
    bill.cancelledCartLines << c;
  }
  return copies;
}

void clearEmptiedWalkInBill(WalkInBill& bill) {
  bill.cartLines.clear();
  bill.cancelledCartLines.clear();
  // Without this reset the next product added would reuse the id of the cancelled draft.
  bill.walkInDraftOrderId.reset();
}

QString cancelConfirmMessage(const WalkInBill& bill, const QList<int>& sortedIndexes) {
  if (sortedIndexes.size() == 1) {
    const QVariantMap& line = bill.cartLines.at(sortedIndexes.first());
    QString name = read::text(line.value("name"));
    // A line may carry its name under product_name instead; with neither, a general wording stands
    // in so the question still reads whole.
    if (name.isEmpty()) name = read::text(line.value("product_name"));
    if (name.isEmpty()) name = QStringLiteral("รายการนี้");
    return QStringLiteral("ต้องการลบ ") + name + QStringLiteral(" ออกจากรายการใช่ไหม?");
  }
  return QStringLiteral("ต้องการลบทั้ง %1 รายการที่เลือกออกจากรายการใช่ไหม?").arg(sortedIndexes.size());
}

}  // namespace qv::cart
