// The session services against the local stand-in server over real HTTPS,
// with the real secure-storage plug-in (its file form) and the real local
// database: sign-in, refresh with rotation, silent re-login, the 401 retry,
// the product sync, presence and the error log.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "net/api_service.h"
#include "data/database_helper.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "support/app_against_server.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/product_sync_service.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/test_support.h"

using namespace qvtest;
using qv::ApiService;
using qv::PreferenceStore;
using qv::StorageService;

namespace {

// Runs the session services as the app would and checks each result from up to three sides: the
// value a call returns, what the client has stored, and what the server's own database holds. A
// test signs in first, because the later calls take their token, store and credentials from what
// signIn saved rather than from arguments. The server is reached through a static member, so each
// test sets the token lifetime afresh and compares row counts before and after instead of
// expecting absolute numbers.
class LocalServerSessionTest : public AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would go on to use a server that may not be there.
    if (HasFatalFailure()) return;
    qv::ErrorLoggerService::instance().resetForTests();
    server->setTokenLifetime(3600);
  }
  void TearDown() override {
    // Presence is stopped first so that it adds no heartbeats while the logger finishes. The wait
    // is bounded and its result is not checked, so a logger that is still busy does not fail the
    // test.
    qv::AppPresenceService::instance().stop();
    waitUntil([] { return qv::ErrorLoggerService::instance().isIdle(); }, 10000);
  }

  // Signs in as the sign-in page does: session, store and credentials.
  QVariantMap signIn(const QString& email, const QString& password) {
    const auto reply = server->loginReply(email, password);
    // EXPECT is used because a fatal gtest assertion needs a function that returns void. After a
    // failed login the saves below still run.
    EXPECT_EQ(reply.status, 200);
    const QVariantMap session = reply.json.value("session").toObject().toVariantMap();
    qvtest::await(StorageService::saveSession(session));
    qvtest::await(StorageService::saveBrandId(LocalServer::demoBrandId()));
    // Silent re-login depends on these: when the refresh token is refused, they are what
    // forceRefreshToken can still sign in with.
    qvtest::await(StorageService::saveCredentials(email, password));
    return session;
  }
  static qint64 count(const QString& sql, const QVariantList& binds = {}) {
    return server->scalar(sql, binds).toLongLong();
  }
};

TEST_F(LocalServerSessionTest, SignedInRequestsAndProductSync) {
  const QVariantMap session = signIn(LocalServer::ownerEmail(), server->passwords().owner);
  EXPECT_EQ(qvtest::await(StorageService::getToken()), session.value("access_token").toString());
  EXPECT_EQ(qvtest::await(StorageService::getUserId()), LocalServer::ownerId());

  const auto profile = qvtest::await(ApiService::getAuth(ApiService::profile()));
  EXPECT_EQ(profile.statusCode, 200) << profile.body.toStdString();
  EXPECT_TRUE(QJsonDocument::fromJson(profile.body.toUtf8()).object().contains("profile"));

  // Starting without a local database means the rows counted below can only come from this sync.
  qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  EXPECT_TRUE(qvtest::await(qv::ProductSyncService::syncProductsFromCloud()));
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  const QString brand = LocalServer::demoBrandId();
  // A table name cannot be a bound parameter in SQL, so it is put in as text from this fixed list,
  // while the brand is bound.
  for (const auto& [table, expected] : {std::pair{"categories", 5}, {"products", 40}, {"tables", 10}}) {
    const auto rows =
        qvtest::await(db->query(QString("SELECT COUNT(*) AS n FROM %1 WHERE brand_id = ?").arg(table), {brand}));
    EXPECT_EQ(rows.value(0).value("n").toInt(), expected) << table;
  }
}

TEST_F(LocalServerSessionTest, ExpiredTokenIsRefreshedBeforeUse) {
  // A lifetime of 0 covers the sign-in only, so the stored token has expired on arrival. It goes
  // back to 3600 before the request, or the refreshed token would be expiring too and the
  // isExpiringSoon check on it would fail.
  server->setTokenLifetime(0);
  const QVariantMap session = signIn(LocalServer::ownerEmail(), server->passwords().owner);
  const QString expired = session.value("access_token").toString();
  EXPECT_TRUE(StorageService::isExpiringSoon(expired));
  server->setTokenLifetime(3600);

  const auto init = qvtest::await(ApiService::getAuth(ApiService::initPos()));
  EXPECT_EQ(init.statusCode, 200);
  const QString fresh = stored("access_token");
  EXPECT_NE(fresh, expired);
  EXPECT_FALSE(StorageService::isExpiringSoon(fresh));
  EXPECT_NE(stored("refresh_token"), session.value("refresh_token").toString()) << "rotated";
}

TEST_F(LocalServerSessionTest, RefusedRefreshFallsBackToSilentReLogin) {
  const QVariantMap session = signIn(LocalServer::ownerEmail(), server->passwords().owner);
  // Spend the stored refresh token elsewhere: the server refuses a second use.
  const auto spent = server->post("/api/auth/refresh", {{"refreshToken", session.value("refresh_token").toString()}});
  // Fatal, because with an unspent token the refresh below would simply succeed and re-login would
  // never be tried.
  ASSERT_EQ(spent.status, 200);

  const auto relogged = qvtest::await(StorageService::forceRefreshToken());
  ASSERT_TRUE(relogged.has_value());
  EXPECT_NE(*relogged, session.value("access_token").toString());
  EXPECT_EQ(stored("access_token"), *relogged);

  // Again, now with a password the server refuses: the session ends.
  server->post("/api/auth/refresh", {{"refreshToken", stored("refresh_token")}});
  // With the refresh token spent and this password stored, both ways to a new token are closed, so
  // forceRefreshToken gives nullopt and clears the secure keys.
  qvtest::await(StorageService::saveCredentials(LocalServer::ownerEmail(), "wrong-password"));
  EXPECT_EQ(qvtest::await(StorageService::forceRefreshToken()), std::nullopt);
  for (const QString& k : StorageService::secureKeys())
    EXPECT_FALSE(secure("containsKey", {{"key", k}}).value.toBool()) << k.toStdString();
  EXPECT_EQ(PreferenceStore::instance().getBool("startup_signed_in"), false);
  EXPECT_EQ(qvtest::await(StorageService::getToken()), std::nullopt);
}

TEST_F(LocalServerSessionTest, RevokedSessionIsRetriedOnceAfterReLogin) {
  const QVariantMap session = signIn(LocalServer::ownerEmail(), server->passwords().owner);
  const QString token = session.value("access_token").toString();
  // Logout is sent straight to the server, so the client still holds this token and, with 3600
  // seconds of life, cannot tell from its expiry that it is dead. Only the 401 reveals it.
  ASSERT_EQ(server->post("/api/auth/logout", {}, token).status, 200);
  EXPECT_EQ(server->get("/api/profile", token).status, 401);

  // The caller sees just the final 200; the changed stored token shows that a new one was fetched
  // on the way.
  const auto profile = qvtest::await(ApiService::getAuth(ApiService::profile()));
  EXPECT_EQ(profile.statusCode, 200);
  EXPECT_NE(stored("access_token"), token);
}

TEST_F(LocalServerSessionTest, HeartbeatAndErrorLogReachTheServer) {
  const QString brand = LocalServer::demoBrandId();
  signIn(LocalServer::ownerEmail(), server->passwords().owner);
  // Earlier heartbeats may already be in the table, so the test waits for exactly one more than
  // this number.
  const qint64 beats = count("SELECT COUNT(*) FROM heartbeats WHERE brand_id = ?", {brand});
  qv::AppPresenceService::instance().start(brand);
  EXPECT_TRUE(
      waitUntil([&] { return count("SELECT COUNT(*) FROM heartbeats WHERE brand_id = ?", {brand}) == beats + 1; }));
  const QJsonObject beat =
      QJsonDocument::fromJson(
          server->scalar("SELECT body FROM heartbeats WHERE brand_id = ? ORDER BY rowid DESC LIMIT 1", {brand})
              .toString()
              .toUtf8())
          .object();
  EXPECT_EQ(beat.value("app_version").toString(), "2.2.25");
  EXPECT_EQ(beat.value("device_model").toString(), "Windows PC");

  const qint64 logs = count("SELECT COUNT(*) FROM error_logs");
  qv::ErrorLoggerService::instance().logAppError("StateError", "local server check", "trace",
                                                 {QString("PosScreen"), QString("pay"), {{"pin", "1234"}}});
  EXPECT_TRUE(waitUntil([&] { return count("SELECT COUNT(*) FROM error_logs") == logs + 1; }));
  const QString record = server->scalar("SELECT record FROM error_logs ORDER BY rowid DESC LIMIT 1").toString();
  const QJsonObject rec = QJsonDocument::fromJson(record.toUtf8()).object();
  EXPECT_EQ(rec.value("error_message").toString(), "local server check");
  EXPECT_EQ(rec.value("brand_id").toString(), brand);
  // The logAppError call passes neither a brand nor a user, so the logger has to add both itself.
  EXPECT_EQ(rec.value("user_id").toString(), LocalServer::ownerId());
  // The search runs over the raw record text, so the pin value would be found under whatever key
  // it was written.
  EXPECT_FALSE(record.contains("1234"));
  // The row can appear on the server before the client has handled the answer, so the pending list
  // is read only once the logger is idle. A missing list counts as empty.
  EXPECT_TRUE(waitUntil([] { return qv::ErrorLoggerService::instance().isIdle(); }));
  EXPECT_TRUE(PreferenceStore::instance()
                  .getStringList(qv::ErrorLoggerService::kPendingLogsKey)
                  .value_or(QStringList())
                  .isEmpty())
      << "a 201 counts as stored";
}

}  // namespace
