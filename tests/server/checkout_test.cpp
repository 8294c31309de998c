// "/pos/checkout" and "/api/pos/check-order-status": a table bill paid on a
// device closes its orders and rotates the table's used QR token, scoped to
// the store; the payment itself is booked once, whichever of checkout and
// sync arrives first.
#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Follows a table's bill from a customer's order to its payment, with requests to a local server
// and direct reads of its database. An order placed with the table's token marks the table
// occupied; checkout marks the order paid, frees the table and replaces a token reported as used;
// the sync writes the row in pai_orders. The tests run these last two steps in both orders and
// repeat them, to show that one payment row remains. The helpers build the requests, and a token
// has to be read before checkout because it may be replaced.
class CheckoutServerTest : public ServerTest {
 protected:
  // A customer order on a table, as a phone places it; returns its id.
  QString customerOrderOn(const QString& label) {
    // Looked up on each call, since a checkout may have replaced the table's token.
    const QString token = server.tableAccessToken(LocalServer::demoBrandId(), label);
    const auto r = server.customerOrder(token, QJsonArray{QJsonObject{{"product_id", productId()}, {"quantity", 2}}});
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // After a failure the returned id is empty.
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }
  LocalServer::Reply checkout(const QJsonObject& body, const QString& brand = LocalServer::demoBrandId(),
                              const QString& token = {}) {
    // An empty token stands for the store's owner, so this helper cannot send a request without
    // one. The test of refused calls posts directly for that reason.
    return server.post("/api/pos/checkout", body, token.isEmpty() ? ownerToken() : token, brand);
  }
  // Only the ids and used tokens vary. The label stays A1 even when the table is another one, so
  // those tests also show that table_id decides which table is freed. An empty ids list gives an
  // empty order_id.
  static QJsonObject request(const QStringList& ids, const QString& table, const QStringList& used) {
    QJsonArray idList, usedList;
    for (const QString& id : ids) idList.append(id);
    for (const QString& t : used) usedList.append(t);
    return {{"order_id", ids.value(0)}, {"order_ids", idList},     {"table_id", table},
            {"table_label", "A1"},      {"used_tokens", usedList}, {"now_iso", "2026-01-05T03:05:00.000Z"}};
  }
  LocalServer::Reply paidCheck(const QJsonObject& body, const QString& brand = LocalServer::demoBrandId()) {
    return server.post("/api/api/pos/check-order-status", body, ownerToken(), brand);
  }
};

TEST_F(CheckoutServerTest, CheckoutClosesTheTableAndTheSyncBooksThePaymentOnce) {
  const QString brand = LocalServer::demoBrandId(), table = tableId("A1");
  // Read before the checkout, which replaces it; afterwards the old value could not be fetched any
  // more.
  const QString oldToken = server.tableAccessToken(brand, "A1");
  const QString order = customerOrderOn("A1");
  ASSERT_FALSE(order.isEmpty());
  // Placing the order is what occupied the table, so the later change to available is the
  // checkout's doing.
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "occupied");

  const auto r = checkout(request({order}, table, {oldToken}));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("closed_order_ids").toArray(), QJsonArray{order});
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {order}).toString(), "paid");
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");
  const QString newToken = server.tableAccessToken(brand, "A1");
  EXPECT_NE(newToken, oldToken);
  EXPECT_EQ(newToken.size(), 6);
  // The old QR link no longer orders.
  EXPECT_EQ(server.customerOrder(oldToken, QJsonArray{QJsonObject{{"product_id", productId()}}}).status, 404);
  // Checkout closes the order but writes no payment row. This has to be checked before the sync
  // below, which does write one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 0);

  // The payment arrives through the queue, twice: one booking.
  const QString payId = uuid();
  // Built once and sent twice, so both sends carry the same payment id, as when a queue repeats an
  // entry.
  const QJsonObject pay =
      forms::payment(brand, order, payId, {forms::item(uuid(), order, productId(), 2, 55)}, QJsonArray{order}, table);
  // The repeat must also answer 200, though it books nothing new.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sync(pay).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 1);
  // The order was already marked paid by the checkout, and the sync still has to link it to its
  // payment.
  EXPECT_EQ(server.scalar("SELECT payment_id FROM orders WHERE id = ?", {order}).toString(), payId);
  // The bill told again is paid already.
  const auto again = checkout(request({order}, table, {newToken}));
  EXPECT_EQ(again.status, 409);
  EXPECT_TRUE(again.body.contains("ALREADY_PAID"));
  // The refused checkout listed the current token as used. It must not be rotated, or the next
  // guests' QR code would stop working.
  EXPECT_EQ(server.tableAccessToken(brand, "A1"), newToken);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 1);
}

TEST_F(CheckoutServerTest, SyncFirstThenCheckoutIsAlreadyPaidAndTheTableTakesTheDevicesNextToken) {
  const QString brand = LocalServer::demoBrandId(), table = tableId("A2");
  const QString oldToken = server.tableAccessToken(brand, "A2");
  const QString order = customerOrderOn("A2");
  const QString payId = uuid();
  QJsonObject pay =
      forms::payment(brand, order, payId, {forms::item(uuid(), order, productId(), 2, 55)}, QJsonArray{order}, table);
  // value returns a copy, so the changed object has to be put back into pay afterwards, or the
  // tokens would not be sent.
  QJsonObject sp = pay.value("syncPayload").toObject();
  sp.insert("used_tokens", QJsonArray{oldToken});
  // The device brings the replacement itself, and the server has to take over that token in place
  // of the used one.
  sp.insert("next_tokens", QJsonArray{"NEXT01"});
  pay.insert("syncPayload", sp);
  ASSERT_EQ(sync(pay).status, 200);
  EXPECT_EQ(server.tableAccessToken(brand, "A2"), "NEXT01");
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");
  // Names a token the table no longer has. The answer is still that the bill is paid, not that the
  // token is unknown.
  const auto r = checkout(request({order}, table, {oldToken}));
  EXPECT_EQ(r.status, 409) << r.body.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {payId}), 1);
  // Together with the line above: the one row has this payment's id, and the checkout added none
  // beside it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 1);
}

TEST_F(CheckoutServerTest, TableOfStaffOrdersKeepsItsTokenAndUnknownOrdersAreLeftToTheSync) {
  const QString brand = LocalServer::demoBrandId(), table = tableId("A3");
  const QString token = server.tableAccessToken(brand, "A3");
  // localOnly is never sent to the server, like an order that exists only on the device so far.
  const QString staffOrder = uuid(), localOnly = uuid();
  ASSERT_EQ(sync(forms::saveTableOrder(brand, staffOrder, table, {forms::item(uuid(), staffOrder, productId(), 1, 55)}))
                .status,
            200);
  const auto r = checkout(request({staffOrder, localOnly}, table, {}));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // An unknown id does not fail the call. It is left out of the closed list, and the check further
  // down shows that no order was created for it.
  EXPECT_EQ(r.json.value("closed_order_ids").toArray(), QJsonArray{staffOrder});
  // The request listed no used token, so freeing the table leaves its token alone.
  EXPECT_EQ(server.tableAccessToken(brand, "A3"), token);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?", {localOnly}), 0);
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");
}

TEST_F(CheckoutServerTest, CheckoutIsScopedToTheUsersStoreAndRefusesBadBodies) {
  const QString brand = LocalServer::demoBrandId(), table = tableId("A4");
  const QString order = customerOrderOn("A4");
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // An empty token would be taken for the owner's in the loop below, and the first case would then
  // run as the wrong user.
  ASSERT_FALSE(other.isEmpty());
  struct Case {
    const char* what;
    QJsonObject body;
    QString brand;
    QString token;
    int status;
  };
  // An empty token means this store's owner and a dash means no token. The first two cases name
  // the same store but differ in the caller: its real owner asking for a foreign order, and an
  // owner from outside.
  const Case cases[] = {
      {.what = "another store's owner on this store's order",
       .body = request({order}, {}, {}),
       .brand = LocalServer::otherBrandId(),
       .token = other,
       .status = 403},
      {.what = "a store that is not the user's",
       .body = request({order}, {}, {}),
       .brand = LocalServer::otherBrandId(),
       .token = {},
       .status = 403},
      {.what = "no token",
       .body = request({order}, table, {}),
       .brand = brand,
       .token = QStringLiteral("-"),
       .status = 401},
      {.what = "no order ids", .body = QJsonObject{{"table_id", table}}, .brand = brand, .token = {}, .status = 400},
      {.what = "a numeric order id",
       .body = QJsonObject{{"order_ids", QJsonArray{12345}}},
       .brand = brand,
       .token = {},
       .status = 400},
      {.what = "a table of another store",
       .body = request({order}, QStringLiteral("not-a-table"), {}),
       .brand = brand,
       .token = {},
       .status = 400},
      {.what = "tokens that are not text",
       .body = QJsonObject{{"order_ids", QJsonArray{order}}, {"used_tokens", QJsonArray{1}}},
       .brand = brand,
       .token = {},
       .status = 400},
  };
  for (const Case& c : cases) {
    // Turns the markers of the table into the token to send: the dash becomes none, empty becomes
    // the owner's, and anything else goes out as it is.
    const QString token = c.token == QLatin1String("-") ? QString() : c.token.isEmpty() ? ownerToken() : c.token;
    const auto r = server.post("/api/pos/checkout", c.body, token, c.brand);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
  }
  // Nothing was closed by the refused calls.
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {order}).toString(), "pending");
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "occupied");
}

TEST_F(CheckoutServerTest, PaidCheckAnswersForTheStoreOnly) {
  const QString brand = LocalServer::demoBrandId(), table = tableId("A5");
  const QString order = customerOrderOn("A5");
  // A missing is_paid also reads as false. Where false is expected, the status tells a real answer
  // from an error.
  const auto isPaid = [](const LocalServer::Reply& r) { return r.json.value("is_paid").toBool(); };
  auto r = paidCheck({{"brandId", brand}, {"order_ids", QJsonArray{order}}, {"table_id", table}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_FALSE(isPaid(r));
  r = paidCheck({{"brandId", brand}, {"table_label", "A5"}});
  EXPECT_FALSE(isPaid(r));
  ASSERT_EQ(checkout(request({order}, table, {})).status, 200);
  // The order id, the table id and the label are each enough alone, and the table still answers as
  // paid after it was freed.
  EXPECT_TRUE(isPaid(paidCheck({{"brandId", brand}, {"order_ids", QJsonArray{order}}})));
  EXPECT_TRUE(isPaid(paidCheck({{"brandId", brand}, {"table_id", table}})));
  EXPECT_TRUE(isPaid(paidCheck({{"brandId", brand}, {"table_label", "A5"}})));
  // Another store is not the user's: refused, not answered.
  EXPECT_EQ(paidCheck({{"brandId", LocalServer::otherBrandId()}, {"order_ids", QJsonArray{order}}},
                      LocalServer::otherBrandId())
                .status,
            403);
  // The other store's owner does not learn of this store's order.
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // Asked after the checkout, when the order really is paid, so a true here would come from
  // looking past the caller's store.
  const auto foreign = server.post("/api/api/pos/check-order-status",
                                   {{"brandId", LocalServer::otherBrandId()}, {"order_ids", QJsonArray{order}}}, other,
                                   LocalServer::otherBrandId());
  ASSERT_EQ(foreign.status, 200);
  EXPECT_FALSE(isPaid(foreign));
}

}  // namespace
