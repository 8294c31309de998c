// The maker API client against a scripted HTTPS server on loopback.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <vector>

#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/upload_form.h"
#include "build_config.h"
#include "session_fixture.h"
#include "core/app_config.h"

using namespace qvtest;
using qv::ApiResponse;
using qv::ApiService;

namespace {

// What this machine's kernel may still take in for a socket whose reader has
// stopped (the largest receive buffer it grows to): the program cannot hold
// that back, so a bound on what a server handed over allows for it.
qint64 kernelReceiveBufferMax() {
  // This Linux file holds three numbers: the smallest, the default and the largest receive buffer
  // in bytes. They are set apart by tabs, which simplified() turns into single blanks for the
  // split.
  QFile f(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
  const QList<QByteArray> parts =
      f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
  bool ok = false;
  const qint64 max = parts.size() == 3 ? parts[2].toLongLong(&ok) : 0;
  // "ok" stays false when the file cannot be opened, does not hold three parts or has no number in
  // third place; then 6 MiB is assumed.
  return ok ? max : 6 * 1024 * 1024;
}

// Remembers an environment variable and puts it back when the test ends, also when an ASSERT
// leaves early. A variable that was unset is unset again, not left as an empty one. Only the
// pointer to the name is kept, so pass a literal or something else that outlives the guard.
struct EnvGuard {
  explicit EnvGuard(const char* n) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {}
  ~EnvGuard() { had ? qputenv(name, old) : qunsetenv(name); }
  const char* name;
  QByteArray old;
  bool had;
};

TEST(ApiAddress, BaseOverrideRule) {
  EnvGuard g("QV_API_BASE");
  const QString def = QStringLiteral(QV_DEFAULT_API_BASE);
  const struct {
    const char* override;
    QString expected;
  } cases[] = {
      {.override = "", .expected = def},
      {.override = "   ", .expected = def},
      {.override = "https://h/api/", .expected = "https://h/api"},
      {.override = "https://h//", .expected = "https://h/"},
      {.override = "https://h/api  ", .expected = "https://h/api"},
      {.override = "http://h", .expected = def},
      {.override = " https://h", .expected = def},
      {.override = "ftp://h", .expected = def},
  };
  for (const auto& c : cases) {
    // The variable changes between calls within one process, so baseUrl() must read it each time
    // and not keep the first answer.
    qputenv("QV_API_BASE", c.override);
    EXPECT_EQ(ApiService::baseUrl(), c.expected) << "override '" << c.override << "'";
  }
}

TEST(ApiAddress, HeartbeatRule) {
  EnvGuard g("QV_PULSE_BASE");
  const struct {
    const char* override;
    QString expected;
  } cases[] = {
      {.override = "", .expected = QStringLiteral(QV_DEFAULT_PULSE_BASE) + "/heartbeat"},
      {.override = "http://h/", .expected = "http://h/heartbeat"},
      {.override = " https://p ", .expected = "https://p/heartbeat"},
      {.override = "https://p//", .expected = "https://p//heartbeat"},
  };
  for (const auto& c : cases) {
    qputenv("QV_PULSE_BASE", c.override);
    EXPECT_EQ(ApiService::pulseHeartbeatUrl(), c.expected) << "override '" << c.override << "'";
  }
}

TEST(ApiAddress, EveryEndpointIsBasePlusPath) {
  EnvGuard g("QV_API_BASE");
  // With no override set, the getters must build on the compiled-in address, whatever the machine
  // running the tests has in its environment.
  qunsetenv("QV_API_BASE");
  const QString base = QStringLiteral(QV_DEFAULT_API_BASE);
  // A plain function pointer fits the getters that take no argument. recipes() needs a product id
  // and has its own test further down.
  struct Endpoint {
    QString (*getter)();
    const char* path;
  };
  const std::vector<Endpoint> table = {
      {&ApiService::login, "/login"},
      {&ApiService::refreshSession, "/auth/refresh"},
      {&ApiService::logout, "/auth/logout"},
      {&ApiService::register_, "/register"},
      {&ApiService::verifyOtp, "/auth/verify-otp"},
      {&ApiService::resendOtp, "/auth/resend-otp"},
      {&ApiService::recovery, "/auth/recovery"},
      {&ApiService::updatePassword, "/auth/password"},
      {&ApiService::appleAuth, "/auth/apple"},
      {&ApiService::setupTutorial, "/tutorial"},
      {&ApiService::profile, "/profile"},
      {&ApiService::upload, "/upload"},
      {&ApiService::accountDeletion, "/account-deletion"},
      {&ApiService::staff, "/staff"},
      {&ApiService::initPos, "/pos/init"},
      {&ApiService::syncOffline, "/pos/sync"},
      {&ApiService::tableAction, "/pos/table-action"},
      {&ApiService::settings, "/settings"},
      {&ApiService::categories, "/categories"},
      {&ApiService::products, "/products"},
      {&ApiService::adminProducts, "/admin/products"},
      {&ApiService::saveRecipe, "/recipes"},
      {&ApiService::ingredients, "/ingredients"},
      {&ApiService::stockOverview, "/stock/overview"},
      {&ApiService::stockHistory, "/stock/history"},
      {&ApiService::adjustStock, "/stock/adjust"},
      {&ApiService::inventoryDashboard, "/inventory/dashboard"},
      {&ApiService::dashboard, "/dashboard"},
      {&ApiService::kitchenOrders, "/kitchen/orders"},
      {&ApiService::kitchenUpdateStatus, "/kitchen/update-status"},
      {&ApiService::themes, "/themes"},
      {&ApiService::applyTheme, "/themes/apply"},
      {&ApiService::onboardingTemplates, "/onboarding/templates"},
      {&ApiService::onboardingComplete, "/onboarding/complete"},
      {&ApiService::setupBrand, "/setup/brand"},
      {&ApiService::setupProfile, "/setup/profile"},
      {&ApiService::setupInitial, "/setup/initial"},
      {&ApiService::ocrAnalytics, "/analytics/ocr-scans"},
      {&ApiService::appVersion, "/app-version"},
  };
  for (const auto& [getter, path] : table) EXPECT_EQ(getter(), base + path);
}

TEST(ApiBody, DecodedByCharsetRule) {
  const QByteArray thai = QStringLiteral("ไทย").toUtf8();
  // A charset in the type wins, with or without quotes. Without one, JSON is read as UTF-8
  // whatever the case of the type, and everything else, an empty type too, as Latin-1: the byte E9
  // becomes "é", and UTF-8 Thai sent as text/html comes out as one Latin-1 character per byte.
  const struct {
    const char* type;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {.type = "application/json", .bytes = thai, .expected = QStringLiteral("ไทย")},
      {.type = "Application/JSON", .bytes = thai, .expected = QStringLiteral("ไทย")},
      {.type = "text/plain", .bytes = "\xE9", .expected = QStringLiteral("é")},
      {.type = "text/html", .bytes = thai, .expected = QString::fromLatin1(thai)},
      {.type = "", .bytes = "\xE9", .expected = QStringLiteral("é")},
      {.type = "text/plain; charset=utf-8", .bytes = thai, .expected = QStringLiteral("ไทย")},
      {.type = "application/json; charset=\"ISO-8859-1\"", .bytes = "\xE9", .expected = QStringLiteral("é")},
  };
  for (const auto& c : cases) EXPECT_EQ(ApiService::decodeBody(c.bytes, c.type), c.expected) << c.type;
}

// The server's message as every refusal reads it; the rows below the first
// four are where the sign-in page, the staff screens, the sync worker and the
// receipt history used to part. Only a missing or null "error" names none:
// the screens that fall back to their own words do so only then.
TEST(ApiAnswer, ServerErrorMessageRule) {
  // A usable "message" comes first, then "code" when the message is missing, blank or not text; a
  // number such as 42 is read as "42". Blank text and the word null in either case count as empty,
  // yet text that is used keeps its blanks. "named" is true for every row whose "error" is present
  // and not null, even if the text is empty.
  const struct {
    const char* answer;
    const char* message;
    bool named;
  } cases[] = {
      {R"({"error":"bad input"})", "bad input", true},
      {R"({"error":{"code":"c","message":"ชำระแล้ว"}})", "ชำระแล้ว", true},
      {R"({"error":42})", "42", true},
      {R"({"success":false})", "", false},
      {R"({"error":{"code":"E_LOCKED"}})", "E_LOCKED", true},
      {R"({"error":{"message":"","code":"E_LOCKED"}})", "E_LOCKED", true},
      {R"({"error":{"message":"  ","code":"E_LOCKED"}})", "E_LOCKED", true},
      {R"({"error":{"message":{"text":"x"},"code":"E_LOCKED"}})", "E_LOCKED", true},
      {R"({"error":{"detail":"x"}})", "", true},
      {R"({"error":["x"]})", "", true},
      {R"({"error":null})", "", false},
      {R"({"error":""})", "", true},
      {R"({"error":" NULL "})", "", true},
      {R"({"error":"  kept as sent "})", "  kept as sent ", true},
  };
  for (const auto& c : cases) {
    const QJsonObject answer = QJsonDocument::fromJson(c.answer).object();
    const QString message = QString::fromUtf8(c.message);
    EXPECT_EQ(qv::api::answerErrorMessage(answer), message) << c.answer;
    // Callers hold an answer either as a JSON object or as a variant map, and both forms must read
    // the same.
    EXPECT_EQ(qv::api::answerErrorMessage(answer.toVariantMap()), message) << c.answer;
    // No value and an empty text mean different things here: {"error":""} is an error without
    // words, and {"success":false} has no error at all.
    const std::optional<QString> named = c.named ? std::optional(message) : std::nullopt;
    EXPECT_EQ(qv::api::answerErrorIfAny(answer), named) << c.answer;
    EXPECT_EQ(qv::api::answerErrorIfAny(answer.toVariantMap()), named) << c.answer;
  }
}

// The refusal's code in each shape the server answers with: most features
// nest it in the error object, the themes put it beside the error text.
TEST(ApiAnswer, ServerErrorCodeRule) {
  // The code inside "error" goes before the one beside it, and a code reading "null" counts as
  // missing, so the outer one is used. A number becomes text (409 gives "409"), an object gives
  // nothing, and error text is not taken for a code even when it looks like one.
  const struct {
    const char* body;
    const char* code;
  } cases[] = {
      {R"({"success":false,"error":{"code":"token_taken","message":"in use"}})", "token_taken"},
      {R"({"success":false,"code":"theme_locked","error":"locked"})", "theme_locked"},
      {R"({"error":{"code":"inner"},"code":"outer"})", "inner"},
      {R"({"error":{"message":"x"},"code":"outer"})", "outer"},
      {R"({"error":{"code":" null "},"code":"outer"})", "outer"},
      {R"({"error":{"code":409}})", "409"},
      {R"({"error":{"code":{"name":"x"}}})", ""},
      {R"({"error":"token_taken"})", ""},
      {R"({"success":false})", ""},
      {R"({"error":null,"code":null})", ""},
      {R"([{"code":"x"}])", ""},
      {"<html>token_taken</html>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::api::answerErrorCode(QByteArray(c.body)), QString::fromUtf8(c.code)) << c.body;
    const QJsonDocument doc = QJsonDocument::fromJson(c.body);
    // Only the overload for bytes can meet an array, HTML or an empty body, so those rows skip the
    // object overload.
    if (doc.isObject()) EXPECT_EQ(qv::api::answerErrorCode(doc.object()), QString::fromUtf8(c.code)) << c.body;
  }
}

// The picture upload's body: one header line per part whatever the name
// and type hold, the boundary the Content-Type names around each part.
TEST(UploadForm, PartsStayWhatTheyAreWhateverTheNameAndTypeHold) {
  // The length must be given, and 25 counts the 24 bytes written here plus the closing zero of the
  // literal. The picture thus holds a zero byte, line breaks and a line that starts like a
  // boundary, and all of it must arrive unchanged.
  const QByteArray bytes("\x89PNG\r\n--not-a-boundary\r\n", 25);
  // fileHead is the exact header block expected for the file part. Quotes and line breaks are
  // removed from the name, so a second header cannot start there: what follows the break just
  // joins the file name. Line breaks leave the type in the same way, and an empty type becomes
  // application/octet-stream.
  struct Case {
    const char* what;
    QString name, type;
    QByteArray fileHead;
  };
  const QList<Case> cases{
      {"plain", "a.png", "image/png",
       "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n"},
      {"a quote and line breaks in the name", "a\".png\r\nX-Evil: 1", "image/png",
       "Content-Disposition: form-data; name=\"file\"; filename=\"a.pngX-Evil: 1\"\r\nContent-Type: image/png\r\n\r\n"},
      {"line breaks in the type", QString::fromUtf8("รูป.webp"), "image/webp\r\n\r\nbody",
       "Content-Disposition: form-data; name=\"file\"; filename=\"" + QByteArray("รูป.webp") +
           "\"\r\nContent-Type: image/webpbody\r\n\r\n"},
      {"no type", "x.bin", "",
       "Content-Disposition: form-data; name=\"file\"; filename=\"x.bin\"\r\nContent-Type: "
       "application/octet-stream\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const qv::net::UploadForm form = qv::net::uploadForm("b1", c.name, c.type, bytes);
    ASSERT_TRUE(form.contentType.startsWith("multipart/form-data; boundary=")) << c.what;
    // Each form draws its own boundary, so the expected body can be built only from the one that
    // the Content-Type names.
    const QByteArray boundary = form.contentType.mid(int(strlen("multipart/form-data; boundary=")));
    EXPECT_FALSE(boundary.isEmpty()) << c.what;
    // The whole body is compared byte by byte: the folder part first, then the file, and the
    // closing boundary with its two extra dashes. A receiver needs those dashes to know that the
    // form is complete.
    const QByteArray expected = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\nb1\r\n--" + boundary +
                                "\r\n" + c.fileHead + bytes + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(form.body, expected) << c.what;
  }
  EXPECT_NE(qv::net::uploadForm("b1", "a", "", {}).contentType, qv::net::uploadForm("b1", "a", "", {}).contentType)
      << "each form draws its own boundary";
}

TEST(ApiAnswer, SessionOfASignInAnswer) {
  // Fills in only the status and the raw bytes, so the session has to be found from these two
  // alone.
  const auto answer = [](int status, const QByteArray& body) {
    ApiResponse r;
    r.statusCode = status;
    r.rawBody = body;
    return r;
  };
  const QByteArray signedIn = R"({"session":{"access_token":"t"}})";
  EXPECT_EQ(qv::api::sessionOf(answer(200, signedIn)), (QVariantMap{{"access_token", "t"}}));
  // 299 and 300 mark the edge: any 2xx status may carry a session, and from 300 on the same body
  // gives none.
  EXPECT_TRUE(qv::api::sessionOf(answer(299, signedIn)));
  EXPECT_FALSE(qv::api::sessionOf(answer(300, signedIn)));
  EXPECT_FALSE(qv::api::sessionOf(answer(401, signedIn)));
  // The session must be an object inside an object. Text in its place, an answer that is a list
  // and a page of HTML each give no session.
  EXPECT_FALSE(qv::api::sessionOf(answer(200, R"({"session":"t"})")));
  EXPECT_FALSE(qv::api::sessionOf(answer(200, R"([{"session":{}}])")));
  EXPECT_FALSE(qv::api::sessionOf(answer(200, "<html>")));
}

// Adds nothing to SessionTest; it gives these tests their own suite name. The scripted server, the
// secure store and the clock they use come from the base.
class ApiServiceTest : public SessionTest {};

// Every sign-in (the page, the saved accounts, the silent re-sign-in, the
// current-password check) sends this one request.
TEST_F(ApiServiceTest, SignInRequestCarriesOnlyWhatItIsGiven) {
  server.reply("/api/login", ScriptedReply::json(200, {{"session", QJsonObject{{"access_token", "t"}}}}));
  // A held session and store reach it only as the caller's own header.
  signIn(tokenExpiringIn(3600), "b7");
  // The blanks in the e-mail and the password must arrive as typed, because a password may really
  // begin or end with one.
  const ApiResponse plain = qvtest::await(ApiService::postLogin(" A@b.c ", " p w ", 5000));
  const ApiResponse bearer = qvtest::await(ApiService::postLogin("a@b.c", "pw", 5000, {{"Authorization", "Bearer x"}}));
  EXPECT_EQ(plain.statusCode, 200);
  EXPECT_EQ(bearer.statusCode, 200);
  const auto seen = server.requests("/api/login");
  ASSERT_EQ(seen.size(), 2);
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    // Store b7 is selected at this point, so a request built with the usual headers would carry
    // its id.
    EXPECT_FALSE(r.hasHeader("x-brand-id"));
  }
  // Compared as raw bytes, so an extra field or a trimmed value would show up here.
  EXPECT_EQ(seen[0].body, R"({"email":" A@b.c ","password":" p w "})");
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
  EXPECT_EQ(seen[1].headers.value("authorization"), "Bearer x");
}

TEST_F(ApiServiceTest, HeaderSetFollowsSessionAndStore) {
  server.reply("/api/echo", ScriptedReply::json(200, {}));
  // Signed out and no store: neither credential header.
  qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/echo"));
  // Signed in with a store id that carries blanks.
  const QString token = tokenExpiringIn(3600);
  signIn(token, "  b7 ");
  qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/echo"));

  const auto seen = server.requests("/api/echo");
  ASSERT_EQ(seen.size(), 2);
  for (const auto& r : seen) {
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_EQ(r.headers.value("cache-control"), "no-cache");
    EXPECT_EQ(r.headers.value("pragma"), "no-cache");
  }
  EXPECT_FALSE(seen[0].hasHeader("authorization"));
  EXPECT_FALSE(seen[0].hasHeader("x-brand-id"));
  EXPECT_EQ(seen[1].headers.value("authorization"), "Bearer " + token.toLatin1());
  // The store id "  b7 " is trimmed before it goes into the header.
  EXPECT_EQ(seen[1].headers.value("x-brand-id"), "b7");
}

TEST_F(ApiServiceTest, ResponseCarriesStatusBodyAndHeaders) {
  server.reply("/api/thai", ScriptedReply::text(418, QStringLiteral("{\"t\":\"ชา\"}").toUtf8(), "application/json"));
  const ApiResponse r = qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/thai"));
  // A 4xx status comes back as a normal response. Exceptions are for requests that ended without a
  // usable answer, such as a time-out or a refused connection.
  EXPECT_EQ(r.statusCode, 418);
  EXPECT_EQ(r.body, QStringLiteral("{\"t\":\"ชา\"}"));
  EXPECT_EQ(r.header("Content-Type"), "application/json");
}

TEST_F(ApiServiceTest, PostSendsJsonBodyWithPlainContentType) {
  server.reply("/api/things", ScriptedReply::json(201, {}));
  signIn(tokenExpiringIn(3600));
  const ApiResponse r =
      qvtest::await(ApiService::postAuth(ApiService::baseUrl() + "/things", {{"name", QStringLiteral("ข้าว")}}));
  EXPECT_EQ(r.statusCode, 201);
  const auto seen = server.requests("/api/things");
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].headers.value("content-type"), "application/json");
  EXPECT_EQ(seen[0].json().value("name").toString(), QStringLiteral("ข้าว"));
}

TEST_F(ApiServiceTest, RecipesEncodesProductId) {
  server.reply("/api/recipes", ScriptedReply::json(200, {}));
  // Each sign in this id means something in a URL. Left unescaped, "&x=2" would become a parameter
  // of its own and "#" would cut off the rest.
  const QString id = "p 1&x=2#+%";
  qvtest::await(ApiService::getAuth(ApiService::recipes(id)));
  const auto seen = server.requests("/api/recipes");
  ASSERT_EQ(seen.size(), 1);
  const QUrlQuery q(seen[0].query);
  EXPECT_EQ(q.allQueryItemValues("product_id", QUrl::FullyDecoded), QStringList{id});
  EXPECT_FALSE(q.hasQueryItem("x"));
}

TEST_F(ApiServiceTest, SecondUnauthorizedIsFinalAfterExactlyTwoRequests) {
  const QString fresh = tokenExpiringIn(7200);
  signIn(tokenExpiringIn(3600));
  // The refresh has to find this token in secure storage; without it there would be nothing to
  // renew the session with.
  secure.values.insert("refresh_token", "r1");
  // This answer stays 401 whatever token comes, so the repeat after a successful refresh fails as
  // well.
  server.reply("/api/orders", ScriptedReply::json(401, {{"error", "expired"}}));
  server.reply("/api/auth/refresh", ScriptedReply::json(200, sessionBody(fresh, "r2", "u1")));

  const ApiResponse get = qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/orders"));
  EXPECT_EQ(get.statusCode, 401);
  const auto seen = server.requests("/api/orders");
  // One try, one refresh, one repeat with the new token, and then the 401 is handed to the caller.
  // Without that stop, a server that keeps refusing would cause an endless round of refreshes.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(server.count("/api/auth/refresh"), 1);
  EXPECT_EQ(seen[1].headers.value("authorization"), "Bearer " + fresh.toLatin1());
  EXPECT_EQ(server.requests("/api/auth/refresh")[0].json().value("refreshToken").toString(), "r1");
  // The refresh proves itself with the refresh token in its body and does not send the expired
  // access token along.
  EXPECT_FALSE(server.requests("/api/auth/refresh")[0].hasHeader("authorization"));

  // The same for a POST, with the same body both times.
  server.clearRequests();
  const ApiResponse post = qvtest::await(ApiService::postAuth(ApiService::baseUrl() + "/orders", {{"n", 1}}, 15000));
  EXPECT_EQ(post.statusCode, 401);
  const auto posts = server.requests("/api/orders");
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0].body, posts[1].body);
}

TEST_F(ApiServiceTest, ConcurrentUnauthorizedRequestsShareOneRefresh) {
  const QString fresh = tokenExpiringIn(7200);
  signIn(tokenExpiringIn(3600));
  secure.values.insert("refresh_token", "r1");
  // Answers by the token: the old one gets 401 and only the refreshed one gets 200, so a call can
  // succeed only by repeating itself with the new token.
  server.on("/api/orders", [fresh](const SeenRequest& r) {
    return r.headers.value("authorization") == "Bearer " + fresh.toLatin1() ? ScriptedReply::json(200, {})
                                                                            : ScriptedReply::json(401, {});
  });
  // The refresh is held until every request has met its 401.
  server.reply("/api/auth/refresh", ScriptedReply::noAnswer());

  std::vector<QCoro::Task<ApiResponse>> calls;
  // A QCoro task starts running when it is called, so all ten requests are on their way before any
  // of them is awaited.
  for (int i = 0; i < 10; ++i) calls.push_back(ApiService::getAuth(ApiService::baseUrl() + "/orders"));
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/orders") == 10 && server.heldCount() == 1; }));
  // Lets the 401s that have reached the program be handled while the refresh is still held. A call
  // that began a refresh of its own would raise the count checked below.
  processEvents();
  EXPECT_TRUE(qv::StorageService::isRefreshInFlight());
  server.releaseHeld(ScriptedReply::json(200, sessionBody(fresh, "r2", "u1")));

  for (auto& c : calls) EXPECT_EQ(qvtest::await(std::move(c)).statusCode, 200);
  EXPECT_EQ(server.count("/api/auth/refresh"), 1);
  // Ten calls with two requests each: the one refused with the old token and the repeat with the
  // new one.
  EXPECT_EQ(server.count("/api/orders"), 20);
  EXPECT_FALSE(qv::StorageService::isRefreshInFlight());
  EXPECT_EQ(secure.values.value("access_token"), fresh);
}

TEST_F(ApiServiceTest, TimeOutsRunOnTheAppClock) {
  server.reply("/api/slow", ScriptedReply::noAnswer());
  struct Case {
    bool post;
    int timeoutMs;
  };
  // The GET runs into its built-in limit and the POST into the 3000 ms given by its caller, which
  // covers both ways a limit is set.
  for (const Case c :
       {Case{.post = false, .timeoutMs = ApiService::kGetTimeoutMs}, Case{.post = true, .timeoutMs = 3000}}) {
    server.clearRequests();
    bool done = false;
    std::optional<qv::ApiException::Kind> kind;
    // The lambda has a name because its coroutine goes on using the captures after it first
    // suspends, so the lambda must live until the task is done.
    auto run = [&]() -> QCoro::Task<> {
      try {
        if (c.post)
          co_await ApiService::postAuth(ApiService::baseUrl() + "/slow", {}, c.timeoutMs);
        else
          co_await ApiService::getAuth(ApiService::baseUrl() + "/slow");
      } catch (const qv::ApiException& e) {
        kind = e.kind();
      }
      done = true;
    };
    auto task = run();
    // Wait until the request is with the server before moving the clock, so that the limit is
    // already running when time is advanced.
    ASSERT_TRUE(waitUntil([&] { return server.count("/api/slow") == 1; }));
    // Stops one millisecond short: at 2999 of 3000 ms the POST must still be waiting, and the
    // single step that follows ends it.
    clock.advance(c.timeoutMs - 1);
    processEvents();
    EXPECT_FALSE(done) << "gave up early";
    clock.advance(1);
    qvtest::await(std::move(task));
    EXPECT_EQ(kind, qv::ApiException::Kind::Timeout);
  }
}

TEST_F(ApiServiceTest, NoConnectionAndBadUrlThrow) {
  // An address that cannot be used is told apart from one that cannot be reached. The file: row
  // parses as a URL but is refused for its scheme, so a local file is never read as an answer.
  const struct {
    QString url;
    qv::ApiException::Kind kind;
  } cases[] = {
      {.url = "https://127.0.0.1:1/api/x", .kind = qv::ApiException::Kind::Network},
      {.url = "not a url", .kind = qv::ApiException::Kind::InvalidUrl},
      {.url = "file:///etc/passwd", .kind = qv::ApiException::Kind::InvalidUrl},
  };
  for (const auto& c : cases) {
    std::optional<qv::ApiException::Kind> kind;
    // The lambda is called in place, and as a temporary it lives until the end of the full
    // expression. That covers the whole wait, so its references stay valid.
    qvtest::await([&]() -> QCoro::Task<> {
      try {
        co_await ApiService::getAuth(c.url);
      } catch (const qv::ApiException& e) {
        kind = e.kind();
      }
    }());
    EXPECT_EQ(kind, c.kind) << c.url.toStdString();
  }
}

TEST_F(ApiServiceTest, ServerErrorOnPostLogsOneRedactedRecord) {
  signIn(tokenExpiringIn(3600), "b1");
  // The answer holds a token too, which must not find its way into the error record by way of the
  // logged response text.
  server.reply("/api/pay", ScriptedReply::json(503, {{"error", "down"}, {"access_token", "LEAKED-TOKEN"}}));
  const ApiResponse r = qvtest::await(ApiService::postAuth(
      ApiService::baseUrl() + "/pay", {{"amount", 120}, {"pin", "4321"}, {"note", "Bearer abc.def"}}));
  EXPECT_EQ(r.statusCode, 503);
  // The record travels in a request of its own that postAuth() does not wait for, so it may arrive
  // after the answer above.
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/log-error") == 1; }));
  const QJsonObject rec = server.requests("/api/log-error")[0].json();
  EXPECT_EQ(rec.value("error_source").toString(), "API");
  EXPECT_EQ(rec.value("error_name").toString(), "HttpException_503");
  EXPECT_EQ(rec.value("status_code").toInt(), 503);
  EXPECT_EQ(rec.value("endpoint").toString(), ApiService::baseUrl() + "/pay");
  EXPECT_EQ(rec.value("device_info").toObject().value("method").toString(), "POST");
  EXPECT_EQ(rec.value("brand_id").toString(), "b1");
  EXPECT_EQ(rec.value("user_id").toString(), "u1");
  EXPECT_EQ(rec.value("app_version").toString(), "2.2.25");
  EXPECT_EQ(rec.value("platform").toString(), "windows");
  const QJsonObject payload = rec.value("request_payload").toObject();
  EXPECT_EQ(payload.value("amount").toInt(), 120);
  // A value under a secret key is replaced whole, while in free text only the part after "Bearer"
  // goes. The harmless amount stays, so the record can still be used to find the fault.
  EXPECT_EQ(payload.value("pin").toString(), "[REDACTED]");
  EXPECT_EQ(payload.value("note").toString(), "Bearer [REDACTED]");
  EXPECT_TRUE(rec.value("error_message").toString().startsWith("API Call Failed [503]: " + ApiService::baseUrl()));
  // Searches the raw bytes of the record, so a leak in a field that is not checked above would
  // show as well.
  const QString all = QString::fromUtf8(server.requests("/api/log-error")[0].body);
  EXPECT_FALSE(all.contains("LEAKED-TOKEN"));
  EXPECT_FALSE(all.contains("4321"));
  // A delivered record must leave the local queue, or it would be sent again later.
  EXPECT_TRUE(waitUntil([&] { return queuedLogs().isEmpty(); }));
}

TEST_F(ApiServiceTest, ClientErrorsAreNotLogged) {
  signIn(tokenExpiringIn(3600));
  server.reply("/api/missing", ScriptedReply::json(404, {}));
  server.reply("/api/broken", ScriptedReply::json(500, {}));
  EXPECT_EQ(qvtest::await(ApiService::postAuth(ApiService::baseUrl() + "/missing", {{"a", 1}})).statusCode, 404);
  // A 500 afterwards shows that a record would have been sent by now.
  EXPECT_EQ(qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/broken")).statusCode, 500);
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/log-error") == 1; }));
  processEvents();
  // Exactly one record, and the next check ties it to the 500. If the 404 were logged, the count
  // would be 2.
  EXPECT_EQ(server.count("/api/log-error"), 1);
  EXPECT_EQ(server.requests("/api/log-error")[0].json().value("status_code").toInt(), 500);
}

// What a request ended in: its status, or the kind of its failure.
struct Outcome {
  // Stays 0 when the request ended in an exception; "failure" is then set and "error" holds Qt's
  // own code for it.
  int status = 0;
  std::optional<qv::ApiException::Kind> failure;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  qsizetype bodyBytes = 0;
};

Outcome sendAndWait(QByteArray method, QString url, qv::HttpHeaders headers, QByteArray body,
                    qint64 cap = ApiService::kMaxJsonAnswerBytes) {
  // The lambda captures nothing and takes its arguments by value, so the coroutine keeps its own
  // copies while it is suspended. The outer wait of 60 s is longer than the 15 s limit of the
  // request, so the request's own limit ends first.
  return qvtest::await(
      [](QByteArray m, QString u, qv::HttpHeaders h, QByteArray b, qint64 c) -> QCoro::Task<Outcome> {
        Outcome out;
        try {
          auto job = ApiService::send(m, u, h, b, 15000, c);
          const ApiResponse r = co_await std::move(job);
          out.status = r.statusCode;
          out.bodyBytes = r.rawBody.size();
        } catch (const qv::ApiException& e) {
          out.failure = e.kind();
          out.error = e.networkError();
        }
        co_return out;
      }(method, url, headers, body, cap),
      60000);
}

TEST_F(ApiServiceTest, RedirectsAreNeverFollowedNorGivenCredentials) {
  // The second host records whatever reaches it.
  ScriptedServer elsewhere;
  // Both landing pages would answer with success, so a redirect that was followed would end in a
  // 200 and be noticed.
  elsewhere.reply("/api/landing", ScriptedReply::json(200, {{"success", true}}));
  server.reply("/api/landing", ScriptedReply::json(200, {{"success", true}}));
  signIn(tokenExpiringIn(3600), "b1");
  struct Case {
    QByteArray method;
    int status;
    bool sameHost;
  };
  const Case cases[] = {
      {.method = "GET", .status = 302, .sameHost = false},  {.method = "POST", .status = 302, .sameHost = false},
      {.method = "POST", .status = 307, .sameHost = false}, {.method = "POST", .status = 308, .sameHost = false},
      {.method = "GET", .status = 301, .sameHost = true},   {.method = "POST", .status = 307, .sameHost = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.status) + (c.sameHost ? " same host" : " other"));
    // The counts below are per case, so both servers must forget the requests of the round before.
    server.clearRequests();
    elsewhere.clearRequests();
    const QString target = (c.sameHost ? server.origin() : elsewhere.origin()) + "/api/landing";
    server.reply("/api/moved", ScriptedReply::redirect(c.status, target));

    // Sent with credentials and a body on purpose: neither may reach the target of the redirect,
    // whether it lies on another host or on the same one.
    const Outcome direct = sendAndWait(c.method, ApiService::baseUrl() + "/moved",
                                       {{"Authorization", "Bearer secret"}, {"x-brand-id", "b1"}}, R"({"amount":5})");
    EXPECT_EQ(direct.failure, qv::ApiException::Kind::Redirect);
    // The client of the maker API: the same, with its own headers.
    std::optional<qv::ApiException::Kind> viaClient;
    const QVariantMap body{{"amount", 5}};
    qvtest::await([&]() -> QCoro::Task<> {
      try {
        // getAuth() and postAuth() add the session headers themselves, so the rule is checked
        // again on the path that the screens use.
        if (c.method == "GET") {
          auto get = ApiService::getAuth(ApiService::baseUrl() + "/moved");
          co_await std::move(get);
        } else {
          auto post = ApiService::postAuth(ApiService::baseUrl() + "/moved", body);
          co_await std::move(post);
        }
      } catch (const qv::ApiException& e) {
        viaClient = e.kind();
      }
    }());
    EXPECT_EQ(viaClient, qv::ApiException::Kind::Redirect);
    processEvents();
    // One request from send() and one from the client call, so a redirect does not cause a repeat
    // either.
    EXPECT_EQ(server.count("/api/moved"), 2);
    EXPECT_EQ(elsewhere.count("/api/landing"), 0);
    EXPECT_EQ(server.count("/api/landing"), 0);
  }
}

TEST_F(ApiServiceTest, AnswersAreCutOffAtTheCapOfTheirKind) {
  constexpr qint64 MiB = 1024 * 1024;
  // "announced" is handed to the scripted stream and tells the case where the size is known ahead
  // from the one where the cap is noticed only while reading. The picture rows of 19 and 21 MiB
  // sit on either side of that cap.
  struct Case {
    const char* name;
    qint64 cap;
    qint64 bodyBytes;
    bool announced;
    bool tooLarge;
  };
  const Case cases[] = {
      {.name = "JSON announced far past the cap",
       .cap = ApiService::kMaxJsonAnswerBytes,
       .bodyBytes = 1000 * MiB,
       .announced = true,
       .tooLarge = true},
      {.name = "JSON streamed far past the cap",
       .cap = ApiService::kMaxJsonAnswerBytes,
       .bodyBytes = 1000 * MiB,
       .announced = false,
       .tooLarge = true},
      {.name = "picture just past its cap",
       .cap = ApiService::kMaxPictureAnswerBytes,
       .bodyBytes = 21 * MiB,
       .announced = false,
       .tooLarge = true},
      {.name = "picture within its cap",
       .cap = ApiService::kMaxPictureAnswerBytes,
       .bodyBytes = 19 * MiB,
       .announced = true,
       .tooLarge = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so streamedBytes() counts this answer only.
    ScriptedServer big;
    big.reply("/big", ScriptedReply::stream(c.bodyBytes, c.announced));
    const Outcome o = sendAndWait("GET", big.origin() + "/big", {}, {}, c.cap);
    if (c.tooLarge) {
      EXPECT_EQ(o.failure, qv::ApiException::Kind::TooLarge);
      // Stopped at the cap: the server never got to hand over much more
      // than the cap, the program's small read-ahead and the kernel's buffer.
      EXPECT_TRUE(waitUntil([&] { return big.streamsEnded(); }, 20000));
      // With the fallback buffer of 6 MiB the allowance is the cap plus 22 MiB, far below the 1000
      // MiB on offer. The margin is wide because bytes already handed to the kernel cannot be
      // called back.
      EXPECT_LT(big.streamedBytes(), c.cap + 16 * MiB + kernelReceiveBufferMax());
    } else {
      EXPECT_EQ(o.failure, std::nullopt);
      EXPECT_EQ(o.status, 200);
      // An answer under the cap must arrive whole, not merely without an error.
      EXPECT_EQ(o.bodyBytes, c.bodyBytes);
    }
  }
}

TEST_F(ApiServiceTest, RequestOfAnOwnerThatGoesIsAbandoned) {
  server.reply("/api/slow", ScriptedReply::noAnswer());
  auto owner = std::make_unique<QObject>();
  std::optional<qv::ApiException::Kind> kind;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  auto task = [&]() -> QCoro::Task<> {
    try {
      auto job = ApiService::send("GET", ApiService::baseUrl() + "/slow", {}, {}, 15000,
                                  ApiService::kMaxJsonAnswerBytes, QPointer<QObject>(owner.get()));
      co_await std::move(job);
    } catch (const qv::ApiException& e) {
      kind = e.kind();
      error = e.networkError();
    }
  }();
  // The owner may go only after the request has reached the server; before that, this would test
  // the case of an owner already gone.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  // Destroying the owner is the only signal given here. The clock is not moved, so the request
  // cannot end through its time limit.
  owner.reset();
  qvtest::await(std::move(task), 5000);
  EXPECT_EQ(kind, qv::ApiException::Kind::Network);
  // The kind is Network, as for a lost connection. Qt's code is what tells a request that was
  // called off from one that failed.
  EXPECT_EQ(error, QNetworkReply::OperationCanceledError);
  // Abandoned without waiting for the time-out: nothing is left on the clock.
  EXPECT_EQ(clock.pendingCount(), 0);

  // An owner that is already gone sends nothing at all.
  server.clearRequests();
  // A QPointer turns null by itself when its object is destroyed, which happens at the end of the
  // block below. Passing such a cleared pointer is not the same as naming no owner: sendAndWait()
  // names none and its requests do go out.
  QPointer<QObject> gone;
  {
    QObject shortLived;
    gone = &shortLived;
  }
  const auto late = [&]() -> QCoro::Task<> {
    try {
      auto job = ApiService::send("GET", ApiService::baseUrl() + "/slow", {}, {}, 15000,
                                  ApiService::kMaxJsonAnswerBytes, gone);
      co_await std::move(job);
    } catch (const qv::ApiException& e) {
      kind = e.kind();
    }
  };
  // Clears the result of the first half, which was Network as well; otherwise the check below
  // could pass on the old value.
  kind.reset();
  qvtest::await(late());
  EXPECT_EQ(kind, qv::ApiException::Kind::Network);
  // Gives a request sent by mistake the chance to arrive before the count is taken.
  processEvents();
  EXPECT_EQ(server.count("/api/slow"), 0);
}

TEST_F(ApiServiceTest, TransportFailuresCarryQtErrorCode) {
  // A port that refuses, and an untrusted certificate.
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the listener then leaves a port that was just
  // shown to be unused, so a connection to it is refused.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 closed = probe.serverPort();
  probe.close();
  // "false" makes a server whose certificate the program does not trust, so the connection fails
  // in the TLS handshake.
  ScriptedServer stranger(false);
  const struct {
    QString url;
    QNetworkReply::NetworkError error;
  } cases[] = {
      {.url = QStringLiteral("https://127.0.0.1:%1/api/x").arg(closed), .error = QNetworkReply::ConnectionRefusedError},
      {.url = stranger.origin() + "/api/x", .error = QNetworkReply::SslHandshakeFailedError},
  };
  for (const auto& c : cases) {
    const Outcome o = sendAndWait("GET", c.url, {}, {});
    EXPECT_EQ(o.failure, qv::ApiException::Kind::Network) << c.url.toStdString();
    // Both cases have the kind Network, so only Qt's code tells a closed port from a refused
    // certificate.
    EXPECT_EQ(o.error, c.error) << c.url.toStdString();
  }
}

TEST_F(ApiServiceTest, PrinterPatchUsesOverrideOrBuilder) {
  signIn(tokenExpiringIn(3600), "b1");
  server.reply("/api/settings", ScriptedReply::json(200, {}));
  // A config passed in is sent as it is. No builder is set yet, so this call must manage without
  // one.
  EXPECT_TRUE(qvtest::await(ApiService::syncPrinterConfigToCloud("b1", QVariantMap{{"font_scale", 1.2}})));
  // Used when no config is passed. It gets the store id, so "b1" gives "b1-ip" in the request
  // checked below.
  ApiService::setPrinterConfigBuilder([](QString brand) -> QCoro::Task<QVariantMap> {
    co_return QVariantMap{{"printer_ip", brand + "-ip"}};
  });
  EXPECT_TRUE(qvtest::await(ApiService::syncPrinterConfigToCloud("b1")));
  // The builder is static and would outlive this test, so it is removed before another test could
  // run into it.
  ApiService::setPrinterConfigBuilder({});
  const auto posts = server.requests("/api/settings");
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0].json().value("font_scale").toDouble(), 1.2);
  EXPECT_EQ(posts[1].json().value("printer_ip").toString(), "b1-ip");
}

}  // namespace

namespace {

TEST(AppConfigTest, LaunchOverridesWinOverBuiltInValues) {
  // One guard for each variable changed below, so tests that run later in this process find the
  // environment as it was.
  EnvGuard a("QV_IMAGE_HOST_BASE"), b("QV_BACKEND_BASE"), c("QV_BACKEND_ANON_KEY"), d("QV_CA_FILE");
  // The built-in values can show only with no override set, so this must come before the first
  // checks.
  for (const char* n : {"QV_IMAGE_HOST_BASE", "QV_BACKEND_BASE", "QV_BACKEND_ANON_KEY", "QV_CA_FILE"}) qunsetenv(n);
  EXPECT_EQ(qv::AppConfig::imageHostBase(), QStringLiteral(QV_DEFAULT_IMAGE_HOST_BASE));
  EXPECT_EQ(qv::AppConfig::backendBase(), QStringLiteral(QV_DEFAULT_BACKEND_BASE));
  EXPECT_EQ(qv::AppConfig::caFile(), QStringLiteral(QV_DEFAULT_CA_FILE));
  // Padded with blanks to show that an override is trimmed before it is used.
  qputenv("QV_IMAGE_HOST_BASE", " https://img.local ");
  qputenv("QV_BACKEND_BASE", "https://backend.local");
  qputenv("QV_BACKEND_ANON_KEY", "anon-123");
  EXPECT_EQ(qv::AppConfig::imageHostBase(), "https://img.local");
  EXPECT_EQ(qv::AppConfig::backendBase(), "https://backend.local");
  EXPECT_EQ(qv::AppConfig::backendAnonKey(), "anon-123");
  // A file that holds no certificate is refused.
  QTemporaryDir dir;
  QFile junk(dir.filePath("junk.pem"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a certificate");
  // Closing writes the text out to disk, so the file really has contents that are not a
  // certificate when it is read.
  junk.close();
  qputenv("QV_CA_FILE", junk.fileName().toUtf8());
  EXPECT_FALSE(qv::AppConfig::installTlsTrust());
  // A path with no file behind it must be reported as a failure too, so a mistyped setting does
  // not pass for trust that was set up.
  qputenv("QV_CA_FILE", dir.filePath("missing.pem").toUtf8());
  EXPECT_FALSE(qv::AppConfig::installTlsTrust());
}

TEST_F(ApiServiceTest, ServerWithoutTrustedCertificateIsRefused) {
  ScriptedServer stranger(false);
  stranger.reply("/api/x", ScriptedReply::json(200, {}));
  std::optional<qv::ApiException::Kind> kind;
  qvtest::await([&]() -> QCoro::Task<> {
    try {
      co_await ApiService::getAuth(stranger.origin() + "/api/x");
    } catch (const qv::ApiException& e) {
      kind = e.kind();
    }
  }());
  EXPECT_EQ(kind, qv::ApiException::Kind::Network);
  // The handshake fails before any HTTP is sent, so the path and the headers never reach the
  // unknown server.
  EXPECT_EQ(stranger.count("/api/x"), 0);
  // The trusted one still answers.
  server.reply("/api/x", ScriptedReply::json(200, {}));
  // Shows that the refusal was about that one certificate and that the client still works after
  // it.
  EXPECT_EQ(qvtest::await(ApiService::getAuth(ApiService::baseUrl() + "/x")).statusCode, 200);
}

}  // namespace
