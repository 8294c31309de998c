// "admin fault": a running server answers the next requests of a path with a
// set status, or does their work and loses the answer.
#include <QProcess>

#include "server_fixture.h"

using qvtest::LocalServer;

class FaultTest : public ServerTest {};

TEST_F(FaultTest, StatusAnswersTheNextRequestsOfThatMethodAndPathOnly) {
  const QString token = ownerToken();
  const QString brand = LocalServer::demoBrandId();
  ASSERT_TRUE(server.setFault("GET", "/api/pos/init", 503, 2));
  // Another method or path is not touched.
  EXPECT_EQ(server.get("/api/settings", token, brand).status, 200);
  for (int i = 0; i < 2; ++i) {
    const auto r = server.get("/api/pos/init", token, brand);
    EXPECT_EQ(r.status, 503) << i;
    EXPECT_EQ(r.json.value("success"), QJsonValue(false));
  }
  EXPECT_EQ(server.get("/api/pos/init", token, brand).status, 200);
}

TEST_F(FaultTest, PrefixPathAndClearing) {
  const QString token = ownerToken();
  ASSERT_TRUE(server.setFault("*", "/api/pos/", 500, 5));
  EXPECT_EQ(server.get("/api/pos/init", token, LocalServer::demoBrandId()).status, 500);
  ASSERT_TRUE(server.setFault("*", "/api/pos/", 500, 0));
  EXPECT_EQ(server.get("/api/pos/init", token, LocalServer::demoBrandId()).status, 200);
}

TEST_F(FaultTest, DropDoesTheWorkAndLosesTheAnswer) {
  const QString brand = LocalServer::demoBrandId();
  const QString orderId = uuid(), payId = uuid(), pid = productId();
  const QJsonObject payload = forms::payment(brand, orderId, payId, {forms::item(uuid(), orderId, pid, 1, 55)});
  ownerToken();
  // Qt sends a request again (up to three times) when its connection is
  // cut, so the cut is set for more requests than one send makes.
  ASSERT_TRUE(server.setFault("POST", "/api/pos/sync", 0, 8));
  const auto lost = sync(payload);
  EXPECT_EQ(lost.status, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {payId}), 1);
  ASSERT_TRUE(server.setFault("POST", "/api/pos/sync", 0, 0));
  EXPECT_EQ(sync(payload).status, 200);
}

TEST_F(FaultTest, BadArgumentsAreRefused) {
  const QList<QStringList> cases{
      {"GET", "/api/pos/init", "99", "1"}, {"GET", "/api/pos/init", "600", "1"},  {"PUT", "/api/pos/init", "500", "1"},
      {"GET", "api/pos/init", "500", "1"}, {"GET", "/api/pos/init", "500", "-1"}, {"GET", "/api/pos/init", "x", "1"},
      {"GET", "/api/pos/init", "500"},
  };
  for (const QStringList& c : cases) {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{"--data-dir", server.dataDir(), "admin", "fault"} + c);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0) << c.join(' ').toStdString();
  }
  EXPECT_EQ(server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId()).status, 200);
}
