// The kitchen screen end to end on loopback: real HTTPS to the local server
// and its realtime socket, real clicks on the painted cards. An accepted
// order moves to "กำลังทำ" and a finished one goes; a cancelled item is
// struck out and the POS's bill total drops; a cancelled order leaves here
// and the POS; a customer order appears by itself and a later park of its
// table leaves it where the kitchen put it; a failed load keeps the cards;
// the chef lands here and a cashier without "kitchen" has no entry. The
// screens of both tabs and the cancel dialog are grabbed for a person to see.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "account/permission_route_helper.h"
#include "kitchen_server_fixture.h"
#include "shell/quorvane_app.h"
#include "shell/widgets/app_sidebar.h"
#include "support/test_support.h"
#include "ui/responsive_modal.h"

using kitchentest::KitchenOnServer;
using qv::kitchen::KitchenOrderCard;

namespace {

class KitchenScreenOnServer : public KitchenOnServer {
 protected:
  void click(KitchenOrderCard* c, const QRect& r) {
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton, {}, r.center());
  }
  void grab(const QString& name) {
    qvtest::processEvents();
    window.grab().save(qvtest::artifactDir() + "/" + name);
  }
};

TEST_F(KitchenScreenOnServer, AcceptMovesAnOrderToPreparingAndFinishRemovesIt) {
  const QString first = park("A1", 2);
  const QString second = park("A2", 1);
  openScreen();
  EXPECT_EQ(idsOf(screen->state()->pendingOrders), (QStringList{first, second}));
  ASSERT_NE(screen->tabBadge("pending"), nullptr);
  EXPECT_EQ(screen->tabBadge("pending")->text(), "2");
  EXPECT_EQ(screen->tabBadge("preparing"), nullptr);  // nothing cooking: no badge

  click(card(first), card(first)->mainButtonRect());
  ASSERT_TRUE(cardShown(first, false));
  EXPECT_EQ(idsOf(screen->state()->preparingOrders), (QStringList{first}));
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {first}).toString(), "pending");  // the bill
  grab("kitchen_pending_tab.png");

  QTest::mouseClick(screen->tabButton("preparing"), Qt::LeftButton);
  ASSERT_TRUE(cardShown(first));
  EXPECT_EQ(card(first)->mainButtonText(), qv::kitchen::kFinish);
  grab("kitchen_preparing_tab.png");
  click(card(first), card(first)->mainButtonRect());
  ASSERT_TRUE(cardShown(first, false));
  EXPECT_TRUE(screen->state()->preparingOrders.isEmpty());
  EXPECT_TRUE(screen->showsEmpty());
}

TEST_F(KitchenScreenOnServer, ACancelledItemIsStruckOutAndThePosTotalDrops) {
  QStringList lines;
  const QString id = park("A1", 2, {}, &lines);
  openScreen();
  EXPECT_DOUBLE_EQ(posUnpaid().value(id).value("total_price").toDouble(), 100);
  KitchenOrderCard* c = card(id);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->lines().size(), 2);
  click(c, c->toggleRect(0));
  ASSERT_TRUE(pump.advanceUntil([&] {
    KitchenOrderCard* now = card(id);
    return now && now != c && now->lines().value(0).cancelled;
  }));
  EXPECT_FALSE(card(id)->lines().value(1).cancelled);
  EXPECT_DOUBLE_EQ(posUnpaid().value(id).value("total_price").toDouble(), 50);
  // Restored from the same line.
  c = card(id);
  click(c, c->toggleRect(0));
  ASSERT_TRUE(pump.advanceUntil([&] {
    KitchenOrderCard* now = card(id);
    return now && !now->lines().value(0).cancelled;
  }));
  EXPECT_DOUBLE_EQ(posUnpaid().value(id).value("total_price").toDouble(), 100);
}

TEST_F(KitchenScreenOnServer, ACancelledOrderLeavesTheKitchenAndThePos) {
  const QString id = park("A1", 1);
  openScreen();
  ASSERT_TRUE(posUnpaid().contains(id));
  auto findDialog = [&]() -> QWidget* {
    qvtest::processEvents();
    for (QWidget* w : window.findChildren<QWidget*>("kitchen-cancel-dialog"))
      if (w->isVisible()) return w;
    return nullptr;
  };
  // "ปิด" sends nothing.
  click(card(id), card(id)->binRect());
  ASSERT_TRUE(pump.advanceUntil([&] { return findDialog() != nullptr; }));
  grab("kitchen_cancel_dialog.png");
  QTest::mouseClick(findDialog()->findChild<QPushButton*>("kitchen-cancel-no"), Qt::LeftButton);
  ASSERT_TRUE(pump.advanceUntil([&] { return findDialog() == nullptr; }));
  pump.advance(500);
  EXPECT_NE(card(id), nullptr);
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {id}).toString(), "pending");

  click(card(id), card(id)->binRect());
  ASSERT_TRUE(pump.advanceUntil([&] { return findDialog() != nullptr; }));
  QTest::mouseClick(findDialog()->findChild<QPushButton*>("kitchen-cancel-yes"), Qt::LeftButton);
  ASSERT_TRUE(cardShown(id, false));
  EXPECT_FALSE(posUnpaid().contains(id));
  EXPECT_EQ(server->scalar("SELECT status FROM tables WHERE id = ?", {tableId("A1")}).toString(), "available");
}

TEST_F(KitchenScreenOnServer, ACustomerOrderAppearsBySelfAndALaterParkLeavesItPreparing) {
  openScreen();
  const int loads = screen->state()->loadsStarted();
  const QString id = customerOrder("A3");
  ASSERT_TRUE(cardShown(id, true, 1000)) << "not shown within a second";
  EXPECT_GT(screen->state()->loadsStarted(), loads);

  click(card(id), card(id)->mainButtonRect());
  ASSERT_TRUE(cardShown(id, false));
  ASSERT_TRUE(screen->state()->preparingOrders.size() == 1);
  // The POS parks the table's bill (the same order) with its lines again.
  QStringList lines;
  for (const QVariantMap& r : server->rows("SELECT id FROM order_items WHERE order_id = ?", {id}))
    lines << r.value("id").toString();
  const int before = screen->state()->loadsStarted();
  park("A3", lines.size(), id, &lines);
  ASSERT_TRUE(pump.advanceUntil([&] { return screen->state()->loadsStarted() > before; }));
  ASSERT_TRUE(loaded());
  EXPECT_EQ(idsOf(screen->state()->preparingOrders), (QStringList{id}));
  EXPECT_TRUE(screen->state()->pendingOrders.isEmpty());
}

TEST_F(KitchenScreenOnServer, AFailedLoadKeepsTheCards) {
  const QString id = park("A1", 1);
  openScreen();
  ASSERT_NE(card(id), nullptr);
  server->stop();
  QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
  EXPECT_TRUE(screen->state()->isLoading);
  ASSERT_TRUE(pump.advanceUntil([&] { return !screen->state()->isLoading; }, 30'000));
  EXPECT_EQ(idsOf(screen->state()->pendingOrders), (QStringList{id}));
  ASSERT_TRUE(cardShown(id));
  EXPECT_FALSE(screen->showsLoading());
  ASSERT_TRUE(server->start());
}

TEST_F(KitchenScreenOnServer, TheChefLandsHereAndACashierWithoutKitchenHasNoEntry) {
  qv::installProgramHooks();  // the shell's screens by name
  std::unique_ptr<QWidget> chef(qv::PermissionRouteHelper::getInitialScreenForUser(brand(), {"kitchen"}, "chef"));
  ASSERT_NE(chef, nullptr);
  EXPECT_EQ(chef->objectName(), "KitchenScreen");

  // The drawer lists the kitchen only for a user who holds it.
  struct Case {
    QStringList permissions;
    bool entry;
  };
  for (const Case& c : {Case{{"pos", "receipt_history"}, false}, Case{{"pos", "kitchen"}, true}}) {
    qv::AppSidebar drawer("pos", brand());
    drawer.showProfile({{"role", "cashier"}, {"permissions", QVariant(c.permissions)}});
    EXPECT_EQ(drawer.visibleEntryKeys().contains("kitchen"), c.entry) << c.permissions.join(",").toStdString();
  }
}

}  // namespace
