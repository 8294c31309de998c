// The open POS screen against the local server: a customer order placed on a
// demo table through the self-order path raises one alert on the screen, a
// walk-in bill cleared at the counter raises none, and closing the screen
// ends the realtime feed.
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "data/sync/sync_run.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/cart_panel.h"
#include "pos_fixture.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"

using qvtest::LocalServer;

namespace {

class PosOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // The screen's fixture empties the stores and the database: it comes
    // before the sign-in.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
  }
  void TearDown() override {
    OwnerOnServerTest::TearDown();
    f.reset();
  }
  // Lets real I/O run while the fake clock moves in small steps.
  void advance(qint64 ms, qint64 step = 50) { f->advance(ms, step); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }
  QString placeCustomerOrder(const QString& label) {
    const QString product = server
                                ->scalar(
                                    "SELECT id FROM products WHERE brand_id = ? AND is_available = 1 "
                                    "ORDER BY sort_order LIMIT 1",
                                    {LocalServer::demoBrandId()})
                                .toString();
    const auto r = server->customerOrder(server->tableAccessToken(LocalServer::demoBrandId(), label),
                                         QJsonArray{QJsonObject{{"product_id", product}, {"quantity", 2}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }

  std::unique_ptr<postest::PosFixture> f;
};

TEST_F(PosOnServer, ACustomerOrderOnADemoTableAlertsTheOpenPosOnce) {
  qv::PosScreen* screen = f->open(LocalServer::demoBrandId());
  auto state = screen->sharedState();
  bool started = false;
  QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
  ASSERT_TRUE(advanceUntil([&] { return started; }));
  auto& feed = qv::PosRealtimeService::instance();
  ASSERT_TRUE(feed.isRunning());
  ASSERT_TRUE(advanceUntil([&] { return feed.isConnected() && feed.nextRef() >= 3; }));
  advance(200);

  const QString label = server
                            ->scalar("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order LIMIT 1",
                                     {LocalServer::demoBrandId()})
                            .toString();
  placeCustomerOrder(label);
  ASSERT_TRUE(advanceUntil([&] { return qv::AppNotificationService::currentBanner() != nullptr; }));
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ " + label);
  advance(1500);  // the refresh that follows the event finds the same order
  EXPECT_EQ(f->alertSounds(), 1);
  QStringList spoken;
  for (const auto& c : f->tts.named("speak")) spoken << c.args.value("text").toString();
  EXPECT_EQ(spoken, QStringList{"มีออเดอร์ใหม่ โต๊ะ " + label});
  qvtest::grab(&f->window, "pos_customer_order_banner");

  f->closeScreen();
  EXPECT_FALSE(feed.isRunning());
  EXPECT_FALSE(state->mounted());
}

// Trash, "ลบทั้งหมด", "ใช่, ยกเลิกออเดอร์": the cancel of the walk-in bill is
// synced and the server announces the order row, inserted cancelled, on the
// socket. It once rang "🔔 ออเดอร์ใหม่เข้ามาแล้ว!" for "โต๊ะ Walk-in" with its sound.
TEST_F(PosOnServer, AWalkInBillClearedAtTheCounterRaisesNoNewOrderAlert) {
  const QString brand = LocalServer::demoBrandId();
  qv::PosScreen* screen = f->open(brand);
  auto state = screen->sharedState();
  bool started = false;
  QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
  ASSERT_TRUE(advanceUntil([&] { return started; }));
  auto& feed = qv::PosRealtimeService::instance();
  // A second listener hears every row the socket brings.
  QStringList inserted;
  qv::PosRealtimeService::Listener heard;
  heard.onChange = [&](const qv::RealtimeChange& c) {
    if (c.table == "orders" && c.type == "INSERT") inserted << c.record.value("id").toString();
  };
  feed.start(qv::RealtimeListener::KitchenScreen, brand, heard);
  ASSERT_TRUE(advanceUntil([&] { return feed.isConnected() && feed.nextRef() >= 3; }));
  advance(200);

  const QString productId = server
                                ->scalar(
                                    "SELECT id FROM products WHERE brand_id = ? AND is_available = 1 "
                                    "ORDER BY sort_order, name LIMIT 1",
                                    {brand})
                                .toString();
  QVariantMap product;
  for (const QVariantMap& p : state->catalogue.productList)
    if (p.value("id").toString() == productId) product = p;
  ASSERT_FALSE(product.isEmpty());
  qvtest::await(state->addToCart(product));
  ASSERT_TRUE(advanceUntil([&] { return state->bill.walkInDraftOrderId.has_value(); }));
  const QString walkIn = *state->bill.walkInDraftOrderId;
  qv::ui::CartPanel* panel = screen->view()->cartPanel();
  ASSERT_TRUE(advanceUntil([&] { return panel->headerButton(qv::cart::CartHeaderAction::deleteMenu) != nullptr; }));
  panel->chooseMenuItem("clear_all");
  QPushButton* yes = nullptr;
  ASSERT_TRUE(advanceUntil([&] {
    for (QWidget* card : f->window.findChildren<QWidget*>("cancel_bill_confirm"))
      if (card->isVisible())
        for (QPushButton* b : card->findChildren<QPushButton*>())
          if (b->text() == "ใช่, ยกเลิกออเดอร์") yes = b;
    return yes != nullptr;
  }));
  QTest::mouseClick(yes, Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return state->bill.cartLines.isEmpty(); }));
  EXPECT_EQ(synctest::runWorker([](int, int) {}), QString());
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {walkIn}).toString(), "cancelled");
  ASSERT_TRUE(advanceUntil([&] { return inserted.contains(walkIn); }));
  advance(1500);
  EXPECT_EQ(qv::AppNotificationService::currentBanner(), nullptr) << f->bannerSubtitle().toStdString();
  EXPECT_EQ(f->alertSounds(), 0);
  EXPECT_TRUE(f->tts.named("speak").empty());

  // The same socket still announces a customer's order.
  const QString label =
      server->scalar("SELECT label FROM tables WHERE brand_id = ? ORDER BY sort_order LIMIT 1", {brand}).toString();
  placeCustomerOrder(label);
  ASSERT_TRUE(advanceUntil([&] { return qv::AppNotificationService::currentBanner() != nullptr; }));
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ " + label);
  advance(1500);
  EXPECT_EQ(f->alertSounds(), 1);
  feed.stop(qv::RealtimeListener::KitchenScreen);
}

}  // namespace
