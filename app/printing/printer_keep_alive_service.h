// Keeps the store's front Bluetooth receipt printer awake between prints: a
// status request every 180 s and whenever the program returns to the
// foreground, skipped while a print runs. One object for the whole run; from
// a start to the sign-out it pings the store it was given.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class Timer;

class PrinterKeepAliveService : public QObject {
  Q_OBJECT
 public:
  static PrinterKeepAliveService& instance();
  static constexpr qint64 kIntervalMs = 180'000;

  // Ignored for an empty store; otherwise switches to the store, restarts
  // the 180 s period and pings at once.
  void start(const QString& brandId);
  // At sign-out: no more pings until the next start (the signed-out store's
  // printer is left alone).
  void stop();
  std::optional<QString> brandId() const { return brandId_; }
  bool hasTimer() const { return timer_ != nullptr; }
  bool isPinging() const { return isPinging_; }
  // One ping, unless one runs, no store is known or the program is not in
  // the foreground.
  QCoro::Task<> ping();

 private:
  PrinterKeepAliveService() = default;
  Timer* timer_ = nullptr;
  QMetaObject::Connection lifecycle_;
  std::optional<QString> brandId_;
  bool isPinging_ = false;
};

}  // namespace qv
