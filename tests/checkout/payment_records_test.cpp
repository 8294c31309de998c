// The records of one checkout, built from a bill: ids, item rows, the VAT
// snapshot, the order and payment rows, the sync payload, the receipt and
// the backend's checkout request; and the table-token and user rules.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "checkout/payment_records.h"
#include "checkout/pay_flow.h"

namespace {

using namespace qv::checkout;

// All three ids have the shape of a version-4 UUID, because the code under test treats UUID ids
// and other ids differently. kU1 and kU2 differ, so the table test can tell which source id was
// picked and which item id was repeated.
const QString kU1 = "11111111-1111-4111-8111-111111111111";
const QString kU2 = "22222222-2222-4222-8222-222222222222";
const QString kTable = "33333333-3333-4333-8333-333333333333";

// A walk-in cash checkout that each test adjusts before building. rawTotal is 107 and
// payableAmount 107.25, so the two can't be confused: change from 200 is 92.75 against the payable
// amount but would be 93 against the raw total.
CheckoutInput baseInput() {
  CheckoutInput in;
  in.brandId = "brand-1";
  in.now = "2026-01-05T03:05:00.000Z";
  in.paymentId = "pay-1";
  in.paymentMethod = "cash";
  in.totals.rawTotal = 107;
  in.totals.payableAmount = 107.25;
  in.totals.vatRate = 7;
  in.totals.vatMode = "included";
  in.totals.subtotalBeforeVat = 100;
  in.totals.vatAmount = 7;
  in.totals.totalWithVat = 107;
  in.walkInOrderId = "draft-1";
  // The counter lives on the heap and is captured by value, so copies of the closure share one
  // sequence and ids don't repeat within a checkout. Each call of baseInput starts a new sequence
  // at 1.
  auto counter = std::make_shared<int>(0);
  in.newUuid = [counter] {
    // The number is zero-padded to 12 digits to fill the last UUID group, so the first id ends in
    // 000000000001 and still passes isUuid.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(++*counter, 12, 10, QLatin1Char('0'));
  };
  // A fixed token makes a generated one recognisable in nextTokens.
  in.generateToken = [] { return QStringLiteral("NEWTOK"); };
  return in;
}

// Builds a cart line without order_item_id or status; tests insert those where they matter.
// Passing an invalid QVariant as qty leaves the key out altogether, which is how a line without a
// quantity is made.
QVariantMap line(const QVariant& id, const QString& name, double price, const QVariant& qty = 1) {
  QVariantMap l{{"id", id}, {"name", name}, {"price", price}, {"variant", "normal"}};
  if (qty.isValid()) l.insert("qty", qty);
  return l;
}

// Cash records what was handed over and returns the difference; promptpay records the payable
// amount whatever was handed. Thus 5000 and 0 by promptpay both give 107.25 received and no
// change.
TEST(CheckoutRecords, ChangeAndReceivedByMethod) {
  struct Case {
    const char* method;
    double handed;
    double received, change;
    const char* upper;
  };
  const Case cases[] = {{.method = "cash", .handed = 200, .received = 200, .change = 92.75, .upper = "CASH"},
                        {.method = "cash", .handed = 107.25, .received = 107.25, .change = 0, .upper = "CASH"},
                        {.method = "promptpay", .handed = 5000, .received = 107.25, .change = 0, .upper = "PROMPTPAY"},
                        {.method = "promptpay", .handed = 0, .received = 107.25, .change = 0, .upper = "PROMPTPAY"}};
  for (const Case& c : cases) {
    CheckoutInput in = baseInput();
    in.paymentMethod = c.method;
    in.amountHanded = c.handed;
    in.cartLines = {line("p1", "ลาเต้", 107)};
    const CheckoutRecords r = buildCheckoutRecords(in);
    // The streamed method and amount name the failing row, since all cases run in one loop.
    EXPECT_DOUBLE_EQ(r.paymentRow.value("received_amount").toDouble(), c.received) << c.method << c.handed;
    EXPECT_DOUBLE_EQ(r.paymentRow.value("change_amount").toDouble(), c.change) << c.method << c.handed;
    EXPECT_EQ(r.paymentRow.value("payment_method").toString(), c.upper);
  }
}

// Live and cancelled lines are all stored as item rows, in that order, while the receipt and the
// payload's cartItems hold just the two live ones.
TEST(CheckoutRecords, WalkInLinesBecomeItemRowsAndTheReceiptKeepsTheLiveOnes) {
  CheckoutInput in = baseInput();
  QVariantMap live = line("p1", "ลาเต้", 55, qint64(2));
  live.insert("order_item_id", "item-1");
  // This line has neither qty nor order_item_id, and its id carries a prefix. The row therefore
  // gets quantity 1, a generated UUID and product_id "choice-9", with "topping:" removed.
  QVariantMap topping = line("topping:choice-9", "ช็อตพิเศษ", 10, QVariant());
  topping.insert("is_pos_topping_standalone", true);
  QVariantMap gone = line("p2", "มอคค่า", 65);
  gone.insert("order_item_id", "item-3");
  gone.insert("status", "cancelled");
  gone.insert("cancelled_by", kU1);
  in.cartLines = {live, topping};
  // Cancelled lines travel in their own list. The builder appends them after the live lines, which
  // is why this one is expected at index 2.
  in.cancelledCartLines = {gone};
  in.amountHanded = 200;
  const CheckoutRecords r = buildCheckoutRecords(in);
  // ASSERT stops the test here on a wrong count, because the next line indexes three elements and
  // would read out of range.
  ASSERT_EQ(r.items.size(), 3);
  const QVariantMap a = r.items[0].toMap(), b = r.items[1].toMap(), c = r.items[2].toMap();
  EXPECT_EQ(a.value("id").toString(), "item-1");
  EXPECT_EQ(a.value("quantity").toLongLong(), 2);
  EXPECT_EQ(a.value("status").toString(), "active");
  EXPECT_EQ(a.value("order_id").toString(), "draft-1");
  EXPECT_EQ(b.value("product_id").toString(), "choice-9");
  EXPECT_EQ(b.value("quantity").toInt(), 1);  // no quantity nor qty
  EXPECT_TRUE(qv::checkout::isUuid(b.value("id")));
  EXPECT_EQ(b.value("toppings_snapshot").toList().size(), 0);
  EXPECT_EQ(c.value("status").toString(), "cancelled");
  EXPECT_EQ(c.value("product_name").toString(), "มอคค่า");
  EXPECT_EQ(c.value("cancelled_by").toString(), kU1);
  EXPECT_EQ(c.value("cancelled_at").toString(), in.now);  // none on the line
  EXPECT_EQ(r.receiptItems.size(), 2);
  EXPECT_EQ(r.syncPayload.value("cartItems").toList().size(), 2);
  EXPECT_EQ(r.syncPayload.value("cancelledCartItems").toList().size(), 1);
  EXPECT_EQ(r.syncPayload.value("type").toString(), "pos");
  EXPECT_EQ(r.orderRow.value("type").toString(), "pos");
  EXPECT_EQ(r.orderRow.value("table_label").toString(), "Walk-in");
  // A walk-in order row omits the table_id key itself instead of holding an empty value.
  EXPECT_FALSE(r.orderRow.contains("table_id"));
  EXPECT_EQ(r.orderRow.value("payment_id").toString(), "pay-1");
}

// Splitting doesn't alter the amount paid; it adds the per-person share to the snapshot. The
// snapshot keeps that share unrounded.
TEST(CheckoutRecords, VatSnapshotAndSplit) {
  CheckoutInput in = baseInput();
  in.totals.payableAmount = 100;
  in.split = 3;
  in.amountHanded = 100;
  in.cartLines = {line("p1", "ลาเต้", 100)};
  const CheckoutRecords r = buildCheckoutRecords(in);
  // The exact count pins the snapshot's set of keys, so adding or removing a field means updating
  // this number.
  EXPECT_EQ(r.vatSnapshot.keys().size(), 9);
  EXPECT_NEAR(r.vatSnapshot.value("amount_per_person").toDouble(), 33.3333333, 1e-6);
  EXPECT_EQ(r.vatSnapshot.value("split_people").toInt(), 3);
  EXPECT_EQ(r.vatSnapshot.value("vat_mode").toString(), "included");
  // The payment row stores the snapshot as JSON text, not as a nested map, so it is parsed back
  // here. Text that failed to parse would give an empty object and an amount of 0, failing the
  // next check.
  const QJsonObject stored = QJsonDocument::fromJson(r.paymentRow.value("vat_snapshot").toString().toUtf8()).object();
  EXPECT_DOUBLE_EQ(stored.value("payable_amount").toDouble(), 100);
  // PayFlow rounds the share to two decimals, unlike the snapshot: 100 / 3 becomes 33.33, and
  // three such shares add up to 99.99.
  EXPECT_DOUBLE_EQ(qv::PayFlow::amountPerPerson(100, 3), 33.33);
  EXPECT_DOUBLE_EQ(qv::PayFlow::amountPerPerson(100, 1), 100);
  // A zero rate overrides the mode: totals.vatMode still says "included", yet the row must say
  // "none". The records are rebuilt because r was made before this change.
  in.totals.vatRate = 0;
  EXPECT_EQ(buildCheckoutRecords(in).paymentRow.value("vat_mode").toString(), "none");
}

// A table bill merged from several orders. Its two source orders carry their tokens under
// different keys, table_access_token and access_token, and both must end up in usedTokens.
QVariantMap tableGroup(const QVariantList& sources, const QVariantList& items) {
  return {{"id", "table-group-table:" + kTable},
          {"_source_order_ids", sources},
          {"_source_orders",
           QVariantList{QVariantMap{{"table_access_token", "TOKA"}}, QVariantMap{{"access_token", "TOKB"}}}},
          {"table_id", kTable},
          {"table_label", "A1"},
          {"channel", "customer_qr"},
          {"order_items", items}};
}

// Follows one merged table bill from its source ids and items through the rows and payload to the
// backend request.
TEST(CheckoutRecords, TableBillIdsItemsAndTokens) {
  CheckoutInput in = baseInput();
  // The four items cover a UUID id that is kept, the same id repeated, a local id that is
  // replaced, and a cancelled item. The second has no price and the third has no name under either
  // key, which leads to the 0 and "Unknown" checked below.
  const QVariantList items{QVariantMap{{"id", kU1}, {"product_id", "p1"}, {"product_name", "ลาเต้"}, {"price", 55}},
                           QVariantMap{{"id", kU1}, {"product_id", "p2"}, {"name", "มอคค่า"}},
                           QVariantMap{{"id", "local-7"}, {"product_id", "p3"}, {"price", 20}},
                           QVariantMap{{"id", kU2}, {"product_id", "p4"}, {"status", "Cancelled"}}};
  // The local id comes first on purpose of the rule: it is skipped when orderId is chosen, and the
  // UUIDs keep their given order, kU2 before kU1, without sorting.
  in.tableOrder = tableGroup({"local-order", kU2, kU1}, items);
  // TOKA was used by a source order, so of the table's two tokens just TOKC remains for
  // nextTokens.
  in.tableList = {QVariantMap{{"id", kTable}, {"label", "A1"}, {"access_tokens", QVariantList{"TOKA", "TOKC"}}}};
  in.amountHanded = 500;
  const CheckoutRecords r = buildCheckoutRecords(in);
  EXPECT_EQ(r.orderId, kU2);  // the first UUID source id
  EXPECT_EQ(r.uuidSourceIds, (QStringList{kU2, kU1}));
  EXPECT_EQ(r.sourceOrderIds, (QStringList{"local-order", kU2, kU1}));
  ASSERT_EQ(r.items.size(), 3);  // the cancelled item is not stored
  EXPECT_EQ(r.items[0].toMap().value("id").toString(), kU1);
  EXPECT_NE(r.items[1].toMap().value("id").toString(), kU1);  // repeated id: fresh
  EXPECT_NE(r.items[2].toMap().value("id").toString(), "local-7");
  EXPECT_DOUBLE_EQ(r.items[1].toMap().value("price").toDouble(), 0.0);
  EXPECT_EQ(r.items[2].toMap().value("product_name").toString(), "Unknown");
  // The sync payload carries all four items, including the cancelled one that the item rows leave
  // out.
  EXPECT_EQ(r.syncPayload.value("cartItems").toList().size(), 4);
  EXPECT_EQ(r.syncPayload.value("type").toString(), "tables");
  EXPECT_EQ(r.syncPayload.value("source").toString(), "customer_qr");
  // Used tokens come from the source orders, so TOKB counts although the table's own list lacks
  // it. The order row then takes the first one, TOKA.
  EXPECT_EQ(r.usedTokens, (QStringList{"TOKA", "TOKB"}));
  EXPECT_EQ(r.nextTokens, QStringList{"TOKC"});
  EXPECT_EQ(r.orderRow.value("table_access_token").toString(), "TOKA");
  EXPECT_EQ(r.orderRow.value("table_id").toString(), kTable);
  const QVariantMap req = buildCheckoutRequest(r, std::nullopt);
  EXPECT_EQ(req.value("order_id").toString(), kU2);
  // Two ids, not three: the count matches uuidSourceIds and not sourceOrderIds.
  EXPECT_EQ(req.value("order_ids").toList().size(), 2);
  EXPECT_FALSE(req.contains("fcm_token"));
  EXPECT_EQ(req.value("now_iso").toString(), in.now);
}

// The order's single id is local, so newUuid supplies the order id. The table's one token is
// already used by the order, leaving none over, so generateToken supplies the next.
TEST(CheckoutRecords, TableBillWithoutUuidsGetsANewOrderIdAndAFreshToken) {
  CheckoutInput in = baseInput();
  QVariantMap order{
      {"id", "local-table-1"}, {"table_id", kTable}, {"table_label", "A1"}, {"table_access_token", "TOKA"}};
  in.tableOrder = order;
  in.tableList = {QVariantMap{{"id", kTable}, {"label", "A1"}, {"access_token", "TOKA"}}};
  const CheckoutRecords r = buildCheckoutRecords(in);
  EXPECT_TRUE(isUuid(r.orderId));
  EXPECT_EQ(r.channel, "staff_pos");
  EXPECT_EQ(r.nextTokens, QStringList{"NEWTOK"});
  // With no UUID source ids, order_ids falls back to the new order id alone.
  EXPECT_EQ(buildCheckoutRequest(r, QStringLiteral("fcm")).value("order_ids").toList(), QVariantList{r.orderId});
  EXPECT_TRUE(r.syncPayload.value("cartItems").isNull());
}

TEST(CheckoutRecords, TokenAndUserRules) {
  // Entries are trimmed before duplicates are compared, so " a " and "a" merge. Blank text, the
  // word "NULL" and an invalid value are dropped, and first-seen order is kept.
  EXPECT_EQ(uniqueTextList({" a ", "", "NULL", "a", "b", QVariant()}), (QStringList{"a", "b"}));
  EXPECT_EQ(tableTokens({{"access_tokens", QVariantList{""}}, {"access_token", "X"}}), QStringList{"X"});
  // Wraps a payload as the middle of three dot-separated parts, in unpadded base64url as JWTs use.
  const auto jwt = [](const QByteArray& payload) {
    return QString::fromLatin1("h." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                               ".s");
  };
  EXPECT_EQ(currentUserId(jwt(R"({"sub":")" + kU1.toLatin1() + R"("})")), kU1);
  EXPECT_EQ(currentUserUuidOrNull(jwt(R"({"sub":")" + kU1.toLatin1() + R"("})")), kU1);
  EXPECT_EQ(currentUserId(jwt(R"({"sub":"staff-7"})")), "staff-7");
  // A subject such as "staff-7" is a usable user id but not a UUID, so the UUID variant returns no
  // value where currentUserId returns the text.
  EXPECT_FALSE(currentUserUuidOrNull(jwt(R"({"sub":"staff-7"})")).has_value());
  // A missing sub, a payload that isn't JSON, two parts instead of three, and no token at all each
  // give "unknown".
  EXPECT_EQ(currentUserId(jwt(R"({"role":"x"})")), "unknown");
  EXPECT_EQ(currentUserId(jwt("not json")), "unknown");
  EXPECT_EQ(currentUserId(QStringLiteral("a.b")), "unknown");
  EXPECT_EQ(currentUserId(std::nullopt), "unknown");
}

TEST(CheckoutRecords, ReceiptTakesTheTaxIdentityFromTheConfigAndTheAddressFromTheRecord) {
  CheckoutInput in = baseInput();
  in.amountHanded = 200;
  in.cartLines = {line("p1", "ลาเต้", 107)};
  const CheckoutRecords r = buildCheckoutRecords(in);
  ReceiptStore store;
  // Precedence differs by field. tax_id is in both places and the config wins; address is in both
  // and the record wins; company_name is in the record alone. The null branch_number becomes empty
  // text, and the absent branch type becomes "head_office".
  store.brandRecord = {
      {"name", "ร้านทดสอบ"},
      {"tax_id", "REC-TAX"},
      {"company_name", "REC-CO"},
      {"address", "REC-ADDR"},
      {"phone", ""},
      {"config",
       QVariantMap{
           {"tax_id", "CFG-TAX"}, {"address", "CFG-ADDR"}, {"phone", "CFG-PHONE"}, {"branch_number", QVariant()}}}};
  store.cashierDisplayName = "สมชาย";
  const QVariantMap receipt = buildPaymentReceipt(in, r, store, "80mm");
  EXPECT_EQ(receipt.value("tax_id").toString(), "CFG-TAX");
  EXPECT_EQ(receipt.value("company_name").toString(), "REC-CO");
  EXPECT_EQ(receipt.value("address").toString(), "REC-ADDR");
  EXPECT_EQ(receipt.value("phone").toString(), "");  // an empty text wins over the fallback
  EXPECT_EQ(receipt.value("branch_type").toString(), "head_office");
  EXPECT_EQ(receipt.value("branch_number").toString(), "");
  EXPECT_EQ(receipt.value("paper_size").toString(), "80mm");
  EXPECT_EQ(receipt.value("brand_name").toString(), "ร้านทดสอบ");
  EXPECT_EQ(receipt.value("cashier_name").toString(), "สมชาย");
  EXPECT_DOUBLE_EQ(receipt.value("change_amount").toDouble(), 92.75);
  // With an empty brand record, the tax id falls back to the store's cached one and the name to
  // the default shop name.
  store.brandRecord = {};
  store.brandTaxId = "CACHED";
  const QVariantMap bare = buildPaymentReceipt(in, r, store, "58mm");
  EXPECT_EQ(bare.value("tax_id").toString(), "CACHED");
  EXPECT_EQ(bare.value("brand_name").toString(), qv::checkout::kDefaultShopName);
}

}  // namespace
