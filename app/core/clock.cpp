#include "core/clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace qv {

namespace {

class RealTimeSource final : public TimeSource {
 public:
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  qint64 monotonicMs() const override {
    static QElapsedTimer t = [] {
      QElapsedTimer e;
      e.start();
      return e;
    }();
    return t.elapsed();
  }
  quint64 schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override {
    const quint64 id = next_++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, guard, hasContext, fn] {
      timers_.remove(id);
      timer->deleteLater();
      if (hasContext && !guard) return;
      fn();
    });
    timers_.insert(id, timer);
    timer->start(static_cast<int>(qBound<qint64>(qint64(0), delayMs, qint64(INT_MAX))));
    return id;
  }
  void cancel(quint64 id) override {
    if (QTimer* t = timers_.take(id)) {
      t->stop();
      t->deleteLater();
    }
  }

 private:
  quint64 next_ = 1;
  QHash<quint64, QTimer*> timers_;
};

RealTimeSource& realSource() {
  static RealTimeSource s;
  return s;
}

TimeSource* g_source = nullptr;

}  // namespace

TimeSource& timeSource() { return g_source ? *g_source : realSource(); }
void setTimeSource(TimeSource* source) { g_source = source; }

void singleShot(qint64 delayMs, QObject* context, std::function<void()> fn) {
  timeSource().schedule(delayMs, context, std::move(fn));
}

QCoro::Task<> sleepFor(qint64 delayMs) {
  // The timer lives as long as the wait; a wait that is abandoned cancels the
  // wake-up with it, on the clock it was set on.
  Timer timer;
  timer.setSingleShot(true);
  timer.start(delayMs);
  co_await qCoro(&timer, &Timer::timeout);
}

QCoro::Task<> sleepFor(qint64 delayMs, QPointer<QObject> owner) {
  if (!owner) co_return;
  detail::Waker waker;
  Timer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &Timer::timeout, &waker, &detail::Waker::fired);
  // Queued: the owner is in the middle of its destruction when it signals.
  QObject::connect(
      owner.data(), &QObject::destroyed, &waker, [&waker] { emit waker.fired(); }, Qt::QueuedConnection);
  timer.start(delayMs);
  co_await qCoro(&waker, &detail::Waker::fired);
}

void Timer::start() {
  stop();
  arm();
}

void Timer::stop() {
  if (pending_) {
    // Only the source that handed out the id knows it; another one may have
    // handed out the same number to someone else.
    if (!armedOnAlive_.expired()) armedOn_->cancel(pending_);
    pending_ = 0;
  }
  armedOn_ = nullptr;
  armedOnAlive_.reset();
}

void Timer::arm() {
  armedOn_ = &timeSource();
  armedOnAlive_ = armedOn_->lifetime();
  pending_ = armedOn_->schedule(interval_, this, [this] {
    pending_ = 0;
    if (!singleShot_) arm();
    emit timeout();
  });
}

}  // namespace qv
