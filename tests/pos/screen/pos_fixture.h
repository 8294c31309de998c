// A POS screen on its own, for tests of its state and its incoming-order
// roads: real preference and secure stores, a real SQLite file, the alert
// sound and voice recorded, the time faked, and every outside address
// pointed at a closed loopback port unless a test points it at the server.
#pragma once

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

#include "shell/quorvane_app.h"
#include "alerts/alert_fakes.h"
#include "data/database_helper.h"
#include "pos/pos_screen.h"
#include "alerts/app_notification_service.h"
#include "alerts/pos_realtime_service.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

namespace postest {

// Claims orders as the auto-print queue does and keeps every ticket.
class RecordingQueue : public qv::KitchenTicketQueue {
 public:
  QCoro::Task<bool> isOrderHandled(QString brandId, QString orderId) override {
    co_return claimed.contains(brandId + "::" + orderId);
  }
  QCoro::Task<> enqueueReceipt(QString brandId, QVariantMap ticket) override {
    const QString id = ticket.value("order_id").toString().trimmed();
    if (!id.isEmpty()) claimed.insert(brandId + "::" + id);
    tickets << ticket;
    co_return;
  }
  QSet<QString> claimed;
  QList<QVariantMap> tickets;
};

inline void pointAwayFromAnyServer() {
  // Port 9 on loopback: nothing listens, so every request fails at once.
  qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  qputenv("QV_PULSE_BASE", "https://127.0.0.1:9");
}

class PosFixture {
 public:
  PosFixture() {
    qv::installProgramHooks();  // a refused user lands on the shell's screens
    alerts::useSecureStoragePlugin();
    alerts::freshStores();
    qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
    qv::AppNotificationService::resetForTest();
    qv::PosScreenState::hooks().kitchenTicketQueue = &queue;
    window.resize(1280, 720);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  ~PosFixture() {
    closeScreen();
    qv::PosRealtimeService::instance().stop();
    qv::PosScreenState::hooks().kitchenTicketQueue = nullptr;
    qv::AppNotificationService::resetForTest();
    qv::ui::OverlayHost::setGlobal(nullptr);
  }

  qv::PosScreen* open(const QString& brand = QStringLiteral("brand-1")) {
    screen = new qv::PosScreen(brand, &window);
    screen->resize(window.size());
    screen->show();
    state = screen->sharedState();
    return screen;
  }
  void closeScreen() {
    delete screen;
    screen = nullptr;
  }
  // Lets real I/O (the local server) run while the fake clock moves in
  // small steps.
  void advance(qint64 ms, qint64 step = 50) { pump.advance(ms, step); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return pump.advanceUntil(done, maxMs); }
  // Sound-file opens of the alert player: one per alert that played.
  int alertSounds() const { return player.log->of("open").size(); }
  QString bannerSubtitle() const {
    auto* b = qv::AppNotificationService::currentBanner();
    return b ? b->subtitle() : QString();
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  qvtest::ClockPump pump{clock, {.ioSliceMs = 5}};
  alerts::PlayerScope player;
  alerts::ChannelRecorder tts{"quorvane/tts"};
  RecordingQueue queue;
  QWidget window;
  qv::PosScreen* screen = nullptr;
  std::shared_ptr<qv::PosScreenState> state;
};

}  // namespace postest
