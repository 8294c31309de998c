/*
 * Drives the fixture's server over HTTP, then checks each answer against a second view of the same
 * state: another request, a query on its database or the contents of its data folder. The tests
 * cover the version settings, the store's catalogue and open orders, stored logs and push tokens,
 * a restart, the sign-in page and pictures with their quotas. Steps inside a test build on each
 * other, since a quota fills up and a session is used after a restart, so their order is part of
 * what is checked.
 */
#include <QDir>
#include <QImage>
#include <QUrlQuery>

#include "server_fixture.h"

using qvtest::LocalServer;

class EndpointsTest : public ServerTest {};

TEST_F(EndpointsTest, AppVersionKeysAreSetByTheAdminCommand) {
  QJsonObject s = server.get("/api/app-version").json;
  EXPECT_EQ(s.value("success"), QJsonValue(true));
  // A key that is absent reads as an undefined QJsonValue, which differs from false, so this fails
  // both when the key is missing and when it is true. toBool() would hide a missing key.
  EXPECT_EQ(s.value("settings").toObject().value("maintenance_mode"), QJsonValue(false));
  EXPECT_EQ(s.value("settings").toObject().value("windows_min_version").toString(), "2.2.25");

  ASSERT_TRUE(server.setAppVersion({{"maintenance_mode", true}, {"maintenance_message", "ปิดปรับปรุง"}}));
  s = server.get("/api/app-version").json.value("settings").toObject();
  EXPECT_EQ(s.value("maintenance_mode"), QJsonValue(true));
  EXPECT_EQ(s.value("maintenance_message").toString(), "ปิดปรับปรุง");

  // This call leaves out maintenance_message, and the last check still finds the text set before:
  // the command changes the keys it is given and keeps the others.
  ASSERT_TRUE(server.setAppVersion({{"maintenance_mode", false},
                                    {"windows_min_version", "2.3.0"},
                                    {"force_update", true},
                                    {"windows_update_url", "https://127.0.0.1/download"}}));
  s = server.get("/api/app-version").json.value("settings").toObject();
  EXPECT_EQ(s.value("maintenance_mode"), QJsonValue(false));
  EXPECT_EQ(s.value("windows_min_version").toString(), "2.3.0");
  EXPECT_EQ(s.value("force_update"), QJsonValue(true));
  EXPECT_EQ(s.value("maintenance_message").toString(), "ปิดปรับปรุง");
}

TEST_F(EndpointsTest, PosInitListsTheStoreCatalogue) {
  const auto r = server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200);
  const QJsonArray products = r.json.value("products").toArray();
  const QJsonArray categories = r.json.value("categories").toArray();
  const QJsonArray tables = r.json.value("tables").toArray();
  // These sizes are those of the seeded data for one store. The restart test counts 42 rows in the
  // whole products table, so a change to the seed has to be carried into both tests.
  EXPECT_EQ(products.size(), 40);
  EXPECT_EQ(categories.size(), 5);
  EXPECT_EQ(tables.size(), 10);
  // The set folds the ten tables into their distinct zone names. A table without a zone would add
  // an empty string and so show up as one more zone.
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

TEST_F(EndpointsTest, LogsHeartbeatsAndPushTokensAreStored) {
  const QJsonObject record{
      {"error_source", "API"}, {"error_name", "HttpException_503"},      {"error_message", "API Call Failed [503]"},
      {"status_code", 503},    {"brand_id", LocalServer::demoBrandId()}, {"app_version", "2.2.25"},
      {"platform", "windows"}};
  const auto logged = server.post("/api/log-error", record);
  EXPECT_GE(logged.status, 200);
  EXPECT_LT(logged.status, 300);
  // Both sides are compared as parsed objects, so key order and spacing in the stored text do not
  // matter, while a dropped or added key does. The query has no WHERE and so expects the posted
  // record in the first row it gets.
  EXPECT_EQ(QJsonDocument::fromJson(server.scalar("SELECT record FROM error_logs").toString().toUtf8()).object(),
            record);

  const QJsonObject beat{{"brand_id", LocalServer::demoBrandId()}, {"platform", "windows"}, {"os_version", "Debian"},
                         {"device_model", "Windows PC"},           {"is_tablet", false},    {"app_version", "2.2.25"},
                         {"timestamp", "2026-01-05T03:00:00.000Z"}};
  // Like the error log above, a heartbeat is accepted without a token; the push token below is
  // not.
  EXPECT_EQ(server.post("/heartbeat", beat).status, 200);
  EXPECT_EQ(server.scalar("SELECT brand_id FROM heartbeats").toString(), LocalServer::demoBrandId());

  const QJsonObject fcm{{"fcm_token", "device-token-1"}, {"platform", "windows"}, {"device_label", "counter-1"}};
  EXPECT_EQ(server.post("/api/update-fcm", fcm).status, 401);  // a token is required
  EXPECT_EQ(server.post("/api/update-fcm", fcm, ownerToken()).status, 200);
  // The second identical registration has to land on the row of the first: the count for this user
  // and label stays at 1.
  EXPECT_EQ(server.post("/api/update-fcm", fcm, ownerToken()).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM fcm_tokens WHERE user_id = ? AND device_label = 'counter-1'",
                  {LocalServer::ownerId()}),
            1);
}

TEST_F(EndpointsTest, RestartKeepsDataPortAndSessions) {
  // The session is taken before the stop and its access token is first used after the restart, so
  // the closing 200 shows that a session outlives the process without a new login.
  const QJsonObject s =
      server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  const QString id = uuid();
  ASSERT_EQ(sync(forms::payment(LocalServer::demoBrandId(), id, uuid(), {})).status, 200);
  const int port = server.port();
  server.stop();
  // networkError is empty when a request was answered, so a non-empty one shows that nothing
  // listens any more. Without this check a stop() that did nothing would let the rest pass.
  EXPECT_NE(server.get("/api/app-version").networkError, QString());
  ASSERT_TRUE(server.start());
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?", {id}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 42);  // seeded once
  EXPECT_EQ(server.get("/api/profile", s.value("access_token").toString()).status, 200);
}

// Walks the browser sign-in from the form, through a wrong and a right password, to the redirect
// and the use of its token. The callbacks refused with 400 differ from the good one by scheme, by
// host or by having no port.
TEST_F(EndpointsTest, AuthorizePageSendsTheSessionBackToTheLoopbackListener) {
  const QString callback = "http://localhost:7357/callback";
  const QString query = "/auth/v1/authorize?provider=google&redirect_to=" + QUrl::toPercentEncoding(callback);
  const auto page = server.get(query);
  ASSERT_EQ(page.status, 200);
  // Only the start is compared, which leaves room for a charset after the type.
  EXPECT_TRUE(page.headers.value("content-type").startsWith("text/html"));
  EXPECT_TRUE(page.body.contains("<form"));
  // Tokens are only ever sent to a loopback listener.
  for (const QString& bad :
       {QString("https://localhost:7357/callback"), QString("http://attacker.invalid:7357/callback"),
        QString("http://localhost/callback"), QString("javascript:alert(1)")})
    EXPECT_EQ(server.get("/auth/v1/authorize?provider=google&redirect_to=" + QUrl::toPercentEncoding(bad)).status, 400)
        << bad.toStdString();

  // Posts the sign-in form as a browser would, with only the password varying between calls.
  const auto form = [&](const QString& password) {
    QUrlQuery f;
    f.addQueryItem("provider", "google");
    f.addQueryItem("redirect_to", QUrl::toPercentEncoding(callback));
    f.addQueryItem("email", server.ownerEmail());
    // Encoded before it is added, because QUrlQuery leaves a plain "+" alone and a form body reads
    // "+" as a space. A "+" in the password therefore has to travel as "%2B".
    f.addQueryItem("password", QUrl::toPercentEncoding(password));
    return server.request("POST", "/auth/v1/authorize", f.toString(QUrl::FullyEncoded).toUtf8(), {}, {},
                          {{"Content-Type", "application/x-www-form-urlencoded"}});
  };
  EXPECT_EQ(form("wrong").status, 401);
  const auto ok = form(server.passwords().owner);
  // The redirect itself is the result needed here, so request() must hand back the 302 and not
  // follow it; nothing in this test listens on port 7357.
  ASSERT_EQ(ok.status, 302) << ok.body.toStdString();
  const QUrl target(QString::fromUtf8(ok.headers.value("location")));
  // The session travels in the fragment, so without it the target must equal the callback exactly,
  // with nothing added to its path or query.
  EXPECT_EQ(target.toString(QUrl::RemoveFragment), callback);
  // The fragment is written like a query, name=value pairs joined by "&", which lets QUrlQuery
  // take it apart.
  const QUrlQuery frag(target.fragment());
  const QString access = frag.queryItemValue("access_token");
  EXPECT_FALSE(frag.queryItemValue("refresh_token").isEmpty());

  // The user endpoint wants the anonymous key and the token.
  const auto user = server.request("GET", "/auth/v1/user", {}, access, {}, {{"apikey", server.anonKey().toLatin1()}});
  ASSERT_EQ(user.status, 200);
  EXPECT_EQ(user.json.value("id").toString(), LocalServer::ownerId());
  EXPECT_EQ(user.json.value("email").toString(), server.ownerEmail());
  // The token without the key, then the key without the token: each alone gets 401, where both
  // together got 200 above.
  EXPECT_EQ(server.get("/auth/v1/user", access).status, 401);
  EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, {}, {}, {{"apikey", server.anonKey().toLatin1()}}).status, 401);
}

TEST_F(EndpointsTest, ImagesAreServedFromTheDataFolder) {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(QColor(0xFF16A34A));
  // QImage::save() does not create folders, so the path has to exist first.
  QDir().mkpath(server.dataDir() + "/images/products");
  ASSERT_TRUE(img.save(server.dataDir() + "/images/products/latte.png"));
  for (const QString& path :
       {QString("/images/products/latte.png"), QString("/storage/v1/object/public/images/products/latte.png")}) {
    const auto r = server.get(path);
    ASSERT_EQ(r.status, 200) << path.toStdString();
    EXPECT_EQ(r.headers.value("content-type"), "image/png");
    // A body that is not a PNG gives a null image of size 0x0, which the size check catches. PNG
    // is lossless, so a pixel can be compared exactly.
    const QImage back = QImage::fromData(r.body, "PNG");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(back.pixel(1, 1), img.pixel(1, 1));
  }
  EXPECT_EQ(server.get("/images/products/missing.png").status, 404);
}

TEST_F(EndpointsTest, UploadsHaveAQuotaPerStore) {
  // Both bounds apply per store: at most 3 files and at most 20000 bytes together.
  ASSERT_TRUE(setLimits({"upload-files=3", "upload-bytes=20000"}));
  const QString owner = ownerToken();
  // The owner and the cashier belong to the same store and share its room; the third account owns
  // the other store and fills a separate one.
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // A picture by its first bytes, `bytes` long and drawn with `fill`, into
  // `folder`; the answer's status and the stored name.
  const auto upload = [&](const QString& token, const QString& folder, int bytes, char fill) {
    // The 8 signature bytes count towards the size, so the picture is exactly `bytes` long and
    // `bytes` must be at least 8.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(bytes - 8, fill);
    // The body is put together by hand: every part opens with "--b", the last line is "--b--", and
    // "b" has to match the boundary in the header. A picture filled with one repeated letter
    // cannot contain the delimiter.
    const QByteArray form = "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + folder.toUtf8() +
                            "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" +
                            picture + "\r\n--b--\r\n";
    const auto r =
        server.request("POST", "/api/upload", form, token, {}, {{"Content-Type", "multipart/form-data; boundary=b"}});
    if (r.status != 200) {
      // Ties each refusal to the quota: a request turned down for another reason fails here even
      // if its status fits.
      EXPECT_EQ(r.json.value("error").toObject().value("code").toString().toStdString(), "quota_exceeded");
    }
    return std::pair{r.status, r.json.value("fileName").toString()};
  };
  const QString demo = LocalServer::demoBrandId(), second = LocalServer::otherBrandId();
  // The members' own folders count for their store: a staff account adds
  // no room of its own.
  struct Step {
    // The steps run in this order against the same two stores, so each status depends on what the
    // earlier ones stored. This text is printed when a step fails.
    const char* what;
    QString token, folder;
    int bytes, status;
  } steps[] = {
      {.what = "first", .token = owner, .folder = demo, .bytes = 1000, .status = 200},
      {.what = "second, in the staff folder", .token = owner, .folder = demo + "/staff", .bytes = 1000, .status = 200},
      {.what = "third, the cashier's avatar", .token = cashier, .folder = "avatars", .bytes = 1000, .status = 200},
      {.what = "a fourth file", .token = owner, .folder = demo, .bytes = 1000, .status = 413},
      {.what = "the owner's own avatar", .token = owner, .folder = "avatars", .bytes = 1000, .status = 413},
      {.what = "the cashier's own staff folder", .token = cashier, .folder = "staff", .bytes = 1000, .status = 413},
      {.what = "another store", .token = other, .folder = second, .bytes = 15000, .status = 200},
      {.what = "past its bytes", .token = other, .folder = second, .bytes = 6000, .status = 413},
      {.what = "its owner's avatar, within them", .token = other, .folder = "avatars", .bytes = 4000, .status = 200},
      {.what = "up to its bytes", .token = other, .folder = second, .bytes = 1000, .status = 200},
      {.what = "past its files", .token = other, .folder = "avatars", .bytes = 100, .status = 413},
  };
  QString firstName;
  char fill = 'a';
  // The first store reaches 3 files with only 3000 bytes, so its later refusals come from the file
  // count. The other store goes 15000, then 21000 refused, 19000 and exactly 20000 accepted. A
  // refused upload takes no room, or the 4000 bytes after it would not fit.
  for (const Step& s : steps) {
    // Every step gets its own letter, since a picture the store already holds takes no room and
    // would pass a full quota. The first step uses 'a', which is sent again below.
    const auto [status, name] = upload(s.token, s.folder, s.bytes, fill++);
    EXPECT_EQ(status, s.status) << s.what;
    if (firstName.isEmpty()) firstName = name;
  }
  // The first picture again, once the store is full: the same file under
  // the same name (so a save built on it reads the same), taking no room.
  const auto again = upload(owner, demo, 1000, 'a');
  EXPECT_EQ(again.first, 200);
  EXPECT_EQ(again.second, firstName);
  // The same bytes from another store are that store's own file.
  const auto theirs = upload(other, second, 1000, 'a');
  EXPECT_EQ(theirs.first, 413) << "the other store is full, and the picture is not shared with it";
  // Nothing refused was kept.
  const auto files = [&](const QString& folder) {
    // entryList() does not look into subfolders, so the staff folder is counted separately.
    return QDir(server.dataDir() + "/images/uploads/" + folder).entryList(QDir::Files).size();
  };
  EXPECT_EQ(files(demo) + files(demo + "/staff"), 2);
  // This folder is shared by the stores: one file is the cashier's, the other belongs to the
  // second store's owner.
  EXPECT_EQ(files("avatars"), 2);
  EXPECT_EQ(files(second), 2);
}

// A picture whose file went missing from the data folder (its row kept) is
// broken wherever it is used; the owner uploading the same picture again
// brings the file back under its name. That takes no more room than the
// row already counts, so a store at its bound takes it too.
TEST_F(EndpointsTest, APictureWhoseFileWentMissingComesBackInAFullStore) {
  // Each picture is 8 + 992 = 1000 bytes, so two of them reach both bounds exactly.
  ASSERT_TRUE(setLimits({"upload-files=2", "upload-bytes=2000"}));
  const QString owner = ownerToken();
  const QString demo = LocalServer::demoBrandId();
  const auto upload = [&](char fill) {
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(992, fill);
    const QByteArray form = "--b\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + demo.toUtf8() +
                            "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" +
                            picture + "\r\n--b--\r\n";
    return server.request("POST", "/api/upload", form, owner, {},
                          {{"Content-Type", "multipart/form-data; boundary=b"}});
  };
  const auto first = upload('a');
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(upload('b').status, 200) << "the store is now at its bound of files and bytes";
  const QString name = first.json.value("fileName").toString();
  // The returned name is a path below the images folder and serves for both the file on disk and
  // its URL.
  const QString file = server.dataDir() + "/images/" + name;
  ASSERT_TRUE(QFile::remove(file));
  // Shows that the file just removed is the one being served, so a 200 later can only come from
  // the new upload.
  ASSERT_EQ(server.get("/images/" + name).status, 404);
  const auto again = upload('a');
  EXPECT_EQ(again.status, 200) << "the missing picture was refused: "
                               << again.json.value("error").toObject().value("message").toString().toStdString();
  EXPECT_EQ(again.json.value("fileName").toString().toStdString(), name.toStdString());
  EXPECT_EQ(server.get("/images/" + name).status, 200) << "the picture stays broken";
  // Still two rows: the repeated upload reused the row of the first picture.
  EXPECT_EQ(count("SELECT COUNT(*) FROM uploads WHERE owner = ?", {"brand:" + demo}), 2);
}

TEST_F(EndpointsTest, PosInitListsOnlyTheOpenOrdersOfTheStoreWithTheirItems) {
  const QString brand = LocalServer::demoBrandId();
  const QString pid = productId();
  // Paid and cancelled history, which the list leaves out.
  for (int i = 0; i < 30; ++i) {
    const QString id = uuid();
    ASSERT_EQ(sync(forms::payment(brand, id, uuid(), {forms::item(uuid(), id, pid, 1, 55)})).status, 200);
  }
  const QString cancelled = uuid();
  ASSERT_EQ(
      sync(forms::saveTableOrder(brand, cancelled, tableId("A6"), {forms::item(uuid(), cancelled, pid, 1, 55)})).status,
      200);
  ASSERT_EQ(sync({{"action", "cancel_order"}, {"orderId", cancelled}, {"brandId", brand}}).status, 200);
  // Open orders: two parked on tables (one with two items), one from a
  // customer's phone; and one of the other store.
  QStringList open;
  // The item ids sent for each parked order, by order id. The phone order has no entry, because it
  // is sent without item ids.
  QHash<QString, QStringList> items;
  for (const QString& label : {QString("A1"), QString("A2")}) {
    const QString id = uuid();
    QJsonArray lines;
    for (int i = 0; i < (label == "A1" ? 2 : 1); ++i) {
      const QString itemId = uuid();
      items[id] << itemId;
      lines.append(forms::item(itemId, id, pid, 1, 55));
    }
    QJsonObject p = forms::saveTableOrder(brand, id, tableId(label), lines);
    QJsonObject order = p["orderData"].toObject();
    // Gives 04:00 for A1 and 05:00 for A2 on a day in 2020, so both sort before the phone order,
    // which is sent without a date.
    order["created_at"] = QStringLiteral("2020-01-05T0%1:00:00Z").arg(label == "A1" ? 4 : 5);
    // toObject() returned a copy, so the changed order has to be put back into the payload.
    p["orderData"] = order;
    ASSERT_EQ(sync(p).status, 200);
    open << id;
  }
  const auto phone = server.customerOrder(server.tableAccessToken(brand, "G1"),
                                          QJsonArray{QJsonObject{{"product_id", pid}, {"quantity", 3}}});
  ASSERT_EQ(phone.status, 201);
  open << phone.json.value("order").toObject().value("id").toString();
  const QString otherProduct =
      server.scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {LocalServer::otherBrandId()}).toString();
  // This id is never added to `open`, so the order would show up as an extra entry if the list
  // crossed stores.
  ASSERT_EQ(server
                .customerOrder(server.tableAccessToken(LocalServer::otherBrandId(), "1"),
                               QJsonArray{QJsonObject{{"product_id", otherProduct}}})
                .status,
            201);

  const auto r = server.get("/api/pos/init", ownerToken(), brand);
  ASSERT_EQ(r.status, 200);
  const QJsonArray unpaid = r.json.value("unpaid_orders").toArray();
  QStringList ids;
  for (const auto& v : unpaid) ids << v.toObject().value("id").toString();
  // Comparing whole lists checks membership, order and the absence of extras at once: 31 closed
  // orders and one of the other store are left out, and three remain.
  EXPECT_EQ(ids, open);  // oldest first
  for (const auto& v : unpaid) {
    const QJsonObject o = v.toObject();
    EXPECT_FALSE(o.contains("data"));
    EXPECT_EQ(o.value("status").toString(), "pending");
    const QJsonArray lines = o.value("order_items").toArray();
    QStringList lineIds;
    for (const auto& l : lines) {
      const QJsonObject item = l.toObject();
      lineIds << item.value("id").toString();
      EXPECT_EQ(item.value("order_id").toString(), o.value("id").toString());
      EXPECT_TRUE(item.value("toppings_snapshot").isArray());
      EXPECT_FALSE(item.contains("data"));
    }
    // Parked orders are compared as sets, so the order of their lines is free. The phone order had
    // one line with quantity 3, which must come back as one item, not three.
    if (items.contains(o.value("id").toString()))
      EXPECT_EQ(QSet<QString>(lineIds.begin(), lineIds.end()),
                QSet<QString>(items[o.value("id").toString()].begin(), items[o.value("id").toString()].end()));
    else
      EXPECT_EQ(lines.size(), 1);
  }
}
