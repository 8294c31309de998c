// "/pos/table-action": a bill moved to a free table or merged into a
// table's bill becomes one order on the target with every line once, a
// repeat changes nothing, and only the user's own store's orders and tables
// are touched.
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
    const QString id = uuid();
    EXPECT_EQ(sync(forms::saveTableOrder(LocalServer::demoBrandId(), id, tableId(table),
                                         {forms::item(uuid(), id, productId(), qty, 50)}))
                  .status,
              200);
    return id;
  }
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

}  // namespace
