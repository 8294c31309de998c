// The food menu paths of the menu management screen and the category
// manager: the store's menu, a product saved and deleted, and menu and
// retail categories changed. Store scoped; changes need the menu permission.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Sends the menu screen's requests to a running test server and checks both the answers and the
// rows left in the database. Writes go through call(), which passes the demo store with each
// request, while reads use server.get() or plain SQL through rows(), scalar() and count().
// categoryId() and menuProduct() pick existing rows by position, so the tests hold no fixed ids.
// Where a request must be refused, several tests also count rows, because an error status alone
// would not show that nothing was written.
class MenuPathsTest : public ServerTest {
 protected:
  QString brand() const { return LocalServer::demoBrandId(); }
  // An empty body is sent as no bytes at all rather than as "{}", which is how the deletes by path
  // go out. The demo store is passed as the request's store even when the body names none.
  LocalServer::Reply call(const QByteArray& method, const QString& path, const QJsonObject& body, const QString& token,
                          const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    return server.request(method, path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(), token, brand(),
                          headers);
  }
  // The query runs anew on each call, so an index follows the current sort_order and can point to
  // another category after a reorder. An index past the end gives an empty string, not a crash.
  QString categoryId(int index) const {
    return server.rows("SELECT id FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()})
        .value(index)
        .value("id")
        .toString();
  }
  // The test is for exactly 'food', so a product whose item_type is NULL is not picked here
  // although the menu list counts it as a menu product.
  QString menuProduct(int index = 0) const {
    return server
        .rows("SELECT id FROM products WHERE brand_id = ? AND item_type = 'food' ORDER BY sort_order", {brand()})
        .value(index)
        .value("id")
        .toString();
  }
};

// Expected sizes are read from the database, not written as numbers, so the test still holds when
// the demo data grows.
TEST_F(MenuPathsTest, TheMenuListsTheStoresMenuProductsAndCategoriesOnly) {
  const auto r = server.get("/api/products", ownerToken(), brand());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("success"), QJsonValue(true));
  const QJsonArray products = r.json.value("products").toArray();
  // The IS NULL part is needed: in SQL, NULL <> 'retail' is not true, so products without a type
  // would drop out of the expected count.
  EXPECT_EQ(products.size(),
            count("SELECT COUNT(*) FROM products WHERE brand_id = ? AND (item_type IS NULL OR item_type <> 'retail')",
                  {brand()}));
  // Stops here on an empty list, since first() below needs at least one element and the loop over
  // the products would pass without checking anything.
  ASSERT_FALSE(products.isEmpty());
  const QJsonObject first = products.first().toObject();
  // Only the presence of each key is checked. A key whose value is null, such as a price_special
  // that was not set, still passes.
  for (const char* key : {"id", "category_id", "name", "price", "price_special", "price_jumbo", "options",
                          "is_available", "is_recommended", "item_type", "sort_order", "created_at"})
    EXPECT_TRUE(first.contains(key)) << key;
  EXPECT_TRUE(first.value("options").isArray());
  // The count alone would also match if a retail product stood in for a missing menu product; this
  // loop rules that out. A null item_type reads as an empty string and passes.
  for (const QJsonValue& p : products) EXPECT_NE(p.toObject().value("item_type").toString(), "retail");
  const QJsonArray categories = r.json.value("categories").toArray();
  EXPECT_EQ(categories.size(), count("SELECT COUNT(*) FROM categories WHERE brand_id = ?", {brand()}));
  EXPECT_TRUE(categories.first().toObject().contains("sort_order"));
  // Members read it; another store's owner does not.
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  EXPECT_EQ(server.get("/api/products", cashier, brand()).status, 200);
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  EXPECT_EQ(server.get("/api/products", other, brand()).status, 403);
}

// The same POST path creates or updates: without an id in the body it makes a product, with an id
// it changes that one. The header key is what ties a repeated create to the first.
TEST_F(MenuPathsTest, ACreateSentTwiceWithOneKeyMakesOneProductAndAnUpdateChangesThatProduct) {
  // Later counts are compared with this one, so the number of products already in the store does
  // not matter.
  const qlonglong before = count("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand()});
  const QJsonObject body{{"name", "ชาไทยปั่น"}, {"price", 55}, {"category_id", categoryId(0)}, {"brand_id", brand()}};
  const QList<QPair<QByteArray, QByteArray>> key{{"Idempotency-Key", "editor-open-1"}};
  const auto first = call("POST", "/api/products", body, ownerToken(), key);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  const QString id = first.json.value("data").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  const auto again = call("POST", "/api/products", body, ownerToken(), key);
  // The repeated create must answer with the first product's id, not with an error or a new id.
  // With the count below, it shows that two sends made one row.
  EXPECT_EQ(again.json.value("data").toObject().value("id").toString(), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand()}), before + 1);

  // The category is left out on purpose, to show that an update keeps the fields it does not name.
  // The price goes from 55 to 60 so that the change can be seen in the row.
  QJsonObject update{{"id", id}, {"name", "ชาไทยปั่นนมสด"}, {"price", 60}, {"brand_id", brand()}};
  const auto updated = call("POST", "/api/products", update, ownerToken());
  ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
  EXPECT_EQ(updated.json.value("data").toObject().value("id").toString(), id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand()}), before + 1);
  const QVariantMap row = server.rows("SELECT * FROM products WHERE id = ?", {id}).value(0);
  EXPECT_EQ(row.value("name").toString(), "ชาไทยปั่นนมสด");
  EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 60);
  EXPECT_EQ(row.value("category_id").toString(), categoryId(0));  // not named, so kept

  // Another store's product, or one that does not exist, is not found.
  const QString foreign =
      server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  // insert() replaces the id already in the object. The name, price and store stay as they were in
  // the accepted update, so the 404 can only come from whose product it is.
  update.insert("id", foreign);
  EXPECT_EQ(call("POST", "/api/products", update, ownerToken()).status, 404);
}

// Each refused body must be answered with 400 and the name of the field at fault, and no product
// may be written by any of them.
TEST_F(MenuPathsTest, BadFieldsAreNamed) {
  const qlonglong before = count("SELECT COUNT(*) FROM products");
  struct Case {
    const char* field;
    QJsonObject body;
  };
  // After the two name cases, each body carries the valid name "x", so the name check cannot
  // answer before the field being tested. The first case leaves the name out and the second gives
  // one of 201 characters.
  const Case cases[] = {
      {"name", QJsonObject{{"price", 10}}},
      {"name", QJsonObject{{"name", QString(201, u'ก')}}},
      {"price", QJsonObject{{"name", "x"}, {"price", "ten"}}},
      {"is_available", QJsonObject{{"name", "x"}, {"is_available", "yes"}}},
      {"options", QJsonObject{{"name", "x"}, {"options", 5}}},
      {"sort_order", QJsonObject{{"name", "x"}, {"sort_order", -2}}},
      {"image_url", QJsonObject{{"name", "x"}, {"image_url", QString(2001, u'a')}}},
  };
  for (const Case& c : cases) {
    const auto r = call("POST", "/api/products", c.body, ownerToken());
    EXPECT_EQ(r.status, 400) << c.field;
    // Looks in the raw answer text, so the field may be named anywhere in it.
    EXPECT_TRUE(r.body.contains(c.field)) << c.field << " " << r.body.toStdString();
  }
  // Counts the products of all stores. The bodies name no store, and a row written under any other
  // one would show here too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), before);
}

// The refusals come before the delete that succeeds: the product must still exist for the
// cashier's 403 to be about the permission and not about a missing row.
TEST_F(MenuPathsTest, DeleteTakesOnlyTheStoresProductAndNeedsTheMenuPermission) {
  const QString id = menuProduct(0);
  const QString foreign =
      server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  // Another store's product gets the same 404 as an id that does not exist, so the answer does not
  // tell the two apart.
  EXPECT_EQ(call("DELETE", "/api/products/" + foreign, {}, ownerToken()).status, 404);
  EXPECT_EQ(call("DELETE", "/api/products/no-such-product", {}, ownerToken()).status, 404);
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  EXPECT_EQ(call("DELETE", "/api/products/" + id, {}, cashier).status, 403);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = ?", {id}), 1);
  const auto r = call("DELETE", "/api/products/" + id, {}, ownerToken());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("success"), QJsonValue(true));
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = ?", {id}), 0);
  // Checked last, so it covers both the refused delete of this product and the successful delete
  // of the other.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE id = ?", {foreign}), 1);
}

// One category is carried through all the steps, and each step relies on the one before. Its id
// comes from the first answer, so the test stops if that is empty.
TEST_F(MenuPathsTest, ACategoryAddedRenamedOrderedAndDeletedAndItsProductsLoseIt) {
  const auto added = call("POST", "/api/categories",
                          {{"brand_id", brand()}, {"name", "ของหวาน พิเศษ"}, {"sort_order", 9}}, ownerToken());
  ASSERT_TRUE(added.status == 200 || added.status == 201) << added.body.toStdString();
  const QString id = added.json.value("data").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  // The same name again, other letter case and blanks: that category.
  const auto twin = call("POST", "/api/categories", {{"brand_id", brand()}, {"name", " ของหวานพิเศษ "}}, ownerToken());
  EXPECT_EQ(twin.json.value("data").toObject().value("id").toString(), id);
  // The twin was sent with blanks at both ends and none inside, yet the stored name keeps the
  // first spelling. This count matches that spelling only; the id check above is what shows that
  // the twin made no category of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE brand_id = ? AND name = ?", {brand(), "ของหวาน พิเศษ"}), 1);

  const auto renamed =
      call("POST", "/api/categories", {{"id", id}, {"brand_id", brand()}, {"name", "ขนมหวาน"}}, ownerToken());
  ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
  EXPECT_EQ(server.scalar("SELECT name FROM categories WHERE id = ?", {id}).toString(), "ขนมหวาน");

  // The category was added with sort_order 9, so a 0 afterwards can only come from this reorder.
  // The list names just the one category; the others need not be sent.
  const auto ordered = call(
      "POST", "/api/categories",
      {{"action", "reorder"}, {"brand_id", brand()}, {"items", QJsonArray{QJsonObject{{"id", id}, {"sort_order", 0}}}}},
      ownerToken());
  EXPECT_EQ(ordered.status, 200);
  EXPECT_EQ(server.scalar("SELECT sort_order FROM categories WHERE id = ?", {id}).toInt(), 0);

  // Puts a product in the category first, so that the delete has a link to clear. The update names
  // only the id and the category.
  const QString product = menuProduct(0);
  ASSERT_EQ(call("POST", "/api/products", {{"id", product}, {"category_id", id}}, ownerToken()).status, 200);
  // The delete takes its category and store from the query string, so the values are
  // percent-encoded before they are joined to the path.
  QUrlQuery q;
  q.addQueryItem("id", id);
  q.addQueryItem("brand_id", brand());
  const auto gone = call("DELETE", "/api/categories?" + q.toString(QUrl::FullyEncoded), {}, ownerToken());
  ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE id = ?", {id}), 0);
  // The product's category must become NULL, not keep the id of a category that is gone.
  EXPECT_TRUE(server.scalar("SELECT category_id FROM products WHERE id = ?", {product}).isNull());
  // This time the id travels in the body instead of the query. The category no longer exists, so
  // the answer is 404 and not a second success.
  EXPECT_EQ(call("DELETE", "/api/categories", {{"id", id}, {"brand_id", brand()}}, ownerToken()).status, 404);
  // Another store's category is not found; a missing name is named.
  const QString foreign =
      server.scalar("SELECT id FROM categories WHERE brand_id = ?", {LocalServer::otherBrandId()}).toString();
  EXPECT_EQ(call("POST", "/api/categories", {{"id", foreign}, {"name", "x"}}, ownerToken()).status, 404);
  const auto nameless = call("POST", "/api/categories", {{"brand_id", brand()}}, ownerToken());
  EXPECT_EQ(nameless.status, 400);
  EXPECT_TRUE(nameless.body.contains("name"));
  // The cashier's body has a valid name, so the 403 is about the permission and not about the
  // fields.
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  EXPECT_EQ(call("POST", "/api/categories", {{"name", "x"}}, cashier).status, 403);
}

// No category table is read here. The changes are made through one path and read back through the
// category list that comes with the retail products.
TEST_F(MenuPathsTest, RetailCategoriesLiveInTheStoreRecord) {
  const auto added =
      call("POST", "/api/master-categories", {{"brand_id", brand()}, {"name", "ขนมขบเคี้ยว"}}, ownerToken());
  ASSERT_TRUE(added.status == 200 || added.status == 201) << added.body.toStdString();
  const QString id = added.json.value("data").toObject().value("id").toString();
  // No store is in this body; the one that call() passes with the request is enough.
  const auto second = call("POST", "/api/master-categories", {{"name", "น้ำดื่ม"}}, ownerToken());
  const QString id2 = second.json.value("data").toObject().value("id").toString();
  ASSERT_EQ(call("POST", "/api/master-categories", {{"id", id}, {"name", "ขนม"}}, ownerToken()).status, 200);
  // The two are put in the opposite order to the one they were added in, so a reorder that did
  // nothing would not pass the checks on the list.
  ASSERT_EQ(call("POST", "/api/master-categories",
                 {{"action", "reorder"},
                  {"items", QJsonArray{QJsonObject{{"id", id2}, {"sort_order", 0}},
                                       QJsonObject{{"id", id}, {"sort_order", 1}}}}},
                 ownerToken())
                .status,
            200);
  const auto listed = server.get("/api/master-products", ownerToken(), brand());
  // Keyed by id, so the checks depend neither on the order of the list nor on other retail
  // categories in it.
  QMap<QString, QJsonObject> byId;
  for (const QJsonValue& v : listed.json.value("categories").toArray()) byId.insert(v["id"].toString(), v.toObject());
  EXPECT_EQ(byId[id]["name"].toString(), "ขนม");
  EXPECT_EQ(byId[id]["sort_order"].toInt(), 1);
  EXPECT_EQ(byId[id2]["sort_order"].toInt(), 0);
  // The same delete is sent twice: the first removes the category, and the second must find
  // nothing and answer 404.
  EXPECT_EQ(call("DELETE", "/api/master-categories?id=" + id, {}, ownerToken()).status, 200);
  EXPECT_EQ(call("DELETE", "/api/master-categories?id=" + id, {}, ownerToken()).status, 404);
}

}  // namespace
