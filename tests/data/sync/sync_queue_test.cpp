// The sync worker against the local server: queue handling, back-off,
// single flight, corrupt rows, retry state, clean-up per store and type,
// payload repair and auto-sync.
#include <QJsonArray>
#include <QPair>
#include <functional>

#include "net/api_service.h"
#include "sync_fixture.h"

using namespace synctest;
using qv::SyncManager;

namespace {

using Progress = QList<QPair<int, int>>;

// A "PAYMENT" row the server refuses (400: it has no payment row).
QString refusedPayment() {
  // The brand is brand(), the store whose rows the worker sends here; a row naming another store
  // would be skipped and the run would report no failure at all.
  return json({{"newOrderData", QVariantMap{{"id", uuid()}, {"brand_id", brand()}, {"status", "paid"}}}});
}

// Reads the state back from the preference store, not from the worker's memory, so a test can
// compare the two. Text that does not parse also gives an empty object, so isEmpty() alone does
// not prove that the key exists.
QJsonObject retryState() {
  return QJsonDocument::fromJson(
             qv::PreferenceStore::instance().getString(SyncManager::kRetryStateKey).value_or("").toUtf8())
      .object();
}

}  // namespace

// Starts with retry entries for rows 5 and 6 while the queue holds no rows. A run that finds
// nothing to send must still drop such leftovers, both in memory and in the preference store.
TEST_F(SyncTest, EmptyQueueClearsStaleRetryStateAndReportsZero) {
  // One entry has a retry time and the other has none, so the clean-up is checked for both shapes.
  qv::PreferenceStore::instance().setString(
      SyncManager::kRetryStateKey,
      R"({"5":{"attempts":2,"next_retry_at":"2030-01-01T00:00:00.000Z"},"6":{"attempts":1}})");
  Progress seen;
  EXPECT_EQ(run([&](int d, int t) { seen.append({d, t}); }), "");
  // One call with 0 of 0: a progress display hears from the run even when there is nothing to
  // send.
  EXPECT_EQ(seen, (Progress{{0, 0}}));
  EXPECT_EQ(SyncManager::failedAttempts(5), 0);
  EXPECT_TRUE(retryState().isEmpty());
  // The state is emptied, but its key stays in the store.
  EXPECT_TRUE(qv::PreferenceStore::instance().contains(SyncManager::kRetryStateKey));
  EXPECT_FALSE(SyncManager::isSyncingNotifier().isSet());
}

// Walks the whole back-off schedule. Each pass fails once, compares the wait in memory with the
// persisted copy, shows that nothing is sent one second early, then moves on to the due time for
// the next pass. Pass 2, for example, fails at 30 s, expects its next try at 90 s, finds the row
// still waiting at 89 s and ends at 90 s.
TEST_F(SyncTest, RefusalsBackOffThirtySixtyThreeHundredEightyThenSixHundredAndManualRunIgnoresIt) {
  const qint64 id = queueRow("PAYMENT", refusedPayment());
  const qint64 waits[] = {30, 60, 180, 600, 600};
  for (int attempt = 1; attempt <= 5; ++attempt) {
    // Taken before the run, yet compared for an exact number of seconds: test time is moved by
    // clock.advance(), so the real time spent on the request does not show up in the wait.
    const QDateTime before = qv::nowUtc();
    EXPECT_EQ(run(), "Sync failed for 1 item(s)") << attempt;
    EXPECT_EQ(SyncManager::failedAttempts(id), attempt);
    // Failure n uses entry n - 1, so the fifth failure checks that the wait stays at 600 s instead
    // of growing further.
    EXPECT_EQ(before.secsTo(SyncManager::nextRetryAt(id)), waits[attempt - 1]) << attempt;
    // Persisted as it is held.
    const QJsonObject entry = retryState().value(QString::number(id)).toObject();
    EXPECT_EQ(entry.value("attempts").toInt(), attempt);
    // Both sides are compared with milliseconds; saving the time in whole seconds would break the
    // equality.
    EXPECT_EQ(QDateTime::fromString(entry.value("next_retry_at").toString(), Qt::ISODateWithMs),
              SyncManager::nextRetryAt(id));
    // An automatic run one second before the time does not send it.
    clock.advance((waits[attempt - 1] - 1) * 1000);
    // A waiting row is not a failure, so the run succeeds with an empty error. The unchanged
    // attempt count on the next line is what shows that nothing was sent.
    EXPECT_EQ(run(), "");
    EXPECT_EQ(SyncManager::failedAttempts(id), attempt);
    // This lands exactly on the retry time, and the next run has to send the row, so a retry time
    // equal to now must count as due.
    clock.advance(1000);
  }
  // A manual run sends it at once, whatever its retry time.
  EXPECT_EQ(run(), "Sync failed for 1 item(s)");
  // The loop ended on the fifth retry time, so the row was due anyway. This sixth failure starts a
  // new wait, which is the one the next run has to ignore.
  EXPECT_EQ(SyncManager::failedAttempts(id), 6);
  // No time passes between the sixth and the seventh attempt. The row can be sent here because the
  // callback makes this a manual run.
  Progress seen;
  EXPECT_EQ(run([&](int d, int t) { seen.append({d, t}); }), "Sync failed for 1 item(s)");
  EXPECT_EQ(SyncManager::failedAttempts(id), 7);
  // The refused row moves the count from 0 to 1 as well: progress counts rows handled, not rows
  // accepted.
  EXPECT_EQ(seen, (Progress{{0, 1}, {1, 1}}));
  // Seven refusals neither remove the row nor mark it failed; a refused sale stays in the queue
  // for a later try.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue WHERE status = 'pending'"), 1);
}

// Two managers share one run, since the run state belongs to the class and not to an object. The
// second caller passes a callback, but as it joins an automatic run it must not turn that run into
// a manual one.
TEST_F(SyncTest, CallerThatJoinsARunningRunGetsNoProgressAndKeepsTheBackOff) {
  const qint64 waiting = queueRow("PAYMENT", refusedPayment());
  EXPECT_EQ(run(), "Sync failed for 1 item(s)");  // now waits 30 s
  // A second row without back-off gives the shared run something to send, so the test can tell a
  // run that skipped the waiting row from one that did nothing.
  const Payment p = payment();
  savePayment(p);

  SyncManager first(qv::DatabaseHelper::instance());
  SyncManager second(qv::DatabaseHelper::instance());
  Progress joined;
  // The run begins in the call itself, before anything awaits the task. That is why isRunActive()
  // can be checked on the next line and why the second call is certain to find a run to join.
  auto automatic = first.runSyncWorker();
  EXPECT_TRUE(SyncManager::isRunActive());
  auto manual = second.runSyncWorker([&](int d, int t) { joined.append({d, t}); });
  // Both tasks are awaited: the joining caller has to be released when the shared run ends, and
  // its callback refers to a local of this test.
  qvtest::await(std::move(automatic));
  qvtest::await(std::move(manual));
  EXPECT_TRUE(joined.isEmpty());
  EXPECT_EQ(SyncManager::failedAttempts(waiting), 1);  // not sent: the back-off held
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  EXPECT_FALSE(SyncManager::isRunActive());
}

// Three kinds of bad row go through one run. Text that cannot be parsed and a type the worker does
// not know are given up as "failed", while a valid JSON list under a known type is treated like a
// refused upload and gets a back-off.
TEST_F(SyncTest, PayloadThatIsNotJsonIsMarkedFailedWhileAJsonListIsRetried) {
  const qint64 broken = queueRow("PAYMENT", "{\"newOrderData\": ");
  // The payload is well formed and names the store, so the type is the one reason left for giving
  // this row up.
  const qint64 unknownType = queueRow("REFUND", json({{"brandId", brand()}}));
  const qint64 list = queueRow("PAYMENT", "[1, 2]");
  // Before the run the three rows are all pending and counted, even the one whose text is too
  // broken to name a store.
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 3);
  // The error counts the rows that failed in this run, whether they are given up or kept for a
  // retry.
  EXPECT_EQ(run(), "Sync failed for 3 item(s)");
  const auto status = [&](qint64 id) {
    return local("SELECT status FROM sync_queue WHERE id = ?", {id}).value(0).value("status").toString();
  };
  EXPECT_EQ(status(broken), "failed");
  EXPECT_EQ(status(unknownType), "failed");
  EXPECT_EQ(status(list), "pending");
  EXPECT_EQ(SyncManager::failedAttempts(broken), 0);  // no retry state for a failed row
  EXPECT_EQ(SyncManager::failedAttempts(list), 1);
  // The run has updated the published count by itself; the next line counts again from the
  // database and has to agree.
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 1);
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 1);
  // The failed rows are never sent again; the list keeps its back-off.
  clock.advance(31000);
  // One failure and not three: a manual run ignores the back-off but still passes over rows marked
  // "failed".
  EXPECT_EQ(manualRun(), "Sync failed for 1 item(s)");
  EXPECT_EQ(SyncManager::failedAttempts(list), 2);
  EXPECT_EQ(status(broken), "failed");
}

// Damaged retry entries are judged one by one, so a bad entry does not cost the others their
// state. Rows 7 and 8 end up due and are refused; rows 9 and 10 keep their later time and are not
// sent, which gives two failures.
TEST_F(SyncTest, BadEntriesInThePersistedRetryStateAreSkipped) {
  const QDateTime later = qv::nowUtc().addSecs(3600);
  // The rows get fixed ids so that they match the keys written below. "abc" is not a number and
  // can belong to no row.
  for (qint64 id : {7, 8, 9, 10}) queueRow("PAYMENT", refusedPayment(), id);
  // Row 9 has its attempts as the text "4", which must be read as the number 4. Row 10 has a time
  // but zero attempts, and the time alone must hold it back.
  qv::PreferenceStore::instance().setString(
      SyncManager::kRetryStateKey,
      json({{"abc", QVariantMap{{"attempts", 3}}},
            {"7", "not an object"},
            {"8", QVariantMap{{"attempts", 2}, {"next_retry_at", "not a time"}}},
            {"9", QVariantMap{{"attempts", "4"}, {"next_retry_at", later.toString(Qt::ISODateWithMs)}}},
            {"10", QVariantMap{{"attempts", 0}, {"next_retry_at", later.toString(Qt::ISODateWithMs)}}}}));
  EXPECT_EQ(run(), "Sync failed for 2 item(s)");
  EXPECT_EQ(SyncManager::failedAttempts(7), 1);   // entry ignored: a first failure
  EXPECT_EQ(SyncManager::failedAttempts(8), 3);   // attempts kept, no time: sent
  EXPECT_EQ(SyncManager::failedAttempts(9), 4);   // waiting: not sent
  EXPECT_EQ(SyncManager::failedAttempts(10), 0);  // only a time
  EXPECT_EQ(SyncManager::nextRetryAt(9), later);
  // The two attempts read from the entry plus this failure make three, so the third wait of 180 s
  // applies and not the first of 30 s.
  EXPECT_EQ(qv::nowUtc().secsTo(SyncManager::nextRetryAt(8)), 180);
  const QJsonObject saved = retryState();
  // The run writes the state back, and the entry that could not be read as a row id is gone from
  // it.
  EXPECT_FALSE(saved.contains("abc"));
  // The default of -1 tells a stored zero from a missing value.
  EXPECT_EQ(saved.value("10").toObject().value("attempts").toInt(-1), 0);
}

// An accepted bill must take with it what belongs to it locally: its own order, the table orders
// it was paid from, their items and its payment. An order the bill does not name has to survive.
TEST_F(SyncTest, AcceptedTableBillRemovesThePaidOrderItsSourceOrdersItemsAndPayments) {
  // Two table orders parked on this device, then paid together.
  QStringList sources;
  // Each parked order gets one item, so leftovers of a source order would show up in the
  // order_items count below.
  for (int i = 0; i < 2; ++i) {
    const QString id = uuid();
    sources << id;
    qvtest::await(db()->insertOrReplace(
        "orders",
        {{"id", id}, {"brand_id", brand()}, {"status", "pending"}, {"type", "table"}, {"table_label", "A1"}}));
    qvtest::await(db()->insertOrReplace("order_items", {{"id", uuid()}, {"order_id", id}, {"product_id", "p"}}));
  }
  const QString other = uuid();  // another table's order stays
  qvtest::await(db()->insertOrReplace("orders", {{"id", other}, {"brand_id", brand()}, {"status", "pending"}}));
  const Payment p = payment(brand(), sources);
  savePayment(p);
  // Three paid orders: the bill's own and its two sources, which saving the payment has also
  // marked paid. The other order is still pending.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders WHERE status = 'paid'"), 3);

  // The success counter can carry over from earlier runs, so the test compares the difference and
  // not the value.
  const int successesBefore = SyncManager::syncSuccessEventNotifier().value();
  EXPECT_EQ(manualRun(), "");
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 0);
  // The whole table is counted, so items of the bill and of both source orders must be gone.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM order_items"), 0);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM pai_orders"), 0);
  const auto left = local("SELECT id FROM orders");
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.value(0).value("id").toString(), other);
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  // One accepted row raises the counter by exactly one; listeners such as the status dialog reload
  // on this event.
  EXPECT_EQ(SyncManager::syncSuccessEventNotifier().value(), successesBefore + 1);
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 0);
}

// Unlike a payment, a saved table order is still open after the upload. Deleting its local order
// and items, as is done for a paid bill, would take an unpaid table off this device.
TEST_F(SyncTest, AcceptedSaveTableOrderRemovesOnlyItsQueueRow) {
  // The server's own id for table A1 is looked up, so that the uploaded order points at a table
  // that exists there.
  const QString table =
      server->scalar("SELECT id FROM tables WHERE brand_id = ? AND label = 'A1'", {brand()}).toString();
  const QString orderId = uuid(), itemId = uuid();
  const QVariantMap order{{"id", orderId},
                          {"brand_id", brand()},
                          {"table_id", table},
                          {"table_label", "A1"},
                          {"channel", "pos"},
                          {"status", "pending"},
                          {"total_price", 55},
                          {"type", "table"},
                          {"created_at", "2026-01-05T03:00:00.000Z"},
                          {"updated_at", "2026-01-05T03:00:00.000Z"}};
  const QVariantMap item{{"id", itemId}, {"order_id", orderId}, {"product_id", "p1"}, {"quantity", 1}, {"price", 55}};
  // The local rows are inserted by hand from the same maps that go into the payload, so one item
  // id can be looked for on both sides afterwards.
  qvtest::await(db()->insertOrReplace("orders", order));
  qvtest::await(db()->insertOrReplace("order_items", item));
  qvtest::await(SyncManager::addToQueue("SAVE_TABLE_ORDER", {{"action", "save_table_order"},
                                                             {"fcm_token", QVariant()},
                                                             {"orderData", order},
                                                             {"itemsToSave", QVariantList{item}}}));
  // addToQueue started a run; wait for it.
  ASSERT_TRUE(qvtest::waitUntil([&] { return localCount("SELECT COUNT(*) FROM sync_queue") == 0; }, 30000));
  // Checked after the queue row has gone, so these rows have outlived the clean-up.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders WHERE id = ?", {orderId}), 1);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM order_items WHERE id = ?", {itemId}), 1);
  // The item on the server shows that the queue row was removed because the upload was accepted.
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM order_items WHERE id = ?", {itemId}), 1);
}

// The queue holds two rows of another store and one of the current store. Counting, listing and
// sending must each pick out the same single row.
TEST_F(SyncTest, RowOfAnotherStoreIsNeitherSentNorCountedNorListed) {
  const QString theirs = qvtest::LocalServer::otherBrandId();
  const Payment other = payment(theirs);
  savePayment(other);
  // A parked table order names its store inside "orderData" only.
  queueRow("SAVE_TABLE_ORDER",
           json({{"action", "save_table_order"}, {"orderData", QVariantMap{{"id", uuid()}, {"brand_id", theirs}}}}));
  const Payment mine = payment();
  savePayment(mine);
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 1);
  const auto details = qvtest::await(SyncManager::getPendingSyncDetails());
  ASSERT_EQ(details.size(), 1);
  EXPECT_EQ(details.first().orderId, mine.orderId);

  // The skipped rows do not make the run fail, so the error is empty although two rows are still
  // pending.
  EXPECT_EQ(manualRun(), "");
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue WHERE status = 'pending'"), 2);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders WHERE id = ?", {other.orderId}), 1);
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {other.payId}), 0);
  // The published count is zero with two pending rows in the table, since it covers the current
  // store alone.
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 0);
}

// Lists a full table bill, a cancellation that carries little more than an order id, and a row
// that is no JSON. The first shows the values being read, the second the defaults for missing
// ones.
TEST_F(SyncTest, PendingDetailsReadTheBills) {
  Payment table = payment(brand(), {uuid()}, 3);
  // Set to something other than CASH, so that a value read from the payload differs from the
  // default seen in the second entry.
  table.payment["payment_method"] = "PROMPTPAY";
  savePayment(table);
  queueRow("PAYMENT", json({{"action", "cancel_order"}, {"orderId", "ab12"}, {"brandId", brand()}}));
  queueRow("PAYMENT", "not json");
  const auto details = qvtest::await(SyncManager::getPendingSyncDetails());
  ASSERT_EQ(details.size(), 2);
  EXPECT_EQ(details[0].orderId, table.orderId);
  // The three items cost 55, 65 and 75, which makes 195.
  EXPECT_DOUBLE_EQ(details[0].amount, 55 + 65 + 75);
  EXPECT_EQ(details[0].tableLabel, "A1");
  EXPECT_EQ(details[0].paymentMethod, "PROMPTPAY");
  EXPECT_EQ(details[0].itemCount, 3);
  EXPECT_EQ(details[0].createdAt, QDateTime::fromString("2026-01-05T03:00:00.000Z", Qt::ISODateWithMs).toLocalTime());
  // Two QDateTime values are equal when they mean the same instant, even in different zones, so
  // the comparison above would also pass for a UTC time. This check makes sure that the time is
  // local and can be shown as it is.
  EXPECT_EQ(details[0].createdAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(details[1].orderId, "ab12");
  // The cancellation has no amount, table, method or items, so the entry falls back to 0,
  // "Walk-in", CASH and one item.
  EXPECT_EQ(details[1].amount, 0);
  EXPECT_EQ(details[1].tableLabel, "Walk-in");
  EXPECT_EQ(details[1].paymentMethod, "CASH");
  EXPECT_EQ(details[1].itemCount, 1);
  // The unreadable row is counted, not listed.
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 3);
}

// Sets rows to "done" by hand, without an upload, and expects the same local clean-up as after an
// accepted one.
TEST_F(SyncTest, CleanupCompletedQueueRemovesDoneRowsWithTheirOrders) {
  const Payment p = payment();
  savePayment(p);
  qvtest::await(db()->execute("UPDATE sync_queue SET status = 'done'"));
  // A list instead of an object names no order. The clean-up must still delete this row and not
  // stop at it.
  queueRow("CANCEL_ORDER_ITEM", "[]");
  qvtest::await(db()->execute("UPDATE sync_queue SET status = 'done' WHERE payload = '[]'"));
  qv::SyncManager manager(qv::DatabaseHelper::instance());
  qvtest::await(manager.cleanupCompletedQueue());
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM order_items"), 0);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM pai_orders"), 0);
}

// When the clean-up after an accepted upload fails, the row is marked "done"
// and never sent again; the clean-up of completed rows removes it later.
TEST_F(SyncTest, AcceptedRowWhoseCleanUpFailsIsMarkedDoneAndNotSentAgain) {
  const Payment p = payment();
  savePayment(p);
  // A trigger makes the local delete of the order fail.
  qvtest::await(db()->execute(
      "CREATE TRIGGER keep_orders BEFORE DELETE ON orders BEGIN SELECT RAISE(ABORT, 'locked by test'); END"));
  // The upload itself was accepted, so a failed local delete is not reported as a sync failure.
  EXPECT_EQ(manualRun(), "");
  EXPECT_EQ(local("SELECT status FROM sync_queue").value(0).value("status").toString(), "done");
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 0);
  // A manual run ignores back-off, so it is the "done" status that keeps the row from being sent a
  // second time.
  EXPECT_EQ(manualRun(), "");
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  // The trigger has to go first; with it in place the clean-up below would meet the same abort.
  qvtest::await(db()->execute("DROP TRIGGER keep_orders"));
  qv::SyncManager manager(qv::DatabaseHelper::instance());
  qvtest::await(manager.cleanupCompletedQueue());
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders"), 0);
}

// One input for repairPayload() with the product id expected afterwards. The item goes into
// "itemsToSave" and the cart lines into the "syncPayload" beside it.
struct RepairCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  QJsonObject item;
  QJsonArray cart;
  QString productId;
};

// Needs no SyncTest fixture: repairPayload() is static and is given nothing but a JSON object,
// which it changes in place.
class RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, FillsTheProductIdAndCleansTheItem) {
  const RepairCase& c = GetParam();
  QJsonObject p{{"itemsToSave", QJsonArray{c.item}}, {"syncPayload", QJsonObject{{"cartItems", c.cart}}}};
  SyncManager::repairPayload(p);
  const QJsonObject item = p.value("itemsToSave").toArray().first().toObject();
  EXPECT_EQ(item.value("product_id").toVariant().toString(), c.productId);
  EXPECT_FALSE(item.contains("updated_at"));
  // Checks something just for ByOrderItemId, whose topping comes without a group; the other cases
  // have no toppings and skip the loop.
  for (const QJsonValue& t : item.value("toppings_snapshot").toArray())
    EXPECT_FALSE(t.toObject().value("group_name").toString().isEmpty());
}

// The cases follow the sources of a product id. "topping:abc" loses its prefix and gives "abc". A
// product id of two spaces counts as missing, so item i1 takes "prod-9" from the cart line whose
// order_item_id is i1. Item i2 has no matching line and falls back to its own id. Item i3 keeps
// "p3" although a cart line has the id i3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairTest,
    ::testing::Values(RepairCase{.name = "ToppingChoiceId",
                                 .item = {{"id", "topping:abc"}, {"updated_at", "x"}},
                                 .cart = {QJsonObject{{"id", "topping:abc"}}},
                                 .productId = "abc"},
                      RepairCase{
                          .name = "ByOrderItemId",
                          .item = {{"id", "i1"},
                                   {"product_id", "  "},
                                   {"toppings_snapshot", QJsonArray{QJsonObject{{"name", "ไข่มุก"}}}}},
                          .cart = {QJsonObject{{"id", "x"}}, QJsonObject{{"id", "prod-9"}, {"order_item_id", "i1"}}},
                          .productId = "prod-9"},
                      RepairCase{.name = "NoLineTakesOwnId",
                                 .item = {{"id", "i2"}},
                                 .cart = {QJsonObject{{"id", "other"}}},
                                 .productId = "i2"},
                      RepairCase{.name = "KeptWhenPresent",
                                 .item = {{"id", "i3"}, {"product_id", "p3"}},
                                 .cart = {QJsonObject{{"id", "i3"}}},
                                 .productId = "p3"}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// Covers the places the cases above leave out: items under the key "items" and toppings on the
// cart lines themselves. The second half checks how a payload's store is found.
TEST(SyncRepairTest, ItemsAndCartLinesGetTheirToppingGroupAndShopComesFromTheFirstKey) {
  QJsonObject p{
      {"items", QJsonArray{QJsonObject{{"id", "a"}, {"updated_at", "t"}}}},
      {"syncPayload",
       QJsonObject{{"cartItems",
                    QJsonArray{QJsonObject{{"toppings_snapshot", QJsonArray{QJsonObject{{"name", "x"}},
                                                                            QJsonObject{{"group_name", "ขนาด"}}}}}}}}}};
  SyncManager::repairPayload(p);
  EXPECT_FALSE(p["items"].toArray()[0].toObject().contains("updated_at"));
  const QJsonArray t = p["syncPayload"].toObject()["cartItems"].toArray()[0].toObject()["toppings_snapshot"].toArray();
  // A topping without a group gets the default group name, while the one after it keeps the group
  // it has.
  EXPECT_EQ(t[0].toObject()["group_name"].toString(), "เพิ่มเติม");
  EXPECT_EQ(t[1].toObject()["group_name"].toString(), "ขนาด");

  // A null value does not count as a store, so the search goes on to "brand_id".
  EXPECT_EQ(SyncManager::shopOfPayload({{"brandId", QJsonValue::Null}, {"brand_id", "b2"}}), "b2");
  // A store id given as a number comes back as text.
  EXPECT_EQ(SyncManager::shopOfPayload({{"paiOrderData", QJsonObject{{"brand_id", 12}}}}), "12");
  EXPECT_EQ(SyncManager::shopOfPayload({{"brandId", ""}, {"brand_id", "b2"}}), "");
  EXPECT_EQ(SyncManager::shopOfPayload({{"orderData", QJsonObject{{"brand_id", "b3"}}}}), "b3");
  // QJsonObject sorts its keys and would put "orderData" first, so "b4" shows that the lookup has
  // its own fixed order, with "syncPayload" before "orderData".
  EXPECT_EQ(SyncManager::shopOfPayload(
                {{"syncPayload", QJsonObject{{"brandId", "b4"}}}, {"orderData", QJsonObject{{"brand_id", "b3"}}}}),
            "b4");
}

TEST_F(SyncTest, StartingAutoSyncTwiceMakesOneTimerAndOneSubscription) {
  auto& m = quorvane::Messenger::instance();
  // Other parts may be subscribed to the channel already, so the checks are relative to this
  // number.
  const int before = m.listenerCount(SyncManager::kConnectivityChannel);
  SyncManager::startGlobalAutoSync();
  SyncManager::startGlobalAutoSync();
  EXPECT_TRUE(SyncManager::hasAutoSyncTimer());
  EXPECT_EQ(m.listenerCount(SyncManager::kConnectivityChannel), before + 1);
  EXPECT_EQ(clock.pendingCount(), 1);  // one 30 s timer
  SyncManager::stopGlobalAutoSync();
  EXPECT_FALSE(SyncManager::hasAutoSyncTimer());
  EXPECT_EQ(m.listenerCount(SyncManager::kConnectivityChannel), before);
  // Starting after a stop must subscribe again; a flag left over from the first start would make
  // this call do nothing.
  SyncManager::startGlobalAutoSync();
  EXPECT_TRUE(SyncManager::isAutoSyncStarted());
  EXPECT_EQ(m.listenerCount(SyncManager::kConnectivityChannel), before + 1);
}

// Goes through the triggers in turn: the start itself, a connection coming back, a change of
// connection and the timer. Before a new trigger the earlier run is waited out, so that an active
// run can be put down to that trigger.
TEST_F(SyncTest, ConnectivityReturningAndTheThirtySecondTimerStartRuns) {
  int flushes = 0;
  // Counts the flush calls apart from the sync runs, since a mobile connection must start the one
  // and not the other.
  SyncManager::setWifiFlushHook([&flushes]() -> QCoro::Task<> {
    ++flushes;
    co_return;
  });
  SyncManager::startGlobalAutoSync();
  ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));
  EXPECT_EQ(flushes, 1);  // once at start

  const Payment p = payment();
  savePayment(p);
  auto& m = quorvane::Messenger::instance();
  m.publishEvent(SyncManager::kConnectivityChannel, QVariantList{"none"});
  EXPECT_FALSE(SyncManager::isRunActive());
  m.publishEvent(SyncManager::kConnectivityChannel, QVariantList{"mobile"});
  // Checked straight after publishing, so the event handler has to start the run before
  // publishEvent() returns.
  EXPECT_TRUE(SyncManager::isRunActive());
  EXPECT_EQ(flushes, 1);  // not on a mobile connection
  ASSERT_TRUE(qvtest::waitUntil([&] { return localCount("SELECT COUNT(*) FROM sync_queue") == 0; }, 30000));
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  m.publishEvent(SyncManager::kConnectivityChannel, QVariantList{"ethernet"});
  // A wired connection flushes like wifi does, and it needs no "none" event before it.
  EXPECT_EQ(flushes, 2);
  ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));

  const Payment q = payment();
  savePayment(q);
  // Test time has stood still since the start, so 29 s fall just short of the 30 s timer and one
  // more second reaches it.
  clock.advance(29000);
  // Saving the payment has not started a run either, so the one seen after the next second comes
  // from the timer.
  EXPECT_FALSE(SyncManager::isRunActive());
  clock.advance(1000);
  EXPECT_TRUE(SyncManager::isRunActive());
  ASSERT_TRUE(qvtest::waitUntil([&] { return localCount("SELECT COUNT(*) FROM sync_queue") == 0; }, 30000));
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {q.payId}), 1);
}

// A server that went away and came back: a sale queued meanwhile has failed
// until its next try is 600 s away. The way back, seen by a request that gets
// an answer again or by the connectivity stream leaving "none", sends it at
// once instead of when its back-off ends.
TEST_F(SyncTest, TheWayBackToTheServerSendsTheQueueAtOnce) {
  auto& m = quorvane::Messenger::instance();
  const struct {
    const char* name;
    std::function<void()> wayBack;
  } cases[] = {
      {.name = "a request answered",
       .wayBack =
           [] { EXPECT_EQ(qvtest::await(qv::ApiService::getAuth(qv::ApiService::appVersion())).statusCode, 200); }},
      {.name = "connectivity back",
       .wayBack =
           [&m] {
             // The channel must first say "none": it is the change away from it that counts as the
             // way back.
             m.publishEvent(SyncManager::kConnectivityChannel, QVariantList{"none"});
             m.publishEvent(SyncManager::kConnectivityChannel, QVariantList{"wifi"});
           }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SyncManager::startGlobalAutoSync();
    // The run made at the start has to end while the server is still up, otherwise stopping the
    // server would cut into it.
    ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));
    server->stop();
    const Payment p = payment();
    savePayment(p);
    // The newest row is the payment just saved; its id is needed to ask for its retry time.
    const qint64 id = local("SELECT MAX(id) AS id FROM sync_queue").value(0).value("id").toLongLong();
    // Manual runs ignore the back-off, so four failures reach the 600 s step without moving the
    // clock.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(manualRun(), "Sync failed for 1 item(s)");
    ASSERT_EQ(qv::nowUtc().secsTo(SyncManager::nextRetryAt(id)), 600);
    ASSERT_TRUE(server->start());
    c.wayBack();
    // Time is not advanced after the failures, so neither the end of the back-off nor the 30 s
    // timer can have sent the row.
    EXPECT_TRUE(qvtest::waitUntil([&] { return localCount("SELECT COUNT(*) FROM sync_queue") == 0; }, 20000));
    EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
    ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));
    // Ends the subscription and the timer, so that the next case begins with a start of its own.
    SyncManager::stopGlobalAutoSync();
  }
}

// Follows a sale from the save to the server without a run started by the test: the save hands
// over to the worker.
TEST_F(SyncTest, SavedPaymentStartsTheWorker) {
  qv::PaymentRepository::setSyncHandOff(nullptr);  // the real hand-off
  const Payment p = payment();
  savePayment(p);
  EXPECT_TRUE(SyncManager::isRunActive());
  ASSERT_TRUE(qvtest::waitUntil([&] { return localCount("SELECT COUNT(*) FROM sync_queue") == 0; }, 30000));
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  // Read without a further wait, so the local orders must be gone no later than the queue row.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM orders"), 0);
}

namespace {

// The published count has to rise as soon as a payment is saved, not when the worker gets round to
// counting. A payment for another shop must leave it alone.
TEST_F(SyncTest, SavedPaymentIsCountedWithoutReadingTheQueue) {
  qv::PaymentRepository::setSyncHandOff(nullptr);  // the real hand-off
  // Rows of another shop: never sent, never counted.
  for (int i = 0; i < 3; ++i) queueRow("PAYMENT", json({{"brandId", "another-shop"}}));
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 0);
  QList<int> published;
  // Declared after the list, so it is destroyed first and its connection ends before the list goes
  // away.
  QObject watcher;
  QObject::connect(&SyncManager::pendingCountNotifier(), &qv::SyncNotifier::changed, &watcher,
                   [&published](int v) { published << v; });

  const Payment p = payment();
  savePayment(p);
  // Counted as the save returned, before the worker has read anything.
  ASSERT_FALSE(published.isEmpty());
  EXPECT_EQ(published.first(), 1);
  // The worker then sends it and counts again.
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return localCount("SELECT COUNT(*) FROM orders WHERE id = ?", {p.orderId}) == 0; }, 30000));
  // The order disappears before the run is over, and the final count belongs to the run, so the
  // test waits for both.
  ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));
  EXPECT_EQ(serverCount("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {p.payId}), 1);
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 0);

  // A payment of another shop is not the current shop's to count.
  published.clear();
  savePayment(payment("another-shop"));
  ASSERT_TRUE(qvtest::waitUntil([] { return !SyncManager::isRunActive(); }, 30000));
  // The streamed value is evaluated only when the check fails, so first() is not called on the
  // empty list.
  EXPECT_TRUE(published.isEmpty()) << published.first();
  EXPECT_EQ(SyncManager::pendingCountNotifier().value(), 0);
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 0);
  // The three rows from the beginning and the last payment; the current shop's own row has been
  // sent and removed.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM sync_queue"), 4);
}

}  // namespace
