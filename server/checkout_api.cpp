// "/pos/checkout": a device tells the backend that it paid a table bill, so
// that other devices see the table free and its QR token rotated. The
// payment itself arrives through "/pos/sync" (idempotent on its id); this
// call books nothing, so the same payment sent both ways is booked once.
#include "api.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

// A bill names a table's orders; more than this is no bill.
constexpr qsizetype kMaxCheckoutOrders = 200;

// Draws six characters from the system's random source. bounded gives 0 to 35 for the 36 letters
// and digits, so the index stays in range, and there are 36^6, about 2.2 billion, possible tokens.
QString randomTableToken() {
  static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  QString token;
  for (int i = 0; i < 6; ++i) token += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
  return token;
}

// Keeps the first of equal tokens after trimming and drops blank ones: " A1 ", "A1" and "" give
// just "A1".
QStringList tokenList(const QJsonObject& o, const QString& key) {
  QStringList out;
  for (const QJsonValue& v : array(o, key)) {
    if (!v.isString()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Tokens must be text"));
    const QString t = v.toString().trimmed();
    if (!t.isEmpty() && !out.contains(t)) out << t;
  }
  return out;
}

}  // namespace

void Api::rotateTableToken(const QString& brand, const QString& tableId, const QStringList& used,
                           const QStringList& next) {
  if (tableId.isEmpty() || used.isEmpty()) return;
  // A ticket a paid bill used is spent.
  dropUsedTableTokens(brand, tableId, used);
  const QVariantMap table = store_.db().one(
      QStringLiteral("SELECT access_token FROM tables WHERE id = ? AND brand_id = ?"), {tableId, brand});
  // Only a table whose current token was used by the bill gets a new one. When the same bill is
  // reported again, the table already holds another token, which is not in used, and stays as it
  // is.
  if (table.isEmpty() || !used.contains(table.value("access_token").toString())) return;
  // The search has no store condition, so a token held by a table of any store counts as taken.
  const auto taken = [&](const QString& t) {
    return !store_.db().one(QStringLiteral("SELECT id FROM tables WHERE access_token = ?"), {t}).isEmpty();
  };
  QString token;
  // The caller's tokens are tried first, in their order; random ones follow only when none of them
  // fits. posCheckout passes an empty list, so its tokens are random.
  for (const QString& t : next)
    if (!used.contains(t) && !taken(t)) {
      token = t;
      break;
    }
  for (int i = 0; token.isEmpty() && i < 20; ++i) {
    const QString t = randomTableToken();
    if (!taken(t)) token = t;
  }
  // After 20 random tokens that were all taken, the table keeps its current one.
  if (token.isEmpty()) return;
  dropUsedTableTokens(brand, tableId, {token});
  store_.db().run(QStringLiteral("UPDATE tables SET access_token = ? WHERE id = ? AND brand_id = ?"),
                  {token, tableId, brand});
  // Read again after the update so that the event carries the new token. SQLite holds is_active as
  // an integer, which is turned into a JSON boolean below.
  QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM tables WHERE id = ?"), {tableId});
  QJsonObject rec = rowToJson(r);
  rec.insert("is_active", r.value("is_active").toInt() != 0);
  pending_.append(
      Event{brand, QStringLiteral("tables"), QStringLiteral("UPDATE"), rec, QJsonObject{{"id", tableId}}, {}});
}

HttpResponse Api::posCheckout(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand =
      scopeBrand(req, u, {text(body, QStringLiteral("brandId")), text(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, QStringLiteral("pos"));
  QStringList ids;
  const QString first = idText(body, QStringLiteral("order_id"));
  if (!first.isEmpty()) ids << first;
  const QJsonArray listed = array(body, QStringLiteral("order_ids"));
  // The limit applies to the list as sent, before repeated ids are removed. With "order_id" 7 and
  // "order_ids" 7 and 8, the bill is 7 and 8.
  if (listed.size() > kMaxCheckoutOrders)
    fail(400, QStringLiteral("too_many_orders"),
         QStringLiteral("A bill names at most %1 orders").arg(kMaxCheckoutOrders));
  for (const QJsonValue& v : listed) {
    const QString id = idText(v, QStringLiteral("order_ids"));
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  }
  if (ids.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"order_ids\" is required"));
  const QStringList used = tokenList(body, QStringLiteral("used_tokens"));
  const QString tableId = idText(body, QStringLiteral("table_id"));
  if (!tableId.isEmpty() &&
      store_.db()
          .one(QStringLiteral("SELECT id FROM tables WHERE id = ? AND brand_id = ?"), {tableId, brand})
          .isEmpty())
    fail(400, QStringLiteral("unknown_table"), QStringLiteral("Unknown table"));

  Transaction tx(store_.db());
  QStringList open, tables;
  bool alreadyPaid = false;
  // This pass only reads and sorts the orders; the updates wait until each has been checked, so an
  // order of another store stops the call before any is marked paid.
  for (const QString& id : ids) {
    const QVariantMap r =
        store_.db().one(QStringLiteral("SELECT brand_id, status, table_id FROM orders WHERE id = ?"), {id});
    if (r.isEmpty()) continue;  // built on the device and never sent: its payment brings it
    if (r.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
    const QString status = r.value("status").toString();
    if (status == QLatin1String("paid")) {
      alreadyPaid = true;
      continue;
    }
    if (status == QLatin1String("cancelled")) continue;
    open << id;
    tables << r.value("table_id").toString();
  }
  // Refused only when nothing is left to close. One paid and one open order close the open one;
  // one paid and one cancelled give 409; cancelled or unknown orders alone succeed with an empty
  // list.
  if (open.isEmpty() && alreadyPaid)
    fail(409, QStringLiteral("ALREADY_PAID"), QStringLiteral("The bill was already paid"));
  const QString now = nowIso();
  for (const QString& id : open) {
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'paid', updated_at = ? WHERE id = ?"), {now, id});
    emitOrder(brand, id, QStringLiteral("UPDATE"));
  }
  if (!tableId.isEmpty()) tables.prepend(tableId);
  // Orders without a table left empty ids, and several orders may share a table. A body table of 5
  // with orders at 5, none and 6 leaves 5 and 6, each handled once.
  tables.removeAll(QString());
  tables.removeDuplicates();
  for (const QString& t : tables) {
    // With no used tokens this returns at once, and the table is only considered for release.
    rotateTableToken(brand, t, used, {});
    releaseTableIfFree(brand, t);
  }
  tx.commit();
  // Names just the orders this call closed; those already paid, cancelled or unknown are left out.
  QJsonArray closed;
  for (const QString& id : open) closed.append(id);
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"closed_order_ids", closed}});
}

}  // namespace qvs
