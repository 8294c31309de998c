// Adding to the walk-in bill, its draft in the database across a killed
// process, and cancelling its lines.
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cart/bill_totals.h"
#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "data/database_helper.h"
#include "support/test_support.h"

using namespace qv::cart;

namespace {

// The tea has a barcode and the coffee has none. Their prices give the sums the tests expect: two
// teas and one coffee are 2 x 45 + 50 = 140.
const QVariantMap kIcedTea{{"id", "p-1"}, {"name", "ชาเย็น"}, {"price", 45.0}, {"barcode", "8850"}};
const QVariantMap kCoffee{{"id", "p-2"}, {"name", "กาแฟ"}, {"price", 50.0}};

// Prices with the "normal" type and an empty third argument, at the current time. The tests below
// therefore count on the product's own price coming out.
QVariantMap priceOf(const QVariantMap& p) { return calculatePrice(p, "normal", {}, QDateTime::currentDateTime()); }

// BillInput holds a pointer to the bill's lines, not a copy, so it must not outlive the bill. Here
// it ends with the call.
double rawOf(const WalkInBill& bill) {
  BillInput in;
  in.cartLines = &bill.cartLines;
  return rawTotal(in);
}

TEST(WalkInAdd, ThreeTapsGiveOneLineOfThree) {
  WalkInBill bill;
  AddResult last;
  // Only the last result is kept, so the checks below read the merged line's state: index 0 and
  // the running quantity 3, not the 1 just added.
  for (int i = 0; i < 3; ++i) last = addProductToWalkIn(bill, kIcedTea, priceOf(kIcedTea));
  ASSERT_EQ(bill.cartLines.size(), 1);
  EXPECT_EQ(bill.cartLines[0]["qty"].toLongLong(), 3);
  EXPECT_EQ(last.index, 0);
  EXPECT_EQ(last.quantity, 3);
  EXPECT_EQ(last.orderItemId, bill.cartLines[0]["order_item_id"].toString());
  // This must be an ASSERT, because the next line dereferences the optional and an empty one would
  // be undefined behaviour.
  ASSERT_TRUE(bill.walkInDraftOrderId);
  EXPECT_EQ(bill.cartLines[0]["order_id"], *bill.walkInDraftOrderId);
  EXPECT_EQ(bill.cartLines[0]["barcode"], "8850");
}

TEST(WalkInAdd, CustomisedLinesAreNotMerged) {
  // Each entry alters one key that makes a line differ from the plain product. Toppings appear
  // twice, since a snapshot can be held as a list or as JSON text, and both forms must block the
  // merge.
  const struct {
    const char* key;
    QVariant value;
  } changes[] = {{.key = "note", .value = "หวานน้อย"},
                 {.key = "variant", .value = "special"},
                 {.key = "toppings_snapshot", .value = QVariantList{QVariantMap{{"topping_id", "t"}, {"qty", 1}}}},
                 {.key = "toppings_snapshot", .value = R"([{"topping_id":"t"}])"}};
  for (const auto& change : changes) {
    WalkInBill bill;
    addProductToWalkIn(bill, kIcedTea, priceOf(kIcedTea));
    // The change goes into the stored line after the first add, and the product passed next is the
    // same plain one. The merge decision must therefore look at the line's own fields and not just
    // compare product ids.
    bill.cartLines[0].insert(change.key, change.value);
    const AddResult r = addProductToWalkIn(bill, kIcedTea, priceOf(kIcedTea));
    ASSERT_EQ(bill.cartLines.size(), 2) << change.key;
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(bill.cartLines[0]["qty"].toLongLong(), 1);
    EXPECT_NE(bill.cartLines[0]["order_item_id"], bill.cartLines[1]["order_item_id"]);
  }
}

TEST(WalkInCancel, IndexesFilteredDedupedHighestFirst) {
  WalkInBill bill;
  for (const QVariantMap& p : {kIcedTea, kCoffee, QVariantMap{{"id", "p-3"}, {"name", "โกโก้"}, {"price", 40}}})
    addProductToWalkIn(bill, p, priceOf(p));
  // With three lines the valid indexes are 0 to 2, so 9 falls out, the second 2 is dropped, and
  // {2, 0} is left. Highest first matters when lines are taken out by index: removing 2 leaves 0
  // pointing at the same line, while removing 0 first would shift the rest.
  const QList<int> chosen = cancellableIndexes(int(bill.cartLines.size()), {2, 0, 2, 9});
  EXPECT_EQ(chosen, (QList<int>{2, 0}));
  // Several lines are confirmed by their count, while a single line is confirmed by its product
  // name.
  EXPECT_EQ(cancelConfirmMessage(bill, chosen), "ต้องการลบทั้ง 2 รายการที่เลือกออกจากรายการใช่ไหม?");
  EXPECT_EQ(cancelConfirmMessage(bill, {1}), "ต้องการลบ กาแฟ ออกจากรายการใช่ไหม?");
  cancelWalkInLines(bill, chosen, QVariant(), "2026-12-15T14:00:00.000Z");
  ASSERT_EQ(bill.cartLines.size(), 1);
  EXPECT_EQ(bill.cartLines[0]["id"], "p-2");
  ASSERT_EQ(bill.cancelledCartLines.size(), 2);
  // The cancelled lines are kept in the order they were taken out, so p-3 from index 2 comes
  // before p-1 from index 0.
  EXPECT_EQ(bill.cancelledCartLines[0]["id"], "p-3");
  EXPECT_EQ(bill.cancelledCartLines[1]["id"], "p-1");
  EXPECT_EQ(bill.cancelledCartLines[1]["status"], "cancelled");
  EXPECT_EQ(bill.cancelledCartLines[1]["cancelled_at"], "2026-12-15T14:00:00.000Z");
  EXPECT_TRUE(cancellableIndexes(1, {-1, 5}).isEmpty());
}

// Runs against the real local database, deleted before and after each test so that no draft from
// one test can be restored in another.
class WalkInDraftDb : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase()); }
  void TearDown() override { qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase()); }
  qv::db::Rows query(const QString& sql, QVariantList args = {}) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql, args));
  }
  WalkInDraftStore store{QStringLiteral("brand-1")};

  // Follows the order a tap needs: the bill in memory changes first, then the draft is written
  // from its result. The quantity is the line's total after merging, so a second tea writes 2 and
  // not 1, and the raw total is taken after the add so that it includes the new line.
  void add(WalkInBill& bill, const QVariantMap& p) {
    const QVariantMap price = priceOf(p);
    const AddResult r = addProductToWalkIn(bill, p, price);
    qvtest::await(
        store.persistWalkInCartItem(isoNowUtc(), r.draftOrderId, r.orderItemId, price, p, r.quantity, {}, rawOf(bill)));
  }
};

TEST_F(WalkInDraftDb, RowsFollowTheAddsAndRestore) {
  WalkInBill bill;
  add(bill, kIcedTea);
  add(bill, kIcedTea);
  add(bill, kCoffee);
  const auto orders = query("SELECT * FROM orders");
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders[0]["status"], "pending");
  EXPECT_EQ(orders[0]["type"], "pos");
  EXPECT_DOUBLE_EQ(orders[0]["total_price"].toDouble(), 140.0);
  // Two adds of the same product must update one row, so one row with quantity 2 is expected and
  // not two rows of 1.
  const auto items = query("SELECT * FROM order_items WHERE product_id = ?", {"p-1"});
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]["quantity"].toLongLong(), 2);
  EXPECT_EQ(items[0]["promotion_snapshot"], "{}");

  // Only the tea is handed in as a known product, yet the coffee line must come back too. A stored
  // line may not vanish because its product is not in the list.
  const auto restored = qvtest::await(store.loadNewestDraft({kIcedTea}));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->orderId, *bill.walkInDraftOrderId);
  ASSERT_EQ(restored->liveLines.size(), 2);
  EXPECT_EQ(restored->liveLines[0]["qty"].toLongLong(), 2);
}

TEST_F(WalkInDraftDb, CancellingTheLastLineQueuesOneCancelOrder) {
  WalkInBill bill;
  add(bill, kIcedTea);
  // Copied out now because clearEmptiedWalkInBill empties the optional, and the queries further
  // down still need the id.
  const QString draftId = *bill.walkInDraftOrderId;
  const QString at = isoNowUtc();
  // The same timestamp is used for the lines in memory, their rows and the order. The returned
  // copies tell markItemsCancelled which rows to change, as the lines have already left the bill.
  const QList<QVariantMap> copies = cancelWalkInLines(bill, cancellableIndexes(1, {0}), QVariant(), at);
  qvtest::await(store.markItemsCancelled(copies, QVariant(), at));
  ASSERT_TRUE(bill.cartLines.isEmpty());
  qvtest::await(store.cancelEmptyWalkInDraftOrder(at, QVariant(), draftId));
  clearEmptiedWalkInBill(bill);
  EXPECT_TRUE(bill.cancelledCartLines.isEmpty());
  EXPECT_FALSE(bill.walkInDraftOrderId);

  const auto order = query("SELECT * FROM orders WHERE id = ?", {draftId});
  ASSERT_EQ(order.size(), 1);
  EXPECT_EQ(order[0]["status"], "cancelled");
  EXPECT_EQ(order[0]["total_price"].toDouble(), 0.0);
  // The queue has no order id in this query, so the entry is found by searching the payload text
  // for the draft's id. Exactly one may exist, or the same cancellation would be queued twice.
  const auto queue = query("SELECT * FROM sync_queue WHERE type = ? AND instr(payload, ?) > 0", {"PAYMENT", draftId});
  ASSERT_EQ(queue.size(), 1);
  EXPECT_EQ(queue[0]["status"], "pending");
  const QVariantMap payload = QJsonDocument::fromJson(queue[0]["payload"].toString().toUtf8()).toVariant().toMap();
  EXPECT_EQ(payload["action"], "cancel_order");
  EXPECT_EQ(payload["orderId"], draftId);
  EXPECT_EQ(payload["brandId"], "brand-1");
  EXPECT_TRUE(payload["isNewOffline"].toBool());
  EXPECT_EQ(payload["newOrderData"].toMap()["status"], "cancelled");
  const QVariantList items = payload["itemsToSave"].toList();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].toMap()["status"], "cancelled");
  EXPECT_FALSE(items[0].toMap().contains("updated_at"));
  // Once cancelled, the order must not be offered as a draft again.
  EXPECT_FALSE(qvtest::await(store.loadNewestDraft({})));
}

TEST_F(WalkInDraftDb, RestoreRules) {
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  const char* order =
      "INSERT INTO orders (id, brand_id, table_label, status, total_price, type, created_at, updated_at) "
      "VALUES (?, 'brand-1', 'Walk-in', ?, 0, 'pos', ?, ?)";
  const char* item =
      "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, status, "
      "toppings_snapshot, created_at) VALUES (?, ?, 'p-1', 'ชาเย็น', ?, 45, ?, ?, ?)";
  // Three orders compete: "old" is pending, "held" is the newest but paused, and "new" is pending
  // and newer than "old". Picking by date alone would wrongly give "held".
  qvtest::await(db->execute(order, {"old", "pending", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"}));
  qvtest::await(db->execute(item, {"i-old", "old", 1, "active", "[]", "2026-01-01T00:00:00Z"}));
  qvtest::await(db->execute(order, {"held", "paused", "2026-03-01T00:00:00Z", "2026-03-01T00:00:00Z"}));
  qvtest::await(db->execute(item, {"i-held", "held", 1, "active", "[]", "2026-03-01T00:00:00Z"}));
  qvtest::await(db->execute(order, {"new", "pending", "2026-02-01T00:00:00Z", "2026-02-01T00:00:00Z"}));
  // Every loose value at once: a quantity that is no number, a NULL status and toppings that do
  // not parse. The line must still come back as live, with quantity 1 and the toppings text
  // unchanged.
  qvtest::await(db->execute(item, {"i-a", "new", "x", QVariant(), "not json", "2026-02-01T00:00:01Z"}));
  // The status is stored in capitals to show that its case does not matter. The restored copy
  // carries it in lower case.
  qvtest::await(db->execute(item, {"i-b", "new", 2, "CANCELLED", "[]", "2026-02-01T00:00:00Z"}));
  const auto restored = qvtest::await(store.loadNewestDraft({kIcedTea}));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->orderId, "new");
  ASSERT_EQ(restored->liveLines.size(), 1);
  EXPECT_EQ(restored->liveLines[0]["qty"].toLongLong(), 1);  // unreadable quantity
  EXPECT_EQ(restored->liveLines[0]["toppings_snapshot"], "not json");
  ASSERT_EQ(restored->cancelledLines.size(), 1);
  EXPECT_EQ(restored->cancelledLines[0]["status"], "cancelled");

  // A newest draft whose lines are all cancelled brings nothing back.
  qvtest::await(db->execute("UPDATE order_items SET status = 'cancelled' WHERE order_id = ?", {"new"}));
  // The result is empty even though "old" still has an active line: the search does not fall back
  // to an older draft.
  EXPECT_FALSE(qvtest::await(store.loadNewestDraft({kIcedTea})));
}

TEST_F(WalkInDraftDb, LinesKeepTheirPlaceWhenRaisedAndRowsFromBeforePlacesKeepTheirOrder) {
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  // A draft stored before lines had places: read by time, then as stored.
  qvtest::await(db->execute(
      "INSERT INTO orders (id, brand_id, table_label, status, total_price, type, created_at, updated_at) "
      "VALUES ('d', 'brand-1', 'Walk-in', 'pending', 0, 'pos', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')"));
  const char* item =
      "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, status, created_at) "
      "VALUES (?, 'd', ?, ?, 1, 10, 'active', ?)";
  // Stored in the order b, a, c, with b and c sharing the same second. Time puts a first, and the
  // tie is settled by storage order, giving a, b, c.
  qvtest::await(db->execute(item, {"i-b", "p-b", "B", "2026-01-01T00:00:02Z"}));
  qvtest::await(db->execute(item, {"i-a", "p-a", "A", "2026-01-01T00:00:01Z"}));
  qvtest::await(db->execute(item, {"i-c", "p-c", "C", "2026-01-01T00:00:02Z"}));
  const auto persist = [&](const QString& lineId, const QVariantMap& product, qint64 qty) {
    qvtest::await(store.persistWalkInCartItem(isoNowUtc(), "d", lineId, priceOf(product), product, qty, {}, 0));
  };
  // A new line, then the first line raised: the raise is the newest write.
  persist("i-d", {{"id", "p-d"}, {"name", "D"}, {"price", 10.0}}, 1);
  // Raises a line that already has a row. If the write replaced its place or time, A would move
  // behind D in the restored list.
  persist("i-a", {{"id", "p-a"}, {"name", "A"}, {"price", 10.0}}, 2);
  const auto restored = qvtest::await(store.loadNewestDraft({}));
  ASSERT_TRUE(restored);
  QStringList order;
  for (const QVariantMap& l : restored->liveLines) order << l["id"].toString() + "x" + l["qty"].toString();
  EXPECT_EQ(order, (QStringList{"p-ax2", "p-bx1", "p-cx1", "p-dx1"}));
  // Four rows, not five, show that raising i-a changed its row instead of adding another.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM order_items WHERE order_id = 'd'").value(0).value("n").toInt(), 4);
}

// The adds run in a separate process that is killed, so that nothing held in its memory can help
// the restore.
TEST(WalkInDraftRestart, KilledAfterThreeAddsRestoresOneLineOfThree) {
  QTemporaryDir home;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child gets its own home and data folders, which keeps its database apart from the one this
  // process uses. Debug logging is turned off so that the output stays easy to read.
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.path() + "/data");
  env.insert("QT_LOGGING_RULES", "*.debug=false");
  child.setProcessEnvironment(env);
  child.start(QStringLiteral(QV_DRAFT_WRITER), {"3"});
  ASSERT_TRUE(child.waitForStarted(10000));
  QString path;
  int added = 0;
  QByteArray buffer;
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        child.waitForReadyRead(50);
        buffer += child.readAllStandardOutput();
        int nl;
        // Output arrives in arbitrary pieces. Only whole lines are taken, and an unfinished tail
        // stays in the buffer until its newline comes.
        while ((nl = buffer.indexOf('\n')) >= 0) {
          const QString line = QString::fromUtf8(buffer.left(nl));
          buffer.remove(0, nl + 1);
          if (line.startsWith("path ")) path = line.mid(5);
          if (line.startsWith("added ")) added = line.mid(6).toInt();
        }
        return added == 3;
      },
      60000))
      << child.readAllStandardError().toStdString();
  // Killing gives the child no chance to close its database or save on exit, so whatever is
  // restored was already written when it reported the third add. The wait makes sure it is gone
  // before the file is opened here.
  child.kill();
  ASSERT_TRUE(child.waitForFinished(10000));
  ASSERT_FALSE(path.isEmpty());

  qv::db::OpenOptions options;
  options.version = qv::DatabaseHelper::kSchemaVersion;
  // This store opens the child's file by path instead of the shared helper's database. The lambda
  // captures copies, so it stays valid whenever the store calls it.
  WalkInDraftStore restarted(QStringLiteral("brand-1"),
                             [path, options]() { return qv::db::Database::open(path, options); });
  const auto restored = qvtest::await(restarted.loadNewestDraft({kIcedTea}));
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored->liveLines.size(), 1);
  EXPECT_EQ(restored->liveLines[0]["qty"].toLongLong(), 3);
  EXPECT_EQ(restored->liveLines[0]["id"], "p-1");
  EXPECT_DOUBLE_EQ(restored->liveLines[0]["price"].toDouble(), 45.0);
  auto db = qvtest::await(qv::db::Database::open(path, options));
  qvtest::await(db->close());
}

}  // namespace
