// The realtime order socket and the order alert against the local server:
// its real TLS websocket, its self-order path and its maker API.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>

#include "alert_fakes.h"
#include "alerts/app_notification_service.h"
#include "alerts/order_alert_banner.h"
#include "alerts/pos_realtime_service.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

using qv::AppNotificationService;
using qv::PosRealtimeService;
using qvtest::LocalServer;

namespace {

// Text that is not a JSON object gives an empty object, so lookups on it yield empty values and
// match nothing.
QJsonObject parse(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Pairs each incoming frame with the callbacks it set off, so a case can tell which of several
// reports of one order caused which call. This relies on the service showing a frame to the
// traffic observer before it runs the callbacks for it. The service is a singleton that outlives
// the fixture.
class RealtimeOnServer : public qvtest::LocalServerTest {
 protected:
  static void SetUpTestSuite() {
    alerts::useSecureStoragePlugin();
    LocalServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    alerts::freshStores();
    // Each received frame, with the callbacks it caused.
    svc.setTrafficObserver([this](bool outgoing, const QString& text) {
      // Outgoing frames are left out, otherwise a callback could be booked under a join or
      // heartbeat the service had sent.
      if (!outgoing) received.push_back({parse(text), {}});
    });
  }
  // The observer and the callbacks capture this fixture, so both are taken off the singleton
  // before the fixture goes away.
  void TearDown() override {
    svc.stop();
    svc.setTrafficObserver(nullptr);
  }
  void start(const QString& brand) {
    svc.start(
        brand, [this] { note("any"); },
        [this](const QVariantMap& r) {
          note("new");
          newOrders << r;
          if (onNew) onNew(r);
        });
  }
  // Books the call under the latest incoming frame. A call made before the first frame is not
  // recorded.
  void note(const QString& what) {
    if (!received.empty()) received.back().second << what;
  }
  // The reply the server sent to the message of that ref.
  QJsonObject replyTo(const QString& ref) const {
    // Takes the first match and returns an empty object when there is none. Refs go on counting
    // across a reconnect, so within a case one ref stands for one message.
    for (const auto& [msg, _] : received)
      if (msg.value("event") == "phx_reply" && msg.value("ref").toString() == ref) return msg;
    return {};
  }
  // Waits until each of the refs has its reply. The replies come over a real socket, so moving the
  // fake clock does not bring them in.
  bool repliedTo(const QStringList& refs) {
    return qvtest::waitUntil([&] {
      for (const QString& r : refs)
        if (replyTo(r).isEmpty()) return false;
      return true;
    });
  }
  // The callbacks caused by each change of a table ("" for broadcasts).
  QList<QStringList> callsFor(const QString& table, const QString& type, const QString& topicPrefix = {}) const {
    QList<QStringList> out;
    for (const auto& [msg, calls] : received) {
      if (!topicPrefix.isEmpty() && !msg.value("topic").toString().startsWith(topicPrefix)) continue;
      const QJsonObject payload = msg.value("payload").toObject();
      if (table.isEmpty()) {
        if (msg.value("event") == "broadcast" && payload.value("event") == type) out << calls;
        continue;
      }
      const QJsonObject data = payload.value("data").toObject();
      if (msg.value("event") == "postgres_changes" && data.value("table") == table && data.value("type") == type)
        out << calls;
    }
    return out;
  }
  QString productOf(const QString& brand) const {
    // The fixed sort order makes repeated calls pick the same product. With no available product
    // the id is an empty string.
    return server
        ->scalar("SELECT id FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY id LIMIT 1", {brand})
        .toString();
  }
  // A table no earlier case has ordered on: an order on it changes its status.
  QString tableOf(const QString& brand) const {
    return server
        ->scalar("SELECT label FROM tables WHERE brand_id = ? AND status = 'available' ORDER BY sort_order LIMIT 1",
                 {brand})
        .toString();
  }
  // Orders as a customer would, with the table's own access token. The check is non-fatal because
  // googletest's fatal checks need a void function; on failure the id comes back empty.
  QString order(const QString& brand, const QString& label) {
    const auto r = server->customerOrder(server->tableAccessToken(brand, label),
                                         QJsonArray{QJsonObject{{"product_id", productOf(brand)}, {"quantity", 1}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  PosRealtimeService& svc = PosRealtimeService::instance();
  std::vector<std::pair<QJsonObject, QStringList>> received;
  QList<QVariantMap> newOrders;
  // Runs after the order has been recorded. It stays empty unless a case sets it before the first
  // order arrives.
  std::function<void(const QVariantMap&)> onNew;
};

// The refs are literal, so the service's count must stand at its start here: joins take 1 and 2,
// the heartbeat 3, the joins after the restart 4 and 5.
TEST_F(RealtimeOnServer, JoinsAndHeartbeatCarryRefsOneToThreeAndGoOnAfterAReconnect) {
  const QString demo = LocalServer::demoBrandId();
  start(demo);
  ASSERT_TRUE(repliedTo({"1", "2"}));
  EXPECT_EQ(replyTo("1").value("topic").toString(), "realtime:brand-" + demo);
  EXPECT_EQ(replyTo("2").value("topic").toString(), "realtime:public:orders");
  for (const char* r : {"1", "2"})
    EXPECT_EQ(replyTo(r).value("payload").toObject().value("status").toString(), "ok") << r;
  // Replies and the server's system messages call nothing.
  for (const auto& [msg, calls] : received) EXPECT_TRUE(calls.isEmpty()) << msg.value("event").toString().toStdString();

  // The heartbeat is due at 25 s: nothing may come at 24,999 ms, and one more millisecond must
  // send it.
  clock.advance(24'999);
  qvtest::processEvents();
  EXPECT_TRUE(replyTo("3").isEmpty());
  clock.advance(1);
  ASSERT_TRUE(repliedTo({"3"}));
  EXPECT_EQ(replyTo("3").value("topic").toString(), "phoenix");

  // The server goes away and comes back on the same port.
  server->stop();
  // Both flags have to be down before the server returns, so that the 5 s advance below meets a
  // service waiting to reconnect and not one still noticing the loss.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !svc.isConnected() && !svc.isConnecting(); }));
  ASSERT_TRUE(server->start()) << server->serverLog().toStdString();
  clock.advance(5'000);
  ASSERT_TRUE(repliedTo({"4", "5"}));
  EXPECT_EQ(replyTo("4").value("topic").toString(), "realtime:brand-" + demo);
  EXPECT_EQ(replyTo("5").value("topic").toString(), "realtime:public:orders");
  EXPECT_TRUE(newOrders.isEmpty());
}

// The other store orders first and its insert is awaited, which makes it the first insert
// recorded. The checks on positions 0 and 1 further down depend on that order.
TEST_F(RealtimeOnServer, ACustomerOrderIsToldOnceAndAnotherStoresOrderIsDropped) {
  const QString demo = LocalServer::demoBrandId(), other = LocalServer::otherBrandId();
  start(demo);
  ASSERT_TRUE(repliedTo({"1", "2"}));

  // The other store's order reaches the unfiltered channel and is dropped.
  const QString foreignId = order(other, tableOf(other));
  ASSERT_FALSE(foreignId.isEmpty());
  ASSERT_TRUE(qvtest::waitUntil([&] { return !callsFor("orders", "INSERT").isEmpty(); }));

  const QString label = tableOf(demo);
  const QString orderId = order(demo, label);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !callsFor({}, "NEW_ORDER").isEmpty(); }));
  // The line's insert may come in a later frame than the broadcast.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !callsFor("order_items", "INSERT", "realtime:brand-").isEmpty(); }));
  // Leaves room for late frames, so that a second announcement of the same order would show up in
  // the count below.
  qvtest::processEvents(20);

  ASSERT_EQ(newOrders.size(), 1);
  EXPECT_EQ(newOrders[0].value("id").toString(), orderId);
  EXPECT_EQ(newOrders[0].value("type").toString(), "NEW_ORDER");
  EXPECT_EQ(newOrders[0].value("brand_id").toString(), demo);
  EXPECT_EQ(newOrders[0].value("table_label").toString(), label);

  // Per frame: the foreign insert calls nothing; the store's insert calls
  // both; the same insert again on the public channel and the broadcast of
  // the same order only say that something changed; item inserts and the
  // table's status change call anyChange only.
  const QList<QStringList> inserts = callsFor("orders", "INSERT");
  // Three frames for two orders: the foreign insert on the public channel, then the store's own
  // insert on its brand channel and on the public one.
  ASSERT_EQ(inserts.size(), 3);
  EXPECT_EQ(inserts[0], QStringList());
  EXPECT_EQ(callsFor("orders", "INSERT", "realtime:brand-"), (QList<QStringList>{{"any", "new"}}));
  // Position 0 on the public channel is the foreign order, so the store's own insert is at 1.
  EXPECT_EQ(callsFor("orders", "INSERT", "realtime:public:")[1], QStringList{"any"});
  EXPECT_EQ(callsFor({}, "NEW_ORDER"), (QList<QStringList>{{"any"}}));
  const QList<QStringList> tables = callsFor("tables", "UPDATE");
  // Only the brand channel subscribes to tables, and with a brand filter, so the status change
  // arrives once and the other store's does not arrive.
  ASSERT_EQ(tables.size(), 1);
  EXPECT_EQ(tables[0], QStringList{"any"});
  const QList<QStringList> items = callsFor("order_items", "INSERT", "realtime:brand-");
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0], QStringList{"any"});
  for (const QVariantMap& r : newOrders) EXPECT_NE(r.value("id").toString(), foreignId);
}

// Follows one order from the server to the screen, the speaker and the voice. It reaches the
// service as two row inserts and a broadcast, yet there must be one sound and one sentence.
TEST_F(RealtimeOnServer, ACustomerOrderShowsOneBannerPlaysTheAlertAndSpeaks) {
  alerts::PlayerScope player;
  alerts::ChannelRecorder tts{"quorvane/tts"};
  AppNotificationService::resetForTest();
  qv::OrderAlertBanner::subscribe();
  QWidget window;
  window.resize(1024, 680);
  // A grey background lets the pixel check below tell the white card from an empty window.
  window.setStyleSheet("background: #eef1f5;");
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  const QString demo = LocalServer::demoBrandId();
  // Keeps the alert tasks started by the callback, so they can be awaited after the clock has
  // moved.
  std::vector<QCoro::Task<>> alerts;
  onNew = [&](const QVariantMap& r) { alerts.push_back(AppNotificationService::showIncomingOrderAlert(r, demo)); };
  start(demo);
  ASSERT_TRUE(repliedTo({"1", "2"}));

  const QString label = tableOf(demo);
  order(demo, label);
  ASSERT_TRUE(qvtest::waitUntil([&] { return AppNotificationService::currentBanner() != nullptr; }));
  ASSERT_TRUE(qvtest::waitUntil([&] { return !callsFor({}, "NEW_ORDER").isEmpty(); }));
  qvtest::processEvents(20);
  // The banner is given 260 ms of fake time before the grab, since the pixel check reads at its
  // resting geometry.
  clock.advance(260);
  qvtest::processEvents();
  qv::OrderAlertBanner* banner = qv::OrderAlertBanner::current();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->title(), "🔔 ออเดอร์ใหม่เข้ามาแล้ว!");
  EXPECT_EQ(banner->subtitle(), "โต๊ะ " + label);
  EXPECT_EQ(banner->parentWidget(), qv::ui::OverlayHost::global());
  qvtest::grab(&window, "customer_order_banner");
  const QImage shot = window.grab().toImage();
  const QRect card = banner->restingGeometry();
  // Samples a point 20 pixels in from the card's right edge at half height.
  EXPECT_EQ(shot.pixelColor(card.right() - 20, card.center().y()), QColor(Qt::white));

  EXPECT_EQ(player.log->of("open").size(), 1);
  // value(0) gives an empty string when nothing was opened, so a missing sound fails the check
  // instead of reading out of range.
  EXPECT_TRUE(player.log->of("open").value(0).endsWith("/quorvane_level-up-07.mp3"));
  // The clock moves before the tasks are awaited: a task waiting on fake time could not finish
  // while the case itself is blocked on it.
  clock.advance(700);
  for (auto& t : alerts) qvtest::await(std::move(t));
  qvtest::processEvents();
  QStringList spoken;
  for (const auto& c : tts.named("speak")) spoken << c.args.value("text").toString();
  EXPECT_EQ(spoken, QStringList{"มีออเดอร์ใหม่ โต๊ะ " + label});

  AppNotificationService::resetForTest();
  // The overlay host was installed on a window local to this case, so the global pointer is
  // cleared before that window is destroyed.
  qv::ui::OverlayHost::setGlobal(nullptr);
}

// The upload has to use the stored session: the owner logs in, the access token is saved, and only
// then is the device registered. The row is read straight from the server's database.
TEST_F(RealtimeOnServer, DeviceRegistrationUploadsThePushTokenWithTheSessionsToken) {
  const QString access = server->login(server->ownerEmail(), server->passwords().owner);
  ASSERT_FALSE(access.isEmpty());
  qvtest::await(qv::StorageService::saveToken(access));
  AppNotificationService::resetForTest();
  // Supplies a fixed push token, which the query below uses to find the row.
  AppNotificationService::hooks().pushToken = []() -> QCoro::Task<std::pair<QString, QString>> {
    co_return std::pair<QString, QString>{QString("push-token-1"), QString()};
  };
  alerts::ChannelRecorder core{"quorvane/cloud_core"};
  EXPECT_TRUE(qvtest::await(AppNotificationService::enableForCurrentDevice()));
  const auto rows =
      server->rows("SELECT user_id, platform, device_label FROM fcm_tokens WHERE fcm_token = ?", {"push-token-1"});
  ASSERT_EQ(rows.size(), 1);
  // The owner's id in the row shows that the request carried the session saved above.
  EXPECT_EQ(rows[0].value("user_id").toString(), LocalServer::ownerId());
  EXPECT_EQ(rows[0].value("platform").toString(), "windows");
  EXPECT_FALSE(rows[0].value("device_label").toString().isEmpty());
  AppNotificationService::resetForTest();
}

}  // namespace
