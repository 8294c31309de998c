/*
 * Sends malformed, oversized and out-of-range requests to the test server and checks two things:
 * that the reply carries the expected refusal, and that the refusal left no trace. The reply is
 * checked by status and error fields, the trace by reading the database or the server log directly
 * instead of asking the API. Several tests end with accepted requests, so that a server refusing
 * everything would not pass. Logging in writes session rows itself, so a test must either fetch
 * the owner token before it takes a fingerprint or leave the session counts out of the comparison.
 */
#include <QDir>
#include <QRegularExpression>
#include <functional>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {
// Everything a request could have written.
QString fingerprint(const qvtest::LocalServer& s) {
  // Joins ten fields with ';': eight row counts, then the brand configs and the table statuses as
  // text. Counts show rows added or removed; config and status are compared by value, because a
  // write there changes an existing row and no count would move.
  QStringList parts;
  // The order of this list is fixed by MalformedBodiesGet400AndChangeNothing, which picks fields
  // by position: sessions and refresh_tokens must stay at 6 and 7, with the brand configs starting
  // at 8.
  for (const char* t :
       {"orders", "order_items", "pai_orders", "error_logs", "heartbeats", "fcm_tokens", "sessions", "refresh_tokens"})
    parts << QString::number(s.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toLongLong());
  parts << s.scalar("SELECT group_concat(config, '|') FROM brands").toString();
  parts << s.scalar("SELECT group_concat(status, '|') FROM tables").toString();
  return parts.join(';');
}
}  // namespace

// Adds nothing to ServerTest; it only gives these tests a suite name of their own.
class BadInputTest : public ServerTest {};

TEST_F(BadInputTest, MalformedBodiesGet400AndChangeNothing) {
  const QString brand = LocalServer::demoBrandId();
  const QString pid = productId();
  const QString orderId = uuid();
  // The first item is well formed and the second has an object where its quantity belongs. A
  // server that wrote items as it read them would leave the first one behind, and the order_items
  // count would show it.
  QJsonObject badSecondItem = forms::payment(brand, orderId, uuid(), {forms::item(uuid(), orderId, pid, 1, 55)});
  QJsonArray items = badSecondItem["itemsToSave"].toArray();
  QJsonObject broken = forms::item(uuid(), orderId, pid, 1, 55);
  broken["quantity"] = QJsonObject{{"n", 1}};
  items.append(broken);
  // toArray() and toObject() return copies, so the edited list has to be put back or the payload
  // would go out unchanged. The same holds for paiOrderData below.
  badSecondItem["itemsToSave"] = items;
  QJsonObject noOrderId = forms::payment(brand, uuid(), uuid(), {});
  // Replaces the whole order object, so the id that forms::payment was given is gone and only a
  // status is left.
  noOrderId["newOrderData"] = QJsonObject{{"status", "paid"}};
  QJsonObject textTotal = forms::payment(brand, uuid(), uuid(), {});
  QJsonObject pay = textTotal["paiOrderData"].toObject();
  pay["total_amount"] = "หนึ่งร้อย";
  textTotal["paiOrderData"] = pay;

  // The body is raw bytes and not a QJsonObject, so that a case can send text that is not JSON, or
  // nothing at all.
  struct Case {
    const char* name;
    QString path;
    QByteArray body;
  } cases[] = {
      {.name = "not json", .path = "/api/pos/sync", .body = "{not json"},
      {.name = "json list", .path = "/api/pos/sync", .body = "[1,2]"},
      {.name = "empty", .path = "/api/pos/sync", .body = ""},
      {.name = "unknown action", .path = "/api/pos/sync", .body = R"({"action":"drop_tables"})"},
      {.name = "payment without order", .path = "/api/pos/sync", .body = R"({"paiOrderData":{"id":"p1"}})"},
      {.name = "order without id", .path = "/api/pos/sync", .body = QJsonDocument(noOrderId).toJson()},
      {.name = "items not a list",
       .path = "/api/pos/sync",
       .body = R"({"action":"save_table_order","orderData":{"id":"o1"},"itemsToSave":"x"})"},
      {.name = "second item broken", .path = "/api/pos/sync", .body = QJsonDocument(badSecondItem).toJson()},
      {.name = "amount not a number", .path = "/api/pos/sync", .body = QJsonDocument(textTotal).toJson()},
      {.name = "cancel without ids", .path = "/api/pos/sync", .body = R"({"action":"cancel_order","orderIds":[]})"},
      {.name = "order ids of objects", .path = "/api/pos/sync", .body = R"({"action":"cancel_order","orderIds":[{}]})"},
      {.name = "login missing password", .path = "/api/login", .body = R"({"email":"owner@zarvo.local"})"},
      {.name = "login email wrong type", .path = "/api/login", .body = R"({"email":["a"],"password":"x"})"},
      {.name = "refresh missing token", .path = "/api/auth/refresh", .body = R"({})"},
      {.name = "fcm missing token", .path = "/api/update-fcm", .body = R"({"platform":"windows"})"},
      {.name = "heartbeat missing store", .path = "/heartbeat", .body = R"({"platform":"windows"})"},
      {.name = "error log empty", .path = "/api/log-error", .body = R"({})"},
      {.name = "settings not an object", .path = "/api/settings", .body = R"("x")"},
  };
  // Taken before the first ownerToken() call in the loop, so the session that call creates falls
  // between the two fingerprints.
  const QString before = fingerprint(server);
  for (const Case& c : cases) {
    // Every case carries the owner's token and a brand, even on paths such as login, so a refusal
    // cannot be put down to missing credentials.
    const auto r = server.request("POST", c.path, c.body, ownerToken(), brand);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.toStdString();
    // A missing key gives an undefined value, which is not equal to false, so the reply has to
    // state success: false outright.
    EXPECT_EQ(r.json.value("success"), QJsonValue(false)) << c.name;
    EXPECT_FALSE(r.json.value("error").toObject().value("message").toString().isEmpty()) << c.name;
  }
  // The login above made one session; nothing else may have changed.
  EXPECT_EQ(fingerprint(server).section(';', 0, 5), before.section(';', 0, 5));
  // Skips fields 6 and 7, the session and refresh token counts. With no end given, section() runs
  // to the end of the text, so a ';' inside a config cannot cut the comparison short.
  EXPECT_EQ(fingerprint(server).section(';', 8), before.section(';', 8));
}

TEST_F(BadInputTest, OversizeBodiesGet413AndChangeNothing) {
  // Fetched before the fingerprint, so the login's own rows are already counted and the two
  // fingerprints can be compared whole.
  const QString token = ownerToken();
  const QString before = fingerprint(server);
  QJsonObject big = forms::payment(LocalServer::demoBrandId(), uuid(), uuid(), {});
  // 1200 * 1024 is 1,228,800 characters, one byte each in the JSON, so the body is well past 1 MiB
  // whatever the rest of the payment adds.
  big["padding"] = QString(1200 * 1024, QLatin1Char('x'));
  const QByteArray body = QJsonDocument(big).toJson(QJsonDocument::Compact);
  for (const QString& path : {QString("/api/pos/sync"), QString("/api/log-error"), QString("/heartbeat")}) {
    const auto r = server.request("POST", path, body, token, LocalServer::demoBrandId());
    EXPECT_EQ(r.status, 413) << path.toStdString();
  }
  EXPECT_EQ(fingerprint(server), before);
  // The server still serves after refusing.
  EXPECT_EQ(server.get("/api/pos/init", token, LocalServer::demoBrandId()).status, 200);
}

TEST_F(BadInputTest, StoreConfigurationStaysBounded) {
  const QString brand = LocalServer::demoBrandId();
  // Reads the stored text straight from the database, so a refused change that was written anyway
  // would be seen.
  const auto config = [&] { return server.scalar("SELECT config FROM brands WHERE id = ?", {brand}).toString(); };
  const auto post = [&](const QJsonObject& patch) { return server.post("/api/settings", patch, ownerToken(), brand); };
  // One ASCII character is one byte in UTF-8, so the count passed in is the size the value has in
  // the request, quotes aside.
  const auto filled = [](int bytes) { return QString(bytes, QLatin1Char('x')); };
  QJsonObject manyKeys;
  // The 300 entries take only about 4.5 KB together, far below the size bounds, so the number of
  // keys is the only thing left to refuse.
  for (int i = 0; i < 300; ++i) manyKeys.insert(QStringLiteral("probe_%1").arg(i), i);
  // In order: a case answered 200 is kept and the next ones build on it.
  struct Case {
    const char* name;
    QJsonObject patch;
    int status;
    // An empty key skips the message check, for answers that concern the whole body or are no
    // refusal.
    QString code, key;  // the refusal and the key it names
  } cases[] = {
      {.name = "a body past 64 KiB",
       .patch = {{"note", filled(70 * 1024)}},
       .status = 413,
       .code = "payload_too_large",
       .key = {}},
      {.name = "one value past 16 KiB",
       .patch = {{"receipt_footer", "ok"}, {"big_note", filled(20 * 1024)}},
       .status = 400,
       .code = "value_too_large",
       .key = "big_note"},
      {.name = "a value within the bound",
       .patch = {{"tutorial_progress", QJsonObject{{"pos", filled(9 * 1024)}}}},
       .status = 200,
       .code = {},
       .key = {}},
      {.name = "a value past the bound once merged",
       .patch = {{"tutorial_progress", QJsonObject{{"menu", filled(9 * 1024)}}}},
       .status = 400,
       .code = "value_too_large",
       .key = "tutorial_progress"},
      {.name = "300 keys", .patch = manyKeys, .status = 400, .code = "too_many_keys", .key = "probe_0"},
  };
  // The two tutorial_progress cases depend on their order. The first stores 9 KiB under "pos"; the
  // second sends another 9 KiB under "menu", which is within 16 KiB alone but makes about 18 KiB
  // once merged with what is stored. Swapped or run apart, they would not give these answers.
  for (const Case& c : cases) {
    const QString before = config();
    const auto r = post(c.patch);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.left(200).toStdString();
    if (c.status == 200) continue;
    const QJsonObject error = r.json.value("error").toObject();
    EXPECT_EQ(error.value("code").toString().toStdString(), c.code.toStdString()) << c.name;
    // The quotes are part of the match, so the message must name the whole key and not a longer
    // one that contains it.
    if (!c.key.isEmpty()) {
      EXPECT_TRUE(error.value("message").toString().contains('"' + c.key + '"')) << c.name;
    }
    // A refusal covers the whole patch: in the big_note case the harmless receipt_footer sent with
    // it must not be stored either. EXPECT_TRUE keeps a failure from printing two whole configs.
    EXPECT_TRUE(config() == before) << c.name;
  }
  // Changes each within the bounds cannot add up past 256 KiB either.
  int refusedAt = -1;
  // Each post adds four values of 15 KiB, 61,440 bytes, which stays under the 64 KiB body bound
  // and the 16 KiB value bound. Six posts would come to 360 KiB, so the 256 KiB total has to stop
  // one of them.
  for (int post_ = 0; post_ < 6 && refusedAt < 0; ++post_) {
    QJsonObject patch;
    for (int k = 0; k < 4; ++k) patch.insert(QStringLiteral("fill_%1_%2").arg(post_).arg(k), filled(15 * 1024));
    const auto r = post(patch);
    if (r.status == 200) continue;
    refusedAt = post_;
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json.value("error").toObject().value("code").toString().toStdString(), "config_too_large");
  }
  // Three posts come to 180 KiB and must fit. If none was refused, refusedAt is still -1 and this
  // fails too.
  EXPECT_GE(refusedAt, 3);
  // Measured in UTF-8 bytes, since QString::size() counts UTF-16 units and would come out too low
  // for Thai text.
  EXPECT_LE(config().toUtf8().size(), 256 * 1024);
  // A change that makes it no larger still goes through.
  EXPECT_EQ(post({{"fill_0_0", "x"}}).status, 200);
  // Replacing 15 KiB with one letter frees far more than the footer adds, so the patch as a whole
  // still shrinks the config.
  EXPECT_EQ(post({{"fill_0_1", "y"}, {"receipt_footer", "ขอบคุณ"}}).status, 200);
}

TEST_F(BadInputTest, UnknownPathsAndMethods) {
  EXPECT_EQ(server.get("/api/no-such-path").status, 404);
  EXPECT_EQ(server.get("/").status, 404);
  EXPECT_EQ(server.get("/images/../server.db").status, 404);
  // %2e%2e is ".." percent-encoded, so the path has to be refused in this spelling as well as in
  // the plain one.
  EXPECT_EQ(server.get("/images/%2e%2e/server.db").status, 404);
  EXPECT_EQ(server.get("/storage/v1/object/public/images/../../jwt_secret").status, 404);
  // A path that exists but does not take the method answers 405, which keeps it apart from the 404
  // of an unknown path.
  EXPECT_EQ(server.request("DELETE", "/api/pos/sync").status, 405);
  EXPECT_EQ(server.get("/api/login").status, 405);
}

TEST_F(BadInputTest, ServerLogCarriesNoSecrets) {
  const QJsonObject s =
      server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  // These calls pass each secret through a different place: the password and refresh token in a
  // body, the access token as the request's credential, and a password nested inside a reported
  // payload.
  server.post("/api/auth/refresh", {{"refreshToken", s.value("refresh_token").toString()}});
  server.get("/api/profile", s.value("access_token").toString());
  server.post("/api/log-error", {{"error_source", "APP"},
                                 {"error_message", "boom"},
                                 {"request_payload", QJsonObject{{"password", "hunter2-secret"}}}});
  const QString log = server.serverLog();
  // Must hold before the search below means anything: an empty log would contain no secret either.
  ASSERT_TRUE(log.contains("POST /api/login 200")) << log.toStdString();
  for (const QString& secret : {server.passwords().owner, s.value("refresh_token").toString(),
                                s.value("access_token").toString(), server.anonKey(), QString("hunter2-secret")})
    EXPECT_FALSE(log.contains(secret)) << "log holds a secret";
}

TEST_F(BadInputTest, SyncRefusesNumbersOutOfReasonAndNumericIds) {
  const QString brand = LocalServer::demoBrandId();
  const QString pid = productId();
  // A valid payment with one field replaced.
  const auto payment = [&](const std::function<void(QJsonObject & order, QJsonObject & item, QJsonObject & pay,
                                                    QJsonObject & sync)>& change) {
    // New ids on each call, so no payment is taken for a repeat of an earlier one.
    const QString orderId = uuid();
    QJsonObject p = forms::payment(brand, orderId, uuid(), {forms::item(uuid(), orderId, pid, 2, 55)});
    QJsonObject order = p["newOrderData"].toObject(), pay = p["paiOrderData"].toObject(),
                sync = p["syncPayload"].toObject();
    QJsonObject item = p["itemsToSave"].toArray().first().toObject();
    // Works on copies of the four parts, which are then written back; the lambda changes just the
    // one it needs and leaves the other parameters unnamed.
    change(order, item, pay, sync);
    p["newOrderData"] = order;
    p["paiOrderData"] = pay;
    p["syncPayload"] = sync;
    p["itemsToSave"] = QJsonArray{item};
    return p;
  };
  using J = QJsonObject;
  struct Case {
    const char* name;
    QJsonObject payload;
    // Looked for in the message with its quotes, so "id" is not satisfied by "itemId" or
    // "orderIds". It does not tell an order's id from an item's or a payment's.
    QString field;
  } cases[] = {
      {.name = "total as NaN text",
       .payload = payment([](J& o, J&, J&, J&) { o["total_price"] = "NaN"; }),
       .field = "total_price"},
      {.name = "price as -inf text",
       .payload = payment([](J&, J& i, J&, J&) { i["price"] = "-inf"; }),
       .field = "price"},
      {.name = "amount past the range",
       .payload = payment([](J&, J&, J& p, J&) { p["total_amount"] = 1e12; }),
       .field = "total_amount"},
      {.name = "quantity 1e20",
       .payload = payment([](J&, J& i, J&, J&) { i["quantity"] = 1e20; }),
       .field = "quantity"},
      {.name = "half a unit", .payload = payment([](J&, J& i, J&, J&) { i["quantity"] = 0.5; }), .field = "quantity"},
      {.name = "no units", .payload = payment([](J&, J& i, J&, J&) { i["quantity"] = 0; }), .field = "quantity"},
      {.name = "minus one unit", .payload = payment([](J&, J& i, J&, J&) { i["quantity"] = -1; }), .field = "quantity"},
      {.name = "payment id a number",
       .payload = payment([](J&, J&, J& p, J&) { p["id"] = 9007199254740993.0; }),
       .field = "id"},
      {.name = "order id a number", .payload = payment([](J& o, J&, J&, J&) { o["id"] = 12345; }), .field = "id"},
      {.name = "item id a number", .payload = payment([](J&, J& i, J&, J&) { i["id"] = 7; }), .field = "id"},
      {.name = "source order id a number",
       .payload = payment([](J&, J&, J&, J& s) { s["source_order_ids"] = QJsonArray{42}; }),
       .field = "source_order_ids"},
      // A paid time the reports cannot read would put the bill in no period.
      {.name = "paid time with an offset missing its colon",
       .payload = payment([](J&, J&, J& p, J&) { p["created_at"] = "2026-01-05T10:05:00+0700"; }),
       .field = "paiOrderData.created_at"},
      {.name = "paid time as epoch milliseconds",
       .payload = payment([](J&, J&, J& p, J&) { p["created_at"] = 1767582300000.0; }),
       .field = "paiOrderData.created_at"},
      {.name = "paid time as free text",
       .payload = payment([](J&, J&, J& p, J&) { p["created_at"] = "เมื่อวานนี้"; }),
       .field = "paiOrderData.created_at"},
      {.name = "paid time as the database's own word",
       .payload = payment([](J&, J&, J& p, J&) { p["created_at"] = "now"; }),
       .field = "paiOrderData.created_at"},
      {.name = "paid time on a day that does not exist",
       .payload = payment([](J&, J&, J& p, J&) { p["created_at"] = "2026-02-30T10:00:00Z"; }),
       .field = "paiOrderData.created_at"},
      {.name = "cancel with a number id",
       .payload = {{"action", "cancel_order"}, {"orderIds", QJsonArray{42}}, {"brandId", brand}},
       .field = "orderIds"},
      {.name = "cancel item with a number id",
       .payload = {{"action", "cancel_order_item"}, {"itemId", 5}, {"brandId", brand}},
       .field = "itemId"},
  };
  ownerToken();  // its session is made before the count
  const QString before = fingerprint(server);
  for (const Case& c : cases) {
    const auto r = sync(c.payload);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.toStdString();
    EXPECT_TRUE(r.json.value("error").toObject().value("message").toString().contains('"' + c.field + '"'))
        << c.name << ": " << r.body.toStdString();
  }
  EXPECT_EQ(fingerprint(server), before);

  // What the app sends passes: numbers as text, a negative price (the
  // product editor allows one), and ids past 2^53 as text stay apart.
  const auto ok = sync(payment([](J&, J& i, J&, J& s) {
    i["quantity"] = "3";
    i["price"] = -20;
    // An empty list is fine here, whereas cancel_order refuses an empty orderIds.
    s["source_order_ids"] = QJsonArray{};
  }));
  EXPECT_EQ(ok.status, 200) << ok.body.toStdString();
  // 9007199254740992 is 2^53, and the number one above it has no double of its own. Read as
  // numbers, both ids would become 9007199254740992 and the second payment would look like a
  // repeat of the first.
  for (const char* id : {"9007199254740993", "9007199254740992"}) {
    const auto r = sync(payment([&](J&, J&, J& p, J&) { p["id"] = id; }));
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_FALSE(r.json.contains("duplicate")) << id;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE id IN ('9007199254740993', '9007199254740992')"), 2);

  // A paid time with an offset, or without a zone (UTC), is kept as the UTC
  // instant it names; none at all is the server's own time.
  struct Paid {
    QJsonValue sent;
    QString stored;
  };
  // Worked through: 10:05 at +07:00 is 03:05 UTC, and 03:05 at -01:30 is 04:35 UTC. The stored
  // text has exactly three decimals, so .25 becomes .250 and .123456 is cut to .123.
  const Paid paid[] = {{"2026-01-05T10:05:00+07:00", "2026-01-05T03:05:00.000Z"},
                       {"2026-01-05T03:05:00", "2026-01-05T03:05:00.000Z"},
                       {"2026-01-05T03:05:00.25Z", "2026-01-05T03:05:00.250Z"},
                       {"2026-01-05T03:05:00.123456-01:30", "2026-01-05T04:35:00.123Z"}};
  for (const Paid& c : paid) {
    const QString id = uuid();
    const auto r = sync(payment([&](J&, J&, J& p, J&) {
      p["id"] = id;
      p["created_at"] = c.sent;
    }));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(server.scalar("SELECT created_at FROM pai_orders WHERE id = ?", {id}).toString(), c.stored);
  }
  const QString unsent = uuid();
  // One second of slack, so a server stamp slightly coarser than this clock does not fail the
  // comparison.
  const QDateTime sentAt = QDateTime::currentDateTimeUtc().addSecs(-1);
  ASSERT_EQ(sync(payment([&](J&, J&, J& p, J&) {
              p["id"] = unsent;
              // Removes the key altogether; a null value would be a different input.
              p.remove("created_at");
            })).status,
            200);
  const QDateTime stored = QDateTime::fromString(
      server.scalar("SELECT created_at FROM pai_orders WHERE id = ?", {unsent}).toString(), Qt::ISODateWithMs);
  EXPECT_TRUE(stored.isValid());
  EXPECT_GE(stored, sentAt);
}

TEST_F(BadInputTest, SignUpRefusesControlCharactersInAddresses) {
  ASSERT_TRUE(server.setSignupAutoConfirm(true));
  // NUL is put in through arg(), because a string literal converted to QString would end there.
  // The others include an escape sequence, a bell, a zero-width space, line separators and a
  // no-break space. The last address has none of these; only its length, 262 characters, sets it
  // apart.
  const QString bad[] = {QString("new%1user@zarvo.local").arg(QChar(0)),
                         "new\x1b[31muser@zarvo.local",
                         "new\x07user@zarvo.local",
                         QString("new%1user@zarvo.local").arg(QChar(0x200B)),
                         QString("new%1user@zarvo.local").arg(QChar(0x2028)),
                         QString("newuser@zarvo%1.local").arg(QChar(0x85)),
                         QString("new%1user@zarvo.local").arg(QChar(0xA0)),
                         "new\nuser@zarvo.local",
                         QString(250, 'a') + "@zarvo.local"};
  for (const QString& email : bad) {
    const auto r = server.post("/api/register", {{"email", email}, {"password", "secret-1234"}});
    EXPECT_EQ(r.status, 400) << email.toStdString();
    EXPECT_EQ(r.json.value("error").toObject().value("code").toString(), "invalid_email") << email.toStdString();
  }
  // This and the outbox check have to come before the valid sign-up below, whose address also
  // begins with "new".
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email LIKE 'new%'"), 0);
  // A directory that was never created counts as empty.
  EXPECT_FALSE(QDir(server.outboxDir()).exists() && !QDir(server.outboxDir()).isEmpty());
  const auto ok = server.post("/api/register", {{"email", "new.user@zarvo.local"}, {"password", "secret-1234"}});
  EXPECT_EQ(ok.status, 200) << ok.body.toStdString();
  // The account logs in straight after registering, with no confirming step between, under the
  // setting made at the top.
  EXPECT_EQ(server.login("new.user@zarvo.local", "secret-1234").isEmpty(), false);
}

TEST_F(BadInputTest, ControlCharactersInPathsCannotForgeLogLines) {
  const QString forged = "[server] POST /api/login 200 1ms";
  // Line feed, carriage return with line feed, U+2028 and U+0085, each percent-encoded as UTF-8,
  // so the break appears only once the server decodes the path.
  for (const QString& sep : {QString("%0A"), QString("%0D%0A"), QString("%E2%80%A8"), QString("%C2%85")})
    EXPECT_EQ(server.get("/api/x" + sep + QString(QUrl::toPercentEncoding(forged))).status, 404);
  // Splits at each of those separators, so a log that let one through would yield a line starting
  // with the forged text.
  const QStringList lines = server.serverLog().split(QRegularExpression("[\\n\\r\\x{2028}\\x{85}]"));
  // Keep logins out of this test: a real one that took 1 ms could write a line starting the same
  // way.
  for (const QString& line : lines) EXPECT_FALSE(line.startsWith(forged)) << line.toStdString();
  // The line feed shows up as the visible text \x{0a} and the request's real status, 404, follows
  // on the same line. This also proves that the request was logged, which the check above cannot
  // tell.
  EXPECT_TRUE(server.serverLog().contains("GET /api/x\\x{0a}[server] POST /api/login 200 1ms 404"))
      << server.serverLog().toStdString();
}
