// A whole evening of table bills against the local server: a table opened,
// lines added and parked (its kitchen ticket printed on the fake printer),
// a customer ordering from the table's QR page, the bill moved and another
// merged into it, a served line cancelled while the server is down, the
// bill split and paid; the server ends with one paid order holding the
// right lines once, and the device with no table rows left.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "data/unsent_local_bills.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/pos_top_bar.h"
#include "pos/widgets/table_list.h"
#include "pos/pos_printing.h"
#include "printing/printer_service.h"
#include "tables/table_order_rules.h"
#include "tables/widgets/table_qr_modal.h"
#include "tables/widgets/tables_dialog_widgets.h"
#include "tables_server_fixture.h"

using qv::tables::BillCancelFlow;
using qv::tables::TableActionsFlow;
using qv::tables::TableBillFlow;
using qvtest::LocalServer;
using namespace tablestest;

namespace {

// First in the file: the print line is shared by the whole run, and a job an
// earlier test left waiting on the test clock would hold this slip back.
TEST_F(TablesOnServer, TheTableQrDialogDrawsTheTablesOrderingLinkAndPrintsItsSlip) {
  refresh();
  const QVariantMap a6 = table("A6");
  const QString a6Id = a6.value("id").toString();
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) {
    return qv::tables::TablePick{a6, QStringLiteral("show_qr")};
  };
  qvtest::await(TableActionsFlow::openTableSelector(state));
  ASSERT_TRUE(advanceUntil([&] { return !dialogs->qrShown.isEmpty(); }));
  qv::tables::TableQrRequest request = dialogs->qrShown.first();
  const QString token = server->tableAccessToken(brand, "A6");
  EXPECT_EQ(request.tokens, QStringList{token});
  EXPECT_EQ(request.tableId, a6Id);
  EXPECT_EQ(request.brandId, brand);
  EXPECT_EQ(request.tableLabel, "A6");
  EXPECT_FALSE(request.shopName.isEmpty());
  EXPECT_EQ(request.bearerToken, qvtest::await(qv::StorageService::getToken()).value_or(QString()));

  // The real dialog, in the rotating mode: the QR carries the shown ticket.
  request.qrMode = QStringLiteral("rotating");
  request.tokens = QStringList{token, QStringLiteral("SECOND")};
  bool closed = false;
  auto open = [&closed](QWidget* context, qv::tables::TableQrRequest r) -> QCoro::Task<> {
    auto showing = qv::tables::realDialogs().showTableQr(context, r);
    co_await std::move(showing);
    closed = true;
  };
  qv::startDetached(open(f->screen, request));
  QWidget* window = f->screen->window();
  const auto shownChild = [&](const char* name) -> QWidget* {
    for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  };
  QLabel* picture = nullptr;
  ASSERT_TRUE(advanceUntil([&] {
    picture = qobject_cast<QLabel*>(shownChild("table_qr_picture"));
    return picture != nullptr;
  }));
  const QString link = qv::tables::tableOrderUrl(qv::tables::shopWebBase(), brand, a6Id, "rotating", token);
  ASSERT_TRUE(link.endsWith("/shop/" + brand + "/table/" + a6Id + token)) << link.toStdString();
  const auto shownImage = [&] {
    auto* p = qobject_cast<QLabel*>(shownChild("table_qr_picture"));
    return p ? p->pixmap().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
  };
  EXPECT_EQ(shownImage(), qv::tables::TableQrModal::qrImage(link));
  EXPECT_NE(shownImage(), qv::tables::TableQrModal::qrImage(link + "X"));
  // The second ticket, picked in the ticket view, shows its own link.
  QTest::mouseClick(qobject_cast<QPushButton*>(shownChild("table_qr_print_many")), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return shownChild("table_qr_ticket_2") != nullptr; }));
  QTest::mouseClick(shownChild("table_qr_ticket_2")->findChild<QPushButton*>("table_qr_ticket_pick"), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return shownChild("table_qr_picture") != nullptr; }));
  const QString second = qv::tables::tableOrderUrl(qv::tables::shopWebBase(), brand, a6Id, "rotating", "SECOND");
  EXPECT_EQ(shownImage(), qv::tables::TableQrModal::qrImage(second));

  // "พิมพ์ใบนี้" prints the shown slip on the printer.
  const int before = printer.jobCount();
  auto* print = qobject_cast<QPushButton*>(shownChild("table_qr_print"));
  ASSERT_TRUE(print);
  EXPECT_EQ(print->text(), qv::tables::TableQrModalState::kPrintThis);
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return printer.jobCount() > before; }, 120'000)) << printer.output().toStdString();
  // The print ends (and frees the print line for the next case) after its slip.
  advance(2000);
  QTest::mouseClick(shownChild("table_qr_close"), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return closed; }));

  // A rotating table without tokens opens on the ticket view and offers no
  // print of a link the ordering page would refuse.
  request.tokens.clear();
  closed = false;
  qv::startDetached(open(f->screen, request));
  ASSERT_TRUE(advanceUntil([&] { return shownChild("table_qr_multi") != nullptr; }));
  auto* none = qobject_cast<QLabel*>(shownChild("table_qr_no_ticket"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), qv::tables::TableQrModalState::kNoTicketsYet);
  EXPECT_TRUE(shownChild("table_qr_generate"));
  EXPECT_FALSE(shownChild("table_qr_print_all")->isEnabled());
  QTest::mouseClick(shownChild("table_qr_back"), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return shownChild("table_qr_main") != nullptr; }));
  EXPECT_FALSE(shownChild("table_qr_picture"));
  EXPECT_FALSE(shownChild("table_qr_print"));
  QTest::mouseClick(shownChild("table_qr_close"), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return closed; }));
}

// The evening counts every order of the store: a suite (and so a server) of
// its own, so that no other case's bills are there.
class TableEveningOnServer : public TablesOnServer {};

TEST_F(TableEveningOnServer, AWholeEveningEndsInOnePaidOrderWithTheRightLinesOnce) {
  refresh();
  const QVariantMap a1 = table("A1"), a3 = table("A3"), a4 = table("A4");
  const QString p0 = product(0).value("id").toString(), p1 = product(1).value("id").toString(),
                p2 = product(2).value("id").toString(), p3 = product(3).value("id").toString(),
                p4 = product(4).value("id").toString();

  // Open A1 and add three lines' worth from the counter.
  TableBillFlow::openNewTableOrder(state, a1);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(toast(*state), "เปิดโต๊ะ A1 (เลือกรายการอาหาร)");
  tap(0);
  tap(0);
  tap(1);
  ASSERT_EQ(state->bill.selectedTableOrder->value("order_items").toList().size(), 2);

  // Park: stored, kitchen ticket printed, sent, the overview shown.
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
  EXPECT_EQ(state->bill.posMode, "tables");
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_EQ(toast(*state), "บันทึกอาหารเข้าโต๊ะ A1 สำเร็จ (รอชำระเงิน)");
  settle();
  ASSERT_TRUE(printer.waitForJobs(1)) << printer.output().toStdString();
  ASSERT_EQ(dialogs->kitchenTickets().size(), 1);
  EXPECT_EQ(dialogs->kitchenTickets().first().slip->value("items").toList().size(), 2);
  EXPECT_EQ(dialogs->kitchenTickets().first().slip->value("table_label").toString(), "A1");
  const QString staffOrder = server
                                 ->scalar(
                                     "SELECT id FROM orders WHERE table_id = ? AND channel = 'staff_pos' AND "
                                     "status = 'pending'",
                                     {a1.value("id")})
                                 .toString();
  ASSERT_FALSE(staffOrder.isEmpty());
  EXPECT_EQ(server->scalar("SELECT SUM(quantity) FROM order_items WHERE order_id = ?", {staffOrder}).toInt(), 3);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);

  // A customer orders two lines from A1's QR page; the counter sees them.
  const auto qr = server->customerOrder(
      server->tableAccessToken(brand, "A1"),
      QJsonArray{QJsonObject{{"product_id", p2}, {"quantity", 1}}, QJsonObject{{"product_id", p3}, {"quantity", 2}}});
  ASSERT_EQ(qr.status, 201) << qr.body.toStdString();
  refresh();
  std::optional<QVariantMap> a1Bill = bill("A1");
  ASSERT_TRUE(a1Bill);
  EXPECT_EQ(a1Bill->value("_order_count").toInt(), 2);
  EXPECT_EQ(a1Bill->value("order_items").toList().size(), 4);

  // Move A1 to the free A3.
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) {
    return qv::tables::TablePick{a1, QStringLiteral("add_items")};
  };
  qvtest::await(TableActionsFlow::openTableSelector(state));
  ASSERT_TRUE(advanceUntil([&] { return state->bill.selectedTableOrder.has_value(); }));
  EXPECT_EQ(state->bill.posMode, "pos");
  dialogs->answers.chooseTargetTable = [&](const QList<QVariantMap>& candidates) -> std::optional<QVariantMap> {
    for (const QVariantMap& t : candidates)
      if (t.value("id") == a3.value("id")) return t;
    return std::nullopt;
  };
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"), 60000);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), a3.value("id"));
  EXPECT_EQ(state->bill.selectedTableOrder->value("order_items").toList().size(), 4);
  EXPECT_FALSE(bill("A1"));
  EXPECT_EQ(server
                ->scalar("SELECT COUNT(*) FROM orders WHERE table_id = ? AND status NOT IN ('paid','cancelled')",
                         {a1.value("id")})
                .toInt(),
            0);

  // A4 has a bill of its own; merge it into A3.
  ASSERT_EQ(server
                ->customerOrder(server->tableAccessToken(brand, "A4"),
                                QJsonArray{QJsonObject{{"product_id", p4}, {"quantity", 1}}})
                .status,
            201);
  refresh();
  ASSERT_TRUE(bill("A4"));
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, a4, true));
  ASSERT_EQ(state->bill.selectedTableOrder->value("table_id"), a4.value("id"));
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "merge"), 60000);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id"), a3.value("id"));
  EXPECT_EQ(state->bill.selectedTableOrder->value("_order_count").toInt(), 1);
  EXPECT_EQ(state->bill.selectedTableOrder->value("order_items").toList().size(), 5);
  EXPECT_FALSE(bill("A4"));

  // A served line is cancelled while the server is down: it waits in the
  // queue and goes out when the server is back.
  const int served = lineIndex(p1);
  ASSERT_GE(served, 0);
  const QString servedId =
      state->bill.selectedTableOrder->value("order_items").toList()[served].toMap().value("id").toString();
  server->stop();
  qvtest::await(BillCancelFlow::onCancelTableOrderMultipleItemsClick(state, {served}), 60000);
  EXPECT_EQ(toast(*state), qv::tables::BillCancelFlow::kLinesCancelled);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE type = 'CANCEL_ORDER_ITEM' AND status = 'pending'"), 1);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("order_items").toList()[served].toMap().value("status"), "cancelled");
  // A background run started while the server was down is let finish
  // first: a new run would join it and report its failure.
  ASSERT_TRUE(qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 60000));
  ASSERT_TRUE(server->start());
  ASSERT_EQ(runQueue(), QString());
  EXPECT_EQ(server->scalar("SELECT status FROM order_items WHERE id = ?", {servedId}).toString(), "cancelled");
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);

  // Split by three and pay.
  refresh();
  ASSERT_TRUE(state->bill.selectedTableOrder);
  dialogs->answers.splitCount = 3;
  qvtest::await(TableActionsFlow::showSplitBillDialog(state));
  EXPECT_EQ(state->bill.splitPeopleCount, 3);
  EXPECT_EQ(state->bill.totalItems(), 6);
  qvtest::await(qv::PayFlow::onMainPaymentClick(state), 60000);
  qv::ReceiptRequest receipt;
  for (const auto& r : dialogs->receipts)
    if (!r.slip->value("is_kitchen_ticket").toBool()) receipt = r;
  ASSERT_TRUE(receipt.slip);
  ASSERT_EQ(runQueue(), QString());
  receipt.onClose();
  ASSERT_TRUE(advanceUntil([&] {
    return server
               ->scalar("SELECT COUNT(*) FROM orders WHERE brand_id = ? AND status NOT IN ('paid','cancelled')",
                        {brand})
               .toInt() == 0;
  }));
  refresh();

  // One paid order, holding every line once.
  const auto paid = server->rows("SELECT id FROM orders WHERE brand_id = ? AND status = 'paid'", {brand});
  ASSERT_EQ(paid.size(), 1);
  const QString paidId = paid.first().value("id").toString();
  EXPECT_TRUE(paidId == staffOrder || paidId == qr.json.value("order").toObject().value("id").toString());
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {paidId}).toInt(), 1);
  const auto items = server->rows(
      "SELECT product_id, SUM(quantity) AS q, COUNT(*) AS n FROM order_items WHERE order_id = ? AND "
      "COALESCE(status, '') <> 'cancelled' GROUP BY product_id ORDER BY product_id",
      {paidId});
  QMap<QString, int> got;
  for (const auto& r : items) {
    got.insert(r.value("product_id").toString(), r.value("q").toInt());
    EXPECT_EQ(r.value("n").toInt(), 1) << r.value("product_id").toString().toStdString();
  }
  EXPECT_EQ(got, (QMap<QString, int>{{p0, 2}, {p2, 1}, {p3, 2}, {p4, 1}}));
  EXPECT_EQ(
      server->scalar("SELECT COUNT(*) FROM order_items WHERE order_id = ? AND status = 'cancelled'", {paidId}).toInt(),
      1);
  EXPECT_EQ(
      server->scalar("SELECT COUNT(*) FROM order_items WHERE brand_id = ? AND order_id <> ?", {brand, paidId}).toInt(),
      0);
  // The device keeps no table rows and nothing waits.
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE type = 'table' AND status = 'pending'"), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_TRUE(state->tables.unpaidTableOrders().isEmpty());
}

TEST_F(TablesOnServer, AParkTheServerRefusesWaitsInTheQueueWithTheBodyItWasSent) {
  refresh();
  TableBillFlow::openNewTableOrder(state, table("A5"));
  tap(0);
  server->stop();
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
  settle();
  const auto rows = localRows("SELECT payload FROM sync_queue WHERE type = 'SAVE_TABLE_ORDER' AND status = 'pending'");
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject payload = QJsonDocument::fromJson(rows.first().value("payload").toString().toUtf8()).object();
  EXPECT_EQ(payload.value("action").toString(), "save_table_order");
  EXPECT_EQ(payload.value("itemsToSave").toArray().size(), 1);
  // The refresh keeps the parked order while its entry waits.
  ASSERT_TRUE(qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 60000));
  ASSERT_TRUE(server->start());
  refresh();
  EXPECT_TRUE(bill("A5"));
  ASSERT_EQ(runQueue(), QString());
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  const QString id = payload.value("orderData").toObject().value("id").toString();
  EXPECT_EQ(server->scalar("SELECT table_id FROM orders WHERE id = ?", {id}), table("A5").value("id"));
}

TEST_F(TablesOnServer, LikeDishesOfTwoCustomerOrdersAreParkedWithoutCountingTwice) {
  refresh();
  const QVariantMap g1 = table("G1");
  const QString p0 = product(0).value("id").toString(), p2 = product(2).value("id").toString();
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(server
                  ->customerOrder(server->tableAccessToken(brand, "G1"),
                                  QJsonArray{QJsonObject{{"product_id", p2}, {"quantity", 1}}})
                  .status,
              201);
  refresh();
  ASSERT_TRUE(bill("G1"));
  EXPECT_EQ(bill("G1")->value("_order_count").toInt(), 2);

  qvtest::await(TableBillFlow::selectExistingTableOrder(state, g1, true));
  ASSERT_TRUE(state->bill.selectedTableOrder);
  tap(0);
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
  settle();
  const auto ordered = [&](const QString& productId) {
    return server
        ->scalar(
            "SELECT COALESCE(SUM(i.quantity), 0) FROM order_items i JOIN orders o ON o.id = i.order_id "
            "WHERE o.table_id = ? AND o.status NOT IN ('paid', 'cancelled') AND i.product_id = ? AND "
            "COALESCE(i.status, '') <> 'cancelled'",
            {g1.value("id"), productId})
        .toInt();
  };
  EXPECT_EQ(ordered(p2), 2);
  EXPECT_EQ(ordered(p0), 1);
  refresh();
  ASSERT_TRUE(bill("G1"));
  int shown = 0;
  for (const QVariant& v : bill("G1")->value("order_items").toList())
    if (v.toMap().value("product_id").toString() == p2) shown += v.toMap().value("quantity").toInt();
  EXPECT_EQ(shown, 2);
}

TEST_F(TablesOnServer, ABillAddedToButNeverParkedOutlivesRefreshesAndARestart) {
  refresh();
  TableBillFlow::openNewTableOrder(state, table("G2"));
  tap(0);
  tap(1);
  const QString id = state->bill.selectedTableOrder->value("id").toString();
  ASSERT_TRUE(advanceUntil([&] { return local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {id}) == 2; }));
  // The cashier goes on to another table without parking.
  TableBillFlow::openNewTableOrder(state, table("G3"));
  refresh();
  refresh();
  ASSERT_TRUE(bill("G2"));
  EXPECT_EQ(bill("G2")->value("order_items").toList().size(), 2);

  // The program starts again on the same database.
  state.reset();
  f->closeScreen();
  state = f->open(brand)->sharedState();
  bool started = false;
  QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
  ASSERT_TRUE(advanceUntil([&] { return started; }));
  refresh();
  ASSERT_TRUE(bill("G2"));
  EXPECT_EQ(bill("G2")->value("order_items").toList().size(), 2);

  // Parked at last, it reaches the backend once.
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("G2"), true));
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
  settle();
  EXPECT_EQ(server
                ->scalar("SELECT COALESCE(SUM(i.quantity), 0) FROM order_items i JOIN orders o ON o.id = i.order_id "
                         "WHERE o.table_id = ? AND o.status = 'pending'",
                         {table("G2").value("id")})
                .toInt(),
            2);
  refresh();
  ASSERT_TRUE(bill("G2"));
  EXPECT_EQ(bill("G2")->value("_order_count").toInt(), 1);
}

// Lines added on this device to a bill the server already holds, never
// parked: once neither counted before the local database went nor shown
// after a restart, as the bill had reached the server and they had not.
TEST_F(TablesOnServer, LinesAddedHereToABillTheServerHoldsAreCountedAndShownAgainAfterARestart) {
  customerOrderOn("G4", 0);
  refresh();
  ASSERT_TRUE(bill("G4"));
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("G4"), true));
  ASSERT_TRUE(state->bill.selectedTableOrder);
  tap(1);
  tap(1);
  tap(2);
  const QMap<QString, int> lines{{pid(0), 1}, {pid(1), 2}, {pid(2), 1}};
  ASSERT_EQ(selectedLines(), lines);
  const auto unsentTableBills = [] { return qvtest::await(qv::UnsentLocalBills::count()).tableBills; };
  ASSERT_TRUE(advanceUntil([&] { return unsentTableBills() == 1; }));
  refresh();
  EXPECT_EQ(selectedLines(), lines);

  // The program starts again on the same database.
  state.reset();
  f->closeScreen();
  state = f->open(brand)->sharedState();
  bool started = false;
  QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
  ASSERT_TRUE(advanceUntil([&] { return started; }));
  // The bill is selected again with its lines, and keeps them.
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_label"), "G4");
  EXPECT_EQ(selectedLines(), lines);
  refresh();
  EXPECT_EQ(selectedLines(), lines);
  EXPECT_EQ(unsentTableBills(), 1);

  // Left for another table, the bill is listed with them.
  TableBillFlow::openNewTableOrder(state, table("G3"));
  refresh();
  ASSERT_TRUE(bill("G4"));
  const auto listed = [&] {
    QMap<QString, int> out;
    for (const QVariant& v : bill("G4")->value("order_items").toList())
      if (v.toMap().value("status").toString() != "cancelled")
        out[v.toMap().value("product_id").toString()] += v.toMap().value("quantity").toInt();
    return out;
  };
  EXPECT_EQ(listed(), lines);
  qvtest::await(TableBillFlow::selectExistingTableOrder(state, table("G4"), true));
  EXPECT_EQ(selectedLines(), lines);

  // Parked at last: the server holds each line once, nothing is left unsent.
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state), 60000));
  settle();
  EXPECT_EQ(openOnServer("G4"), lines);
  EXPECT_EQ(unsentTableBills(), 0);
  refresh();
  ASSERT_TRUE(bill("G4"));
  EXPECT_EQ(listed(), lines);
}

TEST_F(TablesOnServer, TheTablesTabListsTheUnpaidTableBills) {
  ASSERT_EQ(
      server
          ->customerOrder(server->tableAccessToken(brand, "A2"),
                          QJsonArray{QJsonObject{{"product_id", product(0).value("id").toString()}, {"quantity", 1}}})
          .status,
      201);
  refresh();
  qv::PosScreenView* view = f->screen->view();
  ASSERT_TRUE(view->topBar()->segment("tables"));
  qvtest::await(state->handleTabChange("tables"));
  EXPECT_EQ(state->bill.posMode, "tables");
  ASSERT_TRUE(advanceUntil([&] { return view->tableList()->isVisible(); }));
  const int bills = int(state->tables.unpaidTableOrders().size());
  ASSERT_GE(bills, 1);
  EXPECT_TRUE(bill("A2"));
  EXPECT_EQ(view->tableList()->cards().size(), bills);
  EXPECT_TRUE(view->tableList()->headerText().contains(QString("%1 โต๊ะ").arg(bills)))
      << view->tableList()->headerText().toStdString();
  // The overview's open-table button leads to the picker.
  view->onOpenTableSelector();
  EXPECT_TRUE(advanceUntil([&] { return dialogs->asked.contains("pick:"); }));
}

}  // namespace
