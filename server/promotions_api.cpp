// "/discounts" and "/banners": the store's promotions and storefront banners,
// and the discounts as the POS prices with them (/pos/init).
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <optional>
#include <sqlite3.h>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "keyed_writes.h"
#include "json_rows.h"
#include "promotions.h"
#include "store.h"

namespace qvs {

namespace promotions {
namespace {

// Counted in UTF-16 units after trimming; it bounds discount names and banner titles alike.
constexpr qsizetype kMaxPromotionName = 200;
// Also the limit for a banner's image_name, which may be a full link.
constexpr qsizetype kMaxPromotionLink = 2000;
// Applied to the list as sent, before blank and repeated ids are dropped.
constexpr qsizetype kMaxPromotionProducts = 5000;
// Compared with the absolute value, so it bounds both signs.
constexpr double kMaxPromotionValue = 1e9;
// Small enough for a double to hold each whole number up to it exactly, so the later conversion to
// qint64 loses nothing.
constexpr double kMaxPromotionSort = 1e9;

QString makeId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The error code is built from the field's name: "value" becomes "invalid_value". A client that
// reads these codes depends on the field names. Being noreturn, it lets the checks below simply go
// on after the call.
[[noreturn]] void badPromotionField(const QString& field, const QString& message) {
  fail(400, QStringLiteral("invalid_") + field, message);
}

// Trimmed before it is measured. A missing field comes back empty, and the caller decides what
// that means: discounts() refuses an empty name, banners() puts in a default title.
QString boundedText(const QJsonObject& o, const QString& key, qsizetype max) {
  const QString t = text(o, key).trimmed();
  if (t.size() > max) badPromotionField(key, key + QStringLiteral(" is too long"));
  return t;
}

// Missing or null means true, so a discount that says nothing about sizes applies to each of them.
// It holds for updates too: a banner saved without is_active is switched on. The numbers 0 and 1
// are refused.
bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return true;
  if (!v.isBool()) badPromotionField(key, key + QStringLiteral(" must be true or false"));
  return v.toBool();
}

// Local wall time as the editor writes it, or null.
QVariant wallTime(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return QVariant(QMetaType::fromType<QString>());
  // The pattern fixes the shape, without a zone and with seconds at zero, and the date parser then
  // refuses days that do not exist: 2024-02-30T10:00:00.000 passes the first test and fails the
  // second. A value that is not text becomes empty and fails the pattern.
  static const QRegularExpression kForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:00\\.000$"));
  const QString s = v.isString() ? v.toString() : QString();
  if (!kForm.match(s).hasMatch() || !QDateTime::fromString(s, Qt::ISODateWithMs).isValid())
    badPromotionField(key, key + QStringLiteral(" must be yyyy-MM-ddTHH:mm:00.000 or null"));
  return s;
}

// Keeps a database NULL as null in the answer, where toString() alone would turn it into empty
// text.
QJsonValue textOrNull(const QVariant& v) { return v.isNull() ? QJsonValue() : QJsonValue(v.toString()); }

// A discount's start or end: ISO-8601 text, local time without a zone, a
// date alone its first instant (the POS reads them on the device, which is
// this machine here). Absent: no bound; unreadable: never in force.
struct Bound {
  // Tells "no bound" (false) from a bound that could not be read (true, with `at` empty);
  // priceLine treats the two in opposite ways.
  bool given = false;
  std::optional<QDateTime> at;
};
Bound discountBound(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return {};
  const QString s = v.isString() ? v.toString().trimmed() : QString();
  // Blank text or a value of another type is not the same as null: it counts as a bound nobody can
  // read, so the discount is never in force.
  if (s.isEmpty()) return {true, std::nullopt};
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
  if (!dt.isValid()) {
    // As an end, a date alone means the midnight that opens the day: "2024-05-31" is over once 31
    // May has begun.
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) dt = d.startOfDay();
  }
  return {true, dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt};
}

// Only a numeric 0 switches a size off.
bool sizeAllowed(const QJsonValue& flag) { return !flag.isDouble() || flag.toDouble() != 0.0; }

// Expects the form appendDiscounts writes with posForm set, a "discount_products" list of objects.
// Given the screen's "product_ids" form, a specific discount would match nothing. An apply_to
// other than the two known words also names no product.
bool namesProduct(const QJsonObject& discount, const QString& productId) {
  const QString applyTo = discount.value(QStringLiteral("apply_to")).toString();
  if (applyTo == QLatin1String("all")) return true;
  if (applyTo != QLatin1String("specific")) return false;
  for (const QJsonValue& link : discount.value(QStringLiteral("discount_products")).toArray()) {
    const QJsonValue id = link.toObject().value(QStringLiteral("product_id"));
    if (id.isString() && id.toString() == productId) return true;
  }
  return false;
}

}  // namespace

LinePrice priceLine(const QJsonArray& discounts, const QString& productId, double price, const QString& variant,
                    const QDateTime& now) {
  // A variant other than special or jumbo, the empty one included, falls under the normal size.
  const QString sizeFlag = variant == QLatin1String("special") ? QStringLiteral("apply_special")
                           : variant == QLatin1String("jumbo") ? QStringLiteral("apply_jumbo")
                                                               : QStringLiteral("apply_normal");
  // Starting at 0 and replacing only on a strictly larger amount keeps the first of equal
  // discounts, and one that takes nothing off is never recorded as applied. appendDiscounts lists
  // the newest first, so among equals the newest wins.
  double best = 0;
  QJsonObject applied;
  for (const QJsonValue& v : discounts) {
    const QJsonObject d = v.toObject();
    if (!namesProduct(d, productId)) continue;
    const Bound start = discountBound(d.value(QStringLiteral("start_date")));
    const Bound end = discountBound(d.value(QStringLiteral("end_date")));
    // Both bounds are inclusive: a discount ending at 23:59:00.000 still holds at that instant and
    // is over a millisecond later.
    if ((start.given && (!start.at || *start.at > now)) || (end.given && (!end.at || *end.at < now))) continue;
    if (!sizeAllowed(d.value(sizeFlag))) continue;
    const QString type = d.value(QStringLiteral("type")).toString();
    const double value = d.value(QStringLiteral("value")).toDouble(0);
    // Both types are turned into baht for this price before they compete. At 45 baht, 10 % is 4.50
    // and loses to a fixed 5; at 60 baht it is 6.00 and wins.
    const double amount = type == QLatin1String("percentage") ? value / 100.0 * price
                          : type == QLatin1String("fixed")    ? value
                                                              : 0.0;
    if (amount > best) {
      best = amount;
      applied = d;
    }
  }
  // A fixed amount may exceed the price; the line then costs 0 and never less.
  const double net = std::max(0.0, price - best);
  // Quarters, the net taken to the satang first so that 53.1 x 4 does not
  // land just below a half.
  const double final = std::round(std::round(net * 100.0) / 25.0) * 25.0 / 100.0;
  // The discount is taken from the rounded price, so that original minus discount is the final
  // price. At 49 baht with 10 % off the net is 44.10, which rounds to 44.00, and the discount
  // reads 5.00, not 4.90. The rounding also applies without a promotion: 10.10 becomes 10.00 with
  // a discount of 0.10 and an empty `promotion`.
  return {price, final, price - final, applied};
}

}  // namespace promotions

// Repeating this is harmless, as each statement acts only when its table or index is absent. For
// the same reason a column added here does not reach a table that already exists. appendDiscounts
// reads these tables without calling this, so they must have been made before it runs.
void ensurePromotionTables(Db& db) {
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS discounts (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, name TEXT NOT NULL, "
      "type TEXT NOT NULL, value REAL NOT NULL, apply_to TEXT NOT NULL, apply_normal INTEGER NOT NULL, "
      "apply_special INTEGER NOT NULL, apply_jumbo INTEGER NOT NULL, start_date TEXT, end_date TEXT, "
      "created_at TEXT);"
      "CREATE INDEX IF NOT EXISTS discounts_brand ON discounts(brand_id, created_at);"
      "CREATE TABLE IF NOT EXISTS discount_products (discount_id TEXT NOT NULL REFERENCES discounts(id), "
      "product_id TEXT NOT NULL, position INTEGER NOT NULL, PRIMARY KEY (discount_id, product_id));"
      "CREATE TABLE IF NOT EXISTS banners (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, image_name TEXT, "
      "title TEXT, link_url TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0, "
      "is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT, updated_at TEXT);"));
}

// --- GET/POST/DELETE /discounts ---------------------------------------------

HttpResponse Api::discounts(const HttpRequest& req) {
  using namespace promotions;
  const User u = requireUser(req);
  // Only a POST has a body to parse. A DELETE leaves the object empty and names its discount in
  // the query, and the store is then settled by scopeBrand without a brand_id from the body.
  const QJsonObject body = req.method == "POST" ? parseObject(req.body) : QJsonObject();
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  // The screen's access check reads a profile cached on the device, which
  // whoever has the machine can edit: the key is checked here as well.
  requirePermission(u, brand, QStringLiteral("discount"));
  Db& db = store_.db();
  // Must stand before the statements below, which expect the tables to exist.
  ensurePromotionTables(db);

  if (req.method == "DELETE") {
    const QString id = req.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    if (id.isEmpty()) badPromotionField(QStringLiteral("id"), QStringLiteral("id is required"));
    // This lookup is what ties the request to the store: discount_products has no brand_id, and
    // its rows are deleted below by the discount's id alone.
    if (db.one(QStringLiteral("SELECT 1 AS x FROM discounts WHERE id = ? AND brand_id = ?"), {id, brand}).isEmpty())
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such discount in this store"));
    Transaction tx(db);
    // The links go first because they reference the discount; the other way round, enforced
    // foreign keys would refuse the delete. The transaction keeps the two steps together.
    db.run(QStringLiteral("DELETE FROM discount_products WHERE discount_id = ?"), {id});
    db.run(QStringLiteral("DELETE FROM discounts WHERE id = ? AND brand_id = ?"), {id, brand});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"id", id}});
  }

  // A create sent again with its key and body (an answer that never
  // arrived) gives the discount made the first time, while it is there.
  const keyed::Write write = keyed::of(req, brand, u.id);
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) {
    // The id that keyed::remember stored with the first answer. The repeat is answered from the
    // discount as it is now, and before the field checks and the room limits, so a full store does
    // not turn a repeat into an error.
    const QString made = first->records.value(0);
    if (db.one(QStringLiteral("SELECT 1 AS x FROM discounts WHERE id = ? AND brand_id = ?"), {made, brand}).isEmpty())
      keyed::recordGone();
    return HttpResponse::json(200,
                              QJsonObject{{"success", true}, {"discount", discountRecord(made)}, {"duplicate", true}});
  }
  // From here to the room checks nothing is written, so a refused field leaves no trace.
  const QString name = boundedText(body, QStringLiteral("name"), kMaxPromotionName);
  if (name.isEmpty()) badPromotionField(QStringLiteral("name"), QStringLiteral("name is required"));
  const QString type = text(body, QStringLiteral("type"));
  if (type != QLatin1String("percentage") && type != QLatin1String("fixed"))
    badPromotionField(QStringLiteral("type"), QStringLiteral("type must be percentage or fixed"));
  const QJsonValue valueField = body.value(QStringLiteral("value"));
  const double value = valueField.toDouble();
  if (!valueField.isDouble() || !std::isfinite(value) || std::fabs(value) > kMaxPromotionValue)
    badPromotionField(QStringLiteral("value"), QStringLiteral("value must be a finite number"));
  const QString applyTo = text(body, QStringLiteral("apply_to"));
  if (applyTo != QLatin1String("all") && applyTo != QLatin1String("specific"))
    badPromotionField(QStringLiteral("apply_to"), QStringLiteral("apply_to must be all or specific"));
  const bool normal = flag(body, QStringLiteral("apply_normal"));
  const bool special = flag(body, QStringLiteral("apply_special"));
  const bool jumbo = flag(body, QStringLiteral("apply_jumbo"));
  const QVariant start = wallTime(body, QStringLiteral("start_date"));
  const QVariant end = wallTime(body, QStringLiteral("end_date"));
  const QJsonValue idsField = body.value(QStringLiteral("product_ids"));
  if (!idsField.isUndefined() && !idsField.isNull() && !idsField.isArray())
    badPromotionField(QStringLiteral("product_ids"), QStringLiteral("product_ids must be a list"));
  // A missing or null list reads as empty here; other types were refused above.
  const QJsonArray given = idsField.toArray();
  if (given.size() > kMaxPromotionProducts)
    badPromotionField(QStringLiteral("product_ids"), QStringLiteral("Too many product_ids"));
  QStringList ids;
  // With apply_to "all" a list that was sent is ignored and no links are stored. With "specific"
  // an empty list is accepted, and such a discount matches no product.
  if (applyTo == QLatin1String("specific")) {
    QSet<QString> seen;
    for (const QJsonValue& v : given) {
      const QString id = idText(v, QStringLiteral("product_ids"));
      // Drops blanks and repeats and keeps the order of first appearance: a, b, a becomes a, b. A
      // repeat would otherwise break the primary key of discount_products in the middle of the
      // write.
      if (id.isEmpty() || seen.contains(id)) continue;
      seen.insert(id);
      ids << id;
    }
    // product_id has no foreign key in discount_products, so this check is what makes sure that
    // each id is a product of this store.
    for (const QString& id : ids)
      if (db.one(QStringLiteral("SELECT 1 AS x FROM products WHERE id = ? AND brand_id = ?"), {id, brand}).isEmpty())
        fail(404, QStringLiteral("product_not_found"), QStringLiteral("No such product in this store: ") + id);
  }
  // Two limits apply to a create: the number of discounts, and below it the number of products
  // named by all of the store's discounts together.
  requireStoreRoom(brand, StoreList::Discounts);
  // The links are counted through their discounts because discount_products does not record the
  // store.
  const qint64 linked = db.one(QStringLiteral("SELECT COUNT(*) AS n FROM discount_products l JOIN discounts d "
                                              "ON d.id = l.discount_id WHERE d.brand_id = ?"),
                               {brand})
                            .value("n")
                            .toLongLong();
  requireRoom(linked, ids.size(), limits_.storeDiscountProducts, QStringLiteral("too_many_discount_products"),
              QStringLiteral("discount-products"), QStringLiteral("products named by discounts"));
  const QString id = makeId();
  // The discount, its links and the remembered key are committed together. Were the key kept
  // apart, a repeat could find a discount without its key and create it a second time.
  Transaction tx(db);
  db.run(QStringLiteral("INSERT INTO discounts(id, brand_id, name, type, value, apply_to, apply_normal, "
                        "apply_special, apply_jumbo, start_date, end_date, created_at) "
                        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
         {id, brand, name, type, value, applyTo, normal ? 1 : 0, special ? 1 : 0, jumbo ? 1 : 0, start, end, nowIso()});
  // The position keeps the order the client sent; discountRecord and appendDiscounts both sort by
  // it.
  for (qsizetype i = 0; i < ids.size(); ++i)
    db.run(QStringLiteral("INSERT INTO discount_products(discount_id, product_id, position) VALUES(?,?,?)"),
           {id, ids[i], qint64(i)});
  // Read back inside the transaction, so the answer shows the row as stored, and it must exist
  // before keyed::remember can keep it.
  const HttpResponse answer = HttpResponse::json(200, QJsonObject{{"success", true}, {"discount", discountRecord(id)}});
  keyed::remember(db, write, answer, {id});
  tx.commit();
  return answer;
}

// The screen's list (a load: built on a worker, load_api.cpp).
HttpResponse Api::discountListAnswer(Db& db, const QString& brand) {
  // Each list is opened here and closed only when the answer is put together, because the helpers
  // append bare elements. Reads go through `db` alone, since this runs on a worker.
  QByteArray list("["), menu("["), retail("[");
  appendDiscounts(list, db, brand, false);
  static const QString kProducts = QStringLiteral(
      "SELECT id, name, sku, barcode, price, price_special, price_jumbo, item_type FROM products "
      "WHERE brand_id = ? AND %1 ORDER BY sort_order, name");
  // Products without an item_type belong to the menu. NULL <> 'retail' is NULL and would drop them
  // from both lists, hence the explicit IS NULL.
  json::rows(menu, db, kProducts.arg(QStringLiteral("(item_type IS NULL OR item_type <> 'retail')")), {brand});
  json::rows(retail, db, kProducts.arg(QStringLiteral("item_type = 'retail'")), {brand});
  HttpResponse r;
  // The members are pieces of finished JSON, so "true" goes in as the literal and not as quoted
  // text.
  r.body = json::object(
      {{"success", "true"}, {"discounts", list + ']'}, {"products", menu + ']'}, {"product_master", retail + ']'}});
  return r;
}

// Builds the record for the answers to a create. It has the screen's form, with booleans and plain
// product_ids, which appendDiscounts writes for the list; a field added to one is needed in the
// other too. An unknown id yields a record of empty fields, so callers make sure first that the
// row exists.
QJsonObject Api::discountRecord(const QString& id) {
  const QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM discounts WHERE id = ?"), {id});
  QJsonArray ids;
  for (const QVariantMap& p : store_.db().query(
           QStringLiteral("SELECT product_id FROM discount_products WHERE discount_id = ? ORDER BY position"), {id}))
    ids.append(p.value("product_id").toString());
  return QJsonObject{{"id", id},
                     {"name", r.value("name").toString()},
                     {"type", r.value("type").toString()},
                     {"value", r.value("value").toDouble()},
                     {"apply_to", r.value("apply_to").toString()},
                     {"apply_normal", r.value("apply_normal").toInt() != 0},
                     {"apply_special", r.value("apply_special").toInt() != 0},
                     {"apply_jumbo", r.value("apply_jumbo").toInt() != 0},
                     {"start_date", promotions::textOrNull(r.value("start_date"))},
                     {"end_date", promotions::textOrNull(r.value("end_date"))},
                     {"product_ids", ids},
                     {"created_at", r.value("created_at").toString()}};
}

// The POS reads a discount's products from "discount_products" and takes
// only a numeric 0 as a size switched off, so the flags go as 1 or 0 and
// the ids as text, the dates as written (local wall time).
QJsonArray Api::posDiscounts(const QString& brand) {
  // Writing the text and parsing it again gives customerOrder the same list in the same order as
  // /pos/init, which calls appendDiscounts with the same flag. Device and server thereby price
  // from equal data.
  QByteArray list("[");
  appendDiscounts(list, store_.db(), brand, true);
  return QJsonDocument::fromJson(list + ']').array();
}

// Appends the store's discounts, newest first, without the surrounding brackets, which the caller
// writes. It serves both a worker's connection and the Api's own, so it must read only through
// `db`.
void Api::appendDiscounts(QByteArray& out, Db& db, const QString& brand, bool posForm) {
  // The product links of all discounts are read in one query and kept as finished JSON per
  // discount id, which spares a query for each discount. Two products become
  // {"product_id":"p1"},{"product_id":"p2"} in the POS form and "p1","p2" in the screen's.
  QHash<QByteArray, QByteArray> linksOf;
  db.eachRow(QStringLiteral("SELECT l.discount_id, l.product_id FROM discount_products l JOIN discounts d "
                            "ON d.id = l.discount_id WHERE d.brand_id = ? ORDER BY l.discount_id, l.position"),
             {brand}, [&](sqlite3_stmt* st) {
               QByteArray& links = linksOf[json::text(st, 0)];
               if (!links.isEmpty()) links.append(',');
               if (posForm) links.append("{\"product_id\":");
               const QByteArray product = json::text(st, 1);
               json::string(links, product.constData(), product.size());
               if (posForm) links.append('}');
             });
  // Quoted and escaped once, as it is the same in each row.
  const QByteArray brandText = [&] {
    QByteArray b;
    json::string(b, brand);
    return b;
  }();
  // `out` may already hold other text, the whole answer so far in posInitAnswer, so its being
  // empty cannot tell whether a comma is due.
  bool first = true;
  // 0 id, 1 name, 2 type, 3 value, 4 apply_to, 5 start_date, 6 end_date,
  // 7 created_at, 8-10 the size switches.
  db.eachRow(
      QStringLiteral("SELECT id, name, type, value, apply_to, start_date, end_date, created_at, apply_normal, "
                     "apply_special, apply_jumbo FROM discounts WHERE brand_id = ? ORDER BY created_at DESC, id"),
      {brand}, [&](sqlite3_stmt* st) {
        // Always writes a quoted string, which suits the columns that are text in each record.
        // Value and dates go through json::value instead.
        const auto textOf = [&](int c) {
          const QByteArray t = json::text(st, c);
          json::string(out, t.constData(), t.size());
        };
        if (!first) out.append(',');
        first = false;
        out.append("{\"id\":");
        textOf(0);
        out.append(",\"brand_id\":").append(brandText);
        out.append(",\"name\":");
        textOf(1);
        out.append(",\"type\":");
        textOf(2);
        out.append(",\"value\":");
        json::value(out, st, 3);
        out.append(",\"apply_to\":");
        textOf(4);
        out.append(",\"start_date\":");
        // An open start must go out as null and not as empty text: discountBound takes null for
        // "no bound", but empty text for a bound that is never met. The same goes for the end
        // below.
        json::value(out, st, 5);
        out.append(",\"end_date\":");
        json::value(out, st, 6);
        out.append(",\"created_at\":");
        textOf(7);
        static const char* const kSizes[] = {"apply_normal", "apply_special", "apply_jumbo"};
        // Column 8 + k must belong to kSizes[k], so the order of the size columns in the SELECT
        // and of the names here can only change together.
        for (int k = 0; k < 3; ++k) {
          const bool on = sqlite3_column_int64(st, 8 + k) != 0;
          out.append(",\"").append(kSizes[k]).append("\":");
          out.append(posForm ? (on ? "1" : "0") : (on ? "true" : "false"));
        }
        out.append(posForm ? ",\"discount_products\":[" : ",\"product_ids\":[");
        // A discount without links finds no entry and gets an empty list.
        out.append(linksOf.value(json::text(st, 0)));
        out.append("]}");
      });
}

// --- GET/POST/DELETE /banners -------------------------------------------------

HttpResponse Api::banners(const HttpRequest& req) {
  using namespace promotions;
  const User u = requireUser(req);
  const QJsonObject body = req.method == "POST" ? parseObject(req.body) : QJsonObject();
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  // Banners have a permission key of their own, apart from the one for discounts.
  requirePermission(u, brand, QStringLiteral("banner"));
  Db& db = store_.db();
  ensurePromotionTables(db);
  // Shared by the list, the repeated create and both kinds of save, so that a banner has the same
  // shape in each answer.
  const auto record = [](const QVariantMap& r) {
    return QJsonObject{{"id", r.value("id").toString()},
                       {"image_name", textOrNull(r.value("image_name"))},
                       {"title", r.value("title").toString()},
                       {"link_url", r.value("link_url").toString()},
                       {"sort_order", r.value("sort_order").toLongLong()},
                       {"is_active", r.value("is_active").toInt() != 0},
                       {"created_at", r.value("created_at").toString()},
                       {"updated_at", r.value("updated_at").toString()}};
  };

  if (req.method == "GET") {
    QJsonArray list;
    // Banners that are switched off are listed as well, with is_active false. Creation time and id
    // settle the order of banners with an equal sort_order.
    for (const QVariantMap& r : db.query(
             QStringLiteral("SELECT * FROM banners WHERE brand_id = ? ORDER BY sort_order, created_at, id"), {brand}))
      list.append(record(r));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"banners", list}});
  }

  if (req.method == "DELETE") {
    const QString id = req.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    if (id.isEmpty()) badPromotionField(QStringLiteral("id"), QStringLiteral("id is required"));
    // The number of deleted rows tells whether the store had such a banner, so no lookup is needed
    // first; nothing links to a banner, and a single statement does the work.
    if (db.run(QStringLiteral("DELETE FROM banners WHERE id = ? AND brand_id = ?"), {id, brand}) == 0)
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such banner in this store"));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"id", id}});
  }

  // An id makes this an update, no id a create. An id of another store gets the same 404 as one
  // that does not exist.
  const QString id = idText(body, QStringLiteral("id"));
  if (!id.isEmpty() &&
      db.one(QStringLiteral("SELECT 1 AS x FROM banners WHERE id = ? AND brand_id = ?"), {id, brand}).isEmpty())
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such banner in this store"));
  // A new banner sent again with its key and body (an answer that never
  // arrived) gives the banner made the first time, while it is there.
  const keyed::Write write = id.isEmpty() ? keyed::of(req, brand, u.id) : keyed::Write{};
  // An update passes an empty Write: sending it twice only sets the same fields again, so it needs
  // no key.
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) {
    const QVariantMap made =
        db.one(QStringLiteral("SELECT * FROM banners WHERE id = ? AND brand_id = ?"), {first->records.value(0), brand});
    if (made.isEmpty()) keyed::recordGone();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"banner", record(made)}, {"duplicate", true}});
  }
  const QVariant image = bannerPicture(body);
  QString title = boundedText(body, QStringLiteral("title"), kMaxPromotionName);
  // Applies to a create and an update alike, so neither stores a blank title.
  if (title.isEmpty()) title = QStringLiteral("โปรโมชันหน้าร้าน");
  const QString link = boundedText(body, QStringLiteral("link_url"), kMaxPromotionLink);
  if (!link.isEmpty()) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so HTTPS is accepted too. An ftp address or one
    // without a host is refused. What gets stored is the text as typed.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
      badPromotionField(QStringLiteral("link_url"), QStringLiteral("link_url must be an http(s) address or empty"));
  }
  const QJsonValue sortField = body.value(QStringLiteral("sort_order"));
  double sort = 0;
  if (!sortField.isUndefined() && !sortField.isNull()) {
    // The -1 stands in only for values that are not numbers, and isDouble() refuses those on the
    // next line. Whole numbers of either sign pass, while 2.5 differs from its floor of 2 and is
    // refused.
    sort = sortField.toDouble(-1);
    if (!sortField.isDouble() || sort != std::floor(sort) || std::fabs(sort) > kMaxPromotionSort)
      badPromotionField(QStringLiteral("sort_order"), QStringLiteral("sort_order must be a whole number"));
  }
  const bool active = flag(body, QStringLiteral("is_active"));
  const QString now = nowIso();
  if (id.isEmpty()) {
    // Only a new banner needs room; an update adds no row.
    requireStoreRoom(brand, StoreList::Banners);
    const QString made = makeId();
    // As with a discount, the row and its remembered key are committed together, and the answer is
    // read back before the commit so that it can be kept with the key.
    Transaction tx(db);
    db.run(QStringLiteral("INSERT INTO banners(id, brand_id, image_name, title, link_url, sort_order, is_active, "
                          "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?)"),
           {made, brand, image, title, link, qint64(sort), active ? 1 : 0, now, now});
    const HttpResponse answer = HttpResponse::json(
        200, QJsonObject{{"success", true},
                         {"banner", record(db.one(QStringLiteral("SELECT * FROM banners WHERE id = ?"), {made}))}});
    keyed::remember(db, write, answer, {made});
    tx.commit();
    return answer;
  }
  // Replaces the whole banner, so a client has to send all of it. Fields left out take their
  // defaults: no picture, the default title, no link, sort order 0, switched on. created_at stays
  // as it was.
  db.run(QStringLiteral("UPDATE banners SET image_name = ?, title = ?, link_url = ?, sort_order = ?, is_active = ?, "
                        "updated_at = ? WHERE id = ? AND brand_id = ?"),
         {image, title, link, qint64(sort), active ? 1 : 0, now, id, brand});
  return HttpResponse::json(
      200, QJsonObject{{"success", true},
                       {"banner", record(db.one(QStringLiteral("SELECT * FROM banners WHERE id = ?"), {id}))}});
}

// A banner's picture is one the image host serves: a path under the image
// folder, bare or as a full link on a loopback origin, that names a file
// there; or null (a banner saved before its upload ended).
QVariant Api::bannerPicture(const QJsonObject& body) {
  const QJsonValue v = body.value(QStringLiteral("image_name"));
  // A typed null, so that the column gets NULL and the record shows null. Blank text below is
  // treated the same way.
  if (v.isUndefined() || v.isNull()) return QVariant(QMetaType::fromType<QString>());
  if (!v.isString())
    promotions::badPromotionField(QStringLiteral("image_name"), QStringLiteral("image_name must be text or null"));
  const QString name = v.toString().trimmed();
  if (name.isEmpty()) return QVariant(QMetaType::fromType<QString>());
  if (name.size() > promotions::kMaxPromotionLink)
    promotions::badPromotionField(QStringLiteral("image_name"), QStringLiteral("image_name is too long"));
  // `rel` serves only the checks below and always ends up as the path under the image folder,
  // whichever form was sent.
  QString rel = name;
  if (name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    const QUrl url(name, QUrl::StrictMode);
    static const QStringList kLoopback{QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1")};
    const QString prefix = QString::fromLatin1(kImageHostPrefix);
    // The host must be one of the loopback names and the path must begin with the image host's
    // prefix. A query or fragment is refused because the file check sees only the path and would
    // silently ignore them.
    if (!url.isValid() || !kLoopback.contains(url.host().toLower()) || !url.path().startsWith(prefix) ||
        url.hasQuery() || url.hasFragment())
      promotions::badPromotionField(QStringLiteral("image_name"),
                                    QStringLiteral("image_name is not a picture of the image host"));
    rel = url.path().mid(prefix.size());
  }
  // A segment begins with a letter, digit or underscore. That rules out "..", names starting with
  // a dot and empty segments, so "a//b" and a leading slash fail as well;
  // templates/photo/banner.jpg passes with three segments.
  static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
  const QStringList segs = rel.split(QLatin1Char('/'));
  bool ok = !segs.isEmpty();
  for (const QString& s : segs)
    if (!kSegment.match(s).hasMatch()) ok = false;
  // The disk is asked only once each segment has passed, so the path cannot climb out of the image
  // folder through "..". A folder does not count as a picture.
  if (!ok || !QFileInfo(QDir(store_.imageDir()).filePath(segs.join(QLatin1Char('/')))).isFile())
    promotions::badPromotionField(QStringLiteral("image_name"),
                                  QStringLiteral("image_name is not a picture of the image host"));
  // Returned as it was sent apart from trimming, so a full link is stored as a full link and a
  // bare path as a bare path.
  return name;
}

// --- the demo store ------------------------------------------------------------

void seedDemoPromotions(Db& db, const QString& brandId, const QDateTime& now) {
  // The discounts look up their products by name further down, so the store's products have to be
  // seeded before this runs. Ids are new on each call, so a second call would add the whole set
  // again.
  ensurePromotionTables(db);
  const QString created = nowIso();
  // Writes the form that wallTime accepts from the editor. The zeros are fixed text, so seconds
  // are cut off: 23:59:41 becomes 23:59:00.000.
  const auto wall = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:00.000")); };
  const QDate today = now.date();
  // Start of the month's discount. Its end below is this date plus one month less one day, which
  // fits months of any length: from 1 February 2024 it gives 29 February.
  const QDate first(today.year(), today.month(), 1);
  struct Row {
    QString name, type;
    double value;
    QString applyTo;
    bool normal, special, jumbo;
    QVariant start, end;
    QStringList productNames;
    int age;  // minutes before now it was made, so the list has an order
  };
  // An open start or end, stored as NULL and read by the pricing as no bound.
  const QVariant none(QMetaType::fromType<QString>());
  const QList<Row> rows{
      {QStringLiteral("ลดทั้งร้าน 10% เดือนนี้"),
       QStringLiteral("percentage"),
       10,
       QStringLiteral("all"),
       true,
       true,
       true,
       wall(first.startOfDay()),
       wall(first.addMonths(1).addDays(-1).startOfDay().addSecs(23 * 3600 + 59 * 60)),
       {},
       1},
      {QStringLiteral("เครื่องดื่มลด 5 บาท (แก้วปกติ)"),
       QStringLiteral("fixed"),
       5,
       QStringLiteral("specific"),
       true,
       false,
       false,
       none,
       none,
       {QStringLiteral("ชาไทย"), QStringLiteral("อเมริกาโน่")},
       2},
      {QStringLiteral("โปรเปิดร้าน (หมดแล้ว)"),
       QStringLiteral("percentage"),
       20,
       QStringLiteral("all"),
       true,
       true,
       true,
       wall(today.addDays(-8).startOfDay()),
       wall(today.addDays(-1).startOfDay().addSecs(23 * 3600 + 59 * 60)),
       {},
       3},
  };
  for (const Row& r : rows) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The list sorts by created_at with the newest first, so ages of 1, 2 and 3 minutes make the
    // rows appear in the order they are written above.
    db.run(
        QStringLiteral("INSERT INTO discounts(id, brand_id, name, type, value, apply_to, apply_normal, "
                       "apply_special, apply_jumbo, start_date, end_date, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
        {id, brandId, r.name, r.type, r.value, r.applyTo, r.normal ? 1 : 0, r.special ? 1 : 0, r.jumbo ? 1 : 0, r.start,
         r.end, QDateTime::currentDateTimeUtc().addSecs(-60 * r.age).toString(Qt::ISODateWithMs)});
    // Counts only products that were found. If the first name is missing from the store, the
    // second gets position 0 and no gap is left.
    int position = 0;
    for (const QString& product : r.productNames) {
      const QString pid =
          db.one(QStringLiteral("SELECT id FROM products WHERE brand_id = ? AND name = ?"), {brandId, product})
              .value("id")
              .toString();
      if (pid.isEmpty()) continue;
      db.run(QStringLiteral("INSERT INTO discount_products(discount_id, product_id, position) VALUES(?,?,?)"),
             {id, pid, position++});
    }
  }
  // The files are paths under the image folder, the bare form that bannerPicture accepts, but they
  // are inserted here without its check that the file exists.
  const struct {
    const char* file;
    const char* title;
    int order;
    bool active;
  } kBanners[] = {{"demo/banners/coffee-banner.jpg", "กาแฟแก้วโปรด ลด 10% ทั้งเดือน", 1, true},
                  {"demo/banners/tea-banner.jpg", "ชาไทยเย็นฉ่ำ", 2, true},
                  {"demo/banners/dessert-banner.jpg", "ของหวานเมนูใหม่ เร็ว ๆ นี้", 3, false}};
  // The titles are UTF-8 text and need fromUtf8; fromLatin1 is enough for the plain ASCII paths.
  for (const auto& b : kBanners)
    db.run(QStringLiteral("INSERT INTO banners(id, brand_id, image_name, title, link_url, sort_order, is_active, "
                          "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?)"),
           {QUuid::createUuid().toString(QUuid::WithoutBraces), brandId, QString::fromLatin1(b.file),
            QString::fromUtf8(b.title), QString(), b.order, b.active ? 1 : 0, created, created});
}

}  // namespace qvs
