// Held walk-in bills on a real POS screen and database: two bills held
// under the labels "พักบิล 1" and "พักบิล 2", the first recalled, the second
// merged into it, and the result brought back after a restart.
#include <gtest/gtest.h>

#include "tables_fixture.h"

using qv::tables::BillCancelFlow;
using qv::tables::HeldBillsFlow;
using namespace tablestest;

namespace {

class HeldBills : public ::testing::Test {
 protected:
  void SetUp() override {
    postest::pointAwayFromAnyServer();
    f = std::make_unique<postest::PosFixture>();
    dialogs = std::make_unique<ScriptedDialogs>();
    start();
  }
  void TearDown() override {
    state.reset();
    dialogs.reset();
    f.reset();
  }
  void start() {
    state = f->open("brand-1")->sharedState();
    bool started = false;
    QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(qvtest::waitUntil([&] { return started; }, 20000));
  }
  void tap(const QString& id, double price) {
    qvtest::await(state->addToCart({{"id", id}, {"name", "เมนู " + id}, {"price", price}}));
    ASSERT_TRUE(qvtest::waitUntil([&] { return state->pendingDraftWrites() == 0; }));
  }
  // The bill's products in line order, with their quantities.
  QStringList billLines() const {
    QStringList out;
    for (const QVariantMap& l : state->bill.cartLines)
      out << l.value("id").toString() + "x" + l.value("qty").toString();
    return out;
  }
  void restart() {
    f->closeScreen();
    start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state->bill.cartLines.isEmpty(); }));
  }
  QMap<QString, int> billQuantities() const {
    QMap<QString, int> q;
    for (const QVariantMap& l : state->bill.cartLines) q[l.value("id").toString()] += l.value("qty").toInt();
    return q;
  }
  std::unique_ptr<postest::PosFixture> f;
  std::unique_ptr<ScriptedDialogs> dialogs;
  std::shared_ptr<qv::PosScreenState> state;
};

TEST_F(HeldBills, HoldTwoRecallTheFirstMergeTheSecond) {
  tap("A", 40);
  tap("A", 40);
  tap("B", 55);
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  EXPECT_EQ(toast(*state), "พักบิล \"พักบิล 1\" เรียบร้อยแล้ว");
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_FALSE(state->bill.walkInDraftOrderId);
  EXPECT_TRUE(state->bill.hasPausedBills);

  tap("C", 30);
  // A line the bill holds only in memory is written before the bill is held.
  state->bill.cartLines << QVariantMap{
      {"order_item_id", "mem-1"}, {"id", "D"}, {"name", "เมนู D"}, {"price", 10.0}, {"qty", 1}};
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  EXPECT_EQ(toast(*state), "พักบิล \"พักบิล 2\" เรียบร้อยแล้ว");
  const auto held = localRows("SELECT id, table_label FROM orders WHERE status = 'paused' ORDER BY table_label");
  ASSERT_EQ(held.size(), 2);
  EXPECT_EQ(held[0].value("table_label").toString(), "พักบิล 1");
  EXPECT_EQ(held[1].value("table_label").toString(), "พักบิล 2");
  const QString first = held[0].value("id").toString(), second = held[1].value("id").toString();
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {second}), 2);

  // An empty bill and two held ones: the list, in recall mode.
  dialogs->answers.heldBillList = [&](const QList<QVariantMap>& bills,
                                      bool merge) -> std::optional<qv::tables::HeldBillChoice> {
    EXPECT_FALSE(merge);
    for (const QVariantMap& b : bills)
      if (b.value("id").toString() == first) return qv::tables::HeldBillChoice{"pick", b};
    return std::nullopt;
  };
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 0));
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->bill.cartLines.isEmpty(); }));
  EXPECT_EQ(billQuantities(), (QMap<QString, int>{{"A", 2}, {"B", 1}}));
  EXPECT_EQ(state->bill.walkInDraftOrderId, first);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ? AND status = 'pending'", {first}), 1);
  EXPECT_EQ(toast(*state), "เรียกคืนบิล \"พักบิล 1\" สำเร็จแล้ว");

  // One held bill left: mode 2 merges it into the bill.
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 2));
  EXPECT_EQ(toast(*state), "รวมบิล \"พักบิล 2\" เข้ากับตะกร้าปัจจุบันแล้ว");
  EXPECT_EQ(billQuantities(), (QMap<QString, int>{{"A", 2}, {"B", 1}, {"C", 1}, {"D", 1}}));
  EXPECT_FALSE(state->bill.hasPausedBills);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ?", {second}), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {second}), 0);
  EXPECT_EQ(local("SELECT SUM(quantity) FROM order_items WHERE order_id = ?", {first}), 5);

  // After a restart the merged bill is back.
  f->closeScreen();
  start();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->bill.cartLines.isEmpty(); }));
  EXPECT_EQ(billQuantities(), (QMap<QString, int>{{"A", 2}, {"B", 1}, {"C", 1}, {"D", 1}}));
  EXPECT_EQ(state->bill.walkInDraftOrderId, first);
}

TEST_F(HeldBills, AskingWithOneHeldBillAndLinesOnTheBillOffersHoldOrMerge) {
  tap("A", 40);
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  tap("B", 50);
  dialogs->answers.heldBillQuestion = 0;
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 0));
  ASSERT_FALSE(dialogs->asked.isEmpty());
  EXPECT_EQ(dialogs->asked.last(), "มีบิลพักค้างอยู่ 1 บิล (\"พักบิล 1\") และตะกร้าปัจจุบันมีสินค้าอยู่ คุณต้องการ:");
  EXPECT_EQ(billQuantities(), (QMap<QString, int>{{"B", 1}}));
  dialogs->answers.heldBillQuestion = 2;
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 0));
  EXPECT_EQ(billQuantities(), (QMap<QString, int>{{"A", 1}, {"B", 1}}));
  // Nothing to hold and nothing held.
  qvtest::await(BillCancelFlow::onCancelOrderClick(state, true));
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 0));
  EXPECT_EQ(toast(*state), qv::tables::HeldBillsFlow::kNothingToHoldOrRecall);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE type = 'PAYMENT'"), 1);
}

// A merge whose screen closes while the held lines are read leaves the held
// bill as it was: the bill it would merge into is gone with the screen, and
// a merge written then would drop the held bill with its lines.
TEST_F(HeldBills, AMergeWhoseScreenClosesMeanwhileKeepsTheHeldBill) {
  tap("A", 40);
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  tap("B", 50);
  const qv::db::Rows held = localRows("SELECT id FROM orders WHERE status = 'paused'");
  ASSERT_EQ(held.size(), 1);
  const QString heldId = held[0].value("id").toString();
  auto merging = HeldBillsFlow::loadAndMergePausedBill(state, heldId, "พักบิล 1", true);
  f->closeScreen();
  qvtest::await(std::move(merging));
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ? AND status = 'paused'", {heldId}), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {heldId}), 1);
}

TEST_F(HeldBills, LinesKeepTheirOrderThroughRaisesHoldsRecallsMergesAndRestarts) {
  // Each tap a second apart: a raise of an early line is the newest write.
  const auto tapLater = [&](const QString& id) {
    f->clock.advance(1000);
    tap(id, 10);
  };
  tapLater("A");
  tapLater("B");
  tapLater("C");
  tapLater("A");
  ASSERT_EQ(billLines(), (QStringList{"Ax2", "Bx1", "Cx1"}));
  restart();
  EXPECT_EQ(billLines(), (QStringList{"Ax2", "Bx1", "Cx1"}));

  // Held and recalled: the held rows keep the order, and so do later raises.
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  ASSERT_TRUE(state->bill.cartLines.isEmpty());
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 0));
  ASSERT_EQ(billLines(), (QStringList{"Ax2", "Bx1", "Cx1"}));
  tapLater("B");
  tapLater("D");
  restart();
  EXPECT_EQ(billLines(), (QStringList{"Ax2", "Bx2", "Cx1", "Dx1"}));

  // Merged into another bill: its lines first, the held ones after.
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 1));
  tapLater("E");
  tapLater("C");
  qvtest::await(HeldBillsFlow::handleSmartHoldAction(state, 2));
  ASSERT_EQ(billLines(), (QStringList{"Ex1", "Cx2", "Ax2", "Bx2", "Dx1"}));
  tapLater("A");
  restart();
  EXPECT_EQ(billLines(), (QStringList{"Ex1", "Cx2", "Ax3", "Bx2", "Dx1"}));
}

}  // namespace
