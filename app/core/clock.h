// Time and timers behind one seam, so that tests drive time instead of
// waiting for it. Application code reads the clock and starts timers only
// through these functions and the Timer class.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

class TimeSource {
 public:
  TimeSource() = default;
  // A copy is another clock: its timer ids are its own.
  TimeSource(const TimeSource&) : alive_(std::make_shared<int>(0)) {}
  TimeSource& operator=(const TimeSource&) { return *this; }
  virtual ~TimeSource() = default;
  // Wall clock, milliseconds since the epoch (UTC).
  virtual qint64 nowMs() const = 0;
  // Monotonic milliseconds, for elapsed times.
  virtual qint64 monotonicMs() const = 0;
  // Runs fn once after delayMs unless cancelled or context is destroyed first.
  virtual quint64 schedule(qint64 delayMs, QObject* context, std::function<void()> fn) = 0;
  virtual void cancel(quint64 id) = 0;

  // Expires with the source, so a timer armed on it can tell later whether
  // its id still means anything there.
  std::weak_ptr<int> lifetime() const { return alive_; }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The time source in use: the real one unless a test installed another.
TimeSource& timeSource();
// Installs a time source (nullptr restores the real one). Not owned.
void setTimeSource(TimeSource* source);

inline qint64 nowMs() { return timeSource().nowMs(); }
inline QDateTime nowUtc() { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
inline QDateTime localNow() { return nowUtc().toLocalTime(); }
inline qint64 monotonicMs() { return timeSource().monotonicMs(); }

// Like QTimer::singleShot, through the time source.
void singleShot(qint64 delayMs, QObject* context, std::function<void()> fn);

// Resumes after delayMs on the time source. The caller checks that whatever it
// touches afterwards still exists.
QCoro::Task<> sleepFor(qint64 delayMs);
// The same, but resumes at once (on the next turn of the event loop) when
// owner is destroyed first, so the work of a screen that went does not stay
// suspended on a clock.
QCoro::Task<> sleepFor(qint64 delayMs, QPointer<QObject> owner);

namespace detail {
class Waker : public QObject {
  Q_OBJECT
 signals:
  void fired();
};
}  // namespace detail

// A QTimer-like timer on the time source. It stays with the source it was
// started on: stop() (and the destructor) cancel there, never on a source
// installed since.
class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(QObject* parent = nullptr) : QObject(parent) {}
  ~Timer() override { stop(); }
  void setInterval(qint64 ms) { interval_ = ms; }
  qint64 interval() const { return interval_; }
  void setSingleShot(bool s) { singleShot_ = s; }
  bool isSingleShot() const { return singleShot_; }
  void start(qint64 ms) {
    interval_ = ms;
    start();
  }
  void start();
  void stop();
  bool isActive() const { return pending_ != 0; }

 signals:
  void timeout();

 private:
  void arm();
  qint64 interval_ = 0;
  bool singleShot_ = false;
  quint64 pending_ = 0;
  TimeSource* armedOn_ = nullptr;
  std::weak_ptr<int> armedOnAlive_;
};

}  // namespace qv
