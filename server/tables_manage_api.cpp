// The owner's table screen: GET "/tables" (the store's tables and its zone
// order), the table writes of POST "/tables" without an action (create,
// update, a batch of new tables) and the zone move "batch_update_zone", and
// DELETE "/tables?id=". Reads are for any member of the store; writes need
// the owner or the "table" right ("*" for a manager). Labels and zones are
// trimmed and at most 100 characters; a zone is never the all filter
// "ทั้งหมด". Ids of another store are unknown here (404).
#include <QJsonArray>
#include <QUrlQuery>
#include <QUuid>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "keyed_writes.h"
#include "store.h"

namespace qvs {

namespace {

// Counted with QString::size(), so in UTF-16 units: a Thai vowel sign takes one of the 100 and
// most emoji take two.
constexpr qsizetype kTableTextMax = 100;
constexpr qsizetype kTableBatchMax = 100;
constexpr qsizetype kZoneMoveIdsMax = 2000;
constexpr qsizetype kTableTokenCharsMax = 64;
constexpr qint64 kTableSortOrderMax = 1000000;
constexpr int kTableCapacityMax = 1000;

// Where a table goes when its zone is blank, so rows written by manageZoneField do not carry an
// empty zone.
const QString kTableGeneralZone = QStringLiteral("ทั่วไป");
const QString kTableAllZones = QStringLiteral("ทั้งหมด");
// 26 letters and 10 digits. freshTablePasscode has this length written into its arithmetic (% 36
// and the 252 cutoff), so a change here must change both numbers there.
const char kTablePasscodeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QString newManageTableId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A label or zone: trimmed, at most 100 characters.
QString manageTableText(const QJsonObject& o, const QString& key, bool required) {
  // Trimming comes before both checks: a required label of three spaces is refused as missing, and
  // spaces around a 100-character label do not make it too long.
  const QString t = text(o, key).trimmed();
  if (required && t.isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  if (t.size() > kTableTextMax)
    fail(400, QStringLiteral("too_long"),
         QStringLiteral("Field \"%1\" has at most %2 characters").arg(key).arg(kTableTextMax));
  return t;
}

// A missing or blank zone becomes the general zone. A caller that wants "not sent" to mean "leave
// as it is" has to test for the key first, as the update in saveTables does; moveTablesToZone does
// not, so a move without a zone goes to the general one.
QString manageZoneField(const QJsonObject& o) {
  const QString z = manageTableText(o, QStringLiteral("zone"), false);
  if (z == kTableAllZones)
    fail(400, QStringLiteral("invalid_value"), QStringLiteral("Field \"zone\" cannot be the all filter"));
  return z.isEmpty() ? kTableGeneralZone : z;
}

// Absent or null gives nullopt, which leaves the choice to the caller: the end of the list for a
// new table, the stored value for an update.
std::optional<qint64> manageSortOrderOf(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("sort_order"));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  // A value that is not a number reads as -1 here and is refused. The range is tested before the
  // cast to qint64, since casting a double too large for it is undefined; the last test refuses
  // fractions, as 2.5 casts to 2 and 2 != 2.5.
  const double n = v.toDouble(-1);
  if (!v.isDouble() || n < 0 || n > double(kTableSortOrderMax) || n != double(qint64(n)))
    fail(400, QStringLiteral("invalid_value"),
         QStringLiteral("Field \"sort_order\" must be a whole number from 0 to %1").arg(kTableSortOrderMax));
  return qint64(n);
}

// Takes a row selected with kManageTableColumns. A column left out of that list would not fail
// here: it would read as an empty text, 0 or false.
QJsonObject manageTableJson(const QVariantMap& r) {
  return QJsonObject{{"id", r.value("id").toString()},
                     {"label", r.value("label").toString()},
                     {"zone", r.value("zone").toString()},
                     {"capacity", r.value("capacity").toInt()},
                     {"status", r.value("status").toString()},
                     {"access_token", r.value("access_token").toString()},
                     {"is_active", r.value("is_active").toInt() != 0},
                     {"sort_order", r.value("sort_order").toLongLong()},
                     {"created_at", r.value("created_at").toString()},
                     {"brand_id", r.value("brand_id").toString()}};
}

// Put into the SELECTs through arg(), so it has to hold plain column names; a field added to
// manageTableJson needs its column here too.
const QString kManageTableColumns =
    QStringLiteral("id, brand_id, label, zone, capacity, status, access_token, is_active, sort_order, created_at");

}  // namespace

// Looks across the tables of all stores, not just the caller's, and then among the QR tickets.
// exceptId lets a table keep its own access token; an empty one excepts nothing. The ticket check
// has no exception, so a table's own ticket also counts as taken.
bool Api::tableTokenTaken(const QString& token, const QString& exceptId) {
  if (!store_.db()
           .one(QStringLiteral("SELECT id FROM tables WHERE access_token = ? AND id <> ?"), {token, exceptId})
           .isEmpty())
    return true;
  tableTokensSchema();
  return !store_.db().one(QStringLiteral("SELECT token FROM table_tokens WHERE token = ?"), {token}).isEmpty();
}

// There are 36^4 = 1,679,616 codes, shared by all stores. A taken code is thrown away whole and
// drawn anew; after 1000 taken draws the request ends with 503. Nothing is reserved here: the code
// is held once the caller has inserted it.
QString Api::freshTablePasscode() {
  // Four characters of the passcode alphabet from the secure source; a
  // store with many tables may need a few draws.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Byte 37 gives 37 % 36 = 1, so "B"; byte 253 is skipped. When skipped bytes leave the code
    // short of four characters, the outer loop draws eight more.
    QString code;
    while (code.size() < 4)
      for (char c : auth::randomBytes(8))
        // 252 = 7 x 36: bytes above it would favour the first letters.
        if (quint8(c) < 252 && code.size() < 4) code += QLatin1Char(kTablePasscodeAlphabet[quint8(c) % 36]);
    if (!tableTokenTaken(code, {})) return code;
  }
  fail(503, QStringLiteral("no_passcode"), QStringLiteral("No free table passcode"));
}

// Anything that is neither GET nor DELETE is handled as a POST.
HttpResponse Api::tablesRoute(const HttpRequest& req) {
  if (req.method == "GET") return listTables(req);
  if (req.method == "DELETE") return deleteTable(req);
  return postTables(req);
}

HttpResponse Api::listTables(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  QJsonArray data;
  QStringList zones;
  // The id as last sort key keeps tables with equal order and label in the same sequence from one
  // read to the next.
  for (const QVariantMap& r :
       store_.db().query(QStringLiteral("SELECT %1 FROM tables WHERE brand_id = ? ORDER BY sort_order, label, id")
                             .arg(kManageTableColumns),
                         {brand})) {
    data.append(manageTableJson(r));
    // Zones are gathered in the order their first table appears: tables in Patio, Hall, Patio give
    // Patio, Hall.
    const QString z = r.value("zone").toString().trimmed();
    if (!z.isEmpty() && !zones.contains(z)) zones << z;
  }
  const QJsonObject config = parseObjectText(
      store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  // The order saved by reorderTableZones wins whenever it is a list, even an empty one, and is
  // answered as stored. The zones gathered from the tables stand in only when no list was saved.
  const QJsonValue saved = config.value(QStringLiteral("table_zone_order"));
  QJsonArray zoneOrder = saved.isArray() ? saved.toArray() : QJsonArray();
  if (!saved.isArray())
    for (const QString& z : zones) zoneOrder.append(z);
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", data}, {"zone_order", zoneOrder}});
}

// Stricter than the other table actions, for which postTables also accepts the "pos" right.
// moveTablesToZone has no check of its own and relies on postTables calling this first.
void Api::requireTableWriter(const User& u, const QString& brand) {
  requirePermission(u, brand, QStringLiteral("table"));
}

// Runs inside the caller's transaction, once per table. Room and token are therefore checked after
// the batch's earlier tables were inserted: two entries naming the same access token end in 409 at
// the second.
QString Api::insertTable(const QString& brand, const QJsonObject& entry, qint64 sortOrder) {
  requireStoreRoom(brand, StoreList::Tables);
  const QString label = manageTableText(entry, QStringLiteral("label"), true);
  const QString zone = manageZoneField(entry);
  QString token = text(entry, QStringLiteral("access_token")).trimmed();
  if (token.size() > kTableTokenCharsMax)
    fail(400, QStringLiteral("too_long"),
         QStringLiteral("Field \"access_token\" has at most %1 characters").arg(kTableTokenCharsMax));
  // A blank token asks for a drawn passcode, which was already checked against the existing
  // tokens; a given one still has to be checked.
  if (token.isEmpty())
    token = freshTablePasscode();
  else if (tableTokenTaken(token, {}))
    fail(409, QStringLiteral("token_taken"), QStringLiteral("Field \"access_token\" is in use by another table"));
  const QString id = newManageTableId();
  store_.db().run(QStringLiteral("INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, "
                                 "is_active, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {id, brand, label, zone, 4, QStringLiteral("available"), token, 1, sortOrder, nowIso()});
  return id;
}

// One past the highest order, without filling gaps: orders 0, 3 and 7 give 8. In a store without
// tables MAX is NULL, NULL + 1 stays NULL, and COALESCE turns it into 0.
qint64 Api::nextTableSortOrder(const QString& brand) {
  return store_.db()
      .one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM tables WHERE brand_id = ?"), {brand})
      .value("n")
      .toLongLong();
}

// Without an action: {tables: [...]} a batch, with "id" an update, else a
// create. A save sent again with its "Idempotency-Key" and the same body
// answers the tables it saved and makes nothing new (keyed_writes.h).
HttpResponse Api::saveTables(const User& u, const QString& brand, const HttpRequest& req, const QJsonObject& body) {
  // Comes before the look at earlier saves, so a repeat from a user who has since lost the right
  // is refused as well.
  requireTableWriter(u, brand);
  const keyed::Write write = keyed::of(req, brand, u.id);
  const QString id = idText(body, QStringLiteral("id"));
  // The key's presence alone decides, and it wins over "id". A "tables" that is null or no list is
  // therefore a 400, not a create.
  const bool batch = body.contains(QStringLiteral("tables"));
  // The saved tables as they are now; one deleted since leaves the answer
  // nothing true to say.
  const auto rowsOf = [this, &brand](const QStringList& ids) {
    QJsonArray out;
    for (const QString& t : ids) {
      const QVariantMap r = store_.db().one(
          QStringLiteral("SELECT %1 FROM tables WHERE id = ? AND brand_id = ?").arg(kManageTableColumns), {t, brand});
      if (r.isEmpty()) keyed::recordGone();
      out.append(manageTableJson(r));
    }
    return out;
  };
  // A batch answers a list with its count, a single save one object. Both are read back from the
  // database, so generated passcodes and defaults are in the answer.
  const auto answer = [&](const QStringList& ids, int status) {
    const QJsonArray rows = rowsOf(ids);
    if (batch)
      return HttpResponse::json(status, QJsonObject{{"success", true}, {"data", rows}, {"count", rows.size()}});
    return HttpResponse::json(status,
                              QJsonObject{{"success", true}, {"data", rows.isEmpty() ? QJsonValue() : rows.first()}});
  };
  // A repeat is answered before any transaction or insert, with 200 where the first create had
  // 201, and with the rows as they stand now.
  if (const std::optional<keyed::First> first = keyed::seen(store_.db(), write)) {
    if (first->records.isEmpty()) keyed::recordGone();
    return answer(first->records, 200);
  }
  Transaction tx(store_.db());
  QStringList made;
  if (batch) {
    if (!body.value(QStringLiteral("tables")).isArray())
      fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"tables\" must be a list"));
    const QJsonArray entries = body.value(QStringLiteral("tables")).toArray();
    if (entries.isEmpty() || entries.size() > kTableBatchMax)
      fail(400, QStringLiteral("invalid_value"),
           QStringLiteral("Field \"tables\" holds 1 to %1 tables").arg(kTableBatchMax));
    // Read once and counted up here, so the batch keeps the order of its entries: with a highest
    // order of 7, three tables get 8, 9 and 10.
    qint64 order = nextTableSortOrder(brand);
    for (const QJsonValue& v : entries) {
      if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"tables\" holds objects"));
      made << insertTable(brand, v.toObject(), order++);
    }
  } else if (id.isEmpty()) {
    // The order is worked out before insertTable runs, so a bad sort_order is reported ahead of a
    // missing label.
    made << insertTable(brand, body, manageSortOrderOf(body).value_or(nextTableSortOrder(brand)));
  } else {
    const QVariantMap existing = store_.db().one(
        QStringLiteral("SELECT %1 FROM tables WHERE id = ? AND brand_id = ?").arg(kManageTableColumns), {id, brand});
    if (existing.isEmpty()) fail(404, QStringLiteral("table_not_found"), QStringLiteral("No such table in this store"));
    // On an update a field that was not sent keeps its stored value. A label that is sent must not
    // be blank, while a blank zone moves the table to the general zone.
    const QString label = body.contains(QStringLiteral("label")) ? manageTableText(body, QStringLiteral("label"), true)
                                                                 : existing.value("label").toString();
    const QString zone =
        body.contains(QStringLiteral("zone")) ? manageZoneField(body) : existing.value("zone").toString();
    QString token = existing.value("access_token").toString();
    const QString given = text(body, QStringLiteral("access_token")).trimmed();
    // A blank token keeps the current one, so an update cannot clear it. Sending the current token
    // back skips the check too, which lets a form return the whole row unchanged.
    if (!given.isEmpty() && given != token) {
      if (given.size() > kTableTokenCharsMax)
        fail(400, QStringLiteral("too_long"),
             QStringLiteral("Field \"access_token\" has at most %1 characters").arg(kTableTokenCharsMax));
      if (tableTokenTaken(given, id))
        fail(409, QStringLiteral("token_taken"), QStringLiteral("Field \"access_token\" is in use by another table"));
      token = given;
    }
    int capacity = existing.value("capacity").toInt();
    if (body.contains(QStringLiteral("capacity"))) {
      // Unlike sort_order, a null capacity is refused rather than ignored. Fractions pass and are
      // cut by the cast below: 4.9 is stored as 4.
      const QJsonValue c = body.value(QStringLiteral("capacity"));
      if (!c.isDouble() || c.toDouble() < 0 || c.toDouble() > kTableCapacityMax)
        fail(400, QStringLiteral("invalid_value"),
             QStringLiteral("Field \"capacity\" must be a number from 0 to %1").arg(kTableCapacityMax));
      capacity = int(c.toDouble());
    }
    const qint64 order = manageSortOrderOf(body).value_or(existing.value("sort_order").toLongLong());
    store_.db().run(QStringLiteral("UPDATE tables SET label = ?, zone = ?, access_token = ?, capacity = ?, "
                                   "sort_order = ? WHERE id = ? AND brand_id = ?"),
                    {label, zone, token, capacity, order, id, brand});
    made << id;
  }
  // Built before the commit, through the same database handle, because remember needs the finished
  // answer.
  HttpResponse out = answer(made, id.isEmpty() ? 201 : 200);
  // Inside the transaction, so that the record of the key and the tables it names are committed
  // together. Recorded after the commit, a failure in between would let a repeat create the tables
  // again.
  keyed::remember(store_.db(), write, out, made);
  tx.commit();
  return out;
}

// {zone, table_ids}: the tables move into the zone together.
HttpResponse Api::moveTablesToZone(const QString& brand, const QJsonObject& body) {
  const QString zone = manageZoneField(body);
  if (!body.value(QStringLiteral("table_ids")).isArray())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"table_ids\" must be a list"));
  const QJsonArray listed = body.value(QStringLiteral("table_ids")).toArray();
  if (listed.size() > kZoneMoveIdsMax)
    fail(400, QStringLiteral("too_many_items"),
         QStringLiteral("Field \"table_ids\" holds at most %1 ids").arg(kZoneMoveIdsMax));
  Transaction tx(store_.db());
  int moved = 0;
  for (const QJsonValue& v : listed) {
    const QString id = idText(v, QStringLiteral("table_ids"));
    // The store's id in the WHERE makes another store's table match no row, which is how it
    // becomes a 404. The commit is reached only when each listed id matched.
    if (store_.db().run(QStringLiteral("UPDATE tables SET zone = ? WHERE id = ? AND brand_id = ?"),
                        {zone, id, brand}) == 0)
      fail(404, QStringLiteral("table_not_found"), QStringLiteral("Unknown table %1").arg(id.left(40)));
    // Counts list entries, including tables that were in the zone already; an empty list answers
    // 0.
    ++moved;
  }
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"updated", moved}, {"zone", zone}});
}

// DELETE "/tables?id=": a table with an unpaid bill stays (409).
HttpResponse Api::deleteTable(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  requireTableWriter(u, brand);
  const QString id = req.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
  if (id.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"id\" is required"));
  if (store_.db().one(QStringLiteral("SELECT id FROM tables WHERE id = ? AND brand_id = ?"), {id, brand}).isEmpty())
    fail(404, QStringLiteral("table_not_found"), QStringLiteral("No such table in this store"));
  // The NULL test is needed because NULL NOT IN (...) is not true in SQL: without it an order with
  // no status would not hold the table back.
  if (!store_.db()
           .one(QStringLiteral("SELECT id FROM orders WHERE brand_id = ? AND table_id = ? AND "
                               "(status IS NULL OR status NOT IN ('paid', 'cancelled')) LIMIT 1"),
                {brand, id})
           .isEmpty())
    fail(409, QStringLiteral("table_has_bill"), QStringLiteral("The table has an unpaid bill"));
  // The DELETE on table_tokens below fails if that table was never created.
  tableTokensSchema();
  Transaction tx(store_.db());
  // The tickets go with their table; left behind, they would still count as taken in
  // tableTokenTaken.
  store_.db().run(QStringLiteral("DELETE FROM table_tokens WHERE table_id = ? AND brand_id = ?"), {id, brand});
  store_.db().run(QStringLiteral("DELETE FROM tables WHERE id = ? AND brand_id = ?"), {id, brand});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

}  // namespace qvs
