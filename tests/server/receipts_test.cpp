// GET "/api/receipts": a store's bills of a period, newest first, twenty a
// page: every payment (a cancelled one marked so) and every bill cancelled
// before anyone paid it, each row in the shape the receipt history reads.
// A bill merged into another table's bill is no bill of its own.
#include <algorithm>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Each helper stores a bill by posting the same payload the other server tests use, after
// overwriting the form's fixed January 2026 times. A test can so place a bill at an exact instant
// and then read it back through page().
class ReceiptsTest : public ServerTest {
 protected:
  // The two bounds fill %1 and %2 in one call, which leaves %3 as the only marker for the page
  // number. The reply is returned whole, so that callers can also check a refusal.
  LocalServer::Reply page(const QString& start, const QString& end, int n = 1) {
    return server.get(QStringLiteral("/api/receipts?start_date=%1&end_date=%2&page=%3").arg(start, end).arg(n),
                      ownerToken(), LocalServer::demoBrandId());
  }
  // A walk-in payment at a time; its order id.
  QString paidAt(const QString& at, const QString& payId = uuid(), double price = 55) {
    // The order id is made here because both the order and its one line must carry it.
    const QString order = uuid();
    QJsonObject body =
        forms::payment(LocalServer::demoBrandId(), order, payId, {forms::item(uuid(), order, productId(), 1, price)});
    // QJsonObject::value() returns a copy, so the changed object has to be inserted back or the
    // new time would never reach the request.
    QJsonObject o = body.value("newOrderData").toObject();
    o.insert("created_at", at);
    body.insert("newOrderData", o);
    // The order and the payment each carry their own created_at. Both get the same instant here,
    // while the row test sets them apart to see which one the history shows.
    QJsonObject p = body.value("paiOrderData").toObject();
    p.insert("created_at", at);
    body.insert("paiOrderData", p);
    // This is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value. The id comes back even after a failed sync, and the test is marked as failed.
    EXPECT_EQ(sync(body).status, 200);
    return order;
  }
  // A table bill parked at a time and cancelled before it was paid.
  QString voidedAt(const QString& at, const QString& table = QStringLiteral("A2")) {
    const QString order = uuid();
    // The form writes the label "A1" and a total of 110 whatever table and lines it is given, so a
    // bill parked on A2 still reads "A1" in the history.
    QJsonObject body = forms::saveTableOrder(LocalServer::demoBrandId(), order, tableId(table),
                                             {forms::item(uuid(), order, productId(), 1, 50)});
    QJsonObject o = body.value("orderData").toObject();
    o.insert("created_at", at);
    body.insert("orderData", o);
    EXPECT_EQ(sync(body).status, 200);
    // The cancel time is fixed, whatever the bill's own time. The paging test voids bills of March
    // with it and still expects them in March, so a voided bill is placed by its created_at and
    // not by cancelledAt. No paymentId is sent, since nobody paid.
    EXPECT_EQ(sync({{"action", "cancel_order"},
                    {"orderId", order},
                    {"brandId", LocalServer::demoBrandId()},
                    {"cancelledAt", "2026-02-01T12:00:00.000Z"},
                    {"cancelReason", "ลูกค้าไม่รอ"}})
                  .status,
              200);
    return order;
  }
  // Sorting lets the keys be compared with a literal list without regard to the order in which
  // they were written.
  static QStringList keysOf(const QJsonObject& o) {
    QStringList k = o.keys();
    std::sort(k.begin(), k.end());
    return k;
  }
};

// Builds one bill of each kind, ten minutes at most apart, and compares the complete rows. A key
// that is added, lost or renamed therefore fails the test, as a wrong value does.
TEST_F(ReceiptsTest, EachKindOfRowHasTheShapeTheHistoryReads) {
  const QString brand = LocalServer::demoBrandId(), pid = productId();
  // A walk-in bill with two lines and its cashier.
  const QString walkIn = uuid(), walkInPay = uuid(), lineA = uuid(), lineB = uuid();
  // The form sums the lines to the bill's total: 2 x 55 + 1 x 65 = 175.
  QJsonObject paid = forms::payment(brand, walkIn, walkInPay,
                                    {forms::item(lineA, walkIn, pid, 2, 55), forms::item(lineB, walkIn, pid, 1, 65)});
  QJsonObject o = paid.value("newOrderData").toObject();
  // The order is opened a minute before it is paid. The row must show 10:00 as its own time and
  // 09:59 only inside "orders".
  o.insert("created_at", "2026-02-01T09:59:00.000Z");
  paid.insert("newOrderData", o);
  QJsonObject p = paid.value("paiOrderData").toObject();
  p.insert("created_at", "2026-02-01T10:00:00.000Z");
  // This is the only payment that names a cashier, so the other two rows expect a null one.
  p.insert("cashier_id", LocalServer::ownerId());
  // The form fixes the received amount at 500, so the change on a bill of 175 is 325.
  p.insert("change_amount", 325);
  // The table payment below leaves vat_mode and change_amount out, and its row is expected without
  // those keys. They appear only when the payment carried them.
  p.insert("vat_mode", "none");
  paid.insert("paiOrderData", p);
  ASSERT_EQ(sync(paid).status, 200);
  // A table bill paid and then cancelled from the receipts.
  const QString table = tableId("A1"), tableBill = uuid(), tablePay = uuid();
  // Passing a table id turns the form into a table bill labelled "A1". The bill also names itself
  // as its only source order.
  QJsonObject tablePaid =
      forms::payment(brand, tableBill, tablePay, {forms::item(uuid(), tableBill, pid, 1, 50)}, {tableBill}, table);
  // Only the payment's time is moved. The order keeps the form's time of 5 January, outside the
  // period asked for, so the row is found only if paid bills are placed by their payment's time.
  QJsonObject tp = tablePaid.value("paiOrderData").toObject();
  tp.insert("created_at", "2026-02-01T10:05:00.000Z");
  tablePaid.insert("paiOrderData", tp);
  ASSERT_EQ(sync(tablePaid).status, 200);
  // Cancelling a paid bill also names the payment and the list of its orders, unlike the cancel in
  // voidedAt().
  ASSERT_EQ(sync({{"action", "cancel_order"},
                  {"orderId", tableBill},
                  {"orderIds", QJsonArray{tableBill}},
                  {"paymentId", tablePay},
                  {"brandId", brand},
                  {"cancelledAt", "2026-02-01T11:00:00.000Z"},
                  {"cancelReason", "คิดเงินผิด"}})
                .status,
            200);
  // A table bill cancelled before it was paid.
  const QString voided = voidedAt("2026-02-01T10:10:00.000Z");

  const auto r = page("2026-02-01T00:00:00.000Z", "2026-02-01T23:59:59.999Z");
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The keys are compared exactly, so nothing may be added to the envelope unnoticed.
  EXPECT_EQ(keysOf(r.json), (QStringList{"data", "hasMore", "page", "success"}));
  EXPECT_EQ(r.json.value("hasMore"), QJsonValue(false));
  EXPECT_EQ(r.json.value("page"), QJsonValue(1));
  const QJsonArray rows = r.json.value("data").toArray();
  // This has to be fatal, because the checks below index rows 0 to 2.
  ASSERT_EQ(rows.size(), 3);
  const QJsonObject shop{{"id", brand}, {"name", "ร้านกาแฟซาร์โว (สาธิต)"}};
  // The lines are left out of the whole-row comparison because some of their ids are made inside
  // the calls and are not kept. They are checked separately at the end.
  const auto withoutItems = [](QJsonObject row) {
    row.remove("items");
    return row;
  };
  // The newest bill, of 10:10, comes first. Without a payment the row takes the order's id as its
  // own and has no payment_id or received_amount. Its total of 110 is the order's stored
  // total_price, not the 50 of its line.
  EXPECT_EQ(
      withoutItems(rows[0].toObject()),
      (QJsonObject{{"id", voided},
                   {"order_id", voided},
                   {"orders", QJsonArray{QJsonObject{{"id", voided}, {"created_at", "2026-02-01T10:10:00.000Z"}}}},
                   {"status", "cancelled"},
                   {"is_cancelled", true},
                   {"payment_method", "CANCELLED"},
                   {"total_amount", 110},
                   {"brand_id", brand},
                   {"brand", shop},
                   {"cashier", QJsonValue::Null},
                   {"created_at", "2026-02-01T10:10:00.000Z"},
                   {"cancelled_at", "2026-02-01T12:00:00.000Z"},
                   {"cancel_reason", "ลูกค้าไม่รอ"},
                   {"table_label", "A1"}}));
  // A bill cancelled after payment keeps its payment method, payment_id and received amount, and
  // gains the cancel time and reason. The voided bill above shows "CANCELLED" as its method
  // instead.
  EXPECT_EQ(withoutItems(rows[1].toObject()),
            (QJsonObject{{"id", tableBill},
                         {"payment_id", tablePay},
                         {"order_id", tableBill},
                         {"orders", QJsonArray{QJsonObject{{"id", tableBill}, {"created_at", "2026-01-05T03:00:00Z"}}}},
                         {"status", "cancelled"},
                         {"is_cancelled", true},
                         {"payment_method", "CASH"},
                         {"total_amount", 50},
                         {"brand_id", brand},
                         {"brand", shop},
                         {"cashier", QJsonValue::Null},
                         {"created_at", "2026-02-01T10:05:00.000Z"},
                         {"cancelled_at", "2026-02-01T11:00:00.000Z"},
                         {"cancel_reason", "คิดเงินผิด"},
                         {"table_label", "A1"},
                         {"received_amount", 500}}));
  // A completed row has no cancelled_at or cancel_reason key at all, rather than null ones.
  EXPECT_EQ(
      withoutItems(rows[2].toObject()),
      (QJsonObject{{"id", walkIn},
                   {"payment_id", walkInPay},
                   {"order_id", walkIn},
                   {"orders", QJsonArray{QJsonObject{{"id", walkIn}, {"created_at", "2026-02-01T09:59:00.000Z"}}}},
                   {"status", "completed"},
                   {"is_cancelled", false},
                   {"payment_method", "CASH"},
                   {"total_amount", 175},
                   {"brand_id", brand},
                   {"brand", shop},
                   {"cashier", QJsonObject{{"id", LocalServer::ownerId()}, {"full_name", "คุณสมชาย เจ้าของร้าน"}}},
                   {"created_at", "2026-02-01T10:00:00.000Z"},
                   {"table_label", "Walk-in"},
                   {"received_amount", 500},
                   {"change_amount", 325},
                   {"vat_mode", "none"}}));
  // The lines: every line of the bill, as the order rows show them.
  const QJsonArray items = rows[2].toObject().value("items").toArray();
  // The ids are collected and sorted because the test asks for no particular order of the lines.
  QStringList ids;
  double worth = 0;
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    ids << item.value("id").toString();
    // The toppings' price of 10 is not added here, just as the form leaves it out of the bill's
    // total, so the sum has to come to 175 again.
    worth += item.value("quantity").toDouble() * item.value("price").toDouble();
    EXPECT_EQ(item.value("order_id").toString(), walkIn);
    EXPECT_TRUE(item.value("toppings_snapshot").isArray());
    // The lines must arrive as plain fields, with no "data" key among them.
    EXPECT_FALSE(item.contains("data"));
  }
  std::sort(ids.begin(), ids.end());
  QStringList want{lineA, lineB};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
  EXPECT_DOUBLE_EQ(worth, 175.0);
  EXPECT_EQ(rows[0].toObject().value("items").toArray().size(), 1);
}

// Reads the day page by page and compares the joined ids with the whole expected order, so a row
// that is skipped or repeated at a page's edge shows up.
TEST_F(ReceiptsTest, PagesFollowTimeThenIdWithinTheBoundsOnly) {
  // 44 bills inside the day (two pairs at one instant, every fifth one
  // voided), and bills just outside it on either side.
  QList<QPair<QString, QString>> expected;  // time, sort id
  // The loop makes 43 bills, and the one at the day's last instant below is the 44th.
  for (int i = 0; i < 43; ++i) {
    // Only i = 12 and i = 30 step back by one. Bills 11 and 12 are both payments, while 29 is
    // voided and 30 is paid, so the second tie sets an order id against a payment id.
    const int t = i - (i == 12 || i == 30 ? 1 : 0);  // 12 shares 11's instant, 30 shares 29's
    // Six bills fall in each hour from 08:00 on, seven minutes apart. For t = 11 that gives hour 8
    // + 1 and minute 5 x 7, so 09:35, and the last, t = 42, lands on 15:00.
    const QString at = QStringLiteral("2026-03-10T%1:%2:00.000Z")
                           .arg(8 + t / 6, 2, 10, QLatin1Char('0'))
                           .arg((t % 6) * 7, 2, 10, QLatin1Char('0'));
    if (i % 5 == 4) {
      expected.append({at, voidedAt(at, i % 2 ? "A3" : "A4")});
    } else {
      // The payment id is chosen here because a paid row is sorted by it, not by the order id that
      // paidAt() returns.
      const QString payId = uuid();
      paidAt(at, payId);
      expected.append({at, payId});
    }
  }
  const QString last = uuid();
  paidAt("2026-03-10T23:59:59.999Z", last);  // the last instant of the day is inside it
  expected.append({"2026-03-10T23:59:59.999Z", last});
  // These three lie a millisecond before the day, at the next midnight and a millisecond after
  // that. They are not put into the expected list, so any of them in the reply fails the
  // comparison.
  paidAt("2026-03-09T23:59:59.999Z");
  paidAt("2026-03-11T00:00:00.000Z");
  voidedAt("2026-03-11T00:00:00.001Z");
  // The times share one fixed-width format, so comparing them as text is comparing them in time.
  // At equal times the greater id comes first.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });

  QStringList got;
  // The 44 bills make pages of 20, 20 and 4. The fourth page lies past the end and must be an
  // empty 200 reply, not an error.
  for (int n = 1; n <= 4; ++n) {
    const auto r = page("2026-03-10T00:00:00.000Z", "2026-03-10T23:59:59.999Z", n);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonArray rows = r.json.value("data").toArray();
    EXPECT_EQ(rows.size(), n < 3 ? 20 : n == 3 ? 4 : 0) << "page " << n;
    EXPECT_EQ(r.json.value("hasMore").toBool(), n < 3) << "page " << n;
    for (const QJsonValue& v : rows) {
      const QJsonObject row = v.toObject();
      // A paid row is known by its payment_id, and a voided one has only its order's id. This
      // picks the same id that was put into the expected list.
      got << (row.contains("payment_id") ? row.value("payment_id") : row.value("id")).toString();
    }
  }
  QStringList want;
  for (const auto& e : expected) want << e.second;
  EXPECT_EQ(got, want);
  // Bounds that are no dates, and pages that are no whole numbers from 1.
  EXPECT_EQ(page("yesterday", "2026-03-10T23:59:59.999Z").status, 400);
  EXPECT_EQ(page("2026-03-10T00:00:00.000Z", "2026-03-10T23:59:59.999Z", 0).status, 400);
}

TEST_F(ReceiptsTest, ABillMergedIntoAnotherIsNoReceiptOfItsOwn) {
  const QString merged = uuid(), into = uuid();
  // Both bills are parked unpaid, with the form's date of 5 January 2026.
  for (const auto& [id, label] : {std::pair{merged, "A1"}, std::pair{into, "A2"}})
    ASSERT_EQ(sync(forms::saveTableOrder(LocalServer::demoBrandId(), id, tableId(label),
                                         {forms::item(uuid(), id, productId(), 1, 50)}))
                  .status,
              200);
  // The merge names its sources by order id but its target by table, so "into" is reached through
  // table A2, where it was parked.
  ASSERT_EQ(
      server
          .post("/api/pos/table-action",
                {{"action", "merge"}, {"source_order_ids", QJsonArray{merged}}, {"target_table_id", tableId("A2")}},
                ownerToken(), LocalServer::demoBrandId())
          .status,
      200);
  // The period spans the whole year, so an empty list cannot come from the bounds. The target bill
  // is missing too, as it is neither paid nor cancelled.
  const auto r = page("2026-01-01T00:00:00.000Z", "2026-12-31T23:59:59.999Z");
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("data").toArray(), QJsonArray{}) << r.body.toStdString();
}

}  // namespace
