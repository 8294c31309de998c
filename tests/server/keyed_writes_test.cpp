// Every write of the server that takes an "Idempotency-Key": sent again with
// its key and body it gets the first result and makes nothing new; with its
// key and another body (a save corrected after its answer was lost) it is
// refused, 409, and changes nothing; sent again after the record it made was
// deleted it is answered 410, never as a success naming nothing.
#include <functional>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Sends the requests as the owner of the demo store and makes the records some cases need
// beforehand. The members are public because the cases' lambdas reach them through a
// KeyedWritesTest reference; the class TEST_F derives from this one could not use protected
// members that way.
class KeyedWritesTest : public ServerTest {
 public:  // for the cases' steps
  using ServerTest::server;
  QString brand() const { return LocalServer::demoBrandId(); }
  // Sends one request for the demo store. Without a key no Idempotency-Key header goes out, and an
  // empty object is sent as no body at all, as the deletes do. QJsonObject keeps its keys sorted,
  // so the same object gives the same bytes on every send and a retry is a true repeat.
  LocalServer::Reply send(const QByteArray& method, const QString& path, const QJsonObject& body,
                          const QByteArray& key = {}) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    if (!key.isEmpty()) headers.append({"Idempotency-Key", key});
    return server.request(method, path,
                          body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                          ownerToken(), brand(), headers);
  }
  // Gives an empty string when the answer has no error object, so comparing it with a code fails
  // cleanly on a success.
  static QString errorCode(const LocalServer::Reply& r) {
    return r.json.value("error").toObject().value("code").toString();
  }
  // Makes a group for a case to update. It is sent without a key, so this preparation stays apart
  // from the keyed write being tested.
  QString toppingGroup(const QString& name) {
    const QJsonArray choices{QJsonObject{{"name", "ชีส"}, {"price", 10}}};
    const auto r = send("POST", "/api/toppings",
                        {{"action", "upsert_group"}, {"group", QJsonObject{{"name", name}, {"choices", choices}}}});
    return r.json.value("group").toObject().value("id").toString();
  }
  // Makes a product for the goods receipt and returns its id, again without a key.
  QString retailProduct(const QString& name) {
    return send("POST", "/api/master-products", {{"name", name}, {"price", 20}})
        .json.value("data")
        .toObject()
        .value("id")
        .toString();
  }
};

// Reads a field of the named object in an answer, or of the first element when an array stands
// there: for tables created together, "data" is a list and this gives the id of its first table. A
// missing object or field reads as an empty string, which the test refuses as an id.
QString at(const LocalServer::Reply& r, const char* object, const char* key = "id") {
  const QJsonValue v = r.json.value(QLatin1String(object));
  return (v.isArray() ? v.toArray().first() : v).toObject().value(QLatin1String(key)).toString();
}

// Takes each case through the same sequence: first write, identical retry, corrected body under
// the same key, and, where the record can be deleted, a retry after the delete. Rows are counted
// between the steps, because an answer that looks right could still hide a second record.
TEST_F(KeyedWritesTest, ARetryGetsTheFirstResultAnotherBodyIs409AndADeletedRecordIs410) {
  using Self = KeyedWritesTest;
  // One kind of write and how to check it. The functions get the fixture as an argument and
  // capture none of it, so the table can be built before any request is sent.
  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    // Called once per case; the object it returns is sent again unchanged for the retries, so an
    // id made inside it stays the same.
    std::function<QJsonObject(Self&)> body;     // the first body (may make what it needs first)
    std::function<void(QJsonObject&)> correct;  // the same write with another value
    std::function<QString(const LocalServer::Reply&)> madeId;
    // Has one placeholder, filled with the demo store's id.
    const char* rowsSql;  // the rows of the store the write adds to
    // How many rows the first write adds: 0 for an update, 2 for the two tables sent together, 1
    // for the others.
    int made;
    std::function<int(Self&, const QString& id)> deleteMade;  // empty: nothing that can be deleted
  };
  // Builds a correction that replaces the price. The price is captured by value, as the returned
  // function runs long after this one has ended.
  const auto priced = [](double price) { return [price](QJsonObject& b) { b.insert("price", price); }; };
  const QList<Case> cases{
      {"menu product created", "POST", "/api/products",
       [](Self& t) {
         return QJsonObject{{"name", "ชาส้ม"}, {"price", 50}, {"brand_id", t.brand()}};
       },
       priced(55), [](const auto& r) { return at(r, "data"); }, "SELECT COUNT(*) FROM products WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/products/" + id, {}).status; }},
      {"menu product updated", "POST", "/api/products",
       [](Self& t) {
         // The product to be updated is made while the body is built, before the rows are counted,
         // so the update itself adds 0 rows.
         const QString id = at(
             t.send("POST", "/api/products", {{"name", "ชาพีชโซดา"}, {"price", 50}, {"brand_id", t.brand()}}), "data");
         return QJsonObject{{"id", id}, {"name", "ชาพีชโซดา"}, {"price", 60}, {"brand_id", t.brand()}};
       },
       priced(65), [](const auto& r) { return at(r, "data"); }, "SELECT COUNT(*) FROM products WHERE brand_id = ?", 0,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/products/" + id, {}).status; }},
      {"topping group created", "POST", "/api/toppings",
       [](Self&) {
         return QJsonObject{
             {"action", "upsert_group"},
             {"group",
              QJsonObject{{"name", "ผักเคียง"}, {"choices", QJsonArray{QJsonObject{{"name", "ผักบุ้ง"}, {"price", 5}}}}}}};
       },
       [](QJsonObject& b) {
         // The group is nested and toObject() returns a copy, so it is changed and inserted again.
         // A key refused here shows that a difference below the top level counts too.
         QJsonObject g = b.value("group").toObject();
         g.insert("name", "ผักเคียงสด");
         b.insert("group", g);
       },
       [](const auto& r) { return at(r, "group"); }, "SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) {
         return t.send("POST", "/api/toppings", {{"action", "delete_group"}, {"id", id}}).status;
       }},
      {"topping group updated", "POST", "/api/toppings",
       [](Self& t) {
         return QJsonObject{
             {"action", "upsert_group"},
             {"group", QJsonObject{{"id", t.toppingGroup("ซอส")},
                                   {"name", "ซอสเพิ่ม"},
                                   {"choices", QJsonArray{QJsonObject{{"name", "ซอสพริก"}, {"price", 5}}}}}}};
       },
       [](QJsonObject& b) {
         QJsonObject g = b.value("group").toObject();
         g.insert("name", "ซอสพิเศษ");
         b.insert("group", g);
       },
       [](const auto& r) { return at(r, "group"); }, "SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?", 0,
       [](Self& t, const QString& id) {
         return t.send("POST", "/api/toppings", {{"action", "delete_group"}, {"id", id}}).status;
       }},
      {"retail product created", "POST", "/api/master-products",
       [](Self&) {
         return QJsonObject{{"name", "น้ำดื่ม 600 มล."}, {"price", 10}};
       },
       priced(12), [](const auto& r) { return at(r, "data"); }, "SELECT COUNT(*) FROM products WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/master-products/" + id, {}).status; }},
      {"discount created", "POST", "/api/discounts",
       [](Self&) {
         return QJsonObject{{"name", "ลดต้อนรับ"}, {"type", "percentage"}, {"value", 10.0}, {"apply_to", "all"}};
       },
       [](QJsonObject& b) { b.insert("value", 15.0); }, [](const auto& r) { return at(r, "discount"); },
       "SELECT COUNT(*) FROM discounts WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/discounts?id=" + id, {}).status; }},
      {"table created", "POST", "/api/tables",
       [](Self&) {
         return QJsonObject{{"label", "B1"}, {"zone", "สวน"}};
       },
       [](QJsonObject& b) { b.insert("label", "B2"); }, [](const auto& r) { return at(r, "data"); },
       "SELECT COUNT(*) FROM tables WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/tables?id=" + id, {}).status; }},
      {"tables created together", "POST", "/api/tables",
       [](Self&) {
         // Two records from one key. The delete step removes only the first, C1, and the retry
         // must still be answered 410 although the second table exists.
         return QJsonObject{{"tables", QJsonArray{QJsonObject{{"label", "C1"}}, QJsonObject{{"label", "C2"}}}}};
       },
       [](QJsonObject& b) {
         b.insert("tables", QJsonArray{QJsonObject{{"label", "C1"}}, QJsonObject{{"label", "C3"}}});
       },
       [](const auto& r) { return at(r, "data"); }, "SELECT COUNT(*) FROM tables WHERE brand_id = ?", 2,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/tables?id=" + id, {}).status; }},
      {"ingredients received",
       "POST",
       "/api/ingredients",
       [](Self& t) {
         // Takes an ingredient the store already has and that is not deleted; one line in the
         // batch makes one movement.
         const QString id =
             t.server
                 .scalar("SELECT id FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL LIMIT 1", {t.brand()})
                 .toString();
         return QJsonObject{{"action", "receive_batch"},
                            {"items", QJsonArray{QJsonObject{{"ingredient_id", id}, {"purchase_quantity", 2}}}}};
       },
       [](QJsonObject& b) {
         QJsonObject line = b.value("items").toArray().first().toObject();
         line.insert("purchase_quantity", 3);
         b.insert("items", QJsonArray{line});
       },
       [](const auto& r) { return r.json.value("receipt_id").toString(); },
       "SELECT COUNT(*) FROM ingredient_movements WHERE brand_id = ?",
       1,
       {}},
      {"ingredient created", "POST", "/api/ingredients",
       [](Self&) {
         // The count for this case skips rows with deleted_at set, so an ingredient that is only
         // marked as deleted leaves the count as well.
         return QJsonObject{{"name", "ใบกะเพรา"}, {"base_unit_id", "unit-g"}, {"minimum_stock", 100}};
       },
       [](QJsonObject& b) { b.insert("minimum_stock", 200); },
       [](const auto& r) { return r.json.value("ingredient_id").toString(); },
       "SELECT COUNT(*) FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/ingredients?id=" + id, {}).status; }},
      {"ingredient category created",
       "POST",
       "/api/ingredients",
       [](Self&) {
         return QJsonObject{{"action", "create_category"}, {"name", "สมุนไพร"}};
       },
       [](QJsonObject& b) { b.insert("name", "สมุนไพรสด"); },
       [](const auto& r) { return at(r, "category"); },
       "SELECT COUNT(*) FROM ingredient_categories WHERE brand_id = ?",
       1,
       {}},
      {"ingredient unit created",
       "POST",
       "/api/ingredients",
       [](Self&) {
         return QJsonObject{{"action", "create_unit"}, {"name", "กำ"}, {"symbol", "กำ"}, {"dimension", "custom"}};
       },
       [](QJsonObject& b) { b.insert("symbol", "กำมือ"); },
       [](const auto& r) { return at(r, "unit"); },
       "SELECT COUNT(*) FROM measurement_units WHERE brand_id = ?",
       1,
       {}},
      {"banner created", "POST", "/api/banners",
       [](Self&) {
         return QJsonObject{{"title", "เมนูใหม่หน้าฝน"}, {"link_url", ""}, {"sort_order", 3}, {"is_active", true}};
       },
       [](QJsonObject& b) { b.insert("sort_order", 4); }, [](const auto& r) { return at(r, "banner"); },
       "SELECT COUNT(*) FROM banners WHERE brand_id = ?", 1,
       [](Self& t, const QString& id) { return t.send("DELETE", "/api/banners?id=" + id, {}).status; }},
      {"goods received",
       "POST",
       "/api/stock/receive",
       [](Self& t) {
         // The goods need a retail product, made here first. The correction only adds a note and
         // leaves items and quantities alone, and that already makes it another body.
         return QJsonObject{{"brand_id", t.brand()},
                            {"items", QJsonArray{QJsonObject{{"product_id", t.retailProduct("สบู่ก้อน")}, {"qty", 5}}}}};
       },
       [](QJsonObject& b) { b.insert("note", "ของเข้ารอบสอง"); },
       [](const auto& r) { return r.json.value("transaction_id").toString(); },
       "SELECT COUNT(*) FROM stock_transactions WHERE brand_id = ?",
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new key for each case; the four product cases and others share a path or method, and a key
    // used twice would be refused as a reuse.
    const QByteArray key = uuid().toUtf8();
    const QJsonObject body = c.body(*this);
    // Must come after the body is built, since building it may create a record. For the updated
    // product the count then already includes that product.
    const qlonglong before = count(c.rowsSql, {brand()});
    const auto first = send(c.method, c.path, body, key);
    ASSERT_TRUE(first.status == 200 || first.status == 201) << first.status << " " << first.body.toStdString();
    const QString id = c.madeId(first);
    // Stops the test here, because two empty ids would compare as equal in the retry check.
    ASSERT_FALSE(id.isEmpty()) << first.body.toStdString();
    EXPECT_EQ(count(c.rowsSql, {brand()}), before + c.made);

    const auto again = send(c.method, c.path, body, key);
    EXPECT_TRUE(again.status == 200 || again.status == 201) << again.status << " " << again.body.toStdString();
    EXPECT_EQ(again.json.value("success"), QJsonValue(true));
    EXPECT_EQ(c.madeId(again), id);
    EXPECT_EQ(count(c.rowsSql, {brand()}), before + c.made) << "a retry made another record";

    // A copy is corrected, so `body` stays as first sent for the retries that follow.
    QJsonObject corrected = body;
    c.correct(corrected);
    const auto other = send(c.method, c.path, corrected, key);
    EXPECT_EQ(other.status, 409) << other.body.toStdString();
    EXPECT_EQ(errorCode(other), "idempotency_key_reused");
    EXPECT_EQ(count(c.rowsSql, {brand()}), before + c.made);
    // The same body still gets the first result.
    EXPECT_EQ(c.madeId(send(c.method, c.path, body, key)), id);

    // An empty std::function tests as false: receipts, categories and units have no delete step
    // and end here.
    if (!c.deleteMade) continue;
    ASSERT_EQ(c.deleteMade(*this, id), 200);
    // Counted again instead of worked out: with the two tables one of them is left, before + 1,
    // and with an updated product the count falls to before - 1.
    const qlonglong left = count(c.rowsSql, {brand()});
    // Key and body are those of the first write, so only the missing record can turn the earlier
    // success into a 410.
    const auto gone = send(c.method, c.path, body, key);
    EXPECT_EQ(gone.status, 410) << gone.body.toStdString();
    EXPECT_EQ(errorCode(gone), "record_deleted");
    EXPECT_EQ(gone.json.value("success"), QJsonValue(false));
    EXPECT_EQ(count(c.rowsSql, {brand()}), left) << "a retry after the delete made a record again";
  }
}

}  // namespace
