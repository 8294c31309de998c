// The kitchen screen on the local server: the demo store as seeded for each
// case, the owner signed in on it (a case may sign in another user), a
// window with the overlay host for toasts and dialogs, the time faked (the
// realtime socket's timers and the request time-outs) while the server's
// answers come in real time.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QWidget>
#include <memory>

#include "alerts/pos_realtime_service.h"
#include "kitchen/widgets/kitchen_order_card.h"
#include "kitchen/widgets/kitchen_screen.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/owner_on_server.h"
#include "ui/overlay_host.h"

namespace kitchentest {

using qvtest::LocalServer;

inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class KitchenOnServer : public qvtest::OwnerOnServerTest {
 protected:
  KitchenOnServer() { resetServerData = true; }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    window.resize(1280, 800);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    delete screen.data();
    qv::PosRealtimeService::instance().stop();
    qv::ui::OverlayHost::setGlobal(nullptr);
    pump.advance(200);
    OwnerOnServerTest::TearDown();
  }

  QString tableId(const QString& label) const {
    return server->scalar("SELECT id FROM tables WHERE brand_id = ? AND label = ?", {brand(), label}).toString();
  }
  QStringList productNames(int n) const {
    QStringList names;
    for (const QVariantMap& r : server->rows(
             "SELECT name FROM products WHERE brand_id = ? AND is_available = 1 AND (item_type IS NULL OR item_type "
             "<> 'retail') ORDER BY sort_order, id LIMIT ?",
             {brand(), n}))
      names << r.value("name").toString();
    return names;
  }
  // A table bill as the POS parks it (its lines at 50 baht each); the same
  // id parks it again. Returns the order id; its line ids in *lines.
  QString park(const QString& label, int lineCount, QString id = {}, QStringList* lines = nullptr) {
    if (id.isEmpty()) id = uuid();
    QJsonArray items;
    const QStringList names = productNames(lineCount);
    for (int i = 0; i < lineCount; ++i) {
      const QString line = lines && lines->size() > i ? lines->at(i) : uuid();
      if (lines && lines->size() <= i) *lines << line;
      const QString pid =
          server->scalar("SELECT id FROM products WHERE brand_id = ? AND name = ?", {brand(), names.value(i)})
              .toString();
      items.append(QJsonObject{{"id", line},
                               {"order_id", id},
                               {"product_id", pid},
                               {"product_name", names.value(i)},
                               {"quantity", 1},
                               {"price", 50},
                               {"status", "pending"}});
    }
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject body{{"action", "save_table_order"},
                           {"orderData", QJsonObject{{"id", id},
                                                     {"brand_id", brand()},
                                                     {"table_id", tableId(label)},
                                                     {"table_label", label},
                                                     {"channel", "pos"},
                                                     {"status", "pending"},
                                                     {"total_price", 50 * lineCount},
                                                     {"type", "table"},
                                                     {"created_at", now},
                                                     {"updated_at", now}}},
                           {"itemsToSave", items}};
    const auto r = server->post("/api/pos/sync", body, token, brand());
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return id;
  }
  // A customer order from a table's QR link, as scripts/demo_order.sh places it.
  QString customerOrder(const QString& label) {
    const QString pid =
        server
            ->scalar("SELECT id FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order LIMIT 1",
                     {brand()})
            .toString();
    const auto r = server->customerOrder(server->tableAccessToken(brand(), label),
                                         QJsonArray{QJsonObject{{"product_id", pid}, {"quantity", 1}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }
  // The unpaid orders the POS gets, by id.
  QHash<QString, QJsonObject> posUnpaid() {
    const auto r = server->get("/api/pos/init", token, brand());
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    QHash<QString, QJsonObject> out;
    const QJsonValue data = r.json.contains("data") ? r.json.value("data") : QJsonValue(r.json);
    for (const QJsonValue& v : data.toObject().value("unpaid_orders").toArray())
      out.insert(v.toObject().value("id").toString(), v.toObject());
    return out;
  }

  // Opens the screen and waits for its first load and its socket.
  void openScreen() {
    screen = new qv::kitchen::KitchenScreen(brand(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    auto& feed = qv::PosRealtimeService::instance();
    ASSERT_TRUE(pump.advanceUntil(
        [&] { return !screen->state()->isLoading && feed.isConnected() && feed.nextRef() >= 3; }, 20'000));
    pump.advance(200);
  }
  bool loaded() {
    return pump.advanceUntil([&] { return !screen->state()->loadRunning() && !screen->state()->loadQueued(); });
  }
  qv::kitchen::KitchenOrderCard* card(const QString& orderId) {
    qvtest::processEvents();
    for (auto* c : screen->cards())
      if (c->orderId() == orderId) return c;
    return nullptr;
  }
  // Waits until the shown tab holds the order (or, with present false, no longer does).
  bool cardShown(const QString& orderId, bool present = true, qint64 maxMs = 20'000) {
    return pump.advanceUntil([&] { return (card(orderId) != nullptr) == present && !screen->showsLoading(); }, maxMs);
  }
  static QStringList idsOf(const QList<QVariantMap>& orders) {
    QStringList out;
    for (const auto& o : orders) out << o.value("id").toString();
    return out;
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  qvtest::ClockPump pump{clock, {.stepMs = 50, .rounds = 2, .ioSliceMs = 20}};
  QWidget window;
  QPointer<qv::kitchen::KitchenScreen> screen;
};

}  // namespace kitchentest
