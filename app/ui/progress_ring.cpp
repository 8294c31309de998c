/*
 * Paints a three-quarter arc whose start follows a repeating tween. Showing the widget starts the
 * tween and hiding it stops it, so a hidden ring asks for no repaints.
 */
#include "ui/progress_ring.h"

#include <QPainter>

#include "ui/tween.h"

namespace qv::ui {

ProgressRing::ProgressRing(int size, const QColor& color, QWidget* parent, double stroke)
    : QWidget(parent),
      color_(color),
      stroke_(stroke > 0 ? stroke : std::max(2.0, size / 10.0)),
      turn_(new Tween(kTurnMs, QEasingCurve::Linear, this)) {
  setObjectName(QStringLiteral("progress_ring"));
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_->setRepeating(true);
  connect(turn_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
}

double ProgressRing::angle() const { return 360.0 * turn_->progress(); }
bool ProgressRing::isTurning() const { return turn_->isRunning(); }

void ProgressRing::showEvent(QShowEvent*) {
  if (!turn_->isRunning()) turn_->forward();
}

void ProgressRing::hideEvent(QHideEvent*) { turn_->stop(); }

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color_, stroke_);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Half the pen lies outside the arc's path, so the path moves inward to avoid clipping.
  const double inset = stroke_ / 2 + 1;
  const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt counts angles counter-clockwise from three o'clock.
  const double start = 90.0 - angle();
  // drawArc() takes sixteenths of a degree, and a negative span runs clockwise.
  p.drawArc(r, int(start * 16), -270 * 16);
}

}  // namespace qv::ui
