/*
 * Two triggers, a repeating timer and the return to the foreground, lead to the same ping(), which
 * decides from the stored store id, its running flag and the lifecycle state whether to send
 * anything. Starting again replaces both triggers; stopping removes them and forgets the store.
 */
#include "printing/printer_keep_alive_service.h"

#include "core/clock.h"
#include "core/start_detached.h"
#include "printing/printer_service.h"
#include "system/app_presence_service.h"

namespace qv {

PrinterKeepAliveService& PrinterKeepAliveService::instance() {
  static auto* service = new PrinterKeepAliveService;
  return *service;
}

void PrinterKeepAliveService::start(const QString& brandId) {
  if (brandId.trimmed().isEmpty()) return;
  brandId_ = brandId.trimmed();
  // Without this, a second start would leave two connections and ping() would be called twice on
  // each return.
  if (lifecycle_) disconnect(lifecycle_);
  lifecycle_ = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
    if (s == AppLifecycleState::resumed) startDetached(ping());
  });
  delete timer_;
  timer_ = new Timer(this);
  connect(timer_, &Timer::timeout, this, [this] { startDetached(ping()); });
  timer_->start(kIntervalMs);
  startDetached(ping());
}

void PrinterKeepAliveService::stop() {
  delete timer_;
  timer_ = nullptr;
  if (lifecycle_) disconnect(lifecycle_);
  lifecycle_ = {};
  brandId_.reset();
}

QCoro::Task<> PrinterKeepAliveService::ping() {
  if (!brandId_ || isPinging_ || AppLifecycle::instance().state() != AppLifecycleState::resumed) co_return;
  // Set before the first suspension, since a tick may come while the request is awaited; cleared
  // after the catch, so a failure does not block later pings.
  isPinging_ = true;
  try {
    auto pinging = PrinterService::keepBluetoothAwake(*brandId_);
    co_await std::move(pinging);
  } catch (...) {
    // A missed ping is tried again at the next tick.
  }
  isPinging_ = false;
}

}  // namespace qv
