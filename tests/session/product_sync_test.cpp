// Product sync against a scripted "/pos/init" over HTTPS into the real local
// database file.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "net/api_service.h"
#include "session/product_sync_service.h"
#include "session_fixture.h"

using namespace qvtest;
using qv::ProductSyncService;

namespace {

// Feeds scripted answers to the product sync and reads the local tables back to see what was
// replaced, kept or rolled back. SetUp seeds store b1, which is signed in, and store b2, whose
// rows show whether a sync strays beyond its own store. A test sets the answer first, then calls
// sync, then compares the ids per store. Failure cases expect the seeded b1 rows to be still there
// and the syncing flag to be cleared.
class ProductSyncTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The old database goes before the inserts, so the seeded rows are the only ones and their
    // fixed ids cannot collide with leftovers.
    qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
    signIn(tokenExpiringIn(3600), "b1");
    // Local rows of the store before the sync, and of another store.
    exec(
        "INSERT INTO categories (id, brand_id, name, sort_order) VALUES ('c-old', 'b1', 'เก่า', 1), "
        "('c-other', 'b2', 'อื่น', 1)");
    // p1 returns in a later answer and shows that its picture path survives, p-gone is absent from
    // the answers and shows deletion, and p-other belongs to b2.
    exec(
        "INSERT INTO products (id, brand_id, name, price, local_image_path) VALUES "
        "('p1', 'b1', 'old name', 10, '/cache/p1.jpg'), ('p-gone', 'b1', 'gone', 5, '/cache/gone.jpg'), "
        "('p-other', 'b2', 'other', 7, NULL)");
    exec("INSERT INTO tables (id, brand_id, label) VALUES ('t-old', 'b1', 'A0'), ('t-other', 'b2', 'B0')");
  }
  void exec(const QString& sql) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    qvtest::await(db->execute(sql));
  }
  qv::db::Rows rows(const QString& sql) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql));
  }
  // Sorting by id makes the result independent of insert order. A hyphen sorts before a digit, so
  // p-new and p-gone come before p1 in the expected lists.
  QStringList ids(const QString& table, const QString& brand = "b1") {
    QStringList out;
    for (const auto& r : rows(QString("SELECT id FROM %1 WHERE brand_id = '%2' ORDER BY id").arg(table, brand)))
      out << r.value("id").toString();
    return out;
  }
  void answer(const QJsonObject& body, int status = 200) {
    server.reply("/api/pos/init", ScriptedReply::json(status, body));
  }
  // Without a brand, the sync uses the store saved at sign-in, here b1.
  bool sync(std::optional<QString> brand = std::nullopt) {
    return qvtest::await(ProductSyncService::syncProductsFromCloud(brand));
  }
};

TEST_F(ProductSyncTest, ReplacesTheStoreRowsAndKeepsCachedPictures) {
  // The answer mixes value forms on purpose: numbers sent as text, a numeric table id, and fields
  // left out to bring out the defaults. Of the four product entries, the one with an empty id and
  // the bare string are skipped without failing the sync, which leaves two rows.
  answer({{"categories", QJsonArray{}},
          {"products", QJsonArray{QJsonObject{{"id", "p1"},
                                              {"name", "ข้าวผัด"},
                                              {"price", "55.50"},
                                              {"category_id", "c1"},
                                              {"image_name", "p1.png"},
                                              {"sort_order", "3"},
                                              {"options", QJsonArray{QJsonObject{{"n", 1}}}},
                                              {"is_recommended", true}},
                                  QJsonObject{{"id", "p-new"},
                                              {"price", 20},
                                              {"is_available", false},
                                              {"image_url", "https://img/p.png"},
                                              {"image_name", "x.png"}},
                                  QJsonObject{{"id", ""}, {"price", 1}}, "not an object"}},
          {"tables", QJsonArray{QJsonObject{{"id", 7}, {"label", "A1"}, {"capacity", "6"}},
                                QJsonObject{{"id", "t2"},
                                            {"zone", "  ระเบียง "},
                                            {"is_active", false},
                                            {"status", "occupied"},
                                            {"access_token", "tok"}}}},
          {"other_key", "ignored"}});
  EXPECT_TRUE(sync());

  const auto req = server.requests("/api/pos/init").value(0);
  EXPECT_EQ(req.headers.value("x-brand-id"), "b1");

  // An empty category list keeps the local categories.
  EXPECT_EQ(ids("categories"), QStringList{"c-old"});
  // p-gone is not in the answer and so is deleted, while the b2 rows checked below stay, since
  // only the requested store is replaced.
  EXPECT_EQ(ids("products"), (QStringList{"p-new", "p1"}));
  EXPECT_EQ(ids("tables"), (QStringList{"7", "t2"}));
  EXPECT_EQ(ids("products", "b2"), QStringList{"p-other"});
  EXPECT_EQ(ids("tables", "b2"), QStringList{"t-other"});

  const auto p = rows("SELECT * FROM products WHERE id IN ('p1', 'p-new') ORDER BY id");
  ASSERT_EQ(p.size(), 2);
  // Ordered by id, p-new is row 0 and p1 is row 1.
  const auto& fresh = p[0];
  const auto& kept = p[1];
  EXPECT_EQ(kept.value("name").toString(), QStringLiteral("ข้าวผัด"));
  EXPECT_DOUBLE_EQ(kept.value("price").toDouble(), 55.5);
  EXPECT_DOUBLE_EQ(kept.value("price_special").toDouble(), 0.0);
  EXPECT_FALSE(kept.value("price_special").isNull());
  // The answer carries no local path, so it has to be taken over from the old p1 row before that
  // row is replaced.
  EXPECT_EQ(kept.value("local_image_path").toString(), "/cache/p1.jpg");
  // p1 has only image_name, which then fills image_url. p-new has both, and there image_url wins
  // over x.png.
  EXPECT_EQ(kept.value("image_url").toString(), "p1.png");
  EXPECT_EQ(kept.value("options").toString(), R"([{"n":1}])");
  EXPECT_EQ(kept.value("sort_order").toLongLong(), 3);
  // The two flags default differently when left out: is_available to 1, as here, and
  // is_recommended to 0, as in p-new.
  EXPECT_EQ(kept.value("is_available").toLongLong(), 1);
  EXPECT_EQ(kept.value("is_recommended").toLongLong(), 1);
  EXPECT_TRUE(kept.value("created_at").isNull());
  EXPECT_TRUE(fresh.value("local_image_path").isNull());
  EXPECT_EQ(fresh.value("image_url").toString(), "https://img/p.png");
  EXPECT_EQ(fresh.value("options").toString(), "[]");
  EXPECT_EQ(fresh.value("is_available").toLongLong(), 0);
  EXPECT_EQ(fresh.value("is_recommended").toLongLong(), 0);

  const auto t = rows("SELECT * FROM tables WHERE brand_id = 'b1' ORDER BY id");
  ASSERT_EQ(t.size(), 2);
  // A missing zone gets this default text, while a given one is trimmed, as t2 shows below.
  EXPECT_EQ(t[0].value("zone").toString(), QStringLiteral("ทั่วไป"));
  // The text "6" is read as the number 6; t2 sends no capacity and gets 4.
  EXPECT_EQ(t[0].value("capacity").toLongLong(), 6);
  EXPECT_EQ(t[0].value("status").toString(), "available");
  EXPECT_EQ(t[0].value("access_token").toString(), "");
  EXPECT_EQ(t[0].value("is_active").toLongLong(), 1);
  // A table without a sort order keeps NULL, whereas a category without one gets 0.
  EXPECT_TRUE(t[0].value("sort_order").isNull());
  EXPECT_EQ(t[1].value("zone").toString(), QStringLiteral("ระเบียง"));
  EXPECT_EQ(t[1].value("capacity").toLongLong(), 4);
  EXPECT_EQ(t[1].value("is_active").toLongLong(), 0);
  EXPECT_EQ(t[1].value("status").toString(), "occupied");
}

TEST_F(ProductSyncTest, ListsDecideWhatIsReplaced) {
  // Categories given: replaced. Products an empty list: emptied. Tables
  // missing: untouched.
  answer({{"categories", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "ต้ม"}}}}, {"products", QJsonArray{}}});
  EXPECT_TRUE(sync());
  EXPECT_EQ(ids("categories"), QStringList{"c1"});
  EXPECT_EQ(rows("SELECT sort_order FROM categories WHERE id = 'c1'")[0].value("sort_order").toLongLong(), 0);
  // An empty list means different things by table: for products it removes p1 and p-gone, for
  // categories it leaves the local rows alone.
  EXPECT_TRUE(ids("products").isEmpty());
  EXPECT_EQ(ids("tables"), QStringList{"t-old"});
  EXPECT_EQ(ids("categories", "b2"), QStringList{"c-other"});
}

TEST_F(ProductSyncTest, BadValueRollsBackAllThreeTables) {
  const struct {
    const char* name;
    QJsonObject product;
    QJsonObject table;
  } cases[] = {
      {.name = "price not a number",
       .product = QJsonObject{{"id", "p9"}, {"price", "ห้าสิบ"}},
       .table = QJsonObject{{"id", "t9"}}},
      {.name = "sort order not a number",
       .product = QJsonObject{{"id", "p9"}, {"price", 1}, {"sort_order", "first"}},
       .table = QJsonObject{{"id", "t9"}}},
      {.name = "capacity not a number",
       .product = QJsonObject{{"id", "p9"}, {"price", 1}},
       .table = QJsonObject{{"id", "t9"}, {"capacity", "big"}}},
  };
  // In each case a valid category and the valid product p8 accompany the one bad value, so a
  // partial write would show up as c9 or p8 in the lists below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer({{"categories", QJsonArray{QJsonObject{{"id", "c9"}}}},
            {"products", QJsonArray{QJsonObject{{"id", "p8"}, {"price", 2}}, c.product}},
            {"tables", QJsonArray{c.table}}});
    // A missing number gets a default, but text that cannot be read as a number fails the whole
    // sync.
    EXPECT_FALSE(sync());
    EXPECT_EQ(ids("categories"), QStringList{"c-old"});
    EXPECT_EQ(ids("products"), (QStringList{"p-gone", "p1"}));
    EXPECT_EQ(ids("tables"), QStringList{"t-old"});
    // If the flag stayed set, the next case would give false because of it and not because of its
    // own bad value.
    EXPECT_FALSE(ProductSyncService::isSyncing());
  }
}

TEST_F(ProductSyncTest, FailuresGiveFalse) {
  // The body is a valid empty product list, so taking it despite the 500 would empty the table;
  // the ids checked at the end show that it was not used.
  answer({{"products", QJsonArray{}}}, 500);
  EXPECT_FALSE(sync());
  // This is well-formed JSON, but an array where the sync needs an object.
  server.reply("/api/pos/init", ScriptedReply::text(200, "[1,2]", "application/json"));
  EXPECT_FALSE(sync());
  // No store is passed either, so the sync has none to ask for and gives false.
  secure.values.remove("saved_brand_id");
  EXPECT_FALSE(sync());
  EXPECT_EQ(ids("products"), (QStringList{"p-gone", "p1"}));
  EXPECT_FALSE(ProductSyncService::isSyncing());
}

TEST_F(ProductSyncTest, RedirectedOrOversizedAnswerLeavesTheCacheAsItWas) {
  // What the other host says would empty the catalogue if it were taken.
  ScriptedServer elsewhere;
  elsewhere.reply("/api/pos/init", ScriptedReply::json(200, {{"success", true}, {"products", QJsonArray{}}}));
  const struct {
    const char* name;
    ScriptedReply reply;
  } cases[] = {
      {.name = "302 to another host", .reply = ScriptedReply::redirect(302, elsewhere.origin() + "/api/pos/init")},
      {.name = "307 to another host", .reply = ScriptedReply::redirect(307, elsewhere.origin() + "/api/pos/init")},
      {.name = "1000 MB announced", .reply = ScriptedReply::stream(1000LL * 1024 * 1024, true)},
      {.name = "endless body", .reply = ScriptedReply::stream(1000LL * 1024 * 1024, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply("/api/pos/init", c.reply);
    EXPECT_FALSE(sync());
    EXPECT_EQ(ids("categories"), QStringList{"c-old"});
    EXPECT_EQ(ids("products"), (QStringList{"p-gone", "p1"}));
    EXPECT_EQ(ids("tables"), QStringList{"t-old"});
    EXPECT_FALSE(ProductSyncService::isSyncing());
  }
  // Zero requests shows that the redirect was not followed at all, rather than followed and its
  // answer dropped.
  EXPECT_EQ(elsewhere.count("/api/pos/init"), 0);
  // The byte count is final only when both streams have ended, so this wait must come before the
  // comparison.
  EXPECT_TRUE(waitUntil([&] { return server.streamsEnded(); }, 20000));
  // The factor 2 stands for the two streamed cases. Each may send up to the answer limit plus 16
  // MB, which leaves room for bytes already sent when the client stops reading.
  EXPECT_LT(server.streamedBytes(), 2 * (qv::ApiService::kMaxJsonAnswerBytes + 16 * 1024 * 1024));
}

TEST_F(ProductSyncTest, ExplicitStoreIsTheOneRequestedAndWritten) {
  answer({{"products", QJsonArray{QJsonObject{{"id", "p-b2"}, {"price", 3}}}}});
  // The saved store is still b1, so the b2 header and the b2 rows prove that the argument takes
  // precedence for both the request and the write.
  EXPECT_TRUE(sync(QString("b2")));
  EXPECT_EQ(server.requests("/api/pos/init").value(0).headers.value("x-brand-id"), "b2");
  EXPECT_EQ(ids("products", "b2"), QStringList{"p-b2"});
  EXPECT_EQ(ids("products"), (QStringList{"p-gone", "p1"}));
}

TEST_F(ProductSyncTest, SecondConcurrentCallGivesFalseAtOnce) {
  server.reply("/api/pos/init", ScriptedReply::noAnswer());
  auto first = ProductSyncService::syncProductsFromCloud();
  // Once the server holds the request, the first sync is surely under way and cannot finish until
  // it is released, so the second call is certain to overlap it.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  EXPECT_TRUE(ProductSyncService::isSyncing());
  // second starts as true so that the false checked below can only come from the call itself.
  bool secondDone = false, second = true;
  // The coroutine reads its captures through the lambda object, so the lambda is kept in a named
  // variable that outlives the call.
  auto secondCall = [&]() -> QCoro::Task<> {
    second = co_await ProductSyncService::syncProductsFromCloud();
    secondDone = true;
  };
  auto t = secondCall();
  // No event loop runs between the call and this check, so secondDone can be true only if the
  // coroutine finished without suspending for later work.
  EXPECT_TRUE(secondDone) << "the second call does not wait";
  EXPECT_FALSE(second);
  // The held request now gets an empty product list. The first sync completes normally,
  // undisturbed by the refused second call, and empties the b1 products.
  server.releaseHeld(ScriptedReply::json(200, {{"products", QJsonArray{}}}));
  EXPECT_TRUE(qvtest::await(std::move(first)));
  EXPECT_TRUE(ids("products").isEmpty());
  EXPECT_FALSE(ProductSyncService::isSyncing());
}

}  // namespace
