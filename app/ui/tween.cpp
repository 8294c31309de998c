/*
 * Runs a progress value between 0 and 1 on a timer and emits it shaped by the easing curve.
 * runTo() records the starting progress and time. tick() derives progress from the time elapsed
 * since then, so late ticks do not slow the run.
 */
#include "ui/tween.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"

namespace qv::ui {

namespace {
constexpr qint64 kFrameMs = 16;
}

// The duration is at least 1 ms because tick() divides by it.
Tween::Tween(qint64 durationMs, QEasingCurve curve, QObject* parent)
    : QObject(parent),
      duration_(std::max<qint64>(1, durationMs)),
      curve_(std::move(curve)),
      ticker_(new qv::Timer(this)) {
  ticker_->setInterval(kFrameMs);
  connect(ticker_, &qv::Timer::timeout, this, &Tween::tick);
}

Tween::~Tween() = default;

double Tween::value() const { return curve_.valueForProgress(progress_); }
bool Tween::isRunning() const { return ticker_->isActive(); }

void Tween::start() {
  progress_ = 0;
  emit valueChanged(value());
  runTo(1);
}

void Tween::forward() { runTo(1); }
void Tween::reverse() { runTo(0); }

void Tween::stop() { ticker_->stop(); }

void Tween::setProgress(double p) {
  ticker_->stop();
  progress_ = std::clamp(p, 0.0, 1.0);
  emit valueChanged(value());
}

void Tween::runTo(double target) {
  from_ = progress_;
  target_ = target;
  startedMs_ = qv::monotonicMs();
  // Already at the target: finished() is emitted within this call, without valueChanged().
  if (from_ == target_ && !repeat_) {
    ticker_->stop();
    emit finished();
    return;
  }
  ticker_->start();
}

void Tween::tick() {
  const qint64 elapsed = qv::monotonicMs() - startedMs_;
  if (repeat_) {
    // from_ shifts the phase: with 1000 ms and from_ 0.25, 900 ms gives 0.15.
    progress_ = double((elapsed + qint64(from_ * duration_)) % duration_) / double(duration_);
    emit valueChanged(value());
    return;
  }
  // Time for the whole way scales with the distance left, as a controller
  // running from its current value does.
  const double span = std::fabs(target_ - from_);
  // With 200 ms, going from 0.5 to 0 takes 100 ms; after 50 ms progress is 0.25.
  const double done = span <= 0 ? 1.0 : std::min(1.0, double(elapsed) / (double(duration_) * span));
  progress_ = from_ + (target_ - from_) * done;
  emit valueChanged(value());
  if (done >= 1.0) {
    ticker_->stop();
    emit finished();
  }
}

}  // namespace qv::ui
