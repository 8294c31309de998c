/*
 * Checks that one store's data stays closed to the users of another, by sending real tokens with
 * the wrong brand in the header, in the body, or behind an order id that is already taken. Each
 * refusal must be a 403, and where a request would have written something the tests then read the
 * database to see that nothing changed. The last test turns from stores to roles within one store.
 * Every test has its own fresh server, so the counts of zero hold from the start.
 */
#include "server_fixture.h"

using qvtest::LocalServer;

class ScopingTest : public ServerTest {};

TEST_F(ScopingTest, ForeignBrandHeaderIsRefusedOnEveryStorePath) {
  const QString foreign = LocalServer::otherBrandId();
  // A case with an empty body is sent with no bytes at all, as a GET would be.
  struct Case {
    QByteArray method;
    QString path;
    QJsonObject body;
  } cases[] = {{.method = "GET", .path = "/api/pos/init", .body = {}},
               {.method = "GET", .path = "/api/settings", .body = {}},
               {.method = "POST", .path = "/api/settings", .body = {{"printer_ip", "127.0.0.1"}}},
               {.method = "POST", .path = "/api/pos/sync", .body = forms::payment({}, uuid(), uuid(), {})},
               {.method = "GET", .path = "/api/profile", .body = {}}};
  for (const Case& c : cases) {
    // The token is valid and only the brand header is foreign, which is why 403 is expected and
    // not 401.
    const auto r = server.request(c.method, c.path, c.body.isEmpty() ? QByteArray() : QJsonDocument(c.body).toJson(),
                                  ownerToken(), foreign);
    EXPECT_EQ(r.status, 403) << c.method.constData() << ' ' << c.path.toStdString() << ' ' << r.body.toStdString();
    EXPECT_TRUE(r.json.value("error").isObject());
  }
  // The same paths answer for the user's own store.
  EXPECT_EQ(server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId()).status, 200);
  // Nothing of the refused payment or settings was written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  // The status alone would not show a write made before the refusal, so the other store's stored
  // config is read directly.
  EXPECT_FALSE(server.scalar("SELECT config FROM brands WHERE id = ?", {foreign}).toString().contains("printer_ip"));
}

// The header passes here, since it names the owner's own store. The refusal has to come from the
// brand ids inside the payload.
TEST_F(ScopingTest, ForeignBrandInTheBodyIsRefused) {
  const QString foreign = LocalServer::otherBrandId();
  const QString pid = productId();
  const QString orderId = uuid();
  // The header names the user's store, the body another one.
  const auto r = sync(forms::payment(foreign, orderId, uuid(), {forms::item(uuid(), orderId, pid, 1, 55)}));
  EXPECT_EQ(r.status, 403) << r.body.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 0);
}

// Here both header and body name the caller's own store, and only the order id belongs to another.
// The server has to look up who owns the stored order.
TEST_F(ScopingTest, OrderIdsOfAnotherStoreCannotBeOverwritten) {
  // The other owner's store books a payment; the demo owner re-uses its ids.
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  const QString orderId = uuid(), payId = uuid();
  ASSERT_EQ(server
                .post("/api/pos/sync", forms::payment(LocalServer::otherBrandId(), orderId, payId, {}), other,
                      LocalServer::otherBrandId())
                .status,
            200);
  const auto r = sync(forms::payment(LocalServer::demoBrandId(), orderId, uuid(), {}));
  EXPECT_EQ(r.status, 403);
  // Cancelling is a separate action with its own way to the order, so it is tried as well as the
  // payment.
  const auto c =
      sync(QJsonObject{{"action", "cancel_order"}, {"orderId", orderId}, {"brandId", LocalServer::demoBrandId()}});
  EXPECT_EQ(c.status, 403);
  // Joining brand and status checks both at once: the order has neither moved to the demo store
  // nor left "paid".
  EXPECT_EQ(server.scalar("SELECT brand_id || ':' || status FROM orders WHERE id = ?", {orderId}).toString(),
            LocalServer::otherBrandId() + ":paid");
}

// The cashier may read the settings but not change them. The same patch is then sent by the owner,
// which shows that the role and not the content was refused.
TEST_F(ScopingTest, SettingsChangesAreForOwnersOnly) {
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  const QJsonObject patch{{"printer_ip", "127.0.0.1"}, {"receipt_copies", 2}};
  const auto refused = server.post("/api/settings", patch, cashier, LocalServer::demoBrandId());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(server.get("/api/settings", cashier, LocalServer::demoBrandId()).status, 200);

  const auto ok = server.post("/api/settings", patch, ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
  const QJsonObject config = server.get("/api/settings", ownerToken(), LocalServer::demoBrandId())
                                 .json.value("settings")
                                 .toObject()
                                 .value("config")
                                 .toObject();
  EXPECT_EQ(config.value("printer_ip").toString(), "127.0.0.1");
  EXPECT_EQ(config.value("receipt_copies").toInt(), 2);
  // The patch does not mention this key, so it is still true only if the server kept the rest of
  // the config.
  EXPECT_TRUE(config.value("onboarding_completed").toBool());  // merged, not replaced
}
