// A table bill on a real POS screen and database, without a server: lines
// added one after another are saved one after another and the latest save's
// rows win; an empty park says so and stores nothing; leaving the table for
// a walk-in sale carries the unsent lines over with draft rows of their
// own; a local line cancelled is simply taken off.
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include "cart/widgets/product_customisation_dialog.h"
#include "core/start_detached.h"
#include "pos/pos_screen_ui.h"

#include "pos/widgets/cart_panel.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "tables/table_order_store.h"
#include "tables/widgets/tables_dialog_widgets.h"
#include "tables_fixture.h"

using qv::tables::LeaveTableFlow;
using qv::tables::TableActionsFlow;
using qv::tables::TableBillFlow;
using namespace tablestest;

namespace {

// The table side's store opened through the test hook: an open can fail, or
// run a step first (a tap while a save waits for the database), told which
// open it is since the hook was set.
class StoreOpens {
 public:
  // The opener captures this, so the object must stay alive and in place for as long as the hook
  // is set. A failing open throws before the counter moves, so opened numbers just the opens that
  // went on to ask for the database.
  StoreOpens() {
    qv::tables::TableOrderStore::setOpenerForTests([this]() -> QCoro::Task<std::shared_ptr<qv::db::Database>> {
      if (failNext) {
        // Cleared before the throw, so one open fails and the one after it reaches the database
        // again. That is how a test plays a failed write followed by a retry that works.
        failNext = false;
        throw std::runtime_error("disk I/O error");
      }
      // Counted before the step runs, so the first open since a reset is number 1. The step runs
      // before this open asks for its database, so a tap made in it belongs to a newer save than
      // the one waiting here.
      ++opened;
      if (onOpen) onOpen(opened);
      // The task sits in a local of the coroutine, so it lives until the await on it has ended.
      auto opening = qv::DatabaseHelper::instance().database();
      co_return co_await std::move(opening);
    });
  }
  // An empty function takes the hook out again. Left in place, it would make the next open call a
  // lambda whose object is gone.
  ~StoreOpens() { qv::tables::TableOrderStore::setOpenerForTests({}); }
  bool failNext = false;
  // Tests set this back to 0 just before the step they look at, so that the saves made while
  // preparing the bill do not shift the numbers.
  int opened = 0;
  std::function<void(int)> onOpen;
};

class TableBill : public ::testing::Test {
 protected:
  // The order counts: the server setting and the scripted dialogs are in place before the screen
  // opens, so its startup already runs with both.
  void SetUp() override {
    postest::pointAwayFromAnyServer();
    f = std::make_unique<postest::PosFixture>();
    dialogs = std::make_unique<ScriptedDialogs>();
    state = f->open("brand-1")->sharedState();
    bool started = false;
    QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    // Startup ends some time after open has returned, and the signal is connected only then, so
    // the event loop has to run until it comes. Without it in 20 seconds the test body is not run.
    ASSERT_TRUE(qvtest::waitUntil([&] { return started; }, 20000));
  }
  void TearDown() override {
    // The test's own reference to the state goes first, so it does not keep the state alive beyond
    // the fixture that opened the screen.
    state.reset();
    dialogs.reset();
    f.reset();
  }
  // Reads through the optional unchecked, so a table bill must be open. Tests that need the id
  // after the bill has closed copy it first.
  QString orderId() const { return state->bill.selectedTableOrder->value("id").toString(); }
  // Adds up portions, not rows: one row of quantity 2 gives 2. SUM over no rows is NULL in SQL,
  // and COALESCE turns that into 0, so 0 also means that nothing is stored.
  qint64 storedQuantity(const QString& order) {
    return local("SELECT COALESCE(SUM(quantity), 0) FROM order_items WHERE order_id = ?", {order});
  }
  // Returns without waiting for the save the add starts, so callers poll storedQuantity before
  // they rely on the rows. The product carries no price here; it comes with the second map.
  void add(const QString& id, const QString& name, double price) {
    qv::PosScreenState::hooks().addToTableBill(*state, {{"id", id}, {"name", name}},
                                               {{"final", price}, {"original", price}, {"discount", 0.0}});
  }
  // The ticket dialogs opened once the kitchen paper size is known; a
  // moment more shows that no other follows.
  int ticketsAfterAWhile() {
    // The condition is never true, so this runs the event loop for the whole 300 ms. The absence
    // of a second ticket can only be shown by giving it time to come.
    qvtest::waitUntil([] { return false; }, 300);
    return int(dialogs->kitchenTickets().size());
  }
  // Reads entries still pending. With no server to take them, a parked order's entry stays in the
  // queue, so the count tells how many parks were queued.
  QList<QVariantMap> queuedSaves() {
    QList<QVariantMap> out;
    for (const auto& r :
         localRows("SELECT payload FROM sync_queue WHERE type = 'SAVE_TABLE_ORDER' AND status = 'pending'"))
      out << QJsonDocument::fromJson(r.value("payload").toString().toUtf8()).toVariant().toMap();
    return out;
  }
  void settleSends() {
    // A failed ASSERT returns from this helper only: the calling test is marked as failed but goes
    // on with its next line.
    ASSERT_TRUE(qvtest::waitUntil([] { return TableBillFlow::backgroundSendsInFlight() == 0; }, 20000));
  }
  const QVariantMap table{{"id", "T1"}, {"label", "A1"}, {"access_tokens", QVariantList{"TOK1"}}};
  std::unique_ptr<postest::PosFixture> f;
  std::unique_ptr<ScriptedDialogs> dialogs;
  std::shared_ptr<qv::PosScreenState> state;
};

// Ten adds of two products give 5 + 5 portions in two rows. If an older save could land after a
// newer one, the stored sum would end below 10.
TEST_F(TableBill, QuickAddsAreSavedInTurnAndTheLatestRowsWin) {
  TableBillFlow::openNewTableOrder(state, table);
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_access_token").toString(), "TOK1");
  // The order's id is remembered per store as soon as the table is opened, while the orders table
  // still has no row for it.
  EXPECT_EQ(qv::PreferenceStore::instance().getString("active_table_order_id_brand-1"), orderId());
  // Nothing stored for an empty table.
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ?", {orderId()}), 0);
  const QVariantMap a{{"id", "A"}, {"name", "ข้าวผัด"}, {"price", 60.0}};
  const QVariantMap b{{"id", "B"}, {"name", "ชาเย็น"}, {"price", 35.0}};
  // Each add starts its own save; none is awaited here.
  for (int i = 0; i < 5; ++i) {
    qv::PosScreenState::hooks().addToTableBill(*state, a, {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
    qv::PosScreenState::hooks().addToTableBill(*state, b, {{"final", 35.0}, {"original", 35.0}, {"discount", 0.0}});
  }
  const QString id = orderId();
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 10; }));
  // Reaching 10 once is not enough: the pause lets saves that are still on their way land before
  // the rows are counted.
  qvtest::waitUntil([] { return false; }, 300);
  // Adds of the same product at the same price join one line, so ten adds leave two rows, and the
  // bill on screen has the same two lines.
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {id}), 2);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ? AND status = 'pending' AND type = 'table'", {id}), 1);
  EXPECT_EQ(state->bill.selectedTableOrder->value("order_items").toList().size(), 2);
}

// Parking an empty bill answers false and leaves the table open, so the cashier can still add
// lines. Neither an order row nor a kitchen ticket may come of it.
TEST_F(TableBill, AnEmptyParkIsNotReportedAsDone) {
  TableBillFlow::openNewTableOrder(state, table);
  EXPECT_FALSE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state)));
  EXPECT_EQ(toast(*state), qv::tables::TableBillFlow::kNothingToSave);
  EXPECT_TRUE(state->bill.selectedTableOrder);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_TRUE(dialogs->kitchenTickets().isEmpty());
}

TEST_F(TableBill, LeavingForAWalkInSaleCarriesTheUnsentLinesWithTheirOwnDraftRows) {
  TableBillFlow::openNewTableOrder(state, table);
  const QVariantMap a{{"id", "A"}, {"name", "ข้าวผัด"}, {"price", 60.0}};
  qv::PosScreenState::hooks().addToTableBill(*state, a, {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
  qv::PosScreenState::hooks().addToTableBill(*state, a, {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
  // The scripted answer to the question asked on leaving the table; the next test gives "discard"
  // in the same place.
  dialogs->answers.switchToWalkIn = QStringLiteral("transfer");
  qvtest::await(LeaveTableFlow::switchFromTableToWalkIn(state));
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.posMode, "pos");
  ASSERT_EQ(state->bill.cartLines.size(), 1);
  // Two adds of one product made one line of quantity 2. It crosses over as one cart line with its
  // quantity, and the draft rows hold the same 2.
  EXPECT_EQ(state->bill.cartLines.first().value("qty").toInt(), 2);
  ASSERT_TRUE(state->bill.walkInDraftOrderId);
  EXPECT_EQ(toast(*state), qv::tables::LeaveTableFlow::kMovedToWalkIn);
  EXPECT_EQ(storedQuantity(*state->bill.walkInDraftOrderId), 2);
  // With the remembered id gone, a restart has no table order to reopen and can come back to the
  // walk-in bill instead.
  EXPECT_FALSE(qv::PreferenceStore::instance().contains("active_table_order_id_brand-1"));
  // The table order keeps no live rows of the lines that left it, so no
  // refresh can bring them back on the table.
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE type = 'table' AND status = 'pending'"), 0);
  // A restart brings the moved lines back as the walk-in bill.
  const QString draft = *state->bill.walkInDraftOrderId;
  // The screen is closed and opened again for the same store, so the lines must come from the
  // database. The same draft id shows that the stored bill was taken up and not copied into a new
  // one.
  f->closeScreen();
  state = f->open("brand-1")->sharedState();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->bill.cartLines.isEmpty(); }, 20000));
  EXPECT_EQ(state->bill.walkInDraftOrderId, draft);
}

TEST_F(TableBill, LinesDiscardedOnLeavingTheTableLeaveItsRowsToo) {
  TableBillFlow::openNewTableOrder(state, table);
  const QString id = orderId();
  qv::PosScreenState::hooks().addToTableBill(*state, {{"id", "A"}, {"name", "ข้าวผัด"}},
                                             {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
  // The row must be stored before the table is left; otherwise the 0 at the end would hold even if
  // discarding removed nothing.
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 1; }));
  dialogs->answers.switchToWalkIn = QStringLiteral("discard");
  qvtest::await(LeaveTableFlow::switchFromTableToWalkIn(state));
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE type = 'table' AND status = 'pending'"), 0);
  EXPECT_EQ(storedQuantity(id), 0);
}

TEST_F(TableBill, ATableLinesSizeAndOptionsAreEditedAndSavedWithTheOrder) {
  // The choices carry no price, so the pudding adds nothing to the line: the 60 on the confirm
  // button is the special size's price alone.
  const QVariantMap extras{{"name", "เพิ่ม"},
                           {"type", "multiple"},
                           {"choices", QVariantList{QVariantMap{{"name", "เจลลี่"}}, QVariantMap{{"name", "พุดดิ้ง"}}}}};
  const QVariantMap tea{
      {"id", "P1"}, {"name", "ชาไทย"}, {"price", 50.0}, {"price_special", 60.0}, {"options", QVariantList{extras}}};
  const QVariantMap plain{{"id", "P2"}, {"name", "น้ำเปล่า"}, {"price", 10.0}};
  state->setState([&] { state->catalogue.productList = {tea, plain}; });
  TableBillFlow::openNewTableOrder(state, table);
  const QString id = orderId();
  qv::PosScreenState::hooks().addToTableBill(*state, tea, {{"final", 50.0}, {"original", 50.0}, {"discount", 0.0}});
  qv::PosScreenState::hooks().addToTableBill(*state, plain, {{"final", 10.0}, {"original", 10.0}, {"discount", 0.0}});
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 2; }));
  // Only a line whose product offers more has the edit.
  EXPECT_TRUE(state->hasItemOptions(0));
  EXPECT_FALSE(state->hasItemOptions(1));
  // An index beyond the bill's two lines has to answer false and not read past the list.
  EXPECT_FALSE(state->hasItemOptions(7));

  // Started without waiting, because the task opens a dialog that the test itself has to answer by
  // clicking in it.
  qv::startDetached(state->onCustomizeCartItem(0));
  qv::cart::ProductCustomisationDialog* d = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] {
    d = f->screen->window()->findChild<qv::cart::ProductCustomisationDialog*>();
    return d != nullptr;
  }));
  QTest::mouseClick(d->sizeChip("special"), Qt::LeftButton);
  // Events run between the clicks, so the dialog has taken in the size before the option chip is
  // looked up.
  qvtest::processEvents();
  QTest::mouseClick(d->optionChip("เพิ่ม", "พุดดิ้ง"), Qt::LeftButton);
  qvtest::processEvents();
  EXPECT_EQ(d->confirmText(), "ยืนยัน ฿60");
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    return state->bill.selectedTableOrder->value("order_items").toList().first().toMap().value("note") ==
           QStringLiteral("เพิ่ม: พุดดิ้ง");
  }));
  const QVariantMap edited = state->bill.selectedTableOrder->value("order_items").toList().first().toMap();
  EXPECT_EQ(edited.value("variant").toString(), "special");
  EXPECT_DOUBLE_EQ(edited.value("price").toDouble(), 60.0);
  // 60 for the edited tea and 10 for the water. The order's total has to follow the edit, not just
  // the line.
  EXPECT_DOUBLE_EQ(state->bill.selectedTableOrder->value("total_price").toDouble(), 70.0);
  EXPECT_EQ(state->bill.selectedTableOrder->value("order_items").toList().size(), 2);
  // Saved like the other table edits: the stored row carries the change.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    return local(
               "SELECT COUNT(*) FROM order_items WHERE order_id = ? AND variant = 'special' AND price = 60 AND "
               "note = ?",
               {id, QStringLiteral("เพิ่ม: พุดดิ้ง")}) == 1;
  }));
  // Still one portion of each: the edit rewrote the tea's row and did not add a second one beside
  // it.
  EXPECT_EQ(storedQuantity(id), 2);
}

TEST_F(TableBill, TheNarrowScreensCartSheetShowsTheBillFollowsItAndClosesBeforeItsClosingActions) {
  // At 420 px the view leaves its desktop layout, and the cart is then reached through a sheet.
  // The screen is sized to the window by hand, and the change of layout is waited for before the
  // sheet is opened.
  f->window.resize(420, 860);
  f->screen->resize(f->window.size());
  qv::PosScreenView* view = f->screen->view();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !view->isDesktopLayout(); }));
  TableBillFlow::openNewTableOrder(state, table);
  const QVariantMap a{{"id", "A"}, {"name", "ข้าวผัด"}, {"price", 60.0}};
  qv::PosScreenState::hooks().addToTableBill(*state, a, {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
  ASSERT_TRUE(view->onOpenCartSheet);
  view->onOpenCartSheet();
  qv::ui::CartPanel* panel = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] {
    // Looked up by name and then by visibility, since a panel can be in the widget tree before it
    // is shown.
    panel = f->window.findChild<qv::ui::CartPanel*>("mobile_cart_panel");
    return panel && panel->isVisible();
  }));
  // This callback is how the screen redraws the open sheet. It is set while the sheet is open and
  // empty after it closes, so the rest of the test uses it to tell the two apart.
  EXPECT_TRUE(state->mobileCartSheetRefresh);
  EXPECT_TRUE(panel->params().inBottomSheet);
  // The screen redraws on its own clock.
  ASSERT_TRUE(f->advanceUntil([&] { return panel->cardCount() == 1; }));
  // The open sheet follows the bill.
  const QVariantMap b{{"id", "B"}, {"name", "ชาเย็น"}, {"price", 35.0}};
  qv::PosScreenState::hooks().addToTableBill(*state, b, {{"final", 35.0}, {"original", 35.0}, {"discount", 0.0}});
  ASSERT_TRUE(f->advanceUntil([&] { return panel->cardCount() == 2; }));
  // Its close button closes it, and the screen stops redrawing it.
  QTest::mouseClick(f->window.findChild<QToolButton*>("mobile_cart_close"), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->mobileCartSheetRefresh; }));

  // Parking from the sheet closes it first.
  view->onOpenCartSheet();
  // The first sheet's panel may still be in the tree, so the visible one is picked. The QPointer
  // turns null if that panel is deleted, as parking closes the sheet it stands in.
  QPointer<qv::ui::CartPanel> second;
  ASSERT_TRUE(qvtest::waitUntil([&] {
    for (auto* p : f->window.findChildren<qv::ui::CartPanel*>("mobile_cart_panel"))
      if (p->isVisible()) second = p;
    return second != nullptr;
  }));
  ASSERT_TRUE(second->params().onParkTableOrder);
  dialogs->printKitchenTickets = false;  // no printer here
  second->params().onParkTableOrder();
  // Both have to come about: the sheet closed and the bill off the screen. The mode then shows the
  // table overview.
  ASSERT_TRUE(f->advanceUntil([&] { return !state->mobileCartSheetRefresh && !state->bill.selectedTableOrder; }));
  EXPECT_EQ(state->bill.posMode, "tables");
  // The send runs on in the background after the park; waiting for it keeps it from reaching into
  // the teardown.
  ASSERT_TRUE(qvtest::waitUntil([] { return TableBillFlow::backgroundSendsInFlight() == 0; }, 20000));
}

TEST_F(TableBill, ALocalLineCancelledIsTakenOffTheBillAndItsRow) {
  TableBillFlow::openNewTableOrder(state, table);
  qv::PosScreenState::hooks().addToTableBill(*state, {{"id", "A"}, {"name", "ข้าวผัด"}},
                                             {{"final", 60.0}, {"original", 60.0}, {"discount", 0.0}});
  qv::PosScreenState::hooks().addToTableBill(*state, {{"id", "B"}, {"name", "ชาเย็น"}},
                                             {{"final", 35.0}, {"original", 35.0}, {"discount", 0.0}});
  const QString id = orderId();
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 2; }));
  // Lines are named by their place in the bill: 0 is the first one added, which the question then
  // names.
  qvtest::await(state->handleMultipleCartItemsRemove({0}));
  ASSERT_FALSE(dialogs->asked.isEmpty());
  EXPECT_EQ(dialogs->asked.last(), "ยืนยันยกเลิกรายการ: ต้องการยกเลิก ข้าวผัด ใช่ไหม?");
  EXPECT_EQ(toast(*state), qv::tables::BillCancelFlow::kLineRemoved);
  const QVariantList left = state->bill.selectedTableOrder->value("order_items").toList();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().toMap().value("product_id").toString(), "B");
  // The bill changes at once, while the row goes with the save that follows, so the database is
  // polled.
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 1; }));
  // Nothing was sent: the order never reached the backend.
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(TableBill, TheWalkInBillHandedToAFreeTableIsParkedThereInOneWrite) {
  for (const char* id : {"A", "A", "B"})
    qvtest::await(state->addToCart({{"id", id}, {"name", QString("เมนู ") + id}, {"price", 50.0}}));
  // The draft writes have to be finished first, so that the hand-over starts from a draft that
  // holds the whole bill.
  ASSERT_TRUE(qvtest::waitUntil([&] { return state->pendingDraftWrites() == 0; }));
  ASSERT_TRUE(state->bill.walkInDraftOrderId);
  const QString draft = *state->bill.walkInDraftOrderId;
  EXPECT_EQ(storedQuantity(draft), 3);
  // The empty second part of the pick stands for a table without a bill, which is why tableHasBill
  // is expected to be false further down.
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) { return qv::tables::TablePick{table, {}}; };
  dialogs->printKitchenTickets = false;  // no printer here
  qvtest::await(TableBillFlow::assignCurrentCartToTable(state), 30000);
  // The amount once, with its sign.
  EXPECT_EQ(dialogs->pickSubtitles, (QStringList{"มี 3 รายการในตะกร้า (฿150) • แตะโต๊ะที่ต้องการนำรายการเข้า"}));
  ASSERT_EQ(dialogs->assignAsked.size(), 1);
  EXPECT_EQ(dialogs->assignAsked.first().itemCount, 3);
  // Three pieces but two lines, as the two A's share one: 2 x 50 + 50 gives the 150 asked about.
  EXPECT_EQ(dialogs->assignAsked.first().lines.size(), 2);
  EXPECT_DOUBLE_EQ(dialogs->assignAsked.first().walkInAmount, 150.0);
  EXPECT_FALSE(dialogs->assignAsked.first().tableHasBill);
  EXPECT_EQ(toast(*state), "ผูกรายการเข้าโต๊ะ A1 เรียบร้อย (3 ชิ้น)");
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_FALSE(state->bill.walkInDraftOrderId);
  EXPECT_FALSE(state->bill.selectedTableOrder);
  EXPECT_EQ(state->bill.posMode, "tables");
  // The draft is gone and the table order holds every line, its send queued
  // (no server answers here).
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ?", {draft}), 0);
  EXPECT_EQ(storedQuantity(draft), 0);
  const auto orders = localRows("SELECT id FROM orders WHERE type = 'table' AND status = 'pending'");
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(storedQuantity(orders.first().value("id").toString()), 3);
  ASSERT_TRUE(qvtest::waitUntil([] { return TableBillFlow::backgroundSendsInFlight() == 0; }, 20000));
  // The failed send leaves its entry pending, so the order can go out later. One entry, not two,
  // shows that the attempt did not queue the order again.
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE type = 'SAVE_TABLE_ORDER' AND status = 'pending'"), 1);
  // The ticket opens once the kitchen paper is known.
  ASSERT_TRUE(qvtest::waitUntil([&] { return dialogs->kitchenTickets().size() == 1; }));
  EXPECT_EQ(dialogs->kitchenTickets().first().slip->value("items").toList().size(), 2);
  EXPECT_EQ(state->tables.unpaidTableOrders().size(), 1);
}

// The park's write finds a newer save of the same order. It may not store its older lines over
// that, nor give way to it, because the auto-save queues nothing: it is made again with the newer
// lines.
TEST_F(TableBill, AParkASaveOvertookIsStoredAgainWithTheNewerLinesAndItsQueueEntry) {
  StoreOpens opens;
  dialogs->printKitchenTickets = false;
  TableBillFlow::openNewTableOrder(state, table);
  add("A", "ข้าวผัด", 60);
  const QString id = orderId();
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 1; }));
  // A tap while the park's write waits for the database: its auto-save is
  // the newer save of the order and writes no queue entry.
  opens.opened = 0;
  opens.onOpen = [&](int n) {
    // Limited to the first open, which is the park's own. The tap's save opens the store as well,
    // and without the limit each save would add another line.
    if (n == 1) add("B", "ชาเย็น", 35);
  };
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state)));
  EXPECT_EQ(toast(*state), "บันทึกอาหารเข้าโต๊ะ A1 สำเร็จ (รอชำระเงิน)");
  settleSends();
  const QList<QVariantMap> queued = queuedSaves();
  // One entry holding both lines: no entry would mean the park gave way to the auto-save, and one
  // line that it sent what it had before the tap.
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued.first().value("itemsToSave").toList().size(), 2);
  EXPECT_EQ(storedQuantity(id), 2);
  ASSERT_EQ(state->tables.unpaidOrders.size(), 1);
  EXPECT_EQ(state->tables.unpaidOrders.first().value("order_items").toList().size(), 2);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !dialogs->kitchenTickets().isEmpty(); }));
  // The write was made twice, but the kitchen gets one ticket, and it has both lines.
  EXPECT_EQ(ticketsAfterAWhile(), 1);
  EXPECT_EQ(dialogs->kitchenTickets().first().slip->value("items").toList().size(), 2);
}

TEST_F(TableBill, AParkThatStoredNothingSaysSoOpensNoTicketAndItsRetryOpensOne) {
  // A write that fails, and two taps that each overtake the park's write.
  struct Case {
    const char* name;
    QVariantMap table;
    // Makes the park's first open throw; overtakingTaps says how many of the park's tries are each
    // overtaken by a tap.
    bool failWrite;
    int overtakingTaps;
  };
  // Each case has a table of its own, because the order parked in the first case stays stored and
  // unpaid while the second runs.
  const QList<Case> cases{
      {.name = "database error", .table = {{"id", "T2"}, {"label", "A2"}}, .failWrite = true, .overtakingTaps = 0},
      {.name = "overtaken twice", .table = {{"id", "T3"}, {"label", "A3"}}, .failWrite = false, .overtakingTaps = 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreOpens opens;
    dialogs->printKitchenTickets = false;
    // Drops what an earlier case has shown, so that the ticket counts below are this case's own.
    dialogs->receipts.clear();
    TableBillFlow::openNewTableOrder(state, c.table);
    add("A", "ข้าวผัด", 60);
    const QString id = orderId();
    ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 1; }));
    // Entries of earlier cases stay in the queue, so the checks compare with this number and not
    // with 0.
    const qsizetype queuedBefore = queuedSaves().size();
    // Set only after the first line has been stored; set earlier, the failure would hit that
    // line's auto-save and not the park.
    opens.failNext = c.failWrite;
    // The park's writes are the odd opens; each tap's own save opens between.
    opens.opened = 0;
    opens.onOpen = [&](int n) {
      // With two taps the limit is 4: open 1 is the park and gets a tap, 2 is that tap's save, 3
      // is the park's second try and gets the other tap, 4 is its save. With no taps the limit is
      // 0 and nothing is added.
      if (n % 2 == 1 && n <= 2 * c.overtakingTaps) add("B", "ชาเย็น", 35);
    };
    EXPECT_FALSE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state)));
    EXPECT_EQ(toast(*state), qv::tables::TableBillFlow::kSaveFailed);
    // The bill stays open in selling mode, so the cashier still has the lines and can park them
    // again.
    ASSERT_TRUE(state->bill.selectedTableOrder);
    EXPECT_EQ(state->bill.posMode, "pos");
    EXPECT_EQ(ticketsAfterAWhile(), 0);
    EXPECT_EQ(queuedSaves().size(), queuedBefore);

    // The cashier parks again: stored, queued and one ticket.
    opens.onOpen = nullptr;
    EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state)));
    settleSends();
    EXPECT_EQ(queuedSaves().size(), queuedBefore + 1);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !dialogs->kitchenTickets().isEmpty(); }));
    EXPECT_EQ(ticketsAfterAWhile(), 1);
    // The first line and one more for each tap: 1 after the database error, 3 after the two taps.
    // The lines tapped in during the failed park are kept.
    EXPECT_EQ(storedQuantity(id), 1 + c.overtakingTaps);
  }
}

TEST_F(TableBill, TheWalkInDraftAFailedAssignLeftIsReleasedByTheNextPark) {
  StoreOpens opens;
  for (const char* id : {"A", "B"})
    qvtest::await(state->addToCart({{"id", id}, {"name", QString("เมนู ") + id}, {"price", 50.0}}));
  ASSERT_TRUE(qvtest::waitUntil([&] { return state->pendingDraftWrites() == 0; }));
  const QString draft = *state->bill.walkInDraftOrderId;
  dialogs->answers.pickTable = [&](const qv::TableSelectorData&) { return qv::tables::TablePick{table, {}}; };
  dialogs->printKitchenTickets = false;
  // Set once no draft write is pending, so the failure falls on the write of the hand-over.
  opens.failNext = true;
  qvtest::await(TableBillFlow::assignCurrentCartToTable(state), 30000);
  EXPECT_EQ(toast(*state), qv::tables::TableBillFlow::kSaveFailed);
  // The lines are on the table bill; their draft rows are all that is stored.
  ASSERT_TRUE(state->bill.selectedTableOrder);
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  // The failed write removed nothing: the draft's rows are still there while the lines stand on
  // the table bill. The bill must remember that draft, or the next park would store the lines a
  // second time.
  EXPECT_EQ(storedQuantity(draft), 2);
  EXPECT_TRUE(qvtest::await(TableBillFlow::saveAndParkTableOrder(state)));
  settleSends();
  // One copy of the lines: the table order's, the draft gone with its park.
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ?", {draft}), 0);
  EXPECT_EQ(storedQuantity(draft), 0);
  const auto orders = localRows("SELECT id FROM orders WHERE type = 'table' AND status = 'pending'");
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(storedQuantity(orders.first().value("id").toString()), 2);
}

TEST_F(TableBill, TheTableBillsDeleteMenuIsTheOverviewsAndItsCancelAsksFirst) {
  TableBillFlow::openNewTableOrder(state, table);
  add("A", "ข้าวผัด", 60);
  add("B", "ชาเย็น", 35);
  const QString id = orderId();
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 2; }));
  qv::ui::CartPanel* panel = f->screen->view()->cartPanel();
  ASSERT_TRUE(f->advanceUntil([&] { return panel->cardCount() == 2; }));
  // While lines are added to it, the bill offers no delete menu.
  EXPECT_EQ(panel->headerButton(qv::cart::CartHeaderAction::deleteMenu), nullptr);
  // The panel is given no cancel action in this mode, so the menu is left out of the header and
  // not merely hidden.
  EXPECT_FALSE(panel->params().onCancelTableBill);
  // Beside the table overview it does.
  qvtest::await(state->handleTabChange("tables"));
  ASSERT_EQ(state->bill.posMode, "tables");
  ASSERT_TRUE(f->advanceUntil([&] { return panel->headerButton(qv::cart::CartHeaderAction::deleteMenu) != nullptr; }));
  QStringList items;
  for (const auto& item : panel->headerLayout().deleteMenu) items << item.value;
  EXPECT_EQ(items, (QStringList{"cancel_all", "select_remove"}));

  // "ลบทั้งหมด" asks with the real question: "ไม่" keeps the bill.
  qv::tables::dialogs().confirmCancelBill = qv::tables::realDialogs().confirmCancelBill;
  const auto shown = [&]() -> QWidget* {
    for (QWidget* w : f->window.findChildren<QWidget*>("cancel_bill_confirm"))
      if (w->isVisible()) return w;
    return nullptr;
  };
  // Runs the fixture's clock until the card is up. It gives null if none came, so callers check
  // before they use it.
  const auto question = [&]() -> QWidget* {
    f->advanceUntil([&] { return shown() != nullptr; });
    return shown();
  };
  const auto button = [](QWidget* card, const QString& text) -> QPushButton* {
    for (QPushButton* b : card->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  };
  panel->chooseMenuItem("cancel_all");
  QWidget* card = question();
  ASSERT_NE(card, nullptr);
  qvtest::grab(card, "table_bill_cancel_question");
  QStringList texts;
  for (QLabel* l : card->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  EXPECT_TRUE(texts.contains("ยืนยันยกเลิกออเดอร์"));
  EXPECT_TRUE(texts.contains("การยกเลิกจะถูกบันทึกในระบบ"));
  EXPECT_TRUE(texts.contains("คุณต้องการยกเลิกออเดอร์นี้ใช่หรือไม่?"));
  ASSERT_NE(button(card, "ใช่, ยกเลิกออเดอร์"), nullptr);
  ASSERT_NE(button(card, "ไม่"), nullptr);
  QTest::mouseClick(button(card, "ไม่"), Qt::LeftButton);
  ASSERT_TRUE(f->advanceUntil([&] { return shown() == nullptr; }));
  EXPECT_TRUE(state->bill.selectedTableOrder);
  // Saying no queues nothing, and neither did the auto-saves of the two lines: entries are written
  // by a park or a cancel.
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);

  // Yes cancels the table bill: its order cancelled here and queued once.
  panel->chooseMenuItem("cancel_all");
  // Fetched anew, since the card of the first question has been closed.
  card = question();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(button(card, "ใช่, ยกเลิกออเดอร์"), Qt::LeftButton);
  ASSERT_TRUE(f->advanceUntil([&] { return !state->bill.selectedTableOrder; }));
  EXPECT_EQ(toast(*state), qv::tables::BillCancelFlow::kOrderCancelled);
  // value(0) gives an empty row when the order is not found, so the comparison fails without
  // reading outside the list.
  EXPECT_EQ(localRows("SELECT status FROM orders WHERE id = ?", {id}).value(0).value("status"), "cancelled");
  const auto queued = localRows("SELECT payload FROM sync_queue WHERE type = 'PAYMENT' AND status = 'pending'");
  ASSERT_EQ(queued.size(), 1);
  const QVariantMap payload =
      QJsonDocument::fromJson(queued.first().value("payload").toString().toUtf8()).toVariant().toMap();
  EXPECT_EQ(payload.value("action"), "cancel_order");
  EXPECT_EQ(payload.value("orderId"), id);
  EXPECT_EQ(payload.value("orderIds").toList(), QVariantList{id});
  EXPECT_FALSE(payload.contains("isNewOffline"));
  EXPECT_FALSE(qv::PreferenceStore::instance().contains("active_table_order_id_brand-1"));
}

// The screen's own store comes before the signed-in one, which steps in only when the screen has
// none. With neither, there is no address to make a code for, and a toast says so.
TEST_F(TableBill, TheTableQrOfAScreenWithoutAStoreUsesTheSignedInStore) {
  const QVariantMap t{{"id", "T9"}, {"label", "B9"}, {"access_token", "TOK9"}};
  const struct {
    QString screenBrand;
    QString storedBrand;
    QString shown;  // empty: no dialog, the toast
  } cases[] = {{.screenBrand = "", .storedBrand = "brand-stored", .shown = "brand-stored"},
               {.screenBrand = "brand-1", .storedBrand = "brand-stored", .shown = "brand-1"},
               {.screenBrand = "", .storedBrand = "", .shown = ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenBrand.toStdString() + "/" + c.storedBrand.toStdString());
    state.reset();
    f->closeScreen();
    // Saved between the two screens, so the new one opens with this case's signed-in store already
    // in place.
    qvtest::await(qv::StorageService::saveBrandId(c.storedBrand));
    state = f->open(c.screenBrand)->sharedState();
    dialogs->qrShown.clear();
    qvtest::await(TableActionsFlow::showTableQrModal(state, t));
    if (c.shown.isEmpty()) {
      EXPECT_TRUE(dialogs->qrShown.isEmpty());
      EXPECT_EQ(toast(*state), qv::tables::TableActionsFlow::kNoStoreId);
      // Leaves the case here, as the checks below read the first dialog shown and this case has
      // none.
      continue;
    }
    ASSERT_EQ(dialogs->qrShown.size(), 1);
    EXPECT_EQ(dialogs->qrShown.first().brandId, c.shown);
    // This table has its passcode in the single access_token field; the dialog still receives it
    // as a list.
    EXPECT_EQ(dialogs->qrShown.first().tokens, QStringList{"TOK9"});
  }
}

TEST_F(TableBill, AMoveThatCannotBeStoredLeavesTheBillOnItsTableAndSaysSo) {
  StoreOpens opens;
  const QVariantMap other{{"id", "T2"}, {"label", "A2"}};
  state->setState([&] { state->tables.tableList = {table, other}; });
  TableBillFlow::openNewTableOrder(state, table);
  add("A", "ข้าวผัด", 60);
  const QString id = orderId();
  ASSERT_TRUE(qvtest::waitUntil([&] { return storedQuantity(id) == 1; }));
  dialogs->answers.chooseTargetTable = [&](const QList<QVariantMap>&) -> std::optional<QVariantMap> { return other; };
  // The look-up of what the backend has is the first open; the write fails.
  opens.opened = 0;
  opens.onOpen = [&](int n) {
    // The opener has already passed its failure check when this step runs, so the flag set during
    // open 1 takes effect at open 2: the look-up works and the write throws.
    if (n == 1) opens.failNext = true;
  };
  qvtest::await(TableActionsFlow::showTableActionDialog(state, "move"));
  EXPECT_EQ(toast(*state), "ย้ายโต๊ะไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  ASSERT_TRUE(state->bill.selectedTableOrder);
  // Id and label both have to be the old table's: a bill that kept the new label would point the
  // staff to the wrong table.
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_id").toString(), "T1");
  EXPECT_EQ(state->bill.selectedTableOrder->value("table_label").toString(), "A1");
  EXPECT_EQ(localRows("SELECT table_id FROM orders WHERE id = ?", {id}).value(0).value("table_id"), "T1");
}

}  // namespace
