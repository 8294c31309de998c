// The error logger: throttle, offline queue, flush, breadcrumbs and the
// dead-man's switch, redaction and the Qt hook, against a scripted HTTPS
// server.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "session/shell_services.h"
#include "session_fixture.h"

using namespace qvtest;
using qv::ErrorLoggerService;
using qv::PreferenceStore;

namespace {

// Adds to the session fixture a view of both ends of the logger: what reached the scripted server
// and what is still in the stored queue. The tests move the fixture's clock by hand, while
// waitUntil counts real time.
class ErrorLoggerTest : public SessionTest {
 protected:
  ErrorLoggerService& logger() { return ErrorLoggerService::instance(); }
  // Lists every request the server saw, in order, including those it refused or left unanswered,
  // so a message here was tried but not necessarily accepted.
  QStringList sentMessages() {
    QStringList out;
    for (const auto& r : server.requests("/api/log-error")) out << r.json().value("error_message").toString();
    return out;
  }
  // A minimal stored queue entry. It has no error_name, so that field reads back as an empty
  // string once the record is sent.
  static QString record(const QString& message) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"error_source", "APP"}, {"error_message", message}}).toJson(QJsonDocument::Compact));
  }
  // An entry that is not valid JSON shows up as an empty string and still counts towards the
  // length.
  QStringList queuedMessages() {
    QStringList out;
    for (const QString& t : queuedLogs())
      out << QJsonDocument::fromJson(t.toUtf8()).object().value("error_message").toString();
    return out;
  }
  // Events run first so that posted work has begun before isIdle is asked; otherwise the logger
  // could look idle with a report still waiting. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  void settle() {
    processEvents();
    ASSERT_TRUE(waitUntil([&] { return logger().isIdle(); }));
    processEvents();
  }
  // Both ends are included: range(6, 25) holds twenty names, m6 to m25.
  static QStringList range(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString("m%1").arg(i);
    return out;
  }
};

// The same failure is reported at 0, 29 and 31 seconds. The second is held back and the third goes
// out, so a held-back report does not restart the window: if it did, the third would come only 2
// seconds into it.
TEST_F(ErrorLoggerTest, ThrottlePerKeyAndPurge) {
  signIn(tokenExpiringIn(3600), "b1");
  const ErrorLoggerService::Context ctx{QString("PosScreen"), QString("pay"), {}};
  for (qint64 at : {0, 29, 31}) {
    clock.setNow(1'780'000'000'000 + at * 1000);
    logger().logAppError("StateError", "same failure", "", ctx);
    settle();
  }
  EXPECT_EQ(sentMessages(), (QStringList{"same failure", "same failure"}));
  const QJsonObject rec = server.requests("/api/log-error")[0].json();
  EXPECT_EQ(rec.value("error_name").toString(), "StateError");
  EXPECT_EQ(rec.value("screen_name").toString(), "PosScreen");
  EXPECT_EQ(rec.value("device_info").toObject().value("action").toString(), "pay");
  EXPECT_EQ(rec.value("brand_id").toString(), "b1");

  // A different screen is another key; an API error keys on URL and status.
  logger().logAppError("StateError", "same failure", "", {QString("Other"), QString("pay"), {}});
  logger().logApiError("https://h/api/x", 500, "", "GET", std::nullopt);
  logger().logApiError("https://h/api/x", 500, "", "GET", std::nullopt);
  logger().logApiError("https://h/api/x", 502, "", "GET", std::nullopt);
  logger().logApiError("https://h/api/x", 302, "", "GET", std::nullopt);
  settle();
  // Two from the loop, one for the other screen, and one each for status 500 and 502. The repeated
  // 500 is throttled and the 302 is not reported at all.
  EXPECT_EQ(server.count("/api/log-error"), 5);

  // Keys more than 120 whole seconds old are forgotten at the next check.
  clock.advance(121'000);
  // The check itself does the purge and also records the key it was asked about, which is why
  // probe is the only one left.
  EXPECT_FALSE(logger().shouldThrottle("probe"));
  EXPECT_EQ(logger().throttleKeys(), QStringList{"probe"});
}

// Of 25 records the five oldest give way, leaving m6 to m25. Each message is different, so the
// throttle drops none, and settling after each one fixes their order in the queue.
TEST_F(ErrorLoggerTest, OfflineQueueKeepsNewestTwentyAndFlushesOldestFirst) {
  qputenv("QV_API_BASE", "https://127.0.0.1:1/api");  // nothing listens there
  for (int i = 1; i <= 25; ++i) {
    logger().logAppError("E", QString("m%1").arg(i));
    settle();
  }
  EXPECT_EQ(queuedMessages(), range(6, 25));

  server.useForApp();
  qvtest::await(logger().flushPendingLogs());
  // The earlier attempts went to a closed port, so the server has seen only what the flush sent.
  EXPECT_EQ(sentMessages(), range(6, 25));
  EXPECT_TRUE(queuedLogs().isEmpty());
}

// m1 and m2 are accepted and m3 gets no answer. After the time-out m3 stays queued, and m4 and m5
// are kept without being tried.
TEST_F(ErrorLoggerTest, TimeOutEndsTheWalkAndKeepsTheRest) {
  QStringList queue;
  for (int i = 1; i <= 5; ++i) queue << record(QString("m%1").arg(i));
  PreferenceStore::instance().setStringList(ErrorLoggerService::kPendingLogsKey, queue);
  server.on("/api/log-error", [](const SeenRequest& r) {
    return r.json().value("error_message").toString() == "m3" ? ScriptedReply::noAnswer()
                                                              : ScriptedReply::json(200, {});
  });
  // The flush is started but not awaited, because the test has to move the clock while m3 is held.
  // Advancing before heldCount reaches 1 could miss the send's timer.
  auto flush = logger().flushPendingLogs();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  clock.advance(ErrorLoggerService::kSendTimeoutMs);
  qvtest::await(std::move(flush));
  EXPECT_EQ(sentMessages(), range(1, 3));
  EXPECT_EQ(queuedMessages(), range(3, 5));
}

// A refusal, unlike a time-out, does not end the walk: m2 gets status 400 and stays, and m3 is
// still sent. The entry that cannot be parsed is removed, since no later try could send it.
TEST_F(ErrorLoggerTest, RefusedRecordStaysAndBrokenEntryIsDropped) {
  const QStringList queue{record("m1"), "{broken", record("m2"), record("m3")};
  PreferenceStore::instance().setStringList(ErrorLoggerService::kPendingLogsKey, queue);
  server.on("/api/log-error", [](const SeenRequest& r) {
    return r.json().value("error_message").toString() == "m2" ? ScriptedReply::json(400, {})
                                                              : ScriptedReply::json(200, {});
  });
  qvtest::await(logger().flushPendingLogs());
  EXPECT_EQ(sentMessages(), range(1, 3));
  EXPECT_EQ(queuedLogs(), QStringList{record("m2")});
  // Reports carry neither the session's token nor its brand header.
  for (const auto& r : server.requests("/api/log-error")) {
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_FALSE(r.hasHeader("authorization"));
    EXPECT_FALSE(r.hasHeader("x-brand-id"));
  }
}

// m2 arrives while m1 is still unanswered. The flush must neither lose it when it writes the queue
// back nor leave it for the next start.
TEST_F(ErrorLoggerTest, RecordsQueuedDuringAFlushGetAnotherPass) {
  PreferenceStore::instance().setStringList(ErrorLoggerService::kPendingLogsKey, {record("m1")});
  server.on("/api/log-error", [](const SeenRequest& r) {
    return r.json().value("error_message").toString() == "m1" ? ScriptedReply::noAnswer()
                                                              : ScriptedReply::json(200, {});
  });
  auto flush = logger().flushPendingLogs();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  logger().logAppError("E", "m2");
  // Two entries show that m1 stays stored until its answer comes, with m2 behind it.
  ASSERT_TRUE(waitUntil([&] { return queuedLogs().size() == 2; }));
  server.releaseHeld(ScriptedReply::json(200, {}));
  qvtest::await(std::move(flush));
  settle();
  // Each message appears once, so the extra pass does not send m1 again.
  EXPECT_EQ(sentMessages(), range(1, 2));
  EXPECT_TRUE(queuedLogs().isEmpty());
}

// The shell reaches the logger only through its services, whose forwards the
// logger installs when it loads.
TEST_F(ErrorLoggerTest, TheShellsOwnServicesReachTheLogger) {
  // Clears any services set earlier, so the calls below go through the default ones.
  qv::setShellServices(nullptr);
  PreferenceStore::instance().setStringList(ErrorLoggerService::kPendingLogsKey, {record("queued by the last run")});
  qv::shellServices().errorLoggerInitializeAndFlush();
  // Waiting for the old record first fixes the order that the list below compares.
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/log-error") == 1; }));
  settle();
  qv::shellServices().logAppError("async failure", "trace");
  qv::shellServices().logFrameworkError("a part of a screen failed");
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/log-error") == 3; }));
  settle();
  QStringList sent;
  for (const auto& r : server.requests("/api/log-error"))
    sent << r.json().value("error_name").toString() + ": " + r.json().value("error_message").toString();
  // The queued record comes first with an empty name; the other two names are supplied by the
  // logger for each kind of failure.
  EXPECT_EQ(sent, (QStringList{": queued by the last run", "UncaughtAsyncError: async failure",
                               "ScreenBuildError: a part of a screen failed"}));
  EXPECT_TRUE(queuedLogs().isEmpty());
}

// The engine is worked out from the message text alone, in either letter case for PostgREST. A
// message that fits neither engine leaves the field out, which reads as Undefined and not as null.
TEST_F(ErrorLoggerTest, DatabaseEngineIsClassified) {
  const struct {
    const char* message;
    QJsonValue engine;
  } cases[] = {
      {.message = "SqliteException: database is locked", .engine = "SQLITE_LOCAL"},
      {.message = "no such column: foo", .engine = "SQLITE_LOCAL"},
      {.message = "no such table: bar", .engine = "SQLITE_LOCAL"},
      {.message = "PostgrestException: permission denied", .engine = "SUPABASE_CLOUD"},
      {.message = "POSTGREST failure", .engine = "SUPABASE_CLOUD"},
      {.message = "relation \"x\" does not exist", .engine = "SUPABASE_CLOUD"},
      {.message = "printer offline", .engine = QJsonValue(QJsonValue::Undefined)},
  };
  for (const auto& c : cases) logger().logAppError("E", c.message, "trace", {std::nullopt, std::nullopt, {{"k", 1}}});
  settle();
  const auto seen = server.requests("/api/log-error");
  // An ASSERT, because the loop below indexes seen by the position of the case.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QJsonObject info = seen[i].json().value("device_info").toObject();
    EXPECT_EQ(info.value("database_engine"), cases[i].engine) << cases[i].message;
    EXPECT_EQ(info.value("k").toInt(), 1);
    // isNull is true only for a key that is present with a null value, so leaving the key out
    // would fail here.
    EXPECT_TRUE(seen[i].json().value("screen_name").isNull());
    EXPECT_TRUE(seen[i].json().value("brand_id").isNull());
  }
}

// Breadcrumbs nest: ending render_slip brings print_receipt back as the open operation, so the
// flag stays on and the crash is blamed on the outer one.
TEST_F(ErrorLoggerTest, OpenOperationBecomesOneCrashRecordAtNextStart) {
  signIn(makeJwt({{"sub", "u1"}}), "b1");
  qvtest::await(logger().startOperationBreadcrumb("print_receipt", "PosScreen", QVariantMap{{"printer", "bt"}}));
  qvtest::await(logger().startOperationBreadcrumb("render_slip", "PosScreen"));
  qvtest::await(logger().endOperationBreadcrumb());
  auto& prefs = PreferenceStore::instance();
  EXPECT_EQ(prefs.getBool(ErrorLoggerService::kInRiskyOpKey), true);
  const QString stored = prefs.getString(ErrorLoggerService::kLastBreadcrumbKey).value_or("");
  EXPECT_EQ(QJsonDocument::fromJson(stored.toUtf8()).object().value("operation").toString(), "print_receipt");

  // The run is killed here; the next start finds the marker.
  logger().resetForTests();
  PreferenceStore::instance().close();
  qvtest::await(logger().initializeAndFlush());
  // The second start must add nothing, as the first has already reported the crash and cleared the
  // flag.
  qvtest::await(logger().initializeAndFlush());
  const auto seen = server.requests("/api/log-error");
  ASSERT_EQ(seen.size(), 1);
  const QJsonObject rec = seen[0].json();
  EXPECT_EQ(rec.value("error_name").toString(), "NativeCrashDuringOperation");
  EXPECT_EQ(rec.value("error_message").toString(), QStringLiteral("แอปถูกตัดการทำงานกะทันหันระหว่างทำรายการ: print_receipt "
                                                                  "(อาจเกิดจาก Native Plugin Crash หรือ RAM/GPU เต็ม)"));
  // The stored breadcrumb is quoted word for word, so it is read before the restart.
  EXPECT_EQ(rec.value("stack_trace").toString(), "Last recorded breadcrumb before termination:\n" + stored);
  EXPECT_EQ(rec.value("screen_name").toString(), "PosScreen");
  const QJsonObject info = rec.value("device_info").toObject();
  EXPECT_EQ(info.value("crash_detection").toString(), "dead_mans_switch");
  EXPECT_EQ(info.value("was_in_risky_operation").toBool(), true);
  EXPECT_EQ(info.value("last_operation").toString(), "print_receipt");
  // Extra values given when the operation began are carried into the crash record.
  EXPECT_EQ(info.value("printer").toString(), "bt");
  EXPECT_FALSE(info.value("last_breadcrumb_time").toString().isEmpty());
  EXPECT_EQ(rec.value("brand_id").toString(), "b1");
  EXPECT_EQ(rec.value("user_id").toString(), "u1");
  EXPECT_EQ(prefs.getBool(ErrorLoggerService::kInRiskyOpKey), false);
}

// The last breadcrumb stays stored after its operation ends, so its presence alone must not count
// as a crash; the flag decides.
TEST_F(ErrorLoggerTest, ClosedOperationsLeaveNoCrashRecord) {
  qvtest::await(logger().startOperationBreadcrumb("print_receipt", "PosScreen"));
  qvtest::await(logger().endOperationBreadcrumb());
  EXPECT_EQ(PreferenceStore::instance().getBool(ErrorLoggerService::kInRiskyOpKey), false);
  EXPECT_TRUE(PreferenceStore::instance().contains(ErrorLoggerService::kLastBreadcrumbKey));
  logger().resetForTests();
  qvtest::await(logger().initializeAndFlush());
  EXPECT_EQ(server.count("/api/log-error"), 0);
}

// Both snake_case and camelCase names and plurals count as secret. shipping_fee, mapping, opinion
// and spinner all contain the letters pin, so pin has to match as a whole word.
TEST(Redaction, SecretKeys) {
  const struct {
    const char* key;
    bool secret;
  } cases[] = {
      {.key = "password", .secret = true},      {.key = "vault_auth_password", .secret = true},
      {.key = "access_token", .secret = true},  {.key = "refreshToken", .secret = true},
      {.key = "fcm_token", .secret = true},     {.key = "client_secret", .secret = true},
      {.key = "pin", .secret = true},           {.key = "staff_pin", .secret = true},
      {.key = "otp", .secret = true},           {.key = "otp_code", .secret = true},
      {.key = "Authorization", .secret = true}, {.key = "api_key", .secret = true},
      {.key = "used_tokens", .secret = true},   {.key = "_table_access_tokens", .secret = true},
      {.key = "access_tokens", .secret = true}, {.key = "nextTokens", .secret = true},
      {.key = "shipping_fee", .secret = false}, {.key = "mapping", .secret = false},
      {.key = "name", .secret = false},         {.key = "brand_id", .secret = false},
      {.key = "opinion", .secret = false},      {.key = "spinner", .secret = false},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorLoggerService::isSecretKey(c.key), c.secret) << c.key;
}

// Secrets are found inside nested maps and lists, and also inside plain strings: a bearer header,
// a URL query, a JSON body and JSON in the middle of a sentence. Only the value is replaced, so
// the spacing, the Bearer word and the page parameter come through unchanged.
TEST(Redaction, ValuesAtAnyDepthAndInTexts) {
  const QVariantMap in{{"user", QVariantMap{{"email", "a@b"}, {"password", "pw1"}}},
                       {"items", QVariantList{QVariantMap{{"otp", "1234"}, {"qty", 2}}}},
                       {"note", "Authorization: Bearer eyJabc.def-ghi"},
                       {"url", "https://h/api/x?token=abc&page=2"},
                       {"body", R"({"access_token":"t1","ok":true})"},
                       {"log", R"(failed with {"pin": "9999", "name": "x"} in text)"}};
  const QVariantMap out = ErrorLoggerService::redact(in).toMap();
  EXPECT_EQ(out["user"].toMap()["email"].toString(), "a@b");
  EXPECT_EQ(out["user"].toMap()["password"].toString(), "[REDACTED]");
  EXPECT_EQ(out["items"].toList()[0].toMap()["otp"].toString(), "[REDACTED]");
  EXPECT_EQ(out["items"].toList()[0].toMap()["qty"].toInt(), 2);
  EXPECT_EQ(out["note"].toString(), "Authorization: Bearer [REDACTED]");
  EXPECT_EQ(out["url"].toString(), "https://h/api/x?token=[REDACTED]&page=2");
  EXPECT_EQ(out["body"].toString(), R"({"access_token":"[REDACTED]","ok":true})");
  EXPECT_EQ(out["log"].toString(), R"(failed with {"pin": "[REDACTED]", "name": "x"} in text)");
}

// With the port closed both records end up in the stored queue, and the check reads its raw text,
// so a secret left in whatever field would be found.
TEST_F(ErrorLoggerTest, QueuedRecordsAreRedacted) {
  qputenv("QV_API_BASE", "https://127.0.0.1:1/api");
  logger().logAppError("E", "login failed", "", {std::nullopt, std::nullopt, {{"password", "hunter2"}}});
  logger().logApiError("https://h/api/login", 500, R"({"refresh_token":"r-secret"})", "POST",
                       QVariantMap{{"email", "a@b"}, {"password", "hunter2"}});
  settle();
  const QString all = queuedLogs().join("\n");
  EXPECT_EQ(queuedLogs().size(), 2);
  EXPECT_FALSE(all.contains("hunter2"));
  EXPECT_FALSE(all.contains("r-secret"));
  // The email next to the password is kept, which shows that the request body is not dropped as a
  // whole.
  EXPECT_TRUE(all.contains("a@b"));
}

// Of the three messages only the first critical one is sent: its repeat is throttled and a warning
// is not reported.
TEST_F(ErrorLoggerTest, QtCriticalMessagesBecomeFrameworkRecords) {
  ErrorLoggerService::installFrameworkHooks();
  qCritical("widget tree broken");
  qCritical("widget tree broken");  // throttled
  qWarning("only a warning");
  settle();
  ASSERT_TRUE(waitUntil([&] { return server.count("/api/log-error") == 1; }));
  processEvents();
  // Counted again after more events have run, to catch a second report that arrives late.
  EXPECT_EQ(server.count("/api/log-error"), 1);
  const QJsonObject rec = server.requests("/api/log-error")[0].json();
  EXPECT_EQ(rec.value("error_name").toString(), "QtCriticalMsg");
  EXPECT_EQ(rec.value("error_message").toString(), "widget tree broken");
  // Qt gives messages logged without a category the name default.
  EXPECT_EQ(rec.value("device_info").toObject().value("library").toString(), "default");
}

}  // namespace
