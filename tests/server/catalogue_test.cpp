// The catalogue paths the sales screen calls: reorders of products, retail
// products and categories, and new products. Owner only, store scoped.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Sends catalogue requests to a local server and then reads its database directly, so that an
// answer is checked against the rows behind it. The two small builders here make the reorder
// bodies, and the fixture's helpers read ids in their current order. A typical test records the
// order or the product count, posts as the store's owner, and compares the same reading
// afterwards. Ids must be read before the request, because the helpers look rows up by position
// and a reorder moves them. Refusals are checked twice over: by status, and by state that must not
// have moved.
QJsonObject reorder(const QJsonArray& items) { return {{"action", "reorder"}, {"items", items}}; }
QJsonObject item(const QString& id, int order) { return {{"id", id}, {"sort_order", order}}; }

class CatalogueTest : public ServerTest {
 protected:
  // Lists only the food rows, so retail products never show up in a before and after comparison.
  // Ties on sort_order are broken by id, which keeps two readings of unchanged data equal.
  QStringList productIdsBySortOrder() const {
    QStringList ids;
    for (const QVariantMap& r : server.rows("SELECT id FROM products WHERE brand_id = ? AND item_type = 'food' "
                                            "ORDER BY sort_order, id",
                                            {LocalServer::demoBrandId()}))
      ids << r.value("id").toString();
    return ids;
  }
  // Finds a category by its position in the current order, so the same index can name another row
  // after a reorder. An index past the end gives an empty string, not a crash.
  QString categoryId(int index) const {
    return server.rows("SELECT id FROM categories WHERE brand_id = ? ORDER BY sort_order", {LocalServer::demoBrandId()})
        .value(index)
        .value("id")
        .toString();
  }
  // Returns one product of the other store. The query has no ORDER BY, so which one is left open,
  // and callers may rely only on its store.
  QString otherStoreProduct() const {
    return server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()})
        .toString();
  }
};

TEST_F(CatalogueTest, TheOwnersProductReorderRenumbersTheStoresProductsOnly) {
  const QStringList before = productIdsBySortOrder();
  // The test indexes before[3] below, so a shorter list has to stop it here.
  ASSERT_GE(before.size(), 4);
  const QString foreign = otherStoreProduct();
  // Read before the reorder, since the check at the end needs the value as it was.
  const qlonglong foreignOrder = server.scalar("SELECT sort_order FROM products WHERE id = ?", {foreign}).toLongLong();
  // Every product renumbered, the fourth one first; another store's id is
  // passed over.
  QJsonArray items{item(before[3], 0), item(foreign, 1)};
  // The fourth product already has 0, so n starts at 1 and i skips 3: before[0] gets 1, before[1]
  // gets 2, before[2] gets 3 and before[4], if there is one, gets 4. The numbers stay free of gaps
  // and duplicates within the store.
  for (int i = 0, n = 1; i < before.size(); ++i)
    if (i != 3) items.append(item(before[i], n++));
  QJsonObject body = reorder(items);
  // A store named in the body is accepted when it is the one the request is made for. The
  // malformed cases further down send a differing one.
  body.insert("brand_id", LocalServer::demoBrandId());
  const auto r = server.post("/api/products", body, ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_TRUE(r.json.value("success").toBool());
  // The body holds one item more than this, the foreign id. The count covers the rows changed, not
  // the items sent.
  EXPECT_EQ(r.json.value("updated").toInt(), before.size());
  const QStringList after = productIdsBySortOrder();
  EXPECT_EQ(after.first(), before[3]);
  // With the fourth product moved to the front, the first three follow it in their old order, at
  // positions 1 to 3.
  EXPECT_EQ(after.mid(1, 3), (QStringList{before[0], before[1], before[2]}));
  EXPECT_EQ(server.scalar("SELECT sort_order FROM products WHERE id = ?", {foreign}).toLongLong(), foreignOrder);
}

// Both kinds live in the products table, so a reorder has to filter by item_type as well as by
// store. Each path is given an id of the other kind to show that it does.
TEST_F(CatalogueTest, RetailAndMenuReordersTouchOnlyTheirOwnKind) {
  const QString food = productIdsBySortOrder().first();
  // A retail product to move.
  const auto made = server.post("/api/master-products", QJsonObject{{"name", "น้ำดื่ม 600 มล."}, {"price", 10}},
                                ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(made.status, 200) << made.body.toStdString();
  // The server chooses the id, so it is taken from the answer and used for the moves below.
  const QString retail = made.json.value("product").toObject().value("id").toString();
  // The menu path leaves a retail product alone, and the other way round.
  auto r = server.post("/api/products", reorder({item(retail, 77)}), ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200);
  // An id of the wrong kind is no error: the call succeeds and reports that nothing was changed.
  EXPECT_EQ(r.json.value("updated").toInt(), 0);
  r = server.post("/api/master-products", reorder({item(food, 77), item(retail, 5)}), ownerToken(),
                  LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200);
  // Two items are sent and one counts. The food id is skipped without holding up the retail item
  // that follows it in the same list.
  EXPECT_EQ(r.json.value("updated").toInt(), 1);
  EXPECT_EQ(server.scalar("SELECT sort_order FROM products WHERE id = ?", {retail}).toInt(), 5);
  // The food product's own order is not read beforehand. It is enough that 77, sent for it on both
  // this path's list and nowhere else, was not written.
  EXPECT_NE(server.scalar("SELECT sort_order FROM products WHERE id = ?", {food}).toInt(), 77);
}

// Master categories are saved through the settings call, while the others are rows of the
// categories table. One reorder may mix ids of both, and each has to be found where it is kept.
TEST_F(CatalogueTest, CategoryReorderCoversTableCategoriesAndMasterCategoriesOfTheConfig) {
  const QJsonArray masters{QJsonObject{{"id", "m-1"}, {"name", "เครื่องดื่มบรรจุขวด"}, {"sort_order", 0}}};
  // The master category must be stored before the reorder names it, or m-1 would match nothing and
  // the count of 3 could not be reached.
  ASSERT_EQ(
      server
          .post("/api/settings", QJsonObject{{"master_categories", masters}}, ownerToken(), LocalServer::demoBrandId())
          .status,
      200);
  // Both ids are taken before the reorder, because categoryId(0) means a different row afterwards.
  const QString first = categoryId(0), second = categoryId(1);
  const auto r = server.post("/api/categories", reorder({item(second, 0), item("m-1", 1), item(first, 2)}),
                             ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // One count for both places: two table rows and one master category.
  EXPECT_EQ(r.json.value("updated").toInt(), 3);
  EXPECT_EQ(categoryId(0), second);
  const QJsonArray stored =
      server.get("/api/master-products", ownerToken(), LocalServer::demoBrandId()).json.value("categories").toArray();
  // Only the master category comes back here, so the categories list of this path leaves out those
  // of the table.
  ASSERT_EQ(stored.size(), 1);
  // It was stored with 0 and sent with 1, so a reorder that missed the settings would still show
  // 0.
  EXPECT_EQ(stored[0].toObject().value("sort_order").toInt(), 1);
}

TEST_F(CatalogueTest, EveryCataloguePathIsTheOwnersOnly) {
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  const QString chef = server.login(server.chefEmail(), server.passwords().chef);
  const QStringList before = productIdsBySortOrder();
  struct Call {
    QByteArray method;
    QString path;
    QJsonObject body;
  };
  // The bodies are meant to be good ones, so that the caller is the reason for the refusal. The
  // first would swap the two leading products and two others would add a product, which the checks
  // after the loop would notice.
  const QList<Call> calls{
      {.method = "POST", .path = "/api/products", .body = reorder({item(before[1], 0), item(before[0], 1)})},
      {.method = "POST", .path = "/api/products", .body = QJsonObject{{"name", "เมนูใหม่"}, {"price", 50}}},
      {.method = "GET", .path = "/api/master-products", .body = {}},
      {.method = "POST", .path = "/api/master-products", .body = QJsonObject{{"name", "สินค้าใหม่"}, {"price", 5}}},
      {.method = "POST", .path = "/api/categories", .body = reorder({item(categoryId(1), 0)})},
  };
  // Counted over every store, so a product added under the wrong store would be seen too.
  const qlonglong products = count("SELECT COUNT(*) FROM products");
  for (const Call& c : calls) {
    // Names the call in a failure message, since the same expectations run for several paths.
    SCOPED_TRACE((c.method + " " + c.path.toUtf8()).constData());
    // Staff of this very store are known to the server but may not do this, hence 403 and not 401.
    for (const QString& token : {cashier, chef}) {
      const QByteArray body = c.method == "GET" ? QByteArray() : QJsonDocument(c.body).toJson();
      const auto r = server.request(c.method, c.path, body, token, LocalServer::demoBrandId());
      EXPECT_EQ(r.status, 403) << r.body.toStdString();
    }
    // No token at all, and another store's owner on this store.
    const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
    // Without a token the server cannot tell who is calling, which is 401. A valid token of
    // another store's owner is 403, as being an owner counts only in one's own store.
    EXPECT_EQ(server.request(c.method, c.path, QJsonDocument(c.body).toJson(), {}, LocalServer::demoBrandId()).status,
              401);
    EXPECT_EQ(
        server.request(c.method, c.path, QJsonDocument(c.body).toJson(), other, LocalServer::demoBrandId()).status,
        403);
  }
  EXPECT_EQ(productIdsBySortOrder(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);
}

TEST_F(CatalogueTest, MalformedReordersAreRefusedWithoutAnyChange) {
  const QStringList before = productIdsBySortOrder();
  const QString id = before[1];
  QJsonArray many;
  // Every entry is acceptable by itself, so the length of the list is what gets this body refused.
  for (int i = 0; i < 5001; ++i) many.append(item(id, 0));
  struct Refused {
    const char* what;
    QJsonObject body;
  };
  // Each body departs from a good reorder in one respect, which ties a refusal to the rule named
  // in what. Keep that when adding a case, or a second mistake could hide that the first is let
  // through.
  const QList<Refused> bodies{
      {.what = "unknown action", .body = QJsonObject{{"action", "shuffle"}, {"items", QJsonArray{item(id, 0)}}}},
      {.what = "items not a list", .body = QJsonObject{{"action", "reorder"}, {"items", "x"}}},
      {.what = "item not an object", .body = reorder({QJsonValue(5)})},
      {.what = "numeric id", .body = reorder({QJsonObject{{"id", 12}, {"sort_order", 0}}})},
      {.what = "missing id", .body = reorder({QJsonObject{{"sort_order", 0}}})},
      {.what = "negative order", .body = reorder({item(id, -1)})},
      {.what = "fractional order", .body = reorder({QJsonObject{{"id", id}, {"sort_order", 1.5}}})},
      {.what = "text order", .body = reorder({QJsonObject{{"id", id}, {"sort_order", "1"}}})},
      {.what = "too many items", .body = reorder(many)},
      {.what = "a second store in the body",
       .body =
           QJsonObject{
               {"action", "reorder"}, {"items", QJsonArray{item(id, 0)}}, {"brand_id", LocalServer::otherBrandId()}}},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    const auto r = server.post("/api/products", body, ownerToken(), LocalServer::demoBrandId());
    // Either status will do, because a body that names another store may be treated as forbidden
    // and not as malformed.
    EXPECT_TRUE(r.status == 400 || r.status == 403) << r.status << " " << r.body.toStdString();
    // The default is true, so an answer that lacks the field, or has something other than a
    // boolean there, fails. The server must say false outright.
    EXPECT_FALSE(r.json.value("success").toBool(true));
  }
  EXPECT_EQ(productIdsBySortOrder(), before);
}

// A category may be given by id or by name. A name that matches an existing category apart from
// case and outer spaces must reuse it, and only an unmatched name creates one.
TEST_F(CatalogueTest, ANewMenuProductLandsInItsCategoryAndInThePosStartData) {
  const QString cat = categoryId(2);
  const QString catName = server.scalar("SELECT name FROM categories WHERE id = ?", {cat}).toString();
  struct Case {
    const char* what;
    QJsonObject extra;
    std::optional<QString> expectedCategory;  // none: a new one of the typed name
  };
  const QList<Case> cases{
      {.what = "by id", .extra = QJsonObject{{"category_id", cat}}, .expectedCategory = cat},
      {.what = "by an existing name in another case",
       .extra = QJsonObject{{"category_name", "  " + catName.toUpper() + " "}},
       .expectedCategory = cat},
      {.what = "by a new name",
       .extra = QJsonObject{{"category_name", "ของหวานใหม่"}},
       .expectedCategory = std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case a product name of its own. The null jumbo price checks that an
    // unset price may be sent as null.
    QJsonObject body{{"name", QStringLiteral("เมนูทดสอบ %1").arg(++n)},
                     {"price", 55.5},
                     {"price_special", 65},
                     {"price_jumbo", QJsonValue::Null},
                     {"is_recommended", true}};
    // Adds the case's category field to the common body. insert replaces a key that is already
    // there, so an extra could also override a common field.
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) body.insert(it.key(), it.value());
    const auto r = server.post("/api/products", body, ownerToken(), LocalServer::demoBrandId());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject p = r.json.value("product").toObject();
    const QString category = p.value("category_id").toString();
    if (c.expectedCategory) {
      EXPECT_EQ(category, *c.expectedCategory);
    } else {
      // The lookup goes by the returned id and by store, so it proves both that the category was
      // created and that it belongs here.
      EXPECT_EQ(server
                    .scalar("SELECT name FROM categories WHERE id = ? AND brand_id = ?",
                            {category, LocalServer::demoBrandId()})
                    .toString(),
                "ของหวานใหม่");
    }
    EXPECT_EQ(p.value("item_type").toString(), "food");
    EXPECT_DOUBLE_EQ(p.value("price").toDouble(), 55.5);
    // Stays false if the product is missing from the start data, and also if it is there under
    // another category.
    bool listed = false;
    // toArray returns the array by value, so the loop keeps it alive after the temporary reply is
    // gone.
    for (const QJsonValue& v :
         server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId()).json.value("products").toArray())
      if (v.toObject().value("id") == p.value("id")) listed = v.toObject().value("category_id").toString() == category;
    EXPECT_TRUE(listed);
  }
}

TEST_F(CatalogueTest, NewProductsRefuseBadInput) {
  const qlonglong products = count("SELECT COUNT(*) FROM products");
  struct Case {
    const char* what;
    const char* path;
    QJsonObject body;
    int status;
  };
  // Products of both kinds are covered. The long name is 201 UTF-16 units, which makes 603 bytes
  // in UTF-8.
  const Case cases[] = {
      {.what = "no name", .path = "/api/products", .body = QJsonObject{{"price", 10}}, .status = 400},
      {.what = "blank name",
       .path = "/api/products",
       .body = QJsonObject{{"name", "   "}, {"price", 10}},
       .status = 400},
      {.what = "another store's category",
       .path = "/api/products",
       .body = QJsonObject{{"name", "x"}, {"category_id", "not-a-category-of-this-store"}},
       .status = 400},
      {.what = "options not a list",
       .path = "/api/products",
       .body = QJsonObject{{"name", "x"}, {"options", "[]"}},
       .status = 400},
      {.what = "price not a number",
       .path = "/api/products",
       .body = QJsonObject{{"name", "x"}, {"price", "ten"}},
       .status = 400},
      {.what = "name too long",
       .path = "/api/master-products",
       .body = QJsonObject{{"name", QString(201, u'ก')}},
       .status = 400},
      {.what = "unknown retail category",
       .path = "/api/master-products",
       .body = QJsonObject{{"name", "x"}, {"category_id", "m-404"}},
       .status = 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(server.post(c.path, c.body, ownerToken(), LocalServer::demoBrandId()).status, c.status);
  }
  // A refusal must come before anything is inserted, so the total is the same after all the cases.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), products);
}

TEST_F(CatalogueTest, ARetailProductKeepsItsDetailsAndItsBarcodeIsUniqueInTheStore) {
  const QJsonArray masters{QJsonObject{{"id", "m-1"}, {"name", "เครื่องดื่มบรรจุขวด"}}};
  // The product below names m-1, and an unknown retail category is refused, so the category has to
  // exist first.
  ASSERT_EQ(
      server
          .post("/api/settings", QJsonObject{{"master_categories", masters}}, ownerToken(), LocalServer::demoBrandId())
          .status,
      200);
  // display_order and sort_order differ on purpose: the stored 2 shows which of them ends up in
  // products.sort_order.
  const QJsonObject body{{"name", "น้ำดื่ม 600 มล."},
                         {"barcode", "8850000000017"},
                         {"sku", "BEV-001"},
                         {"price", 10},
                         {"cost_price", 6.5},
                         {"stock", 24},
                         {"description", "ขวด"},
                         {"category_id", "m-1"},
                         {"image_url", QJsonValue::Null},
                         {"display_order", 3},
                         {"sort_order", 2}};
  const auto r = server.post("/api/master-products", body, ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QString id = r.json.value("product").toObject().value("id").toString();
  // The details sit in a table of their own. The inner join gives no row if they were not written,
  // and value(0) then yields an empty map, so the expectations fail without a crash.
  const QVariantMap row = server
                              .rows(
                                  "SELECT p.item_type, p.sort_order, p.category_id, d.cost_price, d.stock, "
                                  "d.description FROM products p JOIN retail_details d ON d.product_id = p.id "
                                  "WHERE p.id = ?",
                                  {id})
                              .value(0);
  // The body never states a kind; the path decides it.
  EXPECT_EQ(row.value("item_type").toString(), "retail");
  EXPECT_EQ(row.value("sort_order").toInt(), 2);
  EXPECT_EQ(row.value("category_id").toString(), "m-1");
  EXPECT_DOUBLE_EQ(row.value("cost_price").toDouble(), 6.5);
  EXPECT_EQ(row.value("stock").toInt(), 24);
  EXPECT_EQ(row.value("description").toString(), "ขวด");
  const auto listed = server.get("/api/master-products", ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.json.value("categories").toArray().size(), 1);
  // The store's food products are not listed here, and the test counts on no other retail product
  // being present.
  ASSERT_EQ(listed.json.value("products").toArray().size(), 1);
  EXPECT_EQ(listed.json.value("products").toArray()[0].toObject().value("id").toString(), id);
  // The same barcode again is refused.
  EXPECT_EQ(server.post("/api/master-products", body, ownerToken(), LocalServer::demoBrandId()).status, 409);
}

}  // namespace
