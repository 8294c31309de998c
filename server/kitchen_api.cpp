// "/kitchen/...": the kitchen screen's list of a store's open orders and its
// changes to them. The kitchen's state of an order lives in kitchen_orders
// (kitchen_api.h); the bill's own status is changed only by a whole-order
// cancel of an unpaid bill and, through its lines, by an item cancel.
#include "kitchen_api.h"

#include <QJsonArray>
#include <QUuid>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

// How far back the kitchen looks: older open orders are the POS's business.
constexpr qint64 kKitchenWindowMs = 24LL * 3600 * 1000;
// Ids bound into one statement at a time.
constexpr qsizetype kIdsPerQuery = 500;

// These words are stored in kitchen_orders and repeated as literals in the SQL below, so both must
// change together. "cancelled" is also the word used for a bill's and a line's status.
const QString kPending = QStringLiteral("pending");
const QString kPreparing = QStringLiteral("preparing");
const QString kDone = QStringLiteral("done");
const QString kCancelled = QStringLiteral("cancelled");

// A null status reads as an empty string and so counts as open, as it does in the SQL of
// kitchenOrders().
bool billClosed(const QString& status) { return status == QLatin1String("paid") || status == kCancelled; }

// Gives the states an order, so that kitchenUpdateStatus() can refuse a step back by comparing two
// numbers. Text that is none of the first three ranks with cancelled.
int stateRank(const QString& state) {
  if (state == kPending) return 0;
  if (state == kPreparing) return 1;
  if (state == kDone) return 2;
  return 3;  // cancelled
}

QString freshKitchenId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

namespace kitchen {

// The primary key on order_id is what the INSERT OR IGNORE and ON CONFLICT(order_id) statements
// rely on to keep one row per order. The index holds just the open states, so finished orders do
// not make it grow.
void ensureSchema(Db& db) {
  db.exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS kitchen_orders (order_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
                     "state TEXT NOT NULL, updated_at TEXT);"
                     "CREATE INDEX IF NOT EXISTS kitchen_orders_open ON kitchen_orders(brand_id, state) "
                     "WHERE state IN ('pending', 'preparing');"));
}

// The insert is ignored when the order has a row in whatever state, so an order stored again is
// not sent back to "pending" after the kitchen has started, finished or cancelled it.
void arrived(Db& db, const QString& brandId, const QString& orderId) {
  ensureSchema(db);
  db.run(QStringLiteral("INSERT OR IGNORE INTO kitchen_orders(order_id, brand_id, state, updated_at) VALUES(?,?,?,?)"),
         {orderId, brandId, kPending, nowIso()});
}

// The condition on the old state does the work: a pending, preparing or cancelled order matches
// nothing and stays as it is, and so does an order without a row.
void linesAdded(Db& db, const QString& brandId, const QString& orderId) {
  ensureSchema(db);
  db.run(QStringLiteral("UPDATE kitchen_orders SET state = ?, updated_at = ? WHERE order_id = ? AND brand_id = ? "
                        "AND state = ?"),
         {kPending, nowIso(), orderId, brandId, kDone});
}

void paidOnArrival(Db& db, const QString& brandId, const QString& orderId) {
  // The lines must be stored before this runs. The LEFT JOIN keeps a line whose product is no
  // longer found, and COALESCE makes its missing type count as food, so just lines known to be
  // retail, or cancelled, are passed over.
  const bool food = !db.one(QStringLiteral("SELECT 1 AS x FROM order_items i LEFT JOIN products p ON p.id = "
                                           "i.product_id AND p.brand_id = i.brand_id WHERE i.order_id = ? AND "
                                           "i.brand_id = ? AND COALESCE(i.status, '') <> 'cancelled' AND "
                                           "COALESCE(p.item_type, '') <> 'retail' LIMIT 1"),
                            {orderId, brandId})
                         .isEmpty();
  if (food) arrived(db, brandId, orderId);
}

}  // namespace kitchen

// The kitchen state of an order of the store; 404 for an order it does not
// have. Empty when the order is out of the kitchen's reach (a bill closed
// before the kitchen ever knew it).
QString Api::kitchenStateOf(const QString& brand, const QString& orderId, QString* billStatus) {
  kitchen::ensureSchema(store_.db());
  // The LEFT JOIN returns a row for an order the kitchen has no state for, with that column null;
  // an empty result therefore means the store has no such order.
  const QVariantMap row = store_.db().one(
      QStringLiteral("SELECT o.status, k.state FROM orders o LEFT JOIN kitchen_orders k ON k.order_id = o.id "
                     "WHERE o.id = ? AND o.brand_id = ?"),
      {orderId, brand});
  if (row.isEmpty()) fail(404, QStringLiteral("order_not_found"), QStringLiteral("Unknown order"));
  const QString status = row.value("status").toString();
  if (billStatus) *billStatus = status;
  const QString state = row.value("state").toString();
  if (!state.isEmpty()) return state;
  // With no kitchen row the bill decides: an open one counts as "pending", a paid or cancelled one
  // gives the empty state that callers must handle apart.
  return billClosed(status) ? QString() : kPending;
}

// An upsert, because an order counted as "pending" may have no row yet. It checks neither the
// order nor the step; the callers first go through kitchenStateOf(), which creates the table and
// confirms that the order belongs to the store.
void Api::setKitchenState(const QString& brand, const QString& orderId, const QString& state) {
  store_.db().run(QStringLiteral("INSERT INTO kitchen_orders(order_id, brand_id, state, updated_at) VALUES(?,?,?,?) "
                                 "ON CONFLICT(order_id) DO UPDATE SET state = excluded.state, "
                                 "updated_at = excluded.updated_at"),
                  {orderId, brand, state, nowIso()});
}

// The store is settled first, since the "kitchen" permission is asked for that store. The list
// request passes an empty body and so names no store through it.
QString Api::kitchenBrand(const HttpRequest& req, const User& u, const QJsonObject& body) {
  const QString brand = scopeBrand(req, u, {text(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, QStringLiteral("kitchen"));
  return brand;
}

HttpResponse Api::kitchenOrders(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = kitchenBrand(req, u, {});
  kitchen::ensureSchema(store_.db());
  Db& db = store_.db();
  // The window slides with the clock: an order created 23 hours ago is listed, one created 25
  // hours ago is not, though its state is kept.
  const qint64 since = QDateTime::currentMSecsSinceEpoch() - kKitchenWindowMs;
  // An SQL expression, not a value: it goes into the %1 of both queries, so that creation times
  // are compared as milliseconds with the bound number.
  const QString createdMs = QString::fromLatin1(kTimeMsSql).arg(QStringLiteral("o.created_at"));
  // Orders the kitchen holds open, and open bills it has no row for yet.
  const QList<QVariantMap> held = db.query(
      QStringLiteral("SELECT o.id, k.state AS status, o.table_label, o.created_at FROM kitchen_orders k "
                     "JOIN orders o ON o.id = k.order_id WHERE k.brand_id = ? AND k.state IN ('pending', 'preparing') "
                     "AND o.brand_id = ? AND COALESCE(o.status, '') <> 'cancelled' AND %1 >= ?")
          .arg(createdMs),
      {brand, brand, since});
  // NOT EXISTS looks for a row in whatever state. Without it, an order the kitchen has marked done
  // would come back as "pending" for as long as its bill stayed open.
  const QList<QVariantMap> unknown =
      db.query(QStringLiteral("SELECT o.id, 'pending' AS status, o.table_label, o.created_at FROM orders o "
                              "WHERE o.brand_id = ? AND (o.status IS NULL OR o.status NOT IN ('paid', 'cancelled')) "
                              "AND NOT EXISTS (SELECT 1 FROM kitchen_orders k WHERE k.order_id = o.id) AND %1 >= ?")
                   .arg(createdMs),
               {brand, since});
  // No order can be in both lists, as the first needs a kitchen row and the second needs there to
  // be none. Paid orders come through the first list, so food already paid for is still cooked.
  QList<QVariantMap> orders = held + unknown;
  // Sorted again because the two lists were read separately. Times are compared as parsed dates,
  // not as text, and the id settles equal times, so the screen does not reshuffle orders between
  // two loads.
  std::stable_sort(orders.begin(), orders.end(), [](const QVariantMap& a, const QVariantMap& b) {
    const QString ca = a.value("created_at").toString(), cb = b.value("created_at").toString();
    const QDateTime ta = QDateTime::fromString(ca, Qt::ISODateWithMs),
                    tb = QDateTime::fromString(cb, Qt::ISODateWithMs);
    if (ta != tb) return ta < tb;
    return a.value("id").toString() < b.value("id").toString();
  });

  QHash<QString, QJsonArray> itemsOf;
  // Keeps the number of bound values per statement within limits: 1201 orders take three queries,
  // of 500, 500 and 201 ids. An order's id falls in one batch, so its lines arrive from one query,
  // already in order.
  for (qsizetype from = 0; from < orders.size(); from += kIdsPerQuery) {
    QVariantList ids;
    QStringList marks;
    for (qsizetype i = from; i < std::min(orders.size(), from + kIdsPerQuery); ++i) {
      ids << orders[i].value("id");
      marks << QStringLiteral("?");
    }
    const QList<QVariantMap> items =
        db.query(QStringLiteral("SELECT id, order_id, status, quantity, product_name, variant, note FROM order_items "
                                "WHERE order_id IN (%1) ORDER BY created_at, rowid")
                     .arg(marks.join(QLatin1Char(','))),
                 ids);
    for (const QVariantMap& it : items) {
      // Cancelled lines stay in the answer, marked as such, so the kitchen can see what was taken
      // off. Whatever else is stored as the status, null included, is reported as "active".
      QJsonObject item{{"id", it.value("id").toString()},
                       {"status", it.value("status").toString() == kCancelled ? kCancelled : QStringLiteral("active")},
                       {"quantity", it.value("quantity").toLongLong()},
                       {"product_name", QJsonValue::fromVariant(it.value("product_name"))},
                       {"variant", QJsonValue::fromVariant(it.value("variant"))},
                       {"note", QJsonValue::fromVariant(it.value("note"))}};
      itemsOf[it.value("order_id").toString()].append(item);
    }
  }
  QJsonArray data;
  for (const QVariantMap& o : orders) {
    const QString id = o.value("id").toString();
    // An order without lines gets an empty list here, since value() returns a default array for an
    // id it does not hold.
    data.append(QJsonObject{{"id", id},
                            {"status", o.value("status").toString()},
                            {"table_label", QJsonValue::fromVariant(o.value("table_label"))},
                            {"created_at", QJsonValue::fromVariant(o.value("created_at"))},
                            {"order_items", itemsOf.value(id)}});
  }
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", data}});
}

HttpResponse Api::kitchenUpdateStatus(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = kitchenBrand(req, u, body);
  const QString orderId = idText(body, QStringLiteral("orderId"), true);
  const QString wanted = text(body, QStringLiteral("status"), true);
  if (wanted != kPreparing && wanted != kDone)
    fail(400, QStringLiteral("invalid_status"), QStringLiteral("Field \"status\" must be preparing or done"));
  // Opened before the state is read, so the checks and the write below belong to one transaction.
  Transaction tx(store_.db());
  QString bill;
  const QString current = kitchenStateOf(brand, orderId, &bill);
  // Comes before the refusals, so a repeated tap is answered as a success without a write or an
  // event.
  if (current == wanted) return HttpResponse::json(200, QJsonObject{{"success", true}, {"unchanged", true}});
  // A paid bill is not refused as such, because its food may still be cooking; it is refused when
  // the kitchen has no row for it, which leaves the state empty.
  if (current.isEmpty() || current == kCancelled || bill == kCancelled)
    fail(409, QStringLiteral("order_not_in_kitchen"), QStringLiteral("The order is no longer in the kitchen"));
  // Going from done (2) to preparing (1) is refused, while pending (0) straight to done (2) is
  // allowed. Equal states have already been answered above.
  if (stateRank(wanted) < stateRank(current))
    fail(409, QStringLiteral("kitchen_state_backward"),
         QStringLiteral("The order is already %1; the kitchen only moves forward").arg(current));
  setKitchenState(brand, orderId, wanted);
  emitOrder(brand, orderId, QStringLiteral("UPDATE"));
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::kitchenUpdateItemStatus(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = kitchenBrand(req, u, body);
  const QString itemId = idText(body, QStringLiteral("itemId"), true);
  const QString wanted = text(body, QStringLiteral("status"), true);
  if (wanted != QLatin1String("active") && wanted != kCancelled)
    fail(400, QStringLiteral("invalid_status"), QStringLiteral("Field \"status\" must be active or cancelled"));
  Transaction tx(store_.db());
  // Line and bill must both belong to the store, so an id from another store is answered as
  // unknown. The bill's status comes along for the check further down.
  const QVariantMap item = store_.db().one(
      QStringLiteral(
          "SELECT i.order_id, i.status, o.status AS bill FROM order_items i JOIN orders o ON o.id = i.order_id "
          "WHERE i.id = ? AND i.brand_id = ? AND o.brand_id = ?"),
      {itemId, brand, brand});
  if (item.isEmpty()) fail(404, QStringLiteral("item_not_found"), QStringLiteral("Unknown order item"));
  const bool cancelled = item.value("status").toString() == kCancelled;
  // Both sides are reduced to cancelled or not, so a line with a null status already counts as
  // active. As this comes before the check of the bill, repeating a change on a paid bill is
  // answered as unchanged, not with a 409.
  if (cancelled == (wanted == kCancelled))
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"unchanged", true}});
  // A paid bill's money is voided through the receipt history, never by
  // changing its lines here.
  if (billClosed(item.value("bill").toString()))
    fail(409, QStringLiteral("order_closed"), QStringLiteral("The order is already paid or cancelled"));
  const QString orderId = item.value("order_id").toString();
  if (wanted == kCancelled)
    store_.db().run(QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_at = ?, cancelled_by = ?, "
                                   "updated_at = ? WHERE id = ?"),
                    {nowIso(), u.id, nowIso(), itemId});
  else
    store_.db().run(QStringLiteral("UPDATE order_items SET status = 'active', cancelled_at = NULL, "
                                   "cancelled_by = NULL, updated_at = ? WHERE id = ?"),
                    {nowIso(), itemId});
  // Must follow the update of the line, so that the total is worked out from the new status. The
  // order is announced along with the line because its total may have changed too.
  recomputeOrderTotal(brand, orderId);
  emitItem(brand, itemId, QStringLiteral("UPDATE"));
  emitOrder(brand, orderId, QStringLiteral("UPDATE"));
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::kitchenCancelOrder(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = kitchenBrand(req, u, body);
  const QString orderId = idText(body, QStringLiteral("orderId"), true);
  Transaction tx(store_.db());
  QString bill;
  const QString current = kitchenStateOf(brand, orderId, &bill);
  // Either kind of cancel is enough to make this a repeat. No state is too late otherwise: an
  // order already done can still be cancelled here.
  if (current == kCancelled || bill == kCancelled)
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"unchanged", true}});
  // Written for paid bills as well, even one the kitchen had no row for; the row is what keeps the
  // order off the list.
  setKitchenState(brand, orderId, kCancelled);
  if (bill == QLatin1String("paid")) {
    // Only off the kitchen's list: the payment stands.
    emitOrder(brand, orderId, QStringLiteral("UPDATE"));
  } else {
    applyCancel(brand, Cancel{{orderId}, nowIso(), u.id, QStringLiteral("kitchen")}, QString());
  }
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// --- demo orders ------------------------------------------------------------

namespace kitchen {

namespace {

// Table and product are positions in the store's own lists, not ids, so the same orders fit a
// store of whatever size; positions past the end wrap round.
struct DemoOrder {
  const char* id;
  int table;  // index among the store's tables by their order
  int minutesAgo;
  const char* state;
  QList<int> lines;  // product indexes
  const char* note;  // on the first line ("" for none)
};

// The demo store's few open orders: two waiting, two being cooked.
const QList<DemoOrder>& demoOrders() {
  // The ids are fixed so that a second run of seedDemoOrders() finds these orders again and does
  // not add copies.
  static const QList<DemoOrder> orders{
      {"0c1ee000-0000-4000-8000-00000000000a", 0, 4, "pending", {0, 5, 9}, "หวานน้อย"},
      {"0c1ee000-0000-4000-8000-00000000000b", 2, 9, "pending", {12, 3}, ""},
      {"0c1ee000-0000-4000-8000-00000000000c", 4, 17, "preparing", {20, 21, 7, 1}, "ไม่ใส่ผัก"},
      {"0c1ee000-0000-4000-8000-00000000000d", 6, 26, "preparing", {30, 14}, ""},
  };
  return orders;
}

// Picked by a line's position in its order: the third line is special, the fifth jumbo. The length
// must agree with the % 6 in writeOrder().
const char* const kVariants[] = {"normal", "normal", "special", "normal", "jumbo", "normal"};

// Writes the order with a total of 0, then its lines, then the total summed from them, and last
// the kitchen row and the table's status. The caller must hold the transaction, have created the
// kitchen table and pass at least one product, as the product index is taken modulo their number.
void writeOrder(Db& db, const QString& brand, const QString& id, const QVariantMap& table,
                const QList<QVariantMap>& products, const QList<int>& lines, const QString& note, const QString& state,
                const QDateTime& at) {
  const QString when = at.toUTC().toString(Qt::ISODateWithMs);
  db.run(QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, table_access_token, channel, status, "
                        "total_price, type, created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
         {id, brand, table.value("id"), table.value("label"), table.value("access_token"), QStringLiteral("qr"),
          QStringLiteral("pending"), 0.0, QStringLiteral("table"), when, when});
  for (int n = 0; n < lines.size(); ++n) {
    // With 12 products, index 30 wraps to 30 % 12 = 6.
    const QVariantMap p = products.at(lines[n] % products.size());
    const QString variant = QString::fromLatin1(kVariants[n % 6]);
    // The normal price stands when the product has no special or jumbo price above 0; the line
    // keeps its variant all the same.
    double price = p.value("price").toDouble();
    if (variant == QLatin1String("special") && p.value("price_special").toDouble() > 0)
      price = p.value("price_special").toDouble();
    if (variant == QLatin1String("jumbo") && p.value("price_jumbo").toDouble() > 0)
      price = p.value("price_jumbo").toDouble();
    // Lines of one order keep their order through their creation times.
    const QString lineAt = at.addMSecs(n).toUTC().toString(Qt::ISODateWithMs);
    // Quantities alternate 1, 2, 1, 2 along the lines. The note goes on the first line, and the
    // others store null instead of an empty text.
    db.run(QStringLiteral("INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, price, "
                          "variant, note, toppings_snapshot, status, created_at, updated_at) "
                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
           {freshKitchenId(), id, brand, p.value("id"), p.value("name"), 1 + n % 2, price, variant,
            n == 0 && !note.isEmpty() ? QVariant(note) : QVariant(), QStringLiteral("[]"), QStringLiteral("active"),
            lineAt, lineAt});
  }
  // Lines of 1 at 50 and 2 at 60 give a total of 170.
  db.run(QStringLiteral("UPDATE orders SET total_price = (SELECT COALESCE(SUM(price * quantity), 0) FROM order_items "
                        "WHERE order_id = ?) WHERE id = ?"),
         {id, id});
  // Written directly because arrived() could set nothing but "pending", while some demo orders
  // start as "preparing".
  db.run(QStringLiteral("INSERT INTO kitchen_orders(order_id, brand_id, state, updated_at) VALUES(?,?,?,?) "
                        "ON CONFLICT(order_id) DO UPDATE SET state = excluded.state, updated_at = excluded.updated_at"),
         {id, brand, state, when});
  db.run(QStringLiteral("UPDATE tables SET status = 'occupied' WHERE id = ?"), {table.value("id")});
}

}  // namespace

int seedDemoOrders(Db& db, const QString& brandId, int count, const QDateTime& now) {
  ensureSchema(db);
  const QList<QVariantMap> tables =
      db.query(QStringLiteral("SELECT id, label, access_token FROM tables WHERE brand_id = ? AND is_active = 1 "
                              "ORDER BY sort_order, label"),
               {brandId});
  // The fixed sort makes a product index mean the same dish on the next run, as long as the menu
  // has not changed.
  const QList<QVariantMap> products = db.query(
      QStringLiteral("SELECT id, name, price, price_special, price_jumbo FROM products WHERE brand_id = ? "
                     "AND is_available = 1 AND (item_type IS NULL OR item_type <> 'retail') ORDER BY sort_order, id"),
      {brandId});
  // Also protects the modulo by the number of tables or products further down from dividing by
  // zero.
  if (tables.isEmpty() || products.isEmpty()) return 0;
  Transaction tx(db);
  int written = 0;
  if (count <= 0) {
    for (const DemoOrder& d : demoOrders()) {
      const QString id = QString::fromLatin1(d.id);
      const QVariantMap known = db.one(QStringLiteral("SELECT created_at FROM orders WHERE id = ?"), {id});
      if (!known.isEmpty()) {
        const QDateTime at = QDateTime::fromString(known.value("created_at").toString(), Qt::ISODateWithMs);
        // The limit is 20 hours, below the kitchen's 24, so an order 21 hours old is renewed
        // before it drops off the list, and one of 19 hours is left alone. A creation time that
        // cannot be read counts as aged out.
        if (at.isValid() && at.msecsTo(now) < 20LL * 3600 * 1000) continue;
        // Aged out: written afresh for today.
        db.run(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
        // The kitchen row and the lines must go with the order: its id is used again, and old
        // lines would otherwise count in the new total.
        db.run(QStringLiteral("DELETE FROM kitchen_orders WHERE order_id = ?"), {id});
        db.run(QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
      }
      // Table index 6 in a store with four tables wraps to 6 % 4 = 2.
      writeOrder(db, brandId, id, tables.at(d.table % tables.size()), products, d.lines, QString::fromUtf8(d.note),
                 QString::fromLatin1(d.state), now.addSecs(-60LL * d.minutesAgo));
      ++written;
    }
  } else {
    for (int i = 0; i < count; ++i) {
      QList<int> lines;
      // Shifts the dishes from order to order: the third order (i = 2) asks for 14, 17, 20, 23, 26
      // and 29, which writeOrder() wraps to the length of the menu.
      for (int n = 0; n < 6; ++n) lines << (i * 7 + n * 3);
      // Oldest first, a few seconds apart; every third one already on the stove.
      const QDateTime at = now.addMSecs(-qint64(count - i) * 5000);
      // A new id each time means that another run adds to the earlier orders and replaces none.
      // The note goes on orders 0, 4, 8 and so on; orders 2, 5, 8 and so on are being prepared.
      writeOrder(db, brandId, freshKitchenId(), tables.at(i % tables.size()), products, lines,
                 i % 4 == 0 ? QStringLiteral("ไม่เผ็ด") : QString(), i % 3 == 2 ? QStringLiteral("preparing") : kPending,
                 at);
      ++written;
    }
  }
  // One commit for the whole batch, so a failure part way does not leave a few orders committed.
  // The result is 0 when the fixed orders were all recent enough to keep.
  tx.commit();
  return written;
}

}  // namespace kitchen

}  // namespace qvs
