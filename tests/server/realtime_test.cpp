/*
 * Runs a local server and checks what its realtime websocket delivers, refuses and limits,
 * together with the customer orders that set off its messages. The tests open sockets, join
 * channels, then change data over HTTP and read what arrived. Client does this through QWebSocket
 * and keeps the messages it received, so its query methods are plain searches repeated under
 * waitUntil until the awaited message is there. Where a test needs its own source address or a
 * peer that stops reading, RawClient performs the upgrade and textFrame builds the frame by hand.
 * A join has to be answered before the change that should reach it is made, or the message could
 * be sent before the channel exists.
 */
#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocket>
#include <memory>
#include <vector>

#include "raw_client.h"
#include "server_fixture.h"
#include "support/test_support.h"

using qvtest::LocalServer;
using qvtest::RawClient;

namespace {

// A realtime client as the app's order socket speaks to the backend.
struct Client {
  QWebSocket ws;
  // Messages in order of arrival, added while the event loop runs. Text that is no JSON object is
  // kept as an empty object, so it still counts in size().
  QList<QJsonObject> received;
  // Number of the next request, sent as text: the first send() returns "1", the second "2".
  // Replies are matched by it, so it must not repeat on one socket.
  int ref = 1;
  // Set by a socket error so that waitOpen() can stop early; it is not reset afterwards.
  bool failed = false;

  // The TLS configuration and both handlers are in place before open(), so neither an early error
  // nor a first message is missed. The handlers hold this, so the object has to stay where it was
  // built.
  explicit Client(const LocalServer& server, const QString& url = {}) {
    ws.setSslConfiguration(server.sslConfiguration());
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [this](const QString& t) { received.append(QJsonDocument::fromJson(t.toUtf8()).object()); });
    QObject::connect(&ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [this](QAbstractSocket::SocketError) { failed = true; });
    ws.open(QUrl(url.isEmpty() ? server.realtimeUrl() : url));
  }
  // Waits for either outcome, so a refused handshake ends the wait at once instead of using up its
  // time. The state is tested again afterwards because the wait also succeeds on failure.
  bool waitOpen() {
    return qvtest::waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState || failed; }) &&
           ws.state() == QAbstractSocket::ConnectedState;
  }
  // Returns the ref of the request, which replyTo() needs to find its answer. Nothing is waited
  // for here.
  QString send(const QString& topic, const QString& event, const QJsonObject& payload) {
    const QString r = QString::number(ref++);
    ws.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", r}})
            .toJson(QJsonDocument::Compact)));
    return r;
  }
  // Asks for the changes of three tables. The first two are filtered by brand, while order_items
  // is asked for without a filter, so keeping other stores' lines out is left to the server.
  QString joinStore(const QString& brand) {
    const QJsonObject config{
        {"broadcast", QJsonObject{{"self", true}}},
        {"postgres_changes",
         QJsonArray{
             QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "orders"}, {"filter", "brand_id=eq." + brand}},
             QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "tables"}, {"filter", "brand_id=eq." + brand}},
             QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "order_items"}}}}};
    return send("realtime:brand-" + brand, "phx_join", QJsonObject{{"config", config}});
  }
  QList<QJsonObject> withEvent(const QString& event) const {
    QList<QJsonObject> out;
    for (const auto& m : received)
      if (m.value("event").toString() == event) out.append(m);
    return out;
  }
  // Gives an empty object while no reply has come, which is what the waits test with isEmpty().
  // Only phx_reply messages count, so another message with the same ref is not taken for the
  // answer.
  QJsonObject replyTo(const QString& r) const {
    for (const auto& m : received)
      if (m.value("event") == QJsonValue("phx_reply") && m.value("ref").toString() == r) return m;
    return {};
  }
  // Unwraps payload.data of each change, so callers read type, table and record directly from the
  // returned objects.
  QList<QJsonObject> changesOf(const QString& table) const {
    QList<QJsonObject> out;
    for (const auto& m : withEvent("postgres_changes")) {
      const QJsonObject data = m.value("payload").toObject().value("data").toObject();
      if (data.value("table").toString() == table) out.append(data);
    }
    return out;
  }
};

// The socket's upgrade request over a bare connection, for what a browser
// socket cannot do: a chosen source address, a client that stops reading.
QByteArray upgradeRequest(const LocalServer& server) {
  // Path and query are taken percent-encoded because they go into the request line as they are,
  // where a space would end the target. The query is kept whole, since the URL's parameters have
  // to reach the server.
  const QUrl url(server.realtimeUrl());
  return RawClient::request(
      "GET", url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1(), {},
      {{"Upgrade", "websocket"},
       {"Connection", "Upgrade"},
       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
       {"Sec-WebSocket-Version", "13"}});
}

// One masked client text frame.
QByteArray textFrame(const QByteArray& payload) {
  // 0x81 is the final-fragment bit 0x80 with opcode 1 for text: the message is one single frame.
  QByteArray f(1, char(0x81));
  const qint64 n = payload.size();
  // The length takes one of three forms, and the top bit of its first byte announces the mask. 100
  // bytes give the single byte 0xE4; 300 bytes give 0xFE followed by 0x01 0x2C.
  if (n < 126) {
    f += char(0x80 | n);
  } else if (n < 65536) {
    f += char(0x80 | 126);
    f += char(n >> 8);
    f += char(n & 0xff);
  } else {
    f += char(0x80 | 127);
    // Eight length bytes, the most significant first.
    for (int i = 7; i >= 0; --i) f += char((n >> (8 * i)) & 0xff);
  }
  // A websocket server must reject client frames that are not masked. The four bytes travel in
  // front of the payload and the receiver applies the same XOR to undo it, so a fixed mask serves
  // as well as a random one.
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  f.append(mask, 4);
  for (qint64 i = 0; i < n; ++i) f += char(payload[i] ^ mask[i % 4]);
  return f;
}

// A socket opened from `from`; the status of the upgrade's answer (101 when
// it opened, 0 when none came).
int openFrom(RawClient& c, const LocalServer& server, const QString& from) {
  // Also 0 when the address cannot be bound or the TLS handshake fails, so a caller expecting 101
  // or 429 fails in these cases too.
  if (!c.connectTo(server.port(), server.sslConfiguration(), QHostAddress(from))) return 0;
  c.send(upgradeRequest(server));
  // The first answer is the upgrade's only if the client is new, so each call needs a fresh
  // RawClient. A 101 has no body, and the parser takes it as complete at the blank line.
  return c.waitForAnswers(1) ? c.answers[0].status : 0;
}

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RealtimeTest : public ServerTest {};

TEST_F(RealtimeTest, JoinAndHeartbeatAreAnswered) {
  Client c(server);
  ASSERT_TRUE(c.waitOpen());
  const QString joinRef = c.joinStore(LocalServer::demoBrandId());
  const QString publicRef = c.send("realtime:public:orders", "phx_join", QJsonObject{{"config", QJsonObject{}}});
  const QString beatRef = c.send("phoenix", "heartbeat", {});
  // Only the last request is waited for, yet all three replies are checked below: the server has
  // to answer one socket's requests in the order they were sent.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !c.replyTo(beatRef).isEmpty(); }));
  for (const QString& r : {joinRef, publicRef, beatRef})
    EXPECT_EQ(c.replyTo(r).value("payload").toObject().value("status").toString(), "ok") << r.toStdString();
  EXPECT_EQ(c.replyTo(joinRef).value("topic").toString(), "realtime:brand-" + LocalServer::demoBrandId());
  // The reply lists one entry for each change asked for, and joinStore() asks for three.
  EXPECT_EQ(c.replyTo(joinRef)
                .value("payload")
                .toObject()
                .value("response")
                .toObject()
                .value("postgres_changes")
                .toArray()
                .size(),
            3);
  EXPECT_EQ(c.replyTo(beatRef).value("topic").toString(), "phoenix");
}

TEST_F(RealtimeTest, WrongApiKeyIsRefused) {
  // Only the key inside the URL is swapped, so the refusal cannot come from a wrong path or host.
  const QString url = server.realtimeUrl().replace(server.anonKey(), "not-the-key");
  Client c(server, url);
  EXPECT_FALSE(c.waitOpen());
}

TEST_F(RealtimeTest, CustomerOrderReachesOnlyTheChannelOfItsStore) {
  Client demo(server), other(server);
  ASSERT_TRUE(demo.waitOpen());
  ASSERT_TRUE(other.waitOpen());
  const QString r1 = demo.joinStore(LocalServer::demoBrandId());
  const QString r2 = other.joinStore(LocalServer::otherBrandId());
  // Both channels must stand before the order is placed. Otherwise the silence of the other
  // store's channel would prove nothing, and the demo channel could miss its messages.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !demo.replyTo(r1).isEmpty() && !other.replyTo(r2).isEmpty(); }));

  const auto r = server.customerOrder(
      server.tableAccessToken(LocalServer::demoBrandId(), "A4"),
      QJsonArray{QJsonObject{{"product_id", productId(0)}, {"quantity", 2}},
                 QJsonObject{{"product_id", productId(1)}, {"quantity", 1}, {"variant", "special"}}});
  ASSERT_EQ(r.status, 201) << r.body.toStdString();
  const QString orderId = r.json.value("order").toObject().value("id").toString();
  // The broadcast is awaited as the last message of the order: the row changes are counted right
  // after it without a wait of their own, so they have to arrive before it.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !demo.withEvent("broadcast").isEmpty(); }));

  const QList<QJsonObject> orders = demo.changesOf("orders");
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders[0].value("type").toString(), "INSERT");
  const QJsonObject rec = orders[0].value("record").toObject();
  EXPECT_EQ(rec.value("id").toString(), orderId);
  EXPECT_EQ(rec.value("brand_id").toString(), LocalServer::demoBrandId());
  EXPECT_EQ(rec.value("table_label").toString(), "A4");
  // One change for each of the two ordered lines.
  EXPECT_EQ(demo.changesOf("order_items").size(), 2);
  ASSERT_EQ(demo.changesOf("tables").size(), 1);
  // The table's ordering token never travels on the socket.
  const QString tableToken = server.tableAccessToken(LocalServer::demoBrandId(), "A4");
  // Whole messages are searched as text, so the token would be found under any key and at any
  // depth.
  for (const auto& m : demo.received) EXPECT_FALSE(QJsonDocument(m).toJson().contains(tableToken.toUtf8()));
  const QJsonObject b = demo.withEvent("broadcast").first().value("payload").toObject();
  EXPECT_EQ(b.value("event").toString(), "NEW_ORDER");
  EXPECT_EQ(b.value("payload").toObject().value("id").toString(), orderId);

  // The order is stored for the table, with the menu's prices.
  const QVariantMap row = server.rows("SELECT * FROM orders WHERE id = ?", {orderId}).value(0);
  EXPECT_EQ(row.value("status").toString(), "pending");
  EXPECT_EQ(row.value("table_id").toString(), tableId("A4"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {orderId}), 2);

  // The other store's channel heard nothing of it; its own order reaches it alone.
  qvtest::processEvents(10);
  // Silence cannot be waited for, so pending events are processed first and only then is the list
  // expected to be empty.
  EXPECT_TRUE(other.withEvent("postgres_changes").isEmpty());
  EXPECT_TRUE(other.withEvent("broadcast").isEmpty());
  // Counts messages of every kind, so any message at all caused by the other store's order shows
  // up as a difference below.
  const int demoSeen = int(demo.received.size());
  const QString otherProduct =
      server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  ASSERT_EQ(server
                .customerOrder(server.tableAccessToken(LocalServer::otherBrandId(), "1"),
                               QJsonArray{QJsonObject{{"product_id", otherProduct}, {"quantity", 1}}})
                .status,
            201);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !other.withEvent("broadcast").isEmpty(); }));
  EXPECT_EQ(other.changesOf("orders").size(), 1);
  qvtest::processEvents(10);
  EXPECT_EQ(demo.received.size(), demoSeen);
}

TEST_F(RealtimeTest, SyncedChangesReachTheStoreChannel) {
  Client c(server);
  ASSERT_TRUE(c.waitOpen());
  const QString r = c.joinStore(LocalServer::demoBrandId());
  ASSERT_TRUE(qvtest::waitUntil([&] { return !c.replyTo(r).isEmpty(); }));
  const QString id = uuid();
  // The same id goes to the order and to its item, which ties the line to the order it is saved
  // with.
  ASSERT_EQ(sync(forms::saveTableOrder(LocalServer::demoBrandId(), id, tableId("A5"),
                                       {forms::item(uuid(), id, productId(), 1, 55)}))
                .status,
            200);
  ASSERT_TRUE(qvtest::waitUntil([&] { return c.changesOf("orders").size() == 1; }));
  EXPECT_EQ(c.changesOf("orders")[0].value("record").toObject().value("id").toString(), id);
  // A refused request announces nothing.
  const int seen = int(c.received.size());
  // A bare number stands where an item object belongs, so the request is well-formed JSON with
  // invalid content.
  QJsonObject bad = forms::saveTableOrder(LocalServer::demoBrandId(), uuid(), tableId("A5"), {QJsonValue(3)});
  EXPECT_EQ(sync(bad).status, 400);
  qvtest::processEvents(10);
  EXPECT_EQ(c.received.size(), seen);
}

TEST_F(RealtimeTest, CustomerOrderRefusesUnknownTablesAndForeignProducts) {
  // A real product of the other store: the refusal below is about whose it is, not about an
  // unknown id.
  const QString otherProduct =
      server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  const QString token = server.tableAccessToken(LocalServer::demoBrandId(), "A1");
  EXPECT_EQ(server.customerOrder("no-such-token", QJsonArray{QJsonObject{{"product_id", productId()}}}).status, 404);
  EXPECT_EQ(server.customerOrder(token, QJsonArray{QJsonObject{{"product_id", otherProduct}}}).status, 400);
  EXPECT_EQ(server.customerOrder(token, QJsonArray{QJsonObject{{"product_id", productId()}, {"quantity", 0}}}).status,
            400);
  EXPECT_EQ(server.customerOrder(token, QJsonArray{}).status, 400);
  // Counts the whole table, so a refused order that left a row behind would show. This relies on
  // the test starting without orders.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
}

// A table's customers pay what the counter charges: each line after the
// demo store's discounts in force (10 % off everything this month, 5 baht
// off two drinks in their normal size, one that ended yesterday), the
// larger one winning, the net rounded to 0.25 baht.
TEST_F(RealtimeTest, CustomerOrderLinesArePricedAsThePosPricesThem) {
  const QString brand = LocalServer::demoBrandId();
  // An unknown name gives an empty string, which the loop below catches before anything is
  // ordered.
  const auto product = [&](const char* name) {
    return server.scalar("SELECT id FROM products WHERE brand_id = ? AND name = ?", {brand, QString::fromUtf8(name)})
        .toString();
  };
  const QString allTenPercent = QStringLiteral("ลดทั้งร้าน 10% เดือนนี้");
  const QString fiveOffDrinks = QStringLiteral("เครื่องดื่มลด 5 บาท (แก้วปกติ)");
  // Prices are for one unit. For 65 baht, 10 % is 6.50 and leaves 58.50, already a multiple of
  // 0.25; for 79 baht it leaves 71.10, which goes to 71.00.
  const struct {
    const char* name;
    const char* variant;
    double original, price;
    QString promotion;
  } cases[] = {
      {"เอสเพรสโซ่", "normal", 45, 40.50, allTenPercent},    {"เอสเพรสโซ่", "jumbo", 65, 58.50, allTenPercent},
      {"ชาไทย", "normal", 45, 40.00, fiveOffDrinks},         // 5 baht is more than 10 %
      {"ชาไทย", "special", 55, 49.50, allTenPercent},        // the 5 baht is for the normal size only
      {"ไก่ทอด", "normal", 79, 71.00, allTenPercent},         // 71.10 to the quarter
      {"ขนมปังปิ้งสังขยา", "normal", 49, 44.00, allTenPercent},  // 44.10 to the quarter
  };
  QJsonArray items;
  QStringList ids;
  for (const auto& c : cases) {
    ids << product(c.name);
    ASSERT_FALSE(ids.last().isEmpty()) << c.name;
    items.append(QJsonObject{{"product_id", ids.last()}, {"variant", c.variant}, {"quantity", 2}});
  }
  const auto placed = server.customerOrder(server.tableAccessToken(brand, "A1"), items);
  ASSERT_EQ(placed.status, 201) << placed.body.toStdString();
  const QString orderId = placed.json.value("order").toObject().value("id").toString();

  // The lines as the POS reads them back, by product and size.
  QHash<QString, QJsonObject> lines;
  // The key joins product and variant because two products are ordered in two sizes each; by
  // product alone the second line would overwrite the first. Other unpaid orders are skipped by
  // id.
  for (const QJsonValue& o : server.get("/api/pos/init", ownerToken(), brand).json.value("unpaid_orders").toArray())
    if (o.toObject().value("id").toString() == orderId)
      for (const QJsonValue& l : o.toObject().value("order_items").toArray())
        lines.insert(l.toObject().value("product_id").toString() + l.toObject().value("variant").toString(),
                     l.toObject());
  // Fails both when a line is missing and when two lines fell on the same key, before the lookups
  // below could return empty objects.
  ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
  double total = 0;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.name) + " " + c.variant);
    const QJsonObject line = lines.value(ids[i] + QString::fromLatin1(c.variant));
    EXPECT_DOUBLE_EQ(line.value("price").toDouble(), c.price);
    EXPECT_DOUBLE_EQ(line.value("original_price").toDouble(), c.original);
    // The discount is per unit as well: 45 - 40.50 gives 4.50, although two were ordered.
    EXPECT_DOUBLE_EQ(line.value("discount").toDouble(), c.original - c.price);
    EXPECT_EQ(line.value("promotion_snapshot").toObject().value("name").toString(), c.promotion);
    // Each line was ordered twice. The unit prices add up to 303.50, so the order must come to
    // 607.
    total += 2 * c.price;
  }
  EXPECT_DOUBLE_EQ(placed.json.value("order").toObject().value("total_price").toDouble(), total);
}

TEST_F(RealtimeTest, OversizeSocketMessageClosesTheSocketUnread) {
  Client big(server);
  ASSERT_TRUE(big.waitOpen());
  // Starts as a normal close, so the check below fails if the handler never runs or the server
  // closes without giving the size as the reason.
  QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal;
  QObject::connect(&big.ws, &QWebSocket::disconnected, [&] { code = big.ws.closeCode(); });
  // Only the public key is needed to open a socket: a message past 64 KiB
  // ends it instead of being gathered in memory.
  big.ws.sendTextMessage(QString(200 * 1024, QLatin1Char('x')));
  ASSERT_TRUE(qvtest::waitUntil([&] { return big.ws.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(code, QWebSocketProtocol::CloseCodeTooMuchData);
  EXPECT_TRUE(big.replyTo("1").isEmpty());
  // A message within the size is served as before.
  Client c(server);
  ASSERT_TRUE(c.waitOpen());
  // The padding takes 61440 of 65536 bytes, which leaves 4096 for the JSON around it, so the whole
  // message stays just under the limit.
  const QString r = c.send("phoenix", "heartbeat", QJsonObject{{"pad", QString(60 * 1024, QLatin1Char('y'))}});
  ASSERT_TRUE(qvtest::waitUntil([&] { return !c.replyTo(r).isEmpty(); }));
}

TEST_F(RealtimeTest, CustomerOrderLinesAndQuantitiesAreBounded) {
  const QString token = server.tableAccessToken(LocalServer::demoBrandId(), "A1");
  const auto lines = [&](int n, const QJsonValue& quantity) {
    QJsonArray items;
    // Forty products are used in turn, so 200 lines name each of them five times. Lines of the
    // same product must stay separate, as the final count of 200 rows shows.
    for (int i = 0; i < n; ++i) items.append(QJsonObject{{"product_id", productId(i % 40)}, {"quantity", quantity}});
    return items;
  };
  // Each case breaks one rule and must be answered with that rule's code. JSON has no NaN, so it
  // can only come as text, and that is refused as no number at all rather than as a bad quantity.
  struct Case {
    const char* name;
    QJsonArray items;
    QString code;
  } refused[] = {{.name = "201 lines", .items = lines(201, 1), .code = "too_many_items"},
                 {.name = "half a unit", .items = lines(1, 1.5), .code = "invalid_quantity"},
                 {.name = "100 units", .items = lines(1, 100), .code = "invalid_quantity"},
                 {.name = "a huge quantity", .items = lines(1, 1e20), .code = "invalid_quantity"},
                 {.name = "quantity as NaN text", .items = lines(1, "NaN"), .code = "invalid_number"}};
  for (const Case& c : refused) {
    const auto r = server.customerOrder(token, c.items);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.json.value("error").toObject().value("code").toString(), c.code) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
  // Exactly 200 lines pass where 201 were refused, which fixes the limit from both sides.
  const auto ok = server.customerOrder(token, lines(200, 2));
  ASSERT_EQ(ok.status, 201) << ok.body.toStdString();
  const QString id = ok.json.value("order").toObject().value("id").toString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND quantity = 2", {id}), 200);
}

// What one realtime client may cost: channels per socket, sockets per
// address, and messages it leaves untaken.
TEST_F(RealtimeTest, ChannelsJoinedOnOneSocketAreCapped) {
  Client c(server);
  ASSERT_TRUE(c.waitOpen());
  // A failed wait is reported with EXPECT because ASSERT cannot be used in a lambda that returns a
  // value; the status is then an empty string, which matches neither "ok" nor "error".
  const auto status = [&](const QString& r) {
    EXPECT_TRUE(qvtest::waitUntil([&] { return !c.replyTo(r).isEmpty(); }));
    return c.replyTo(r).value("payload").toObject().value("status").toString();
  };
  // The topic depends on i alone, so the same i means the same channel, whatever number of changes
  // is asked for.
  const auto join = [&](int i, int changes = 1) {
    QJsonArray wanted;
    for (int k = 0; k < changes; ++k) wanted.append(QJsonObject{{"event", "*"}, {"table", "orders"}});
    return c.send(QStringLiteral("realtime:probe-%1").arg(i), "phx_join",
                  QJsonObject{{"config", QJsonObject{{"postgres_changes", wanted}}}});
  };
  // Channels 0 to 15 fill the socket. Each reply is awaited, so the next join meets a settled
  // count.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(status(join(i)), "ok") << i;
  const QString over = join(16);
  EXPECT_EQ(status(over), "error");
  EXPECT_EQ(c.replyTo(over).value("payload").toObject().value("response").toObject().value("reason").toString(),
            "too many channels");
  // Joining a channel again replaces it; leaving one makes room.
  EXPECT_EQ(status(join(3)), "ok");
  // The repeated join left the count at 16. Leaving channel 3 brings it to 15, and channel 16,
  // refused before, now takes the free place.
  EXPECT_EQ(status(c.send("realtime:probe-3", "phx_leave", {})), "ok");
  EXPECT_EQ(status(join(16)), "ok");
  // One join asks for a bounded number of changes.
  EXPECT_EQ(status(c.send("realtime:probe-4", "phx_leave", {})), "ok");
  // Channel 4 was left first so that there is room again: the error can then only come from the 33
  // changes, not from the number of channels. With 32 the same join passes.
  EXPECT_EQ(status(join(3, 33)), "error");
  EXPECT_EQ(status(join(3, 32)), "ok");
  // Refused joins are answered on the channel level and do not cost the client its socket.
  EXPECT_EQ(c.ws.state(), QAbstractSocket::ConnectedState);
}

TEST_F(RealtimeTest, SocketsFromOneAddressAreCapped) {
  // A low limit keeps the test short: three sockets fill the address and the fourth is refused.
  ASSERT_TRUE(setLimits({"ws-max-sockets-per-address=3"}));
  // Held by pointer because a QObject can be neither copied nor moved. The sockets stay open, and
  // counted, as long as they are in the vector.
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<RawClient>());
    ASSERT_EQ(openFrom(*open.back(), server, "127.0.0.2"), 101) << i;
  }
  {
    RawClient refused;
    EXPECT_EQ(openFrom(refused, server, "127.0.0.2"), 429);
    // Guards the index below: when no answer came, openFrom() returned 0 and the list is empty.
    ASSERT_FALSE(refused.answers.isEmpty());
    EXPECT_FALSE(refused.answers[0].headers.value("retry-after").isEmpty());
  }
  RawClient elsewhere;
  // Runs while the first address is still full, which shows that the count is kept per address and
  // not for the server as a whole.
  EXPECT_EQ(openFrom(elsewhere, server, "127.0.0.3"), 101);
  // A socket closed makes room for another from its address.
  open.pop_back();
  // The server learns of the closed socket in its own time, so the attempt is repeated. Each try
  // uses a new client that is destroyed at its end, so a refused one does not linger.
  EXPECT_TRUE(qvtest::waitUntil([&] {
    RawClient again;
    return openFrom(again, server, "127.0.0.2") == 101;
  }));
}

TEST_F(RealtimeTest, SocketThatTakesNoMessagesIsClosed) {
  // A client that joined its store's channel and reads no more than a few
  // KiB, beside one that reads.
  RawClient stalled;
  ASSERT_EQ(openFrom(stalled, server, "127.0.0.2"), 101);
  // Switched off only after the upgrade was answered, since openFrom() needs the parser to see the
  // 101. From here on the socket buffers at most 4096 bytes and nothing takes them out.
  stalled.setReading(false);
  const QString topic = "realtime:brand-" + LocalServer::demoBrandId();
  stalled.send(textFrame(QJsonDocument(QJsonObject{{"topic", topic},
                                                   {"event", "phx_join"},
                                                   {"payload", QJsonObject{{"config", QJsonObject{}}}},
                                                   {"ref", "1"}})
                             .toJson(QJsonDocument::Compact)));
  // peek() shows that the join was answered without removing the bytes, so the client still counts
  // as one that reads nothing. Server frames are not masked, so the event name can be found as
  // plain text.
  ASSERT_TRUE(qvtest::waitUntil([&] { return stalled.socket().peek(4096).contains("phx_reply"); }));
  Client reader(server);
  ASSERT_TRUE(reader.waitOpen());
  const QString r = reader.joinStore(LocalServer::demoBrandId());
  ASSERT_TRUE(qvtest::waitUntil([&] { return !reader.replyTo(r).isEmpty(); }));

  // Notices of 200 KiB each, 16 MiB in all: more than the kernel's buffers
  // on both sides hold.
  constexpr int kNotices = 80;
  // 80 notices of 200 KiB make 16000 KiB. Smaller ones might fit into the buffers on the way, and
  // the server would never notice that the client has stopped reading.
  const QString message(200 * 1024, QLatin1Char('m'));
  // Each request must succeed while the stalled socket is open: a client that takes nothing may
  // not hold up the sender.
  for (int i = 0; i < kNotices; ++i)
    ASSERT_EQ(server
                  .post("/api/send-notification",
                        {{"brandId", LocalServer::demoBrandId()}, {"type", "TABLE_UPDATE"}, {"message", message}},
                        ownerToken(), LocalServer::demoBrandId())
                  .status,
              200)
        << i;
  // The reader gets every notice, so the stalled neighbour on the same channel costs it neither
  // messages nor its connection.
  ASSERT_TRUE(qvtest::waitUntil([&] { return reader.withEvent("broadcast").size() == kNotices; }));
  EXPECT_EQ(reader.ws.state(), QAbstractSocket::ConnectedState);
  // The stalled one was closed rather than buffered for: reading again, it
  // finds the end of its connection.
  stalled.setReading(true);
  // The end of the connection comes after the data already on its way, so reading had to be
  // switched on first to drain it.
  EXPECT_TRUE(stalled.waitForClosed(20000));
}
