// The POS's rows against a real SQLite file: the catalogue replaced in one
// transaction, the offline cache read back with this device's pending table
// orders, the merge of those orders with the backend's list, and the picture
// paths.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "data/pos_store.h"
#include "support/test_support.h"

using qv::DatabaseHelper;
using qv::PosStore;

namespace {

// The store the helpers and cases work under. A test that needs a row outside it names 'b2'
// itself, and such a row must neither change nor show up when this store is replaced, read back or
// given pictures.
const QString kBrand = QStringLiteral("b1");

// The text of what a task threw, or "" when it did not throw.
QString errorOf(QCoro::Task<>&& task) {
  // The wrapper writes into this local through a pointer, so the task has to be finished before
  // the function returns; the await below sees to that.
  QString error;
  // The lambda captures nothing and takes the task and the pointer as parameters. Parameters are
  // moved or copied into the coroutine frame, while captures would stay in the lambda object and
  // could be gone when the coroutine resumes.
  auto wrapper = [](QCoro::Task<> t, QString* out) -> QCoro::Task<> {
    try {
      // Awaiting inside the try is what brings the task's exception here. One that does not derive
      // from std::exception is not turned into text.
      co_await std::move(t);
    } catch (const std::exception& e) {
      *out = QString::fromUtf8(e.what());
    }
  };
  qvtest::await(wrapper(std::move(task), &error));
  return error;
}

// A /pos/init reply; the second product's price is given as text.
QVariantMap initReply(const QString& secondPrice, const QString& firstCategoryName = QStringLiteral("อาหาร")) {
  // The rows mix filled fields with missing or oddly typed ones: c2 has nothing but an id, m2
  // gives its sort_order as text, p1 has a null price_special and a padded " 3 ", and p2 has no
  // category, options or flags. The replacement test checks what is stored for these, so a value
  // changed here changes its expectations too.
  return {
      {"categories", QVariantList{QVariantMap{{"id", "c1"}, {"name", firstCategoryName}, {"sort_order", 2}},
                                  QVariantMap{{"id", "c2"}}}},
      {"master_categories", QVariantList{QVariantMap{{"id", "m1"}, {"name", "หลัก"}, {"is_active", false}},
                                         QVariantMap{{"id", "m2"}, {"sort_order", "4"}}}},
      {"products", QVariantList{QVariantMap{{"id", "p1"},
                                            {"category_id", "c1"},
                                            {"name", "ข้าวผัด"},
                                            {"price", "45.50"},
                                            {"price_special", QVariant()},
                                            {"image_name", "p1.png"},
                                            {"options", QVariantList{QVariantMap{{"name", "เผ็ด"}}}},
                                            {"is_available", false},
                                            {"is_recommended", true},
                                            {"item_type", "food"},
                                            {"sort_order", " 3 "},
                                            {"created_at", "2024-01-02T03:04:05Z"}},
                                QVariantMap{{"id", "p2"}, {"name", "ชาเย็น"}, {"price", secondPrice}}}},
      {"discounts", QVariantList{QVariantMap{{"id", "d1"},
                                             {"type", "percent"},
                                             {"value", "10"},
                                             {"apply_jumbo", false},
                                             {"discount_products", QVariantList{QVariantMap{{"product_id", "p1"}}}}}}},
  };
}

// The first table has a blank zone, a fractional capacity and a sort_order given as text. The
// second has an empty id and must be skipped, so a replacement with this list stores t1 alone.
QList<QVariantMap> activeTables() {
  return {QVariantMap{{"id", "t1"}, {"label", "A1"}, {"zone", "  "}, {"capacity", 6.9}, {"sort_order", "2"}},
          QVariantMap{{"id", ""}, {"label", "no id"}}};
}

// The database is reached through one shared instance, so rows would carry over from test to test
// without the deletion on both sides of a case.
class PosStoreTest : public ::testing::Test {
 protected:
  // Deleting before the test as well covers rows left behind by a run that was broken off before
  // its TearDown.
  void SetUp() override { qvtest::await(DatabaseHelper::instance().deleteLocalDatabase()); }
  void TearDown() override { qvtest::await(DatabaseHelper::instance().deleteLocalDatabase()); }

  // Goes around the store and talks to the database directly, so that expectations do not depend
  // on the code under test. The tables table is ensured before the statement runs, and args fill
  // the question marks in order.
  static qv::db::Rows sql(const QString& statement, const QVariantList& args = {}) {
    auto database = qvtest::await(DatabaseHelper::instance().database());
    qvtest::await(DatabaseHelper::instance().ensureTablesTable());
    return qvtest::await(database->query(statement, args));
  }
  // Values come back in the order of the result, so a query that can return several rows needs an
  // ORDER BY before its list is compared. A NULL turns into an empty string here; cases that care
  // about NULL read the value through sql() instead.
  static QStringList column(const QString& statement, const QString& name, const QVariantList& args = {}) {
    QStringList out;
    for (const QVariantMap& r : sql(statement, args)) out << r.value(name).toString();
    return out;
  }
  // Runs a replacement that must succeed, with the tables of activeTables(). The kept map gives a
  // product id its local picture path; a product missing from it gets none.
  void replace(const QVariantMap& reply, const QHash<QString, QString>& kept = {}) {
    EXPECT_EQ(errorOf(store.replaceCatalogue(kBrand, reply, activeTables(), kept)), "");
  }
  // A stored order of this store with its lines (id, status).
  static void order(const QString& id, const QString& status = "pending", const QString& type = "table",
                    const QList<std::pair<QString, QString>>& lines = {}, const QString& brand = kBrand) {
    // The order row is written straight into the table without a sent_at, so once that column
    // exists a row inserted here counts as not sent until a test or a merge marks it.
    sql("INSERT INTO orders (id, brand_id, table_label, status, type) VALUES (?, ?, 'A1', ?, ?)",
        {id, brand, status, type});
    // An empty line status is stored as NULL, not as empty text. The {"i1", ""} style of line
    // therefore stands for a row without any status, which the store has to treat as live.
    for (const auto& [line, lineStatus] : lines)
      sql("INSERT INTO order_items (id, order_id, product_id, quantity, price, status) VALUES (?, ?, 'p1', 1, 10, ?)",
          {line, id, lineStatus.isEmpty() ? QVariant() : QVariant(lineStatus)});
  }
  // The payload is JSON text whose orderId ties the entry to an order. The default status is that
  // of an entry still waiting; "done" makes one that is finished.
  static void queued(const QString& type, const QString& payload, const QString& status = "pending") {
    sql("INSERT INTO sync_queue (type, payload, status) VALUES (?, ?, ?)", {type, payload, status});
  }

  // The fixture's members are built before SetUp runs, so the database file is deleted after the
  // store exists. The store is handed the helper and not an open database.
  PosStore store{DatabaseHelper::instance()};
};

TEST_F(PosStoreTest, ReplaceStoresEachColumnByItsRuleAndLeavesOtherStoresAlone) {
  // This product of another store is looked up again at the very end and must survive the
  // replacement.
  sql("INSERT INTO products (id, brand_id, name) VALUES ('other-p', 'b2', 'อื่น')");
  // Belongs to the store but is missing from the reply. The category list below holds just c1 and
  // c2, which shows that a replacement removes old rows and does not merge into them.
  sql("INSERT INTO categories (id, brand_id, name) VALUES ('old-c', ?, 'เก่า')", {kBrand});
  replace(initReply("20"), {{"p1", "/pictures/p1.png"}});

  EXPECT_EQ(column("SELECT id FROM categories WHERE brand_id = ? ORDER BY id", "id", {kBrand}),
            (QStringList{"c1", "c2"}));
  // c2 came without a sort_order and reads as 0. Products follow another rule: p2's missing
  // sort_order has to be NULL further down.
  EXPECT_EQ(sql("SELECT sort_order FROM categories WHERE id = 'c2'").first().value("sort_order").toInt(), 0);
  const QVariantMap m1 = sql("SELECT * FROM master_categories WHERE id = 'm1'").first();
  EXPECT_EQ(m1.value("is_active").toInt(), 0);
  const QVariantMap m2 = sql("SELECT * FROM master_categories WHERE id = 'm2'").first();
  // m2 was sent without name and is_active. It gets an empty name and counts as active, whereas
  // m1's explicit false is kept as 0; the cache test relies on this difference.
  EXPECT_EQ(m2.value("name").toString(), "");
  EXPECT_EQ(m2.value("sort_order").toInt(), 4);
  EXPECT_EQ(m2.value("is_active").toInt(), 1);

  const QVariantMap p1 = sql("SELECT * FROM products WHERE id = 'p1'").first();
  // The price arrived as the text "45.50" and is stored as a number, while the null price_special
  // reads as 0.
  EXPECT_DOUBLE_EQ(p1.value("price").toDouble(), 45.5);
  EXPECT_DOUBLE_EQ(p1.value("price_special").toDouble(), 0);
  EXPECT_EQ(p1.value("image_url").toString(), "p1.png");  // image_name when image_url is missing
  EXPECT_EQ(p1.value("local_image_path").toString(), "/pictures/p1.png");
  // Compared after parsing, so the spacing and key order of the stored JSON text do not matter.
  EXPECT_EQ(QJsonDocument::fromJson(p1.value("options").toString().toUtf8()).toVariant(),
            QVariant(QVariantList{QVariantMap{{"name", "เผ็ด"}}}));
  EXPECT_EQ(p1.value("is_available").toInt(), 0);
  EXPECT_EQ(p1.value("is_recommended").toInt(), 1);
  // The text " 3 " is trimmed before it is read as a number.
  EXPECT_EQ(p1.value("sort_order").toInt(), 3);
  EXPECT_EQ(p1.value("created_at").toString(), "2024-01-02T03:04:05Z");
  const QVariantMap p2 = sql("SELECT * FROM products WHERE id = 'p2'").first();
  // Missing options become an empty JSON array, so the column can still be parsed as a list.
  EXPECT_EQ(p2.value("options").toString(), "[]");
  EXPECT_TRUE(p2.value("local_image_path").isNull());
  EXPECT_TRUE(p2.value("sort_order").isNull());
  // The two flags have opposite defaults when the reply leaves them out: a product is available,
  // but not recommended.
  EXPECT_EQ(p2.value("is_available").toInt(), 1);
  EXPECT_EQ(p2.value("is_recommended").toInt(), 0);

  const qv::db::Rows tables = sql("SELECT * FROM tables WHERE brand_id = ?", {kBrand});
  ASSERT_EQ(tables.size(), 1);  // a table without id is not stored
  // A zone made of blanks counts as missing and gets the default zone name.
  EXPECT_EQ(tables.first().value("zone").toString(), QStringLiteral("ทั่วไป"));
  // The capacity 6.9 is cut to 6, not rounded to 7.
  EXPECT_EQ(tables.first().value("capacity").toInt(), 6);
  // activeTables() gives neither a status nor an access token, so these are the values a newly
  // stored table starts with.
  EXPECT_EQ(tables.first().value("status").toString(), "available");
  EXPECT_EQ(tables.first().value("access_token").toString(), "");
  EXPECT_EQ(tables.first().value("sort_order").toInt(), 2);

  const QVariantMap d1 = sql("SELECT * FROM discounts WHERE id = 'd1'").first();
  EXPECT_DOUBLE_EQ(d1.value("value").toDouble(), 10);
  // A missing apply_normal means yes, while the explicit false of apply_jumbo is kept.
  EXPECT_EQ(d1.value("apply_normal").toInt(), 1);
  EXPECT_EQ(d1.value("apply_jumbo").toInt(), 0);
  // The nested discount_products list goes into a table of its own, one row per product.
  EXPECT_EQ(column("SELECT product_id FROM discount_products WHERE discount_id = 'd1'", "product_id"),
            QStringList{"p1"});

  EXPECT_EQ(column("SELECT id FROM products WHERE brand_id = 'b2'", "id"), QStringList{"other-p"});
}

// The bad price sits in the second product, so the categories, the master categories and p1
// precede it in the reply.
TEST_F(PosStoreTest, APriceThatIsNotANumberRollsTheWholeReplacementBack) {
  replace(initReply("20"));
  // The second reply renames c1 and comes with no tables. Had any of it been committed, the new
  // name would show in c1 or t1 would be gone, and both are checked below.
  const QString error = errorOf(store.replaceCatalogue(kBrand, initReply("twenty", QStringLiteral("ใหม่")), {}, {}));
  EXPECT_TRUE(error.contains("not a number in price")) << error.toStdString();
  // Everything of the first catalogue is still there, also what came before
  // the bad product in the same transaction.
  EXPECT_EQ(sql("SELECT name FROM categories WHERE id = 'c1'").first().value("name").toString(),
            QStringLiteral("อาหาร"));
  EXPECT_EQ(column("SELECT id FROM products WHERE brand_id = ? ORDER BY id", "id", {kBrand}),
            (QStringList{"p1", "p2"}));
  EXPECT_DOUBLE_EQ(sql("SELECT price FROM products WHERE id = 'p2'").first().value("price").toDouble(), 20);
  EXPECT_EQ(column("SELECT id FROM tables WHERE brand_id = ?", "id", {kBrand}), QStringList{"t1"});
}

// Without a stored catalogue the read stops early: o1 would qualify as a pending table order but
// is not returned, and the table-group row is not cleaned up. With a catalogue, as in the next
// test, a row of that kind is deleted.
TEST_F(PosStoreTest, AnEmptyCacheReadsNothingFurther) {
  order("table-group-table:t1");
  order("o1", "pending", "table", {{"i1", ""}});
  const PosStore::CachedCatalogue cached = qvtest::await(store.readCachedCatalogue(kBrand));
  EXPECT_TRUE(cached.empty());
  EXPECT_TRUE(cached.pendingTableOrders.isEmpty());
  EXPECT_EQ(sql("SELECT id FROM orders WHERE id = 'table-group-table:t1'").size(), 1);
}

// An order comes back when it is pending, of type table, of this store and not a table-group row.
// It needs no live line for that: o-empty is returned with an empty list, although a merge would
// leave it out.
TEST_F(PosStoreTest, TheCacheReadsBackPendingTableOrdersWithTheirLiveLines) {
  replace(initReply("20"));
  order("o1", "pending", "table", {{"i1", ""}, {"i2", "cancelled"}, {"i3", "pending"}});
  sql("UPDATE order_items SET toppings_snapshot = ?, promotion_snapshot = ? WHERE id = 'i1'",
      {R"([{"name":"ไข่ดาว","price":10}])", "not json"});
  // From here each order misses the rule in one point: o-paid by status, o-walk by type, o-other
  // by store and the last one by its table-group id. They all have a live line, so a missing line
  // is not what keeps them out.
  order("o-paid", "paid", "table", {{"i4", ""}});
  order("o-walk", "pending", "walk_in", {{"i5", ""}});
  order("o-other", "pending", "table", {{"i6", ""}}, "b2");
  order("table-group-table:t1", "pending", "table", {{"i7", ""}});
  order("o-empty", "pending", "table");

  const PosStore::CachedCatalogue cached = qvtest::await(store.readCachedCatalogue(kBrand));
  ASSERT_FALSE(cached.empty());
  EXPECT_EQ(cached.products.size(), 2);
  EXPECT_EQ(cached.tables.size(), 1);
  // m1 was stored with is_active 0 and is left out, which leaves m2.
  ASSERT_EQ(cached.masterCategories.size(), 1);  // active ones only
  EXPECT_EQ(cached.masterCategories.first().value("id").toString(), "m2");
  ASSERT_EQ(cached.discounts.size(), 1);
  // The links kept in their own table are put back under the discount, in the nested shape the
  // reply had.
  EXPECT_EQ(cached.discounts.first().value("discount_products").toList().size(), 1);

  // Keyed by id, because the order of the list is not part of the check. QMap sorts its keys, and
  // "o-empty" comes before "o1" since '-' sorts before '1'.
  QMap<QString, QVariantMap> byId;
  for (const QVariantMap& o : cached.pendingTableOrders) byId.insert(o.value("id").toString(), o);
  EXPECT_EQ(byId.keys(), (QStringList{"o-empty", "o1"}));
  EXPECT_TRUE(byId["o1"].value("is_local").toBool());
  EXPECT_TRUE(byId["o-empty"].value("order_items").toList().isEmpty());
  const QVariantList lines = byId["o1"].value("order_items").toList();
  ASSERT_EQ(lines.size(), 2);  // the cancelled line is left out
  for (const QVariant& l : lines) EXPECT_TRUE(l.toMap().value("is_local").toBool());
  // The position of i1 among the lines is not fixed, so it is looked up by its id.
  const QVariantMap first = lines[0].toMap().value("id") == "i1" ? lines[0].toMap() : lines[1].toMap();
  // The stored text must have been decoded into a list. The next check takes the first element, so
  // the test stops here if it was not.
  ASSERT_EQ(first.value("toppings_snapshot").typeId(), QMetaType::QVariantList);
  EXPECT_EQ(first.value("toppings_snapshot").toList().first().toMap().value("name").toString(),
            QStringLiteral("ไข่ดาว"));
  EXPECT_EQ(first.value("promotion_snapshot").toString(), "not json");  // text that does not decode stays
  // Rows of in-memory table groups never stay stored.
  EXPECT_TRUE(sql("SELECT id FROM orders WHERE id LIKE 'table-group-%'").isEmpty());
  EXPECT_TRUE(sql("SELECT id FROM order_items WHERE order_id LIKE 'table-group-%'").isEmpty());
}

// An unlisted order survives here for one of two reasons: a save of it is still pending in the
// queue, or the caller names its id as built here. Surviving in the database is not the same as
// being returned, which also takes a live line.
TEST_F(PosStoreTest, MergeKeepsWaitingAndBuiltHereOrdersDropsStaleOnesAndSharesCancellations) {
  order("listed", "pending", "table", {{"li1", "pending"}, {"li2", "cancelled"}});
  order("stale", "pending", "table", {{"s1", ""}});
  order("waiting", "pending", "table", {{"w1", ""}, {"w2", "cancelled"}});
  // Its single line is cancelled, so it stays stored because of its pending save but does not
  // appear in the merged list. That is why four orders remain stored and three are returned.
  order("waiting-cancelled", "pending", "table", {{"wc1", "cancelled"}});
  order("built-here", "pending", "table", {{"b1", ""}});
  order("table-group-token:X", "pending", "table", {{"g1", ""}});
  queued("SAVE_TABLE_ORDER", R"({"orderId":"waiting"})");
  queued("SAVE_TABLE_ORDER", R"({"orderId":"waiting-cancelled"})");
  // A finished save no longer holds its order. The backend does not list stale either, so the
  // order and its line are deleted.
  queued("SAVE_TABLE_ORDER", R"({"orderId":"stale"})", "done");
  // Of the two waiting cancellations this one points at a table-group row and is removed along
  // with it; the one for the real order "waiting" must stay.
  queued("CANCEL_ORDER_ITEM", R"({"orderId":"table-group-token:X"})");
  queued("CANCEL_ORDER_ITEM", R"({"orderId":"waiting"})");

  // The two lines disagree with the stored ones in opposite directions: li1 is cancelled on the
  // backend and live here, li2 the reverse. In both a cancellation wins. "Cancelled" tests that
  // case is ignored, and order_item_id that a line is found under its second id key.
  const QList<QVariantMap> backend{
      QVariantMap{{"id", "listed"},
                  {"status", "pending"},
                  {"order_items", QVariantList{QVariantMap{{"id", "li1"}, {"status", "Cancelled"}},
                                               QVariantMap{{"order_item_id", "li2"}, {"status", "pending"}}}}}};
  const PosStore::MergedOrders merged =
      qvtest::await(store.mergePendingTableOrders(kBrand, backend, {QStringLiteral("built-here")}));
  EXPECT_EQ(merged.error, "");

  ASSERT_EQ(merged.orders.size(), 3);
  EXPECT_EQ(merged.orders[0].value("id").toString(), "listed");
  const QVariantList listedLines = merged.orders[0].value("order_items").toList();
  EXPECT_EQ(listedLines[1].toMap().value("status").toString(), "cancelled");  // cancelled on this device
  // The backend's orders come first and the local ones after them. The sequence of the local ones
  // is not fixed, so their ids are sorted before the comparison.
  QStringList local;
  for (const QVariantMap& o : merged.orders.mid(1)) {
    local << o.value("id").toString();
    EXPECT_TRUE(o.value("is_local").toBool());
  }
  local.sort();
  EXPECT_EQ(local, (QStringList{"built-here", "waiting"}));  // no live line: not listed

  // Cancelled on the backend: now cancelled here too.
  EXPECT_EQ(sql("SELECT status FROM order_items WHERE id = 'li1'").first().value("status").toString(), "cancelled");
  EXPECT_EQ(column("SELECT id FROM orders ORDER BY id", "id"),
            (QStringList{"built-here", "listed", "waiting", "waiting-cancelled"}));
  EXPECT_TRUE(sql("SELECT id FROM order_items WHERE order_id IN ('stale', 'table-group-token:X')").isEmpty());
  EXPECT_EQ(column("SELECT payload FROM sync_queue WHERE type = 'CANCEL_ORDER_ITEM'", "payload"),
            QStringList{R"({"orderId":"waiting"})"});
}

// What decides for an unlisted order is sent_at: with a value the backend once held the order and
// its absence means it is finished, with NULL it was not sent and has to be kept as long as it has
// a live line.
TEST_F(PosStoreTest, ABillSavedHereAndNeverSentOutlivesTheMergeOneTheBackendHeldGoesOnceUnlisted) {
  // Rows from before the sent marker existed keep the old rule.
  order("old-unsent", "pending", "table", {{"o1", ""}});
  auto database = qvtest::await(DatabaseHelper::instance().database());
  // Has to run after old-unsent is inserted and before the other orders. Adding the column gives
  // the existing row a sent_at, while the rows inserted afterwards keep NULL.
  qvtest::await(database->run([](qv::db::Connection& c) { DatabaseHelper::ensureOrderSentColumn(c); }));
  EXPECT_FALSE(sql("SELECT sent_at FROM orders WHERE id = 'old-unsent'").first().value("sent_at").isNull());

  order("saved-here", "pending", "table", {{"h1", ""}, {"h2", "cancelled"}});
  // Not sent, but without a live line and without a queued save, so the merge deletes it. The
  // queued waiting-cancelled of the previous test was kept in the same state.
  order("saved-empty", "pending", "table", {{"e1", "cancelled"}});
  order("sent-earlier", "pending", "table", {{"s1", ""}});
  sql("UPDATE orders SET sent_at = '2026-01-01T00:00:00Z' WHERE id = 'sent-earlier'");
  order("listed", "pending", "table", {{"l1", ""}});
  const QList<QVariantMap> backend{
      QVariantMap{{"id", "listed"}, {"status", "pending"}, {"order_items", QVariantList{QVariantMap{{"id", "l1"}}}}}};

  PosStore::MergedOrders merged = qvtest::await(store.mergePendingTableOrders(kBrand, backend, {}));
  EXPECT_EQ(merged.error, "");
  QStringList ids;
  for (const QVariantMap& o : merged.orders) ids << o.value("id").toString();
  // Compared without sorting: the backend's order comes first and the one local order follows.
  // Only h1 is counted among its lines below, as h2 is cancelled.
  EXPECT_EQ(ids, (QStringList{"listed", "saved-here"}));
  EXPECT_TRUE(merged.orders[1].value("is_local").toBool());
  EXPECT_EQ(merged.orders[1].value("order_items").toList().size(), 1);
  EXPECT_EQ(column("SELECT id FROM orders ORDER BY id", "id"), (QStringList{"listed", "saved-here"}));
  // A listed order is marked as one the backend holds.
  EXPECT_FALSE(sql("SELECT sent_at FROM orders WHERE id = 'listed'").first().value("sent_at").isNull());

  // Paid elsewhere: no longer listed, so its copy goes; the unsent bill stays.
  merged = qvtest::await(store.mergePendingTableOrders(kBrand, {}, {}));
  ids.clear();
  for (const QVariantMap& o : merged.orders) ids << o.value("id").toString();
  // The first merge had set sent_at on "listed". Without that mark it would now look like an
  // unsent bill and stay next to saved-here.
  EXPECT_EQ(ids, QStringList{"saved-here"});
  EXPECT_EQ(column("SELECT id FROM orders ORDER BY id", "id"), QStringList{"saved-here"});
}

// A table's bill is saved here under one of its orders; of its lines only
// those added or changed here and not sent yet come back into the backend's
// copies, each where its id is, new ones on the order they are saved under.
TEST_F(PosStoreTest, LinesAddedHereToListedOrdersShowInTheBackendsCopies) {
  // All five lines are stored under o-a, including b1, which the backend holds under o-b.
  order("o-a", "pending", "table",
        {{"a1", "active"}, {"a2", "active"}, {"b1", "active"}, {"n1", "active"}, {"n2", "cancelled"}});
  auto database = qvtest::await(DatabaseHelper::instance().database());
  // The updates below write is_local and cloud_qty, so those columns have to exist first.
  qvtest::await(database->run([](qv::db::Connection& c) { DatabaseHelper::ensureOrderItemLocalColumns(c); }));
  // b1 (of o-b) grew from 1 to 3 here; a2 too, but the backend has cancelled
  // it since; n1 and n2 were added here.
  sql("UPDATE order_items SET is_local = 1, cloud_qty = 1, quantity = 3 WHERE id IN ('b1', 'a2')");
  // These two get no cloud_qty, since the backend has not held them. n2 is also cancelled and must
  // not show up at all.
  sql("UPDATE order_items SET is_local = 1 WHERE id IN ('n1', 'n2')");
  const QList<QVariantMap> backend{
      QVariantMap{{"id", "o-a"},
                  {"status", "pending"},
                  {"order_items", QVariantList{QVariantMap{{"id", "a1"}, {"quantity", 1}},
                                               QVariantMap{{"id", "a2"}, {"quantity", 1}, {"status", "cancelled"}}}}},
      QVariantMap{{"id", "o-b"},
                  {"status", "pending"},
                  {"order_items", QVariantList{QVariantMap{{"id", "b1"}, {"quantity", 1}}}}}};
  // Turns a line into one text such as "b1 x3 here", so that quantity, origin, cancellation and
  // position are compared in a single list.
  const auto lines = [](const QVariantMap& order) {
    QStringList out;
    for (const QVariant& v : order.value("order_items").toList()) {
      const QVariantMap l = v.toMap();
      out << QStringLiteral("%1 x%2%3%4")
                 .arg(l.value("id").toString(), l.value("quantity").toString(),
                      l.value("is_local").toBool() ? " here" : "",
                      l.value("status").toString() == "cancelled" ? " cancelled" : "");
      // A local line carries cloud_qty just when the backend knows it: b1 has the key, n1 must
      // lack it altogether.
      if (l.value("is_local").toBool())
        EXPECT_EQ(l.contains("cloud_qty"), l.value("id") == "b1") << l.value("id").toString().toStdString();
    }
    return out;
  };
  PosStore::MergedOrders merged = qvtest::await(store.mergePendingTableOrders(kBrand, backend, {}));
  EXPECT_EQ(merged.error, "");
  ASSERT_EQ(merged.orders.size(), 2);
  // a1 is not marked local and keeps the backend's copy. a2 stays at 1 and cancelled, because the
  // backend's cancellation beats the local quantity of 3. n1 is appended to the order it is saved
  // under.
  EXPECT_EQ(lines(merged.orders[0]), (QStringList{"a1 x1", "a2 x1 cancelled", "n1 x1 here"}));
  // b1 is stored under o-a but is updated where the backend lists it. It shows the local quantity
  // 3, with the backend's 1 kept in cloud_qty.
  EXPECT_EQ(lines(merged.orders[1]), QStringList{"b1 x3 here"});
  EXPECT_EQ(merged.orders[1].value("order_items").toList().first().toMap().value("cloud_qty").toInt(), 1);

  // While the bill is on the screen, the screen holds its lines.
  merged = qvtest::await(store.mergePendingTableOrders(kBrand, backend, {}, {QStringLiteral("o-a")}));
  ASSERT_EQ(merged.orders.size(), 2);
  EXPECT_EQ(lines(merged.orders[0]), (QStringList{"a1 x1", "a2 x1 cancelled"}));
  // Naming o-a holds back every line stored under it, so b1 keeps the backend's quantity even
  // though it is shown on o-b.
  EXPECT_EQ(lines(merged.orders[1]), QStringList{"b1 x1"});
}

TEST_F(PosStoreTest, AFailedMergeReportsItsErrorAndKeepsTheListSoFar) {
  // Makes the merge fail on its first use of the lines. The table comes back for the next test
  // because the whole database is deleted in between.
  sql("DROP TABLE order_items");
  const QList<QVariantMap> backend{QVariantMap{{"id", "o1"}, {"status", "pending"}}};
  const PosStore::MergedOrders merged = qvtest::await(store.mergePendingTableOrders(kBrand, backend, {}));
  // A failure is handed back in the error field and not thrown, so the caller still receives the
  // backend's list. SQLite's message names the table it could not find.
  EXPECT_TRUE(merged.error.contains("order_items")) << merged.error.toStdString();
  ASSERT_EQ(merged.orders.size(), 1);
  EXPECT_EQ(merged.orders.first().value("id").toString(), "o1");
}

TEST_F(PosStoreTest, PicturePathsAreSavedForTheStoreAndReadBack) {
  replace(initReply("20"));
  sql("INSERT INTO products (id, brand_id, name) VALUES ('p9', 'b2', 'อื่น')");
  // The map also names p9, a product of the other store. Its path must be ignored, because the
  // update is limited to the store that is passed in.
  qvtest::await(store.saveLocalImagePaths(kBrand, {{"p2", "/pictures/p2.jpg"}, {"p9", "/pictures/p9.jpg"}}));
  QMap<QString, QVariantMap> byId;
  for (const QVariantMap& r : qvtest::await(store.storedProductPictures(kBrand)))
    byId.insert(r.value("id").toString(), r);
  EXPECT_EQ(byId.keys(), (QStringList{"p1", "p2"}));
  // No picture was saved for p1, yet it is listed, with the image name that stood in for its
  // missing image_url.
  EXPECT_EQ(byId["p1"].value("image_url").toString(), "p1.png");
  EXPECT_EQ(byId["p2"].value("local_image_path").toString(), "/pictures/p2.jpg");
  EXPECT_TRUE(sql("SELECT local_image_path FROM products WHERE id = 'p9'").first().value("local_image_path").isNull());
}

}  // namespace
