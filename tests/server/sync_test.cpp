/*
 * Drives the point-of-sale sync endpoint of a test server with JSON bodies and checks both the
 * HTTP answer and the rows left in the database. A test builds fresh ids, sends saves, payments or
 * cancels through the fixture's sync(), then reads the tables back with count(), scalar() and
 * rows(). Since the ids are made on the client side, the same body can be sent again, and much of
 * the checking is that a repeat succeeds without a second effect. The last two tests go further:
 * one posts sixty requests without waiting for answers, the other follows a sale and its cancel
 * through stock, histories and dashboard.
 */
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "server_fixture.h"

using qvtest::LocalServer;

// Adds nothing of its own: the server, the request helpers and the query helpers are inherited
// from ServerTest. Some tests count whole tables with no WHERE, so they rely on starting with no
// orders or payments booked.
class SyncTest : public ServerTest {};

// Idempotence hangs on the payment id: the same id again is a repeat answered with success, while
// a new payment id for an order already paid is refused with 409.
TEST_F(SyncTest, PaymentSentTwiceIsBookedOnce) {
  const QString brand = LocalServer::demoBrandId();
  const QString orderId = uuid(), payId = uuid(), pid = productId();
  const QJsonObject payload = forms::payment(
      brand, orderId, payId, {forms::item(uuid(), orderId, pid, 2, 55), forms::item(uuid(), orderId, pid, 1, 65)});
  // The very same body goes out twice, ids included. ASSERT stops the test on a bad status, so the
  // row counts below are read only after both requests went through.
  for (int i = 0; i < 2; ++i) {
    const auto r = sync(payload);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Compares JSON values, so the field must be a real boolean true; a missing field or the
    // string "true" would fail.
    EXPECT_EQ(r.json.value("success"), QJsonValue(true));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {payId}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {orderId}), 2);
  // rows() gives a list; value(0) yields an empty map when nothing matched, so a missing payment
  // shows up as failed comparisons rather than an out-of-range access.
  const QVariantMap pay = server.rows("SELECT * FROM pai_orders WHERE id = ?", {payId}).value(0);
  // 2 × 55 + 1 × 65 = 175. Had the repeat been added on top, this would read 350.
  EXPECT_DOUBLE_EQ(pay.value("total_amount").toDouble(), 175.0);
  EXPECT_EQ(pay.value("payment_method").toString(), "CASH");
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {orderId}).toString(), "paid");
  // Another payment for the same order is a conflict, not a second booking.
  const auto again = sync(forms::payment(brand, orderId, uuid(), {}));
  // This request carries no items, and the order it names is already paid under another payment
  // id.
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 1);
}

// Two orders parked on one table are settled by a third order, the bill, which has an id of its
// own and lists the other two as its sources.
TEST_F(SyncTest, TableBillClosesItsSourceOrdersAndFreesTheTable) {
  const QString brand = LocalServer::demoBrandId();
  const QString table = tableId("A1"), pid = productId();
  const QString t1 = uuid(), t2 = uuid();
  for (const QString& id : {t1, t2})
    ASSERT_EQ(sync(forms::saveTableOrder(brand, id, table, {forms::item(uuid(), id, pid, 1, 55)})).status, 200);
  // Checked before paying, so that "available" at the end proves the payment released the table
  // and not that it was free all along.
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "occupied");
  // The bill holds one line of quantity 2 for the two single items parked above. Its source list
  // also has "local-only", an id never sent to the server: an unknown source must not make the
  // payment fail.
  const QString bill = uuid(), payId = uuid();
  const auto r =
      sync(forms::payment(brand, bill, payId, {forms::item(uuid(), bill, pid, 2, 55)}, {t1, t2, "local-only"}, table));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // Sources and bill alike must be paid and point to the same payment. In standard SQL, joining
  // text with NULL gives NULL, so an order without a payment_id would fail here too.
  for (const QString& id : {t1, t2, bill})
    EXPECT_EQ(server.scalar("SELECT status || '/' || payment_id FROM orders WHERE id = ?", {id}).toString(),
              "paid/" + payId);
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");
}

// The order id and the item ids act as keys: saving again with the same ids rewrites those rows,
// and an item id not seen before adds one.
TEST_F(SyncTest, SaveTableOrderWritesOrderAndItemsOnceByTheirIds) {
  const QString brand = LocalServer::demoBrandId();
  const QString id = uuid(), itemA = uuid(), itemB = uuid(), pid = productId(), table = tableId("G2");
  // Not const, because the item list is replaced below while the order data stays as first sent.
  QJsonObject payload = forms::saveTableOrder(brand, id, table, {forms::item(itemA, id, pid, 1, 55)});
  ASSERT_EQ(sync(payload).status, 200);
  // Re-sent with one more item and a changed quantity: updated, not duplicated.
  payload["itemsToSave"] = QJsonArray{forms::item(itemA, id, pid, 3, 55), forms::item(itemB, id, pid, 1, 65)};
  ASSERT_EQ(sync(payload).status, 200);
  // An exact repeat of the update, to show that two items stay two.
  ASSERT_EQ(sync(payload).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = ?", {id}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {id}), 2);
  // count() is used here to read a plain number. The quantity sent last replaces the old one: 3,
  // not 1 + 3 = 4.
  EXPECT_EQ(count("SELECT quantity FROM order_items WHERE id = ?", {itemA}), 3);
  const QVariantMap o = server.rows("SELECT * FROM orders WHERE id = ?", {id}).value(0);
  EXPECT_EQ(o.value("status").toString(), "pending");
  EXPECT_EQ(o.value("table_id").toString(), table);
  EXPECT_EQ(o.value("type").toString(), "table");
  EXPECT_EQ(
      server.scalar("SELECT toppings_snapshot FROM order_items WHERE id = ?", {itemA}).toString().contains("เพิ่มเติม"),
      true);
}

// Cancelling one line keeps its row, marked with status and time, and leaves the order with the
// worth of the remaining line.
TEST_F(SyncTest, CancelOrderItemCancelsTheItemAndUpdatesTheTotal) {
  const QString brand = LocalServer::demoBrandId();
  const QString id = uuid(), keep = uuid(), drop = uuid(), pid = productId();
  ASSERT_EQ(sync(forms::saveTableOrder(brand, id, tableId("A2"),
                                       {forms::item(keep, id, pid, 2, 50), forms::item(drop, id, pid, 1, 65)}))
                .status,
            200);
  const QJsonObject cancel{{"action", "cancel_order_item"},
                           {"itemId", drop},
                           {"orderId", id},
                           {"brandId", brand},
                           {"cancelledAt", "2026-01-05T04:00:00Z"}};
  // The second cancel finds the item already cancelled and must still answer 200.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sync(cancel).status, 200);
  const QVariantMap row = server.rows("SELECT status, cancelled_at FROM order_items WHERE id = ?", {drop}).value(0);
  EXPECT_EQ(row.value("status").toString(), "cancelled");
  // The time stored is the one the request gave, not the moment the server handled it.
  EXPECT_EQ(row.value("cancelled_at").toString(), "2026-01-05T04:00:00Z");
  EXPECT_EQ(server.scalar("SELECT status FROM order_items WHERE id = ?", {keep}).toString(), "served");
  // The kept line is worth 2 × 50 = 100. The 65 line must drop out of the total once, even though
  // its cancel was sent twice.
  EXPECT_DOUBLE_EQ(server.scalar("SELECT total_price FROM orders WHERE id = ?", {id}).toDouble(), 100.0);
  // An unknown item, or one named under another order, is refused.
  EXPECT_EQ(sync({{"action", "cancel_order_item"}, {"itemId", uuid()}, {"brandId", brand}}).status, 404);
  // Here the item does exist but belongs to another order, hence 400 and not the 404 of an unknown
  // item.
  EXPECT_EQ(sync({{"action", "cancel_order_item"}, {"itemId", keep}, {"orderId", uuid()}, {"brandId", brand}}).status,
            400);
}

// One action, three shapes of request: an order known to the server, a paid bill together with its
// payment, and a draft the server first hears of through the cancel itself.
TEST_F(SyncTest, CancelOrderForms) {
  const QString brand = LocalServer::demoBrandId();
  const QString pid = productId(), table = tableId("A3");
  // A parked table order, cancelled by its ids.
  const QString parked = uuid();
  ASSERT_EQ(sync(forms::saveTableOrder(brand, parked, table, {forms::item(uuid(), parked, pid, 1, 55)})).status, 200);
  const QJsonObject byIds{{"action", "cancel_order"},
                          {"orderId", parked},
                          {"orderIds", QJsonArray{parked}},
                          {"brandId", brand},
                          {"cancelledBy", LocalServer::ownerId()},
                          {"cancelledAt", "2026-01-05T05:00:00Z"}};
  ASSERT_EQ(sync(byIds).status, 200);
  // The second cancel meets an order that is already cancelled, and repeating it is not an error.
  EXPECT_EQ(sync(byIds).json.value("success"), QJsonValue(true));  // again: still success
  const QVariantMap o = server.rows("SELECT * FROM orders WHERE id = ?", {parked}).value(0);
  EXPECT_EQ(o.value("status").toString(), "cancelled");
  EXPECT_EQ(o.value("cancelled_by").toString(), LocalServer::ownerId());
  // The parked order was the only one this test put on A3, so cancelling it must free the table.
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");

  // A paid bill cancelled from the receipt history, with its payment.
  const QString bill = uuid(), payId = uuid();
  ASSERT_EQ(sync(forms::payment(brand, bill, payId, {forms::item(uuid(), bill, pid, 1, 55)})).status, 200);
  // Unlike the first form, this one names a paymentId, which is how the payment gets cancelled
  // along with the order.
  ASSERT_EQ(sync({{"action", "cancel_order"},
                  {"orderId", bill},
                  {"orderIds", QJsonArray{bill}},
                  {"paymentId", payId},
                  {"brandId", brand},
                  {"cancelledBy", LocalServer::ownerId()},
                  {"cancelledAt", "2026-01-05T06:00:00Z"},
                  {"cancelReason", "ลูกค้าเปลี่ยนใจ"}})
                .status,
            200);
  // The order was paid a moment ago, so the cancel has to replace that status as well as store the
  // reason.
  EXPECT_EQ(server.scalar("SELECT status || '/' || cancel_reason FROM orders WHERE id = ?", {bill}).toString(),
            "cancelled/ลูกค้าเปลี่ยนใจ");
  EXPECT_EQ(server.scalar("SELECT status FROM pai_orders WHERE id = ?", {payId}).toString(), "cancelled");

  // A walk-in draft never sent: written as a cancelled order with its items.
  const QString draft = uuid();
  // With isNewOffline set, the request brings the order row and its items along, so the server can
  // create them without an earlier save.
  ASSERT_EQ(
      sync(
          {{"action", "cancel_order"},
           {"orderId", draft},
           {"brandId", brand},
           {"isNewOffline", true},
           {"newOrderData",
            QJsonObject{
                {"id", draft}, {"brand_id", brand}, {"status", "cancelled"}, {"type", "walk_in"}, {"total_price", 55}}},
           {"itemsToSave", QJsonArray{forms::item(uuid(), draft, pid, 1, 55)}},
           {"cancelledAt", "2026-01-05T07:00:00Z"}})
          .status,
      200);
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {draft}).toString(), "cancelled");
  // The item is kept although the order was cancelled from the start.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {draft}), 1);

  // An order the server never saw is refused.
  EXPECT_EQ(sync({{"action", "cancel_order"}, {"orderId", uuid()}, {"brandId", brand}}).status, 404);
}

// A receipt cancel and the payment it cancels end the same way whichever the
// server hears first: the payment is booked once and the bill, order and
// payment alike, ends cancelled. So does a stale payment of a bill cancelled
// on the POS before it was paid.
TEST_F(SyncTest, ACancelAndThePaymentItCancelsEndCancelledInEitherOrder) {
  // All four cases use table A1 in turn, so each has to leave it available for the next; settled()
  // checks that.
  const QString brand = LocalServer::demoBrandId(), pid = productId(), table = tableId("A1");
  struct Case {
    const char* what;
    bool parked;        // the bill was on the server as an open table order before
    bool cancelFirst;   // the cancel reaches the server before the payment
    bool namesPayment;  // a receipt cancel (with the payment's id), not the POS's
  };
  // The two receipt cancels that come first differ only in whether the bill was already on the
  // server. The last case sends no payment id with the cancel, so the later payment can be matched
  // only through the bill.
  const Case cases[] = {
      {.what = "receipt cancel, then its payment, of a walk-in bill",
       .parked = false,
       .cancelFirst = true,
       .namesPayment = true},
      {.what = "receipt cancel, then its payment, of a parked table bill",
       .parked = true,
       .cancelFirst = true,
       .namesPayment = true},
      {.what = "payment, then its receipt cancel", .parked = false, .cancelFirst = false, .namesPayment = true},
      {.what = "POS cancel of the open table bill, then a stale payment",
       .parked = true,
       .cancelFirst = true,
       .namesPayment = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parked order and the payment share the line id, so the payment names the line already
    // saved and not a second one.
    const QString bill = uuid(), payId = uuid(), line = uuid();
    if (c.parked) {
      ASSERT_EQ(sync(forms::saveTableOrder(brand, bill, table, {forms::item(line, bill, pid, 1, 55)})).status, 200);
    }
    // A parked bill is its own source order and names its table; a walk-in bill has an empty
    // source list and a null table.
    const QJsonObject payment =
        forms::payment(brand, bill, payId, {forms::item(line, bill, pid, 1, 55)},
                       c.parked ? QJsonArray{bill} : QJsonArray{}, c.parked ? table : QString());
    QJsonObject cancel{{"action", "cancel_order"},
                       {"orderId", bill},
                       {"orderIds", QJsonArray{bill}},
                       {"brandId", brand},
                       {"cancelledAt", "2026-01-05T06:00:00.000Z"},
                       {"cancelReason", "ลูกค้าเปลี่ยนใจ"}};
    if (c.namesPayment) cancel.insert("paymentId", payId);
    // Both bodies are kept in sending order because the same pair is sent again further down.
    const QJsonObject first = c.cancelFirst ? cancel : payment, second = c.cancelFirst ? payment : cancel;
    for (const QJsonObject& body : {first, second}) {
      const auto r = sync(body);
      EXPECT_EQ(r.status, 200) << r.body.toStdString();
      EXPECT_EQ(r.json.value("success"), QJsonValue(true));
      // An absent "duplicate" also reads as false. The later of the two must count as new work,
      // even when the bill it concerns is already cancelled.
      EXPECT_FALSE(r.json.value("duplicate").toBool()) << r.body.toStdString();
    }
    // Queries the database anew at each call, so running it after the first round and after the
    // repeats shows that the repeats changed nothing.
    const auto settled = [&] {
      EXPECT_EQ(server.scalar("SELECT status || '/' || cancel_reason FROM orders WHERE id = ?", {bill}).toString(),
                "cancelled/ลูกค้าเปลี่ยนใจ");
      EXPECT_EQ(server.scalar("SELECT status FROM pai_orders WHERE id = ?", {payId}).toString(), "cancelled");
      // The payment is booked even when its cancel came first: exactly one row, neither dropped
      // nor doubled.
      EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {bill}), 1);
      EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {table}).toString(), "available");
    };
    settled();
    // Both sent again: answered as repeats, nothing changes.
    for (const QJsonObject& body : {first, second}) {
      const auto r = sync(body);
      EXPECT_EQ(r.status, 200) << r.body.toStdString();
      // In this round both bodies have been handled before, so the flag must now be present and
      // true.
      EXPECT_TRUE(r.json.value("duplicate").toBool()) << r.body.toStdString();
    }
    settled();
  }
}

// Thirty bills, each paid and cancelled from the receipts at the same time
// over connections of their own: every request is answered success, and
// every bill ends cancelled with its one payment.
TEST_F(SyncTest, PaymentsAndTheirCancelsSentTogetherAllEndCancelled) {
  const QString brand = LocalServer::demoBrandId(), pid = productId(), token = ownerToken();
  QNetworkAccessManager nam;
  QList<QNetworkReply*> replies;
  QStringList bills, payments;
  // Builds the request by hand because the fixture's sync() returns a finished reply, whereas
  // post() returns at once and lets the requests overlap. The TLS settings, token and brand header
  // must therefore be set here on each one.
  const auto send = [&](const QJsonObject& body) {
    QNetworkRequest req(QUrl(server.baseUrl() + "/api/pos/sync"));
    req.setSslConfiguration(server.sslConfiguration());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    req.setRawHeader("x-brand-id", brand.toUtf8());
    replies << nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
  };
  for (int i = 0; i < 30; ++i) {
    const QString bill = uuid(), payId = uuid();
    bills << bill;
    payments << payId;
    const QJsonObject cancel{{"action", "cancel_order"}, {"orderId", bill},  {"orderIds", QJsonArray{bill}},
                             {"paymentId", payId},       {"brandId", brand}, {"cancelReason", "ลูกค้ายกเลิก"}};
    const QJsonObject pay = forms::payment(brand, bill, payId, {forms::item(uuid(), bill, pid, 1, 55)});
    // Half of them with the cancel sent first.
    send(i % 2 ? cancel : pay);
    // For even i the payment goes out first, for odd i the cancel, giving fifteen bills of each
    // kind. Sending order does not fix the order in which the server handles them.
    send(i % 2 ? pay : cancel);
  }
  QEventLoop loop;
  // Starts at 60, two requests for each of thirty bills, and is counted down by the finished
  // signals. A failed request also emits finished, so errors do not keep the loop waiting.
  int open = int(replies.size());
  for (QNetworkReply* r : replies)
    QObject::connect(r, &QNetworkReply::finished, &loop, [&] {
      if (--open == 0) loop.quit();
    });
  // The replies make progress only while an event loop runs, and the last one to finish ends it.
  if (open > 0) loop.exec();
  for (QNetworkReply* r : replies) {
    // readAll() empties the reply, so the body is kept for both the check and the failure
    // messages.
    const QByteArray body = r->readAll();
    // Without any HTTP response the attribute is invalid and toInt() gives 0, so a connection
    // failure fails here as well.
    EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value("success"), QJsonValue(true)) << body.toStdString();
    r->deleteLater();
  }
  // bills and payments were filled in step, so the same index gives a bill and its own payment.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {bills[i]}).toString(), "cancelled") << i;
    EXPECT_EQ(server.scalar("SELECT status FROM pai_orders WHERE id = ?", {payments[i]}).toString(), "cancelled") << i;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), 30);
  // No cancel may be left waiting here once its payment has been booked, including those that
  // reached the server ahead of it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pending_cancels"), 0);
}

// A paid bill takes its recipes' ingredients and its retail goods off the
// stock once; cancelled from the receipt history (and the cancel sent again)
// it gives both back once: SALE_REVERSAL movements, a "sale_reversal" stock
// transaction, the balances, histories and the inventory dashboard after it.
TEST_F(SyncTest, ACancelledPaidBillGivesItsStockBackOnce) {
  const QString brand = LocalServer::demoBrandId();
  // Must run before the lookup of a retail good below, which needs one in stock.
  ASSERT_TRUE(server.seedRetailDemo());
  const QString latte =
      server.scalar("SELECT id FROM products WHERE brand_id = ? AND name = 'ลาเต้'", {brand}).toString();
  // At least 10 in stock leaves room for the 3 sold, and ordering by name keeps the choice the
  // same from run to run.
  const QString good = server
                           .scalar(
                               "SELECT p.id FROM products p JOIN retail_details d ON d.product_id = p.id "
                               "WHERE p.brand_id = ? AND p.item_type = 'retail' AND d.stock >= 10 ORDER BY p.name",
                               {brand})
                           .toString();
  ASSERT_FALSE(latte.isEmpty());
  ASSERT_FALSE(good.isEmpty());
  const QString milk =
      server.scalar("SELECT id FROM ingredients WHERE brand_id = ? AND name = 'นมสด'", {brand}).toString();
  // These small readers query at each call, so one expression serves before the sale, after it and
  // after the cancel.
  const auto milkOnHand = [&] {
    return server.scalar("SELECT quantity_on_hand FROM ingredients WHERE id = ?", {milk}).toDouble();
  };
  const auto goodStock = [&] {
    return server.scalar("SELECT stock FROM retail_details WHERE product_id = ?", {good}).toDouble();
  };
  const auto moves = [&](const QString& type, const QString& pay) {
    return count("SELECT COUNT(*) FROM ingredient_movements WHERE movement_type = ? AND payment_id = ?", {type, pay});
  };
  // Stock transactions refer to a sale by its payment id, held in ref_no.
  const auto stockTx = [&](const QString& kind, const QString& pay) {
    return count("SELECT COUNT(*) FROM stock_transactions WHERE kind = ? AND ref_no = ?", {kind, pay});
  };
  // Fetches the dashboard summary for the single day 5 January 2026. It uses EXPECT because a
  // fatal ASSERT cannot be used in a lambda that returns a value.
  const auto report = [&](const QString& type) {
    QUrlQuery q;
    q.addQueryItem("type", type);
    q.addQueryItem("view_mode", "custom");
    q.addQueryItem("start_date", "2026-01-05");
    q.addQueryItem("end_date", "2026-01-05");
    const auto r = server.get("/api/inventory/dashboard?" + q.toString(QUrl::FullyEncoded), ownerToken(), brand);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json.value("summary").toObject();
  };
  // Read before the sale: all later checks are differences from these two, so the seeded amounts
  // can change freely.
  const double milkBefore = milkOnHand(), goodBefore = goodStock();

  const QString bill = uuid(), payId = uuid();
  const QJsonObject pay = forms::payment(
      brand, bill, payId, {forms::item(uuid(), bill, latte, 2, 55), forms::item(uuid(), bill, good, 3, 20)});
  // Sent twice but taken once: milk falls by 2 × 150 × 1.05 = 315, not 630.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sync(pay).status, 200);
  // The normal latte: 150 ml of milk and 5 % waste, twice.
  EXPECT_NEAR(milkOnHand(), milkBefore - 2 * 150 * 1.05, 1e-6);
  EXPECT_DOUBLE_EQ(goodStock(), goodBefore - 3);
  // Kept so the number of reversals can be compared with it: each consumption movement needs its
  // counterpart.
  const qlonglong consumed = moves("SALE_CONSUMPTION", payId);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(stockTx("sale", payId), 1);
  // The summary adds the amounts of different ingredients together: 2 × (18 + 157.5 + 3) = 357.
  EXPECT_NEAR(report("ingredients").value("total_consumed_qty").toDouble(), 2 * (18 + 150 * 1.05 + 3), 0.01);
  // Only the 3 retail goods count as sold units; the 2 lattes on the same bill do not.
  EXPECT_EQ(report("products").value("total_sold_units").toDouble(), 3);

  // Dated at the moment of the run, while report() covers one fixed day. The zeros expected there
  // at the end therefore belong to the day of the sale, not of the cancel.
  const QJsonObject cancel{{"action", "cancel_order"},
                           {"orderId", bill},
                           {"orderIds", QJsonArray{bill}},
                           {"paymentId", payId},
                           {"brandId", brand},
                           {"cancelledBy", LocalServer::ownerId()},
                           {"cancelledAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {"cancelReason", "ลูกค้าเปลี่ยนใจ"}};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sync(cancel).status, 200);
  // As many reversals as consumptions after two cancels; giving the stock back twice would double
  // this number.
  EXPECT_EQ(moves("SALE_REVERSAL", payId), consumed);
  EXPECT_NEAR(milkOnHand(), milkBefore, 1e-6);
  EXPECT_EQ(stockTx("sale_reversal", payId), 1);
  EXPECT_DOUBLE_EQ(goodStock(), goodBefore);
  // A payment re-sent after its cancel books nothing again.
  ASSERT_EQ(sync(pay).status, 200);
  // Checks the movements as well as the balance, since a new consumption followed by a new
  // reversal would leave the milk level unchanged.
  EXPECT_EQ(moves("SALE_CONSUMPTION", payId), consumed);
  EXPECT_EQ(stockTx("sale", payId), 1);
  EXPECT_NEAR(milkOnHand(), milkBefore, 1e-6);

  // The histories show the reversal; the dashboard counts no use of a sale that did not stand.
  const auto history = server.get("/api/ingredients?view=history&limit=100&brand_id=" + brand, ownerToken(), brand);
  // Collects only the milk movements, so a reversal of some other ingredient cannot satisfy the
  // check.
  QStringList types;
  for (const QJsonValue& v : history.json.value("movements").toArray())
    if (v.toObject().value("ingredients").toObject().value("name").toString() == "นมสด")
      types << v.toObject().value("movement_type").toString();
  EXPECT_TRUE(types.contains("SALE_REVERSAL")) << types.join(",").toStdString();
  const auto stockHistory = server.get("/api/stock/history?brand_id=" + brand, ownerToken(), brand);
  QStringList refs;
  for (const QJsonValue& v : stockHistory.json.value("data").toArray())
    if (v.toObject().value("ref_no").toString() == payId) refs << v.toObject().value("type").toString();
  // Sorting makes the check independent of the order the history returns. Comparing whole lists
  // also proves that each type appears exactly once for this payment.
  refs.sort();
  EXPECT_EQ(refs, QStringList({"sale", "sale_reversal"})) << stockHistory.body.left(400).toStdString();
  // The sale counted 357 here before the cancel. The reversal has to take it out of the consumed
  // quantity, not merely restore the balance.
  EXPECT_NEAR(report("ingredients").value("total_consumed_qty").toDouble(), 0, 0.01);
  EXPECT_EQ(report("products").value("total_sold_units").toDouble(), 0);
}
