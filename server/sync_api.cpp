// "/pos/sync": the queue entries the app sends, each booked in one
// transaction and idempotent on its order and payment ids.
#include "api.h"
#include "stock.h"
#include "ingredients.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <optional>

#include "api_errors.h"
#include "api_fields.h"
#include "kitchen_api.h"
#include "store.h"

namespace qvs {

namespace {

// The two end states of an order. syncSaveTableOrder refuses to write to an order in either one,
// and returnMergedLines leaves such a bill alone unless a merge closed it. Any other text, the
// empty one included, counts as open.
bool isFinished(const QString& status) {
  return status == QLatin1String("paid") || status == QLatin1String("cancelled");
}

}  // namespace

// User, store and right are settled first, then one handler runs inside one transaction. A handler
// refuses an entry through fail(), so commit() is reached only after a handler has run to its end,
// and an entry is stored whole or not at all.
HttpResponse Api::posSync(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject p = parseObject(req.body);
  const QString action = text(p, QStringLiteral("action"));
  // Different actions carry the store id in different places of the body. All candidates are
  // collected and scopeBrand settles on the one store that is handed to the permission check and
  // to the handlers.
  QStringList bodyBrands{text(p, QStringLiteral("brandId")), text(p, QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("newOrderData")), QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("paiOrderData")), QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("orderData")), QStringLiteral("brand_id"))};
  const QJsonObject sp = object(p, QStringLiteral("syncPayload"));
  bodyBrands << text(sp, QStringLiteral("brand_id")) << text(sp, QStringLiteral("brandId"));
  const QString brand = scopeBrand(req, u, bodyBrands, true);
  // The right of the screen the entry comes from: a cancel of a paid bill is
  // the receipt history's, everything else the POS's.
  const auto isPaid = [&](const QString& id) {
    // Asks within the entry's own store only: an unknown id or an order of another store gives an
    // empty row and so counts as not paid. The handler turns those away later with its own 404 or
    // 403.
    return !id.isEmpty() &&
           store_.db()
                   .one(QStringLiteral("SELECT status FROM orders WHERE id = ? AND brand_id = ?"), {id, brand})
                   .value("status")
                   .toString() == QLatin1String("paid");
  };
  QString key = QStringLiteral("pos");
  if (action == QLatin1String("cancel_order")) {
    // A payment id is enough by itself, because a receipt cancel can arrive before the payment it
    // cancels and no order would show as paid yet. Otherwise one paid bill decides for the whole
    // entry: with orders A (pending) and B (paid) the user needs the receipt history right for
    // both.
    bool paidBill = !idText(p, QStringLiteral("paymentId")).isEmpty() || isPaid(idText(p, QStringLiteral("orderId")));
    for (const QJsonValue& v : array(p, QStringLiteral("orderIds")))
      paidBill = paidBill || isPaid(idText(v, QStringLiteral("orderIds")));
    if (paidBill) key = QStringLiteral("receipt_history");
  }
  requirePermission(u, brand, key);
  bool duplicate = false;
  // Must be set before a handler runs: both cancel handlers write this id as the one who
  // cancelled.
  actingUser_ = u.id;
  Transaction tx(store_.db());
  // An entry without an action is taken as a payment; an action with any other unlisted name is
  // refused.
  if (action == QLatin1String("cancel_order"))
    syncCancelOrder(brand, p, duplicate);
  else if (action == QLatin1String("save_table_order"))
    syncSaveTableOrder(brand, p);
  else if (action == QLatin1String("cancel_order_item"))
    syncCancelOrderItem(brand, p, duplicate);
  else if (action.isEmpty() || action == QLatin1String("payment"))
    syncPayment(brand, p, duplicate);
  else
    fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown sync action"));
  tx.commit();
  QJsonObject out{{"success", true}};
  if (duplicate) out.insert("duplicate", true);
  HttpResponse resp = HttpResponse::json(200, out);
  // Admin switch "sync-drop-answers N": the next N stored syncs lose their answer.
  const int drops = store_.setting(QStringLiteral("sync_drop_answers"), QStringLiteral("0")).toInt();
  // Reached after the commit, so the entry whose answer is dropped is already stored and the
  // device's retry exercises the idempotent paths. With N = 2 the first sync leaves 1 and is
  // dropped, the second leaves 0 and is dropped, the third is answered. A refused entry does not
  // use up a drop.
  if (drops > 0) {
    store_.setSetting(QStringLiteral("sync_drop_answers"), QString::number(drops - 1));
    resp.dropConnection = true;
  }
  return resp;
}

// Books a paid bill. The payment id makes the entry idempotent, and the sequence matters: read the
// earlier state, store the bill and its lines, add the payment, mark the source orders paid, hand
// back lines that were not paid, book the stock, free the tables, and last apply a cancel that was
// heard earlier.
void Api::syncPayment(const QString& brand, const QJsonObject& p, bool& duplicate) {
  const QJsonObject order = object(p, QStringLiteral("newOrderData"), true);
  const QJsonObject pay = object(p, QStringLiteral("paiOrderData"), true);
  const QJsonArray items = array(p, QStringLiteral("itemsToSave"));
  const QJsonObject sp = object(p, QStringLiteral("syncPayload"));
  const QString orderId = idText(order, QStringLiteral("id"), true);
  const QString payId = idText(pay, QStringLiteral("id"), true);
  QString payOrder = idText(pay, QStringLiteral("order_id"));
  // The fallback matters only for the payment row; the bill itself is always booked under the
  // order's own id.
  if (payOrder.isEmpty()) payOrder = orderId;
  // Checked for the whole list up front, so the loops below can use toObject() without testing
  // again.
  for (const QJsonValue& v : items)
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
  const QJsonArray sources = array(sp, QStringLiteral("source_order_ids"));
  // When the bill was paid, as every report reads it; a payment without
  // one was paid now.
  QString paidAt = instantText(pay, QStringLiteral("created_at"), QStringLiteral("paiOrderData.created_at"));
  if (paidAt.isEmpty()) paidAt = nowIso();

  // Looked up by id alone, not by store, so that an id already used by another store is recognised
  // and refused instead of being treated as a new payment.
  const QVariantMap known = store_.db().one(QStringLiteral("SELECT brand_id FROM pai_orders WHERE id = ?"), {payId});
  if (!known.isEmpty()) {
    if (known.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Payment belongs to another store"));
    duplicate = true;  // booked before: answer success, change nothing
    return;
  }
  // The order as it stood before this entry. It has to be read before upsertOrder, since its
  // status, table and cancel details are needed further down after the row has been rewritten.
  const QVariantMap prev = store_.db().one(
      QStringLiteral("SELECT brand_id, status, payment_id, table_id, table_label, table_access_token, cancelled_at, "
                     "cancelled_by, cancel_reason FROM orders WHERE id = ?"),
      {orderId});
  if (!prev.isEmpty() && prev.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  // An order paid by P1 refuses P2 with 409. The order passes if it records no payment id, or the
  // very id of this entry.
  if (!prev.isEmpty() && prev.value("status").toString() == QLatin1String("paid") &&
      !prev.value("payment_id").toString().isEmpty() && prev.value("payment_id").toString() != payId)
    fail(409, QStringLiteral("order_already_paid"), QStringLiteral("The order was paid by another payment"));

  // A cancel and a payment of one bill take effect in the bill's order, not
  // in the order they arrive: a cancel heard first (kept for this payment,
  // or the bill's own cancel before it was paid) is applied after it.
  std::optional<Cancel> cancelAfter;
  const QVariantMap pending = store_.db().one(
      QStringLiteral("SELECT * FROM pending_cancels WHERE payment_id = ? AND brand_id = ?"), {payId, brand});
  if (!pending.isEmpty()) {
    Cancel c{{},
             pending.value("cancelled_at").toString(),
             pending.value("cancelled_by").toString(),
             pending.value("cancel_reason").toString()};
    for (const QJsonValue& v : parseArray(pending.value("order_ids").toString())) c.orderIds << v.toString();
    cancelAfter = c;
  } else if (prev.value("status").toString() == QLatin1String("cancelled") &&
             !prev.value("cancel_reason").toString().startsWith(QLatin1String("merged:"))) {
    // A reason that begins with "merged:" marks a bill that was folded into another one, not a
    // sale called off, so it is not repeated after the payment. For a real cancel the original
    // time, user and reason are carried over.
    cancelAfter = Cancel{{},
                         prev.value("cancelled_at").toString(),
                         prev.value("cancelled_by").toString(),
                         prev.value("cancel_reason").toString()};
  }
  // When the cancel comes from the order's own row its list is still empty, so this is what names
  // the bill; a kept cancel may already list it.
  if (cancelAfter && !cancelAfter->orderIds.contains(orderId)) cancelAfter->orderIds << orderId;

  // The bill's own orders; a line the payment names that now lives in
  // another bill (merged there by a device this one did not hear from) is
  // taken from it, unless that bill was paid: then these lines were paid
  // once already.
  QStringList billOrders{orderId};
  // The bill itself stays at index 0, which the mid(1) loop below relies on. For bill A with
  // sources A, B, B the list becomes A, B, and only B is then handled as a source.
  for (const QJsonValue& v : sources) {
    const QString sid = idText(v, QStringLiteral("source_order_ids"));
    if (!sid.isEmpty() && !billOrders.contains(sid)) billOrders << sid;
  }
  // "named" collects the id of each line the payment lists; "holders" collects the other, unpaid
  // bills that hold some of those lines at this moment and will need a new total.
  QStringList named, holders;
  for (const QJsonValue& v : items) {
    const QString itemId = idText(v.toObject(), QStringLiteral("id"));
    if (itemId.isEmpty()) continue;
    named << itemId;
    // Has to run before the upserts, while the row still shows which bill holds the line. An empty
    // result means the line is new to this store, so there is no other bill to take it from.
    const QVariantMap at = store_.db().one(
        QStringLiteral("SELECT i.order_id, o.status FROM order_items i JOIN orders o ON o.id = i.order_id "
                       "WHERE i.id = ? AND i.brand_id = ?"),
        {itemId, brand});
    const QString holder = at.value("order_id").toString();
    if (at.isEmpty() || billOrders.contains(holder) || holders.contains(holder)) continue;
    if (at.value("status").toString() == QLatin1String("paid"))
      fail(409, QStringLiteral("bill_paid_elsewhere"),
           QStringLiteral("Lines of this bill were already paid with another bill"));
    holders << holder;
  }

  QJsonObject o = order;
  if (!o.contains("payment_id")) o.insert("payment_id", payId);
  // A bill the server knows stays on the table it now stands on (moved
  // there by another device), whatever table the paying device last saw.
  if (!prev.isEmpty() && !prev.value("table_id").toString().isEmpty()) {
    // Id, label and token are replaced together so that they describe the same table. The table
    // list built further down reads this copy, so the table that gets released is the one the bill
    // really stands on.
    o.insert("table_id", prev.value("table_id").toString());
    o.insert("table_label", QJsonValue::fromVariant(prev.value("table_label")));
    o.insert("table_access_token", QJsonValue::fromVariant(prev.value("table_access_token")));
  }
  const QString type = upsertOrder(brand, o);
  for (const QJsonValue& v : items) {
    const QString t = upsertItem(brand, orderId, v.toObject());
    emitItem(brand, idText(v.toObject(), QStringLiteral("id")), t);
  }
  // Only after the loop above has booked the lines under the paying bill; a total computed earlier
  // would still include them.
  for (const QString& h : holders) {
    recomputeOrderTotal(brand, h);
    emitOrder(brand, h, QStringLiteral("UPDATE"));
  }
  // Paid in one step: the kitchen has yet to make it.
  if (type == QLatin1String("INSERT")) kitchen::paidOnArrival(store_.db(), brand, orderId);
  // A line the payment names is settled on this bill, so the note of which bill it was merged from
  // is dropped and it can no longer be sent back there.
  for (const QString& itemId : named)
    store_.db().run(QStringLiteral("DELETE FROM merged_lines WHERE item_id = ? AND brand_id = ?"), {itemId, brand});
  // This row is what the lookup at the top finds when the entry is sent again. The payment's whole
  // JSON goes into the data column, which keeps fields that have no column of their own.
  store_.db().run(QStringLiteral("INSERT INTO pai_orders(id, order_id, brand_id, total_amount, payment_method, status, "
                                 "vat_snapshot, data, created_at, synced_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {payId, payOrder, brand, amount(pay, QStringLiteral("total_amount")),
                   orNull(text(pay, QStringLiteral("payment_method"))), QStringLiteral("paid"),
                   snapshot(pay, QStringLiteral("vat_snapshot")), jsonText(pay), paidAt, nowIso()});
  emitOrder(brand, orderId, type);
  QStringList tables{idText(o, QStringLiteral("table_id"))};
  QStringList paidOrders{orderId};
  for (const QString& sid : billOrders.mid(1)) {
    const QVariantMap src =
        store_.db().one(QStringLiteral("SELECT brand_id, table_id FROM orders WHERE id = ?"), {sid});
    if (src.isEmpty()) continue;  // a local order that never reached the server
    if (src.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Source order belongs to another store"));
    // There is no condition on the old status: a source that a merge had closed as cancelled
    // becomes paid as well.
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'paid', payment_id = ?, updated_at = ? WHERE id = ?"),
                    {payId, nowIso(), sid});
    emitOrder(brand, sid, QStringLiteral("UPDATE"));
    tables << src.value("table_id").toString();
    paidOrders << sid;
  }
  // Must come before the stock is booked. Both bookings receive order ids rather than lines, so
  // lines nobody paid for have to have left these orders by then.
  returnMergedLines(brand, paidOrders, named);
  // What the paid lines used of the store's stock, once per payment.
  // Kept in UTC, so the history's newest-first order is the text order.
  bookSaleConsumption(store_.db(), brand, payId, paidOrders, paidAt);
  // And the retail goods it sold leave their stock.
  stock::bookSaleStock(store_.db(), brand, payId, paidOrders, paidAt);
  // A bill and its sources often share a table; each table should get one new token and one
  // release check.
  tables.removeDuplicates();
  // A table paid while its checkout call never arrived still gets the
  // device's next token in place of the one its customers used.
  QStringList used, next;
  // Entries that are not text or are blank are skipped. Both lists are passed whole for each
  // table, not paired with tables by position.
  for (const QJsonValue& v : array(sp, QStringLiteral("used_tokens")))
    if (v.isString() && !v.toString().trimmed().isEmpty()) used << v.toString().trimmed();
  for (const QJsonValue& v : array(sp, QStringLiteral("next_tokens")))
    if (v.isString() && !v.toString().trimmed().isEmpty()) next << v.toString().trimmed();
  for (const QString& t : tables) {
    rotateTableToken(brand, t, used, next);
    releaseTableIfFree(brand, t);
  }
  // Last on purpose: the orders are marked paid, the payment row exists and the stock is booked,
  // so applyCancel has something to undo. If a cancel of payment P for order A came first, A is
  // booked as paid here, then A and P become cancelled and the stock is given back.
  if (cancelAfter) {
    applyCancel(brand, *cancelAfter, payId);
    store_.db().run(QStringLiteral("DELETE FROM pending_cancels WHERE payment_id = ?"), {payId});
  }
}

// Undoes part of a merge the paying device did not know about. If bill A holds its own line a1 and
// b1 merged from B, and the payment names only a1, then b1 moves back to B and B is open again.
// The first id in paidOrders must be the paying bill, because its table is used for the reopened
// ones.
void Api::returnMergedLines(const QString& brand, const QStringList& paidOrders, const QStringList& namedLines) {
  QHash<QString, QStringList> linesOf;  // the bill a line came from, and its lines
  QStringList from;
  for (const QString& id : paidOrders)
    for (const QVariantMap& r : store_.db().query(
             QStringLiteral("SELECT m.item_id, m.from_order FROM merged_lines m JOIN order_items i ON i.id = m.item_id "
                            "WHERE i.order_id = ? AND m.brand_id = ? AND COALESCE(i.status, '') <> 'cancelled' "
                            "ORDER BY m.item_id"),
             {id, brand})) {
      const QString item = r.value("item_id").toString(), f = r.value("from_order").toString();
      // A named line has been paid for, and a line whose old bill is among the paid orders has no
      // open bill to return to; both stay where they are.
      if (namedLines.contains(item) || paidOrders.contains(f)) continue;
      // The hash has no fixed iteration order, so this list keeps the bills in the order they were
      // found.
      if (!from.contains(f)) from << f;
      linesOf[f] << item;
    }
  if (from.isEmpty()) return;
  const QVariantMap table =
      store_.db().one(QStringLiteral("SELECT table_id, table_label, table_access_token FROM orders WHERE id = ?"),
                      {paidOrders.first()});
  const QString now = nowIso();
  for (const QString& f : from) {
    // Only a bill still merged away (or already back) takes its lines.
    const QVariantMap r = store_.db().one(
        QStringLiteral("SELECT status, cancel_reason FROM orders WHERE id = ? AND brand_id = ?"), {f, brand});
    const QString status = r.value("status").toString();
    const bool mergedAway = status == QLatin1String("cancelled") &&
                            r.value("cancel_reason").toString().startsWith(QLatin1String("merged:"));
    // Cancelled with reason "merged:..." goes on, and so does pending; paid, or cancelled for
    // another reason, is skipped and its lines stay on the paid bill.
    if (r.isEmpty() || (!mergedAway && isFinished(status))) continue;
    // Clearing the payment and cancel columns makes this an ordinary open bill again, no longer
    // recognised as merged away. It takes the paid bill's table, which may differ from the one it
    // stood on before the merge.
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'pending', payment_id = NULL, cancelled_at = NULL, "
                                   "cancelled_by = NULL, cancel_reason = NULL, table_id = ?, table_label = ?, "
                                   "table_access_token = ?, updated_at = ? WHERE id = ?"),
                    {table.value("table_id"), table.value("table_label"), table.value("table_access_token"), now, f});
    for (const QString& item : linesOf.value(f)) {
      store_.db().run(QStringLiteral("UPDATE order_items SET order_id = ?, updated_at = ? WHERE id = ?"),
                      {f, now, item});
      store_.db().run(QStringLiteral("DELETE FROM merged_lines WHERE item_id = ?"), {item});
      emitItem(brand, item, QStringLiteral("UPDATE"));
    }
    // After the loop, so the total covers all the lines that came back.
    recomputeOrderTotal(brand, f);
    emitOrder(brand, f, QStringLiteral("UPDATE"));
    setTableStatus(brand, table.value("table_id").toString(), QStringLiteral("occupied"));
  }
}

// Cancels the given orders, and the payment if one is named, then gives back the stock of the
// payments involved. Returns how many order and payment rows changed; 0 tells the caller that the
// cancel was a repeat. Ids unknown to this store are passed over silently, so a caller that wants
// an error must check them first.
int Api::applyCancel(const QString& brand, const Cancel& c, const QString& paymentId) {
  int changed = 0;
  // The payments whose sale did not happen after all.
  QStringList paid;
  if (!paymentId.isEmpty()) paid << paymentId;
  for (const QString& id : c.orderIds) {
    const QVariantMap r = store_.db().one(
        QStringLiteral("SELECT status, table_id, payment_id FROM orders WHERE id = ? AND brand_id = ?"), {id, brand});
    // Placed before the skip below, so an order that is already cancelled still contributes its
    // payment to the stock reversal.
    if (!r.value("payment_id").toString().isEmpty()) paid << r.value("payment_id").toString();
    if (r.isEmpty() || r.value("status").toString() == QLatin1String("cancelled")) continue;
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'cancelled', cancelled_at = ?, cancelled_by = ?, "
                                   "cancel_reason = ?, updated_at = ? WHERE id = ?"),
                    {orNull(c.at), orNull(c.by), orNull(c.reason), nowIso(), id});
    ++changed;
    emitOrder(brand, id, QStringLiteral("UPDATE"));
    releaseTableIfFree(brand, r.value("table_id").toString());
  }
  // IS NOT also matches a NULL status, which <> would miss, and leaves out a row cancelled before.
  // Cancelling one paid order with its payment thus counts 2 the first time and 0 the second.
  if (!paymentId.isEmpty())
    changed += store_.db().run(QStringLiteral("UPDATE pai_orders SET status = 'cancelled' WHERE id = ? AND "
                                              "brand_id = ? AND status IS NOT 'cancelled'"),
                               {paymentId, brand});
  // What the sale took from the stock comes back, once per payment (a
  // repeated cancel finds it given back already).
  paid.removeDuplicates();
  const QDateTime cancelledAt = QDateTime::fromString(c.at, Qt::ISODateWithMs);
  // The sale was booked in UTC, so the reversal is too: 10:00 at +07:00 becomes 03:00Z. A time
  // that cannot be parsed falls back to now.
  const QString at = cancelledAt.isValid() ? cancelledAt.toUTC().toString(Qt::ISODateWithMs) : nowIso();
  for (const QString& pay : paid) {
    // An order may carry the id of a payment that has no row here, or one of another store;
    // neither has stock to give back in this store.
    const QVariantMap p = store_.db().one(QStringLiteral("SELECT brand_id FROM pai_orders WHERE id = ?"), {pay});
    if (p.isEmpty() || p.value("brand_id").toString() != brand) continue;
    bookSaleReversal(store_.db(), brand, pay, at);
    stock::reverseSaleStock(store_.db(), brand, pay, at);
  }
  return changed;
}

// Handles a cancel of one or more orders, with or without a payment. It first stores an order made
// and cancelled offline, then checks the ids, then keeps the cancel for a payment still to come
// and applies it to the orders already known. "duplicate" is set when those last two steps changed
// no row.
void Api::syncCancelOrder(const QString& brand, const QJsonObject& p, bool& duplicate) {
  QStringList ids;
  const QString first = idText(p, QStringLiteral("orderId"));
  if (!first.isEmpty()) ids << first;
  for (const QJsonValue& v : array(p, QStringLiteral("orderIds"))) {
    const QString s = idText(v, QStringLiteral("orderIds"));
    if (!s.isEmpty() && !ids.contains(s)) ids << s;
  }
  const bool newOffline = p.value("isNewOffline").toBool();
  const QJsonObject newOrder = object(p, QStringLiteral("newOrderData"));
  // The server may never have seen this order, so it is stored with its lines directly as
  // cancelled. One that is already cancelled here is not written again.
  if (newOffline && !newOrder.isEmpty()) {
    QJsonObject o = newOrder;
    o.insert("status", "cancelled");
    const QString id = idText(o, QStringLiteral("id"), true);
    const QVariantMap prev = store_.db().one(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {id});
    if (prev.isEmpty() || prev.value("status").toString() != QLatin1String("cancelled")) {
      const QString t = upsertOrder(brand, o);
      for (const QJsonValue& v : array(p, QStringLiteral("itemsToSave"))) {
        if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
        emitItem(brand, idText(v.toObject(), QStringLiteral("id")), upsertItem(brand, id, v.toObject()));
      }
      emitOrder(brand, id, t);
    }
    // Puts the new order through the same store check as the others, and lets an entry that names
    // no other order pass the test below.
    if (!ids.contains(id)) ids << id;
  }
  if (ids.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"orderId\" is required"));
  QString at = text(p, QStringLiteral("cancelledAt"));
  if (at.isEmpty()) at = nowIso();
  // Who cancelled is the verified user; the body's names are information.
  const Cancel cancel{{}, at, actingUser_, text(p, QStringLiteral("cancelReason"))};
  const QString payId = idText(p, QStringLiteral("paymentId"));
  const QVariantMap pr = payId.isEmpty()
                             ? QVariantMap()
                             : store_.db().one(QStringLiteral("SELECT brand_id FROM pai_orders WHERE id = ?"), {payId});
  if (!pr.isEmpty() && pr.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Payment belongs to another store"));
  // A receipt cancel may arrive before its payment, and with it the orders
  // the payment brings; without a payment an unknown order is refused.
  const bool paymentAhead = !payId.isEmpty() && pr.isEmpty();
  // Holds only the orders that exist here, while "ids" keeps them all. If the payment is still to
  // come and A is known but B is not, A is cancelled now and both ids are kept, so B is cancelled
  // once the payment has brought it.
  Cancel known = cancel;
  for (const QString& id : ids) {
    const QVariantMap r = store_.db().one(QStringLiteral("SELECT brand_id FROM orders WHERE id = ?"), {id});
    if (r.isEmpty()) {
      if (paymentAhead) continue;
      fail(404, QStringLiteral("order_not_found"), QStringLiteral("Unknown order %1").arg(id));
    }
    if (r.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
    known.orderIds << id;
  }
  int changed = 0;
  if (paymentAhead) {
    const QVariantMap kept =
        store_.db().one(QStringLiteral("SELECT brand_id FROM pending_cancels WHERE payment_id = ?"), {payId});
    if (!kept.isEmpty() && kept.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Payment belongs to another store"));
    // A repeated cancel leaves the kept row as it is, so the first one's time, user and reason
    // stand. syncPayment removes the row when it has applied it.
    if (kept.isEmpty()) {
      QJsonArray list;
      for (const QString& id : ids) list.append(id);
      store_.db().run(
          QStringLiteral("INSERT INTO pending_cancels(payment_id, brand_id, order_ids, cancelled_at, "
                         "cancelled_by, cancel_reason, received_at) VALUES(?,?,?,?,?,?,?)"),
          {payId, brand, jsonText(list), orNull(cancel.at), orNull(cancel.by), orNull(cancel.reason), nowIso()});
      ++changed;
    }
  }
  // While the payment is still to come there is no payment row to mark, so the id is left out
  // here; syncPayment passes it later.
  changed += applyCancel(brand, known, paymentAhead ? QString() : payId);
  duplicate = changed == 0;
}

// Saves an open order with its lines. It reports no duplicate, since sending it again writes the
// same ids once more. A finished order is refused, so a save that arrives late cannot reopen a
// bill that was paid or cancelled meanwhile.
void Api::syncSaveTableOrder(const QString& brand, const QJsonObject& p) {
  const QJsonObject order = object(p, QStringLiteral("orderData"), true);
  const QString id = idText(order, QStringLiteral("id"), true);
  const QJsonArray items = array(p, QStringLiteral("itemsToSave"));
  for (const QJsonValue& v : items)
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
  const QString tableId = idText(order, QStringLiteral("table_id"));
  // An order without a table skips this test; a table of another store counts as unknown.
  if (!tableId.isEmpty() &&
      store_.db()
          .one(QStringLiteral("SELECT id FROM tables WHERE id = ? AND brand_id = ?"), {tableId, brand})
          .isEmpty())
    fail(400, QStringLiteral("unknown_table"), QStringLiteral("Unknown table"));
  const QVariantMap prev = store_.db().one(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {id});
  if (!prev.isEmpty() && isFinished(prev.value("status").toString()))
    fail(409, QStringLiteral("order_closed"), QStringLiteral("The order is already paid or cancelled"));
  QJsonObject o = order;
  if (text(o, QStringLiteral("status")).isEmpty()) o.insert("status", "pending");
  const QString type = upsertOrder(brand, o);
  bool newLines = false;
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString itemOrder = idText(item, QStringLiteral("order_id"));
    // A line may leave its order id out and is then booked under this order; one that names a
    // different order is refused rather than moved here.
    if (!itemOrder.isEmpty() && itemOrder != id)
      fail(400, QStringLiteral("order_mismatch"), QStringLiteral("Item of another order"));
    const QString itemType = upsertItem(brand, id, item);
    newLines = newLines || itemType == QLatin1String("INSERT");
    emitItem(brand, idText(item, QStringLiteral("id")), itemType);
  }
  // Called once per save, after all the lines are stored, and only if at least one was inserted:
  // changing a line that already exists does not count as an addition for the kitchen.
  if (newLines) kitchen::linesAdded(store_.db(), brand, id);
  emitOrder(brand, id, type);
  setTableStatus(brand, tableId, QStringLiteral("occupied"));
}

// Cancels one line. The stored row decides which order it belongs to; the order id in the body is
// optional and only cross-checked. The row stays with status cancelled, so a repeat is recognised
// and leaves the first cancel's time and user untouched.
void Api::syncCancelOrderItem(const QString& brand, const QJsonObject& p, bool& duplicate) {
  const QString itemId = idText(p, QStringLiteral("itemId"), true);
  const QString orderId = idText(p, QStringLiteral("orderId"));
  const QVariantMap it =
      store_.db().one(QStringLiteral("SELECT brand_id, order_id, status FROM order_items WHERE id = ?"), {itemId});
  if (it.isEmpty()) fail(404, QStringLiteral("item_not_found"), QStringLiteral("Unknown order item"));
  if (it.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Item belongs to another store"));
  if (!orderId.isEmpty() && orderId != it.value("order_id").toString())
    fail(400, QStringLiteral("order_mismatch"), QStringLiteral("The item is not of that order"));
  if (it.value("status").toString() == QLatin1String("cancelled")) {
    duplicate = true;
    return;
  }
  QString at = text(p, QStringLiteral("cancelledAt"));
  if (at.isEmpty()) at = nowIso();
  store_.db().run(QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_at = ?, cancelled_by = ?, "
                                 "updated_at = ? WHERE id = ?"),
                  {at, orNull(actingUser_), nowIso(), itemId});
  const QString order = it.value("order_id").toString();
  // Follows the status change and precedes both events, so that the order is announced only after
  // its total has been worked out again.
  recomputeOrderTotal(brand, order);
  emitItem(brand, itemId, QStringLiteral("UPDATE"));
  emitOrder(brand, order, QStringLiteral("UPDATE"));
}

}  // namespace qvs
