// Moving and merging table bills against the local server, with bills the
// server has never seen (auto-saved, never parked), bills it holds with
// lines added here and not sent yet, and the server away; then the table
// picker meeting a bill another device has paid, and the walk-in bill
// handed to a table that already has an unpaid order.
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "tables_server_fixture.h"

using qv::tables::TableActionsFlow;
using qv::tables::TableBillFlow;
using qvtest::LocalServer;
using namespace tablestest;

namespace {

class TableMovesOnServer : public TablesOnServer {
 protected:
  // Opens the table with the products tapped, written to the local rows.
  QString openWithLines(const QString& label, const QList<int>& products) {
    TableBillFlow::openNewTableOrder(state, table(label));
    for (int p : products) tap(p);
    const QString id = state->bill.selectedTableOrder->value("id").toString();
    const int lines = int(state->bill.selectedTableOrder->value("order_items").toList().size());
    EXPECT_TRUE(
        advanceUntil([&] { return local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {id}) == lines; }));
    return id;
  }
  void park() {
    ASSERT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
    settle();
  }
};

TEST_F(TableMovesOnServer, ABillTheServerNeverSawMovesAndMergesHereAndIsParkedWhereItWent) {
  dialogs->printKitchenTickets = false;
  refresh();
  // Move: A1 to the free A2, nothing sent yet.
  const QString id = openWithLines("A1", {0, 0, 1});
  chooseTarget("A2");
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"), 60000);
  EXPECT_EQ(toast(*state), "ย้ายไปโต๊ะ A2 เรียบร้อย");
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), table("A2").value("id"));
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_label").toString(), "A2");
  EXPECT_EQ(selectedLines(), (QMap<QString, int>{{pid(0), 2}, {pid(1), 1}}));
  EXPECT_EQ(localRows("SELECT table_id FROM orders WHERE id = ?", {id}).value(0).value("table_id"),
            table("A2").value("id"));
  EXPECT_TRUE(openOnServer("A1").isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  // A refresh keeps it on A2, and the park sends it there.
  refresh();
  EXPECT_FALSE(bill("A1"));
  ASSERT_TRUE(bill("A2"));
  park();
  EXPECT_EQ(openOnServer("A2"), (QMap<QString, int>{{pid(0), 2}, {pid(1), 1}}));
  EXPECT_TRUE(openOnServer("A1").isEmpty());

  // Merge: A3's unsent bill into A4, which a customer ordered on.
  customerOrderOn("A4", 2);
  refresh();
  openWithLines("A3", {3});
  chooseTarget("A4");
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "merge"), 60000);
  EXPECT_EQ(toast(*state), qv::tables::TableActionsFlow::kMerged);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), table("A4").value("id"));
  EXPECT_EQ(selectedLines(), (QMap<QString, int>{{pid(2), 1}, {pid(3), 1}}));
  park();
  EXPECT_EQ(openOnServer("A4"), (QMap<QString, int>{{pid(2), 1}, {pid(3), 1}}));
  EXPECT_TRUE(openOnServer("A3").isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
}

// A table just opened here, nothing tapped yet, meets a refresh (another
// device's order, a sync, the realtime feed): it stays the chosen bill and
// the next tap lands on it, not on a walk-in bill. The same for a table
// opened while the refresh's answer is on its way.
TEST_F(TableMovesOnServer, ATableOpenedHereStaysChosenThroughARefreshBeforeItsFirstLine) {
  dialogs->printKitchenTickets = false;
  // Two tables of its own, with no bill of the suite's other cases (or of
  // an earlier round) on them.
  static int round = 0;
  ++round;
  const QString first = QStringLiteral("ริมสระ %1").arg(round * 2 - 1),
                second = QStringLiteral("ริมสระ %1").arg(round * 2);
  for (const QString& label : {first, second})
    ASSERT_EQ(server->post("/api/tables", {{"label", label}, {"zone", "ริมสระ"}}, token, brand).status, 201);
  refresh();
  TableBillFlow::openNewTableOrder(state, table(first));
  refresh();
  ASSERT_TRUE(state->bill.selectedTableOrder) << "the refresh dropped the table just opened";
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_label").toString(), first);
  tap(0);
  EXPECT_TRUE(state->bill.cartLines.isEmpty()) << "the tap went to a walk-in bill";
  EXPECT_EQ(selectedLines(), (QMap<QString, int>{{pid(0), 1}}));

  // The answer held on the server; the table is opened once it was asked.
  state->setState([&] { state->bill.selectedTableOrder.reset(); });
  ASSERT_TRUE(server->setHold("GET", "/api/pos/init", 1500, 1));
  auto refreshing = state->fetchPosData(true);
  TableBillFlow::openNewTableOrder(state, table(second));
  qvtest::await(std::move(refreshing), 60000);
  ASSERT_TRUE(state->bill.selectedTableOrder) << "a refresh landing after the open dropped it";
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_label").toString(), second);
}

TEST_F(TableMovesOnServer, LinesAddedHereToAServedBillGoWithItWhenItMoves) {
  dialogs->printKitchenTickets = false;
  customerOrderOn("A5", 2);
  refresh();
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("A5"), true));
  ASSERT_TRUE(state->bill.selectedTableOrder);
  tap(0);
  chooseTarget("A6");
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"), 60000);
  EXPECT_EQ(toast(*state), "ย้ายไปโต๊ะ A6 เรียบร้อย");
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), table("A6").value("id"));
  EXPECT_EQ(selectedLines(), (QMap<QString, int>{{pid(2), 1}, {pid(0), 1}}));
  EXPECT_EQ(openOnServer("A6"), (QMap<QString, int>{{pid(2), 1}, {pid(0), 1}}));
  EXPECT_TRUE(openOnServer("A5").isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  // Parking again sends nothing twice.
  park();
  EXPECT_EQ(openOnServer("A6"), (QMap<QString, int>{{pid(2), 1}, {pid(0), 1}}));
}

TEST_F(TableMovesOnServer, WithTheServerAwayAServedBillStaysAndSaysSoWhileAnUnsentOneMoves) {
  dialogs->printKitchenTickets = false;
  customerOrderOn("G1", 2);
  refresh();
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("G1"), true));
  tap(1);
  server->stop();
  chooseTarget("G2");
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"), 60000);
  EXPECT_EQ(toast(*state), "ย้ายโต๊ะไม่สำเร็จ กรุณาตรวจสอบการเชื่อมต่ออินเทอร์เน็ตแล้วลองใหม่อีกครั้ง");
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), table("G1").value("id"));
  EXPECT_EQ(selectedLines(), (QMap<QString, int>{{pid(2), 1}, {pid(1), 1}}));
  // The line added here is kept for the backend.
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE type = 'SAVE_TABLE_ORDER' AND status = 'pending'"), 1);

  // A bill only this device knows moves without the server.
  const QString id = openWithLines("G3", {0});
  chooseTarget("G4");
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"), 60000);
  EXPECT_EQ(toast(*state), "ย้ายไปโต๊ะ G4 เรียบร้อย");
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), table("G4").value("id"));
  EXPECT_EQ(localRows("SELECT table_id FROM orders WHERE id = ?", {id}).value(0).value("table_id"),
            table("G4").value("id"));

  // Back online, the queued lines reach G1 and the moved bill parks on G4.
  ASSERT_TRUE(qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 60000));
  ASSERT_TRUE(server->start());
  ASSERT_EQ(runQueue(), QString());
  EXPECT_EQ(openOnServer("G1"), (QMap<QString, int>{{pid(2), 1}, {pid(1), 1}}));
  park();
  EXPECT_EQ(openOnServer("G4"), (QMap<QString, int>{{pid(0), 1}}));
  EXPECT_TRUE(openOnServer("G3").isEmpty());
}

class TableBillsElsewhereOnServer : public TablesOnServer {};

TEST_F(TableBillsElsewhereOnServer, PickingATableAnotherDevicePaidSelectsNothingAndRefreshes) {
  const QString order = customerOrderOn("A1", 0);
  refresh();
  ASSERT_TRUE(bill("A1"));
  // This device shows the bill; another device takes the payment.
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("A1"), false));
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.posMode, "tables");
  const QString other = server->login(server->ownerEmail(), server->passwords().owner);
  const auto paid = server->post(
      "/api/pos/checkout",
      QJsonObject{
          {"order_id", order}, {"order_ids", QJsonArray{order}}, {"table_id", table("A1").value("id").toString()}},
      other, brand);
  ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) {
    return qv::tables::TablePick{table("A1"), QStringLiteral("add_items")};
  };
  qvtest::await(TableActionsFlow::openTableSelector(state));
  ASSERT_TRUE(advanceUntil([&] { return toast(*state) == "โต๊ะ A1 ชำระเงินเรียบร้อยแล้วโดยเครื่องอื่น"; }));
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.posMode, "tables");
  // The refresh it started drops the paid bill from the list.
  ASSERT_TRUE(advanceUntil([&] { return !bill("A1"); }));
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders"), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(TableBillsElsewhereOnServer, TheWalkInBillHandedToATableWithAnUnpaidOrderJoinsItsBill) {
  dialogs->printKitchenTickets = false;
  customerOrderOn("A2", 2, 2);
  refresh();
  const std::optional<QVariantMap> before = bill("A2");
  ASSERT_TRUE(before);
  const double existing = before->value("total_price").toDouble();
  ASSERT_GT(existing, 0);
  tap(0);
  tap(0);
  tap(1);
  ASSERT_TRUE(advanceUntil([&] { return state->pendingDraftWrites() == 0; }));
  const QString draft = state->bill.walkInDraftOrderId.value_or(QString());
  ASSERT_FALSE(draft.isEmpty());
  // The lines as the POS priced them (the demo store's promotions included).
  const auto priced = [&](int i) { return state->calculatePrice(product(i), "normal").value("final").toDouble(); };
  const double walkIn = 2 * priced(0) + priced(1);
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) { return qv::tables::TablePick{table("A2"), {}}; };
  qvtest::await(TableBillFlow::assignCurrentCartToTable(state), 60000);
  ASSERT_EQ(dialogs->assignAsked.size(), 1);
  const qv::tables::AssignSummary asked = dialogs->assignAsked.first();
  EXPECT_TRUE(asked.tableHasBill);
  EXPECT_EQ(asked.itemCount, 3);
  EXPECT_DOUBLE_EQ(asked.walkInAmount, walkIn);
  EXPECT_DOUBLE_EQ(asked.existingTotal, existing);
  EXPECT_DOUBLE_EQ(asked.newTotal, existing + walkIn);
  EXPECT_EQ(toast(*state), "ผูกรายการเข้าโต๊ะ A2 เรียบร้อย (3 ชิ้น)");
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_FALSE(state->bill.walkInDraftOrderId);
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.posMode, "tables");
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ?", {draft}), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {draft}), 0);
  settle();
  // One bill on the table: the customer's lines and the staff's, the staff
  // lines marked with who added them.
  EXPECT_EQ(openOnServer("A2"), (QMap<QString, int>{{pid(2), 2}, {pid(0), 2}, {pid(1), 1}}));
  EXPECT_EQ(server
                ->scalar("SELECT COUNT(*) FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.table_id = ? "
                         "AND i.product_id IN (?, ?) AND json_extract(i.data, '$.staff_id') = ?",
                         {table("A2").value("id"), pid(0), pid(1), LocalServer::ownerId()})
                .toInt(),
            2);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  refresh();
  ASSERT_TRUE(bill("A2"));
  EXPECT_DOUBLE_EQ(bill("A2")->value("total_price").toDouble(), existing + walkIn);
}

}  // namespace
