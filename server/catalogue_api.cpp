// The store's catalogue as the sales screen changes it: the order of
// products, retail products and categories, and new products. Only the
// store's owner may change it, and only in that store. Retail goods are
// saved in master_products_api.cpp.
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <cmath>
#include <optional>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

// A reorder names every product of a store at most; more is no reorder.
constexpr qsizetype kMaxReorderItems = 5000;
constexpr qint64 kMaxSortOrder = 1000000;
constexpr qsizetype kMaxNameLength = 200;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

struct Position {
  QString id;
  qint64 sortOrder;
};

// The "items" of a reorder: {"id", "sort_order"} each, ids as text.
QList<Position> positions(const QJsonObject& body) {
  const QJsonArray items = array(body, QStringLiteral("items"));
  if (items.size() > kMaxReorderItems)
    fail(400, QStringLiteral("too_many_items"), QStringLiteral("Too many items in one reorder"));
  QList<Position> out;
  for (const QJsonValue& v : items) {
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Each item must be an object"));
    const QJsonObject item = v.toObject();
    const QString id = idText(item, QStringLiteral("id"), true);
    const QJsonValue order = item.value(QStringLiteral("sort_order"));
    // A value that is not a number becomes -1 and is refused. 3.0 passes, 2.5 fails the floor
    // test, and 1000000 is the last order accepted, so the cast to qint64 below loses nothing.
    const double n = order.toDouble(-1);
    if (!order.isDouble() || n != std::floor(n) || n < 0 || n > kMaxSortOrder)
      fail(400, QStringLiteral("invalid_sort_order"), QStringLiteral("sort_order must be a whole number from 0"));
    out << Position{id, qint64(n)};
  }
  return out;
}

// Trims before it checks, so blanks around a name do not count towards max, and a required field
// of blanks alone is missing.
QString limitedText(const QJsonObject& o, const QString& key, qsizetype max, bool required = false) {
  const QString t = text(o, key, required).trimmed();
  if (required && t.isEmpty()) fail(400, QStringLiteral("missing_field"), key + QStringLiteral(" is required"));
  if (t.size() > max) fail(400, QStringLiteral("too_long"), key + QStringLiteral(" is too long"));
  return t;
}

void requireReorder(const QJsonObject& body) {
  if (text(body, QStringLiteral("action")) != QLatin1String("reorder"))
    fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown action"));
}

}  // namespace

// The role is looked up in the store that scopeBrand settled on, so owning some other store does
// not help.
QString Api::ownerScope(const HttpRequest& req, const QJsonObject& body) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  if (roleIn(u.id, brand) != QLatin1String("owner"))
    fail(403, QStringLiteral("owner_only"), QStringLiteral("Only the store owner may change the catalogue"));
  return brand;
}

// A food product's category: the given id, which must be one of the store's;
// without one, the category of the typed name (letter case ignored), made
// when the store has none of that name.
QString Api::productCategory(const QString& brand, const QJsonObject& body) {
  const QString id = idText(body, QStringLiteral("category_id"));
  if (!id.isEmpty()) {
    // Matching id and store together gives another store's category the same answer as one that
    // does not exist.
    if (store_.db()
            .one(QStringLiteral("SELECT id FROM categories WHERE id = ? AND brand_id = ?"), {id, brand})
            .isEmpty())
      fail(400, QStringLiteral("unknown_category"), QStringLiteral("No such category in this store"));
    return id;
  }
  QString name = limitedText(body, QStringLiteral("category_name"), kMaxNameLength);
  // "category_name" wins over "category"; when both are blank the result is a null id and no
  // category is made.
  if (name.isEmpty()) name = limitedText(body, QStringLiteral("category"), kMaxNameLength);
  if (name.isEmpty()) return {};
  // Names are compared by Qt because its case folding goes beyond ASCII, where SQLite's own stops:
  // "ÉCLAIR" finds "éclair".
  for (const QVariantMap& c :
       store_.db().query(QStringLiteral("SELECT id, name FROM categories WHERE brand_id = ?"), {brand}))
    if (c.value("name").toString().trimmed().compare(name, Qt::CaseInsensitive) == 0) return c.value("id").toString();
  // Reached only when a category is about to be added, so a product can still name an existing one
  // whatever the room left.
  requireStoreRoom(brand, StoreList::Categories);
  const QString made = newId();
  // A new category goes last: orders 0, 1 and 4 give 5. In a store without categories MAX is NULL,
  // and COALESCE turns that into 0.
  const qint64 order = store_.db()
                           .one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM categories "
                                               "WHERE brand_id = ?"),
                                {brand})
                           .value("n")
                           .toLongLong();
  store_.db().run(
      QStringLiteral("INSERT INTO categories(id, brand_id, name, sort_order, created_at) VALUES(?,?,?,?,?)"),
      {made, brand, name, order, nowIso()});
  return made;
}

HttpResponse Api::reorderProducts(const QString& brand, const QJsonObject& body, bool retail) {
  const QList<Position> items = positions(body);
  // The NULL test is needed because NULL <> 'retail' is not true in SQL; without it, products with
  // no item_type would drop out of the food reorder.
  const QString kind =
      retail ? QStringLiteral("item_type = 'retail'") : QStringLiteral("(item_type IS NULL OR item_type <> 'retail')");
  Transaction tx(store_.db());
  int updated = 0;
  // An id of another store or of the other kind matches no row and is passed over without an
  // error: three items with one such id give "updated" 2. For an id sent twice, the later position
  // stays.
  for (const Position& p : items)
    updated += store_.db().run(
        QStringLiteral("UPDATE products SET sort_order = ? WHERE id = ? AND brand_id = ? AND %1").arg(kind),
        {p.sortOrder, p.id, brand});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"updated", updated}});
}

HttpResponse Api::postProducts(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString brand = menuScope(req, body, true);
  // The mere presence of "action" selects the reorder path. Any value but "reorder" is then
  // refused, so a misspelt action cannot fall through and be saved as a product.
  if (body.contains(QStringLiteral("action"))) {
    requireReorder(body);
    return reorderProducts(brand, body, false);
  }
  return saveMenuProduct(brand, req, body);
}

HttpResponse Api::postCategories(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString brand = menuScope(req, body, true);
  // Categories have no save path here, so a body without the reorder action is refused, unlike in
  // postProducts.
  requireReorder(body);
  const QList<Position> items = positions(body);
  // Master categories shown as chips live in the store's config.
  QJsonObject config = parseObjectText(
      store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  // This is a copy; the new positions reach the store only through mergeBrandConfig below.
  QJsonArray masters = config.value(QStringLiteral("master_categories")).toArray();
  bool mastersChanged = false;
  Transaction tx(store_.db());
  int updated = 0;
  for (const Position& p : items) {
    const int n = store_.db().run(QStringLiteral("UPDATE categories SET sort_order = ? WHERE id = ? AND brand_id = ?"),
                                  {p.sortOrder, p.id, brand});
    updated += n;
    // A row in the categories table takes precedence; only an id that matched none is looked for
    // among the master categories.
    if (n) continue;
    for (qsizetype i = 0; i < masters.size(); ++i) {
      QJsonObject m = masters[i].toObject();
      // Going through a variant lets an id stored as the number 7 match the text "7", as the ids
      // of a reorder are text.
      if (m.value(QStringLiteral("id")).toVariant().toString() != p.id) continue;
      m.insert(QStringLiteral("sort_order"), p.sortOrder);
      // toObject gave a copy, so the changed entry has to be put back into the array.
      masters[i] = m;
      mastersChanged = true;
      ++updated;
    }
  }
  tx.commit();
  // The config is written only when a master category moved, and only its "master_categories" key
  // is handed over; a reorder of plain categories leaves it alone.
  if (mastersChanged)
    store_.mergeBrandConfig(brand, QJsonObject{{"master_categories", masters}},
                            [this](const QJsonObject& before, const QJsonObject& after) {
                              requireConfigFits(before, after, QStringLiteral("master_categories"));
                            });
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"updated", updated}});
}

}  // namespace qvs
