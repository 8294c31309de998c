#include "server_fixture.h"

using qvtest::LocalServer;

TEST_F(ServerTest, AppVersionKeysAreSetByTheAdminCommand) {
  QJsonObject s = server.get("/api/app-version").json;
  EXPECT_EQ(s.value("success"), QJsonValue(true));
  EXPECT_EQ(s.value("settings").toObject().value("maintenance_mode"), QJsonValue(false));
  EXPECT_EQ(s.value("settings").toObject().value("windows_min_version").toString(), "2.2.25");

  ASSERT_TRUE(server.setAppVersion({{"maintenance_mode", true}, {"maintenance_message", "ปิดปรับปรุง"}}));
  s = server.get("/api/app-version").json.value("settings").toObject();
  EXPECT_EQ(s.value("maintenance_mode"), QJsonValue(true));
  EXPECT_EQ(s.value("maintenance_message").toString(), "ปิดปรับปรุง");

  ASSERT_TRUE(server.setAppVersion({{"maintenance_mode", false}, {"windows_min_version", "2.3.0"}, {"force_update", true},
                                    {"windows_update_url", "https://127.0.0.1/download"}}));
  s = server.get("/api/app-version").json.value("settings").toObject();
  EXPECT_EQ(s.value("maintenance_mode"), QJsonValue(false));
  EXPECT_EQ(s.value("windows_min_version").toString(), "2.3.0");
  EXPECT_EQ(s.value("force_update"), QJsonValue(true));
  EXPECT_EQ(s.value("maintenance_message").toString(), "ปิดปรับปรุง");
}

TEST_F(ServerTest, PosInitListsTheStoreCatalogue) {
  const auto r = server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200);
  const QJsonArray products = r.json.value("products").toArray();
  const QJsonArray categories = r.json.value("categories").toArray();
  const QJsonArray tables = r.json.value("tables").toArray();
  EXPECT_EQ(products.size(), 40);
  EXPECT_EQ(categories.size(), 5);
  EXPECT_EQ(tables.size(), 10);
  QSet<QString> zones;
  for (const auto& t : tables) {
    EXPECT_EQ(t.toObject().value("brand_id").toString(), LocalServer::demoBrandId());
    EXPECT_FALSE(t.toObject().value("access_token").toString().isEmpty());
    zones.insert(t.toObject().value("zone").toString());
  }
  EXPECT_EQ(zones.size(), 2);
  for (const auto& p : products) {
    const QJsonObject o = p.toObject();
    EXPECT_EQ(o.value("brand_id").toString(), LocalServer::demoBrandId());
    EXPECT_GT(o.value("price").toDouble(), 0);
    EXPECT_TRUE(o.value("options").isArray());
    EXPECT_TRUE(o.value("is_available").isBool());
  }
  // A store id is required.
  EXPECT_EQ(server.get("/api/pos/init", ownerToken()).status, 400);
}

TEST_F(ServerTest, LogsHeartbeatsAndPushTokensAreStored) {
  const QJsonObject record{{"error_source", "API"}, {"error_name", "HttpException_503"},
                           {"error_message", "API Call Failed [503]"}, {"status_code", 503},
                           {"brand_id", LocalServer::demoBrandId()}, {"app_version", "2.2.25"}, {"platform", "windows"}};
  const auto logged = server.post("/api/log-error", record);
  EXPECT_GE(logged.status, 200);
  EXPECT_LT(logged.status, 300);
  EXPECT_EQ(QJsonDocument::fromJson(server.scalar("SELECT record FROM error_logs").toString().toUtf8()).object(), record);

  const QJsonObject beat{{"brand_id", LocalServer::demoBrandId()}, {"platform", "windows"}, {"os_version", "Debian"},
                         {"device_model", "Windows PC"}, {"is_tablet", false}, {"app_version", "2.2.25"},
                         {"timestamp", "2026-01-05T03:00:00.000Z"}};
  EXPECT_EQ(server.post("/heartbeat", beat).status, 200);
  EXPECT_EQ(server.scalar("SELECT brand_id FROM heartbeats").toString(), LocalServer::demoBrandId());

  const QJsonObject fcm{{"fcm_token", "device-token-1"}, {"platform", "windows"}, {"device_label", "counter-1"}};
  EXPECT_EQ(server.post("/api/update-fcm", fcm).status, 401);  // a token is required
  EXPECT_EQ(server.post("/api/update-fcm", fcm, ownerToken()).status, 200);
  EXPECT_EQ(server.post("/api/update-fcm", fcm, ownerToken()).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fcm_tokens WHERE user_id = ? AND device_label = 'counter-1'", {LocalServer::ownerId()}), 1);
}

TEST_F(ServerTest, RestartKeepsDataPortAndSessions) {
  const QJsonObject s = server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  const QString id = uuid();
  ASSERT_EQ(sync(forms::payment(LocalServer::demoBrandId(), id, uuid(), {})).status, 200);
  const int port = server.port();
  server.stop();
  EXPECT_NE(server.get("/api/app-version").networkError, QString());
  ASSERT_TRUE(server.start());
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?", {id}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 42);  // seeded once
  EXPECT_EQ(server.get("/api/profile", s.value("access_token").toString()).status, 200);
}
