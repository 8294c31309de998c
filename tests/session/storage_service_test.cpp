// Session and preference storage: token expiry, the single-flight refresh
// with silent re-login, the start-up cache, the preference-file repair and
// batched preference writes.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#include "net/api_service.h"
#include "session_fixture.h"

using namespace qvtest;
using qv::PreferenceStore;
using qv::StorageService;

namespace {

class StorageTest : public SessionTest {};

// The margin is 120 s and inclusive: 120 s ahead counts as expiring, 121 s does not, and 120.9 is
// cut to 120 and does. A token whose expiry cannot be read counts as expiring even when the text
// inside it names a time an hour away, so its owner tries a refresh instead of relying on it.
TEST_F(StorageTest, ExpiryTest) {
  const qint64 now = nowSeconds();
  const auto b64 = [](const QByteArray& b) {
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  const struct {
    const char* name;
    QString token;
    bool expiring;
  } cases[] = {
      {.name = "exp exactly 120 s ahead", .token = makeJwt({{"exp", double(now + 120)}}), .expiring = true},
      {.name = "exp 121 s ahead", .token = makeJwt({{"exp", double(now + 121)}}), .expiring = false},
      {.name = "fractional exp is truncated", .token = makeJwt({{"exp", double(now) + 120.9}}), .expiring = true},
      {.name = "expired", .token = makeJwt({{"exp", double(now - 5)}}), .expiring = true},
      {.name = "no exp", .token = makeJwt({{"sub", "u1"}}), .expiring = true},
      {.name = "exp as numeric text", .token = makeJwt({{"exp", QString::number(now + 3600)}}), .expiring = true},
      {.name = "two parts",
       .token = b64("{}") + "." + b64(QJsonDocument(QJsonObject{{"exp", double(now + 3600)}}).toJson()),
       .expiring = true},
      {.name = "four parts", .token = makeJwt({{"exp", double(now + 3600)}}) + ".x", .expiring = true},
      {.name = "payload not JSON", .token = b64("h") + "." + b64("not json") + "." + b64("s"), .expiring = true},
      {.name = "payload a JSON array", .token = b64("h") + "." + b64("[1]") + "." + b64("s"), .expiring = true},
      {.name = "payload not UTF-8",
       .token = b64("h") + "." + b64("{\"exp\":\"\xff\"}") + "." + b64("s"),
       .expiring = true},
      {.name = "not base64url", .token = "a.%%%.c", .expiring = true},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageService::isExpiringSoon(c.token), c.expiring) << c.name;
}

TEST_F(StorageTest, GetTokenRefreshesOnlyWithinTheMargin) {
  const QString fresh = tokenExpiringIn(7200);
  server.reply("/api/auth/refresh", ScriptedReply::json(200, sessionBody(fresh, "r2", "u1")));
  const struct {
    qint64 ahead;
    bool refresh;
  } cases[] = {{.ahead = 120, .refresh = true}, {.ahead = 121, .refresh = false}};
  for (const auto& c : cases) {
    server.clearRequests();
    const QString token = tokenExpiringIn(c.ahead);
    // Assigning the whole map drops what the previous case's refresh stored, so each case starts
    // from its own token.
    secure.values = {{"access_token", token}, {"refresh_token", "r1"}};
    const auto got = qvtest::await(StorageService::getToken());
    EXPECT_EQ(server.count("/api/auth/refresh"), c.refresh ? 1 : 0) << c.ahead;
    EXPECT_EQ(got, c.refresh ? fresh : token) << c.ahead;
  }
  // No stored token: no refresh is tried.
  server.clearRequests();
  // A refresh token alone is not enough: without an access token the user counts as signed out,
  // and the server must see no request.
  secure.values = {{"refresh_token", "r1"}};
  EXPECT_EQ(qvtest::await(StorageService::getToken()), std::nullopt);
  EXPECT_EQ(server.count("/api/auth/refresh"), 0);
}

TEST_F(StorageTest, RefreshStoresTheNewSession) {
  const QString fresh = tokenExpiringIn(7200);
  // This text has one part instead of three, so it counts as expiring and forces the refresh
  // whatever the clock says.
  secure.values = {{"access_token", "not-a-jwt"}, {"refresh_token", "r1"}};
  server.reply("/api/auth/refresh", ScriptedReply::json(200, sessionBody(fresh, "r2", "u9")));
  EXPECT_EQ(qvtest::await(StorageService::getToken()), fresh);
  EXPECT_EQ(secure.values.value("access_token"), fresh);
  EXPECT_EQ(secure.values.value("refresh_token"), "r2");
  EXPECT_EQ(secure.values.value("saved_user_id"), "u9");
  const auto req = server.requests("/api/auth/refresh").value(0);
  EXPECT_EQ(req.headers.value("content-type"), "application/json");
  // The refresh request must carry neither the old access token nor a brand.
  EXPECT_FALSE(req.hasHeader("authorization"));
  EXPECT_FALSE(req.hasHeader("x-brand-id"));
  // Nothing else in this test writes the start-up cache, so these flags show that the refresh
  // itself marks the session as known and signed in.
  const auto state = qvtest::await(StorageService::getStartupSessionState());
  EXPECT_TRUE(state.sessionKnown);
  EXPECT_TRUE(state.signedIn);
}

// Shows which refresh failures end the session. A 500 keeps the stored token and tries no login,
// even with credentials at hand. A 401, or a 200 without a session, leads to one silent login if
// credentials are stored. Without them the 200 falls back to the stored token, while the 401 ends
// the session, as does a 401 followed by a refused login.
TEST_F(StorageTest, RefreshOutcomes) {
  const QString reauth = tokenExpiringIn(7200);
  // At 30 s ahead the token is inside the refresh margin but not yet expired, so every case tries
  // a refresh and the token can still serve as the fallback.
  const QString stale = tokenExpiringIn(30);
  struct Case {
    const char* name;
    ScriptedReply refresh;
    bool credentials;
    ScriptedReply login;
    std::optional<QString> expected;
    int logins;
    bool sessionEnds;
  };
  const Case cases[] = {
      {.name = "200 without session, no credentials: stored token",
       .refresh = ScriptedReply::json(200, {{"ok", true}}),
       .credentials = false,
       .login = ScriptedReply::json(200, {}),
       .expected = stale,
       .logins = 0,
       .sessionEnds = false},
      {.name = "200 without session, credentials: re-login",
       .refresh = ScriptedReply::json(200, {{"ok", true}}),
       .credentials = true,
       .login = ScriptedReply::json(200, sessionBody(reauth, "r3", "u1")),
       .expected = reauth,
       .logins = 1,
       .sessionEnds = false},
      {.name = "500: stored token, no re-login",
       .refresh = ScriptedReply::json(500, {}),
       .credentials = true,
       .login = ScriptedReply::json(200, {}),
       .expected = stale,
       .logins = 0,
       .sessionEnds = false},
      {.name = "401, re-login works",
       .refresh = ScriptedReply::json(401, {}),
       .credentials = true,
       .login = ScriptedReply::json(200, sessionBody(reauth, "r3", "u1")),
       .expected = reauth,
       .logins = 1,
       .sessionEnds = false},
      {.name = "401, re-login refused: session ends",
       .refresh = ScriptedReply::json(401, {}),
       .credentials = true,
       .login = ScriptedReply::json(401, {}),
       .expected = std::nullopt,
       .logins = 1,
       .sessionEnds = true},
      {.name = "401, no credentials: session ends",
       .refresh = ScriptedReply::json(401, {}),
       .credentials = false,
       .login = ScriptedReply::json(200, {}),
       .expected = std::nullopt,
       .logins = 0,
       .sessionEnds = true},
  };
  // The profile cache is the account's: the session asks its clearer.
  int profileClears = 0;
  // The clearer is kept by the service beyond this test and refers to a local counter, so it has
  // to be unset at the end, or a later session end would write to a variable that is gone.
  StorageService::setProfileCacheClearer([&profileClears]() -> QCoro::Task<> {
    ++profileClears;
    co_return;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    profileClears = 0;
    // Earlier cases replace or erase these values, so the signed-in state is built anew for each
    // one.
    secure.values = {
        {"access_token", stale}, {"refresh_token", "r1"}, {"saved_user_id", "u1"}, {"saved_brand_id", "b1"}};
    if (c.credentials) {
      secure.values.insert("vault_auth_email", "a@example.test");
      secure.values.insert("vault_auth_password", "pw");
    }
    // Fills what a session end has to clear; without these values the checks for their absence
    // would pass for nothing.
    PreferenceStore::instance().apply({{"startup_session_known", true},
                                       {"startup_signed_in", true},
                                       {"startup_brand_id", "b1"},
                                       {"user_avatar_base64", "AAAA"}});
    server.reply("/api/auth/refresh", c.refresh);
    server.reply("/api/login", c.login);

    EXPECT_EQ(qvtest::await(StorageService::getToken()), c.expected);
    EXPECT_EQ(server.count("/api/login"), c.logins);
    if (c.logins) {
      const auto login = server.requests("/api/login")[0];
      EXPECT_EQ(login.json(), QJsonObject({{"email", "a@example.test"}, {"password", "pw"}}));
      EXPECT_FALSE(login.hasHeader("authorization"));
    }
    if (c.sessionEnds) {
      // The key list comes from the service itself, so a key added there is checked here too.
      for (const QString& k : StorageService::secureKeys()) EXPECT_FALSE(secure.values.contains(k)) << k.toStdString();
      auto& prefs = PreferenceStore::instance();
      // An ended session stays known but signed out, which differs from a first start, where
      // nothing is known yet.
      EXPECT_EQ(prefs.getBool("startup_session_known"), true);
      EXPECT_EQ(prefs.getBool("startup_signed_in"), false);
      EXPECT_FALSE(prefs.contains("startup_brand_id"));
      EXPECT_FALSE(prefs.contains("user_avatar_base64"));
      EXPECT_EQ(profileClears, 1);
      // With the access token erased, a further read gives nothing.
      EXPECT_EQ(qvtest::await(StorageService::getToken()), std::nullopt);
    } else {
      EXPECT_EQ(secure.values.value("saved_brand_id"), "b1");
      EXPECT_EQ(profileClears, 0);
    }
  }
  StorageService::setProfileCacheClearer(nullptr);
}

// A refresh that gets no answer is treated like a server error: the stored token is returned and
// the refresh token stays for the next try.
TEST_F(StorageTest, RefreshTimeOutKeepsTheStoredToken) {
  const QString stale = tokenExpiringIn(10);
  secure.values = {{"access_token", stale}, {"refresh_token", "r1"}};
  server.reply("/api/auth/refresh", ScriptedReply::noAnswer());
  std::optional<QString> got;
  bool done = false;
  auto readToken = [&]() -> QCoro::Task<> {
    got = co_await StorageService::getToken();
    done = true;
  };
  auto task = readToken();
  // The clock may move only once the request has reached the server; advancing it earlier could
  // miss the start of the time-out.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  // One millisecond short of the limit the call must still be waiting. The single millisecond
  // added below reaches the limit exactly.
  clock.advance(StorageService::kRequestTimeoutMs - 1);
  processEvents();
  EXPECT_FALSE(done);
  clock.advance(1);
  qvtest::await(std::move(task));
  EXPECT_EQ(got, stale);
  EXPECT_EQ(secure.values.value("refresh_token"), "r1");
}

// Covers two rules of the shared refresh: callers that arrive during a flight join it, and a
// waiter of a finished flight must leave a newer one alone.
TEST_F(StorageTest, ConcurrentCallersShareOneRefreshAndALateWaiterKeepsTheNewFlight) {
  const QString first = tokenExpiringIn(7200);
  secure.values = {{"access_token", "expiring"}, {"refresh_token", "r1"}};
  server.reply("/api/auth/refresh", ScriptedReply::noAnswer());

  std::vector<QCoro::Task<std::optional<QString>>> calls;
  // The calls run up to their first wait as soon as they are made, so all ten are pending before
  // the server answers any.
  for (int i = 0; i < 10; ++i) calls.push_back(StorageService::getToken());
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  // Gives a stray second request the chance to arrive before the count is taken.
  processEvents();
  EXPECT_EQ(server.count("/api/auth/refresh"), 1);
  server.releaseHeld(ScriptedReply::json(200, sessionBody(first, "r2", "u1")));
  // One released answer has to satisfy all ten callers with the same token.
  for (auto& c : calls) EXPECT_EQ(qvtest::await(std::move(c)), first);
  EXPECT_EQ(server.count("/api/auth/refresh"), 1);
  EXPECT_FALSE(StorageService::isRefreshInFlight());

  // A waiter of an ended flight that resumes after a newer flight began
  // must not clear the newer one: the first waiter starts a new refresh as
  // soon as it wakes, the second wakes after it, and a third caller still
  // joins the new flight instead of starting a third refresh.
  server.clearRequests();
  // The longer lifetime makes this token differ from the first, so the checks below can tell which
  // flight a caller was served by.
  const QString second = tokenExpiringIn(9000);
  std::optional<QCoro::Task<std::optional<QString>>> newer;
  // Named: the coroutine reads its captures after it resumes, so the closure
  // must outlive the call.
  auto refreshThenStartNewer = [&]() -> QCoro::Task<std::optional<QString>> {
    auto t = co_await StorageService::forceRefreshToken();
    newer.emplace(StorageService::forceRefreshToken());
    co_return t;
  };
  // The order matters: this waiter has to join first so that it wakes first and starts the newer
  // flight before the other one resumes.
  auto a = refreshThenStartNewer();
  auto b = StorageService::forceRefreshToken();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  server.releaseHeld(ScriptedReply::json(200, sessionBody(first, "r2", "u1")));
  EXPECT_EQ(qvtest::await(std::move(a)), first);
  EXPECT_EQ(qvtest::await(std::move(b)), first);
  ASSERT_TRUE(newer.has_value());
  // By now both waiters of the old flight have finished, so a marker cleared by the later one
  // would show here.
  EXPECT_TRUE(StorageService::isRefreshInFlight()) << "the newer flight was wiped";
  auto c = StorageService::forceRefreshToken();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  processEvents();
  // The count was reset above, so two means the shared old flight and the newer one; a third would
  // mean that the last caller failed to join.
  EXPECT_EQ(server.count("/api/auth/refresh"), 2);
  server.releaseHeld(ScriptedReply::json(200, sessionBody(second, "r3", "u1")));
  EXPECT_EQ(qvtest::await(std::move(*newer)), second);
  EXPECT_EQ(qvtest::await(std::move(c)), second);
  EXPECT_EQ(server.count("/api/auth/refresh"), 2);
  EXPECT_FALSE(StorageService::isRefreshInFlight());
}

// A broken secure store must surface as an exception in all three calls, not as a missing token,
// which a caller would take for a signed-out user.
TEST_F(StorageTest, SecureStoreFailureReachesTokenReaders) {
  secure.failAll = true;
  for (int which = 0; which < 3; ++which) {
    bool threw = false;
    // The closure is a temporary, but it lives to the end of the full expression, and await() has
    // run the coroutine to its end by then.
    qvtest::await([&]() -> QCoro::Task<> {
      try {
        if (which == 0) co_await StorageService::getToken();
        if (which == 1) co_await StorageService::getStoredAccessToken();
        if (which == 2) co_await StorageService::forceRefreshToken();
      } catch (const qv::SecureStoreError&) {
        threw = true;
      }
    }());
    EXPECT_TRUE(threw) << which;
  }
  // The failed forced refresh must give up its flight, or later callers would join one that never
  // answers.
  EXPECT_FALSE(StorageService::isRefreshInFlight());
}

TEST_F(StorageTest, SessionWrites) {
  // Empty values leave the stored ones; a non-object user counts as none.
  secure.values = {{"refresh_token", "keep"}, {"saved_user_id", "keep-u"}};
  qvtest::await(StorageService::saveSession({{"access_token", "a1"}, {"refresh_token", ""}, {"user", "u-text"}}));
  EXPECT_EQ(secure.values.value("access_token"), "a1");
  EXPECT_EQ(secure.values.value("refresh_token"), "keep");
  EXPECT_EQ(secure.values.value("saved_user_id"), "keep-u");

  qvtest::await(StorageService::saveBrandId("b5"));
  EXPECT_EQ(secure.values.value("saved_brand_id"), "b5");
  EXPECT_EQ(qvtest::await(StorageService::getBrandId()), "b5");

  // Credentials: both or nothing; the password never reaches the preferences.
  qvtest::await(StorageService::saveCredentials("a@example.test", "secret-pw"));
  // A save with either half empty is ignored as a whole, so the pair stored before it must come
  // back unchanged, not mixed with the new half.
  qvtest::await(StorageService::saveCredentials("", "other"));
  qvtest::await(StorageService::saveCredentials("x@example.test", ""));
  EXPECT_EQ(qvtest::await(StorageService::getCredentials()),
            (QVariantMap{{"email", "a@example.test"}, {"password", "secret-pw"}}));
  QFile prefsFile(PreferenceStore::defaultFilePath());
  // Asserted because a file that could not be read would look empty, and the two checks for absent
  // secrets would then pass without proving anything.
  ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
  const QByteArray onDisk = prefsFile.readAll();
  EXPECT_FALSE(onDisk.contains("secret-pw"));
  EXPECT_FALSE(onDisk.contains("a1"));
  // Half a pair counts as no credentials at all.
  secure.values.remove("vault_auth_password");
  EXPECT_EQ(qvtest::await(StorageService::getCredentials()), std::nullopt);
}

// The id is taken from the token's subject only when none is stored, and is then stored itself.
// Later calls keep to it even if the token names someone else.
TEST_F(StorageTest, UserIdFromTokenSubjectIsStored) {
  secure.values = {{"access_token", makeJwt({{"sub", "user-42"}})}};
  EXPECT_EQ(qvtest::await(StorageService::getUserId()), "user-42");
  EXPECT_EQ(secure.values.value("saved_user_id"), "user-42");
  // The difference is taken because the counter has run since the fixture was built. One read
  // means that the token is not fetched when the id is already there.
  const int readsBefore = secure.reads;
  secure.values.insert("access_token", makeJwt({{"sub", "other"}}));
  EXPECT_EQ(qvtest::await(StorageService::getUserId()), "user-42");
  EXPECT_EQ(secure.reads - readsBefore, 1) << "the stored id is read alone";
  // Replacing the map also removes the stored id, and a token of two parts yields no subject, so
  // nothing is left to answer with.
  secure.values = {{"access_token", "two.parts"}};
  EXPECT_EQ(qvtest::await(StorageService::getUserId()), std::nullopt);
}

TEST_F(StorageTest, StartupCacheAndSetupFlags) {
  auto state = qvtest::await(StorageService::getStartupSessionState());
  EXPECT_FALSE(state.sessionKnown);
  EXPECT_FALSE(state.signedIn);
  EXPECT_EQ(state.brandId, "");
  // With no brand cached there is nothing to set up, so setup counts as completed; an empty brand
  // id further down gives the same answer.
  EXPECT_TRUE(state.initialSetupCompleted);

  qvtest::await(StorageService::cacheStartupSession("b2", true));
  qvtest::await(StorageService::cacheStartupSession("", false));  // an empty id keeps b2
  state = qvtest::await(StorageService::getStartupSessionState());
  EXPECT_TRUE(state.sessionKnown);
  EXPECT_FALSE(state.signedIn);
  EXPECT_EQ(state.brandId, "b2");
  // Brand b2 is cached now but has no completion flag, so its setup counts as open.
  EXPECT_FALSE(state.initialSetupCompleted);
  EXPECT_FALSE(qvtest::await(StorageService::isOnboardingCompleted("b2")));
  EXPECT_TRUE(qvtest::await(StorageService::isOnboardingCompleted("")));

  // The setup flag and the onboarding flag of a brand are one stored value, so setting either
  // changes what both report.
  qvtest::await(StorageService::setInitialSetupCompleted("b2"));
  EXPECT_TRUE(qvtest::await(StorageService::getStartupSessionState()).initialSetupCompleted);
  EXPECT_EQ(PreferenceStore::instance().getBool("onboarding_completed_b2"), true);
  qvtest::await(StorageService::setOnboardingCompleted("b2", false));
  EXPECT_FALSE(qvtest::await(StorageService::isOnboardingCompleted("b2")));
  // Taking the completion back stores false and does not remove the key.
  EXPECT_EQ(PreferenceStore::instance().getBool("onboarding_completed_b2"), false);

  EXPECT_TRUE(qvtest::await(StorageService::setString("option_groups", "[1,2]")));
  PreferenceStore::instance().close();  // read back from the file
  EXPECT_EQ(qvtest::await(StorageService::getString("option_groups")), "[1,2]");
}

class PreferenceRepairTest : public SessionTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which deletes every candidate file: the candidates lie
    // under these two folders, and the temporary ones keep the user's own preferences out of
    // reach.
    qputenv("APPDATA", appData.path().toUtf8());
    qputenv("LOCALAPPDATA", localAppData.path().toUtf8());
    SessionTest::SetUp();
  }
  void TearDown() override {
    // The base goes first because it waits for background uploads, which should end while the
    // temporary folders are still in force.
    SessionTest::TearDown();
    qunsetenv("APPDATA");
    qunsetenv("LOCALAPPDATA");
  }
  static void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir appData, localAppData;
};

// Other tests address the candidates by index, so the order is part of what is checked; the file
// in use comes first.
TEST_F(PreferenceRepairTest, CandidatesInOrder) {
  const QString n = PreferenceStore::fileName();
  const QStringList expected{
      PreferenceStore::defaultFilePath(),       appData.filePath("POS Quorvane/POS Quorvane/" + n),
      appData.filePath("POS Quorvane/" + n),    appData.filePath("quorvaneapp/quorvaneapp/" + n),
      appData.filePath("quorvaneapp/" + n),     localAppData.filePath("POS Quorvane/" + n),
      localAppData.filePath("quorvaneapp/" + n)};
  EXPECT_EQ(StorageService::preferenceFileCandidates(), expected);
}

TEST_F(PreferenceRepairTest, DamagedFilesGoValidJsonStays) {
  const QStringList c = StorageService::preferenceFileCandidates();
  // The repair asks only for readable JSON of any kind, so a bare number and an array stay while
  // empty, broken or non-UTF-8 files go. The NUL case gives its length, 7 characters plus the NUL,
  // because a plain literal would be cut at the NUL.
  const struct {
    int index;
    QByteArray bytes;
    bool kept;
  } cases[] = {
      {.index = 1, .bytes = "", .kept = false},
      {.index = 2, .bytes = QByteArray("{\"a\":1}\0", 8), .kept = false},
      {.index = 3, .bytes = "42", .kept = true},
      {.index = 4, .bytes = "{not json", .kept = false},
      {.index = 5, .bytes = "\xff\xfe{}", .kept = false},
      {.index = 6, .bytes = "[\"x\"]", .kept = true},
  };
  // The file in use is intact, so it must survive while damaged neighbours are removed, with its
  // value still readable.
  put(c[0], R"({"startup_signed_in":true})");
  for (const auto& k : cases) put(c[k.index], k.bytes);
  qvtest::await(StorageService::sanitizeStorage());
  EXPECT_TRUE(QFile::exists(c[0]));
  for (const auto& k : cases) EXPECT_EQ(QFile::exists(c[k.index]), k.kept) << k.index;
  EXPECT_EQ(PreferenceStore::instance().getBool("startup_signed_in"), true);
}

TEST_F(PreferenceRepairTest, StoreThatCannotOpenIsReset) {
  const QStringList c = StorageService::preferenceFileCandidates();
  // JSON that is not an object passes the repair but cannot be opened: the
  // reset takes every candidate. A NUL file goes in the repair, and the store
  // then opens without a reset.
  const struct {
    QByteArray bytes;
    bool reset;
  } cases[] = {{.bytes = "42", .reset = true},
               {.bytes = QByteArray("\0\0\0", 3), .reset = false},
               {.bytes = "[1,2]", .reset = true}};
  for (const auto& k : cases) {
    put(c[0], k.bytes);
    // A valid file at another candidate path shows which way was taken: the repair leaves it, a
    // reset deletes it.
    put(c[3], "{}");
    qvtest::await(StorageService::sanitizeStorage());
    EXPECT_FALSE(QFile::exists(c[0]));
    EXPECT_EQ(QFile::exists(c[3]), !k.reset);
    EXPECT_TRUE(PreferenceStore::instance().isOpen());
    EXPECT_TRUE(PreferenceStore::instance().setBool("k", true));
    // The store is open without a file after the repair, and the first write creates it again.
    EXPECT_TRUE(QFile::exists(c[0]));
  }
}

TEST_F(PreferenceRepairTest, LegacyClearTextTokenMovesToSecureStore) {
  const QStringList c = StorageService::preferenceFileCandidates();
  put(c[0], R"({"access_token":"legacy-token","startup_signed_in":true})");
  qvtest::await(StorageService::sanitizeStorage());
  EXPECT_EQ(secure.values.value("access_token"), "legacy-token");
  // The token has to leave both the store's memory and the file, so the disk is read separately
  // below.
  EXPECT_FALSE(PreferenceStore::instance().contains("access_token"));
  QFile f(c[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("legacy-token"));

  // A token already in the secure store wins over a leftover copy.
  put(c[0], R"({"access_token":"older"})");
  // The second run meets a filled secure store: the old copy is deleted from the preferences but
  // must not overwrite the token kept there.
  qvtest::await(StorageService::sanitizeStorage());
  EXPECT_EQ(secure.values.value("access_token"), "legacy-token");
  EXPECT_FALSE(PreferenceStore::instance().contains("access_token"));
}

TEST_F(PreferenceRepairTest, ForceResetDeletesEveryCandidate) {
  const QStringList c = StorageService::preferenceFileCandidates();
  for (const QString& p : c) put(p, "{}");
  qvtest::await(StorageService::forceResetPreferences());
  for (const QString& p : c) EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
}

// What the preference file holds now, read from the disk.
QVariantMap preferencesOnDisk() {
  // Reads past the store, so that a test can compare the file with what the store holds in memory.
  QFile f(PreferenceStore::defaultFilePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

// A batch: its changes are read back at once from memory, nothing reaches
// the file before the outermost batch ends, and then all of them do in one
// write; a batch that changes nothing writes nothing.
TEST_F(StorageTest, ABatchIsWrittenOnceWhenItEnds) {
  auto& prefs = PreferenceStore::instance();
  ASSERT_TRUE(prefs.setString("kept", "before"));
  ASSERT_TRUE(prefs.setString("dropped", "x"));
  // Taken after the two setup writes, so that the checks below count only what the batch adds.
  const quint64 writes = prefs.fileWrites();
  {
    PreferenceStore::Batch outer;
    EXPECT_TRUE(prefs.setString("kept", "after"));
    EXPECT_TRUE(prefs.apply({{"a", 1}, {"b", true}}));
    {
      PreferenceStore::Batch inner;
      EXPECT_TRUE(prefs.remove("dropped"));
      // An inner commit reports success without writing; the file count stays the same until the
      // outer batch commits.
      EXPECT_TRUE(inner.commit());
    }
    EXPECT_EQ(prefs.getString("kept"), "after");
    EXPECT_FALSE(prefs.contains("dropped"));
    EXPECT_EQ(prefs.fileWrites(), writes);
    EXPECT_EQ(preferencesOnDisk().value("kept"), "before");
    EXPECT_TRUE(preferencesOnDisk().contains("dropped"));
    EXPECT_TRUE(outer.commit());
  }
  // The outer batch has also been destroyed by now, so this shows that its destructor does not
  // write a second time after the commit.
  EXPECT_EQ(prefs.fileWrites(), writes + 1);
  const QVariantMap onDisk = preferencesOnDisk();
  EXPECT_EQ(onDisk.value("kept"), "after");
  EXPECT_EQ(onDisk.value("a").toInt(), 1);
  EXPECT_EQ(onDisk.value("b"), true);
  EXPECT_FALSE(onDisk.contains("dropped"));
  {
    // Ends by leaving the scope without a commit. The value set equals the stored one, so the
    // count must stay at one write above the start.
    PreferenceStore::Batch unchanged;
    prefs.setString("kept", "after");
  }
  EXPECT_EQ(prefs.fileWrites(), writes + 1);
}

// A file that refuses the write: a single change answers false, a batch's
// commit answers false, and either way memory holds what the file holds.
TEST_F(StorageTest, ARefusedWriteIsReportedAndUndoneWithOrWithoutABatch) {
  auto& prefs = PreferenceStore::instance();
  ASSERT_TRUE(prefs.setString("k", "stored"));
  // The file's place taken by a folder that is not empty: no write lands.
  const QString path = PreferenceStore::defaultFilePath();
  // The file has to go first, since no folder can be made where a file of that name exists. The
  // subfolder keeps the new folder from being empty, so a finished file cannot simply take its
  // place.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path + "/blocked"));
  EXPECT_FALSE(prefs.setString("k", "single"));
  EXPECT_EQ(prefs.getString("k"), "stored");
  {
    PreferenceStore::Batch batch;
    // Inside a batch a change answers true because it has only reached memory; the refusal shows
    // at the commit.
    EXPECT_TRUE(prefs.setString("k", "batched"));
    EXPECT_TRUE(prefs.setBool("other", true));
    EXPECT_EQ(prefs.getString("k"), "batched");
    EXPECT_FALSE(batch.commit());
  }
  // The failed commit undoes the whole batch: the changed key returns to its stored value and the
  // added key disappears.
  EXPECT_EQ(prefs.getString("k"), "stored");
  EXPECT_FALSE(prefs.contains("other"));
  // The folder must be cleared away for the last write to land, and for later tests too, whose
  // SetUp removes only files.
  ASSERT_TRUE(QDir(path).removeRecursively());
  EXPECT_TRUE(prefs.setString("k", "again"));
  EXPECT_EQ(preferencesOnDisk().value("k"), "again");
}

}  // namespace
