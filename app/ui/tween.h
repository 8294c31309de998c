// A value that runs from 0 to 1 (or back) over a duration along an easing
// curve, ticking on the program's time seam so that tests can drive it with
// the fake clock. Used by the shared elements' animations.
#pragma once

#include <QEasingCurve>
#include <QObject>

namespace qv {
class Timer;
}

namespace qv::ui {

class Tween : public QObject {
  Q_OBJECT
 public:
  Tween(qint64 durationMs, QEasingCurve curve, QObject* parent = nullptr);
  ~Tween() override;

  void setRepeating(bool repeat) { repeat_ = repeat; }
  // From 0 to 1.
  void start();
  // From the current progress towards 1 or 0.
  void forward();
  void reverse();
  void stop();
  // Jumps to a linear progress (0..1) without running.
  void setProgress(double p);

  double progress() const { return progress_; }
  // The eased value of the progress.
  double value() const;
  bool isRunning() const;
  qint64 duration() const { return duration_; }

 signals:
  void valueChanged(double value);
  void finished();

 private:
  void runTo(double target);
  void tick();
  qint64 duration_;
  QEasingCurve curve_;
  bool repeat_ = false;
  double progress_ = 0;
  double from_ = 0;
  double target_ = 1;
  qint64 startedMs_ = 0;
  qv::Timer* ticker_;
};

}  // namespace qv::ui
