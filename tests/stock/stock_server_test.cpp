// The local server's "/stock" paths: who may book and read, the bounds of a
// submit, one booking per "Idempotency-Key", and the seeded month of the
// demo store read back through the list, the overview and the history.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QDateTime>
#include <QJsonDocument>

#include "stock_test_seed.h"
#include "support/local_server_test.h"

using qvtest::LocalServer;

namespace {

// One server, started and seeded once, serves the whole suite, so what one test books is still
// there for the next. Tests therefore read stock and counts first and compare with those; the one
// that needs the figures as seeded resets the data itself.
class StockPathsOnServer : public qvtest::LocalServerTest {
 protected:
  static void SetUpTestSuite() {
    LocalServerTest::SetUpTestSuite();
    // A fatal assertion leaves only the function it stands in, so a failed base set-up must be
    // caught here, before server is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server->seedRetailDemo());
    ASSERT_TRUE(stocktest::seedStockDemo(*server));
  }
  void SetUp() override { owner = server->login(LocalServer::ownerEmail(), server->passwords().owner); }
  static QString brand() { return LocalServer::demoBrandId(); }
  // Signs as the owner unless another token is given, and sends the key header only for a
  // non-empty key. The brand argument of request stays empty, so the body names the store.
  LocalServer::Reply post(const QString& path, const QJsonObject& body, const QString& key = {},
                          const QString& as = {}) const {
    QList<QPair<QByteArray, QByteArray>> h{{"Content-Type", "application/json"}};
    if (!key.isEmpty()) h.append({"Idempotency-Key", key.toUtf8()});
    return server->request("POST", "/api/stock/" + path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                           as.isEmpty() ? owner : as, {}, h);
  }
  // The token goes either in x-pos-token or as the ordinary token argument, never in both, so a
  // test knows which one let it in.
  LocalServer::Reply read(const QString& what, const QString& token, bool posToken = true) const {
    QList<QPair<QByteArray, QByteArray>> h;
    if (posToken) h.append({"x-pos-token", token.toUtf8()});
    return server->request("GET", "/api/stock/" + what + "?brand_id=" + brand(), {}, posToken ? QString() : token,
                           brand(), h);
  }
  QString product(const QString& sku) const {
    return server->scalar("SELECT id FROM products WHERE sku = ? AND brand_id = ?", {sku, brand()}).toString();
  }
  // Asks the table itself, so a booking is checked against what was stored and not against another
  // answer of the API.
  qint64 stockOf(const QString& id) const {
    return server->scalar("SELECT stock FROM retail_details WHERE product_id = ?", {id}).toLongLong();
  }
  qint64 transactions() const {
    return server->scalar("SELECT COUNT(*) FROM stock_transactions WHERE brand_id = ?", {brand()}).toLongLong();
  }
  QString owner;
};

// Water goes up 12 and down 2, ending at w0 + 10; cola goes up 3 and then 1, ending at c0 + 4. A
// receive spells its fields brand_id and ref_no, an adjust brandId and refNo.
TEST_F(StockPathsOnServer, AReceiveAndAnAdjustBookTheStockThatMasterProductsReports) {
  const QString water = product("BEV-001"), cola = product("BEV-003");
  const qint64 w0 = stockOf(water), c0 = stockOf(cola);
  const auto r = post("receive", {{"brand_id", brand()},
                                  {"ref_no", "PO-9"},
                                  {"note", "รับเข้าผ่านแอป"},
                                  {"items", QJsonArray{QJsonObject{{"product_id", water}, {"qty", 12}},
                                                       QJsonObject{{"product_id", cola}, {"qty", 3}}}}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_TRUE(r.json.value("success").toBool());
  const auto a =
      post("adjust", {{"brandId", brand()},
                      {"refNo", "ADJ-1"},
                      {"items", QJsonArray{QJsonObject{{"product_id", water}, {"qty", -2}, {"type", "WASTE"}},
                                           QJsonObject{{"product_id", cola}, {"qty", 1}, {"type", "CORRECTION"}}}}});
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  EXPECT_EQ(stockOf(water), w0 + 10);
  EXPECT_EQ(stockOf(cola), c0 + 4);
  const auto listed = server->get("/api/master-products", owner, brand());
  for (const QJsonValue& v : listed.json.value("products").toArray())
    if (v.toObject().value("id").toString() == water) {
      EXPECT_EQ(v.toObject().value("stock").toInteger(), w0 + 10);
    }
  const auto list = read("list", owner);
  ASSERT_EQ(list.status, 200) << list.body.toStdString();
  for (const QJsonValue& v : list.json.value("data").toArray())
    if (v.toObject().value("id").toString() == cola) {
      EXPECT_EQ(v.toObject().value("quantity").toInteger(), c0 + 4);
    }
  // The adjustment is the newest transaction, its lines with their product.
  const auto history = read("history", owner, false);
  // The history is read with the ordinary token, the list above with x-pos-token, so both ways of
  // reading are used.
  ASSERT_EQ(history.status, 200);
  const QJsonObject newest = history.json.value("data").toArray().first().toObject();
  EXPECT_EQ(newest.value("ref_no").toString(), "ADJ-1");
  const QJsonArray logs = newest.value("stock_logs").toArray();
  // Stops the test before the lines are indexed. They are expected in the order sent, so the first
  // is water's -2.
  ASSERT_EQ(logs.size(), 2);
  EXPECT_EQ(logs[0].toObject().value("change_amount").toInteger(), -2);
  EXPECT_FALSE(logs[0].toObject().value("product_master").toObject().value("name").toString().isEmpty());
}

// The second post repeats key and body and must return the first answer byte for byte, with stock
// up by 5, not 10, and one new transaction.
TEST_F(StockPathsOnServer, ARepeatedKeyIsBookedOnceAndAnsweredWithTheFirstAnswer) {
  const QString id = product("SNK-002");
  const qint64 before = stockOf(id), txs = transactions();
  const QJsonObject body{{"brand_id", brand()},
                         {"ref_no", ""},
                         {"note", "x"},
                         {"items", QJsonArray{QJsonObject{{"product_id", id}, {"qty", 5}}}}};
  const auto first = post("receive", body, "key-once-1");
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  const auto again = post("receive", body, "key-once-1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(stockOf(id), before + 5);
  EXPECT_EQ(transactions(), txs + 1);
  // The key of another request is refused, and books nothing.
  QJsonObject other = body;
  // One changed field outside the items is enough to make this another request under a used key,
  // hence the 409.
  other.insert("ref_no", "changed");
  EXPECT_EQ(post("receive", other, "key-once-1").status, 409);
  EXPECT_EQ(post("adjust",
                 {{"brandId", brand()},
                  {"items", QJsonArray{QJsonObject{{"product_id", id}, {"qty", -1}, {"type", "WASTE"}}}}},
                 "key-once-1")
                .status,
            409);
  EXPECT_EQ(stockOf(id), before + 5);
}

// Each case must get a 400 whose message begins with the path of the offending field, such as
// items[0].qty. The checks in the loop are not fatal, so one run reports all the cases that fail.
TEST_F(StockPathsOnServer, SubmitsOutsideTheirBoundsAreRefusedNamingTheField) {
  const QString id = product("HOM-001");
  QJsonArray many;
  for (int i = 0; i < 501; ++i) many.append(QJsonObject{{"product_id", id}, {"qty", 1}});
  const QString foreign =
      server->scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  // COALESCE lets products without an item_type count as non-retail: in SQL, NULL <> 'retail' is
  // not true, so the bare comparison would pass them over.
  const QString menuItem =
      server
          ->scalar("SELECT id FROM products WHERE brand_id = ? AND COALESCE(item_type, '') <> 'retail' LIMIT 1",
                   {brand()})
          .toString();
  // Builds an items array of one line. With no type the field is left out, and an empty pid falls
  // back to the good product, so a lookup above that found nothing would send that product instead
  // of the bad one.
  const auto line = [&](const QJsonValue& qty, const QString& type = {}, const QString& pid = {}) {
    QJsonObject o{{"product_id", pid.isEmpty() ? id : pid}, {"qty", qty}};
    if (!type.isEmpty()) o.insert("type", type);
    return QJsonArray{o};
  };
  struct Case {
    const char* name;
    const char* path;
    QJsonArray items;
    const char* field;
  };
  // The sign a quantity may have depends on its type: WASTE 1, DAMAGED 0 and CORRECTION -1 are
  // refused here, while the first test books WASTE -2 and CORRECTION 1.
  const Case cases[] = {
      {"no lines", "receive", QJsonArray{}, "items"},
      {"501 lines", "receive", many, "items"},
      {"a fraction", "receive", line(2.5), "items[0].qty"},
      {"a fraction as text", "receive", line("2.5"), "items[0].qty"},
      {"zero pieces in", "receive", line(0), "items[0].qty"},
      {"waste above 0", "adjust", line(1, "WASTE"), "items[0].qty"},
      {"damage of 0", "adjust", line(0, "DAMAGED"), "items[0].qty"},
      {"a correction below 0", "adjust", line(-1, "CORRECTION"), "items[0].qty"},
      {"an unknown type", "adjust", line(-1, "LOST"), "items[0].type"},
      {"another store's product", "receive", line(1, {}, foreign), "items[0].product_id"},
      {"a menu product", "receive", line(1, {}, menuItem), "items[0].product_id"},
  };
  const qint64 before = stockOf(id), txs = transactions();
  for (const Case& c : cases) {
    const bool adjust = QLatin1String(c.path) == QLatin1String("adjust");
    QJsonObject body{{adjust ? "brandId" : "brand_id", brand()}, {"items", c.items}};
    const auto r = post(c.path, body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.toStdString();
    EXPECT_TRUE(r.json.value("error").toObject().value("message").toString().startsWith(QLatin1String(c.field)))
        << c.name << ": " << r.body.toStdString();
  }
  EXPECT_EQ(stockOf(id), before);
  // Stock alone could hide two bookings that cancel out, such as +1 and -1; the number of
  // transactions would still have risen.
  EXPECT_EQ(transactions(), txs);
}

// A valid sign-in without the right to this store gets 403; a token that does not count as a
// sign-in for the path gets 401.
TEST_F(StockPathsOnServer, OnlyTheStoresOwnAccountsWithTheRightBookAndRead) {
  const QString id = product("HOM-002");
  const QJsonObject body{{"brand_id", brand()}, {"items", QJsonArray{QJsonObject{{"product_id", id}, {"qty", 1}}}}};
  const QString other = server->login(LocalServer::otherOwnerEmail(), server->passwords().other);
  EXPECT_EQ(post("receive", body, {}, other).status, 403);
  // The body names the store: another one of the user's is not this one.
  QJsonObject foreign = body;
  foreign.insert("brand_id", LocalServer::otherBrandId());
  EXPECT_EQ(post("receive", foreign).status, 403);
  // A write takes the Bearer token only.
  const auto viaPosToken = server->request("POST", "/api/stock/receive", QJsonDocument(body).toJson(), {}, {},
                                           {{"Content-Type", "application/json"}, {"x-pos-token", owner.toUtf8()}});
  EXPECT_EQ(viaPosToken.status, 401);
  EXPECT_EQ(read("list", other).status, 403);
  EXPECT_EQ(read("list", "not-a-token").status, 401);
}

TEST_F(StockPathsOnServer, TheSeededMonthHasLowAndEmptyGoodsAndItsTransactions) {
  // The month as seeded: the other cases book goods in (a low good among them).
  ASSERT_TRUE(server->resetData()) << server->serverLog().toStdString();
  // The order matters: the stock month is built on the goods of the retail demo. The sign-in is
  // then repeated, since SetUp made its own before the reset.
  ASSERT_TRUE(server->seedRetailDemo());
  ASSERT_TRUE(stocktest::seedStockDemo(*server));
  owner = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  const auto list = read("list", owner);
  ASSERT_EQ(list.status, 200);
  const QJsonArray rows = list.json.value("data").toArray();
  ASSERT_EQ(rows.size(), 30);
  int low = 0, out = 0;
  for (const QJsonValue& v : rows) {
    const qint64 q = v.toObject().value("quantity").toInteger();
    // Splits the goods as the overview must: 0 or less is out, 1 to 5 is low, and 6 is neither. A
    // change of the server's low limit has to be made here too.
    if (q <= 0)
      ++out;
    else if (q <= 5)
      ++low;
  }
  EXPECT_GE(low, 3);
  EXPECT_GE(out, 2);
  const auto overview = read("overview", owner);
  ASSERT_EQ(overview.status, 200);
  const QJsonObject stats = overview.json.value("stats").toObject();
  // The overview must give exactly the counts worked out from the list, so the two answers cannot
  // drift apart.
  EXPECT_EQ(stats.value("outOfStockCount").toInteger(), out);
  EXPECT_EQ(stats.value("lowStockCount").toInteger(), low);
  EXPECT_GT(stats.value("lostItemsCount").toInteger(), 0);
  EXPECT_GT(stats.value("lostValue").toDouble(), 0);
  EXPECT_FALSE(overview.json.value("recentTransactions").toArray().isEmpty());
  const auto history = read("history", owner);
  const QJsonArray txs = history.json.value("data").toArray();
  EXPECT_GE(txs.size(), 10);
  // The newest first, over the last month.
  EXPECT_GE(txs.first().toObject().value("created_at").toString(),
            txs.last().toObject().value("created_at").toString());
  // The order above is compared as text, which works for ISO times of one format; the age needs a
  // real date, so the oldest entry is parsed.
  EXPECT_GE(QDateTime::fromString(txs.last().toObject().value("created_at").toString(), Qt::ISODateWithMs),
            QDateTime::currentDateTimeUtc().addDays(-31));
  // Running the seed again writes nothing more.
  const qint64 before = transactions();
  ASSERT_TRUE(stocktest::seedStockDemo(*server));
  EXPECT_EQ(transactions(), before);
}

// The list is written as JSON text by hand: it must be the text Qt's own
// writer gives for what it holds, for awkward names, a missing barcode and
// SKU, and amounts with fractions.
TEST_F(StockPathsOnServer, TheListIsTheTextQtsWriterGivesForIt) {
  // Mixes characters JSON must escape (quotes, a backslash, a tab, the control character U+0001)
  // with ones it need not (Thai letters, a slash, a tick), so escaping too little or too much
  // shows.
  const QString name = QString::fromUtf8("น้ำ \"พิเศษ\" \\ ขวด\ttab\u0001/ ✓");
  const QByteArray body =
      QJsonDocument(QJsonObject{{"name", name}, {"price", 12.5}, {"cost_price", 7.25}, {"stock", 3}}).toJson();
  const auto made = server->request("POST", "/api/master-products", body, owner, brand());
  ASSERT_EQ(made.status, 200) << made.body.toStdString();
  const QString id = made.json.value("data").toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  const auto list = read("list", owner);
  ASSERT_EQ(list.status, 200);
  // Parsing the answer and writing it again gives Qt's own text for the same content. QJsonObject
  // keeps its keys sorted, so the server's text must have sorted keys, no spare spaces and Qt's
  // form of numbers and escapes.
  EXPECT_EQ(QString::fromUtf8(list.body), QString::fromUtf8(QJsonDocument(list.json).toJson(QJsonDocument::Compact)));
  QJsonObject row;
  for (const QJsonValue& v : list.json.value("data").toArray())
    if (v.toObject().value("id").toString() == id) row = v.toObject();
  // The round trip would also hold for a wrong value written correctly, so the row is compared
  // with what was sent as well.
  EXPECT_EQ(row.value("name").toString(), name);
  EXPECT_TRUE(row.value("barcode").isNull());
  EXPECT_TRUE(row.value("sku").isNull());
  EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(row.value("cost_price").toDouble(), 7.25);
  EXPECT_EQ(row.value("quantity").toInteger(), 3);
  // Takes the product out again, as the store is shared with the other tests.
  EXPECT_EQ(server->request("DELETE", "/api/master-products/" + id, {}, owner, brand()).status, 200);
}

}  // namespace
