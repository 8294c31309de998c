/*
 * Turns Qt's application and window states into one life-cycle value and uses it to drive a
 * periodic heartbeat POST for the current store. AppLifecycle drops repeated states and emits
 * stateChanged; AppPresenceService subscribes while it runs, stopping its timer in the background
 * and restarting it on return. A heartbeat needs a brand id, so start() stores that first, and
 * isSending_ keeps two requests from overlapping. The last block hooks start and stop into the
 * session when the program loads.
 */
#include "system/app_presence_service.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

#include "net/api_service.h"
#include "build_config.h"
#include "core/clock.h"
#include "session/shell_services.h"
#include "session/storage_service.h"

namespace qv {

// The object is never deleted, so it stays valid while other statics are destroyed at exit.
AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle* lifecycle = new AppLifecycle();
  return *lifecycle;
}

AppLifecycle::AppLifecycle() {
  // The hooks are made once, on the first call of instance(). Without a QGuiApplication at that
  // moment no Qt state is followed and only report() changes the value.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { report(fromApplicationState(s)); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::detached); });
  }
}

AppLifecycleState AppLifecycle::fromApplicationState(Qt::ApplicationState s) {
  switch (s) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
  }
  // Reached only by a value outside the four enumerators.
  return AppLifecycleState::inactive;
}

void AppLifecycle::watchWindow(QWindow* window) {
  if (!window) return;
  // Restoring reports resumed only from hidden, so maximising a window that is already in front
  // changes nothing.
  connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState s) {
    if (s == Qt::WindowMinimized)
      report(AppLifecycleState::hidden);
    else if (state_ == AppLifecycleState::hidden)
      report(AppLifecycleState::resumed);
  });
}

void AppLifecycle::report(AppLifecycleState s) {
  // Minimising can arrive both from the window and from Qt's application state; the second report
  // of the same state ends here, so listeners hear it once.
  if (s == state_) return;
  state_ = s;
  emit stateChanged(s);
}

AppPresenceService& AppPresenceService::instance() {
  static AppPresenceService* service = new AppPresenceService();
  return *service;
}

bool AppPresenceService::hasTimer() const { return heartbeatTimer_ && heartbeatTimer_->isActive(); }

void AppPresenceService::observe(bool on) {
  // Dropping the old connection first keeps a repeated start() from handling each state change
  // twice.
  if (observer_) disconnect(observer_);
  observer_ = {};
  if (on)
    observer_ = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                        [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
}

void AppPresenceService::start(const QString& brandId) {
  const QString id = brandId.trimmed();
  // A blank id is ignored and leaves a heartbeat that is already running as it was.
  if (id.isEmpty()) return;
  brandId_ = id;
  observe(true);
  isRunning_ = true;
  restartTimer();
  sendHeartbeat();
}

// A request already under way is not cancelled; it finishes and clears isSending_ itself.
void AppPresenceService::stop() {
  isRunning_ = false;
  brandId_.reset();
  cancelTimer();
  observe(false);
}

void AppPresenceService::didChangeAppLifecycleState(AppLifecycleState state) {
  if (!isRunning_) return;
  switch (state) {
    case AppLifecycleState::resumed:
      restartTimer();
      sendHeartbeat();
      break;
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
    case AppLifecycleState::hidden: cancelTimer(); break;
    // Inactive means visible without focus, so the timer keeps running.
    case AppLifecycleState::inactive: break;
  }
}

void AppPresenceService::cancelTimer() {
  delete heartbeatTimer_;
  heartbeatTimer_ = nullptr;
}

void AppPresenceService::restartTimer() {
  cancelTimer();
  heartbeatTimer_ = new Timer(this);
  connect(heartbeatTimer_, &Timer::timeout, this, [this] { sendHeartbeat(); });
  heartbeatTimer_->start(kIntervalMs);
}

QString AppPresenceService::getOsVersion() {
  const QString v = QSysInfo::prettyProductName().trimmed();
  return v.isEmpty() ? QStringLiteral("windows") : v;
}

bool AppPresenceService::checkIsTablet() {
  const auto windows = QGuiApplication::topLevelWindows();
  // The first visible window decides by its shorter side: 1280x720 gives 720 and counts as a
  // tablet, 1024x560 gives 560 and does not.
  for (QWindow* w : windows) {
    if (!w || !w->isVisible()) continue;
    // Window sizes are already logical pixels (physical / device pixel ratio).
    const QSize s = w->size();
    return std::min(s.width(), s.height()) >= 600;
  }
  return false;
}

QJsonObject AppPresenceService::buildHeartbeat() const {
  return QJsonObject{
      {QStringLiteral("brand_id"), brandId_.value_or(QString()).trimmed()},
      {QStringLiteral("platform"), QStringLiteral("windows")},
      {QStringLiteral("os_version"), getOsVersion()},
      {QStringLiteral("device_model"), getDeviceModel()},
      {QStringLiteral("is_tablet"), checkIsTablet()},
      {QStringLiteral("app_version"), QStringLiteral(QV_APP_VERSION)},
      {QStringLiteral("timestamp"), nowUtc().toString(Qt::ISODateWithMs)},
  };
}

namespace {
HttpHeaders heartbeatHeaders() {
  return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
          {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}
}  // namespace

QCoro::Task<> AppPresenceService::sendHeartbeat() {
  // A tick that falls while a request is pending is dropped, not queued.
  if (!brandId_ || brandId_->isEmpty() || isSending_) co_return;
  isSending_ = true;
  try {
    const QByteArray body = QJsonDocument(buildHeartbeat()).toJson(QJsonDocument::Compact);
    auto post = ApiService::send(QByteArrayLiteral("POST"), ApiService::pulseHeartbeatUrl(), heartbeatHeaders(), body,
                                 kTimeoutMs);
    co_await std::move(post);
  } catch (...) {
    // A missed heartbeat is sent again at the next tick.
  }
  // Reached after success and failure alike; left set, it would block later heartbeats.
  isSending_ = false;
}

namespace {

// The session starts the heartbeat through the shell's services and stops it
// when it is cleared; the presence service sits above it and installs both.
[[maybe_unused]] const bool kPresenceHooksInstalled = [] {
  // Storing the lambdas does not create the service, so this can run before main().
  featureStarters().presenceStart = [](const QString& brandId) { AppPresenceService::instance().start(brandId); };
  StorageService::setPresenceStopper([] { AppPresenceService::instance().stop(); });
  return true;
}();

}  // namespace

}  // namespace qv
