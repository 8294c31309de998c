// The POS screen's start data and the paid check of a bill.
#include "api.h"

#include <QHash>
#include <QJsonArray>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

// Built on a load worker with its own connection (load_api.cpp): it reads
// only through `db` and keeps no state of the Api.
HttpResponse Api::posInitAnswer(Db& db, const QString& brand) {
  QJsonArray products, categories, tables, zones;
  for (const QVariantMap& r :
       db.query(QStringLiteral(
                    "SELECT id, brand_id, category_id, barcode, sku, name, price, price_special, price_jumbo, "
                    "image_url, image_name, options, topping_group_ids, is_available, is_recommended, item_type, "
                    "sort_order, created_at FROM products WHERE brand_id = ? ORDER BY sort_order, name"),
                {brand})) {
    QJsonObject o = rowToJson(r, {QStringLiteral("options")});
    addToppingFields(o, r);
    o.insert("is_available", r.value("is_available").toInt() != 0);
    o.insert("is_recommended", r.value("is_recommended").toInt() != 0);
    if (!o.value("options").isArray()) o.insert("options", QJsonArray());
    products.append(o);
  }
  for (const QVariantMap& r :
       db.query(QStringLiteral("SELECT id, brand_id, name, sort_order, image_url FROM categories WHERE brand_id = ? "
                               "ORDER BY sort_order"),
                {brand}))
    categories.append(rowToJson(r));
  // The QR tickets generated for each table, in their order, read at once.
  QHash<QString, QJsonArray> ticketsOf;
  for (const QVariantMap& t :
       db.query(QStringLiteral("SELECT k.table_id, k.token FROM tables t JOIN table_tokens k ON k.table_id = t.id "
                               "WHERE t.brand_id = ? ORDER BY k.table_id, k.seq"),
                {brand}))
    ticketsOf[t.value("table_id").toString()].append(t.value("token").toString());
  QStringList zoneNames;
  for (const QVariantMap& r : db.query(
           QStringLiteral("SELECT id, brand_id, label, zone, capacity, status, access_token, is_active, sort_order, "
                          "created_at FROM tables WHERE brand_id = ? ORDER BY sort_order"),
           {brand})) {
    QJsonObject o = rowToJson(r);
    o.insert("is_active", r.value("is_active").toInt() != 0);
    // The access token first, then the QR tickets generated for the table.
    QJsonArray tokens;
    if (!r.value("access_token").toString().isEmpty()) tokens.append(r.value("access_token").toString());
    for (const QJsonValue& t : ticketsOf.value(r.value("id").toString())) tokens.append(t);
    o.insert("access_tokens", tokens);
    tables.append(o);
    const QString z = r.value("zone").toString();
    if (!zoneNames.contains(z)) zoneNames << z;
  }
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
  return HttpResponse::json(200, QJsonObject{{"success", true},
                                             {"products", products},
                                             {"categories", categories},
                                             {"master_categories", configList("master_categories")},
                                             {"tables", tables},
                                             {"zones", zones},
                                             {"table_zone_order", zoneOrder},
                                             {"discounts", discountRecordsIn(db, brand, true)},
                                             {"topping_options", toppingGroupsIn(db, brand)},
                                             {"unpaid_orders", unpaid}});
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
