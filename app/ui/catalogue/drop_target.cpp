/*
 * Turns a drag entering or leaving the widget into a fade: setHot() runs the tween either way,
 * each tween step stores the heat and repaints, and warmed() mixes colours by it.
 */
#include "ui/catalogue/drop_target.h"

#include <QEasingCurve>

#include "ui/tween.h"

namespace qv::ui::catalogue {

DropTarget::DropTarget(qint64 fadeMs, QWidget* parent)
    : QWidget(parent), tween_(new Tween(fadeMs, QEasingCurve::OutCubic, this)) {
  connect(tween_, &Tween::valueChanged, this, [this] {
    heat_ = tween_->value();
    update();
  });
}

bool DropTarget::setHot(bool hot) {
  if (hot == hot_) return false;
  hot_ = hot;
  if (hot)
    tween_->forward();
  else
    tween_->reverse();
  return true;
}

// Alpha is not mixed: the result is opaque.
QColor DropTarget::warmed(const QColor& cold, const QColor& hot) const {
  return QColor::fromRgbF(cold.redF() + (hot.redF() - cold.redF()) * heat_,
                          cold.greenF() + (hot.greenF() - cold.greenF()) * heat_,
                          cold.blueF() + (hot.blueF() - cold.blueF()) * heat_);
}

}  // namespace qv::ui::catalogue
