// "/pos/table-action": a bill moved to a free table or merged into a
// table's bill becomes one order on the target with every line once, a
// repeat changes nothing, a bill merged once goes nowhere else, and only the
// user's own store's orders and tables are touched. And the payment of a
// device that missed a move or a merge: applied where the bill now lives,
// with every open bill's total what its lines are worth.
#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

class TableActionTest : public ServerTest {
 protected:
  LocalServer::Reply action(const QString& kind, const QStringList& sources, const QString& target,
                            const QString& token = {}, const QString& brand = LocalServer::demoBrandId()) {
    QJsonArray ids;
    for (const QString& s : sources) ids.append(s);
    return server.post("/api/pos/table-action",
                       QJsonObject{{"action", kind}, {"source_order_ids", ids}, {"target_table_id", target}},
                       token.isEmpty() ? ownerToken() : token, brand);
  }
  QString bill(const QString& table, int qty) {
    const QString id = uuid(), line = uuid();
    QJsonObject park = forms::saveTableOrder(LocalServer::demoBrandId(), id, tableId(table),
                                             {forms::item(line, id, productId(), qty, 50)});
    QJsonObject order = park.value("orderData").toObject();
    order.insert("total_price", qty * 50);  // as the device totals its lines
    park.insert("orderData", order);
    EXPECT_EQ(sync(park).status, 200);
    lineOf[id] = line;
    qtyOf[id] = qty;
    return id;
  }
  // The payment a device sends for the bills it last saw on a table: their
  // own lines (at 50 each), booked under the first.
  LocalServer::Reply pay(const QStringList& bills, const QString& table, const QString& payId = uuid()) {
    QJsonArray lines, sources;
    for (const QString& b : bills) {
      lines.append(forms::item(lineOf.value(b), bills.first(), productId(), qtyOf.value(b), 50));
      sources.append(b);
    }
    return sync(forms::payment(LocalServer::demoBrandId(), bills.first(), payId, lines, sources, tableId(table)));
  }
  QString orderOfLine(const QString& bill) {
    return server.scalar("SELECT order_id FROM order_items WHERE id = ?", {lineOf.value(bill)}).toString();
  }
  QString statusOf(const QString& order) {
    return server.scalar("SELECT status FROM orders WHERE id = ?", {order}).toString();
  }
  QString tableStatus(const QString& table) {
    return server.scalar("SELECT status FROM tables WHERE id = ?", {tableId(table)}).toString();
  }
  // What must hold after any road: an open bill's total is what its lines
  // are worth, and a table is occupied exactly while it has an open bill.
  void expectConsistent() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders o WHERE COALESCE(status, '') NOT IN ('paid', 'cancelled') AND "
                    "ABS(total_price - (SELECT COALESCE(SUM(price * quantity), 0) FROM order_items i WHERE "
                    "i.order_id = o.id AND COALESCE(i.status, '') <> 'cancelled')) > 0.001"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tables t WHERE brand_id = ? AND (t.status = 'occupied') <> EXISTS("
                    "SELECT 1 FROM orders o WHERE o.table_id = t.id AND COALESCE(o.status, '') NOT IN "
                    "('paid', 'cancelled'))",
                    {LocalServer::demoBrandId()}),
              0);
  }
  QHash<QString, QString> lineOf;
  QHash<QString, int> qtyOf;
  qlonglong openOn(const QString& table) {
    return count("SELECT COUNT(*) FROM orders WHERE table_id = ? AND status NOT IN ('paid', 'cancelled')",
                 {tableId(table)});
  }
};

TEST_F(TableActionTest, AMovedBillBecomesOneOrderOnTheFreeTableAndARepeatChangesNothing) {
  const QString first = bill("A1", 1), second = bill("A1", 2);
  for (int i = 0; i < 2; ++i) {
    const auto r = action("move", {first, second}, tableId("A3"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json.value("order_id").toString(), first);
  }
  EXPECT_EQ(openOn("A1"), 0);
  EXPECT_EQ(openOn("A3"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {first}), 2);
  EXPECT_EQ(count("SELECT SUM(quantity) FROM order_items"), 3);
  EXPECT_EQ(server.scalar("SELECT table_label FROM orders WHERE id = ?", {first}).toString(), "A3");
  EXPECT_EQ(server.scalar("SELECT status || ':' || cancel_reason FROM orders WHERE id = ?", {second}).toString(),
            "cancelled:merged:" + first);
  EXPECT_EQ(server.scalar("SELECT total_price FROM orders WHERE id = ?", {first}).toDouble(), 150.0);
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {tableId("A1")}).toString(), "available");
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {tableId("A3")}).toString(), "occupied");
}

TEST_F(TableActionTest, AMergeJoinsTheTargetsOrderAndAMoveOntoABusyTableIsRefused) {
  const QString target = bill("A3", 1), source = bill("A4", 2);
  EXPECT_EQ(action("move", {source}, tableId("A3")).status, 409);
  EXPECT_EQ(action("merge", {source}, tableId("A5")).status, 409);
  const auto r = action("merge", {source}, tableId("A3"));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json.value("order_id").toString(), target);
  EXPECT_EQ(openOn("A3"), 1);
  EXPECT_EQ(openOn("A4"), 0);
  EXPECT_EQ(count("SELECT SUM(quantity) FROM order_items WHERE order_id = ?", {target}), 3);
}

TEST_F(TableActionTest, OnlyTheUsersOwnStoreIsTouched) {
  const QString source = bill("A1", 1);
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // Another store's owner names this store: refused.
  EXPECT_EQ(action("move", {source}, tableId("A2"), other).status, 403);
  // In their own store the order and table are unknown.
  const auto r = action("move", {source}, tableId("A2"), other, LocalServer::otherBrandId());
  EXPECT_TRUE(r.status == 400 || r.status == 403 || r.status == 404) << r.status;
  EXPECT_EQ(openOn("A1"), 1);
  EXPECT_EQ(action("move", {}, tableId("A2")).status, 400);
  EXPECT_EQ(action("swap", {source}, tableId("A2")).status, 400);
  EXPECT_EQ(action("move", {source}, uuid()).status, 400);
  EXPECT_EQ(server.post("/api/pos/table-action", QJsonObject{{"action", "move"}}, QString(), LocalServer::demoBrandId())
                .status,
            401);
}

// A device that missed a merge pays the bill as it last saw it: the payment
// pays its own lines, taken from the bill they were merged into, whose total
// drops to what is left; once that bill is paid too, a second payment of the
// same lines is refused and nothing moves.
TEST_F(TableActionTest, AStalePaymentOfAMergedBillPaysItsLinesWhereTheyNowLive) {
  const QString merged = bill("A1", 1), into = bill("A2", 2);
  ASSERT_EQ(action("merge", {merged}, tableId("A2")).status, 200);
  const QString payId = uuid();
  const auto r = pay({merged}, "A1", payId);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(server.scalar("SELECT status || '/' || payment_id FROM orders WHERE id = ?", {merged}).toString(),
            "paid/" + payId);
  EXPECT_EQ(orderOfLine(merged), merged);
  EXPECT_EQ(orderOfLine(into), into);
  EXPECT_EQ(statusOf(into), "pending");
  EXPECT_DOUBLE_EQ(server.scalar("SELECT total_price FROM orders WHERE id = ?", {into}).toDouble(), 100.0);
  EXPECT_EQ(tableStatus("A1"), "available");
  EXPECT_EQ(tableStatus("A2"), "occupied");
  expectConsistent();

  // A3's bill merged into A4's, which another device then paid whole.
  const QString late = bill("A3", 1), payer = bill("A4", 1);
  ASSERT_EQ(action("merge", {late}, tableId("A4")).status, 200);
  QJsonArray both{forms::item(lineOf[payer], payer, productId(), 1, 50),
                  forms::item(lineOf[late], payer, productId(), 1, 50)};
  ASSERT_EQ(sync(forms::payment(LocalServer::demoBrandId(), payer, uuid(), both, {payer}, tableId("A4"))).status, 200);
  const qlonglong payments = count("SELECT COUNT(*) FROM pai_orders");
  const auto refused = pay({late}, "A3");
  EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
  EXPECT_EQ(refused.json.value("error").toObject().value("code").toString(), "bill_paid_elsewhere");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders"), payments);
  EXPECT_EQ(orderOfLine(late), payer);
  EXPECT_EQ(statusOf(late), "cancelled");
  expectConsistent();
}

// The mirror road: a device that missed the merge pays the bill the merge
// joined, with that bill's own lines only. The lines merged into it are not
// paid: they stay open on the table as their own bill.
TEST_F(TableActionTest, AStalePaymentOfTheJoinedBillLeavesTheMergedLinesOpen) {
  const QString merged = bill("A1", 1), into = bill("A2", 2);
  ASSERT_EQ(action("merge", {merged}, tableId("A2")).status, 200);
  const QString payId = uuid();
  const auto r = pay({into}, "A2", payId);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(statusOf(into), "paid");
  EXPECT_EQ(orderOfLine(into), into);
  const QString holder = orderOfLine(merged);
  EXPECT_NE(holder, into);
  EXPECT_EQ(statusOf(holder), "pending");
  EXPECT_EQ(server.scalar("SELECT table_id FROM orders WHERE id = ?", {holder}).toString(), tableId("A2"));
  EXPECT_EQ(tableStatus("A2"), "occupied");
  expectConsistent();
  // The same payment sent again changes nothing.
  EXPECT_TRUE(pay({into}, "A2", payId).json.value("duplicate").toBool());
  EXPECT_EQ(orderOfLine(merged), holder);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE table_id = ? AND status = 'pending'", {tableId("A2")}), 1);
}

// A device that missed a move pays the bill from the table it was on: the
// bill is paid where it now stands, and that table is free again.
TEST_F(TableActionTest, AStalePaymentOfAMovedBillFreesTheTableItNowStandsOn) {
  const QString moved = bill("A1", 2);
  ASSERT_EQ(action("move", {moved}, tableId("A3")).status, 200);
  const auto r = pay({moved}, "A1");
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(statusOf(moved), "paid");
  EXPECT_EQ(server.scalar("SELECT table_id FROM orders WHERE id = ?", {moved}).toString(), tableId("A3"));
  EXPECT_EQ(tableStatus("A3"), "available");
  EXPECT_EQ(tableStatus("A1"), "available");
  expectConsistent();
}

// A bill merged into one table and then asked to go to another (two devices
// merging the same bill at once, or one that missed the first merge): the
// second is refused with the reason, and nothing moves. Asking again for
// where it already is stays a harmless repeat.
TEST_F(TableActionTest, ABillAlreadyMergedElsewhereIsNotMergedOrMovedAgain) {
  const QString merged = bill("A1", 1), into = bill("A2", 2), other = bill("A3", 3);
  const auto first = action("merge", {merged}, tableId("A2"));
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json.value("order_id").toString(), into);
  struct Case {
    const char* what;
    const char* kind;
    const char* target;
  };
  const Case refusedCases[] = {{.what = "merged again into another table's bill", .kind = "merge", .target = "A3"},
                               {.what = "moved to a free table", .kind = "move", .target = "A5"}};
  for (const Case& c : refusedCases) {
    SCOPED_TRACE(c.what);
    const auto r = action(c.kind, {merged}, tableId(c.target));
    EXPECT_EQ(r.status, 409) << r.body.toStdString();
    const QJsonObject error = r.json.value("error").toObject();
    EXPECT_EQ(error.value("code").toString(), "already_merged");
    EXPECT_TRUE(error.value("message").toString().contains("A2")) << error.value("message").toString().toStdString();
  }
  EXPECT_EQ(orderOfLine(merged), into);
  EXPECT_EQ(orderOfLine(other), other);
  EXPECT_DOUBLE_EQ(server.scalar("SELECT total_price FROM orders WHERE id = ?", {other}).toDouble(), 150.0);
  EXPECT_EQ(tableStatus("A5"), "available");
  const auto again = action("merge", {merged}, tableId("A2"));
  EXPECT_EQ(again.status, 200) << again.body.toStdString();
  EXPECT_EQ(again.json.value("order_id").toString(), into);
  // The joined bill moved on: the merged one is where it went, not at A2.
  ASSERT_EQ(action("move", {into}, tableId("A6")).status, 200);
  EXPECT_EQ(action("merge", {merged}, tableId("A6")).json.value("order_id").toString(), into);
  EXPECT_EQ(action("merge", {merged}, tableId("A3")).status, 409);
  expectConsistent();
}

}  // namespace
