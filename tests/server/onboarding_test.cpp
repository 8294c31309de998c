// A new store's first set-up on the server: the first menu and tables, the
// store templates and their completion, and the hosted template tables.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Takes new stores through their set-up over HTTP, and checks the templates that feed it. signUp()
// gives the token and user id that shopStep() needs, and shopStep() gives the store id that later
// requests and row counts use. completed() and tableLabels() then read what the set-up left
// behind. The tests of rights and bounds use the demo store instead, because their requests must
// change nothing. The hosted tables are read through rest() with the headers from anon(), not with
// a user's token.
class OnboardingPathsTest : public ServerTest {
 protected:
  struct Owner {
    QString token, userId;
  };
  Owner signUp(const QString& email) {
    // Confirmation is automatic only around this one registration, so its answer can carry a
    // session at once. It is switched off before the status is checked, so it does not stay on for
    // later steps when the registration fails.
    EXPECT_TRUE(server.setSignupAutoConfirm(true));
    const auto reg = server.post("/api/register", {{"email", email}, {"password", "secret-123"}, {"source", "app"}});
    EXPECT_TRUE(server.setSignupAutoConfirm(false));
    EXPECT_EQ(reg.status, 200) << reg.body.toStdString();
    const QJsonObject session = reg.json.value("session").toObject();
    // If no session came back, both strings are empty. The checks above are EXPECTs because ASSERT
    // cannot be used in a function that returns a value.
    return {session.value("access_token").toString(), session.value("user").toObject().value("id").toString()};
  }
  // The sign-in page's shop step: the store, with an empty menu.
  QString shopStep(const Owner& o) {
    // No store is passed with the request, as the user has none yet; the answer's brandId names
    // it. The ten tables matter to the tests, which later ask for other numbers.
    const auto r = server.post("/api/setup/brand",
                               {{"userId", o.userId},
                                {"shopName", "ร้านใหม่"},
                                {"shopPhone", "0812345678"},
                                {"tableCount", 10},
                                {"products", QJsonArray()}},
                               o.token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json.value("brandId").toString();
  }
  // Sorted as text. The labels are padded with a zero, so text order is also number order: T-02
  // comes before T-10, which T-2 would not.
  QStringList tableLabels(const QString& brand) const {
    QStringList out;
    for (const QVariantMap& r : server.rows("SELECT label FROM tables WHERE brand_id = ? ORDER BY label", {brand}))
      out << r.value("label").toString();
    return out;
  }
  // A failed request or a missing profile also reads as false.
  bool completed(const QString& token) const {
    const auto p = server.get("/api/profile", token);
    return p.json.value("profile").toObject().value("onboarding_completed").toBool();
  }
  // Runs the server program itself as a second process, on the data directory of the server under
  // test. True only if it ended within 30 seconds with exit code 0.
  bool admin(const QStringList& args) const {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{"--data-dir", server.dataDir(), "admin"} + args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
  }
  // A product in the shape the set-up takes. category_id is null and the category is given by
  // name, so the server has to find or make the category from that text.
  static QJsonObject item(const QString& name, const QString& category, double price) {
    return {{"name", name},
            {"category_id", QJsonValue::Null},
            {"price", price},
            {"price_special", QJsonValue::Null},
            {"price_jumbo", QJsonValue::Null},
            {"cost_price", 0},
            {"category_name", category},
            {"category", category},
            {"image_url", ""},
            {"image_name", ""},
            {"options", QJsonValue::Null}};
  }
  // Neither a token nor a store is passed, so the given headers are the only credentials the
  // request has.
  LocalServer::Reply rest(const QString& pathAndQuery, const QList<QPair<QByteArray, QByteArray>>& headers) const {
    return server.request("GET", pathAndQuery, {}, {}, {}, headers);
  }
  // The key goes in both headers, because one without the other is refused.
  QList<QPair<QByteArray, QByteArray>> anon() const {
    return {{"apikey", server.anonKey().toLatin1()}, {"Authorization", "Bearer " + server.anonKey().toLatin1()}};
  }
};

// The set-up may be sent again without doubling anything. Until it is complete the table count is
// exact; after that it can only grow.
TEST_F(OnboardingPathsTest, TheFirstMenuAndTablesAreMadeOnceAndCompleteTheStore) {
  const Owner o = signUp("first.menu@zarvo.local");
  const QString brand = shopStep(o);
  ASSERT_FALSE(brand.isEmpty());
  // The shop step alone leaves the set-up to do.
  EXPECT_FALSE(completed(o.token));
  EXPECT_EQ(tableLabels(brand).size(), 10);
  // Asks for 6 tables where the shop step made 10, so the set-up has to take some away. Two
  // products in two categories make a doubled send easy to see.
  const QJsonObject body{{"userId", o.userId},
                         {"shopName", "ร้านใหม่"},
                         {"shopPhone", "0812345678"},
                         {"tableCount", 6},
                         {"products", QJsonArray{item("ข้าวผัด", "อาหารจานเดียว", 50), item("ชาเย็น", "เครื่องดื่ม", 35)}}};
  // The second round repeats the same body. It must leave 2 products, 2 categories and 6 tables,
  // not 4 products or a second store.
  for (int send = 0; send < 2; ++send) {
    SCOPED_TRACE(send);
    const auto r = server.post("/api/setup/brand", body, o.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json.value("brandId").toString(), brand);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM categories WHERE brand_id = ?", {brand}), 2);
    EXPECT_EQ(tableLabels(brand), (QStringList{"T-01", "T-02", "T-03", "T-04", "T-05", "T-06"}));
    EXPECT_TRUE(completed(o.token));
  }
  // After the set-up a larger count adds tables and a smaller one removes none.
  ASSERT_EQ(
      server.post("/api/setup/initial", {{"brandId", brand}, {"tableCount", 8}, {"products", QJsonArray()}}, o.token)
          .status,
      200);
  // Leaves out the products, which is accepted. The tables went from 6 to 8 with the request
  // before, and asking for 2 here keeps all 8.
  ASSERT_EQ(server.post("/api/setup/initial", {{"brandId", brand}, {"tableCount", 2}}, o.token).status, 200);
  EXPECT_EQ(tableLabels(brand).size(), 8);
  const auto categories = server.get("/api/categories?brand_id=" + brand, o.token);
  ASSERT_EQ(categories.status, 200) << categories.body.toStdString();
  QStringList names;
  for (const QJsonValue& c : categories.json.value("categories").toArray())
    names << c.toObject().value("name").toString();
  // The categories are listed in the order in which their products stood in the body.
  EXPECT_EQ(names, (QStringList{"อาหารจานเดียว", "เครื่องดื่ม"}));
}

// Each set-up path is tried without a sign-in, by a cashier of the store, by the owner of another
// store, and by the right owner with the wrong store passed along.
TEST_F(OnboardingPathsTest, OnlyTheStoresOwnerSetsItUp) {
  const QString demo = LocalServer::demoBrandId();
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // The two bodies differ only in the key that holds the products. The product name "x" is a mark
  // that the count at the end looks for.
  const QJsonObject initial{{"brandId", demo}, {"tableCount", 3}, {"products", QJsonArray{item("x", "y", 1)}}};
  const QJsonObject complete{{"brandId", demo}, {"tableCount", 3}, {"selectedProducts", QJsonArray{item("x", "y", 1)}}};
  for (const char* path : {"/api/setup/initial", "/api/onboarding/complete"}) {
    SCOPED_TRACE(path);
    const QJsonObject& b = QString(path).contains("initial") ? initial : complete;
    EXPECT_EQ(server.post(path, b).status, 401);
    EXPECT_EQ(server.post(path, b, cashier).status, 403);
    EXPECT_EQ(server.post(path, b, other).status, 403);
    // A header that names another store than the body is refused too.
    EXPECT_EQ(server.post(path, b, ownerToken(), LocalServer::otherBrandId()).status, 400);
  }
  // None of the eight refused requests, four for each path, may have written its product.
  EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE brand_id = ? AND name = 'x'", {demo}), 0);
  // The shop step answers for the user's own store only.
  EXPECT_EQ(server.post("/api/setup/brand", {{"shopName", "ร้าน"}, {"tableCount", 2}}, other, demo).status, 403);
}

// Each case must be answered with 400 and the exact path of the field, down to the index of the
// product in its list.
TEST_F(OnboardingPathsTest, OutOfBoundsBodiesAreRefusedNamingTheField) {
  const QString demo = LocalServer::demoBrandId();
  // One character over 200, used both as a product name and as a category name.
  const QString longName(201, QChar(u'ก'));
  QJsonArray tooMany;
  // The names run from "0" to "500", so all 501 products differ and only their number can be the
  // reason for the refusal.
  for (int i = 0; i < 501; ++i) tooMany.append(item(QString::number(i), "c", 1));
  // Sent as the second product behind a valid one, so the message has to name products[1] and not
  // just the first entry.
  QJsonObject negative = item("a", "c", 1);
  negative["price"] = -1;
  QJsonObject special = item("a", "c", 1);
  special["price_special"] = "abc";
  // "what" labels a failure in the test output, and "field" is the text that the message must
  // quote.
  const struct {
    const char* what;
    QJsonObject body;
    const char* field;
  } cases[] = {
      {"no tables", {{"tableCount", 0}}, "tableCount"},
      {"501 tables", {{"tableCount", 501}}, "tableCount"},
      {"half a table", {{"tableCount", 2.5}}, "tableCount"},
      {"tables as text", {{"tableCount", "6"}}, "tableCount"},
      {"501 products", {{"tableCount", 1}, {"products", tooMany}}, "products"},
      {"long name", {{"products", QJsonArray{item(longName, "c", 1)}}}, "products[0].name"},
      {"long category", {{"products", QJsonArray{item("a", longName, 1)}}}, "products[0].category_name"},
      {"negative price", {{"products", QJsonArray{item("b", "c", 1), negative}}}, "products[1].price"},
      {"special not a number", {{"products", QJsonArray{special}}}, "products[0].price_special"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table of cases is const, so each body is copied before the store is added to it.
    QJsonObject body = c.body;
    body["brandId"] = demo;
    const auto r = server.post("/api/setup/initial", body, ownerToken());
    EXPECT_EQ(r.status, 400) << r.body.toStdString();
    // The quotes are part of the text searched for. Without them, "products" would also be found
    // inside "products[0].name".
    EXPECT_TRUE(r.json.value("error").toObject().value("message").toString().contains(QString("\"%1\"").arg(c.field)))
        << r.body.toStdString();
  }
  // Tables made by a set-up are labelled T-01 and so on. The case of 501 products carries a valid
  // count of one table, so a server that made tables before checking the products would leave one
  // here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND label LIKE 'T-%'", {demo}), 0);
}

// The templates are read without a token. Each store type must come with enough products and
// banners to choose from.
TEST_F(OnboardingPathsTest, TemplatesAreOpenAndTheirSwitchShowsTheFallback) {
  const auto r = server.get("/api/onboarding/templates");
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("success"), QJsonValue(true));
  const QJsonArray types = r.json.value("store_types").toArray();
  ASSERT_EQ(types.size(), 5);
  for (const QJsonValue& t : types) {
    const int id = t.toObject().value("id").toInt();
    // Products and banners come as flat lists for all types together, so those of one type are
    // counted by their store_type_id: 15 to 25 products and 2 or 3 banners.
    int products = 0, banners = 0;
    for (const QJsonValue& p : r.json.value("products").toArray())
      if (p.toObject().value("store_type_id").toInt() == id) ++products;
    for (const QJsonValue& b : r.json.value("banners").toArray())
      if (b.toObject().value("store_type_id").toInt() == id) ++banners;
    EXPECT_GE(products, 15) << id;
    EXPECT_LE(products, 25) << id;
    EXPECT_GE(banners, 2) << id;
    EXPECT_LE(banners, 3) << id;
  }
  const QJsonObject product = r.json.value("products").toArray().first().toObject();
  // Must be a JSON true or false; a 0 or 1 would fail.
  EXPECT_TRUE(product.value("is_recommended").isBool());
  EXPECT_TRUE(product.value("image_url").toString().startsWith("templates/"));
  // The check in between is an EXPECT, so the switch is turned off again even if that check fails.
  // The last request shows that the templates come back.
  ASSERT_TRUE(admin({"templates-down", "on"}));
  EXPECT_EQ(server.get("/api/onboarding/templates").status, 500);
  ASSERT_TRUE(admin({"templates-down", "off"}));
  EXPECT_EQ(server.get("/api/onboarding/templates").status, 200);
}

// The headers are checked with one valid query and the queries with valid headers, so each refusal
// has a single cause.
TEST_F(OnboardingPathsTest, HostedTablesNeedTheAnonymousKeyAndKnownQueries) {
  const QString types = "/rest/v1/master_store_types?select=*&is_active=eq.true&order=sort_order.asc";
  EXPECT_EQ(rest(types, {}).status, 401);
  // The right key in apikey alone is not enough; the Authorization header is needed too.
  EXPECT_EQ(rest(types, {{"apikey", server.anonKey().toLatin1()}}).status, 401);
  EXPECT_EQ(rest(types, {{"apikey", "wrong"}, {"Authorization", "Bearer wrong"}}).status, 401);
  const auto ok = rest(types, anon());
  ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(ok.body).array().size(), 5);
  // The select asks for the name from a related table, which comes back as an object nested in
  // each picture.
  const auto images = rest("/rest/v1/images?select=*,categoriesphotoadmin(name)&order=id.asc", anon());
  ASSERT_EQ(images.status, 200);
  const QJsonArray pictures = QJsonDocument::fromJson(images.body).array();
  ASSERT_FALSE(pictures.isEmpty());
  EXPECT_FALSE(pictures.first().toObject().value("categoriesphotoadmin").toObject().value("name").toString().isEmpty());
  // Each query steps outside the accepted forms in one way: a list of columns, a limit, an unknown
  // column to order by, a filter this table does not take, or extra text after a column name.
  for (const char* bad :
       {"/rest/v1/master_products?select=name", "/rest/v1/master_products?limit=5",
        "/rest/v1/master_products?order=password.asc", "/rest/v1/categoriesphotoadmin?is_active=eq.true",
        "/rest/v1/master_banners?order=sort_order;drop"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(rest(bad, anon()).status, 400);
  }
  // A table that is not offered is answered as not found, even with the right key.
  EXPECT_EQ(rest("/rest/v1/users?select=*", anon()).status, 404);
}

// The client gets no answer to a completion that the server has handled, and sends it again. The
// repeats must succeed and leave the same store.
TEST_F(OnboardingPathsTest, ACompletionSentAgainAfterALostAnswerDoublesNothing) {
  const Owner o = signUp("wizard.owner@zarvo.local");
  const QString brand = shopStep(o);
  const auto t = server.get("/api/onboarding/templates");
  // Takes the first eight products of store type 1; each type has at least 15, so there are
  // enough. Their template ids are removed before they are sent.
  QJsonArray chosen;
  for (const QJsonValue& p : t.json.value("products").toArray())
    if (p.toObject().value("store_type_id").toInt() == 1 && chosen.size() < 8) {
      QJsonObject x = p.toObject();
      x.remove("id");
      chosen.append(x);
    }
  const QJsonArray banners = t.json.value("banners").toArray();
  const QString a = banners[0].toObject().value("image_url").toString();
  const QString b = banners[1].toObject().value("image_url").toString();
  // The banners are listed as b, a, the reverse of the template order, so the check further down
  // shows that the chosen order is kept. The table count rises from the shop step's 10 to 12.
  const QJsonObject body{{"brandId", brand},
                         {"timezone", "Asia/Bangkok"},
                         {"selectedProducts", chosen},
                         {"selectedBannerUrl", b},
                         {"selectedBannerUrls", QJsonArray{b, a}},
                         {"tableCount", 12}};
  // Qt sends a request again when its connection is cut, so the cut is set
  // for more requests than one send makes: each of them is handled.
  ASSERT_TRUE(server.setFault("POST", "/api/onboarding/complete", 0, 8));
  // Status 0 means that no HTTP answer reached the client.
  EXPECT_EQ(server.post("/api/onboarding/complete", body, o.token, brand).status, 0);
  // A count of 0 clears the fault, so the sends below get their answers.
  ASSERT_TRUE(server.setFault("POST", "/api/onboarding/complete", 0, 0));
  // Both rounds come after the cut one, so even the first is a repeat. The counts must stay at 8
  // products and 12 tables, not 16 or 24 products.
  for (int send = 0; send < 2; ++send) {
    SCOPED_TRACE(send);
    const auto r = server.post("/api/onboarding/complete", body, o.token, brand);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand}), 8);
    EXPECT_EQ(tableLabels(brand).size(), 12);
    QStringList links;
    for (const QVariantMap& row :
         server.rows("SELECT image_name FROM banners WHERE brand_id = ? ORDER BY sort_order", {brand}))
      links << row.value("image_name").toString();
    EXPECT_EQ(links, (QStringList{b, a}));
    EXPECT_TRUE(completed(o.token));
  }
}

}  // namespace
