// The store's retail (barcode) goods and the maker's central catalogue:
// GET/POST "/master-products" (list, create, update by id, reorder),
// DELETE "/master-products/<id>", GET/PATCH "/admin/products". The store's
// goods need its owner or the "main_product" permission, reads included.
// The central catalogue is readable by any signed-in user; its import
// counter counts each entry once per store.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <optional>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "demo_retail.h"
#include "keyed_writes.h"
#include "json_rows.h"
#include "store.h"

namespace qvs {

namespace {

// Text limits count UTF-16 units after trimming, so a character outside the basic plane, such as
// an emoji, counts as two.
constexpr qsizetype kRetailMaxName = 200;
constexpr qsizetype kRetailMaxBarcode = 64;
constexpr qsizetype kRetailMaxSku = 200;
constexpr qsizetype kRetailMaxText = 2000;
// Shared by prices and stock counts; the limit itself is still accepted, on either side of zero.
constexpr double kMaxRetailAmount = 10'000'000;
constexpr qint64 kRetailMaxSortOrder = 1000000;
// Counts the entries as sent, before blanks and duplicates are passed over. The refusal text
// repeats the number, so the two change together.
constexpr qsizetype kRetailMaxImportIds = 500;
const QString kRetailPermission = QStringLiteral("main_product");

// Trimming comes before both checks: a required field of spaces alone is missing, and outer spaces
// do not count towards max. As in the other readers here, the code relies on fail not returning.
QString retailText(const QJsonObject& o, const QString& key, qsizetype max, bool required = false) {
  const QString t = text(o, key, required).trimmed();
  if (required && t.isEmpty()) fail(400, QStringLiteral("missing_field"), key + QStringLiteral(" is required"));
  if (t.size() > max) fail(400, QStringLiteral("too_long"), key + QStringLiteral(" is too long"));
  return t;
}

// Printable characters only: a barcode is what a scanner types.
QString retailBarcode(const QJsonObject& o) {
  // An empty barcode passes, since the loop has nothing to test. The test runs per UTF-16 unit, so
  // inner spaces pass, while control characters and both halves of a surrogate pair do not.
  const QString b = retailText(o, QStringLiteral("barcode"), kRetailMaxBarcode);
  for (const QChar c : b)
    if (!c.isPrint())
      fail(400, QStringLiteral("invalid_barcode"), QStringLiteral("barcode holds a character that is not printable"));
  return b;
}

// A price in baht: a finite number (or numeric text) of at most ten million
// either way; absent or null give the fallback (none: null).
std::optional<double> retailAmount(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  // No value is kept apart from zero so that the caller can choose: a missing price becomes 0, a
  // missing cost stays null.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  double d = 0;
  if (v.isDouble()) {
    d = v.toDouble();
  } else if (v.isString()) {
    bool ok = false;
    d = v.toString().trimmed().toDouble(&ok);
    if (!ok) fail(400, QStringLiteral("invalid_amount"), key + QStringLiteral(" must be a number"));
  } else {
    fail(400, QStringLiteral("invalid_amount"), key + QStringLiteral(" must be a number"));
  }
  // The text forms "inf" and "nan" parse as numbers, and a NaN would slip through the size
  // comparison alone, hence the finite test. Negative amounts are accepted.
  if (!std::isfinite(d) || std::fabs(d) > kMaxRetailAmount)
    fail(400, QStringLiteral("invalid_amount"), key + QStringLiteral(" is out of range"));
  return d;
}

// A whole stock count; absent or null give 0.
qint64 retailStock(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("stock"));
  if (v.isUndefined() || v.isNull()) return 0;
  double d = 0;
  bool ok = v.isDouble();
  if (ok) d = v.toDouble();
  if (v.isString()) d = v.toString().trimmed().toDouble(&ok);
  // The finite test is needed because infinity equals its own floor. Text and numbers follow the
  // same rule: "1e3" gives 1000, -4 is accepted, 2.5 and true are refused.
  if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > kMaxRetailAmount)
    fail(400, QStringLiteral("invalid_stock"), QStringLiteral("stock must be a whole number"));
  return qint64(d);
}

// No value means that the caller decides: a new product goes to the end of the list, an edited one
// keeps its place.
std::optional<qint64> retailSortOrder(const QJsonObject& body) {
  const QJsonValue v = body.value(QStringLiteral("sort_order"));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  // Anything but a JSON number is refused here, numeric text included, unlike in the price and
  // stock readers.
  const double n = v.toDouble(-1);
  if (!v.isDouble() || n != std::floor(n) || n < 0 || n > kRetailMaxSortOrder)
    fail(400, QStringLiteral("invalid_sort_order"), QStringLiteral("sort_order must be a whole number from 0"));
  return qint64(n);
}

// Turns a row read with kRetailColumns into the client's form: the stored 0 or 1 of is_available
// leaves as the boolean is_active. The list query in retailGoodsAnswer builds the same fields in
// SQL, so a change to one belongs in the other too.
QJsonObject retailJson(const QVariantMap& r) {
  QJsonObject o = rowToJson(r);
  o.insert(QStringLiteral("is_active"), r.value("is_available").toInt() != 0);
  o.remove(QStringLiteral("is_available"));
  // The stored stock may hold a fraction. Halves round away from zero, so 2.5 is shown as 3, in
  // line with ROUND in the list query.
  o.insert(QStringLiteral("stock"), qint64(std::llround(r.value("stock").toDouble())));
  return o;
}

// Expects products as p and a left join of retail_details as d. A product without a details row
// still appears, with stock 0 and null cost and description.
const QString kRetailColumns = QStringLiteral(
    "p.id, p.name, p.barcode, p.sku, p.price, d.cost_price, COALESCE(d.stock, 0) AS stock, d.description, "
    "p.category_id, p.image_url, p.is_available, p.sort_order, p.created_at");

}  // namespace

// A delete leaves before the body is parsed, because it finds its store from the product itself.
// For the rest, the store is settled and the permission checked before the body is acted on.
HttpResponse Api::masterProducts(const HttpRequest& req) {
  if (req.method == "DELETE") return deleteMasterProduct(req);
  const User u = requireUser(req);
  const QJsonObject body = req.method == "GET" ? QJsonObject() : parseObject(req.body);
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, kRetailPermission);
  demo::retailSchema(store_.db());
  const QJsonObject config = parseObjectText(
      store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  const QJsonValue listed = config.value(QStringLiteral("master_categories"));
  // A config without a proper list counts as having no categories, so a save that names a
  // category_id is then refused.
  const QJsonArray categories = listed.isArray() ? listed.toArray() : QJsonArray();
  // The mere presence of the key selects this branch, so a body with an unknown action is refused
  // and never taken for a save.
  if (body.contains(QStringLiteral("action"))) {
    if (text(body, QStringLiteral("action")) != QLatin1String("reorder"))
      fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown action"));
    return reorderProducts(brand, body, true);
  }
  return saveMasterProduct(u, brand, req, body, categories);
}

// The store's goods and their categories (a load: built on a worker,
// load_api.cpp), as retailJson gives each.
HttpResponse Api::retailGoodsAnswer(Db& db, const QString& brand) {
  // No user or permission is checked in here; the caller must have done that for this brand.
  const QJsonObject config = parseObjectText(
      db.one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  const QJsonValue listed = config.value(QStringLiteral("master_categories"));
  // Rows are appended as JSON text straight after this bracket; the closing one is added when the
  // body is put together.
  QByteArray products("[");
  // is_available is renamed in the query and marked as Bool so that it leaves as true or false,
  // and stock is rounded to an integer. Equal sort orders fall back to the name.
  json::rows(products, db,
             QStringLiteral("SELECT p.id, p.name, p.barcode, p.sku, p.price, d.cost_price, "
                            "CAST(ROUND(COALESCE(d.stock, 0)) AS INTEGER) AS stock, d.description, p.category_id, "
                            "p.image_url, p.is_available AS is_active, p.sort_order, p.created_at FROM products p "
                            "LEFT JOIN retail_details d ON d.product_id = p.id WHERE p.brand_id = ? AND "
                            "p.item_type = 'retail' ORDER BY p.sort_order, p.name"),
             {brand}, {{"is_active", json::Column::Bool}});
  HttpResponse r;
  // The values are ready-made JSON text, which is why true is given as a string and the categories
  // are serialised first.
  r.body = json::object(
      {{"success", "true"},
       {"categories", QJsonDocument(listed.isArray() ? listed.toArray() : QJsonArray()).toJson(QJsonDocument::Compact)},
       {"products", products + ']'}});
  return r;
}

// Creates a product when the body has no id, else edits that one. A repeated request is answered
// first, then the fields are checked, and only then does the transaction open, so a refused field
// leaves nothing written.
HttpResponse Api::saveMasterProduct(const User& u, const QString& brand, const HttpRequest& req,
                                    const QJsonObject& body, const QJsonArray& categories) {
  const QString id = idText(body, QStringLiteral("id"));
  const keyed::Write write = keyed::of(req, brand, u.id);
  Db& db = store_.db();
  // Reads the product back instead of echoing the body, so the client sees what is stored; after
  // an edit that is the kept stock, not the one sent. It serves both fresh saves and repeated
  // ones.
  const auto answer = [&db, &brand](const QString& productId) {
    const QVariantMap row = db.one(QStringLiteral("SELECT %1 FROM products p LEFT JOIN retail_details d ON "
                                                  "d.product_id = p.id WHERE p.id = ? AND p.brand_id = ? AND "
                                                  "p.item_type = 'retail'")
                                       .arg(kRetailColumns),
                                   {productId, brand});
    // A repeated save may name a product deleted in the meantime.
    if (row.isEmpty()) keyed::recordGone();
    const QJsonObject product = retailJson(row);
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", product}, {"product", product}});
  };
  // A save sent again after its answer was lost gets the product as it is.
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) return answer(first->records.value(0));
  // An id of another store, or of a product that is not retail, gets the same 404 as an unknown
  // one.
  if (!id.isEmpty() &&
      db.one(QStringLiteral("SELECT id FROM products WHERE id = ? AND brand_id = ? AND item_type = 'retail'"),
             {id, brand})
          .isEmpty())
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product in this store"));

  const QString categoryId = idText(body, QStringLiteral("category_id"));
  if (!categoryId.isEmpty()) {
    bool known = false;
    // Category ids in the config may be numbers or text; both are compared as text, so 7 matches
    // "7".
    for (const QJsonValue& c : categories)
      if (c.toObject().value(QStringLiteral("id")).toVariant().toString() == categoryId) known = true;
    if (!known)
      fail(400, QStringLiteral("unknown_category"), QStringLiteral("category_id: no such category in this store"));
  }
  const QString name = retailText(body, QStringLiteral("name"), kRetailMaxName, true);
  const QString barcode = retailBarcode(body);
  const QString sku = retailText(body, QStringLiteral("sku"), kRetailMaxSku);
  const QString image = retailText(body, QStringLiteral("image_url"), kRetailMaxText);
  const QString description = retailText(body, QStringLiteral("description"), kRetailMaxText);
  const double price = retailAmount(body, QStringLiteral("price")).value_or(0);
  const std::optional<double> cost = retailAmount(body, QStringLiteral("cost_price"));
  // Checked on edits too, although only a new product stores it: a bad stock value refuses the
  // edit.
  const qint64 stock = retailStock(body);
  const QJsonValue active = body.value(QStringLiteral("is_active"));
  if (!active.isUndefined() && !active.isNull() && !active.isBool())
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("is_active must be true or false"));
  requireProductTextsFit({name, barcode, sku, image, description});
  // A product may keep its own barcode, as its id is left out of the search; for a new one the id
  // is empty and excludes nothing. The search covers products of every item type in the store.
  // Products without a barcode never clash.
  if (!barcode.isEmpty() &&
      !db.one(QStringLiteral("SELECT id FROM products WHERE brand_id = ? AND barcode = ? AND id <> ?"),
              {brand, barcode, id})
           .isEmpty())
    fail(409, QStringLiteral("duplicate_barcode"), QStringLiteral("barcode: another product of this store has it"));

  // Blank optional texts are stored as NULL, not as empty strings.
  const QVariant none{QMetaType::fromType<QString>()};
  const auto orNone = [&](const QString& s) { return s.isEmpty() ? none : QVariant(s); };
  // An unknown cost is stored as NULL, which keeps it apart from a cost of 0.
  const QVariant costValue = cost ? QVariant(*cost) : QVariant(QMetaType::fromType<double>());
  // The product, its details and the remembered answer are committed together.
  Transaction tx(db);
  QString saved = id;
  if (id.isEmpty()) {
    // Only a new product needs room, so a full store can still edit its goods.
    requireStoreRoom(brand, StoreList::RetailProducts);
    // One past the highest order in use: 0, 1 and 4 give 5, and a store without retail goods
    // starts at 0. Gaps are not filled.
    qint64 order = db.one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM products "
                                         "WHERE brand_id = ? AND item_type = 'retail'"),
                          {brand})
                       .value("n")
                       .toLongLong();
    if (const std::optional<qint64> given = retailSortOrder(body)) order = *given;
    saved = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Only an explicit false creates the product as unavailable; an absent or null is_active makes
    // it available.
    db.run(
        QStringLiteral("INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, image_url, "
                       "options, is_available, item_type, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {saved, brand, orNone(categoryId), orNone(barcode), orNone(sku), name, price, orNone(image),
         QStringLiteral("[]"), active.isBool() && !active.toBool() ? 0 : 1, QStringLiteral("retail"), order, nowIso()});
    db.run(QStringLiteral("INSERT INTO retail_details(product_id, cost_price, stock, description) VALUES(?,?,?,?)"),
           {saved, costValue, stock, orNone(description)});
  } else {
    // Stock is kept by goods-in and adjustments: an edit leaves it alone.
    QString set = QStringLiteral("category_id = ?, barcode = ?, sku = ?, name = ?, price = ?, image_url = ?");
    // An edit writes all of these columns every time: a blank text clears its column and a missing
    // price becomes 0. Only is_active and sort_order keep their stored value when left out. Each
    // value must be appended in the order of its placeholder, with id and brand last.
    QVariantList values{orNone(categoryId), orNone(barcode), orNone(sku), name, price, orNone(image)};
    if (active.isBool()) {
      set += QStringLiteral(", is_available = ?");
      values << (active.toBool() ? 1 : 0);
    }
    if (const std::optional<qint64> given = retailSortOrder(body)) {
      set += QStringLiteral(", sort_order = ?");
      values << *given;
    }
    db.run(QStringLiteral("UPDATE products SET %1 WHERE id = ? AND brand_id = ?").arg(set),
           values + QVariantList{id, brand});
    // The product may have no details row yet, and the update below would then change nothing. An
    // existing row is ignored by the insert, so its stock stays.
    db.run(QStringLiteral("INSERT OR IGNORE INTO retail_details(product_id, stock) VALUES(?, 0)"), {id});
    db.run(QStringLiteral("UPDATE retail_details SET cost_price = ?, description = ? WHERE product_id = ?"),
           {costValue, orNone(description), id});
  }
  // Built before the commit, because the remembered record needs the answer and must be stored in
  // the same transaction as the product.
  HttpResponse out = answer(saved);
  keyed::remember(db, write, out, {saved});
  tx.commit();
  return out;
}

HttpResponse Api::deleteMasterProduct(const HttpRequest& req) {
  const User u = requireUser(req);
  // Decoding comes before the slash test, so an encoded "%2F" is refused as well.
  const QString id = QUrl::fromPercentEncoding(req.path.mid(QStringLiteral("/api/master-products/").size()).toUtf8());
  if (id.trimmed().isEmpty() || id.contains(QLatin1Char('/')))
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product"));
  // The request need not name a store; if it does, the name must agree with the product's own
  // store below.
  const QString given = scopeBrand(req, u, {}, false);
  const QVariantMap row =
      store_.db().one(QStringLiteral("SELECT brand_id FROM products WHERE id = ? AND item_type = 'retail'"), {id});
  const QString brand = row.value("brand_id").toString();
  // Another store's product is as unknown as a missing one.
  if (row.isEmpty() || (!given.isEmpty() && given != brand) || !isMember(u.id, brand))
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product in this store"));
  // Comes after the membership test, so only a member learns that the product exists but is out of
  // reach.
  requirePermission(u, brand, kRetailPermission);
  demo::retailSchema(store_.db());
  // The product and its details row go in one transaction, so neither is left without the other.
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("DELETE FROM retail_details WHERE product_id = ?"), {id});
  store_.db().run(QStringLiteral("DELETE FROM products WHERE id = ? AND brand_id = ?"), {id, brand});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// GET answers without settling a store or checking a permission; what follows it needs both, since
// each import is recorded for a store.
HttpResponse Api::adminProducts(const HttpRequest& req) {
  const User u = requireUser(req);
  Db& db = store_.db();
  demo::retailSchema(db);
  if (req.method == "GET") {
    QJsonArray products;
    // The id settles the order of entries that share a position.
    for (const QVariantMap& r : db.query(QStringLiteral(
             "SELECT id, name, barcode, sku, description, image_url, price, cost_price, is_pack FROM admin_products "
             "ORDER BY position, id"))) {
      QJsonObject o = rowToJson(r);
      o.insert(QStringLiteral("is_pack"), r.value("is_pack").toInt() != 0);
      products.append(o);
    }
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"products", products}});
  }
  // PATCH: the import counter, once per store and entry.
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, kRetailPermission);
  if (text(body, QStringLiteral("action")) != QLatin1String("increment_import"))
    fail(400, QStringLiteral("unknown_action"), QStringLiteral("action: expected increment_import"));
  const QJsonValue list = body.value(QStringLiteral("product_ids"));
  if (!list.isArray()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("product_ids must be a list"));
  const QJsonArray ids = list.toArray();
  if (ids.size() > kRetailMaxImportIds)
    fail(400, QStringLiteral("too_many_items"), QStringLiteral("product_ids: at most 500 at once"));
  // Every id is read before the transaction opens, so one malformed entry refuses the whole
  // request with nothing counted.
  QStringList named;
  for (const QJsonValue& v : ids) named << idText(v, QStringLiteral("product_ids"));
  Transaction tx(db);
  int counted = 0;
  for (const QString& id : named) {
    if (id.isEmpty()) continue;
    if (db.one(QStringLiteral("SELECT id FROM admin_products WHERE id = ?"), {id}).isEmpty()) continue;
    // No inserted row means this store's import was counted before, and the counter is left alone.
    // With a known and b unknown, the list a, a, b on a first import raises a's counter once and
    // gives counted 1.
    if (db.run(QStringLiteral("INSERT OR IGNORE INTO admin_product_imports(brand_id, product_id, created_at) "
                              "VALUES(?,?,?)"),
               {brand, id, nowIso()}) == 0)
      continue;
    db.run(QStringLiteral("UPDATE admin_products SET import_count = import_count + 1 WHERE id = ?"), {id});
    ++counted;
  }
  tx.commit();
  // Blank, unknown and already counted ids are passed over silently, so counted can be below the
  // number sent, even 0, and still be a success.
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"counted", counted}});
}

}  // namespace qvs
