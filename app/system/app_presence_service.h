// The presence heartbeat: tells the maker's presence service that the program
// runs for a store, at start, every 180 s in the foreground and on every
// return to the foreground. Also home of the application life-cycle as Qt's
// application and window states give it.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWindow;

namespace qv {

class Timer;

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The life cycle of the whole program, from Qt's application state (active,
// inactive, hidden, suspended), the top-level window being minimised or
// restored, and the program quitting.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  static AppLifecycle& instance();
  AppLifecycleState state() const { return state_; }
  bool inForeground() const { return state_ == AppLifecycleState::resumed; }
  static AppLifecycleState fromApplicationState(Qt::ApplicationState s);
  // Follows minimise and restore of this window as hidden and resumed.
  void watchWindow(QWindow* window);
  // Announces a change (also used by the Qt hooks).
  void report(AppLifecycleState s);

 signals:
  void stateChanged(qv::AppLifecycleState state);

 private:
  AppLifecycle();
  AppLifecycleState state_ = AppLifecycleState::resumed;
};

class AppPresenceService : public QObject {
  Q_OBJECT
 public:
  static AppPresenceService& instance();

  static constexpr qint64 kIntervalMs = 180000;
  static constexpr int kTimeoutMs = 5000;

  void start(const QString& brandId);
  void stop();
  void didChangeAppLifecycleState(AppLifecycleState state);

  bool isRunning() const { return isRunning_; }
  bool isSending() const { return isSending_; }
  bool hasTimer() const;
  std::optional<QString> brandId() const { return brandId_; }

  // The heartbeat body as it would be sent now.
  QJsonObject buildHeartbeat() const;
  static bool checkIsTablet();
  static QString getDeviceModel() { return QStringLiteral("Windows PC"); }
  static QString getOsVersion();

 private:
  AppPresenceService() = default;
  QCoro::Task<> sendHeartbeat();
  void restartTimer();
  void cancelTimer();
  void observe(bool on);

  Timer* heartbeatTimer_ = nullptr;
  std::optional<QString> brandId_;
  bool isSending_ = false;
  bool isRunning_ = false;
  QMetaObject::Connection observer_;
};

}  // namespace qv
