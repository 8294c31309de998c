// The receipt history against the local server: its periods and status
// filter over what GET "/receipts" lists, the pages, the demo store's bills,
// and a cancellation sent at once, or queued while the server is down and
// sent once when it is back, after which the row reads cancelled.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include "core/clock.h"
#include "data/sync/sync_run.h"
#include "data/database_helper.h"
#include "data/sqlite_database.h"
#include "data/sync/sync_manager.h"
#include "receipts/receipt_history_state.h"
#include "receipts/receipt_record.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"

using qv::receipts::CancelOutcome;
using qv::receipts::HistoryDateRange;
using qv::receipts::ReceiptHistoryState;
using qvtest::LocalServer;

namespace {

using qvtest::newId;
// The time is turned to UTC before it is written, so a bill paid at 09:00 local time is stored as
// that same instant, and the local bounds from dayRange() still enclose it.
QString iso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Each case starts with the store as seeded: the cases count the bills of a
// day, and the demo bills fill about 120 days of its history.
class HistoryOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // googletest constructs the fixture before it calls SetUp(), so a flag set here already holds
  // when the set-up runs.
  HistoryOnServer() { resetServerData = true; }
  // A walk-in bill paid on a device at the given time.
  QString pay(const QDateTime& at, double price, const QString& method = "CASH") {
    // Order, item and payment go up in one request and are tied together by the ids made here:
    // orderId appears in all three, and payId is both the order's payment_id and the payment's own
    // id. The order id is returned so that a case can cancel the bill or look it up later.
    const QString brand = LocalServer::demoBrandId();
    const QString orderId = newId(), payId = newId();
    // The item has to name a product of this brand, and which one does not matter, so the first
    // row found is taken from the server's own data.
    const QString pid = server->scalar("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {brand}).toString();
    const QJsonObject item{{"id", newId()},          {"order_id", orderId}, {"product_id", pid},
                           {"product_name", "ลาเต้"}, {"quantity", 1},       {"price", price}};
    const QJsonObject body{{"newOrderData", QJsonObject{{"id", orderId},
                                                        {"brand_id", brand},
                                                        {"payment_id", payId},
                                                        {"status", "paid"},
                                                        {"total_price", price},
                                                        {"type", "walk_in"},
                                                        {"channel", "pos"},
                                                        {"created_at", iso(at)},
                                                        {"updated_at", iso(at)}}},
                           {"itemsToSave", QJsonArray{item}},
                           {"paiOrderData", QJsonObject{{"id", payId},
                                                        {"order_id", orderId},
                                                        {"brand_id", brand},
                                                        {"total_amount", price},
                                                        {"payment_method", method},
                                                        {"created_at", iso(at)}}}};
    const auto r = server->post("/api/pos/sync", body, token, brand);
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a QString.
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return orderId;
  }
  // Posts the cancellation straight to the server, past ReceiptHistoryState and the device's
  // sync_queue. A case that uses it sees a bill cancelled elsewhere, which the list learns of only
  // by loading.
  void cancelOnServer(const QString& orderId) {
    const auto r = server->post("/api/pos/sync",
                                QJsonObject{{"action", "cancel_order"},
                                            {"orderId", orderId},
                                            {"brandId", LocalServer::demoBrandId()},
                                            {"cancelReason", "ทดสอบ"}},
                                token, LocalServer::demoBrandId());
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
  }
  // With more false the list starts again at its first page, and with more true the next page is
  // added to the rows already held. A failed ASSERT in here leaves only this helper, not the
  // calling case, so callers check the row count themselves before they read a row.
  void load(ReceiptHistoryState& s, bool more = false) {
    qvtest::await(s.loadSessionAndFetch(more), 60000);
    ASSERT_TRUE(s.errorMessage.isEmpty()) << s.errorMessage.toStdString();
  }
  // Counts pending entries only; an entry with another status is left out. COUNT(*) gives one row
  // even for an empty table, so value(0) has a row to read.
  int queued() {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query("SELECT COUNT(*) AS n FROM sync_queue WHERE status = 'pending'"))
        .value(0)
        .value("n")
        .toInt();
  }
  // Makes one pass of the sync worker by hand, so a case decides when the queue is sent. The cases
  // expect an empty string from a pass that went well.
  QString run() {
    return synctest::runWorker([](int, int) {});
  }
  // pay() and cancelOnServer() post to this same path, so the bare number says little. Take it
  // before and after a step and compare the difference.
  int syncPostsInLog() const { return int(server->serverLog().count("POST /api/pos/sync")); }
};

// A day of its own per case, so a bill of one case is never in another's range.
QDateTime dayAt(int daysBack, int hour, int minute = 0) {
  // The day is counted back from the app's own clock in local time, because the periods of the
  // history are local days too.
  const QDate d = qv::nowUtc().toLocalTime().date().addDays(-daysBack);
  return QDateTime(d, QTime(hour, minute));
}

// The range runs from midnight to noon, so a bill has to be paid in the morning to fall inside.
// The cases here use hours from 9 to 11.
HistoryDateRange dayRange(int daysBack) { return {dayAt(daysBack, 0), dayAt(daysBack, 12)}; }

// 24 bills on one day make a full page of 20 and a second page of 4, which is enough to check the
// order, the paging and the filter over rows of both pages.
TEST_F(HistoryOnServer, RangeStatusFilterAndPages) {
  const int day = 40;
  QStringList ids;
  // The bills are two minutes apart, from 09:00 to 09:46, and cost 50 to 73. The ids are kept in
  // order of time, so ids.last() is the newest bill.
  for (int i = 0; i < 24; ++i) ids << pay(dayAt(day, 9, i * 2), 50 + i);
  // Newest first, ids[23] is row 0 and ids[3] is row 20, the first row of the second page. The
  // filter below can find the cancelled bill only because that page has been loaded as well.
  cancelOnServer(ids[3]);
  pay(dayAt(day + 1, 9), 999);  // the day before: outside the range

  // The "custom" period goes with an explicit range as the third argument; a named period such as
  // "last7days" is given without one.
  ReceiptHistoryState s({std::nullopt, QString("custom"), dayRange(day)});
  load(s);
  ASSERT_EQ(s.receipts.size(), 20);
  EXPECT_TRUE(s.hasMore);
  EXPECT_EQ(s.currentPage, 1);
  // Newest first.
  EXPECT_EQ(s.receipts.first().value("order_id").toString(), ids.last());
  // The second page is added to the first: 20 + 4 = 24 rows, and nothing is left to fetch.
  load(s, true);
  ASSERT_EQ(s.receipts.size(), 24);
  EXPECT_FALSE(s.hasMore);
  EXPECT_EQ(s.currentPage, 2);
  for (const QVariantMap& r : s.receipts) EXPECT_NE(qv::receipts::history::rowAmount(r), 999);

  // The filter works on the rows already loaded, so shownRows() changes at once without another
  // load. One cancelled and 23 completed rows make up the 24 that "all" shows again.
  s.setStatusFilter("cancelled");
  ASSERT_EQ(s.shownRows().size(), 1);
  EXPECT_EQ(s.shownRows().first().value("order_id").toString(), ids[3]);
  EXPECT_EQ(qv::receipts::history::rowBadge(s.shownRows().first()).kind, "cancelled");
  s.setStatusFilter("completed");
  EXPECT_EQ(s.shownRows().size(), 23);
  s.setStatusFilter("all");
  EXPECT_EQ(s.shownRows().size(), 24);

  // A full load starts again from the first page.
  load(s);
  EXPECT_EQ(s.receipts.size(), 20);
  EXPECT_EQ(s.currentPage, 1);

  // The bill of 999 is found when its own day is asked for, which shows that the range kept it out
  // above and not a failed payment.
  ReceiptHistoryState before({std::nullopt, QString("custom"), dayRange(day + 1)});
  load(before);
  ASSERT_EQ(before.receipts.size(), 1);
  EXPECT_DOUBLE_EQ(qv::receipts::history::rowAmount(before.receipts.first()), 999);
}

// Two loads run at the same time and the one started first finishes last. Its late answer must not
// replace the rows of the load that was asked for second.
TEST_F(HistoryOnServer, TheNewestOfOverlappingLoadsIsApplied) {
  const int day = 50;
  pay(dayAt(day, 9), 10);
  // The older load's queue run takes longer, so its answer comes last.
  int runs = 0;
  // The runner is set on the class and not on one state, so it would stay in force for later cases
  // too. It also holds a reference to the local counter, and is therefore taken out again at the
  // end, once both loads are done.
  ReceiptHistoryState::setSyncRunner([&runs]() -> QCoro::Task<> {
    // Only the first run waits. The second goes straight through, so the newer load can overtake
    // the older one.
    if (++runs == 1) {
      auto wait = qv::sleepFor(800);
      co_await std::move(wait);
    }
  });
  ReceiptHistoryState s({std::nullopt, QString("custom"), dayRange(day)});
  // The load is started and not awaited, so it is still under way when the range changes and the
  // next load begins.
  auto older = s.loadSessionAndFetch(false);
  s.customDateRange = dayRange(day + 1);  // an empty day, asked for second
  auto newer = s.loadSessionAndFetch(false);
  qvtest::await(std::move(newer), 60000);
  EXPECT_TRUE(s.receipts.isEmpty());
  // This is the step that matters: the older load now completes, and its day does hold a bill. The
  // list has to be still empty afterwards, and isLoading must be off.
  qvtest::await(std::move(older), 60000);
  ReceiptHistoryState::setSyncRunner({});
  // Both loads went through the sync runner, so the wait above did delay the first one.
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(s.receipts.isEmpty());
  EXPECT_FALSE(s.isLoading);
}

// With the server up, a cancellation goes out directly and leaves no queue entry behind.
TEST_F(HistoryOnServer, CancelReachesTheServerAtOnce) {
  const int day = 60;
  const QString orderId = pay(dayAt(day, 10), 120.5);
  ReceiptHistoryState s({std::nullopt, QString("custom"), dayRange(day)});
  load(s);
  ASSERT_EQ(s.receipts.size(), 1);
  // recordOf() turns a list row into the record that the cancellation takes. Both brand_id and
  // order_id have to be in it, for without an order id the result is NothingToCancel, as a later
  // case shows.
  const QVariantMap record = s.recordOf(s.receipts.first());
  EXPECT_EQ(record.value("brand_id").toString(), LocalServer::demoBrandId());
  EXPECT_EQ(record.value("order_id").toString(), orderId);

  const CancelOutcome out = qvtest::await(s.cancelCompletedReceipt(record, "คิดเงินผิด"), 60000);
  EXPECT_EQ(out, CancelOutcome::Sent);
  EXPECT_EQ(queued(), 0);
  // Status and reason are joined in the query, so one comparison checks both columns of the order.
  EXPECT_EQ(server->scalar("SELECT status || '/' || cancel_reason FROM orders WHERE id = ?", {orderId}).toString(),
            "cancelled/คิดเงินผิด");
  // On the server the payment row stays and is marked cancelled along with the order.
  EXPECT_EQ(server->scalar("SELECT status FROM pai_orders WHERE order_id = ?", {orderId}).toString(), "cancelled");
  // No load is called between the cancellation and this check: the row stays in the list and
  // already reads as cancelled.
  ASSERT_EQ(s.receipts.size(), 1);
  EXPECT_TRUE(qv::receipts::isCancelledRow(s.receipts.first()));
}

TEST_F(HistoryOnServer, CancelWhileTheServerIsDownIsQueuedAndSentOnceItIsBack) {
  const int day = 70;
  const QString orderId = pay(dayAt(day, 11), 80);
  ReceiptHistoryState s({std::nullopt, QString("custom"), dayRange(day)});
  load(s);
  ASSERT_EQ(s.receipts.size(), 1);
  // The record is taken while the server still runs, since the list it comes from was loaded from
  // there.
  const QVariantMap record = s.recordOf(s.receipts.first());
  // The same bill held on this device too.
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  // These local rows give the offline cancellation something to change on the device: an order,
  // one item and a payment.
  qvtest::await(db->execute("INSERT INTO orders(id, brand_id, status, created_at) VALUES(?,?,?,?)",
                            {orderId, LocalServer::demoBrandId(), "paid", iso(dayAt(day, 11))}));
  qvtest::await(
      db->execute("INSERT INTO order_items(id, order_id, product_name, quantity, price, status) "
                  "VALUES(?,?,?,?,?,?)",
                  {newId(), orderId, "ลาเต้", 1, 80, "served"}));
  qvtest::await(db->execute("INSERT INTO pai_orders(id, order_id, brand_id, total_amount) VALUES(?,?,?,?)",
                            {newId(), orderId, LocalServer::demoBrandId(), 80}));

  // From here the cancellation cannot be delivered. It has to be applied to the local rows and
  // kept as one pending entry.
  server->stop();
  const CancelOutcome out = qvtest::await(s.cancelCompletedReceipt(record, "ลูกค้ายกเลิก"), 90000);
  EXPECT_EQ(out, CancelOutcome::Queued);
  EXPECT_EQ(queued(), 1);
  const auto local = qvtest::await(db->query("SELECT status, cancel_reason FROM orders WHERE id = ?", {orderId}));
  EXPECT_EQ(local.value(0).value("status").toString(), "cancelled");
  EXPECT_EQ(local.value(0).value("cancel_reason").toString(), "ลูกค้ายกเลิก");
  EXPECT_EQ(qvtest::await(db->query("SELECT status FROM order_items WHERE order_id = ?", {orderId}))
                .value(0)
                .value("status")
                .toString(),
            "cancelled");
  // On the device the payment row is removed, whereas the server keeps its own and marks it
  // cancelled.
  EXPECT_TRUE(qvtest::await(db->query("SELECT id FROM pai_orders WHERE order_id = ?", {orderId})).isEmpty());
  const auto entry = qvtest::await(db->query("SELECT type, payload FROM sync_queue WHERE status = 'pending'"));
  ASSERT_EQ(entry.size(), 1);
  // The queue entry has the type PAYMENT although it cancels a bill; what it does is told by the
  // cancel_order action in its payload.
  EXPECT_EQ(entry.value(0).value("type").toString(), "PAYMENT");
  EXPECT_TRUE(entry.value(0).value("payload").toString().contains("cancel_order"));
  // The server's data can be read while the server is stopped, and the order there is still paid.
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {orderId}).toString(), "paid");

  ASSERT_TRUE(server->start());
  // The count is taken after the restart, so earlier posts such as the one from pay() drop out of
  // the difference.
  const int postsBefore = syncPostsInLog();
  // The first pass sends the entry and the second must find nothing to send. A cancellation sent
  // twice would make the difference 2.
  EXPECT_EQ(run(), QString());
  EXPECT_EQ(run(), QString());
  EXPECT_EQ(syncPostsInLog() - postsBefore, 1);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {orderId}).toString(), "cancelled");

  // After a fresh load the cancelled state and its reason come from the server's list.
  load(s);
  ASSERT_EQ(s.receipts.size(), 1);
  EXPECT_TRUE(qv::receipts::isCancelledRow(s.receipts.first()));
  EXPECT_EQ(s.receipts.first().value("cancel_reason").toString(), "ลูกค้ายกเลิก");
}

// Each request but the last breaks one condition, so each status code points to one check: 403 for
// a store that is not the user's, 401 for no token, and 400 for a missing store, a bad page or
// unreadable dates.
TEST_F(HistoryOnServer, TheListIsScopedToAStoreOfTheUser) {
  const QString query = "/api/receipts?start_date=2020-01-01T00:00:00.000Z&end_date=2030-01-01T00:00:00.000Z";
  const QString other = server->login(LocalServer::otherOwnerEmail(), server->passwords().other);
  EXPECT_EQ(server->get(query, other, LocalServer::demoBrandId()).status, 403);
  EXPECT_EQ(server->get(query, other).status, 400);  // no store named
  EXPECT_EQ(server->get(query, QString(), LocalServer::demoBrandId()).status, 401);
  // Pages count from 1, so page 0 is refused and not read as the first page.
  EXPECT_EQ(server->get(query + "&page=0", token, LocalServer::demoBrandId()).status, 400);
  EXPECT_EQ(server->get("/api/receipts?start_date=soon&end_date=later", token, LocalServer::demoBrandId()).status, 400);
  // The token that got 403 for the demo store works for its owner's own store, so the refusal came
  // from the choice of store and not from the login.
  const auto own = server->get(query, other, LocalServer::otherBrandId());
  ASSERT_EQ(own.status, 200) << own.body.toStdString();
  for (const QJsonValue& row : own.json.value("data").toArray())
    EXPECT_EQ(row.toObject().value("brand_id").toString(), LocalServer::otherBrandId());
}

TEST_F(HistoryOnServer, ABillWithoutIdsIsNotCancelled) {
  ReceiptHistoryState s;
  // The record names a store but no order, so there is nothing to send or to queue.
  const CancelOutcome out = qvtest::await(s.cancelCompletedReceipt({{"brand_id", "x"}}, "ซ้ำ"), 30000);
  EXPECT_EQ(out, CancelOutcome::NothingToCancel);
  EXPECT_EQ(queued(), 0);
}

TEST_F(HistoryOnServer, WithoutASessionTheLoadEndsInTheErrorState) {
  // The stored session has to be gone before the state loads, because the load is what looks for
  // it.
  ASSERT_EQ(secure("deleteAll").kind, quorvane::MethodReply::Kind::Success);
  ReceiptHistoryState s;
  // Awaited directly and not through load(), which asserts that there is no error, while here an
  // error is the expected result.
  qvtest::await(s.loadSessionAndFetch(false), 30000);
  EXPECT_FALSE(s.errorMessage.isEmpty());
  EXPECT_FALSE(s.isLoading);
}

// The demo store's four months of bills fill the days the other cases keep
// to themselves: a suite, and so a server, of its own.
class DemoBillsOnServer : public HistoryOnServer {};

TEST_F(DemoBillsOnServer, DemoBillsSpanDaysPaidAndCancelled) {
  QProcess p;
  // The admin command runs as a process of its own on the data directory of this fixture's server,
  // so its bills show up in the lists that server returns.
  p.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server->dataDir(), "admin", "demo-bills"});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  ReceiptHistoryState s({std::nullopt, QString("last7days"), std::nullopt});
  // The first page is loaded here and the loop below goes on until hasMore is false, so the counts
  // cover the whole period and not just 20 rows.
  load(s);
  while (s.hasMore) load(s, true);
  QSet<QDate> days;
  int cancelled = 0;
  for (const QVariantMap& r : s.receipts) {
    // The stored UTC time is turned to local time before the date is taken; otherwise a bill near
    // midnight could count for the neighbouring day.
    days << QDateTime::fromString(r.value("created_at").toString(), Qt::ISODateWithMs).toLocalTime().date();
    if (qv::receipts::isCancelledRow(r)) ++cancelled;
  }
  EXPECT_GE(days.size(), 3);
  EXPECT_GE(cancelled, 3);
  EXPECT_GE(s.receipts.size(), 20);
  // A second run writes nothing more.
  QProcess again;
  again.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server->dataDir(), "admin", "demo-bills"});
  ASSERT_TRUE(again.waitForFinished(30000));
  // The output begins with the number of bills written, which is 0 when they are there already.
  EXPECT_TRUE(again.readAllStandardOutput().startsWith("0 "));
}

}  // namespace
