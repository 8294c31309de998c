// The POS screen's start data and the paid check of a bill.
#include "api.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <sqlite3.h>

#include "api_errors.h"
#include "api_fields.h"
#include "json_rows.h"
#include "store.h"

namespace qvs {

// Built on a load worker with its own connection (load_api.cpp): it reads
// only through `db` and keeps no state of the Api. The lists are written
// straight from their rows (json_rows.h).
HttpResponse Api::posInitAnswer(Db& db, const QString& brand) {
  using json::Column;
  // One buffer for the whole answer, each list written into it in turn.
  QByteArray out("{\"success\":true");
  const auto member = [&out](const char* key) { out.append(",\"").append(key).append("\":"); };
  const auto list = [&](const char* key, const QString& sql,
                        std::initializer_list<std::pair<const char*, Column>> columns, const json::More& more = {}) {
    member(key);
    out.append('[');
    json::rows(out, db, sql, {brand}, columns, more);
    out.append(']');
  };
  list("products",
       QStringLiteral("SELECT id, brand_id, category_id, barcode, sku, name, price, price_special, price_jumbo, "
                      "image_url, image_name, options, topping_group_ids, is_available, is_recommended, item_type, "
                      "sort_order, created_at FROM products WHERE brand_id = ? ORDER BY sort_order, name"),
       {{"options", Column::List},
        {"topping_group_ids", Column::List},
        {"is_available", Column::Bool},
        {"is_recommended", Column::Bool}});
  list("categories",
       QStringLiteral("SELECT id, brand_id, name, sort_order, image_url FROM categories WHERE brand_id = ? "
                      "ORDER BY sort_order"),
       {});
  // The QR tickets generated for each table, in their order, read at once
  // (in the order of the tables' ids, each table's tickets in a run).
  QHash<QByteArray, QByteArray> ticketsOf;
  QByteArray runOf, run;
  db.eachRow(QStringLiteral("SELECT table_id, token FROM table_tokens WHERE table_id IN "
                            "(SELECT id FROM tables WHERE brand_id = ?) ORDER BY table_id, seq"),
             {brand}, [&](sqlite3_stmt* st) {
               const char* id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
               const qsizetype n = sqlite3_column_bytes(st, 0);
               if (runOf.size() != n || std::memcmp(runOf.constData(), id, size_t(n)) != 0) {
                 if (!run.isEmpty()) ticketsOf.insert(runOf, run);
                 runOf = QByteArray(id, n);
                 run.clear();
               }
               if (!run.isEmpty()) run.append(',');
               json::value(run, st, 1);
             });
  if (!run.isEmpty()) ticketsOf.insert(runOf, run);
  QStringList zoneNames;
  // id, brand_id, label, zone, capacity, status, access_token, ...
  list("tables",
       QStringLiteral("SELECT id, brand_id, label, zone, capacity, status, access_token, is_active, sort_order, "
                      "created_at FROM tables WHERE brand_id = ? ORDER BY sort_order"),
       {{"is_active", Column::Bool}}, [&](QByteArray& o, sqlite3_stmt* st) {
         // The access token first, then the QR tickets generated for the table.
         o.append(",\"access_tokens\":[");
         const QByteArray token = json::text(st, 6);
         const QByteArray tickets = ticketsOf.value(json::text(st, 0));
         if (!token.isEmpty()) json::string(o, token.constData(), token.size());
         if (!token.isEmpty() && !tickets.isEmpty()) o.append(',');
         o.append(tickets);
         o.append(']');
         const QString z = QString::fromUtf8(json::text(st, 3));
         if (!zoneNames.contains(z)) zoneNames << z;
       });
  QJsonArray zones;
  for (const QString& z : zoneNames) zones.append(z);
  // The store's saved zone order and master categories are kept in its
  // config; a missing one is an empty list.
  const QJsonObject config = parseObjectText(
      db.one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  const auto configList = [&](const char* key) {
    const QJsonValue v = config.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
  };
  QJsonArray zoneOrder = configList("table_zone_order");
  if (zoneOrder.isEmpty()) zoneOrder = zones;
  const auto compact = [&](const char* key, const QJsonArray& a) {
    member(key);
    out.append(QJsonDocument(a).toJson(QJsonDocument::Compact));
  };
  compact("master_categories", configList("master_categories"));
  compact("zones", zones);
  compact("table_zone_order", zoneOrder);
  member("discounts");
  out.append('[');
  appendDiscounts(out, db, brand, true);
  out.append(']');
  member("topping_options");
  out.append('[');
  appendToppingGroups(out, db, brand);
  out.append(']');
  // Unpaid orders: every order of the store not yet paid or cancelled, with
  // its items, oldest first. The condition is the one of the partial index
  // of open orders, so the paid history is never read.
  static const QString kOpen =
      QStringLiteral("FROM orders WHERE brand_id = ? AND (status IS NULL OR status NOT IN ('paid', 'cancelled'))");
  QHash<QString, QJsonArray> itemsOf;
  for (const QVariantMap& i :
       db.query(QStringLiteral("SELECT * FROM order_items WHERE order_id IN (SELECT id %1) ORDER BY created_at, id")
                    .arg(kOpen),
                {brand}))
    itemsOf[i.value("order_id").toString()].append(itemRecord(i));
  QJsonArray unpaid;
  for (const QVariantMap& r : db.query(QStringLiteral("SELECT * %1 ORDER BY created_at, id").arg(kOpen), {brand})) {
    QJsonObject o = orderRecord(r);
    o.insert("order_items", itemsOf.value(r.value("id").toString()));
    unpaid.append(o);
  }
  compact("unpaid_orders", unpaid);
  out.append('}');
  HttpResponse r;
  r.body = std::move(out);
  return r;
}

// Whether the orders (or, without order ids, the table) of a bill were paid:
// every named order of the store is paid; a table is paid when it has no
// open order left and its latest order is paid.
HttpResponse Api::checkOrderStatus(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {text(body, QStringLiteral("brandId"))}, true);
  Db& db = store_.db();
  QStringList ids;
  for (const QJsonValue& v : array(body, QStringLiteral("order_ids"))) {
    if (!v.isString()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Order ids must be text"));
    if (!v.toString().trimmed().isEmpty()) ids << v.toString().trimmed();
  }
  const QString tableId = text(body, QStringLiteral("table_id"));
  const QString label = text(body, QStringLiteral("table_label"));
  bool paid = false;
  if (!ids.isEmpty()) {
    paid = true;
    for (const QString& id : ids) {
      const QVariantMap r =
          db.one(QStringLiteral("SELECT status FROM orders WHERE id = ? AND brand_id = ?"), {id, brand});
      if (r.value("status").toString() != QLatin1String("paid")) paid = false;
    }
  } else if (!tableId.isEmpty() || !label.isEmpty()) {
    const QString where = tableId.isEmpty() ? QStringLiteral("table_label = ?") : QStringLiteral("table_id = ?");
    const QString key = tableId.isEmpty() ? label : tableId;
    const QVariantMap open = db.one(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE brand_id = ? AND %1 AND "
                                                   "(status IS NULL OR status NOT IN ('paid', 'cancelled'))")
                                        .arg(where),
                                    {brand, key});
    const QVariantMap last = db.one(
        QStringLiteral("SELECT status FROM orders WHERE brand_id = ? AND %1 ORDER BY updated_at DESC, id DESC LIMIT 1")
            .arg(where),
        {brand, key});
    paid = open.value("n").toInt() == 0 && last.value("status").toString() == QLatin1String("paid");
  }
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"is_paid", paid}});
}

}  // namespace qvs
