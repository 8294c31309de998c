// "/ingredients": the store's ingredients with their balance and units, the
// categories and measurement units, the stock movement history, and the
// ingredient, category and unit writes of the ingredient screens.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <cmath>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "ingredients.h"
#include "keyed_writes.h"
#include "store.h"

namespace qvs {

namespace ingredients {
namespace {

// Text limits count UTF-16 units after trimming, because boundedText compares them with
// QString::size(). A Thai vowel or tone mark above a letter counts as a unit of its own.
constexpr qsizetype kMaxIngredientName = 200;
constexpr qsizetype kMaxSku = 100;
constexpr qsizetype kMaxLink = 2000;
constexpr qsizetype kMaxSearch = 100;
// Checked in two places that must agree: when a new ingredient brings its units, and when
// add_ingredient_unit attaches one more.
constexpr qsizetype kMaxUnitsPerIngredient = 20;
// The largest "limit" a read accepts, and the default page of the ingredient list. The history
// view defaults to 20 instead.
constexpr int kMaxPage = 100;
// Upper bound of a single number in a request (quantity, conversion, cost, minimum stock), and of
// a receipt line's quantity times its conversion.
constexpr double kMaxStock = 1e9;

QString makeId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Ends the request with a 400 whose code is built from the field, so "sku" gives "invalid_sku". It
// does not return, which is why callers go on to use the value without an else branch.
[[noreturn]] void badIngredientField(const QString& field, const QString& message) {
  fail(400, QStringLiteral("invalid_") + field, message);
}

// Trimming comes before both checks, so a required field holding only blanks counts as missing,
// and blanks at the ends do not use up the limit. An optional field that is missing comes back as
// an empty string.
QString boundedText(const QJsonObject& o, const QString& key, qsizetype max, bool required = false) {
  const QString t = text(o, key).trimmed();
  if (required && t.isEmpty()) badIngredientField(key, key + QStringLiteral(" is required"));
  if (t.size() > max) badIngredientField(key, key + QStringLiteral(" is too long"));
  return t;
}

// A finite number (or numeric text) within [lo, hi]; absent or null give
// the fallback. "inf", "nan" and the like are refused.
double finite(const QJsonObject& o, const QString& key, double lo, double hi, double fallback) {
  // The fallback is returned without a range check. Callers use this: with a fallback of 0 and a
  // test for "<= 0" afterwards, they catch an absent value that the range alone would let through.
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  // A JSON value that is neither a number nor a string, such as true or an object, leaves ok false
  // and is refused. Text such as " 12.5 " is trimmed and parsed to 12.5, while an empty string
  // fails to parse and is refused rather than given the fallback.
  bool ok = v.isDouble();
  double d = v.toDouble();
  if (v.isString()) d = v.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d) || d < lo || d > hi)
    badIngredientField(key, QStringLiteral("%1 must be a number from %2 to %3").arg(key).arg(lo).arg(hi));
  return d;
}

// Strict on type: 1 or "true" is refused rather than converted, and only an absent or null value
// takes the fallback.
bool boolean(const QJsonObject& o, const QString& key, bool fallback) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isBool()) badIngredientField(key, key + QStringLiteral(" must be true or false"));
  return v.toBool();
}

// A whole number query value from lo to hi; absent gives the fallback.
int queryInt(const HttpRequest& req, const QString& key, int lo, int hi, int fallback) {
  // Only a missing key takes the fallback. A key that is present but empty ("limit=") fails to
  // parse and is refused, as is a value outside the range; nothing is clamped.
  if (!req.query.hasQueryItem(key)) return fallback;
  bool ok = false;
  const int v = req.query.queryItemValue(key, QUrl::FullyDecoded).trimmed().toInt(&ok);
  if (!ok || v < lo || v > hi)
    badIngredientField(key, QStringLiteral("%1 must be a whole number from %2 to %3").arg(key).arg(lo).arg(hi));
  return v;
}

// A form-encoded query value: "+" is a blank, "%2B" a plus sign.
QString formValue(const HttpRequest& req, const QString& key) {
  // The value is taken still encoded so that a typed plus sign ("%2B") differs from a blank ("+").
  // The replacement has to come before the decoding: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c".
  // The other way round, both would end up as blanks.
  QString raw = req.query.queryItemValue(key, QUrl::FullyEncoded);
  raw.replace(QLatin1Char('+'), QLatin1Char(' '));
  return QUrl::fromPercentEncoding(raw.toUtf8());
}

// A LIKE pattern that finds the text anywhere, its own wildcards taken as
// plain characters (ESCAPE '\').
QString containsPattern(const QString& t) {
  // The backslash is escaped along with the two wildcards because it is the escape character
  // itself. A search for 5%_x gives the pattern %5\%\_x%, which matches that text literally
  // anywhere in the column.
  QString e;
  for (const QChar c : t) {
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) e += QLatin1Char('\\');
    e += c;
  }
  return QLatin1Char('%') + e + QLatin1Char('%');
}

// Keeps SQL NULL apart from an empty string: NULL becomes JSON null, "" stays "".
QJsonValue nullable(const QVariant& v) { return v.isNull() ? QJsonValue() : QJsonValue::fromVariant(v); }

// Expects a full measurement_units row. The code and factor are null for a store's own units, and
// the factor is also null for shared units without a fixed size, such as the crate.
QJsonObject unitJson(const QVariantMap& r) {
  return QJsonObject{{"id", r.value("id").toString()},
                     {"code", nullable(r.value("code"))},
                     {"name", r.value("name").toString()},
                     {"symbol", r.value("symbol").toString()},
                     {"dimension", r.value("dimension").toString()},
                     {"factor_to_canonical", nullable(r.value("factor_to_canonical"))}};
}

// The system units every store shares: mass and volume with their factors to
// the gram and the millilitre, and counted things.
struct SystemUnit {
  // The id is the primary key of the seeded row and is the same in every store's data, so stored
  // ingredients can refer to it. Changing one here would add a second unit beside the old row.
  const char* id;
  const char* code;
  const char* name;
  const char* symbol;
  const char* dimension;
  double factor;  // 0: none
};
// The order of the entries becomes their sort_order. Factors are relative to the unit with factor
// 1 in the same dimension, so 2 kg are 2 x 1000 = 2000 g. Crate and pack have 0 because their
// content differs by ingredient; the size is given by the ingredient's own conversion_to_base.
constexpr SystemUnit kSystemUnits[] = {
    {"unit-kg", "kg", "กิโลกรัม", "กก.", "mass", 1000},    {"unit-g", "g", "กรัม", "กรัม", "mass", 1},
    {"unit-l", "l", "ลิตร", "ลิตร", "volume", 1000},       {"unit-ml", "ml", "มิลลิลิตร", "มล.", "volume", 1},
    {"unit-piece", "piece", "ชิ้น", "ชิ้น", "count", 1},     {"unit-egg", "egg", "ฟอง", "ฟอง", "count", 1},
    {"unit-bottle", "bottle", "ขวด", "ขวด", "count", 1}, {"unit-bag", "bag", "ถุง", "ถุง", "count", 1},
    {"unit-crate", "crate", "ลัง", "ลัง", "count", 0},     {"unit-pack", "pack", "แพ็ค", "แพ็ค", "count", 0},
};

}  // namespace
}  // namespace ingredients

// Runs on every request to the ingredient route, so each statement has to be harmless when
// repeated. The primary key on payment_id in sale_consumptions and sale_reversals allows one row
// per payment, and the unique index on (brand_id, name) one category per name in a store.
void ensureIngredientTables(Db& db) {
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS ingredient_categories (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
      "name TEXT NOT NULL, created_at TEXT);"
      "CREATE UNIQUE INDEX IF NOT EXISTS ingredient_categories_name ON ingredient_categories(brand_id, name);"
      "CREATE TABLE IF NOT EXISTS measurement_units (id TEXT PRIMARY KEY, brand_id TEXT, code TEXT, "
      "name TEXT NOT NULL, symbol TEXT NOT NULL, dimension TEXT NOT NULL, factor_to_canonical REAL, "
      "sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT);"
      "CREATE TABLE IF NOT EXISTS ingredients (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, name TEXT NOT NULL, "
      "sku TEXT NOT NULL DEFAULT '', category_id TEXT, base_unit_id TEXT NOT NULL, minimum_stock REAL NOT NULL "
      "DEFAULT 0, allow_negative INTEGER NOT NULL DEFAULT 1, image_url TEXT, quantity_on_hand REAL NOT NULL "
      "DEFAULT 0, created_at TEXT, updated_at TEXT, deleted_at TEXT);"
      "CREATE INDEX IF NOT EXISTS ingredients_brand ON ingredients(brand_id, name) WHERE deleted_at IS NULL;"
      "CREATE TABLE IF NOT EXISTS ingredient_units (id TEXT PRIMARY KEY, ingredient_id TEXT NOT NULL, "
      "unit_id TEXT NOT NULL, conversion_to_base REAL NOT NULL, is_default_purchase_unit INTEGER NOT NULL "
      "DEFAULT 0, position INTEGER NOT NULL DEFAULT 0);"
      "CREATE INDEX IF NOT EXISTS ingredient_units_of ON ingredient_units(ingredient_id, position);"
      "CREATE TABLE IF NOT EXISTS ingredient_movements (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
      "ingredient_id TEXT NOT NULL, movement_type TEXT NOT NULL, quantity_delta REAL NOT NULL, note TEXT, "
      "order_id TEXT, payment_id TEXT, created_at TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS ingredient_movements_newest ON ingredient_movements(brand_id, created_at);"
      "CREATE TABLE IF NOT EXISTS sale_consumptions (payment_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
      "booked_at TEXT);"
      "CREATE TABLE IF NOT EXISTS sale_reversals (payment_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
      "booked_at TEXT);"
      "CREATE INDEX IF NOT EXISTS ingredient_movements_payment ON ingredient_movements(payment_id);"
      "CREATE TABLE IF NOT EXISTS product_recipes (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
      "product_id TEXT NOT NULL, variant_key TEXT NOT NULL, yield_quantity REAL NOT NULL DEFAULT 1, "
      "updated_at TEXT, UNIQUE (product_id, variant_key));"
      "CREATE TABLE IF NOT EXISTS product_recipe_items (recipe_id TEXT NOT NULL, position INTEGER NOT NULL, "
      "ingredient_id TEXT NOT NULL, quantity_base REAL NOT NULL, waste_percent REAL NOT NULL DEFAULT 0, "
      "PRIMARY KEY (recipe_id, position));"));
  // Must follow the table creation, since it extends ingredient_movements. CREATE TABLE IF NOT
  // EXISTS leaves an existing table as it is, and stockWrite inserts into unit_cost, a column the
  // statement above does not list.
  ensureMovementProductColumn(db);
  // Counts the entries whether or not their insert is ignored, so a unit added at the end of the
  // list later still gets its own place: today's ten entries take 0 to 9.
  int order = 0;
  // OR IGNORE skips a unit whose id is already stored. An edit of a name or factor in the list
  // therefore reaches new data folders only, and existing rows need an update of their own. A NULL
  // brand_id marks the unit as shared by every store.
  for (const auto& u : ingredients::kSystemUnits)
    db.run(QStringLiteral("INSERT OR IGNORE INTO measurement_units(id, brand_id, code, name, symbol, dimension, "
                          "factor_to_canonical, sort_order) VALUES(?,NULL,?,?,?,?,?,?)"),
           {QString::fromLatin1(u.id), QString::fromLatin1(u.code), QString::fromUtf8(u.name),
            QString::fromUtf8(u.symbol), QString::fromLatin1(u.dimension),
            u.factor > 0 ? QVariant(u.factor) : QVariant(QMetaType::fromType<double>()), order++});
}

bool isLiveIngredient(Db& db, const QString& brandId, const QString& ingredientId) {
  // The store is part of the condition, so another store's ingredient gives the same answer as one
  // that does not exist. The column alias only ensures that a match has something in its row.
  return !db.one(QStringLiteral("SELECT 1 AS x FROM ingredients WHERE id = ? AND brand_id = ? AND deleted_at IS NULL"),
                 {ingredientId, brandId})
              .isEmpty();
}

// --- reading -----------------------------------------------------------------

namespace ingredients {
namespace {

// Takes a row of kIngredientSelect, as it needs category_name from that join. It runs two more
// queries for each ingredient, so a full page of 100 costs 200 on top of the list query.
QJsonObject ingredientJson(Db& db, const QVariantMap& r) {
  const QString id = r.value("id").toString();
  const QVariantMap base =
      db.one(QStringLiteral("SELECT * FROM measurement_units WHERE id = ?"), {r.value("base_unit_id")});
  QJsonArray units;
  // The LEFT JOIN keeps an attached unit in the answer even when its measurement unit has no row;
  // its name and symbol are then empty strings. The position gives the order in which the units
  // were attached, and the id settles ties.
  for (const QVariantMap& u :
       db.query(QStringLiteral("SELECT iu.id, iu.unit_id, iu.conversion_to_base, iu.is_default_purchase_unit, m.name, "
                               "m.symbol FROM ingredient_units iu LEFT JOIN measurement_units m ON m.id = iu.unit_id "
                               "WHERE iu.ingredient_id = ? ORDER BY iu.position, iu.id"),
                {id}))
    units.append(QJsonObject{{"id", u.value("id").toString()},
                             {"unit_id", u.value("unit_id").toString()},
                             {"unit_name", u.value("name").toString()},
                             {"unit_symbol", u.value("symbol").toString()},
                             {"conversion_to_base", u.value("conversion_to_base").toDouble()},
                             {"is_default_purchase_unit", u.value("is_default_purchase_unit").toInt() != 0},
                             {"measurement_units", QJsonObject{{"name", u.value("name").toString()},
                                                               {"symbol", u.value("symbol").toString()}}}});
  // The symbol is preferred and the name stands in when it is empty. If the base unit has no row
  // at all, this is an empty string and "measurement_units" below becomes null.
  const QString baseText =
      base.value("symbol").toString().isEmpty() ? base.value("name").toString() : base.value("symbol").toString();
  return QJsonObject{
      {"id", id},
      {"name", r.value("name").toString()},
      {"sku", r.value("sku").toString()},
      {"category", nullable(r.value("category_name"))},
      {"category_id", nullable(r.value("category_id"))},
      {"base_unit", baseText},
      {"base_unit_id", r.value("base_unit_id").toString()},
      {"minimum_stock", r.value("minimum_stock").toDouble()},
      {"allow_negative", r.value("allow_negative").toInt() != 0},
      {"image_url", nullable(r.value("image_url"))},
      {"ingredient_units", units},
      {"ingredient_stock_balances", QJsonObject{{"quantity_on_hand", r.value("quantity_on_hand").toDouble()}}},
      {"measurement_units", base.isEmpty() ? QJsonValue() : QJsonValue(unitJson(base))}};
}

// Ends inside the WHERE clause so that a caller can append further " AND ..." conditions before
// its ORDER BY. The store id has to be the first bound value. Deleted ingredients are already left
// out here.
constexpr char kIngredientSelect[] =
    "SELECT i.*, c.name AS category_name FROM ingredients i LEFT JOIN ingredient_categories c ON c.id = i.category_id "
    "WHERE i.brand_id = ? AND i.deleted_at IS NULL";

}  // namespace
}  // namespace ingredients

// --- goods receipts and waste --------------------------------------------------

namespace ingredients {
namespace {

constexpr qsizetype kMaxReceiptItems = 200;
// Bounds each free text of a receipt separately, and the note of a waste as well.
constexpr qsizetype kMaxReceiptText = 500;

// Stores an empty optional text as SQL NULL, which nullable() later turns into JSON null, so "not
// given" looks the same in the table and in the answer.
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(t); }

}  // namespace
}  // namespace ingredients

// A goods receipt ("receive_batch": each item's purchase quantity x its
// conversion added to the stock as a RECEIVE movement) or a waste ("adjust"
// WASTE: a positive quantity_delta taken off). A write sent again with the
// same "Idempotency-Key" and body answers the first answer and books nothing.
HttpResponse Api::stockWrite(Db& db, const QString& brand, const QString& userId, const QString& action,
                             const HttpRequest& req, const QJsonObject& body) {
  using namespace ingredients;
  // Ties the request to its store and user, so the look-up for an earlier answer and the later
  // remember() work on the same write. The look-up comes before any check of the body: a repeat
  // gets its first answer even if an ingredient has been deleted since.
  const keyed::Write write = keyed::of(req, brand, userId);
  db.exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS ingredient_receipts (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
                     "invoice_number TEXT, supplier_name TEXT, note TEXT, received_at TEXT, created_at TEXT);"));
  // Booked once: the movements stay in the history, so the first answer holds.
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) return keyed::replay(*first);
  // One timestamp serves the whole write, so all movements of a receipt share the same created_at.
  // The history view falls back on rowid to keep such lines in a stable order.
  const QString now = nowIso();
  // Checks both that an id was sent (400) and that it is a live ingredient of this store (404). It
  // has to run before book(), whose UPDATE would simply match no row for a wrong id while the
  // movement was still inserted.
  const auto liveIngredient = [&](const QString& id) {
    if (id.isEmpty()) badIngredientField(QStringLiteral("ingredient_id"), QStringLiteral("ingredient_id is required"));
    if (!isLiveIngredient(db, brand, id))
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such ingredient in this store"));
  };
  // unitCost: a receipt line's cost per base unit (null: none given).
  const auto book = [&](const QString& ingredient, const QString& type, double delta, const QVariant& note,
                        const QVariant& unitCost = QVariant(QMetaType::fromType<double>())) {
    // The balance and its movement are written as a pair, so callers must hold the open
    // transaction. The delta is signed: a receipt passes a plus, a waste a minus. Adding within
    // the SQL avoids writing back a balance that was read earlier.
    db.run(QStringLiteral("UPDATE ingredients SET quantity_on_hand = quantity_on_hand + ?, updated_at = ? "
                          "WHERE id = ? AND brand_id = ?"),
           {delta, now, ingredient, brand});
    db.run(QStringLiteral("INSERT INTO ingredient_movements(id, brand_id, ingredient_id, movement_type, "
                          "quantity_delta, note, created_at, unit_cost) VALUES(?,?,?,?,?,?,?,?)"),
           {makeId(), brand, ingredient, type, delta, note, now, unitCost});
  };
  QJsonObject answer{{"success", true}};
  // Opened before the checks because the receipt row is inserted before its lines are examined,
  // one at a time. A bad third line therefore ends the request after two lines were booked, and
  // the commit at the end is not reached.
  Transaction tx(db);
  if (action == QLatin1String("adjust")) {
    const QString id = idText(body, QStringLiteral("ingredient_id"));
    liveIngredient(id);
    if (text(body, QStringLiteral("movement_type")).trimmed() != QLatin1String("WASTE"))
      badIngredientField(QStringLiteral("movement_type"), QStringLiteral("movement_type must be WASTE"));
    // An absent quantity comes back as the fallback 0, which the next line refuses together with
    // an explicit 0. A negative number is already outside the range.
    const double q = finite(body, QStringLiteral("quantity_delta"), 0, kMaxStock, 0);
    if (q <= 0) badIngredientField(QStringLiteral("quantity_delta"), QStringLiteral("quantity_delta must be above 0"));
    // The client sends the wasted amount as a positive number and the sign is turned here: 2.5 is
    // booked as a movement of -2.5.
    book(id, QStringLiteral("WASTE"), -q, textOrNull(boundedText(body, QStringLiteral("note"), kMaxReceiptText)));
  } else {
    const QJsonArray items = array(body, QStringLiteral("items"));
    // An empty receipt is refused, so a stored receipt has at least one movement behind it.
    if (items.isEmpty() || items.size() > kMaxReceiptItems)
      badIngredientField(QStringLiteral("items"), QStringLiteral("items holds 1 to %1 lines").arg(kMaxReceiptItems));
    const QString invoice = boundedText(body, QStringLiteral("invoice_number"), kMaxReceiptText);
    const QString supplier = boundedText(body, QStringLiteral("supplier_name"), kMaxReceiptText);
    const QString note = boundedText(body, QStringLiteral("note"), kMaxReceiptText);
    // Kept as the text that was sent, limited in length only. When it is empty, the time of the
    // write is stored in its place.
    const QString receivedAt = boundedText(body, QStringLiteral("received_at"), 40);
    const QString receiptId = makeId();
    db.run(QStringLiteral("INSERT INTO ingredient_receipts(id, brand_id, invoice_number, supplier_name, note, "
                          "received_at, created_at) VALUES(?,?,?,?,?,?,?)"),
           {receiptId, brand, textOrNull(invoice), textOrNull(supplier), textOrNull(note),
            receivedAt.isEmpty() ? now : receivedAt, now});
    // Builds a note for the movements when the client gave none, so the history can still show
    // where the goods came from: supplier "Farm" and invoice "A-17" give "Farm A-17". A note that
    // was given replaces both, and if all three are empty the movements get NULL.
    QStringList parts;
    for (const QString& t : {supplier, invoice})
      if (!t.isEmpty()) parts << t;
    const QVariant movementNote = textOrNull(note.isEmpty() ? parts.join(QStringLiteral(" ")) : note);
    for (const QJsonValue& v : items) {
      if (!v.isObject()) badIngredientField(QStringLiteral("items"), QStringLiteral("items must be objects"));
      const QJsonObject o = v.toObject();
      const QString id = idText(o, QStringLiteral("ingredient_id"));
      liveIngredient(id);
      // The unit is optional and only checked to be a shared one or the store's own. The amount
      // booked depends on the line's own conversion_to_base, not on the conversion stored in
      // ingredient_units.
      const QString unitId = idText(o, QStringLiteral("unit_id"));
      if (!unitId.isEmpty() &&
          db.one(QStringLiteral(
                     "SELECT 1 AS x FROM measurement_units WHERE id = ? AND (brand_id IS NULL OR brand_id = ?)"),
                 {unitId, brand})
              .isEmpty())
        fail(404, QStringLiteral("unknown_unit_id"), QStringLiteral("No such unit for this store"));
      const double q = finite(o, QStringLiteral("purchase_quantity"), 0, kMaxStock, 0);
      if (q <= 0)
        badIngredientField(QStringLiteral("purchase_quantity"), QStringLiteral("purchase_quantity must be above 0"));
      // Without a conversion the line counts as bought in the base unit, factor 1. An explicit 0
      // passes the range and is refused by the next check, which also keeps the division of the
      // cost by the conversion below valid.
      const double conversion = finite(o, QStringLiteral("conversion_to_base"), 0, kMaxStock, 1);
      if (conversion <= 0)
        badIngredientField(QStringLiteral("conversion_to_base"), QStringLiteral("conversion_to_base must be above 0"));
      // The price is per purchase unit and is divided by the conversion when it is booked: a crate
      // of 30 eggs at 90 is stored as 90 / 30 = 3 per egg.
      const double cost = finite(o, QStringLiteral("unit_cost"), 0, kMaxStock, 0);
      // Three crates of 30 add 90 to the balance. Each factor may reach kMaxStock by itself, so
      // the product could be as large as 1e18 and needs its own check.
      const double base = q * conversion;
      if (base > kMaxStock)
        badIngredientField(QStringLiteral("purchase_quantity"), QStringLiteral("The line is too large"));
      // The price of a purchase unit, kept per base unit; a line without one
      // keeps none (0 is a price given).
      book(id, QStringLiteral("RECEIVE"), base, movementNote,
           o.value(QStringLiteral("unit_cost")).isDouble() ? QVariant(cost / conversion)
                                                           : QVariant(QMetaType::fromType<double>()));
    }
    answer.insert(QStringLiteral("receipt_id"), receiptId);
  }
  const HttpResponse out = HttpResponse::json(200, answer);
  // The answer is stored before the commit so that it and the stock change take effect together.
  // Stored after it, a crash in between would leave the goods booked without an answer on record,
  // and the repeated request would book them again.
  keyed::remember(db, write, out);
  tx.commit();
  return out;
}

// --- GET/POST/PATCH/DELETE /ingredients ----------------------------------------

HttpResponse Api::ingredientsRoute(const HttpRequest& given) {
  using namespace ingredients;
  // The reads carry the token in "x-pos-token"; it is checked the same way.
  HttpRequest req = given;
  // Copies the token into the usual header before requireUser looks at it, which is why the
  // request is copied first. An "authorization" header that was sent takes precedence.
  if (req.header("authorization").isEmpty() && !req.header("x-pos-token").isEmpty())
    req.headers.insert("authorization", "Bearer " + req.header("x-pos-token").trimmed());
  const User u = requireUser(req);
  const bool read = req.method == "GET";
  // Only POST and PATCH carry a body; a GET or DELETE works with an empty object, and DELETE takes
  // its id from the query.
  const QJsonObject body = req.method == "POST" || req.method == "PATCH" ? parseObject(req.body) : QJsonObject();
  QStringList bodyBrands{idText(body, QStringLiteral("brand_id"))};
  if (read) bodyBrands << req.query.queryItemValue(QStringLiteral("brand_id"), QUrl::FullyDecoded).trimmed();
  // Settles the store first because permissions are checked per store. The queries below filter by
  // this value rather than by the brand_id the client sent.
  const QString brand = scopeBrand(req, u, bodyBrands, true);
  // The stock screens and the product editor's recipe view both read them.
  if (read)
    requireAnyPermission(u, brand, {QStringLiteral("inventory"), QStringLiteral("menu_management")});
  else
    requirePermission(u, brand, QStringLiteral("inventory"));
  Db& db = store_.db();
  // Comes after the permission checks, so a refused request creates no tables.
  ensureIngredientTables(db);

  if (read) {
    const QString view = req.query.queryItemValue(QStringLiteral("view"), QUrl::FullyDecoded).trimmed();
    if (view == QLatin1String("metadata")) {
      QJsonArray cats, units;
      for (const QVariantMap& r : db.query(
               QStringLiteral("SELECT id, name FROM ingredient_categories WHERE brand_id = ? ORDER BY name"), {brand}))
        cats.append(QJsonObject{{"id", r.value("id").toString()}, {"name", r.value("name").toString()}});
      // "brand_id IS NOT NULL" is 0 for shared units and 1 for the store's own, so the shared ones
      // come first in their seeded order. The store's units all carry sort_order 1000 and follow
      // by creation time.
      for (const QVariantMap& r :
           db.query(QStringLiteral("SELECT * FROM measurement_units WHERE brand_id IS NULL OR brand_id = ? "
                                   "ORDER BY brand_id IS NOT NULL, sort_order, created_at, name"),
                    {brand}))
        units.append(unitJson(r));
      return HttpResponse::json(200, QJsonObject{{"success", true}, {"categories", cats}, {"units", units}});
    }
    if (view == QLatin1String("history")) {
      const int limit = queryInt(req, QStringLiteral("limit"), 1, kMaxPage, 20);
      const int offset = queryInt(req, QStringLiteral("offset"), 0, 1000000000, 0);
      QJsonArray list;
      // The join does not filter on deleted_at, so movements of a deleted ingredient stay in the
      // history with its name. Equal timestamps are common, as a receipt books all its lines at
      // one time; rowid puts the line inserted last on top and keeps pages from overlapping.
      for (const QVariantMap& r : db.query(
               QStringLiteral("SELECT m.id, m.movement_type, m.quantity_delta, m.note, m.created_at, m.order_id, "
                              "i.name, i.image_url, c.name AS category, COALESCE(NULLIF(mu.symbol, ''), mu.name) "
                              "AS base_unit FROM ingredient_movements m JOIN ingredients i ON i.id = m.ingredient_id "
                              "LEFT JOIN ingredient_categories c ON c.id = i.category_id LEFT JOIN measurement_units "
                              "mu ON mu.id = i.base_unit_id WHERE m.brand_id = ? ORDER BY m.created_at DESC, "
                              "m.rowid DESC LIMIT ? OFFSET ?"),
               {brand, limit, offset}))
        list.append(QJsonObject{{"id", r.value("id").toString()},
                                {"movement_type", r.value("movement_type").toString()},
                                {"quantity_delta", r.value("quantity_delta").toDouble()},
                                {"note", nullable(r.value("note"))},
                                {"created_at", r.value("created_at").toString()},
                                {"order_id", nullable(r.value("order_id"))},
                                {"ingredients", QJsonObject{{"name", r.value("name").toString()},
                                                            {"base_unit", nullable(r.value("base_unit"))},
                                                            {"image_url", nullable(r.value("image_url"))},
                                                            {"category", nullable(r.value("category"))}}}});
      return HttpResponse::json(200, QJsonObject{{"success", true}, {"movements", list}});
    }
    if (!view.isEmpty()) badIngredientField(QStringLiteral("view"), QStringLiteral("view must be metadata or history"));
    const int limit = queryInt(req, QStringLiteral("limit"), 1, kMaxPage, kMaxPage);
    const int offset = queryInt(req, QStringLiteral("offset"), 0, 1000000000, 0);
    // Read with formValue because a search box may send blanks as "+". The length is checked
    // before escaping, so a pattern can be longer than kMaxSearch: 100 percent signs become 200
    // characters plus the two outer wildcards.
    const QString search = formValue(req, QStringLiteral("search")).trimmed();
    if (search.size() > kMaxSearch) badIngredientField(QStringLiteral("search"), QStringLiteral("search is too long"));
    QString sql = QString::fromLatin1(kIngredientSelect);
    // Values must be added in the order of the question marks: the store, the pattern twice if
    // there is a search, then limit and offset.
    QVariantList binds{brand};
    if (!search.isEmpty()) {
      sql += QStringLiteral(" AND (i.name LIKE ? ESCAPE '\\' OR i.sku LIKE ? ESCAPE '\\')");
      binds << containsPattern(search) << containsPattern(search);
    }
    // The id breaks ties between ingredients of the same name, so that paging does not repeat or
    // skip one.
    sql += QStringLiteral(" ORDER BY i.name, i.id LIMIT ? OFFSET ?");
    binds << limit << offset;
    QJsonArray list;
    for (const QVariantMap& r : db.query(sql, binds)) list.append(ingredientJson(db, r));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"ingredients", list}});
  }

  // Accepts shared units (NULL brand_id) and the store's own. The field name goes into the error
  // code, so the same check reports "unknown_base_unit_id" or "unknown_unit_id".
  const auto unitOfStore = [&](const QString& id, const QString& field) {
    if (id.isEmpty()) badIngredientField(field, field + QStringLiteral(" is required"));
    if (db.one(QStringLiteral(
                   "SELECT 1 AS x FROM measurement_units WHERE id = ? AND (brand_id IS NULL OR brand_id = ?)"),
               {id, brand})
            .isEmpty())
      fail(404, QStringLiteral("unknown_") + field, QStringLiteral("No such unit for this store"));
  };
  // An empty id is valid and means no category. Unlike units, categories have no shared rows, so
  // the store must match exactly.
  const auto categoryOf = [&](const QString& field) -> QVariant {
    const QString id = idText(body, field);
    if (id.isEmpty()) return QVariant(QMetaType::fromType<QString>());
    if (db.one(QStringLiteral("SELECT 1 AS x FROM ingredient_categories WHERE id = ? AND brand_id = ?"), {id, brand})
            .isEmpty())
      fail(404, QStringLiteral("unknown_category_id"), QStringLiteral("No such category in this store"));
    return id;
  };
  const auto ingredientOf = [&](const QString& id) {
    if (id.isEmpty()) badIngredientField(QStringLiteral("id"), QStringLiteral("id is required"));
    if (!isLiveIngredient(db, brand, id))
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such ingredient in this store"));
  };
  const auto imageOf = [&]() -> QVariant {
    const QString link = boundedText(body, QStringLiteral("image_url"), kMaxLink);
    return link.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(link);
  };
  const QString now = nowIso();

  if (req.method == "DELETE") {
    const QString id = req.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    // Refuses an ingredient that is already deleted, so a second DELETE of the same id answers 404
    // and the first deletion time is kept.
    ingredientOf(id);
    // Kept for the movement history; gone from every list and recipe use.
    db.run(QStringLiteral("UPDATE ingredients SET deleted_at = ?, updated_at = ? WHERE id = ? AND brand_id = ?"),
           {now, now, id, brand});
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"id", id}});
  }

  if (req.method == "PATCH") {
    const QString id = idText(body, QStringLiteral("id"), true);
    ingredientOf(id);
    const QString name = boundedText(body, QStringLiteral("name"), kMaxIngredientName, true);
    const QString baseUnit = idText(body, QStringLiteral("base_unit_id"));
    unitOfStore(baseUnit, QStringLiteral("base_unit_id"));
    // Replaces the whole set of editable fields rather than only those sent: a missing sku becomes
    // empty, a missing category or image NULL, and a missing minimum 0. A client must send the
    // values it wants to keep. The checks in the argument list run before the statement does, so a
    // bad field changes nothing.
    db.run(QStringLiteral("UPDATE ingredients SET name = ?, sku = ?, category_id = ?, base_unit_id = ?, "
                          "minimum_stock = ?, image_url = ?, updated_at = ? WHERE id = ? AND brand_id = ?"),
           {name, boundedText(body, QStringLiteral("sku"), kMaxSku), categoryOf(QStringLiteral("category_id")),
            baseUnit, finite(body, QStringLiteral("minimum_stock"), 0, kMaxStock, 0), imageOf(), now, id, brand});
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"ingredient_id", id}});
  }

  // Selects the kind of POST. An empty action is the creation of an ingredient, handled at the end
  // of the method.
  const QString action = text(body, QStringLiteral("action")).trimmed();
  // Handed over before the key handling below, because stockWrite looks up and remembers the key
  // itself.
  if (action == QLatin1String("receive_batch") || action == QLatin1String("adjust"))
    return stockWrite(db, brand, u.id, action, req, body);
  if (action == QLatin1String("add_ingredient_unit")) {
    const QString id = idText(body, QStringLiteral("ingredient_id"));
    ingredientOf(id);
    const QString unitId = idText(body, QStringLiteral("unit_id"));
    unitOfStore(unitId, QStringLiteral("unit_id"));
    const double conversion = finite(body, QStringLiteral("conversion_to_base"), 0, kMaxStock, 0);
    if (conversion <= 0)
      badIngredientField(QStringLiteral("conversion_to_base"), QStringLiteral("conversion_to_base must be above 0"));
    // Attaching a unit again updates its conversion.
    Transaction tx(db);
    // Looks for the unit first so that an ingredient holds each unit once through this action. A
    // repeat of the request finds the row and sets the same conversion, so no idempotency key is
    // needed here.
    const QVariantMap known =
        db.one(QStringLiteral("SELECT id FROM ingredient_units WHERE ingredient_id = ? AND unit_id = ?"), {id, unitId});
    if (!known.isEmpty()) {
      db.run(QStringLiteral("UPDATE ingredient_units SET conversion_to_base = ? WHERE id = ?"),
             {conversion, known.value("id")});
    } else {
      // The count serves the limit and the highest position gives the next place: positions 0, 1,
      // 2 give 3. Without any units MAX is NULL, and COALESCE makes it 0. An ingredient at the
      // limit can still have an existing conversion changed, as that takes the other branch.
      const QVariantMap count =
          db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(position) + 1, 0) AS next FROM ingredient_units "
                                "WHERE ingredient_id = ?"),
                 {id});
      if (count.value("n").toInt() >= kMaxUnitsPerIngredient)
        badIngredientField(QStringLiteral("unit_id"), QStringLiteral("Too many units"));
      db.run(QStringLiteral("INSERT INTO ingredient_units(id, ingredient_id, unit_id, conversion_to_base, "
                            "is_default_purchase_unit, position) VALUES(?,?,?,?,0,?)"),
             {makeId(), id, unitId, conversion, count.value("next")});
    }
    db.run(QStringLiteral("UPDATE ingredients SET updated_at = ? WHERE id = ?"), {now, id});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}});
  }
  // A create sent again with its key and body (an answer that never
  // arrived) gets the first answer, while what it made is there.
  const keyed::Write write = keyed::of(req, brand, u.id);
  // Looked up once for the three create actions below, each of which decides at what point to
  // answer from it.
  const std::optional<keyed::First> first = keyed::seen(db, write);
  // Call it only when "first" holds a value, since it is dereferenced unchecked. The SQL must take
  // two values, the id that keep() stored and then the store, and should match only while the
  // record still counts as present.
  const auto replayIf = [&](const QString& existsSql) {
    if (db.one(existsSql, {first->records.value(0), brand}).isEmpty()) keyed::recordGone();
    return keyed::replay(*first);
  };
  // Stores the answer together with the id of the record it made, which replayIf reads back as
  // records.value(0). Call it inside the open transaction, so the record and its remembered answer
  // are committed together.
  const auto keep = [&](const HttpResponse& out, const QString& made) {
    keyed::remember(db, write, out, {made});
    return out;
  };
  if (action == QLatin1String("create_category")) {
    if (first)
      return replayIf(QStringLiteral("SELECT 1 AS x FROM ingredient_categories WHERE id = ? AND brand_id = ?"));
    const QString name = boundedText(body, QStringLiteral("name"), kMaxIngredientName, true);
    // The same name again (a re-sent request) answers the category made first.
    Transaction tx(db);
    // Without this look-up, a second category of the same name would run into the unique index on
    // (brand_id, name). The name was trimmed before, so " Milk" finds "Milk"; otherwise the
    // comparison is exact.
    QVariantMap row = db.one(
        QStringLiteral("SELECT id, name FROM ingredient_categories WHERE brand_id = ? AND name = ?"), {brand, name});
    if (row.isEmpty()) {
      // Filled in the same shape as a row that was found, so the answer below is built one way for
      // both cases.
      row = {{"id", makeId()}, {"name", name}};
      db.run(QStringLiteral("INSERT INTO ingredient_categories(id, brand_id, name, created_at) VALUES(?,?,?,?)"),
             {row.value("id"), brand, name, now});
    }
    const HttpResponse out =
        keep(HttpResponse::json(200, QJsonObject{{"success", true},
                                                 {"category", QJsonObject{{"id", row.value("id").toString()},
                                                                          {"name", row.value("name").toString()}}}}),
             row.value("id").toString());
    tx.commit();
    return out;
  }
  if (action == QLatin1String("create_unit")) {
    const QString name = boundedText(body, QStringLiteral("name"), kMaxIngredientName, true);
    const QString symbol = boundedText(body, QStringLiteral("symbol"), kMaxIngredientName, true);
    const QString dimension = text(body, QStringLiteral("dimension")).trimmed();
    // The dimension may be left out or be "custom"; mass, volume and count are kept for the shared
    // units, whose factors allow conversion between them.
    if (!dimension.isEmpty() && dimension != QLatin1String("custom"))
      badIngredientField(QStringLiteral("dimension"), QStringLiteral("A store's own unit is a custom unit"));
    if (!body.value(QStringLiteral("factor_to_canonical")).isNull() &&
        !body.value(QStringLiteral("factor_to_canonical")).isUndefined())
      badIngredientField(QStringLiteral("factor_to_canonical"), QStringLiteral("A custom unit has no factor"));
    if (first) return replayIf(QStringLiteral("SELECT 1 AS x FROM measurement_units WHERE id = ? AND brand_id = ?"));
    Transaction tx(db);
    // A unit counts as the same only if both name and symbol match, so "Box / bx" and "Box / b"
    // are two units.
    QVariantMap row =
        db.one(QStringLiteral("SELECT * FROM measurement_units WHERE brand_id = ? AND name = ? AND symbol = ?"),
               {brand, name, symbol});
    if (row.isEmpty()) {
      const QString id = makeId();
      db.run(QStringLiteral("INSERT INTO measurement_units(id, brand_id, code, name, symbol, dimension, "
                            "factor_to_canonical, sort_order, created_at) VALUES(?,?,NULL,?,?,'custom',NULL,1000,?)"),
             {id, brand, name, symbol, now});
      // Read back from the table so that unitJson gets the complete row, including the NULL code
      // and factor.
      row = db.one(QStringLiteral("SELECT * FROM measurement_units WHERE id = ?"), {id});
    }
    const HttpResponse out = keep(HttpResponse::json(200, QJsonObject{{"success", true}, {"unit", unitJson(row)}}),
                                  row.value("id").toString());
    tx.commit();
    return out;
  }
  // An unknown action stops here; otherwise a misspelled one would fall through and be taken for a
  // new ingredient.
  if (!action.isEmpty()) fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown ingredient action"));
  if (first)
    return replayIf(
        QStringLiteral("SELECT 1 AS x FROM ingredients WHERE id = ? AND brand_id = ? AND deleted_at IS NULL"));

  const QString name = boundedText(body, QStringLiteral("name"), kMaxIngredientName, true);
  const QString baseUnit = idText(body, QStringLiteral("base_unit_id"));
  unitOfStore(baseUnit, QStringLiteral("base_unit_id"));
  // The units are checked and collected before the transaction starts, so that a bad entry is
  // refused before anything is written.
  const QJsonArray units = array(body, QStringLiteral("units"));
  if (units.size() > kMaxUnitsPerIngredient)
    badIngredientField(QStringLiteral("units"), QStringLiteral("Too many units"));
  struct Unit {
    QString unitId;
    double conversion;
    bool isDefault;
  };
  QList<Unit> parsed;
  for (const QJsonValue& v : units) {
    if (!v.isObject()) badIngredientField(QStringLiteral("units"), QStringLiteral("Units must be objects"));
    const QJsonObject o = v.toObject();
    const QString unitId = idText(o, QStringLiteral("unit_id"));
    unitOfStore(unitId, QStringLiteral("unit_id"));
    // The fallback 0 lies below the range on purpose: an explicit 0 is refused by finite() itself,
    // while an absent conversion comes back as 0 and is caught by the check that follows.
    parsed.append({unitId, finite(o, QStringLiteral("conversion_to_base"), 1e-9, kMaxStock, 0),
                   boolean(o, QStringLiteral("is_default_purchase_unit"), false)});
    if (parsed.last().conversion <= 0)
      badIngredientField(QStringLiteral("conversion_to_base"), QStringLiteral("conversion_to_base is required"));
  }
  const QString id = makeId();
  Transaction tx(db);
  // The balance is a fixed 0 and no stock figure in the body is used; opening stock is booked
  // afterwards as a receipt, which leaves a movement. allow_negative defaults to true, as the
  // column does.
  db.run(QStringLiteral("INSERT INTO ingredients(id, brand_id, name, sku, category_id, base_unit_id, minimum_stock, "
                        "allow_negative, image_url, quantity_on_hand, created_at, updated_at) "
                        "VALUES(?,?,?,?,?,?,?,?,?,0,?,?)"),
         {id, brand, name, boundedText(body, QStringLiteral("sku"), kMaxSku), categoryOf(QStringLiteral("category_id")),
          baseUnit, finite(body, QStringLiteral("minimum_stock"), 0, kMaxStock, 0),
          boolean(body, QStringLiteral("allow_negative"), true) ? 1 : 0, imageOf(), now, now});
  // Numbers the units in the order they were sent, which is the order ingredientJson lists them
  // in. Units attached later continue from the highest number.
  int position = 0;
  for (const Unit& unit : parsed)
    db.run(QStringLiteral("INSERT INTO ingredient_units(id, ingredient_id, unit_id, conversion_to_base, "
                          "is_default_purchase_unit, position) VALUES(?,?,?,?,?,?)"),
           {makeId(), id, unit.unitId, unit.conversion, unit.isDefault ? 1 : 0, position++});
  const HttpResponse out = keep(HttpResponse::json(200, QJsonObject{{"success", true}, {"ingredient_id", id}}), id);
  tx.commit();
  return out;
}

void Api::requireAnyPermission(const User& user, const QString& brandId, const QStringList& keys) {
  // Tries the keys in turn and returns at the first one held. A refusal is passed on only for the
  // last key, so with "inventory" and "menu_management" a user who has neither sees the error for
  // "menu_management". The list must name at least one key.
  for (qsizetype i = 0; i < keys.size(); ++i) {
    try {
      requirePermission(user, brandId, keys.at(i));
      return;
    } catch (const ApiError&) {
      // The bare throw passes on the caught error unchanged, with its status and code. Only
      // ApiError is caught, so any other exception leaves at once without the next key being
      // tried.
      if (i + 1 == keys.size()) throw;
      // The next key may be held.
    }
  }
}

}  // namespace qvs
