// The food menu as the menu management screen and the category manager use
// it: the store's menu products and categories, a product saved (created, or
// updated when its id is given) and deleted, and menu and retail categories
// added, renamed, deleted and ordered. Reads are open to the store's members;
// changes to the owner and to members holding "menu", "menu_management" or
// "*" (retail categories also "main_product"). Ids of another store answer
// 404.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "keyed_writes.h"
#include "json_rows.h"
#include "store.h"

namespace qvs {

namespace {

// Reads the store's food menu and changes it, along with the food categories and the retail
// categories. The category routes settle the store and the user's rights through menuScope, then
// read the body with the small field readers below, which refuse bad input before anything is
// written. Food and retail products share the products table, told apart by item_type. Food
// categories are rows of their own, while retail categories are a list inside the store's
// configuration, so the two category routes save in different ways.
constexpr qsizetype kMaxMenuName = 200;
constexpr qsizetype kMaxMenuText = 2000;
constexpr qint64 kMaxMenuSortOrder = 1000000;
constexpr qsizetype kMaxCategoryItems = 5000;

// A NULL item_type counts as food. It needs its own test because NULL <> 'retail' is not true in
// SQL and would drop those rows. The text is spliced into larger WHERE clauses, so the outer
// parentheses must stay or the OR would escape the brand_id condition.
const QString kMenuRows = QStringLiteral("(item_type IS NULL OR item_type <> 'retail')");

QString freshId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Trims before both checks: a required name of nothing but blanks counts as missing, and outer
// blanks do not use up the length. 200 characters pass and 201 are refused. A field that is not
// required comes back empty, which saveMenuProduct stores as NULL.
QString menuName(const QJsonObject& o, const QString& key, bool required) {
  const QString t = text(o, key, required).trimmed();
  if (required && t.isEmpty()) fail(400, QStringLiteral("missing_field"), key + QStringLiteral(" is required"));
  if (t.size() > kMaxMenuName) fail(400, QStringLiteral("too_long"), key + QStringLiteral(" is too long"));
  return t;
}

// For the picture link and picture name of a product: optional, trimmed, at most 2000 characters.
// Empty means none.
QString longText(const QJsonObject& o, const QString& key) {
  const QString t = text(o, key).trimmed();
  if (t.size() > kMaxMenuText) fail(400, QStringLiteral("too_long"), key + QStringLiteral(" is too long"));
  return t;
}

// A yes/no field: a boolean, or 0/1; absent or null give the fallback.
bool yesNo(const QJsonObject& o, const QString& key, bool fallback) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  if (v.isBool()) return v.toBool();
  // The number is compared exactly, so 1 gives true and 0 gives false, while 2 or 0.5 falls
  // through to the refusal.
  if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)) return v.toDouble() == 1;
  fail(400, QStringLiteral("invalid_type"), key + QStringLiteral(" must be true or false"));
}

// Gives nullopt for an absent or null field, so that a caller can tell "not given" from a real 0
// and choose its own position or refuse.
std::optional<qint64> sortOrderField(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("sort_order"));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  // A value that is not a number reads as -1 and is refused. 2.5 fails the floor test, 1000000
  // passes and 1000001 does not. The range is checked before the cast, so the conversion to qint64
  // loses nothing.
  const double n = v.toDouble(-1);
  if (!v.isDouble() || n != std::floor(n) || n < 0 || n > kMaxMenuSortOrder)
    fail(400, QStringLiteral("invalid_sort_order"), QStringLiteral("sort_order must be a whole number from 0"));
  return qint64(n);
}

// A name as the store's duplicates are found: letter case and blanks ignored.
QString nameKey(const QString& name) {
  static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
  // "Iced Tea" and "icedtea" both become "icedtea" and so count as one name. The key is for
  // comparing; the name is stored as it was typed.
  return name.toLower().remove(kBlanks);
}

// The one shape in which categoriesRoute answers a category. A NULL sort_order comes out as 0.
QJsonObject categoryJson(const QVariantMap& row) {
  return QJsonObject{{"id", row.value("id").toString()},
                     {"brand_id", row.value("brand_id").toString()},
                     {"name", row.value("name").toString()},
                     {"sort_order", row.value("sort_order").toLongLong()}};
}

// An empty body counts as an empty object, so a DELETE that names its id in the query needs no
// body. Any other body goes through parseObject.
QJsonObject bodyOf(const HttpRequest& req) {
  return req.body.trimmed().isEmpty() ? QJsonObject() : parseObject(req.body);
}

// The id a DELETE names: the query's, else the body's.
QString deletedId(const HttpRequest& req, const QJsonObject& body) {
  QString id = req.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
  if (id.isEmpty()) id = idText(body, QStringLiteral("id"));
  if (id.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("id is required"));
  return id;
}

}  // namespace

// Finds the store a menu request is for and returns its id. Ids from the body and the query are
// handed to scopeBrand together with the request. A read stops there; a write also needs a
// permission in that store, either alsoKey, when one is given, or "menu_management".
QString Api::menuScope(const HttpRequest& req, const QJsonObject& body, bool write, const QString& alsoKey) {
  const User u = requireUser(req);
  QStringList named{idText(body, QStringLiteral("brand_id"))};
  const QString queried = req.query.queryItemValue(QStringLiteral("brand_id"), QUrl::FullyDecoded).trimmed();
  if (!queried.isEmpty()) named << queried;
  const QString brand = scopeBrand(req, u, named, true);
  if (!write) return brand;
  if (!alsoKey.isEmpty()) {
    // A refusal for alsoKey is dropped so that the menu permission can still be tried. A user with
    // neither gets the refusal of the second check. Other kinds of exception pass through.
    try {
      requirePermission(u, brand, alsoKey);
      return brand;
    } catch (const ApiError&) {
      // Not that key; the menu keys are tried next.
    }
  }
  requirePermission(u, brand, QStringLiteral("menu_management"));
  return brand;
}

HttpResponse Api::productsRoute(const HttpRequest& req) { return postProducts(req); }

// The menu and its categories (a load: built on a worker, load_api.cpp).
HttpResponse Api::menuListAnswer(Db& db, const QString& brand) {
  QByteArray products("["), categories("[");
  // The rows are appended as JSON text to the opened array, whose closing bracket is added when
  // the body is put together. The id at the end of the ORDER BY keeps the order stable for
  // products with equal sort_order and created_at.
  json::rows(products, db,
             QStringLiteral("SELECT * FROM products WHERE brand_id = ? AND %1 ORDER BY sort_order, created_at, id")
                 .arg(kMenuRows),
             {brand}, {{"options", json::Column::Json}, {"topping_group_ids", json::Column::List}});
  // COALESCE makes a category without a position read as 0. The ORDER BY names the alias, so such
  // a category also sorts as 0 instead of as NULL.
  json::rows(categories, db,
             QStringLiteral("SELECT id, brand_id, name, COALESCE(sort_order, 0) AS sort_order FROM categories "
                            "WHERE brand_id = ? ORDER BY sort_order, name"),
             {brand});
  HttpResponse r;
  // The values here are finished JSON text, which is why true is given as a string and the arrays
  // are closed by hand.
  r.body = json::object({{"success", "true"}, {"products", products + ']'}, {"categories", categories + ']'}});
  return r;
}

// Creates a product when the body has no id and updates it otherwise. It checks that the user is
// signed in but not the menu permission, so the caller must have settled brand and rights first.
// The order matters: look for an earlier identical save, load the existing row, check the fields,
// then write, build the answer, remember it and commit.
HttpResponse Api::saveMenuProduct(const QString& brand, const HttpRequest& req, const QJsonObject& body) {
  const QString id = idText(body, QStringLiteral("id"));
  const keyed::Write write = keyed::of(req, brand, requireUser(req).id);
  toppingSchema();
  // Reads the product back from the database, so the answer shows what is stored, topping fields
  // included. Both a fresh save and a repeated one answer through it.
  const auto answer = [this, &brand](const QString& productId) {
    const QVariantMap row =
        store_.db().one(QStringLiteral("SELECT * FROM products WHERE id = ? AND brand_id = ? AND %1").arg(kMenuRows),
                        {productId, brand});
    // A repeated save may find that its product has been deleted since the first one.
    if (row.isEmpty()) keyed::recordGone();
    QJsonObject product = rowToJson(row, {"options"});
    addToppingFields(product, row);
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", product}, {"product", product}});
  };
  // A save sent again after its answer was lost gets the product as it is.
  if (const std::optional<keyed::First> first = keyed::seen(store_.db(), write)) return answer(first->records.value(0));
  // Stays empty for a new product. The steps below test existing.isEmpty() to tell creation from
  // update.
  QVariantMap existing;
  if (!id.isEmpty()) {
    existing = store_.db().one(
        QStringLiteral("SELECT * FROM products WHERE id = ? AND brand_id = ? AND %1").arg(kMenuRows), {id, brand});
    if (existing.isEmpty()) fail(404, QStringLiteral("not_found"), QStringLiteral("No such product in this store"));
  }
  // A key sent as null counts as present. That lets an update clear a field: "barcode": null
  // stores NULL, while leaving barcode out keeps the old one.
  const auto has = [&body](const char* k) {
    const QJsonValue v = body.value(QLatin1String(k));
    return !v.isUndefined();
  };
  const QJsonValue options = body.value(QStringLiteral("options"));
  if (!options.isUndefined() && !options.isNull() && !options.isArray())
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("options must be a list"));
  // A new product needs a name. An update may leave it out, but a name that is sent must not be
  // blank.
  const QString name = menuName(body, QStringLiteral("name"), existing.isEmpty() || has("name"));
  // A null of string type, which is bound as SQL NULL.
  const QVariant none{QMetaType::fromType<QString>()};
  const auto orNone = [&](const QString& s) { return s.isEmpty() ? none : QVariant(s); };
  // Picks between the value from the body and the stored one. The argument given is worked out
  // before the call, so a bad value is refused at that point, while the list of values is still
  // being built.
  const auto keep = [&](const char* k, const QVariant& given) { return has(k) ? given : existing.value(k); };

  // From here to the commit the category, the product row, its toppings and the remembered answer
  // belong together; commit is reached when each of them has gone through.
  Transaction tx(store_.db());
  // An update that names no category under any of the three keys keeps the stored one. A new
  // product goes through productCategory in any case.
  QVariant category = existing.value("category_id");
  if (existing.isEmpty() || has("category_id") || has("category_name") || has("category"))
    category = orNone(productCategory(brand, body));
  // A new product goes to the end. MAX looks at all of the store's products, retail ones included:
  // a highest position of 7 gives 8, and a store without products gives 0, since MAX over no rows
  // is NULL. An update starts from its stored position, and a sort_order in the body overrides
  // either.
  qint64 order = existing.isEmpty() ? store_.db()
                                          .one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM "
                                                              "products WHERE brand_id = ?"),
                                               {brand})
                                          .value("n")
                                          .toLongLong()
                                    : existing.value("sort_order").toLongLong();
  if (const std::optional<qint64> given = sortOrderField(body)) order = *given;
  // The order of these 13 values is the order of the first 13 placeholders in both the INSERT and
  // the UPDATE below, and the text check reads indexes 1, 2, 3, 7 and 8. Moving or adding an entry
  // means changing all three places.
  const QVariantList values{category,
                            keep("barcode", orNone(menuName(body, QStringLiteral("barcode"), false))),
                            keep("sku", orNone(menuName(body, QStringLiteral("sku"), false))),
                            existing.isEmpty() || has("name") ? QVariant(name) : existing.value("name"),
                            keep("price", amount(body, QStringLiteral("price"))),
                            keep("price_special", amount(body, QStringLiteral("price_special"))),
                            keep("price_jumbo", amount(body, QStringLiteral("price_jumbo"))),
                            keep("image_url", orNone(longText(body, QStringLiteral("image_url")))),
                            keep("image_name", orNone(longText(body, QStringLiteral("image_name")))),
                            keep("options", jsonText(options.isArray() ? options : QJsonArray())),
                            keep("is_available", yesNo(body, QStringLiteral("is_available"), true) ? 1 : 0),
                            keep("is_recommended", yesNo(body, QStringLiteral("is_recommended"), false) ? 1 : 0),
                            order};
  // values: category, barcode, sku, name, prices, the two picture links, ...
  requireProductTextsFit(
      {values[1].toString(), values[2].toString(), values[3].toString(), values[7].toString(), values[8].toString()});
  QString saved = id;
  // An update adds no row, so the limit on menu products is checked for a new one alone. A store
  // at its limit can still edit its menu.
  if (existing.isEmpty()) {
    requireStoreRoom(brand, StoreList::MenuProducts);
    saved = freshId();
    // The columns that only a new row needs (id, brand_id, item_type, created_at) come last, so
    // the shared values can be put in front unchanged.
    store_.db().run(QStringLiteral("INSERT INTO products(category_id, barcode, sku, name, price, price_special, "
                                   "price_jumbo, image_url, image_name, options, is_available, is_recommended, "
                                   "sort_order, id, brand_id, item_type, created_at) "
                                   "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    values + QVariantList{saved, brand, QStringLiteral("food"), nowIso()});
  } else {
    // item_type and created_at are left as they are. Here the appended id and brand fill the WHERE
    // clause.
    store_.db().run(
        QStringLiteral("UPDATE products SET category_id = ?, barcode = ?, sku = ?, name = ?, price = ?, "
                       "price_special = ?, price_jumbo = ?, image_url = ?, image_name = ?, options = ?, "
                       "is_available = ?, is_recommended = ?, sort_order = ? WHERE id = ? AND brand_id = ?"),
        values + QVariantList{saved, brand});
  }
  // Topping references and option groups, checked; a body without them
  // keeps what the product has.
  writeProductToppingFields(saved, body);
  // Must follow the topping write, or the answer would show the old toppings. It is remembered
  // before the commit, so the product and the record of its save are stored together; otherwise an
  // interruption between the two could let a repeated save make a second product.
  HttpResponse out = answer(saved);
  keyed::remember(store_.db(), write, out, {saved});
  tx.commit();
  return out;
}

// Takes the product id from the path and the store from the product's own row. A store named by
// the request is optional, but if there is one it must match.
HttpResponse Api::deleteMenuProduct(const HttpRequest& req) {
  const User u = requireUser(req);
  // "/api/products/abc" gives "abc". An empty rest, or one with a further slash, is not a product
  // id and answers 404.
  const QString id = req.path.mid(QStringLiteral("/api/products/").size()).trimmed();
  if (id.isEmpty() || id.contains(QLatin1Char('/')))
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product"));
  const QString given = scopeBrand(req, u, {}, false);
  const QVariantMap row = store_.db().one(QStringLiteral("SELECT brand_id FROM products WHERE id = ?"), {id});
  const QString brand = row.value("brand_id").toString();
  // Another store's product is as unknown as a missing one.
  if (row.isEmpty() || (!given.isEmpty() && given != brand) || !isMember(u.id, brand))
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product in this store"));
  // Comes after the membership check, so a member without the permission is refused for that
  // reason, while a user outside the store gets the 404.
  requirePermission(u, brand, QStringLiteral("menu_management"));
  store_.db().run(QStringLiteral("DELETE FROM products WHERE id = ? AND brand_id = ?"), {id, brand});
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// Serves the food categories: GET lists, DELETE removes, a body with "action" is handed to
// postCategories, a body with an id renames, and one without adds. Everything but GET has passed
// the write check of menuScope by then.
HttpResponse Api::categoriesRoute(const HttpRequest& req) {
  if (req.method == "GET") {
    // The store's food categories, in their order ("?brand_id=" or "x-brand-id").
    const QString brand = menuScope(req, QJsonObject(), false);
    QJsonArray list;
    for (const QVariantMap& r :
         store_.db().query(QStringLiteral("SELECT id, brand_id, name, sort_order FROM categories WHERE brand_id = ? "
                                          "ORDER BY sort_order, name"),
                           {brand}))
      list.append(categoryJson(r));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"categories", list}, {"data", list}});
  }
  const QJsonObject body = bodyOf(req);
  const QString brand = menuScope(req, body, true);
  if (req.method == "DELETE") {
    const QString id = deletedId(req, body);
    // Keeps the removal of the category and the clearing of its products together, so that no
    // product is left pointing at a category that is gone.
    Transaction tx(store_.db());
    // run gives the number of rows changed. 0 means the id is unknown or belongs to another store,
    // and both get the same 404.
    if (store_.db().run(QStringLiteral("DELETE FROM categories WHERE id = ? AND brand_id = ?"), {id, brand}) == 0)
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such category in this store"));
    // The products stay and merely lose their category. Retail products are left out because their
    // category ids belong to the list in the configuration.
    store_.db().run(
        QStringLiteral("UPDATE products SET category_id = NULL WHERE category_id = ? AND brand_id = ? AND %1")
            .arg(kMenuRows),
        {id, brand});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}});
  }
  if (body.contains(QStringLiteral("action"))) return postCategories(req);
  const QString id = idText(body, QStringLiteral("id"));
  const QString name = menuName(body, QStringLiteral("name"), true);
  if (!id.isEmpty()) {
    if (store_.db().run(QStringLiteral("UPDATE categories SET name = ? WHERE id = ? AND brand_id = ?"),
                        {name, id, brand}) == 0)
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such category in this store"));
    const QJsonObject c = categoryJson(store_.db().one(QStringLiteral("SELECT * FROM categories WHERE id = ?"), {id}));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", c}});
  }
  const std::optional<qint64> order = sortOrderField(body);
  // Adding a name the store already has answers the existing category with 200 instead of 201, so
  // a repeated request makes no second one. This runs before the room check, so it works in a full
  // store too.
  for (const QVariantMap& c : store_.db().query(QStringLiteral("SELECT * FROM categories WHERE brand_id = ?"), {brand}))
    if (nameKey(c.value("name").toString()) == nameKey(name))
      return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", categoryJson(c)}});
  requireStoreRoom(brand, StoreList::Categories);
  const QString made = freshId();
  // Without a given position the category goes after the last one, or to 0 in a store that has
  // none.
  const qint64 at = order ? *order
                          : store_.db()
                                .one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM categories "
                                                    "WHERE brand_id = ?"),
                                     {brand})
                                .value("n")
                                .toLongLong();
  store_.db().run(
      QStringLiteral("INSERT INTO categories(id, brand_id, name, sort_order, created_at) VALUES(?,?,?,?,?)"),
      {made, brand, name, at, nowIso()});
  const QJsonObject c = categoryJson(store_.db().one(QStringLiteral("SELECT * FROM categories WHERE id = ?"), {made}));
  return HttpResponse::json(201, QJsonObject{{"success", true}, {"data", c}});
}

// Adds, renames, orders and deletes retail categories. Each request loads the whole list from the
// store's configuration, changes it in memory and saves it through keepList; a change that does
// not reach keepList is lost. Every request counts as a write and needs "main_product" or the menu
// permission.
HttpResponse Api::masterCategoriesRoute(const HttpRequest& req) {
  const QJsonObject body = bodyOf(req);
  const QString brand = menuScope(req, body, true, QStringLiteral("main_product"));
  // A configuration without "master_categories" gives an empty list, so a store's first category
  // needs no special case.
  const QJsonObject config = parseObjectText(
      store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  QJsonArray list = config.value(QStringLiteral("master_categories")).toArray();
  // Goes through QVariant so that an id stored as a number, such as 12, compares equal to the text
  // "12".
  const auto idOf = [](const QJsonValue& v) { return v.toObject().value(QStringLiteral("id")).toVariant().toString(); };
  // Looks through the list as it stands at the time of the call, so an index found before a
  // removal must not be used after it. Gives -1 when the id is not there.
  const auto indexOf = [&](const QString& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
      if (idOf(list[i]) == id) return i;
    return qsizetype(-1);
  };
  // Kept in the store's configuration, within the bound "/settings" keeps.
  const auto keepList = [&] {
    store_.mergeBrandConfig(brand, QJsonObject{{"master_categories", list}},
                            [this](const QJsonObject& before, const QJsonObject& after) {
                              requireConfigFits(before, after, QStringLiteral("master_categories"));
                            });
  };
  if (req.method == "DELETE") {
    const qsizetype i = indexOf(deletedId(req, body));
    if (i < 0) fail(404, QStringLiteral("not_found"), QStringLiteral("No such category in this store"));
    // Taken before the entry is removed, because the product update below still needs it.
    const QString id = idOf(list[i]);
    list.removeAt(i);
    // The list is saved first: if that is refused, no product has lost its category.
    keepList();
    store_.db().run(QStringLiteral("UPDATE products SET category_id = NULL WHERE category_id = ? AND brand_id = ? "
                                   "AND item_type = 'retail'"),
                    {id, brand});
    return HttpResponse::json(200, QJsonObject{{"success", true}});
  }
  if (body.contains(QStringLiteral("action"))) {
    if (text(body, QStringLiteral("action")) != QLatin1String("reorder"))
      fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown action"));
    const QJsonArray items = array(body, QStringLiteral("items"));
    if (items.size() > kMaxCategoryItems)
      fail(400, QStringLiteral("too_many_items"), QStringLiteral("Too many items in one reorder"));
    int updated = 0;
    // An item without an object, an id or a valid sort_order refuses the whole reorder, and since
    // the list is saved after the loop, nothing has changed then. An unknown id is passed over and
    // not counted: three good items, one of them unknown, give "updated" 2.
    for (const QJsonValue& v : items) {
      if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Each item must be an object"));
      const QJsonObject item = v.toObject();
      const qsizetype i = indexOf(idText(item, QStringLiteral("id"), true));
      const std::optional<qint64> order = sortOrderField(item);
      if (!order) fail(400, QStringLiteral("missing_field"), QStringLiteral("sort_order is required"));
      if (i < 0) continue;
      // This is a copy of the entry, so it has to be put back into the list after the change.
      // Fields other than sort_order stay as they were.
      QJsonObject c = list[i].toObject();
      c.insert(QStringLiteral("sort_order"), *order);
      list[i] = c;
      ++updated;
    }
    keepList();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"updated", updated}});
  }
  const QString id = idText(body, QStringLiteral("id"));
  const QString name = menuName(body, QStringLiteral("name"), true);
  if (!id.isEmpty()) {
    const qsizetype i = indexOf(id);
    if (i < 0) fail(404, QStringLiteral("not_found"), QStringLiteral("No such category in this store"));
    QJsonObject c = list[i].toObject();
    c.insert(QStringLiteral("name"), name);
    list[i] = c;
    keepList();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", c}});
  }
  // As with food categories, a name that is already there answers the existing entry and adds
  // nothing.
  for (const QJsonValue& v : list)
    if (nameKey(v.toObject().value(QStringLiteral("name")).toString()) == nameKey(name))
      return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", v.toObject()}});
  const std::optional<qint64> order = sortOrderField(body);
  // Asks for room for one more entry on top of those in the list.
  requireRoom(list.size(), 1, limits_.storeCategories, QStringLiteral("too_many_categories"),
              QStringLiteral("categories"), QStringLiteral("retail categories"));
  // Without a given position the new entry takes the list's size before it is appended: with three
  // entries it gets 3.
  const QJsonObject made{{"id", freshId()},
                         {"brand_id", brand},
                         {"name", name},
                         {"sort_order", order ? *order : qint64(list.size())},
                         {"is_active", true}};
  list.append(made);
  keepList();
  return HttpResponse::json(201, QJsonObject{{"success", true}, {"data", made}});
}

}  // namespace qvs
