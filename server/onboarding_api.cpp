// A new store's first set-up: the owner's first menu and tables
// ("/setup/brand", "/setup/initial"), the store's categories, the store
// templates ("/onboarding/templates") and their completion
// ("/onboarding/complete"), and the hosted backend's read-only template
// tables under "/rest/v1/". Set-ups and completions may be sent again after
// a lost answer: a product of the same name in the same category, a banner of
// the same link and a table of the same label are not made twice.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <cmath>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "onboarding_templates.h"
#include "promotions.h"
#include "store.h"

namespace qvs {

namespace {

// Fills a new store with products, tables and banners, and serves the template rows these can be
// chosen from. The set-up routes share one path: check the user, the store and the whole body,
// then open a transaction, read whether set-up was already done, add what is missing, mark it done
// and commit. That flag has to be read before it is set, because it decides whether surplus tables
// may be removed. ensureTemplateTables fills the template tables in its own transaction, so it
// must run before a route opens one.
constexpr int kMaxSetupTables = 500;
constexpr int kMaxSetupProducts = 500;
constexpr int kMaxSetupBanners = 50;
constexpr qsizetype kMaxSetupName = 200;
constexpr qsizetype kMaxSetupLink = 2000;
constexpr qsizetype kMaxSetupPhone = 40;
constexpr int kDefaultSetupTables = 10;

QString setupRowId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A text field of a set-up body; `field` names it in the refusal.
QString setupText(const QJsonObject& o, const QString& key, const QString& field, qsizetype max) {
  const QJsonValue v = o.value(key);
  // Stays empty for an absent or null field, and the caller decides whether that is allowed. A
  // number is taken as its text, 7 as "7"; a boolean, list or object is refused.
  QString t;
  if (v.isString())
    t = v.toString().trimmed();
  else if (v.isDouble())
    t = QString::number(v.toDouble());
  else if (!v.isUndefined() && !v.isNull())
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be text").arg(field));
  // Measured after trimming, so blanks around a text do not count against its length.
  if (t.size() > max)
    fail(400, QStringLiteral("too_long"),
         QStringLiteral("Field \"%1\" is longer than %2 characters").arg(field).arg(max));
  return t;
}

// A price: a finite number from 0 (or numeric text); absent or null give none.
std::optional<double> setupPrice(const QJsonObject& o, const QString& key, const QString& field) {
  const QJsonValue v = o.value(key);
  // No price is kept apart from a price of 0, so the caller can choose what stands in for it.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  bool ok = v.isDouble();
  double d = v.toDouble();
  // For text, ok tells whether the whole trimmed string was a number: "45.50" gives 45.5, while ""
  // and "45 baht" are refused. Booleans, lists and objects leave ok false from the line above.
  if (v.isString()) d = v.toString().trimmed().toDouble(&ok);
  // The finite test is needed because Qt also reads "nan" and "inf" from text, and a NaN would
  // pass both range comparisons.
  if (!ok || !std::isfinite(d) || d < 0 || d > kMaxAmount)
    fail(400, QStringLiteral("invalid_amount"),
         QStringLiteral("Field \"%1\" must be a number from 0 to %2").arg(field).arg(kMaxAmount, 0, 'f', 0));
  return d;
}

// The number of tables the owner asks for: 10 when the field is absent or null, otherwise a whole
// number from 1 to 500. 0, 12.5 and the text "12" are refused.
int setupTableCount(const QJsonObject& body) {
  const QJsonValue v = body.value(QStringLiteral("tableCount"));
  if (v.isUndefined() || v.isNull()) return kDefaultSetupTables;
  const double n = v.toDouble(-1);
  if (!v.isDouble() || n != std::floor(n) || n < 1 || n > kMaxSetupTables)
    fail(400, QStringLiteral("invalid_table_count"),
         QStringLiteral("Field \"tableCount\" must be a whole number from 1 to %1").arg(kMaxSetupTables));
  return int(n);
}

// Refuses nothing: true and the number 1 give true, anything else gives false, including an absent
// field or the text "true".
bool setupFlag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isBool() ? v.toBool() : (v.isDouble() && v.toDouble() == 1);
}

// The products of a set-up or completion body, all checked before anything
// is written.
QList<Api::SetupProduct> setupProducts(const QJsonObject& body, const QString& key) {
  const QJsonValue list = body.value(key);
  // An absent or null list is allowed and gives no products, so a set-up may come without a menu.
  if (!list.isUndefined() && !list.isNull() && !list.isArray())
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a list").arg(key));
  const QJsonArray items = list.toArray();
  if (items.size() > kMaxSetupProducts)
    fail(400, QStringLiteral("too_many"),
         QStringLiteral("Field \"%1\" holds more than %2 products").arg(key).arg(kMaxSetupProducts));
  QList<Api::SetupProduct> out;
  for (qsizetype i = 0; i < items.size(); ++i) {
    // The prefix for field names in refusals, such as "products[2].", so that the sender can see
    // which entry was wrong.
    const QString at = QStringLiteral("%1[%2].").arg(key).arg(i);
    if (!items[i].isObject())
      fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1[%2]\" must be an object").arg(key).arg(i));
    const QJsonObject o = items[i].toObject();
    Api::SetupProduct p;
    p.name = setupText(o, QStringLiteral("name"), at + "name", kMaxSetupName);
    if (p.name.isEmpty())
      fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1name\" is required").arg(at));
    // The category is looked for under "category_name", then under "category", and last falls back
    // to a fixed Thai name. So a product has a non-empty category name by the time addSetupMenu
    // looks it up.
    p.category = setupText(o, QStringLiteral("category_name"), at + "category_name", kMaxSetupName);
    if (p.category.isEmpty()) p.category = setupText(o, QStringLiteral("category"), at + "category", kMaxSetupName);
    if (p.category.isEmpty()) p.category = QStringLiteral("ทั่วไป");
    // A price that is left out becomes 0, for the special and jumbo prices as well.
    p.price = setupPrice(o, QStringLiteral("price"), at + "price").value_or(0);
    p.special = setupPrice(o, QStringLiteral("price_special"), at + "price_special").value_or(0);
    p.jumbo = setupPrice(o, QStringLiteral("price_jumbo"), at + "price_jumbo").value_or(0);
    // Checked so that a bad value is refused, but the result is not kept: a set-up product has no
    // cost price.
    setupPrice(o, QStringLiteral("cost_price"), at + "cost_price");
    p.imageUrl = setupText(o, QStringLiteral("image_url"), at + "image_url", kMaxSetupLink);
    p.imageName = setupText(o, QStringLiteral("image_name"), at + "image_name", kMaxSetupLink);
    const QJsonValue options = o.value(QStringLiteral("options"));
    if (!options.isUndefined() && !options.isNull() && !options.isArray())
      fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1options\" must be a list").arg(at));
    p.options = options.toArray();
    p.recommended = setupFlag(o, QStringLiteral("is_recommended"));
    out << p;
  }
  return out;
}

// The 2 is a least width: 1 gives "T-01", 12 gives "T-12" and 120 gives "T-120". setupTables
// compares this exact text to see whether a table exists, so changing the format would make a
// repeated set-up add its tables again.
QString setupTableLabel(int n) { return QStringLiteral("T-%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// --- the store's first menu and tables ---------------------------------------

void Api::addSetupMenu(const QString& brand, const QList<SetupProduct>& products) {
  // Adds the products that the store does not have yet. It opens no transaction itself; the set-up
  // routes call it inside theirs, so a product refused halfway does not leave the earlier ones
  // behind.
  Db& db = store_.db();
  for (const SetupProduct& p : products) {
    // Gives the id of the store's category for this name. It is needed first, since the same
    // product name in another category counts as another product.
    const QString category = productCategory(brand, QJsonObject{{"category_name", p.category}});
    // IS is used for the category because, unlike =, it also matches when both sides are NULL.
    // Retail products are left out, so one of the same name does not keep a food product from
    // being added.
    const bool known = !db.one(QStringLiteral("SELECT id FROM products WHERE brand_id = ? AND category_id IS ? AND "
                                              "name = ? AND (item_type IS NULL OR item_type <> 'retail')"),
                               {brand, category, p.name})
                            .isEmpty();
    // A known product is left exactly as it is, so a repeated set-up does not undo prices the
    // owner has changed since. Leaving here also spares it the limits below, which matters when
    // the store is full.
    if (known) continue;
    // The bounds of the menu screen's saves hold here too.
    requireProductTextsFit({p.name, p.imageUrl, p.imageName});
    requireOptionGroupsFit(p.options, QStringLiteral("options"));
    // Asked inside the loop because each insert takes up one place.
    requireStoreRoom(brand, StoreList::MenuProducts);
    // Read again for each product, so it takes in the row inserted just before. In an empty store
    // the products get 0, 1, 2 and so on, in the order of the list.
    const qint64 order =
        db.one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM products WHERE brand_id = ?"), {brand})
            .value("n")
            .toLongLong();
    // New products start as available food; the 1 among the placeholders is is_available. Missing
    // picture fields go in through orNull.
    db.run(QStringLiteral("INSERT INTO products(id, brand_id, category_id, name, price, price_special, price_jumbo, "
                          "image_url, image_name, options, is_available, is_recommended, item_type, sort_order, "
                          "created_at) VALUES(?,?,?,?,?,?,?,?,?,?,1,?,?,?,?)"),
           {setupRowId(), brand, category, p.name, p.price, p.special, p.jumbo, orNull(p.imageUrl), orNull(p.imageName),
            jsonText(p.options), p.recommended ? 1 : 0, QStringLiteral("food"), order, nowIso()});
  }
}

// Makes sure the tables T-01 up to count exist and, with shrink, removes set-up tables above
// count. Callers pass shrink while the set-up is not yet completed, so later runs can add tables
// but not take any away.
void Api::setupTables(const QString& brand, int count, bool shrink) {
  Db& db = store_.db();
  // The labels are read once and then looked up in memory. With a count of 3 and T-02 already
  // there, T-01 and T-03 are added.
  QSet<QString> labels;
  for (const QVariantMap& t : db.query(QStringLiteral("SELECT label FROM tables WHERE brand_id = ?"), {brand}))
    labels.insert(t.value("label").toString());
  const QString now = nowIso();
  for (int i = 1; i <= count; ++i) {
    const QString label = setupTableLabel(i);
    if (labels.contains(label)) continue;
    requireStoreRoom(brand, StoreList::Tables);
    // Each table gets its own random access token. sort_order starts at 0, so T-01 has 0 and T-10
    // has 9.
    db.run(QStringLiteral("INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, is_active, "
                          "sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
           {setupRowId(), brand, label, QStringLiteral("ทั่วไป"), 4, QStringLiteral("available"), auth::randomToken(18),
            1, i - 1, now});
  }
  if (!shrink) return;
  // Before the set-up is done the owner's count is the store's: set-up
  // tables above it that never had an order go.
  static const QRegularExpression kSetupLabel(QStringLiteral("^T-(\\d+)$"));
  for (const QVariantMap& t : db.query(QStringLiteral("SELECT id, label FROM tables WHERE brand_id = ?"), {brand})) {
    const QRegularExpressionMatch m = kSetupLabel.match(t.value("label").toString());
    // Tables with a label of the owner's own do not match the pattern and stay. With a count of
    // 10, T-12 is a candidate and T-10 is not. A number too large for an int reads as 0 and
    // therefore stays as well.
    if (!m.hasMatch() || m.captured(1).toInt() <= count) continue;
    const QString id = t.value("id").toString();
    // A table with an order is kept even above the count, because the order refers to it by id.
    if (!db.one(QStringLiteral("SELECT 1 AS x FROM orders WHERE table_id = ? LIMIT 1"), {id}).isEmpty()) continue;
    db.run(QStringLiteral("DELETE FROM tables WHERE id = ? AND brand_id = ?"), {id, brand});
  }
}

// Reads the flag that markSetupCompleted writes. A configuration without it, or with anything but
// a JSON true, counts as not completed.
bool Api::setupCompleted(const QString& brand) {
  const QVariantMap row = store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand});
  return parseObjectText(row.value("config").toString()).value("onboarding_completed").toBool();
}

// Loads the configuration, sets its keys and writes the whole text back, so the other settings are
// kept. An empty timezone leaves the stored one alone. Run it inside the caller's transaction, so
// the flag is not set for a set-up that failed.
void Api::markSetupCompleted(const QString& brand, const QString& timezone) {
  const QVariantMap row = store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand});
  QJsonObject config = parseObjectText(row.value("config").toString());
  config.insert(QStringLiteral("onboarding_completed"), true);
  if (!timezone.isEmpty()) config.insert(QStringLiteral("timezone"), timezone);
  store_.db().run(QStringLiteral("UPDATE brands SET config = ?, updated_at = ? WHERE id = ?"),
                  {jsonText(config), nowIso(), brand});
}

// The store a set-up or completion names: it must be the user's own, and a
// "x-brand-id" header must name the same one.
QString Api::ownedSetupBrand(const HttpRequest& req, const User& u, const QString& named) {
  const QString header = QString::fromUtf8(req.header("x-brand-id")).trimmed();
  if (!header.isEmpty() && !named.isEmpty() && header != named)
    fail(400, QStringLiteral("brand_mismatch"), QStringLiteral("The header and the body name different stores"));
  // Either source alone is enough. When both are given they are equal by this point, so it does
  // not matter which one is used.
  const QString brand = named.isEmpty() ? header : named;
  if (brand.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"brandId\" is required"));
  // Ownership is accepted from the store's owner_id or from the member role "owner". An unknown
  // store gets the same 403 as one that belongs to someone else.
  const QVariantMap owned = store_.db().one(QStringLiteral("SELECT owner_id FROM brands WHERE id = ?"), {brand});
  if (owned.isEmpty() || (owned.value("owner_id").toString() != u.id && roleIn(u.id, brand) != QLatin1String("owner")))
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store this user owns"));
  return brand;
}

// Makes the user's store, or updates the one they own already, and then adds its menu and tables.
// Unlike setupInitial it finds the store by its owner instead of by an id in the body.
HttpResponse Api::setupBrand(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  // The user id in the body is optional and serves as a cross-check; the signed-in user is the one
  // that counts.
  const QString given = text(body, QStringLiteral("userId"));
  if (!given.isEmpty() && given != u.id) fail(403, QStringLiteral("forbidden"), QStringLiteral("Not this user"));
  const QString shopName = setupText(body, QStringLiteral("shopName"), QStringLiteral("shopName"), kMaxSetupName);
  if (shopName.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"shopName\" is required"));
  const QString shopPhone = setupText(body, QStringLiteral("shopPhone"), QStringLiteral("shopPhone"), kMaxSetupPhone);
  const int tables = setupTableCount(body);
  // Parsed before the transaction opens, so a bad product is refused before the store is touched.
  const QList<SetupProduct> products = setupProducts(body, QStringLiteral("products"));
  Transaction tx(store_.db());
  // One own shop per owner: a repeated set-up updates it.
  const QVariantMap own = store_.db().one(
      QStringLiteral("SELECT id, record FROM brands WHERE owner_id = ? ORDER BY created_at LIMIT 1"), {u.id});
  // Empty when the user owns no store yet, and that is what makes this a creation. With no store,
  // any "x-brand-id" header is refused below, as it cannot match.
  QString brandId = own.value("id").toString();
  const QString header = QString::fromUtf8(req.header("x-brand-id")).trimmed();
  if (!header.isEmpty() && header != brandId)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store this user owns"));
  const bool created = brandId.isEmpty();
  const QString now = nowIso();
  if (!created) {
    // The stored record is loaded and only its phone replaced, so its other fields survive a
    // repeated set-up.
    QJsonObject record = QJsonDocument::fromJson(own.value("record").toString().toUtf8()).object();
    record.insert("phone", shopPhone);
    store_.db().run(QStringLiteral("UPDATE brands SET name = ?, record = ?, updated_at = ? WHERE id = ?"),
                    {shopName, jsonText(record), now, brandId});
  } else {
    brandId = setupRowId();
    const QJsonObject record{{"phone", shopPhone}, {"currency", "THB"}};
    // A new store starts with the set-up flag false, so setupCompleted below reads the same for it
    // as for a store whose set-up was left halfway.
    const QJsonObject config{{"onboarding_completed", false}, {"vat_mode", "none"}, {"vat_rate", 7}};
    store_.db().run(QStringLiteral("INSERT INTO brands(id, owner_id, name, record, config, created_at, updated_at) "
                                   "VALUES(?,?,?,?,?,?,?)"),
                    {brandId, u.id, shopName, jsonText(record), jsonText(config), now, now});
    // The owner also gets a member row with the role "owner" and the permission "*", in the same
    // transaction as the store.
    store_.db().run(QStringLiteral("INSERT INTO brand_members(brand_id, user_id, role, permissions) VALUES(?,?,?,?)"),
                    {brandId, u.id, QStringLiteral("owner"), QStringLiteral("[\"*\"]")});
  }
  // Read before markSetupCompleted below. Read after it, the flag would be true and a first set-up
  // could no longer remove surplus tables.
  const bool done = setupCompleted(brandId);
  addSetupMenu(brandId, products);
  setupTables(brandId, tables, !done);
  // The sign-in page's shop step makes the store with an empty menu before
  // the first-store set-up; the set-up's own save or skip (the store exists
  // by then, or it brings a menu) is what completes it.
  if (!created || !products.isEmpty()) markSetupCompleted(brandId, {});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"brandId", brandId}});
}

// Sets up a store that already exists and is named by the body or the header. It goes through the
// same menu and table steps as setupBrand, but leaves the store's name and record alone and marks
// the set-up as completed in every case, even with no products.
HttpResponse Api::setupInitial(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = ownedSetupBrand(req, u, idText(body, QStringLiteral("brandId")));
  const int tables = setupTableCount(body);
  const QList<SetupProduct> products = setupProducts(body, QStringLiteral("products"));
  Transaction tx(store_.db());
  const bool done = setupCompleted(brand);
  addSetupMenu(brand, products);
  setupTables(brand, tables, !done);
  markSetupCompleted(brand, {});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"brandId", brand}});
}

// --- templates ---------------------------------------------------------------

void Api::ensureTemplateTables() {
  // Spares later calls the schema and count queries. The flag is set at the very end, so a call
  // that failed on the way is tried again by the next one.
  if (templatesReady_) return;
  Db& db = store_.db();
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS master_store_types (id INTEGER PRIMARY KEY, name TEXT, icon_url TEXT, "
      "description TEXT, sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1);"
      "CREATE TABLE IF NOT EXISTS master_products (id INTEGER PRIMARY KEY, store_type_id INTEGER, name TEXT, "
      "category_name TEXT, price REAL, cost_price REAL, image_url TEXT, is_recommended INTEGER NOT NULL DEFAULT 0, "
      "sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1);"
      "CREATE TABLE IF NOT EXISTS master_banners (id INTEGER PRIMARY KEY, store_type_id INTEGER, title TEXT, "
      "image_url TEXT, sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1);"
      "CREATE TABLE IF NOT EXISTS categoriesphotoadmin (id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TABLE IF NOT EXISTS images (id INTEGER PRIMARY KEY, category_id INTEGER, name TEXT, price REAL, "
      "url TEXT);"));
  // The seed runs when there are no store types. The five tables are filled in one transaction, so
  // a filled type table means the others were seeded too, and rows changed since then are not
  // overwritten on a later start.
  if (db.one(QStringLiteral("SELECT COUNT(*) AS n FROM master_store_types")).value("n").toLongLong() == 0) {
    Transaction tx(db);
    // These ids run on across store types instead of starting again for each: if the first type
    // has 3 products, the second type's first product gets id 4.
    int productId = 0, bannerId = 0;
    for (const templates::StoreType& t : templates::storeTypes()) {
      db.run(QStringLiteral("INSERT INTO master_store_types(id, name, icon_url, sort_order, is_active) "
                            "VALUES(?,?,?,?,1)"),
             {t.id, QString::fromUtf8(t.name), templates::typeIconPath(t), t.id});
      // The index serves as sort_order and also chooses the picture path, so position and picture
      // stay matched.
      for (int i = 0; i < int(t.products.size()); ++i) {
        const templates::Product& p = t.products[size_t(i)];
        // The cost price is worked out as 40 percent of the price, rounded to two decimals: 59
        // gives 2360 / 100 = 23.6, and 49.99 gives 1999.6, rounded to 2000, so 20.
        db.run(QStringLiteral("INSERT INTO master_products(id, store_type_id, name, category_name, price, cost_price, "
                              "image_url, is_recommended, sort_order, is_active) VALUES(?,?,?,?,?,?,?,?,?,1)"),
               {++productId, t.id, QString::fromUtf8(p.name), QString::fromUtf8(p.category), p.price,
                std::round(p.price * 40) / 100, templates::productPicturePath(t, i), p.recommended ? 1 : 0, i});
      }
      for (int i = 0; i < int(t.banners.size()); ++i)
        db.run(
            QStringLiteral("INSERT INTO master_banners(id, store_type_id, title, image_url, sort_order, is_active) "
                           "VALUES(?,?,?,?,?,1)"),
            {++bannerId, t.id, QString::fromUtf8(t.banners[size_t(i)].title), templates::bannerPicturePath(t, i), i});
    }
    for (const templates::PhotoCategory& c : templates::photoCategories())
      db.run(QStringLiteral("INSERT INTO categoriesphotoadmin(id, name) VALUES(?,?)"),
             {c.id, QString::fromUtf8(c.name)});
    // A category id of 0 or less and a negative price stand for "none" in the built-in list and
    // are stored as NULL. A price of 0 is kept as a real price.
    for (const templates::Photo& p : templates::photos())
      db.run(QStringLiteral("INSERT INTO images(id, category_id, name, price, url) VALUES(?,?,?,?,?)"),
             {p.id, p.categoryId > 0 ? QVariant(p.categoryId) : QVariant(), QString::fromUtf8(p.name),
              p.price < 0 ? QVariant() : QVariant(p.price), templates::photoPath(p)});
    tx.commit();
  }
  templatesReady_ = true;
}

namespace {

// A template row as the hosted tables give it: flags as booleans.
QJsonObject templateRow(const QVariantMap& row) {
  // The flags are stored as 0 or 1. A flag is converted only when the row has that column, so
  // photo rows do not gain flags they lack.
  QJsonObject o = rowToJson(row);
  for (const char* flag : {"is_active", "is_recommended"})
    if (o.contains(QLatin1String(flag))) o.insert(QLatin1String(flag), o.value(QLatin1String(flag)).toInt() == 1);
  return o;
}

}  // namespace

// Reads a template table as JSON rows. The table name and the order go into the SQL text as they
// are, so callers must pass fixed names and not text from a request. activeOnly needs a table with
// an is_active column.
QJsonArray Api::templateRows(const QString& table, bool activeOnly, const QString& orderBy) {
  QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
  if (activeOnly) sql += QStringLiteral(" WHERE is_active = 1");
  sql += QStringLiteral(" ORDER BY ") + orderBy;
  QJsonArray out;
  for (const QVariantMap& r : store_.db().query(sql)) out.append(templateRow(r));
  return out;
}

HttpResponse Api::onboardingTemplates(const HttpRequest&) {
  // Admin switch "templates-down on": the fallback to the hosted tables shows.
  if (store_.setting(QStringLiteral("templates_down")) == QLatin1String("1"))
    fail(500, QStringLiteral("templates_unavailable"), QStringLiteral("Templates are switched off on this server"));
  ensureTemplateTables();
  // Sends the three lists in one answer, with inactive rows left out. Products and banners are
  // ordered by store type first, so those of one type stand together.
  return HttpResponse::json(
      200,
      QJsonObject{
          {"success", true},
          {"store_types", templateRows(QStringLiteral("master_store_types"), true, QStringLiteral("sort_order, id"))},
          {"products",
           templateRows(QStringLiteral("master_products"), true, QStringLiteral("store_type_id, sort_order, id"))},
          {"banners",
           templateRows(QStringLiteral("master_banners"), true, QStringLiteral("store_type_id, sort_order, id"))}});
}

// Finishes the set-up of an existing store with the products and banners chosen from the
// templates. It does what setupInitial does and also adds banners and stores the timezone.
HttpResponse Api::onboardingComplete(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = ownedSetupBrand(req, u, idText(body, QStringLiteral("brandId")));
  const int tables = setupTableCount(body);
  const QList<SetupProduct> products = setupProducts(body, QStringLiteral("selectedProducts"));
  const QString timezone = setupText(body, QStringLiteral("timezone"), QStringLiteral("timezone"), 64);
  // The banners in their order, the main one first.
  QStringList banners;
  const QString main =
      setupText(body, QStringLiteral("selectedBannerUrl"), QStringLiteral("selectedBannerUrl"), kMaxSetupLink);
  if (!main.isEmpty()) banners << main;
  const QJsonArray links = array(body, QStringLiteral("selectedBannerUrls"));
  // The limit covers the list alone; the main link comes on top of it.
  if (links.size() > kMaxSetupBanners)
    fail(400, QStringLiteral("too_many"),
         QStringLiteral("Field \"selectedBannerUrls\" holds more than %1 links").arg(kMaxSetupBanners));
  for (qsizetype i = 0; i < links.size(); ++i) {
    const QString field = QStringLiteral("selectedBannerUrls[%1]").arg(i);
    if (!links[i].isString())
      fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be text").arg(field));
    const QString link = links[i].toString().trimmed();
    if (link.size() > kMaxSetupLink)
      fail(400, QStringLiteral("too_long"), QStringLiteral("Field \"%1\" is too long").arg(field));
    // Blank links are dropped and repeats are kept once, at their first place: with B as the main
    // link, the list A, B, A gives B, A.
    if (!link.isEmpty() && !banners.contains(link)) banners << link;
  }
  Db& db = store_.db();
  ensurePromotionTables(db);
  // Template banners keep their title when the link is one of the templates'
  // (their tables are seeded in a transaction of their own, so before this one).
  ensureTemplateTables();
  Transaction tx(db);
  const bool done = setupCompleted(brand);
  addSetupMenu(brand, products);
  setupTables(brand, tables, !done);
  // New banners go after the last one. The counter moves on when a banner is inserted, so links
  // that are skipped leave no gap: after a highest position of 4 the new ones get 5, 6 and so on.
  qint64 order =
      db.one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM banners WHERE brand_id = ?"), {brand})
          .value("n")
          .toLongLong();
  for (const QString& link : banners) {
    if (!db.one(QStringLiteral("SELECT 1 AS x FROM banners WHERE brand_id = ? AND image_name = ?"), {brand, link})
             .isEmpty())
      continue;
    requireStoreRoom(brand, StoreList::Banners);
    // A link that matches no template picture finds no row, so the banner has no title.
    const QString title = db.one(QStringLiteral("SELECT title FROM master_banners WHERE image_url = ? LIMIT 1"), {link})
                              .value("title")
                              .toString();
    const QString now = nowIso();
    // The chosen link is stored in image_name, the column the duplicate check above compares;
    // link_url stays empty.
    db.run(QStringLiteral("INSERT INTO banners(id, brand_id, image_name, title, link_url, sort_order, is_active, "
                          "created_at, updated_at) VALUES(?,?,?,?,'',?,1,?,?)"),
           {setupRowId(), brand, link, title, order++, now, now});
  }
  // Also runs for a store that was already completed, so a repeated request can still change the
  // timezone.
  markSetupCompleted(brand, timezone);
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"brandId", brand}});
}

// --- the hosted backend's template tables ------------------------------------

namespace {

// A table that hostedRest may serve. The columns are the ones a request may order by, not the ones
// returned: image_url is part of the answer but cannot be used for ordering. hasActive says
// whether the is_active filter is accepted.
struct HostedTable {
  const char* name;
  bool hasActive;
  QStringList columns;
};

// Finds a table by its exact name and gives nullptr for any other, which keeps the rest of the
// database out of reach of this route. The pointer refers to a static array and stays valid.
const HostedTable* hostedTable(const QString& name) {
  static const HostedTable kTables[] = {
      {"master_store_types", true, {"id", "name", "icon_url", "sort_order", "is_active"}},
      {"master_products",
       true,
       {"id", "store_type_id", "name", "category_name", "price", "cost_price", "sort_order", "is_active"}},
      {"master_banners", true, {"id", "store_type_id", "title", "sort_order", "is_active"}},
      {"categoriesphotoadmin", false, {"id", "name"}},
      {"images", false, {"id", "category_id", "name", "price"}},
  };
  for (const HostedTable& t : kTables)
    if (name == QLatin1String(t.name)) return &t;
  return nullptr;
}

[[noreturn]] void hostedFail(int status, const QString& message) { fail(status, QStringLiteral("PGRST100"), message); }

}  // namespace

// Answers template rows in the manner of the hosted REST interface, for the few query forms
// handled below. There is no user sign-in here: the "apikey" header must hold a valid key and the
// bearer token must be that same key.
HttpResponse Api::hostedRest(const HttpRequest& req) {
  const QString key = QString::fromLatin1(req.header("apikey"));
  if (!validApiKey(key) || bearer(req) != key)
    fail(401, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key"));
  const QString name = req.path.mid(QStringLiteral("/rest/v1/").size());
  const HostedTable* table = hostedTable(name);
  if (!table) fail(404, QStringLiteral("PGRST205"), QStringLiteral("No such table"));
  ensureTemplateTables();
  bool embed = false, activeOnly = false;
  QString orderBy = QStringLiteral("id");
  // Each parameter must be one that is handled here. Anything else is refused instead of ignored,
  // so a caller does not take unfiltered rows for filtered ones.
  for (const auto& [k, v] : req.query.queryItems(QUrl::FullyDecoded)) {
    if (k == QLatin1String("select")) {
      if (v == QLatin1String("*")) continue;
      if (name == QLatin1String("images") && v == QLatin1String("*,categoriesphotoadmin(name)")) {
        embed = true;
        continue;
      }
      hostedFail(400, QStringLiteral("select: only * is served here"));
    }
    // For a table without the column the condition fails, and the parameter ends at the refusal at
    // the bottom of the loop.
    if (k == QLatin1String("is_active") && table->hasActive) {
      if (v == QLatin1String("eq.true") || v == QLatin1String("eq.false")) {
        activeOnly = v == QLatin1String("eq.true");
        if (!activeOnly) hostedFail(400, QStringLiteral("is_active: only eq.true is served here"));
        continue;
      }
      hostedFail(400, QStringLiteral("is_active: expected eq.true"));
    }
    if (k == QLatin1String("order")) {
      // "price.desc" splits into two parts and becomes "price DESC". "price" alone has one part
      // and "price.desc.nullslast" has three, so both are refused.
      const QStringList parts = v.split(QLatin1Char('.'));
      if (parts.size() != 2 || !table->columns.contains(parts[0]) ||
          (parts[1] != QLatin1String("asc") && parts[1] != QLatin1String("desc")))
        hostedFail(400, QStringLiteral("order: expected COLUMN.asc or COLUMN.desc"));
      // The column comes from the table's own list, never from the request.
      orderBy = table->columns.at(table->columns.indexOf(parts[0])) +
                (parts[1] == QLatin1String("desc") ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
      continue;
    }
    hostedFail(400, QStringLiteral("Unknown query parameter: %1").arg(k.left(60)));
  }
  // The added id decides between rows that are equal in the requested column, so the same request
  // gives the same order.
  QJsonArray rows = templateRows(QString::fromLatin1(table->name), activeOnly, orderBy + QStringLiteral(", id"));
  if (embed) {
    // The category names are read once into a map, instead of one query for each image.
    QHash<qint64, QString> names;
    for (const QVariantMap& c : store_.db().query(QStringLiteral("SELECT id, name FROM categoriesphotoadmin")))
      names.insert(c.value("id").toLongLong(), c.value("name").toString());
    // r refers to the element inside the array, while o is a copy. The assignment at the end of
    // the loop is what puts the changed row back.
    for (QJsonValueRef r : rows) {
      QJsonObject o = r.toObject();
      const QJsonValue c = o.value(QStringLiteral("category_id"));
      // An image without a category, or with one that is not in the table, gets null here;
      // otherwise it gets an object holding the category's name.
      o.insert(QStringLiteral("categoriesphotoadmin"),
               c.isDouble() && names.contains(qint64(c.toDouble()))
                   ? QJsonValue(QJsonObject{{"name", names.value(qint64(c.toDouble()))}})
                   : QJsonValue(QJsonValue::Null));
      r = o;
    }
  }
  // The body is the bare array of rows, without the "success" wrapper that the other routes of
  // this file use.
  HttpResponse resp;
  resp.status = 200;
  resp.body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
  return resp;
}

}  // namespace qvs
