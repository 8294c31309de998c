// The owner's table screen on the server: GET "/tables" with the zone
// order, creates (a repeated Idempotency-Key makes no twin, a token in use
// is 409), updates, batches, the zone move and DELETE, each refused with a
// 400 naming the field, 404 for another store's table and 403 without the
// right; a table with an unpaid bill stays.
#include <QRegularExpression>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Drives the table endpoint over HTTP against a local server, then checks the JSON answer and,
// where a write matters, the rows in the database. Requests with a body go through post(), which
// acts as the owner of the demo store unless a token is passed; reads and deletes call the server
// directly. The error helpers pick the code or the message out of a refusal, and tablesCalled()
// shows whether a row really came or stayed. The tests lean on the seeded store: ten tables, with
// labels such as A1 and G4, in two zones. Within a test the order counts, as later calls use rows
// that earlier ones made.
class TablesManageTest : public ServerTest {
 protected:
  LocalServer::Reply post(const QJsonObject& body, const QString& token = {},
                          const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    // An empty token means the owner, so this helper cannot send a request without a sign-in. The
    // brand is fixed to the demo store, and the caller's headers go before Content-Type.
    return server.request("POST", "/api/tables", QJsonDocument(body).toJson(QJsonDocument::Compact),
                          token.isEmpty() ? ownerToken() : token, LocalServer::demoBrandId(),
                          headers + QList<QPair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}});
  }
  // Matches the stored label exactly, so pass the trimmed form: "T-1", not "  T-1  ".
  qlonglong tablesCalled(const QString& label) {
    return count("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND label = ?", {LocalServer::demoBrandId(), label});
  }
  // A missing "error" reads as an empty object and then as empty text, so a wrong answer fails the
  // comparison instead of crashing.
  QString errorCode(const LocalServer::Reply& r) { return r.json.value("error").toObject().value("code").toString(); }
  QString errorText(const LocalServer::Reply& r) {
    return r.json.value("error").toObject().value("message").toString();
  }
};

TEST_F(TablesManageTest, TheListCarriesEveryFieldAndTheZoneOrder) {
  auto r = server.get("/api/tables", ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QJsonArray data = r.json.value("data").toArray();
  ASSERT_EQ(data.size(), 10);
  for (const char* key : {"id", "label", "zone", "capacity", "status", "access_token", "is_active", "sort_order",
                          "created_at", "brand_id"})
    EXPECT_TRUE(data[0].toObject().contains(QLatin1String(key))) << key;
  // Without a saved order, the zones as the tables meet them.
  EXPECT_EQ(r.json.value("zone_order").toArray(), (QJsonArray{"ในร้าน", "สวนหน้าร้าน"}));
  // The saved order is the reverse of the default one, so the second read can match only if the
  // server really used what was saved.
  ASSERT_EQ(post({{"action", "reorder_zones"}, {"zones", QJsonArray{"สวนหน้าร้าน", "ในร้าน"}}}).status, 200);
  r = server.get("/api/tables", ownerToken(), LocalServer::demoBrandId());
  EXPECT_EQ(r.json.value("zone_order").toArray(), (QJsonArray{"สวนหน้าร้าน", "ในร้าน"}));
  // Members read: the chef too; another store's owner does not.
  const QString chef = server.login(server.chefEmail(), server.passwords().chef);
  EXPECT_EQ(server.get("/api/tables", chef, LocalServer::demoBrandId()).status, 200);
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // This token is valid but belongs to another store's owner, hence 403 and not 401.
  EXPECT_EQ(server.get("/api/tables", other, LocalServer::demoBrandId()).status, 403);
}

TEST_F(TablesManageTest, ACreateRepeatedWithItsKeyMakesNoTwinAndATakenTokenIs409) {
  // The key travels as a header, so both posts carry the same body and the server can tell the
  // repeat by the key.
  const QList<QPair<QByteArray, QByteArray>> key{{"Idempotency-Key", "form-1"}};
  // Label and zone are padded with blanks to show that the stored values are trimmed.
  const QJsonObject body{{"label", "  T-1  "}, {"access_token", "ABCD"}, {"zone", " ระเบียง "}};
  const auto first = post(body, {}, key);
  ASSERT_EQ(first.status, 201) << first.body.toStdString();
  const QJsonObject made = first.json.value("data").toObject();
  EXPECT_EQ(made.value("label").toString(), "T-1");
  EXPECT_EQ(made.value("zone").toString(), "ระเบียง");
  EXPECT_EQ(made.value("sort_order").toInt(), 10);  // after the ten seeded tables
  const auto again = post(body, {}, key);
  // 200 instead of 201 says that nothing new was made. The same id and a row count of 1 confirm
  // it.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json.value("data").toObject().value("id").toString(), made.value("id").toString());
  EXPECT_EQ(tablesCalled("T-1"), 1);
  // Another label and no Idempotency-Key, so the token "ABCD" held by T-1 is what the request
  // clashes with.
  const auto taken = post({{"label", "T-2"}, {"access_token", "ABCD"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(errorCode(taken), "token_taken");
  // No token: the server draws one of four characters.
  const auto drawn = post({{"label", "T-3"}, {"sort_order", 0}});
  ASSERT_EQ(drawn.status, 201);
  EXPECT_TRUE(QRegularExpression("^[A-Z0-9]{4}$")
                  .match(drawn.json.value("data").toObject().value("access_token").toString())
                  .hasMatch());
  // A create that names no zone gets this default, the same one a zone move with a blank name
  // gives.
  EXPECT_EQ(drawn.json.value("data").toObject().value("zone").toString(), "ทั่วไป");
  EXPECT_EQ(drawn.json.value("data").toObject().value("sort_order").toInt(), 0);
}

TEST_F(TablesManageTest, BadFieldsAreNamedAndOtherStoresTablesAreUnknown) {
  // Each row expects a status and a word that the error message must contain. "what" only labels
  // the row in a failure.
  const struct {
    const char* what;
    QJsonObject body;
    int status;
    const char* named;
  } cases[] = {
      {"blank label", {{"label", "   "}}, 400, "label"},
      {"long label", {{"label", QString(101, QLatin1Char('x'))}}, 400, "label"},
      {"long zone", {{"label", "x"}, {"zone", QString(101, QLatin1Char('z'))}}, 400, "zone"},
      {"the all filter as zone", {{"label", "x"}, {"zone", "ทั้งหมด"}}, 400, "zone"},
      {"sort order", {{"label", "x"}, {"sort_order", -1}}, 400, "sort_order"},
      {"batch not a list", {{"tables", "x"}}, 400, "tables"},
      {"batch too big", {{"tables", QJsonArray()}}, 400, "tables"},
      {"zone move without ids", {{"action", "batch_update_zone"}, {"zone", "x"}}, 400, "table_ids"},
  };
  for (const auto& c : cases) {
    const auto r = post(c.body);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.body.toStdString();
    EXPECT_TRUE(errorText(r).contains(QLatin1String(c.named))) << c.what << " " << errorText(r).toStdString();
  }
  // One list of 101 well-formed tables, so its length is what gets it refused. The empty list in
  // the rows above is the other end of the range.
  QJsonArray hundredAndOne;
  for (int i = 0; i < 101; ++i) hundredAndOne.append(QJsonObject{{"label", QStringLiteral("B%1").arg(i)}});
  EXPECT_EQ(post({{"tables", hundredAndOne}}).status, 400);
  // Read straight from the database. The row exists, so the 404s below show that the lookup is
  // limited to the caller's own store.
  const QString foreign =
      server.scalar("SELECT id FROM tables WHERE brand_id = ?", {LocalServer::otherBrandId()}).toString();
  // An "id" in the body makes the post an update instead of a create.
  EXPECT_EQ(post({{"id", foreign}, {"label", "x"}}).status, 404);
  EXPECT_EQ(post({{"action", "batch_update_zone"}, {"zone", "x"}, {"table_ids", QJsonArray{foreign}}}).status, 404);
  EXPECT_EQ(server.request("DELETE", "/api/tables?id=" + foreign, {}, ownerToken(), LocalServer::demoBrandId()).status,
            404);
  // The cashier sells at tables but does not manage them.
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  EXPECT_EQ(post({{"label", "C1"}}, cashier).status, 403);
  EXPECT_EQ(
      post({{"action", "batch_update_zone"}, {"zone", "x"}, {"table_ids", QJsonArray{tableId("A1")}}}, cashier).status,
      403);
  // The 403 alone would not prove that nothing was written, so the row is looked for too.
  EXPECT_EQ(tablesCalled("C1"), 0);
}

TEST_F(TablesManageTest, AnUpdateABatchAndAZoneMove) {
  // A null access_token leaves the current one in place; it does not clear it. The answer is 200,
  // as the row already existed.
  const auto up =
      post({{"id", tableId("A1")}, {"label", "A1 ริมหน้าต่าง"}, {"zone", "ห้องแอร์"}, {"access_token", QJsonValue::Null}});
  ASSERT_EQ(up.status, 200) << up.body.toStdString();
  EXPECT_EQ(up.json.value("data").toObject().value("zone").toString(), "ห้องแอร์");
  EXPECT_FALSE(up.json.value("data").toObject().value("access_token").toString().isEmpty());  // kept
  QJsonArray five;
  for (int i = 1; i <= 5; ++i) five.append(QJsonObject{{"label", QStringLiteral("T-%1").arg(i)}, {"zone", "VIP"}});
  const auto batch = post({{"tables", five}});
  ASSERT_EQ(batch.status, 201) << batch.body.toStdString();
  EXPECT_EQ(batch.json.value("data").toArray().size(), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND zone = 'VIP'", {LocalServer::demoBrandId()}), 5);
  // The blank zone falls back to the default name. The ids exist only because the batch above made
  // T-1 and T-2, and the count of 2 also needs no other table to be in the default zone.
  const auto move =
      post({{"action", "batch_update_zone"}, {"zone", " "}, {"table_ids", QJsonArray{tableId("T-1"), tableId("T-2")}}});
  ASSERT_EQ(move.status, 200) << move.body.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND zone = 'ทั่วไป'", {LocalServer::demoBrandId()}), 2);
}

TEST_F(TablesManageTest, ATableWithAnUnpaidBillIsNotDeleted) {
  const QString a1 = tableId("A1");
  // A customer's order is what gives A1 its unpaid bill, so it must go through before the delete
  // is tried.
  const auto order = server.customerOrder(server.tableAccessToken(LocalServer::demoBrandId(), "A1"),
                                          QJsonArray{QJsonObject{{"product_id", productId()}, {"quantity", 1}}});
  ASSERT_EQ(order.status / 100, 2) << order.body.toStdString();
  const auto refused = server.request("DELETE", "/api/tables?id=" + a1, {}, ownerToken(), LocalServer::demoBrandId());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(errorCode(refused), "table_has_bill");
  EXPECT_EQ(tablesCalled("A1"), 1);
  // The same owner and the same route with a table that has no order: this delete succeeds, so the
  // bill was the reason for the 409 above.
  const auto gone =
      server.request("DELETE", "/api/tables?id=" + tableId("G4"), {}, ownerToken(), LocalServer::demoBrandId());
  EXPECT_EQ(gone.status, 200) << gone.body.toStdString();
  EXPECT_EQ(tablesCalled("G4"), 0);
}

}  // namespace
