// Answers the local server never gives, scripted on a loopback HTTPS server:
// the refusal texts of the worker, acceptance by status and "success", and
// the error report of a first refusal.
#include <QJsonDocument>
#include <QLoggingCategory>

#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "session_fixture.h"

using namespace qvtest;
using qv::SyncManager;

namespace {

// Runs one queued row through the sync worker against scripted server answers and checks what
// becomes of the row, the run's result and the log. SetUp signs in, empties the queue table and
// diverts Qt's log into g_log; each test then scripts a reply, inserts a row and calls runWorker.
// An accepted row leaves the queue, while a refused one stays and is explained only in the log,
// since the run's own error merely counts failures. The redirect test uses the same fixture
// without a parameter, so SetUp must not call GetParam().
struct Answer {
  const char* name;
  ScriptedReply reply;
  bool accepted;
  // Left empty for accepted answers, where the test returns before comparing it.
  QString errorText;  // as it appears in the refusal
};

// GoogleTest finds this by argument lookup and shows the case name in failures instead of a dump
// of the struct's bytes.
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }

// Global because a Qt message handler is a plain function pointer and cannot carry the fixture
// with it. SetUp clears it, so one test never matches another's messages.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

class SyncAnswerTest : public SessionTest, public ::testing::WithParamInterface<Answer> {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SyncManager::resetForTests();
    signIn(tokenExpiringIn(3600), "b1");
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    // Rows left by an earlier test would be uploaded too and break the expectation of exactly one
    // request.
    qvtest::await(db->execute("DELETE FROM sync_queue"));
    g_log.clear();
    // The refusal text is looked for in the log, so debug output of the default category must not
    // be filtered out before it reaches captureLog.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
    previous_ = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    SessionTest::TearDown();
  }
  QtMessageHandler previous_ = nullptr;
};

// Turns the outcome into text: empty for success, otherwise the exception's message. The manager
// lives in the coroutine's frame and so outlasts the job awaited here.
QCoro::Task<QString> runWorker() {
  try {
    SyncManager manager(qv::DatabaseHelper::instance());
    auto job = manager.runSyncWorker();
    co_await std::move(job);
    co_return QString();
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
}

TEST_P(SyncAnswerTest, RefusalTextAndAcceptance) {
  const Answer& a = GetParam();
  server.reply("/api/pos/sync", a.reply);
  const QString payload = R"({"action":"cancel_order_item","itemId":"i1","brandId":"b1"})";
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  qvtest::await(db->execute("INSERT INTO sync_queue (type, payload, status) VALUES ('CANCEL_ORDER_ITEM', ?, 'pending')",
                            {payload}));
  const QString result = qvtest::await(runWorker());
  const auto left = qvtest::await(db->query("SELECT id FROM sync_queue"));
  // Fatal on mismatch, because the next lines take first() of the recorded requests. It also shows
  // that a refused row is not sent again within the same run.
  ASSERT_EQ(server.count("/api/pos/sync"), 1);
  EXPECT_EQ(server.requests("/api/pos/sync").first().json(), QJsonDocument::fromJson(payload.toUtf8()).object());
  EXPECT_TRUE(server.requests("/api/pos/sync").first().headers.value("authorization").startsWith("Bearer "));
  if (a.accepted) {
    EXPECT_EQ(result, "");
    EXPECT_TRUE(left.isEmpty());
    return;
  }
  EXPECT_EQ(result, "Sync failed for 1 item(s)");
  ASSERT_EQ(left.size(), 1);
  const qint64 id = left.first().value("id").toLongLong();
  // With row id 7 and the raw 500 answer this reads "Server rejected queue 7 (HTTP 500, error:
  // upstream exploded <html>)", then the closing sentence. The server's text is filled in last, so
  // a percent sign inside it cannot be taken for a placeholder.
  const QString refusal =
      QStringLiteral("Server rejected queue %1 (HTTP %2, error: %3). The local sale was preserved for retry.")
          .arg(id)
          .arg(a.reply.status)
          .arg(a.errorText);
  EXPECT_TRUE(g_log.join('\n').contains(refusal)) << g_log.join('\n').toStdString();
  EXPECT_EQ(SyncManager::errorTextOf(QString::fromUtf8(a.reply.body)), a.errorText);
  // A first refusal from 400 is reported (below 500 by the worker, above by
  // the client); the logger keeps no record of 2xx answers.
  if (a.reply.status >= 400) {
    // Reporting runs on after the worker has finished, hence the wait. Adding both counts accepts
    // a report that is still queued locally as well as one already posted.
    EXPECT_TRUE(waitUntil([&] { return queuedLogs().size() + server.count("/api/log-error") >= 1; }, 5000));
  }
}

TEST_F(SyncAnswerTest, RedirectedUploadKeepsTheRowQueued) {
  // The other host would accept anything; nothing may reach it.
  ScriptedServer elsewhere;
  elsewhere.reply("/api/pos/sync", ScriptedReply::json(200, {{"success", true}}));
  const QString payload = R"({"action":"cancel_order_item","itemId":"i1","brandId":"b1"})";
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  for (const int status : {302, 307}) {
    SCOPED_TRACE(status);
    // Each status starts from an empty table, a reset manager and no recorded requests, because
    // the checks below expect exactly one attempt and one request per round.
    qvtest::await(db->execute("DELETE FROM sync_queue"));
    SyncManager::resetForTests();
    server.clearRequests();
    server.reply("/api/pos/sync", ScriptedReply::redirect(status, elsewhere.origin() + "/api/pos/sync"));
    qvtest::await(db->execute(
        "INSERT INTO sync_queue (type, payload, status) VALUES ('CANCEL_ORDER_ITEM', ?, 'pending')", {payload}));
    EXPECT_EQ(qvtest::await(runWorker()), "Sync failed for 1 item(s)");
    const auto left = qvtest::await(db->query("SELECT id, status FROM sync_queue"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().value("status").toString(), "pending");
    // A redirect counts as a failed attempt like any other refusal, and the row remains pending
    // for a later run.
    EXPECT_EQ(SyncManager::failedAttempts(left.first().value("id").toLongLong()), 1);
    EXPECT_EQ(server.count("/api/pos/sync"), 1);
    EXPECT_EQ(elsewhere.count("/api/pos/sync"), 0);
  }
}

// Acceptance needs both status 200 or 201 and a "success" that is the JSON boolean true: 202 with
// true is refused, and so is 200 with the text "true". The expected error text is the message
// inside "error", then its code, then "error" itself if it is a string, and otherwise the whole
// body. GoogleTest appends each name to the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Answers, SyncAnswerTest,
    ::testing::Values(
        Answer{.name = "SuccessFalseWithCodeOnly",
               .reply = ScriptedReply::json(200, {{"success", false}, {"error", QJsonObject{{"code", "E_LOCKED"}}}}),
               .accepted = false,
               .errorText = "E_LOCKED"},
        Answer{.name = "ServerErrorWithRawBody",
               .reply = ScriptedReply::text(500, "upstream exploded <html>", "text/plain"),
               .accepted = false,
               .errorText = "upstream exploded <html>"},
        Answer{.name = "MessageBeforeCode",
               .reply = ScriptedReply::json(409, {{"error", QJsonObject{{"code", "c"}, {"message", "ชำระแล้ว"}}}}),
               .accepted = false,
               .errorText = "ชำระแล้ว"},
        Answer{.name = "ErrorAsText",
               .reply = ScriptedReply::json(400, {{"error", "bad input"}}),
               .accepted = false,
               .errorText = "bad input"},
        Answer{.name = "NoErrorKeyGivesBody",
               .reply = ScriptedReply::json(200, {{"ok", true}}),
               .accepted = false,
               .errorText = R"({"ok":true})"},
        Answer{.name = "SuccessTextIsNotTrue",
               .reply = ScriptedReply::json(200, {{"success", "true"}}),
               .accepted = false,
               .errorText = R"({"success":"true"})"},
        Answer{.name = "Created",
               .reply = ScriptedReply::json(201, {{"success", true}}),
               .accepted = true,
               .errorText = ""},
        Answer{.name = "AcceptedOk",
               .reply = ScriptedReply::json(200, {{"success", true}}),
               .accepted = true,
               .errorText = ""},
        Answer{.name = "SuccessOnOtherStatus",
               .reply = ScriptedReply::json(202, {{"success", true}}),
               .accepted = false,
               .errorText = R"({"success":true})"}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

}  // namespace
