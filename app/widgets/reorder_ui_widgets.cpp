/*
 * Paints the rank chip and slides list rows to their places. A row's layout_ is where it belongs
 * and slideOffset_ is how far from there the slide began; setLayoutOffset sets both and starts the
 * tween, and applyPosition moves the widget to their sum as the offset shrinks.
 */
#include "widgets/reorder_ui_widgets.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/theme_tokens.h"
#include "widgets/tween.h"

namespace qv::ui {

SortOrderRankBadge::SortOrderRankBadge(int rank, QWidget* parent) : QWidget(parent), rank_(rank) {
  setObjectName(QStringLiteral("sort_order_rank_badge"));
  setFont(appFont(11, QFont::Bold));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SortOrderRankBadge::setRank(int rank) {
  rank_ = rank;
  // Going from #9 to #10 widens the text, and with a fixed size policy a layout resizes the chip
  // by its new hint.
  updateGeometry();
  update();
}

QSize SortOrderRankBadge::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 14, fm.height() + 4};
}

void SortOrderRankBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(colors::kSlate900));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

IosSlideAnimationItem::IosSlideAnimationItem(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), slide_(new Tween(kSlideMs, QEasingCurve::OutCubic, this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  if (child_) v->addWidget(child_);
  connect(slide_, &Tween::valueChanged, this, [this] { applyPosition(); });
  connect(slide_, &Tween::finished, this, [this] {
    slideOffset_ = {};
    applyPosition();
  });
}

QPointF IosSlideAnimationItem::currentShift() const {
  if (slideOffset_.isNull()) return {};
  return slideOffset_ * (1.0 - slide_->value());
}

void IosSlideAnimationItem::setLayoutOffset(const QPointF& offset, bool animate) {
  // The first placement jumps, as a slide would start from a spot the row was never given.
  if (!placed_) {
    placed_ = true;
    layout_ = offset;
    applyPosition();
    return;
  }
  if (offset == layout_) return;
  if (!animate) {
    layout_ = offset;
    applyPosition();
    return;
  }
  // The part of a running slide not yet shown carries over, so a second
  // change mid-slide continues from where the row is drawn.
  const QPointF remainder = currentShift();
  // A row sent from y 0 to 60 starts with an offset of -60 and is drawn at 30 when the tween is at
  // 0.5. Sent back to 0 then, it gets 60 - 30 = 30 and is still drawn at 30.
  slideOffset_ = (layout_ - offset) + remainder;
  layout_ = offset;
  slide_->start();
  applyPosition();
}

void IosSlideAnimationItem::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

void IosSlideAnimationItem::applyPosition() {
  const QPointF at = layout_ + currentShift();
  move(int(std::round(at.x())), int(std::round(at.y())));
}

}  // namespace qv::ui
