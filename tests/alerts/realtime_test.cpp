/*
 * Tests PosRealtimeService against a plain websocket server on the loopback address, with a fake
 * clock driving heartbeats, time-outs and reconnects. Frames the service sends are recorded per
 * connection and compared as text; messages for it are pushed over the socket or handed directly
 * to handleRawMessage, and the callbacks they cause end up in an ordered event list. Socket
 * traffic runs in real time while timers run on the fake clock, so a case waits for the socket's
 * state first and moves the clock afterwards. The service is a singleton that takes its address
 * from environment variables, so these are set before a start and the service is stopped after
 * each case.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include "alerts/pos_realtime_service.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PosRealtimeService;

namespace {

// A loopback realtime endpoint: records each connection's URL and frames and
// can push frames or drop the connection.
struct RealtimeServer {
  QWebSocketServer server{"realtime", QWebSocketServer::NonSecureMode};
  std::vector<QWebSocket*> clients;
  std::vector<QUrl> urls;
  std::vector<QStringList> frames;
  RealtimeServer() {
    // Port 0 lets the system choose a free port; base() reads back the one it got.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* s = server.nextPendingConnection()) {
        // The handler captures the connection's index, not a reference to its row: frames grows
        // with each reconnect and may move its rows. The row is added before the handler is
        // connected, so the index is valid from the first message.
        const size_t i = clients.size();
        clients.push_back(s);
        urls.push_back(s->requestUrl());
        frames.emplace_back();
        QObject::connect(s, &QWebSocket::textMessageReceived, [this, i](const QString& t) { frames[i] << t; });
      }
    });
  }
  QString base() const { return "http://127.0.0.1:" + QString::number(server.serverPort()); }
  // Sends on the newest connection, so at least one must exist. After a reconnect that is the new
  // socket.
  void push(const QString& text) { clients.back()->sendTextMessage(text); }
};

// Gives an empty string for a frame without a textual ref or one that is not a JSON object.
QString ref(const QString& frame) { return QJsonDocument::fromJson(frame.toUtf8()).object().value("ref").toString(); }

// events holds the POS callbacks in the order they ran, "any" for a change and "new:" plus the
// record for an order. Comparing the whole list therefore checks order and count as well as
// content.
class Realtime : public ::testing::Test {
 protected:
  void SetUp() override { useEndpoint(server.base(), "anon-key"); }
  // Sets variables for the whole process, and SetUp puts the loopback server back for the next
  // case. A case that needs another address must call this before it starts the service.
  static void useEndpoint(const QString& base, const QString& key) {
    qputenv("QV_BACKEND_BASE", base.toUtf8());
    qputenv("QV_BACKEND_ANON_KEY", key.toUtf8());
  }
  void TearDown() override { svc.stop(); }
  void startFor(const QString& brand) {
    svc.start(
        brand, [this] { events << "any"; },
        [this](const QVariantMap& r) {
          // Going through a QVariantMap and QJsonObject sorts the keys, so expected texts list
          // them alphabetically whatever their order in the message: brand_id, id, status, type.
          events << "new:" +
                        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(r)).toJson(QJsonDocument::Compact));
        });
  }
  // conn counts connections from 0. Its existence is checked before its row is read, so this can
  // be called before the service has connected.
  bool framesOn(size_t conn, int n) {
    return qvtest::waitUntil([&] { return server.frames.size() > conn && server.frames[conn].size() >= n; });
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  RealtimeServer server;
  PosRealtimeService& svc = PosRealtimeService::instance();
  QStringList events;
};

TEST_F(Realtime, JoinsAndHeartbeatNumberTheirRefsAcrossReconnects) {
  // The count may have moved in an earlier case, so the expected refs are relative to it.
  // nextRef() reports the coming number without using it up: the first join carries exactly this
  // value.
  const qint64 first = svc.nextRef();
  startFor("b1");
  ASSERT_TRUE(framesOn(0, 2));
  EXPECT_EQ(server.urls[0].path(), "/realtime/v1/websocket");
  EXPECT_EQ(server.urls[0].query(), "apikey=anon-key&vsn=1.0.0");
  const QString r1 = QString::number(first), r2 = QString::number(first + 1);
  // Compares the whole text, so the order of keys counts too. The brand channel filters orders and
  // tables by store, while order_items has no filter.
  EXPECT_EQ(server.frames[0][0],
            R"({"topic":"realtime:brand-b1","event":"phx_join","payload":{"config":{"broadcast":{"self":true},)"
            R"("postgres_changes":[{"event":"*","schema":"public","table":"orders","filter":"brand_id=eq.b1"},)"
            R"({"event":"*","schema":"public","table":"tables","filter":"brand_id=eq.b1"},)"
            R"({"event":"*","schema":"public","table":"order_items"}]}},"ref":")" +
                r1 + "\"}");
  // The public channel has neither a brand filter nor tables, so other stores' orders can arrive
  // on it and have to be sorted out on receipt.
  EXPECT_EQ(server.frames[0][1],
            R"({"topic":"realtime:public:orders","event":"phx_join","payload":{"config":{"broadcast":{"self":true},)"
            R"("postgres_changes":[{"event":"*","schema":"public","table":"orders"},)"
            R"({"event":"*","schema":"public","table":"order_items"}]}},"ref":")" +
                r2 + "\"}");
  // One millisecond short of the 25 s heartbeat; the next step completes it.
  clock.advance(24'999);
  qvtest::processEvents();
  EXPECT_EQ(server.frames[0].size(), 2);
  clock.advance(1);
  ASSERT_TRUE(framesOn(0, 3));
  EXPECT_EQ(server.frames[0][2],
            R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":")" + QString::number(first + 2) + "\"}");

  // The server drops the connection: 5 s later the service joins again and
  // the numbering goes on.
  server.clients[0]->close();
  // Waiting for a pending timer matters: if the clock moved before the reconnect was scheduled,
  // the 5 s would count from too late a moment and the next checks would fail.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !svc.isConnected() && clock.pendingCount() > 0; }));
  clock.advance(4'999);
  qvtest::processEvents();
  EXPECT_EQ(server.clients.size(), 1u);
  clock.advance(1);
  ASSERT_TRUE(framesOn(1, 2));
  // With first = 1 the joins took 1 and 2 and the heartbeat 3, so the new joins carry 4 and 5.
  EXPECT_EQ(ref(server.frames[1][0]), QString::number(first + 3));
  EXPECT_EQ(ref(server.frames[1][1]), QString::number(first + 4));
  EXPECT_TRUE(events.isEmpty());
}

// Starting for "b1" sets both the callbacks and the store that records are compared with. The
// table then goes through handleRawMessage, which needs no round trip over the socket.
TEST_F(Realtime, MessagesAreRoutedToTheCallbacks) {
  startFor("b1");
  ASSERT_TRUE(framesOn(0, 2));
  // The expected list is exact: empty means the message was ignored, "any" alone means something
  // changed, and "any" followed by "new:" means an order was announced as well.
  struct Message {
    const char* json;
    QStringList expected;
  };
  // An order broadcast is known by its "event" or its "type", in either case of letters, and keeps
  // a type of its own, as o2 keeps "X". An inserted row always gets NEW_ORDER, so DINE_IN is
  // replaced. Rows that are cancelled, paid or of type pos only count as a change. A payload that
  // is not an object calls nothing. The clock stands still here, so each case that expects an
  // announcement needs an order id not announced before, or the repeat rule would silence it.
  const Message cases[] = {
      {.json = R"({"event":"phx_reply","payload":{"status":"ok"}})", .expected = {}},
      {.json = R"({"event":"system","payload":{"message":"subscribed"}})", .expected = {}},
      {.json = R"({"event":"broadcast","payload":{"event":"new_order","payload":{"id":"o1"}}})",
       .expected = {"any", R"(new:{"id":"o1","type":"NEW_ORDER"})"}},
      {.json = R"({"event":"broadcast","payload":{"type":"ORDER_CREATED","payload":{"id":"o2","type":"X"}}})",
       .expected = {"any", R"(new:{"id":"o2","type":"X"})"}},
      {.json = R"({"event":"broadcast","payload":{"event":"ORDER_PAID","payload":{"id":"o1"}}})", .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"o3","brand_id":"b1","type":"DINE_IN"}}}})",
       .expected = {"any", R"(new:{"brand_id":"b1","id":"o3","type":"NEW_ORDER"})"}},
      // A walk-in bill cleared at a counter arrives as a row inserted
      // cancelled: once announced as a new order.
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"w1","brand_id":"b1","type":"pos","status":"cancelled","table_label":"Walk-in"}}}})",
       .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"q1","brand_id":"b1","type":"table","channel":"qr","status":"Cancelled"}}}})",
       .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"w2","brand_id":"b1","type":"table","status":"paid"}}}})",
       .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"w3","brand_id":"b1","type":"POS","status":"pending"}}}})",
       .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"q2","brand_id":"b1","type":"table","status":"pending"}}}})",
       .expected = {"any", R"(new:{"brand_id":"b1","id":"q2","status":"pending","type":"NEW_ORDER"})"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"UPDATE","record":{"id":"o3"}}}})",
       .expected = {"any"}},
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"tables","type":"INSERT","record":{"id":"t1"}}}})",
       .expected = {"any"}},
      {.json = R"({"event":"postgres_changes","payload":{"table":"orders","eventType":"insert","new":{"id":"o4"}}})",
       .expected = {"any", R"(new:{"id":"o4","type":"NEW_ORDER"})"}},
      {.json = R"({"event":"anything","payload":{}})", .expected = {"any"}},
      {.json = R"({"event":"anything","payload":[1,2]})", .expected = {}},
      {.json = R"([1,2,3])", .expected = {}},
      {.json = R"(not json {)", .expected = {}},
      // Records of another shop are dropped before any callback.
      {.json =
           R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"o5","brand_id":"b2"}}}})",
       .expected = {}},
      {.json = R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":"o6","brand_id":"b2"}}})",
       .expected = {}},
  };
  for (const auto& [frame, expected] : cases) {
    events.clear();
    svc.handleRawMessage(frame);
    EXPECT_EQ(events, expected) << frame;
  }
  // One order reported twice (row insert, then broadcast, or by "order_id")
  // is told once within 30 s; later it is told again.
  struct Repeat {
    qint64 at;
    QStringList expected;
  };
  // The 30 s run from the announcement, not from the latest report. At 31,000 the order is told
  // again because 31 s have passed since 0; counted from the report at 29,000 it would be only 2
  // s.
  const Repeat repeats[] = {
      {.at = 0, .expected = {"any", R"(new:{"brand_id":"b1","id":"o9","type":"NEW_ORDER"})"}},
      {.at = 1'000, .expected = {"any"}},
      {.at = 29'000, .expected = {"any"}},
      {.at = 31'000, .expected = {"any", R"(new:{"brand_id":"b1","id":"o9","type":"NEW_ORDER"})"}},
  };
  const qint64 t0 = clock.nowMs();
  for (const auto& [at, expected] : repeats) {
    // advance() takes a step, not a point in time, so the step is the target minus the present:
    // going from 1,000 to 29,000 moves the clock by 28,000.
    clock.advance(t0 + at - clock.nowMs());
    events.clear();
    // The second report names the order by "order_id" with blanks around it. It still counts as
    // o9, so the id is trimmed before it is compared.
    svc.handleRawMessage(
        at == 1'000
            ? R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"order_id":" o9 ","brand_id":"b1","type":"NEW_ORDER"}}})"
            : R"({"event":"postgres_changes","payload":{"data":{"table":"orders","type":"INSERT","record":{"id":"o9","brand_id":"b1"}}}})");
    EXPECT_EQ(events, expected) << at;
  }
  // Over the socket too: text that is not JSON leaves the connection open.
  events.clear();
  // The bad text goes first, so the arrival of the order after it shows that the same connection
  // still delivers.
  server.push("{{{ not json");
  server.push(R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":"o7"}}})");
  ASSERT_TRUE(qvtest::waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], R"(new:{"id":"o7","type":"NEW_ORDER"})");
  EXPECT_TRUE(svc.isConnected());
}

// A broadcast of a new order padded to exactly `bytes` bytes of text; its
// padding in *pad.
QString paddedOrder(const QString& id, quint64 bytes, QString* pad) {
  // Head, id and padding are ASCII, so characters equal UTF-8 bytes. With id "big1" the head takes
  // 82 and the tail 4, which leaves 1,048,490 characters of padding for a message of 1,048,576
  // bytes. bytes must be at least head plus tail.
  const QString head = R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":")" + id + R"(","pad":")";
  const QString tail = R"("}}})";
  *pad = QString(qsizetype(bytes) - head.size() - tail.size(), QLatin1Char('x'));
  return head + *pad + tail;
}

TEST_F(Realtime, AFrameOrMessageOverTheCapIsABrokenConnectionAndIsOpenedAgain) {
  constexpr quint64 cap = PosRealtimeService::kMaxIncomingBytes;
  // Pins the cap at 1,048,576 bytes, as the frame sizes below are chosen to fit it.
  ASSERT_EQ(cap, 1024 * 1024);
  struct Case {
    const char* what;
    quint64 bytes;
    quint64 serverFrameBytes;  // how the server cuts its message into frames
    bool dropped;
  };
  // The limit holds for a single frame and for the joined message alike. Twice the cap as frame
  // size keeps a message in one frame; 256 KiB cuts a message of the cap into 4 frames and one of
  // twice the cap into 8, each far below the limit. Exactly the cap passes, one byte more does
  // not.
  const Case cases[] = {
      {.what = "a message of the cap in one frame", .bytes = cap, .serverFrameBytes = 2 * cap, .dropped = false},
      {.what = "a message of the cap in frames", .bytes = cap, .serverFrameBytes = 256 * 1024, .dropped = false},
      {.what = "one frame over the cap", .bytes = cap + 1, .serverFrameBytes = 2 * cap, .dropped = true},
      {.what = "frames under the cap that make a message over it",
       .bytes = 2 * cap,
       .serverFrameBytes = 256 * 1024,
       .dropped = true},
  };
  startFor("b1");
  ASSERT_TRUE(framesOn(0, 2));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows run in sequence on whichever connection is open, so the index is taken anew each
    // time. After a drop the next connection is expected at conn + 1.
    const size_t conn = server.clients.size() - 1;
    QWebSocket* peer = server.clients.back();
    bool peerClosed = false;
    QObject::connect(peer, &QWebSocket::disconnected, [&peerClosed] { peerClosed = true; });
    peer->setOutgoingFrameSize(c.serverFrameBytes);
    events.clear();
    // A new id for each row, since a repeated one would be held back by the 30 s rule and the
    // accepted messages would give only "any".
    const QString id = "big" + QString::number(++n);
    QString pad;
    server.push(paddedOrder(id, c.bytes, &pad));
    if (!c.dropped) {
      ASSERT_TRUE(qvtest::waitUntil([&] { return events.size() == 2; }));
      // Compared inside EXPECT_TRUE, so a failure prints the short note and not two texts of a
      // megabyte each.
      EXPECT_TRUE(events[1] == R"(new:{"id":")" + id + R"(","pad":")" + pad + R"(","type":"NEW_ORDER"})")
          << "the message reached the callbacks whole";
      EXPECT_TRUE(svc.isConnected());
      continue;
    }
    // The socket closes; nothing of the message reaches the callbacks, and
    // the reconnect follows 5 s later, as after any other drop.
    ASSERT_TRUE(qvtest::waitUntil([&] { return peerClosed && !svc.isConnected() && clock.pendingCount() > 0; }));
    // Close code 1009 of the websocket protocol: the message was too big.
    EXPECT_EQ(peer->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_TRUE(events.isEmpty());
    clock.advance(PosRealtimeService::kReconnectMs);
    ASSERT_TRUE(framesOn(conn + 1, 2));
    EXPECT_TRUE(server.frames[conn + 1][0].contains(R"("topic":"realtime:brand-b1")"));
    // The next row pushes on this connection and expects the service to count as connected.
    ASSERT_TRUE(qvtest::waitUntil([&] { return svc.isConnected(); }));
  }
  // The first connection plus one for each of the two dropped messages.
  EXPECT_EQ(server.clients.size(), 3u);
}

// The stop falls between the drop and the reconnect, so the waiting timer must be cancelled too.
TEST_F(Realtime, StopDuringTheReconnectWaitEndsEverything) {
  startFor("b1");
  ASSERT_TRUE(framesOn(0, 2));
  server.clients[0]->close();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !svc.isConnected() && clock.pendingCount() > 0; }));
  svc.stop();
  // A minute would be room for twelve reconnects at 5 s each; none may reach the server.
  clock.advance(60'000);
  qvtest::processEvents(10);
  EXPECT_EQ(server.clients.size(), 1u);
  EXPECT_FALSE(svc.isRunning());
  // stop clears the callbacks: a late message calls nothing.
  svc.handleRawMessage(R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":"o1"}}})");
  EXPECT_TRUE(events.isEmpty());
}

// Listeners share one socket but are started and stopped by themselves. The short form of start
// used by startFor registers as PosScreen, which is why stopping PosScreen silences events and
// leaves kitchen alone.
TEST_F(Realtime, EachScreenListensOnItsOwnAndOneStoppingLeavesTheOther) {
  startFor("b1");  // the POS screen
  QStringList kitchen;
  qv::PosRealtimeService::Listener listener;
  listener.onChange = [&](const qv::RealtimeChange& c) { kitchen << c.table + ":" + c.type; };
  svc.start(qv::RealtimeListener::KitchenScreen, "b1", listener);
  // Still connection 0 with its two joins: a second listener for the same store adds no socket.
  ASSERT_TRUE(framesOn(0, 2));
  EXPECT_EQ(svc.listenerCount(), 2);
  const char* insert =
      R"({"event":"postgres_changes","payload":{"data":{"table":"order_items","type":"INSERT","record":{"id":"i1","brand_id":"b1"}}}})";
  svc.handleRawMessage(insert);
  EXPECT_EQ(events, QStringList{"any"});
  EXPECT_EQ(kitchen, QStringList{"order_items:INSERT"});

  // The POS screen closes: the kitchen keeps its socket and its messages.
  svc.stop(qv::RealtimeListener::PosScreen);
  EXPECT_TRUE(svc.isRunning());
  EXPECT_TRUE(svc.isConnected());
  EXPECT_EQ(server.clients.size(), 1u);
  events.clear();
  kitchen.clear();
  svc.handleRawMessage(insert);
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(kitchen, QStringList{"order_items:INSERT"});
  svc.handleRawMessage(R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":"o9"}}})");
  // A broadcast concerns no table, so the text before the colon is empty.
  EXPECT_EQ(kitchen.last(), ":NEW_ORDER");

  // Opening the POS again does not stop the kitchen either; the last to go closes the socket.
  startFor("b1");
  EXPECT_TRUE(svc.isListening(qv::RealtimeListener::KitchenScreen));
  // With the kitchen gone the POS listener still holds the socket open; only the next stop leaves
  // no listener and closes it.
  svc.stop(qv::RealtimeListener::KitchenScreen);
  EXPECT_TRUE(svc.isConnected());
  svc.stop(qv::RealtimeListener::PosScreen);
  EXPECT_FALSE(svc.isRunning());
  EXPECT_FALSE(svc.isConnected());
}

// No event is processed between start and stop, so the attempt is still open when it is called
// off.
TEST_F(Realtime, StopRetiresAnAttemptUnderWay) {
  startFor("b1");
  svc.stop();
  // The result is left unused on purpose of the check: the server may or may not see a connection.
  // In both cases no join may be sent and no timer may remain.
  qvtest::waitUntil([&] { return !server.clients.empty(); }, 500);
  qvtest::processEvents(10);
  for (const auto& f : server.frames) EXPECT_TRUE(f.isEmpty());
  EXPECT_FALSE(svc.isConnected());
  EXPECT_EQ(clock.pendingCount(), 0);
}

// Another store means new topics and filters, so the service opens a second connection, at index
// 1, and joins there.
TEST_F(Realtime, StartForAnotherStoreJoinsItsChannels) {
  startFor("b1");
  ASSERT_TRUE(framesOn(0, 2));
  startFor("b2");
  ASSERT_TRUE(framesOn(1, 2));
  EXPECT_TRUE(server.frames[1][0].contains(R"("topic":"realtime:brand-b2")"));
  EXPECT_TRUE(server.frames[1][0].contains("brand_id=eq.b2"));
  // The same store again keeps the connection.
  startFor("b2");
  qvtest::processEvents(10);
  EXPECT_EQ(server.clients.size(), 2u);
}

// Each round takes 15 s of fake time: 10,000 ms until the open is given up, then 4,999 + 1 ms
// until the next attempt.
TEST_F(Realtime, AnUnansweredOpenTimesOutAndIsRetriedEvery5Seconds) {
  QTcpServer silent;  // accepts the connection but never answers the handshake
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  int accepted = 0;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.nextPendingConnection()) ++accepted;
  });
  // Replaces the address from SetUp, and has to do so before the start.
  useEndpoint("http://127.0.0.1:" + QString::number(silent.serverPort()), "k");
  startFor("b1");
  for (int round = 1; round <= 3; ++round) {
    // The attempt must have reached the server before the clock moves, otherwise the time-out
    // would not be measured on this round's connection.
    ASSERT_TRUE(qvtest::waitUntil([&] { return accepted == round; })) << round;
    EXPECT_TRUE(svc.isConnecting());
    clock.advance(10'000);  // the open time-out
    qvtest::processEvents();
    EXPECT_FALSE(svc.isConnecting());
    clock.advance(4'999);
    qvtest::processEvents();
    EXPECT_EQ(accepted, round);
    clock.advance(1);
  }
  // The last step of round three falls due for a fourth attempt, which is ended here while the
  // silent server still exists.
  svc.stop();
}

// https becomes wss, the port is kept, and the slash at the end of the base address does not
// double in the path. The key contains a blank and a plus sign, so the query is also read in its
// encoded form. No connection is opened.
TEST_F(Realtime, EndpointFollowsTheSettingsAndDefaultsToTls) {
  useEndpoint("https://backend.local:9443/", "key with+sign");
  const QUrl u = svc.endpoint();
  EXPECT_EQ(u.scheme(), "wss");
  EXPECT_EQ(u.path(), "/realtime/v1/websocket");
  EXPECT_EQ(u.port(), 9443);
  EXPECT_TRUE(u.query(QUrl::FullyEncoded).startsWith("apikey=key"));
  EXPECT_TRUE(u.query().endsWith("&vsn=1.0.0"));
}

// An empty store id registers the listener, so the service counts as running, but no socket is
// opened and no retry is scheduled.
TEST_F(Realtime, WithoutAStoreNothingConnects) {
  startFor("");
  qvtest::processEvents(10);
  EXPECT_TRUE(svc.isRunning());
  EXPECT_FALSE(svc.isConnecting());
  EXPECT_EQ(clock.pendingCount(), 0);
}

}  // namespace

// The debug line of each event prints its payload with the tables' ordering
// tokens (of a table record, a table's token list, an order's table) and
// other secrets redacted.
TEST_F(Realtime, EventPayloadsArePrintedWithoutTheirTokens) {
  // Static because a Qt message handler is a plain function pointer: the lambda may capture
  // nothing, yet can still reach a static local. It keeps its content between runs, hence the
  // clear.
  static QStringList printed;
  printed.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { printed << text; });
  // Nothing was started for this case, so the line is printed even when no listener is there to be
  // called.
  svc.handleRawMessage(R"({"event":"postgres_changes","payload":{"data":{"table":"tables","type":"UPDATE","record":)"
                       R"({"id":"t1","label":"A1","access_token":"tok-secret-1","access_tokens":["tok-secret-2"]}}}})");
  svc.handleRawMessage(R"({"event":"broadcast","payload":{"event":"NEW_ORDER","payload":{"id":"o1","table_label":"A1",)"
                       R"("table_access_token":"tok-secret-3","next_tokens":["tok-secret-4"]}}})");
  // The former handler returns before the checks, so messages from then on go their usual way.
  qInstallMessageHandler(previous);
  const QString all = printed.join('\n');
  EXPECT_EQ(all.count(QStringLiteral("[Realtime Event]")), 2) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("\"label\":\"A1\""))) << all.toStdString();
  // The four tokens share this beginning, so one search covers single values and lists, in the
  // table record and in the order.
  EXPECT_FALSE(all.contains(QStringLiteral("tok-secret"))) << all.toStdString();
}
