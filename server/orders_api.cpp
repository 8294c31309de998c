// Order and item rows: writes scoped by store, their change events, table
// status, and the customer self-ordering stand-in.
#include "api.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

#include "api_errors.h"
#include "api_fields.h"
#include "kitchen_api.h"
#include "promotions.h"
#include "store.h"

namespace qvs {

namespace {

// What one customer order may hold: a phone orders for one table.
constexpr qsizetype kMaxCustomerLines = 200;
// Passed to quantity() as the upper bound of each customer line. upsertItem calls the same helper
// without it, so this cap belongs to self-ordering alone.
constexpr qint64 kMaxCustomerQuantity = 99;

}  // namespace

// The row is taken by value, so removing "data" leaves the caller's copy whole; posInitAnswer
// still reads the id from its row afterwards. The raw text has to stay out because it holds the
// order as it was sent, while the columns move on: recomputeOrderTotal, for one, changes
// total_price but not the total inside "data".
QJsonObject Api::orderRecord(QVariantMap row) {
  row.remove(QStringLiteral("data"));
  return rowToJson(row);
}

// Works from the row alone and must not reach for store_: posInitAnswer calls it with rows read
// over a load worker's own connection.
QJsonObject Api::itemRecord(QVariantMap row) {
  // The line's price before its promotion and what the promotion took off
  // are kept as the device sent them, so that a bill read back (a table's
  // lines, a past receipt) shows its discounts as it was sold.
  const QJsonObject sent = parseObjectText(row.take(QStringLiteral("data")).toString());
  // take() has already removed "data" from the row here, so the raw text cannot end up in the
  // record; only the two fields below are brought back from it.
  QJsonObject record = rowToJson(row, {QStringLiteral("toppings_snapshot"), QStringLiteral("promotion_snapshot")});
  for (const char* name : {"original_price", "discount"}) {
    const QLatin1String key(name);
    // Only a number is copied. For a missing, null or text value the key stays out of the record,
    // so a reader can tell "not sent" from a discount of 0.
    if (sent.value(key).isDouble()) record.insert(key, sent.value(key));
  }
  return record;
}

// Reads the row back instead of echoing the request, so the result shows what the upsert kept or
// filled in, such as an earlier payment_id. It uses the Api's own connection and therefore also
// sees the uncommitted writes of a transaction open on it, which customerOrder relies on.
QJsonObject Api::orderJson(const QString& id) {
  return orderRecord(store_.db().one(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id}));
}

QJsonObject Api::itemJson(const QString& id) {
  return itemRecord(store_.db().one(QStringLiteral("SELECT * FROM order_items WHERE id = ?"), {id}));
}

// The record is read at the moment of the call, so this belongs after the last change to the row.
// In customerOrder it follows recomputeOrderTotal; before it, the event would carry a total of 0.
void Api::emitOrder(const QString& brand, const QString& id, const QString& type) {
  pending_.append(Event{brand, QStringLiteral("orders"), type, orderJson(id), QJsonObject{{"id", id}}, {}});
}

// Like emitOrder, queues a snapshot in pending_ and sends nothing itself. The type is taken as
// given, in the words that upsertItem returns.
void Api::emitItem(const QString& brand, const QString& id, const QString& type) {
  pending_.append(Event{brand, QStringLiteral("order_items"), type, itemJson(id), QJsonObject{{"id", id}}, {}});
}

// Writes an order row of the store. An id that belongs to another store is
// refused; returns "INSERT" or "UPDATE".
QString Api::upsertOrder(const QString& brand, const QJsonObject& o) {
  const QString id = idText(o, QStringLiteral("id"), true);
  const QVariantMap existing = store_.db().one(QStringLiteral("SELECT brand_id FROM orders WHERE id = ?"), {id});
  // This has to come before the write: the upsert matches on the id alone and leaves brand_id as
  // it was, so without the check one store could change a row that stays filed under another.
  if (!existing.isEmpty() && existing.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  const QString ob = text(o, QStringLiteral("brand_id"));
  // A body may leave out brand_id, but one that is given must agree. The row is filed under
  // `brand` while the data column keeps the body as sent, and the two must not name different
  // stores.
  if (!ob.isEmpty() && ob != brand) fail(403, QStringLiteral("forbidden"), QStringLiteral("Order of another store"));
  const QString now = nowIso();
  const QString created = text(o, QStringLiteral("created_at"));
  const QString updated = text(o, QStringLiteral("updated_at"));
  // On a known id, brand_id and created_at keep their first values, and payment_id is replaced
  // only by one that is not null: a row with payment P1 updated by a body without a payment keeps
  // P1. Every other column is overwritten, so a body must carry the whole order; a cancel_reason
  // left out clears the stored one.
  store_.db().run(
      QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, table_access_token, channel, status, "
                     "total_price, type, payment_id, cancelled_at, cancelled_by, cancel_reason, staff_id, data, "
                     "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                     "ON CONFLICT(id) DO UPDATE SET table_id = excluded.table_id, table_label = excluded.table_label, "
                     "table_access_token = excluded.table_access_token, channel = excluded.channel, "
                     "status = excluded.status, total_price = excluded.total_price, type = excluded.type, "
                     "payment_id = COALESCE(excluded.payment_id, orders.payment_id), "
                     "cancelled_at = excluded.cancelled_at, cancelled_by = excluded.cancelled_by, "
                     "cancel_reason = excluded.cancel_reason, staff_id = excluded.staff_id, data = excluded.data, "
                     "updated_at = excluded.updated_at"),
      {id, brand, orNull(idText(o, QStringLiteral("table_id"))), orNull(text(o, QStringLiteral("table_label"))),
       orNull(text(o, QStringLiteral("table_access_token"))), orNull(text(o, QStringLiteral("channel"))),
       orNull(text(o, QStringLiteral("status"))), amount(o, QStringLiteral("total_price")),
       orNull(text(o, QStringLiteral("type"))), orNull(idText(o, QStringLiteral("payment_id"))),
       orNull(text(o, QStringLiteral("cancelled_at"))), orNull(text(o, QStringLiteral("cancelled_by"))),
       orNull(text(o, QStringLiteral("cancel_reason"))), orNull(idText(o, QStringLiteral("staff_id"))), jsonText(o),
       created.isEmpty() ? now : created, updated.isEmpty() ? now : updated});
  // Only a row that was not there before is reported to the kitchen, and not one that arrives
  // already settled. An order without a status counts as open and is reported. upsertItem refuses
  // an item whose order is not stored, so a new order's items normally follow after this point.
  const QString status = text(o, QStringLiteral("status"));
  if (existing.isEmpty() && status != QLatin1String("paid") && status != QLatin1String("cancelled"))
    kitchen::arrived(store_.db(), brand, id);
  // `existing` was read before the write; afterwards a new row and an updated one could no longer
  // be told apart.
  return existing.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
}

// The item's own "order_id" wins and the orderId argument is only the fallback. Neither the
// order's total nor an event is touched here; recomputeOrderTotal and emitItem are separate calls
// for whoever writes items.
QString Api::upsertItem(const QString& brand, const QString& orderId, const QJsonObject& item) {
  const QString id = idText(item, QStringLiteral("id"), true);
  QString order = idText(item, QStringLiteral("order_id"));
  if (order.isEmpty()) order = orderId;
  if (order.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Item without \"order_id\""));
  const QVariantMap existing =
      store_.db().one(QStringLiteral("SELECT brand_id, order_id FROM order_items WHERE id = ?"), {id});
  if (!existing.isEmpty() && existing.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Item belongs to another store"));
  // The target order is checked as well as the item's own row because an update may set order_id
  // and so move the item to another order. After such a move both orders' totals depend on changed
  // lines.
  const QVariantMap ord = store_.db().one(QStringLiteral("SELECT brand_id FROM orders WHERE id = ?"), {order});
  if (ord.isEmpty()) fail(400, QStringLiteral("unknown_order"), QStringLiteral("Item of an unknown order"));
  if (ord.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  const qint64 qty = quantity(item, QStringLiteral("quantity"));
  const double price = amount(item, QStringLiteral("price"));
  const QString now = nowIso();
  const QString created = text(item, QStringLiteral("created_at"));
  const QString updated = text(item, QStringLiteral("updated_at"));
  // Unlike the order's payment_id, no column here falls back to its stored value: except for
  // brand_id and created_at, what the item leaves out is lost. The whole item goes into "data",
  // which is where itemRecord later finds original_price and discount.
  store_.db().run(
      QStringLiteral(
          "INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, price, "
          "variant, note, toppings_snapshot, promotion_snapshot, status, cancelled_at, cancelled_by, data, "
          "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
          "ON CONFLICT(id) DO UPDATE SET order_id = excluded.order_id, product_id = excluded.product_id, "
          "product_name = excluded.product_name, quantity = excluded.quantity, price = excluded.price, "
          "variant = excluded.variant, note = excluded.note, toppings_snapshot = excluded.toppings_snapshot, "
          "promotion_snapshot = excluded.promotion_snapshot, status = excluded.status, "
          "cancelled_at = excluded.cancelled_at, cancelled_by = excluded.cancelled_by, "
          "data = excluded.data, updated_at = excluded.updated_at"),
      {id, order, brand, orNull(idText(item, QStringLiteral("product_id"))),
       orNull(text(item, QStringLiteral("product_name"))), qty, price, orNull(text(item, QStringLiteral("variant"))),
       orNull(text(item, QStringLiteral("note"))), snapshot(item, QStringLiteral("toppings_snapshot")),
       snapshot(item, QStringLiteral("promotion_snapshot")), orNull(text(item, QStringLiteral("status"))),
       orNull(text(item, QStringLiteral("cancelled_at"))), orNull(text(item, QStringLiteral("cancelled_by"))),
       jsonText(item), created.isEmpty() ? now : created, updated.isEmpty() ? now : updated});
  return existing.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
}

void Api::setTableStatus(const QString& brand, const QString& tableId, const QString& status) {
  if (tableId.isEmpty()) return;
  // IS NOT also compares with NULL: a table that never had a status is updated, where <> would
  // pass it over. No changed row means an unknown table, one of another store or one already in
  // this status, and none of these raises an event.
  if (store_.db().run(QStringLiteral("UPDATE tables SET status = ? WHERE id = ? AND brand_id = ? AND status IS NOT ?"),
                      {status, tableId, brand, status}) == 0)
    return;
  QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM tables WHERE id = ?"), {tableId});
  QJsonObject rec = rowToJson(r);
  // SQLite keeps the flag as an integer, so it is replaced here by a real true or false for the
  // receivers of the event.
  rec.insert("is_active", r.value("is_active").toInt() != 0);
  pending_.append(
      Event{brand, QStringLiteral("tables"), QStringLiteral("UPDATE"), rec, QJsonObject{{"id", tableId}}, {}});
}

// Call this after the order's new status has been written, since it counts the rows as they stand.
// A table with one paid and one pending order gives n = 1 and stays as it is.
void Api::releaseTableIfFree(const QString& brand, const QString& tableId) {
  if (tableId.isEmpty()) return;
  // COALESCE makes an order without a status count as open. NULL NOT IN (...) is itself NULL, so
  // without it such an order would drop out of the count and its table would be freed too early.
  const QVariantMap r =
      store_.db().one(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE brand_id = ? AND table_id = ? "
                                     "AND COALESCE(status, '') NOT IN ('paid', 'cancelled')"),
                      {brand, tableId});
  if (r.value("n").toInt() == 0) setTableStatus(brand, tableId, QStringLiteral("available"));
}

// Adds price times quantity over the lines not cancelled: 45 x 2 and 30 x 1 give 120, and
// cancelling the second line leaves 90. Without any line left SUM is NULL, which COALESCE turns
// into 0. The order id is bound twice, for the inner sum and for the row to update.
void Api::recomputeOrderTotal(const QString& brand, const QString& orderId) {
  store_.db().run(QStringLiteral("UPDATE orders SET total_price = (SELECT COALESCE(SUM(price * quantity), 0) FROM "
                                 "order_items WHERE order_id = ? AND COALESCE(status, '') <> 'cancelled'), "
                                 "updated_at = ? WHERE id = ? AND brand_id = ?"),
                  {orderId, nowIso(), orderId, brand});
}

// The table a printed or shown QR link names: ".../shop/<store>/table/"
// followed by the table's id (36 characters) and, in the rotating mode, one
// of the table's tokens glued to it. A link without a token opens its table
// only in a store whose mode is "static". Empty when the link opens nothing;
// token becomes the credential the order is recorded with.
QVariantMap Api::tableOfLink(const QString& link, QString& token) {
  // "/table/" is searched from "/shop/" onwards, so an earlier "/table/" in the address is passed
  // over. The part before "/shop/" is not compared with anything.
  static const QString kShop = QStringLiteral("/shop/"), kTable = QStringLiteral("/table/");
  // The id is cut off by its length because nothing separates it from a token glued behind it;
  // table ids of another length would break this.
  constexpr qsizetype kIdChars = 36;
  const qsizetype shopAt = link.indexOf(kShop);
  const qsizetype tableAt = link.indexOf(kTable, shopAt < 0 ? 0 : shopAt);
  if (shopAt < 0 || tableAt < 0) return {};
  // The store is what stands between the two markers: in "/shop/s1/table/..." shopAt is 0 and
  // tableAt is 8, so mid(6, 2) gives "s1".
  const QString brand = link.mid(shopAt + kShop.size(), tableAt - shopAt - kShop.size());
  const QString rest = link.mid(tableAt + kTable.size());
  if (rest.size() < kIdChars) return {};
  const QString tableId = rest.left(kIdChars);
  const QString given = rest.mid(kIdChars);
  // Id and store must match the same active row, so a right id under a wrong store opens nothing,
  // just like an unknown one.
  const QVariantMap table = store_.db().one(
      QStringLiteral("SELECT id, brand_id, label, access_token FROM tables WHERE id = ? AND brand_id = ? AND "
                     "is_active = 1"),
      {tableId, brand});
  if (table.isEmpty()) return {};
  if (given.isEmpty()) {
    if (tableQrMode(brand) != QLatin1String("static")) return {};
    // The link carried no credential, so the order is recorded with the table's own access token.
    token = table.value("access_token").toString();
    return table;
  }
  // The given text must be the table's access token or one of the tokens active for this very
  // table. On a mismatch `token` is left untouched, and the empty table tells the caller.
  if (given != table.value("access_token").toString() && !activeTableTokens(tableId).contains(given)) return {};
  token = given;
  return table;
}

// Stands in for the per-table self-ordering page: the table's access token
// (or a QR ticket of it, or the link the QR carries) is the customer's only
// credential. A passcode has four characters, so the orders that open no
// table are counted per address: past the allowance the address waits (429),
// whatever it sends. Lines are priced as the POS prices them, after the
// store's discounts.
HttpResponse Api::customerOrder(const HttpRequest& req) {
  const QString address = clientAddress(req.peer);
  // Checked before the body is parsed, so a waiting address gets its 429 even when it now sends a
  // valid token.
  if (const int wait = passcodeMisses_.wait(address, clock_.elapsed()); wait > 0) return tooManyAttempts(wait);
  const QJsonObject body = parseObject(req.body);
  const QString link = text(body, QStringLiteral("link"));
  // access_token is demanded only when no link is sent; with a link, tableOfLink fills it in.
  QString token = text(body, QStringLiteral("access_token"), link.isEmpty());
  // The list is checked before the table is looked up, so an empty or overlong order fails with
  // 400 and does not count as a miss for the address.
  const QJsonArray items = array(body, QStringLiteral("items"));
  if (items.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"items\" is required"));
  if (items.size() > kMaxCustomerLines)
    fail(400, QStringLiteral("too_many_items"),
         QStringLiteral("An order holds at most %1 lines").arg(kMaxCustomerLines));
  QVariantMap table;
  if (!link.isEmpty()) {
    table = tableOfLink(link, token);
  } else {
    // The token alone picks the table and, through it, the store; the request names no store.
    table = store_.db().one(
        QStringLiteral("SELECT id, brand_id, label, access_token FROM tables WHERE access_token = ? AND is_active = 1"),
        {token});
    if (table.isEmpty()) {
      // A QR ticket generated for the table.
      tableTokensSchema();
      // Reached only when the text is no table's access token. The ticket leads to a table id, and
      // the table itself must still be active.
      const QVariantMap t =
          store_.db().one(QStringLiteral("SELECT table_id FROM table_tokens WHERE token = ?"), {token});
      if (!t.isEmpty())
        table = store_.db().one(
            QStringLiteral("SELECT id, brand_id, label, access_token FROM tables WHERE id = ? AND is_active = 1"),
            {t.value("table_id")});
    }
  }
  if (table.isEmpty()) {
    // Has to come before fail(), which does not return.
    passcodeMisses_.record(address, clock_.elapsed());
    fail(404, QStringLiteral("table_not_found"), QStringLiteral("Unknown table"));
  }
  const QString brand = table.value("brand_id").toString();
  // Discounts and time are read once for the whole order, so a promotion that ends meanwhile
  // cannot apply to some lines and not to others.
  const QJsonArray discounts = posDiscounts(brand);
  const QDateTime pricedAt = QDateTime::currentDateTime();
  const QString orderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = nowIso();
  // A bad line is found only in the loop below, after the order row has been inserted. fail() then
  // leaves before tx.commit(), so a half-built order is never committed.
  Transaction tx(store_.db());
  // The total of 0 is a placeholder until recomputeOrderTotal has the lines to add up.
  store_.db().run(QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, table_access_token, channel, "
                                 "status, total_price, type, created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                  {orderId, brand, table.value("id"), table.value("label"), token, QStringLiteral("qr"),
                   QStringLiteral("pending"), 0.0, QStringLiteral("table"), now, now});
  QStringList itemIds;
  for (const QJsonValue& v : items) {
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
    const QJsonObject i = v.toObject();
    // Only product, quantity, size and note are taken from the customer; name and price come from
    // the products table, and a price in the request has no effect.
    const QString pid = text(i, QStringLiteral("product_id"), true);
    const qint64 qty = quantity(i, QStringLiteral("quantity"), kMaxCustomerQuantity);
    const QVariantMap prod =
        store_.db().one(QStringLiteral("SELECT name, price, price_special, price_jumbo FROM products "
                                       "WHERE id = ? AND brand_id = ? AND is_available = 1"),
                        {pid, brand});
    if (prod.isEmpty()) fail(400, QStringLiteral("unknown_product"), QStringLiteral("Unknown product"));
    const QString variant = text(i, QStringLiteral("variant"));
    // An empty or "normal" size keeps this base price. A size the product has no price for is
    // refused: "jumbo" with a NULL price_jumbo reads as 0, fails the > 0 test and falls through to
    // the unknown_variant branch.
    double price = prod.value("price").toDouble();
    if (variant == QLatin1String("special") && prod.value("price_special").toDouble() > 0)
      price = prod.value("price_special").toDouble();
    else if (variant == QLatin1String("jumbo") && prod.value("price_jumbo").toDouble() > 0)
      price = prod.value("price_jumbo").toDouble();
    else if (!variant.isEmpty() && variant != QLatin1String("normal"))
      fail(400, QStringLiteral("unknown_variant"), QStringLiteral("Unknown size"));
    const promotions::LinePrice priced = promotions::priceLine(discounts, pid, price, variant, pricedAt);
    // Kept as a device keeps its lines: the price before the promotion and
    // what it took off in the line's data, the promotion as its snapshot.
    const QJsonObject sent{{"original_price", priced.original}, {"discount", priced.discount}};
    const QString iid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The price stored is that of one piece after the promotion; the quantity comes in only with
    // the total. A product at 50 with 10 % off is stored as price 45, with original_price 50 and
    // discount 5 in "data".
    store_.db().run(
        QStringLiteral("INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, "
                       "price, variant, note, toppings_snapshot, promotion_snapshot, status, data, created_at, "
                       "updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {iid, orderId, brand, pid, prod.value("name"), qty, priced.final, orNull(variant),
         orNull(text(i, QStringLiteral("note"))), QStringLiteral("[]"),
         priced.promotion.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(jsonText(priced.promotion)),
         QStringLiteral("pending"), jsonText(sent), now, now});
    itemIds << iid;
  }
  // The order of these steps matters: the total needs all lines, the kitchen call follows once
  // they are stored, and the order's event must show the finished total.
  recomputeOrderTotal(brand, orderId);
  kitchen::arrived(store_.db(), brand, orderId);
  emitOrder(brand, orderId, QStringLiteral("INSERT"));
  QJsonArray itemRecords;
  for (const QString& iid : itemIds) {
    // The items' events are queued after the order's, so the order comes first in pending_.
    emitItem(brand, iid, QStringLiteral("INSERT"));
    itemRecords.append(itemJson(iid));
  }
  setTableStatus(brand, table.value("id").toString(), QStringLiteral("occupied"));
  // One more event carries the order together with its lines. It names no table or change type,
  // only NEW_ORDER, and repeats the id as "order_id" next to the record's own "id".
  QJsonObject announce = orderJson(orderId);
  announce.insert("order_id", orderId);
  announce.insert("items", itemRecords);
  pending_.append(Event{brand, {}, {}, announce, {}, QStringLiteral("NEW_ORDER")});
  tx.commit();
  QJsonObject out = orderJson(orderId);
  // For a link without a token this column holds the table's access token, which the customer
  // never sent; the answer must not hand it out.
  out.remove(QStringLiteral("table_access_token"));
  return HttpResponse::json(201, QJsonObject{{"success", true}, {"order", out}});
}

}  // namespace qvs
