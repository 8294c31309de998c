// What one connection may cost the server: deadlines for the handshake, a
// request head and a body; back-pressure on a client that reads no answers;
// answers in request order; requests in flight per connection.
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "raw_client.h"
#include "server_fixture.h"
#include "support/test_support.h"

using qvtest::LocalServer;
using qvtest::RawClient;

namespace {

// Runs the event loop for ms of real time, asleep between events (the
// timed form of processEvents never blocks, so a loop on it kept a core busy).
void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QByteArray loginBody(const QString& email, const QString& password) {
  return QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

}  // namespace

class ConnectionTest : public ServerTest {};

TEST_F(ConnectionTest, RequestHeadHasOneDeadlineFromItsFirstByte) {
  ASSERT_TRUE(setLimits({"head-deadline-ms=600"}));
  // One byte every 100 ms keeps a connection busy but never finishes a
  // head: it is cut at the deadline, not kept alive by each byte.
  RawClient slow;
  ASSERT_TRUE(slow.connectTo(server.port(), server.sslConfiguration()));
  QElapsedTimer t;
  t.start();
  slow.send("GET /api/app-version HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  while (slow.isOpen() && t.elapsed() < 8000) {
    slow.send("a");
    spin(100);
  }
  EXPECT_FALSE(slow.isOpen());
  EXPECT_LT(t.elapsed(), 3000);
  ASSERT_EQ(slow.answers.size(), 1);
  EXPECT_EQ(slow.answers[0].status, 408);

  // A connection that waits longer than the deadline before it sends a
  // head is idle, not slow: its request is served.
  RawClient idle;
  ASSERT_TRUE(idle.connectTo(server.port(), server.sslConfiguration()));
  spin(1200);
  ASSERT_TRUE(idle.isOpen());
  idle.send(RawClient::request("GET", "/api/app-version"));
  ASSERT_TRUE(idle.waitForAnswers(1));
  EXPECT_EQ(idle.answers[0].status, 200);
  // Each request of a kept-alive connection has a deadline of its own.
  spin(800);
  idle.send(RawClient::request("GET", "/api/app-version"));
  ASSERT_TRUE(idle.waitForAnswers(2));
  EXPECT_EQ(idle.answers[1].status, 200);
}

TEST_F(ConnectionTest, BodyDeadlineFollowsItsSize) {
  // 2,000 bytes at 2,000 bytes a second: 600 ms for the head plus 1 s.
  ASSERT_TRUE(setLimits({"head-deadline-ms=600", "body-bytes-per-sec=2000"}));
  QByteArray body = R"({"error_source":"APP","error_message":")";
  body += QByteArray(2000 - body.size() - 2, 'x') + "\"}";
  ASSERT_EQ(body.size(), 2000);
  struct Case {
    const char* name;
    int chunk;   // bytes sent every 100 ms
    int status;  // the answer
  } cases[] = {{.name = "at 5,000 bytes a second", .chunk = 500, .status = 201},
               {.name = "at 1,000 bytes a second", .chunk = 100, .status = 408}};
  for (const Case& c : cases) {
    RawClient client;
    ASSERT_TRUE(client.connectTo(server.port(), server.sslConfiguration()));
    const QByteArray req = RawClient::request("POST", "/api/log-error", body, {{"Content-Type", "application/json"}});
    const qsizetype headSize = req.size() - body.size();
    client.send(req.left(headSize));
    QElapsedTimer t;
    t.start();
    for (qsizetype sent = 0; sent < body.size() && client.isOpen(); sent += c.chunk) {
      client.send(body.mid(sent, c.chunk));
      spin(100);
    }
    client.waitForAnswers(1, 5000);
    ASSERT_EQ(client.answers.size(), 1) << c.name;
    EXPECT_EQ(client.answers[0].status, c.status) << c.name;
    EXPECT_LT(t.elapsed(), 4000) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM error_logs"), 1);
}

TEST_F(ConnectionTest, HandshakeThatNeverComesIsCut) {
  ASSERT_TRUE(setLimits({"head-deadline-ms=600"}));
  QTcpSocket plain;
  plain.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
  ASSERT_TRUE(qvtest::waitUntil([&] { return plain.state() == QAbstractSocket::ConnectedState; }, 5000));
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(qvtest::waitUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }, 5000));
  EXPECT_LT(t.elapsed(), 3000);
}

// Connections that never start TLS, as a port scanner or a stalled client
// leaves them: more of them than a pending-connection queue holds (30).
TEST_F(ConnectionTest, ConnectionsThatNeverStartTlsDoNotHoldOffOtherClients) {
  // A deadline far past the test: only handshakes that run beside each
  // other let a new client in.
  ASSERT_TRUE(setLimits({"head-deadline-ms=600000"}));
  constexpr int kHalfOpen = 40;
  struct Case {
    const char* name;
    bool closeThem;  // closed by the client before the new one comes
  } cases[] = {{.name = "left open", .closeThem = false}, {.name = "closed again", .closeThem = true}};
  for (const Case& c : cases) {
    const int before = serverOpenFiles();
    ASSERT_GT(before, 0) << c.name;
    std::vector<std::unique_ptr<QTcpSocket>> plain;
    for (int i = 0; i < kHalfOpen; ++i) {
      plain.push_back(std::make_unique<QTcpSocket>());
      plain.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
    }
    // The server has taken every one of them; none waits to be accepted.
    EXPECT_TRUE(qvtest::waitUntil([&] { return serverOpenFiles() >= before + kHalfOpen; }))
        << c.name << ": " << serverOpenFiles() - before << " held";
    if (c.closeThem) {
      for (auto& p : plain) p->close();
      // Each closed one is released.
      EXPECT_TRUE(qvtest::waitUntil([&] { return serverOpenFiles() <= before; }))
          << c.name << ": " << serverOpenFiles() - before << " still held";
    }
    {
      RawClient fresh;
      ASSERT_TRUE(fresh.connectTo(server.port(), server.sslConfiguration())) << c.name;
      fresh.send(RawClient::request("GET", "/api/app-version"));
      ASSERT_TRUE(fresh.waitForAnswers(1)) << c.name;
      EXPECT_EQ(fresh.answers[0].status, 200) << c.name;
    }
    plain.clear();
    ASSERT_TRUE(qvtest::waitUntil([&] { return serverOpenFiles() <= before; })) << c.name;
  }
}

TEST_F(ConnectionTest, EveryConnectionThatNeverStartsTlsClosesAtTheDeadline) {
  ASSERT_TRUE(setLimits({"head-deadline-ms=2000"}));
  constexpr int kHalfOpen = 60;
  std::vector<std::unique_ptr<QTcpSocket>> plain;
  std::vector<QElapsedTimer> since(kHalfOpen);
  std::vector<qint64> closedAfter(kHalfOpen, -1);
  for (int i = 0; i < kHalfOpen; ++i) {
    plain.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket* p = plain.back().get();
    QObject::connect(p, &QTcpSocket::connected, [&since, i] { since[i].start(); });
    QObject::connect(p, &QTcpSocket::disconnected, [&since, &closedAfter, i] { closedAfter[i] = since[i].elapsed(); });
    p->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
  }
  EXPECT_TRUE(qvtest::waitUntil(
      [&] { return std::all_of(closedAfter.begin(), closedAfter.end(), [](qint64 ms) { return ms >= 0; }); }, 15000));
  for (int i = 0; i < kHalfOpen; ++i) {
    EXPECT_GE(closedAfter[i], 1000) << "connection " << i;
    EXPECT_LT(closedAfter[i], 3500) << "connection " << i;
  }
}

TEST_F(ConnectionTest, ClientThatReadsNoAnswersIsNoLongerRead) {
  const qint64 rssBefore = serverRssKiB();
  ASSERT_GT(rssBefore, 0);
  RawClient client;
  ASSERT_TRUE(client.connectTo(server.port(), server.sslConfiguration()));
  client.setReading(false);
  // Pipelined requests whose answers are never taken: found and not found,
  // so the order of the answers shows.
  const QByteArray found = RawClient::request("GET", "/api/app-version");
  const QByteArray missing = RawClient::request("GET", "/api/no-such-path");
  constexpr int kRequests = 300000;
  QByteArray all;
  for (int i = 0; i < kRequests; ++i) all += i % 2 == 0 ? found : missing;
  client.send(all);
  spin(5000);
  // The server stopped reading: most of the requests have not left the
  // client, and the server's memory stayed where it was.
  EXPECT_GT(client.unsentBytes(), qint64(all.size()) / 4);
  EXPECT_LT(serverRssKiB() - rssBefore, 64 * 1024);
  EXPECT_TRUE(client.isOpen());
  // Once the client reads again, the answers come in request order.
  client.setReading(true);
  ASSERT_TRUE(client.waitForAnswers(4000));
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(client.answers[i].status, i % 2 == 0 ? 200 : 404) << i;
  // Other clients were served all along.
  EXPECT_EQ(server.get("/api/app-version").status, 200);
}

TEST_F(ConnectionTest, PipelinedAnswersKeepRequestOrderAroundPasswordChecks) {
  RawClient client;
  ASSERT_TRUE(client.connectTo(server.port(), server.sslConfiguration()));
  const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
  client.send(RawClient::request("POST", "/api/login", loginBody(server.ownerEmail(), "wrong-password"), json) +
              RawClient::request("GET", "/api/app-version") + RawClient::request("GET", "/api/no-such-path") +
              RawClient::request("POST", "/api/login", loginBody(server.ownerEmail(), server.passwords().owner), json) +
              RawClient::request("GET", "/api/profile"));
  ASSERT_TRUE(client.waitForAnswers(5));
  QList<int> statuses;
  for (const auto& a : client.answers) statuses << a.status;
  EXPECT_EQ(statuses, (QList<int>{401, 200, 404, 200, 401}));
  EXPECT_TRUE(QJsonDocument::fromJson(client.answers[3].body).object().value("session").isObject());
}

TEST_F(ConnectionTest, RequestsInFlightPerConnectionAreCapped) {
  // Room for 20 password checks; one connection never has more than 16
  // requests read ahead of their answers, so its 40 pipelined sign-ins
  // all get their check and none is turned away as too many at once.
  ASSERT_TRUE(setLimits({"signin-failures=1000", "signin-account-failures=1000", "hash-queue=20", "max-in-flight=16"}));
  RawClient client;
  ASSERT_TRUE(client.connectTo(server.port(), server.sslConfiguration()));
  QByteArray all;
  for (int i = 0; i < 40; ++i)
    all += RawClient::request("POST", "/api/login", loginBody(server.ownerEmail(), "wrong-password"),
                              {{"Content-Type", "application/json"}});
  client.send(all);
  ASSERT_TRUE(client.waitForAnswers(40, 120000));
  for (const auto& a : client.answers) EXPECT_EQ(a.status, 401);
}
