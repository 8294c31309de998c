// "/receipts": the store's bills of a period, newest first, a page at a
// time: every payment (cancelled ones marked so) and every order cancelled
// before it was paid. A page reads its own rows only, through the indexes
// by store and time, so a long history costs a page no more than a short
// one.
#include <QJsonArray>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

// The query asks for one row more than this. With 21 matching bills page 1 sends 20 and reports
// hasMore; with exactly 20 it reports none.
constexpr int kPageSize = 20;

// Tries ISO text with milliseconds first, then plain ISO. An invalid QDateTime comes back when
// neither fits, so the caller has to test isValid(). Text without an offset is read as local time.
QDateTime parseTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  return t;
}

// FullyDecoded turns an encoded offset such as "%2B07:00" back into "+07:00" before parsing. A
// missing or blank value and an unreadable one get different error codes, both with status 400.
QDateTime boundOf(const HttpRequest& req, const QString& key) {
  const QString raw = req.query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
  if (raw.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Query \"%1\" is required").arg(key));
  const QDateTime t = parseTime(raw);
  if (!t.isValid()) fail(400, QStringLiteral("invalid_date"), QStringLiteral("Query \"%1\" is not a date").arg(key));
  return t;
}

}  // namespace

HttpResponse Api::receipts(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  requirePermission(u, brand, QStringLiteral("receipt_history"));
  const QDateTime start = boundOf(req, QStringLiteral("start_date"));
  const QDateTime end = boundOf(req, QStringLiteral("end_date"));
  bool pageOk = false;
  const QString pageText = req.query.queryItemValue(QStringLiteral("page"));
  // pageOk stays false when the text is empty, so the check below looks at it only for text that
  // was given. "0", "2.5" and a number too large for int are all refused.
  const int page = pageText.isEmpty() ? 1 : pageText.toInt(&pageOk);
  if (!pageText.isEmpty() && (!pageOk || page < 1))
    fail(400, QStringLiteral("invalid_page"), QStringLiteral("Query \"page\" must be a whole number from 1"));

  Db& db = store_.db();
  const QVariantMap brandRow = db.one(QStringLiteral("SELECT id, name FROM brands WHERE id = ?"), {brand});
  const QJsonObject brandJson{{"id", brand}, {"name", brandRow.value("name").toString()}};
  // Gives JSON null, not an empty object, when the bill names no cashier or the user row is gone.
  const auto cashierOf = [&db](const QString& userId) -> QJsonValue {
    if (userId.isEmpty()) return QJsonValue();
    const QVariantMap r = db.one(QStringLiteral("SELECT full_name FROM users WHERE id = ?"), {userId});
    if (r.isEmpty()) return QJsonValue();
    return QJsonObject{{"id", userId}, {"full_name", r.value("full_name").toString()}};
  };
  const auto itemsOf = [&db](const QString& orderId) {
    QJsonArray items;
    for (const QVariantMap& r :
         db.query(QStringLiteral("SELECT * FROM order_items WHERE order_id = ? ORDER BY created_at, id"), {orderId}))
      items.append(itemRecord(r));
    return items;
  };

  // The page's bills alone, newest first (ties by id): the store's payments
  // and its bills cancelled before anyone paid them, each read through its
  // index by store and time and merged, one more than a page to tell whether
  // another follows. A bill merged into another one is no bill of its own.
  const QString paidAt = QString::fromLatin1(kTimeMsSql).arg(QStringLiteral("p.created_at"));
  // The same expression serves the filter and the sort. It is compared with toMSecsSinceEpoch()
  // values, so it has to yield milliseconds. An unpaid bill is placed by when it was opened, not
  // by when it was cancelled.
  const QString voidedAt = QString::fromLatin1(kTimeMsSql).arg(QStringLiteral("o.created_at"));
  // NOT EXISTS keeps an order with a payment out of the second half, or it would be listed twice
  // once cancelled. COALESCE matters because NOT LIKE on a null reason is null and would drop the
  // row. Both time bounds are inclusive. Page 3 reads 21 rows from offset 40; the offset is
  // computed as qlonglong since a large page times 20 can overflow int.
  const QList<QVariantMap> bills = db.query(
      QStringLiteral("SELECT 0 AS kind, p.id AS id, %1 AS at_ms FROM pai_orders p "
                     "WHERE p.brand_id = ?1 AND %1 BETWEEN ?2 AND ?3 "
                     "UNION ALL SELECT 1, o.id, %2 FROM orders o "
                     "WHERE o.brand_id = ?1 AND o.status = 'cancelled' AND %2 BETWEEN ?2 AND ?3 "
                     "AND COALESCE(o.cancel_reason, '') NOT LIKE 'merged:%' "
                     "AND NOT EXISTS (SELECT 1 FROM pai_orders q WHERE q.order_id = o.id) "
                     "ORDER BY 3 DESC, 2 DESC LIMIT ?4 OFFSET ?5")
          .arg(paidAt, voidedAt),
      {brand, start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), kPageSize + 1, qlonglong(page - 1) * kPageSize});

  QJsonArray data;
  // Drops the extra row. The lookups per bill below therefore run for at most 20 bills.
  for (const QVariantMap& bill : bills.mid(0, kPageSize)) {
    if (bill.value("kind").toInt() == 0) {
      // The union carries only id, kind and time, so the full row is read here. LEFT JOIN keeps a
      // payment whose order row is missing; its order columns are then null and read as empty
      // text.
      const QVariantMap p =
          db.one(QStringLiteral("SELECT p.id, p.order_id, p.total_amount, p.payment_method, p.status, p.vat_snapshot, "
                                "p.data, p.created_at, o.status AS order_status, o.table_label, o.cancelled_at, "
                                "o.cancel_reason, o.staff_id, o.created_at AS order_created_at FROM pai_orders p "
                                "LEFT JOIN orders o ON o.id = p.order_id WHERE p.id = ?"),
                 {bill.value("id")});
      const QJsonObject paid = parseObjectText(p.value("data").toString());
      // Either side is enough: a payment not marked cancelled still shows as cancelled when its
      // order is.
      const bool cancelled = p.value("status").toString() == QLatin1String("cancelled") ||
                             p.value("order_status").toString() == QLatin1String("cancelled");
      // The order's staff member comes first; the cashier stored in the payment's own JSON is used
      // only when that is empty.
      QString cashier = p.value("staff_id").toString();
      if (cashier.isEmpty()) cashier = paid.value("cashier_id").toString();
      const QString orderId = p.value("order_id").toString();
      // "id" names the bill's order, as a cancellation reads it.
      QJsonObject row{
          {"id", p.value("order_id").toString()},
          {"payment_id", p.value("id").toString()},
          {"order_id", orderId},
          {"orders", QJsonArray{QJsonObject{{"id", orderId}, {"created_at", p.value("order_created_at").toString()}}}},
          {"status", cancelled ? QStringLiteral("cancelled") : QStringLiteral("completed")},
          {"is_cancelled", cancelled},
          {"payment_method", p.value("payment_method").toString()},
          {"total_amount", p.value("total_amount").toDouble()},
          {"brand_id", brand},
          {"brand", brandJson},
          {"cashier", cashierOf(cashier)},
          {"created_at", p.value("created_at").toString()},
          {"items", itemsOf(orderId)}};
      if (!p.value("table_label").toString().isEmpty()) row.insert("table_label", p.value("table_label").toString());
      if (cancelled) {
        row.insert("cancelled_at", p.value("cancelled_at").toString());
        row.insert("cancel_reason", p.value("cancel_reason").toString());
      }
      // Copied with the type they were stored in. A field the payment never recorded is left out
      // instead of sent as zero, so a reader must allow for its absence.
      for (const char* key : {"subtotal", "total_discount", "vat_mode", "vat_rate", "vat_amount", "subtotal_before_vat",
                              "received_amount", "change_amount", "receipt_no", "bill_no"})
        if (paid.contains(QLatin1String(key))) row.insert(QLatin1String(key), paid.value(QLatin1String(key)));
      data.append(row);
      continue;
    }
    // A bill voided before anyone paid it has no payment.
    const QVariantMap o = db.one(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {bill.value("id")});
    const QString id = o.value("id").toString();
    // Has the same shape as a paid row, but without payment_id and the amounts copied from a
    // payment. The total is the order's own total_price, and the cashier can only be the order's
    // staff_id.
    QJsonObject row{{"id", id},
                    {"order_id", id},
                    {"orders", QJsonArray{QJsonObject{{"id", id}, {"created_at", o.value("created_at").toString()}}}},
                    {"status", "cancelled"},
                    {"is_cancelled", true},
                    {"payment_method", "CANCELLED"},
                    {"total_amount", o.value("total_price").toDouble()},
                    {"brand_id", brand},
                    {"brand", brandJson},
                    {"cashier", cashierOf(o.value("staff_id").toString())},
                    {"created_at", o.value("created_at").toString()},
                    {"cancelled_at", o.value("cancelled_at").toString()},
                    {"cancel_reason", o.value("cancel_reason").toString()},
                    {"items", itemsOf(id)}};
    if (!o.value("table_label").toString().isEmpty()) row.insert("table_label", o.value("table_label").toString());
    data.append(row);
  }
  // hasMore looks at the rows read, not at data, which never holds more than a page. A page past
  // the end is a success with an empty list.
  return HttpResponse::json(
      200, QJsonObject{{"success", true}, {"data", data}, {"hasMore", bills.size() > kPageSize}, {"page", page}});
}

}  // namespace qvs
