/*
 * Turns the server's bill row into the record the completed receipt dialog shows, and such a
 * record into the cancel instruction. receiptRecordFromRow copies the row and settles the fields
 * it needs by chains of fallbacks; cancelOrderIds and cancelPaymentId read the ids out of a
 * record, and cancelInstruction builds the JSON from them. The lookups take a missing key and a
 * null alike as absent, while an empty text counts as present and ends a chain. No state is kept,
 * and the current time comes in as a parameter.
 */
#include "receipts/receipt_record.h"

#include <QJsonArray>

#include "core/value_reader.h"

namespace qv::receipts {
namespace {

bool present(const QVariantMap& m, const char* key) {
  const QVariant v = m.value(QLatin1String(key));
  return v.isValid() && !v.isNull();
}

QVariant presentValue(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (present(m, k)) return m.value(QLatin1String(k));
  return {};
}

bool isVoidWord(const QString& s) {
  const QString l = s.toLower();
  return l == QLatin1String("cancelled") || l == QLatin1String("void") || l == QLatin1String("voided");
}

QVariantMap mapOf(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap(); }

// Anything but a list with a map in front gives an empty map, so a lookup in the result just finds
// nothing and callers need no check.
QVariantMap firstOrder(const QVariantMap& row) {
  const QVariant orders = row.value(QStringLiteral("orders"));
  if (orders.typeId() != QMetaType::QVariantList) return {};
  const QVariantList list = orders.toList();
  return list.isEmpty() ? QVariantMap() : mapOf(list.first());
}

// A bill's time: cancelled bills by their cancel time, else their creation.
QString billTime(const QVariantMap& row, const QDateTime& now) {
  const QString status = read::text(row.value(QStringLiteral("status")));
  const QString method = read::text(row.value(QStringLiteral("payment_method"))).toUpper();
  QVariant t;
  if (status == QLatin1String("cancelled") || method == QLatin1String("CANCELLED"))
    t = presentValue(row, {"cancelled_at", "created_at"});
  else
    t = presentValue(row, {"created_at"});
  // Reached only when the row itself has no time; an empty text in the row is not replaced here
  // and ends at now.
  if (!t.isValid()) t = presentValue(firstOrder(row), {"created_at"});
  const QString text = t.isValid() ? read::text(t) : QString();
  if (!text.isEmpty()) return text;
  return now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariantList liveItems(const QVariant& list) {
  QVariantList out;
  for (const QVariant& v : list.toList())
    if (v.typeId() == QMetaType::QVariantMap && !isItemCancelled(v.toMap())) out << v;
  return out;
}

}  // namespace

bool isItemCancelled(const QVariantMap& item) {
  if (read::isTrue(item.value(QStringLiteral("is_cancelled"))) ||
      read::isTrue(item.value(QStringLiteral("isCancelled"))))
    return true;
  // The first key present decides alone: with status "served" and item_status "void" only "served"
  // is tested, and the line still counts as live unless cancelled_at is filled.
  const QVariant status = presentValue(item, {"status", "item_status", "itemStatus"});
  if (status.isValid() && isVoidWord(read::text(status))) return true;
  return present(item, "cancelled_at") && !read::trimmed(item.value(QStringLiteral("cancelled_at"))).isEmpty();
}

bool isCancelledRow(const QVariantMap& row) {
  return read::text(row.value(QStringLiteral("status"))) == QLatin1String("cancelled") ||
         read::text(row.value(QStringLiteral("payment_method"))) == QLatin1String("CANCELLED");
}

bool isCancelledBill(const QVariantMap& row) {
  const QString status = read::text(row.value(QStringLiteral("status")));
  const QString method = read::text(row.value(QStringLiteral("payment_method")));
  return status == QLatin1String("cancelled") || status == QLatin1String("void") || status == QLatin1String("voided") ||
         method == QLatin1String("CANCELLED") || method == QLatin1String("VOID") ||
         read::isTrue(row.value(QStringLiteral("is_cancelled")));
}

QVariantMap receiptRecordFromRow(const QVariantMap& row, const QString& currentBrandId, const QDateTime& now) {
  const QVariantMap brand = mapOf(row.value(QStringLiteral("brand")));
  const bool cancelled = isCancelledBill(row);
  QVariantMap r = row;

  QVariant brandId = presentValue(row, {"brand_id"});
  if (!brandId.isValid()) brandId = presentValue(brand, {"id"});
  QString brandText = brandId.isValid() ? read::text(brandId) : QString();
  // An empty brand_id skips the nested brand's id: with brand_id "", brand id "b7" and
  // currentBrandId " b1 " the record gets "b1".
  if (brandText.isEmpty()) brandText = currentBrandId.trimmed();
  r.insert(QStringLiteral("brand_id"), brandText);

  QVariant brandName = presentValue(brand, {"name"});
  if (!brandName.isValid()) brandName = presentValue(row, {"brand_name"});
  r.insert(QStringLiteral("brand_name"), brandName.isValid() ? read::text(brandName) : kDefaultBrandName);

  r.insert(QStringLiteral("is_cancelled"), cancelled);
  // A past bill is printed again as a reprint; its preview says so too.
  r.insert(QStringLiteral("is_reprint"), true);
  // Folds the wider signs, such as status "void" or payment_method "VOID", into one word, so
  // isCancelledRow also holds for the finished record.
  if (cancelled) r.insert(QStringLiteral("status"), QStringLiteral("cancelled"));

  QVariant label = presentValue(row, {"table_label"});
  if (!label.isValid()) label = presentValue(mapOf(row.value(QStringLiteral("table"))), {"label"});
  r.insert(QStringLiteral("table_label"), label.isValid() ? read::text(label) : QStringLiteral("Walk-in"));

  // The row's own id comes last, so an order's id is preferred wherever the row carries one.
  QVariant orderId = presentValue(row, {"order_id"});
  if (!orderId.isValid()) orderId = presentValue(firstOrder(row), {"id"});
  if (!orderId.isValid()) orderId = presentValue(row, {"id"});
  r.insert(QStringLiteral("order_id"), orderId.isValid() ? read::text(orderId) : QString());

  r.insert(QStringLiteral("created_at"), billTime(row, now));

  const QVariant cashier = row.value(QStringLiteral("cashier"));
  if (cashier.typeId() == QMetaType::QVariantMap) {
    const QVariant name = presentValue(cashier.toMap(), {"full_name", "name"});
    r.insert(QStringLiteral("cashier_name"), name.isValid() ? read::text(name) : QStringLiteral("พนักงาน"));
  } else {
    // With no usable cashier_name nothing is written, and whatever the row holds under cashier
    // stays in the copy.
    const QString name = read::text(row.value(QStringLiteral("cashier_name")));
    if (!name.isEmpty()) r.insert(QStringLiteral("cashier_name"), name);
  }

  // A cancelled bill keeps its voided lines; if they were voided along with it, filtering would
  // leave nothing to show.
  if (!cancelled) {
    for (const QString& key : {QStringLiteral("items"), QStringLiteral("order_items")}) {
      const QVariant list = row.value(key);
      if (list.typeId() == QMetaType::QVariantList) r.insert(key, liveItems(list));
    }
  }
  return r;
}

// The order matters, as cancelInstruction takes the first id as orderId. An order_id "A", id "B"
// and orders with ids "A" and "C" give A, B, C.
QStringList cancelOrderIds(const QVariantMap& record) {
  QStringList ids;
  const auto addOrderId = [&ids](const QVariant& v) {
    if (!v.isValid() || v.isNull()) return;
    const QString id = read::trimmed(v);
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  };
  addOrderId(record.value(QStringLiteral("order_id")));
  addOrderId(record.value(QStringLiteral("id")));
  const QVariant orders = record.value(QStringLiteral("orders"));
  if (orders.typeId() == QMetaType::QVariantList)
    for (const QVariant& o : orders.toList())
      if (o.typeId() == QMetaType::QVariantMap) addOrderId(o.toMap().value(QStringLiteral("id")));
  return ids;
}

std::optional<QString> cancelPaymentId(const QVariantMap& record) {
  const QVariant v = presentValue(record, {"payment_id", "pai_order_id"});
  if (!v.isValid()) return std::nullopt;
  // A present but blank id comes back as an empty text, which cancelInstruction writes as null.
  return read::trimmed(v);
}

// The Z in the pattern is plain text and converts nothing; toUTC() is what makes it true. 07:30 at
// UTC+7 becomes 00:30:00.000Z.
QString isoUtc(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// Every key is written on each call, with null for what is unknown: without ids, orderId is null
// and orderIds an empty list. An empty cancelledBy stays an empty text, whereas an empty paymentId
// becomes null.
QJsonObject cancelInstruction(const CancelInstructionInput& in) {
  QJsonObject o;
  o.insert(QStringLiteral("action"), QStringLiteral("cancel_order"));
  o.insert(QStringLiteral("orderId"), in.orderIds.isEmpty() ? QJsonValue() : QJsonValue(in.orderIds.first()));
  o.insert(QStringLiteral("orderIds"), QJsonArray::fromStringList(in.orderIds));
  o.insert(QStringLiteral("paymentId"),
           in.paymentId && !in.paymentId->isEmpty() ? QJsonValue(*in.paymentId) : QJsonValue());
  o.insert(QStringLiteral("brandId"), in.brandId);
  o.insert(QStringLiteral("cancelledBy"), in.cancelledBy ? QJsonValue(*in.cancelledBy) : QJsonValue());
  o.insert(QStringLiteral("cancelledAt"), isoUtc(in.cancelledAt));
  o.insert(QStringLiteral("cancelReason"), in.reason);
  return o;
}

}  // namespace qv::receipts
