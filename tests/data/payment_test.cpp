// The payment repository against a real database file.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "db_test_util.h"
#include "payment_sample.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using namespace dbtest;
using qv::DatabaseHelper;
using qv::PaymentRepository;

namespace {

// Every case works on a file that resetDatabase() has cleared, saves through save(), and then
// reads the tables back by path instead of asking the repository. The repository's hand-off
// callback is counted, so a case can tell a stored payment from one that was also passed on for
// syncing.
class PaymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDatabase();
    handOffs = 0;
    // The setter is static and the callback captures this, so the callback must not outlive the
    // fixture. TearDown() clears it before the object goes away.
    PaymentRepository::setSyncHandOff([this] { ++handOffs; });
  }
  void TearDown() override {
    PaymentRepository::setSyncHandOff(nullptr);
    resetDatabase();
  }
  QString path() const { return DatabaseHelper::databasePath(); }
  // The default condition "1" is true for every row, so count("orders") is the size of the whole
  // table. Both arguments are joined into the SQL as they stand and must be literals or ids made
  // by the tests.
  int count(const QString& table, const QString& where = "1") {
    return rawQuery(path(), "SELECT COUNT(*) AS n FROM " + table + " WHERE " + where).value(0).value("n").toInt();
  }
  // Makes a new repository for each payment, so nothing kept in a repository object can carry over
  // between two saves. The outcome comes back as error text instead of an exception, which lets
  // one expression check for success or refusal.
  QString save(const SamplePayment& p) {
    PaymentRepository repo(DatabaseHelper::instance());
    return errorOf(repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync));
  }
  // Counts over the whole case. resetDatabase() does not touch it, so loops that reset the file
  // still add up here.
  int handOffs = 0;
};

TEST_F(PaymentTest, WalkInWritesOneOfEachAndHandsOff) {
  // Walk-in: no source orders, an empty list, or a list of blanks and nulls.
  const QList<QVariant> sources{QVariant(), QVariantList{}, QVariantList{QVariant(), "", "  "}};
  // Gives every pass its own order id: walk-0, walk-1 and walk-2.
  int n = 0;
  for (const QVariant& src : sources) {
    // The counts below are absolute, so rows of the previous pass have to go first.
    resetDatabase();
    // The helper has to create the tables before the raw insert can name orders.
    openHelperDb();
    // An unrelated pending order. It makes the expected order count 2 and would show up as paid if
    // an empty source list were taken to mean all orders.
    rawExec(path(), "INSERT INTO orders (id, brand_id, status) VALUES ('other', 'brand-1', 'pending')");
    SamplePayment p = samplePayment(QStringLiteral("walk-%1").arg(n++), 3);
    // An invalid QVariant stands for "no such key", so the key is removed and not set to null. The
    // other two sources are stored under the key as lists.
    if (src.isValid())
      p.sync["source_order_ids"] = src;
    else
      p.sync.remove("source_order_ids");
    ASSERT_EQ(save(p), "");
    EXPECT_EQ(count("orders"), 2);
    EXPECT_EQ(count("orders", "status = 'paid'"), 1);
    EXPECT_EQ(count("orders", "id = 'other' AND status = 'pending' AND payment_id IS NULL"), 1);
    EXPECT_EQ(count("order_items", "order_id = '" + p.order["id"].toString() + "'"), 3);
    // Three for this order and three in the whole table: no item was written under another order
    // id.
    EXPECT_EQ(count("order_items"), 3);
    EXPECT_EQ(count("pai_orders"), 1);
    EXPECT_EQ(count("sync_queue"), 1);
    const auto q = rawQuery(path(), "SELECT type, status, payload FROM sync_queue");
    EXPECT_EQ(q[0]["type"], "PAYMENT");
    EXPECT_EQ(q[0]["status"], "pending");
    const QVariantMap payload = QJsonDocument::fromJson(q[0]["payload"].toString().toUtf8()).toVariant().toMap();
    // QVariantMap keeps its keys sorted, so the expected names are in alphabetical order and not
    // in the order they were added.
    EXPECT_EQ(payload.keys(), (QStringList{"itemsToSave", "newOrderData", "paiOrderData", "syncPayload"}));
    EXPECT_EQ(payload["newOrderData"].toMap()["id"], p.order["id"]);
    const auto pay = rawQuery(path(), "SELECT vat_mode, vat_rate, total_amount FROM pai_orders");
    EXPECT_EQ(pay[0]["vat_mode"], "exclude");
    EXPECT_EQ(pay[0]["vat_rate"].toDouble(), 7.0);
  }
  // Three passes with one hand-off each. Two for one payment, or none, would change the sum.
  EXPECT_EQ(handOffs, 3);
}

TEST_F(PaymentTest, TableBillMarksSourceOrdersPaid) {
  // The clock stands still for the whole case, so the updated_at that the repository writes can be
  // compared exactly and not within a tolerance.
  qvtest::FakeTimeSource clock(1'750'000'000'000);
  qvtest::FakeTimeScope scope(clock);
  openHelperDb();
  rawExec(path(),
          "INSERT INTO orders (id, brand_id, status) VALUES ('t-a', 'brand-1', 'pending'), "
          "('t-b', 'brand-1', 'pending'), ('t-c', 'brand-1', 'served'), ('t-d', 'brand-1', 'pending')");
  SamplePayment p = samplePayment("bill-1", 2);
  // " t-a " has to be trimmed to match its row, and the null and the empty entry must be skipped.
  // t-c is 'served', which shows that a source order need not be pending to become paid. t-d is
  // left out on purpose.
  p.sync["source_order_ids"] = QVariantList{" t-a ", "t-b", QVariant(), "", "t-c"};
  ASSERT_EQ(save(p), "");
  const QString iso = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC).toString(Qt::ISODateWithMs);
  const auto rows = rawQuery(path(), "SELECT id, status, payment_id, updated_at FROM orders ORDER BY id");
  // The four orders inserted above and the bill's own order.
  ASSERT_EQ(rows.size(), 5);
  for (const QVariantMap& r : rows) {
    const QString id = r["id"].toString();
    if (id == "t-d") {
      EXPECT_EQ(r["status"], "pending");
      // SQL NULL reads back as an invalid QVariant, so this says the payment id was not set at
      // all.
      EXPECT_FALSE(r["payment_id"].isValid());
    } else {
      EXPECT_EQ(r["status"], "paid") << id.toStdString();
      EXPECT_EQ(r["payment_id"], "pay-bill-1") << id.toStdString();
      // The fixed time is required of the source orders t-a, t-b and t-c, but not of the bill's
      // own row.
      if (id != "bill-1") {
        EXPECT_EQ(r["updated_at"], iso) << id.toStdString();
      }
    }
  }
}

TEST_F(PaymentTest, ListSnapshotsStoredAsJsonTextPayloadKeepsLists) {
  SamplePayment p = samplePayment("snap-1", 2);
  // toMap() returns a copy, so the changed map has to be put back into the list to have an effect.
  QVariantMap first = p.items[0].toMap();
  first["promotion_snapshot"] = QVariantMap{{"name", "ลด 10%"}, {"percent", 10}};
  p.items[0] = first;
  QVariantMap second = p.items[1].toMap();
  // This snapshot is already JSON text. Encoding it again would wrap it in quotes and escape the
  // inner ones, so it must reach the column unchanged.
  second["toppings_snapshot"] = QStringLiteral("[{\"name\":\"already text\"}]");
  p.items[1] = second;
  ASSERT_EQ(save(p), "");
  const auto items = rawQuery(path(), "SELECT id, toppings_snapshot, promotion_snapshot FROM order_items ORDER BY id");
  ASSERT_EQ(items.size(), 2);
  // Compared as text, which also fixes the form: compact JSON, keys in sorted order, and Thai
  // letters not escaped.
  EXPECT_EQ(items[0]["toppings_snapshot"].toString(), QString::fromUtf8(R"([{"name":"ไข่มุก","price":10}])"));
  EXPECT_EQ(QJsonDocument::fromJson(items[0]["promotion_snapshot"].toString().toUtf8()).toVariant(),
            QVariant(QVariantMap{{"name", "ลด 10%"}, {"percent", 10}}));
  EXPECT_EQ(items[1]["toppings_snapshot"], "[{\"name\":\"already text\"}]");
  EXPECT_FALSE(items[1]["promotion_snapshot"].isValid());  // null stays null

  const QString text = rawQuery(path(), "SELECT payload FROM sync_queue").value(0)["payload"].toString();
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  const auto queued = doc["itemsToSave"].toArray();
  ASSERT_EQ(queued.size(), 2);
  // The table columns hold text, but the queued payload keeps the shape the caller passed: a list
  // stays an array, a map an object, and a string a string. Queueing the rows after their
  // conversion for the table would make all three strings.
  EXPECT_TRUE(queued[0]["toppings_snapshot"].isArray());
  EXPECT_TRUE(queued[0]["promotion_snapshot"].isObject());
  EXPECT_TRUE(queued[1]["toppings_snapshot"].isString());
  EXPECT_EQ(queued[0]["toppings_snapshot"][0]["name"].toString(), QString::fromUtf8("ไข่มุก"));
}

TEST_F(PaymentTest, RefusedRowLeavesNoTrace) {
  openHelperDb();
  // This source order exists before the payment, so a refused save must also leave it as it was,
  // besides removing its own rows.
  rawExec(path(), "INSERT INTO orders (id, brand_id, status) VALUES ('t-a', 'brand-1', 'pending')");
  struct Case {
    const char* what;
    // Breaks one thing in an otherwise good sample, so each refusal has a single cause.
    std::function<void(SamplePayment&)> spoil;
  };
  const std::vector<Case> cases{
      {.what = "item without order_id",
       .spoil =
           [](SamplePayment& p) {
             // The third of four items, so the bad row has good ones on both sides and a partial
             // write would leave some behind.
             QVariantMap it = p.items[2].toMap();
             it.remove("order_id");
             p.items[2] = it;
           }},
      {.what = "payment without brand_id", .spoil = [](SamplePayment& p) { p.payment["brand_id"] = QVariant(); }},
      {.what = "order without brand_id", .spoil = [](SamplePayment& p) { p.order.remove("brand_id"); }},
  };
  // The file is not reset between cases and the order id stays 'bad-1', so rows left by one
  // refusal would also fail the cases after it.
  for (const Case& c : cases) {
    SamplePayment p = samplePayment("bad-1", 4);
    p.sync["source_order_ids"] = QVariantList{"t-a"};
    c.spoil(p);
    EXPECT_NE(save(p), "") << c.what;
    EXPECT_EQ(count("orders", "id = 'bad-1'"), 0) << c.what;
    EXPECT_EQ(count("order_items"), 0) << c.what;
    EXPECT_EQ(count("pai_orders"), 0) << c.what;
    EXPECT_EQ(count("sync_queue"), 0) << c.what;
    EXPECT_EQ(count("orders", "id = 't-a' AND status = 'pending' AND payment_id IS NULL"), 1) << c.what;
  }
  // A payment that was not stored must not start a sync.
  EXPECT_EQ(handOffs, 0);
  // The connection is still usable after the rollbacks.
  EXPECT_EQ(save(samplePayment("good-1", 1)), "");
  // The one row belongs to good-1; the three refused payments added none.
  EXPECT_EQ(count("sync_queue"), 1);
}

TEST_F(PaymentTest, PayingAgainReplacesRowsAndAddsQueueRow) {
  // The same ids are saved twice: the order, item and payment rows are replaced, while the queue
  // gets a second entry.
  const SamplePayment p = samplePayment("again-1", 2);
  ASSERT_EQ(save(p), "");
  ASSERT_EQ(save(p), "");
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("order_items"), 2);
  EXPECT_EQ(count("pai_orders"), 1);
  const auto q = rawQuery(path(), "SELECT id FROM sync_queue ORDER BY id");
  ASSERT_EQ(q.size(), 2);
  // Ids grow with each payment, so reading the queue by id gives the payments in the order they
  // were made.
  EXPECT_LT(q[0]["id"].toLongLong(), q[1]["id"].toLongLong());
}

TEST_F(PaymentTest, AddsLateColumnsToAnOlderCurrentFile) {
  // A file marked current whose tables lack the late columns: the checks add them before writing.
  buildFixture("schema_v5.sql", path(), 20);
  ASSERT_EQ(save(samplePayment("late-1", 1)), "");
  const auto pay = rawQuery(path(), "SELECT vat_mode FROM pai_orders WHERE id = 'pay-late-1'");
  EXPECT_EQ(pay.value(0)["vat_mode"], "exclude");
  // A missing row and a NULL would both equal an invalid QVariant, so this requires that the
  // column exists and was filled.
  EXPECT_NE(rawQuery(path(), "SELECT toppings_snapshot FROM order_items WHERE order_id = 'late-1'")
                .value(0)["toppings_snapshot"],
            QVariant());
}

}  // namespace
