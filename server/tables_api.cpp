// Table bills across tables: "/pos/table-action" moves a bill to a free
// table or merges it into a table's bill, and "/send-notification" tells
// the store's other devices that a table changed. Both act for the verified
// user inside one of the user's stores, with the POS's right. A bill merged
// once is not merged or moved again from where it was.
#include <QJsonArray>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "realtime.h"
#include "store.h"

namespace qvs {

namespace {

// A bill names a table's orders; more than this is no bill.
constexpr qsizetype kMaxActionOrders = 200;

bool isOpen(const QString& status) { return status != QLatin1String("paid") && status != QLatin1String("cancelled"); }
bool isMerge(const QString& cancelReason) { return cancelReason.startsWith(QLatin1String("merged:")); }

// The bill a merged order's lines live in now: the order its cancel reason
// names, followed through later merges. Empty when it is gone.
QVariantMap liveBillOf(Db& db, const QString& brand, QString reason) {
  QVariantMap row;
  for (qsizetype hop = 0; hop < kMaxActionOrders && isMerge(reason); ++hop) {
    row = db.one(QStringLiteral("SELECT status, table_id, cancel_reason FROM orders WHERE id = ? AND brand_id = ?"),
                 {reason.mid(7), brand});
    reason = row.value("status").toString() == QLatin1String("cancelled") ? row.value("cancel_reason").toString()
                                                                          : QString();
  }
  return row;
}

}  // namespace

HttpResponse Api::tableAction(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand =
      scopeBrand(req, u, {text(body, QStringLiteral("brandId")), text(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, QStringLiteral("pos"));
  const QString action = text(body, QStringLiteral("action"), true);
  if (action != QLatin1String("move") && action != QLatin1String("merge"))
    fail(400, QStringLiteral("unknown_action"), QStringLiteral("Action must be move or merge"));
  const QJsonArray listed = array(body, QStringLiteral("source_order_ids"));
  if (listed.size() > kMaxActionOrders)
    fail(400, QStringLiteral("too_many_orders"),
         QStringLiteral("A bill names at most %1 orders").arg(kMaxActionOrders));
  QStringList sources;
  for (const QJsonValue& v : listed) {
    const QString id = idText(v, QStringLiteral("source_order_ids"));
    if (!id.isEmpty() && !sources.contains(id)) sources << id;
  }
  if (sources.isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"source_order_ids\" is required"));
  const QString target = idText(body, QStringLiteral("target_table_id"), true);
  const QVariantMap table = store_.db().one(
      QStringLiteral("SELECT id, label, access_token FROM tables WHERE id = ? AND brand_id = ?"), {target, brand});
  if (table.isEmpty()) fail(400, QStringLiteral("unknown_table"), QStringLiteral("Unknown table"));

  Transaction tx(store_.db());
  QStringList open, fromTables;
  bool alreadyThere = false;
  for (const QString& id : sources) {
    const QVariantMap r = store_.db().one(
        QStringLiteral("SELECT brand_id, status, table_id, cancel_reason FROM orders WHERE id = ?"), {id});
    if (r.isEmpty()) fail(404, QStringLiteral("order_not_found"), QStringLiteral("Unknown order %1").arg(id));
    if (r.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
    const QString status = r.value("status").toString();
    if (!isOpen(status)) {
      if (!isMerge(r.value("cancel_reason").toString())) continue;
      // Merged already: a repeat when it went to this table's bill, else a
      // device that missed the merge (or a second merge sent beside it)
      // would have this answer name a bill that nothing moved to.
      const QVariantMap live = liveBillOf(store_.db(), brand, r.value("cancel_reason").toString());
      if (isOpen(live.value("status").toString()) && live.value("table_id").toString() == target) {
        alreadyThere = true;
        continue;
      }
      const QString label = store_.db()
                                .one(QStringLiteral("SELECT label FROM tables WHERE id = ? AND brand_id = ?"),
                                     {live.value("table_id"), brand})
                                .value("label")
                                .toString();
      fail(409, QStringLiteral("already_merged"),
           label.isEmpty() ? QStringLiteral("บิลนี้ถูกรวมเข้ากับบิลอื่นไปแล้ว")
                           : QStringLiteral("บิลนี้ถูกรวมเข้ากับบิลของโต๊ะ %1 ไปแล้ว").arg(label));
    }
    if (r.value("table_id").toString() == target) alreadyThere = true;
    open << id;
    fromTables << r.value("table_id").toString();
  }
  if (open.isEmpty() && !alreadyThere)
    fail(409, QStringLiteral("order_closed"), QStringLiteral("The bill is already paid or cancelled"));

  // The target's own open orders (not those of the bill being moved).
  QStringList targetOrders;
  for (const QVariantMap& r : store_.db().query(
           QStringLiteral("SELECT id FROM orders WHERE brand_id = ? AND table_id = ? AND "
                          "(status IS NULL OR status NOT IN ('paid', 'cancelled')) ORDER BY created_at, id"),
           {brand, target})) {
    const QString id = r.value("id").toString();
    if (!open.contains(id)) targetOrders << id;
  }
  const bool merge = action == QLatin1String("merge");
  if (!alreadyThere) {
    if (!merge && !targetOrders.isEmpty())
      fail(409, QStringLiteral("table_occupied"), QStringLiteral("The target table already has a bill"));
    if (merge && targetOrders.isEmpty())
      fail(409, QStringLiteral("nothing_to_merge"), QStringLiteral("The target table has no bill"));
  }

  // One order carries the table's bill from now on: the target's oldest for
  // a merge, the bill's first for a move. The others hand it their lines.
  QStringList all = merge ? targetOrders + open : open + targetOrders;
  QString keeper = all.value(0);
  const QString now = nowIso();
  if (!keeper.isEmpty()) {
    store_.db().run(QStringLiteral("UPDATE orders SET table_id = ?, table_label = ?, table_access_token = ?, "
                                   "updated_at = ? WHERE id = ? AND brand_id = ?"),
                    {target, table.value("label"), table.value("access_token"), now, keeper, brand});
    for (const QString& id : all.mid(1)) {
      for (const QVariantMap& it :
           store_.db().query(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {id})) {
        store_.db().run(QStringLiteral("UPDATE order_items SET order_id = ?, updated_at = ? WHERE id = ?"),
                        {keeper, now, it.value("id")});
        // Where the line came from, for a payment made without knowing of this.
        store_.db().run(QStringLiteral("INSERT OR REPLACE INTO merged_lines(item_id, brand_id, from_order, into_order) "
                                       "VALUES(?,?,?,?)"),
                        {it.value("id"), brand, id, keeper});
        emitItem(brand, it.value("id").toString(), QStringLiteral("UPDATE"));
      }
      store_.db().run(QStringLiteral("UPDATE orders SET status = 'cancelled', cancel_reason = ?, cancelled_at = ?, "
                                     "cancelled_by = ?, updated_at = ? WHERE id = ? AND brand_id = ?"),
                      {QStringLiteral("merged:") + keeper, now, u.id, now, id, brand});
      emitOrder(brand, id, QStringLiteral("UPDATE"));
    }
    recomputeOrderTotal(brand, keeper);
    emitOrder(brand, keeper, QStringLiteral("UPDATE"));
    setTableStatus(brand, target, QStringLiteral("occupied"));
  }
  fromTables.removeDuplicates();
  for (const QString& t : fromTables)
    if (t != target) releaseTableIfFree(brand, t);
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"order_id", keeper}});
}

HttpResponse Api::sendNotification(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {text(body, QStringLiteral("brandId"))}, true);
  requirePermission(u, brand, QStringLiteral("pos"));
  // The other devices hear what changed; tokens stay with the server.
  QJsonObject note{{"type", text(body, QStringLiteral("type"))},
                   {"title", text(body, QStringLiteral("title"))},
                   {"message", text(body, QStringLiteral("message"))},
                   {"is_silent", text(body, QStringLiteral("is_silent"))}};
  pending_.append(Event{brand, {}, {}, note, {}, QStringLiteral("TABLE_UPDATE")});
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

}  // namespace qvs
