/*
 * A press runs a tween that shrinks the card, and a release or cancel runs the same tween back.
 * The painting is done by a graphics effect that reads the scale and the pressed state from the
 * card each time it draws, so the tween only has to ask for repaints. The mouse handlers and the
 * hide handler share pressed_: once it is cleared, later moves and the release of that press do
 * nothing.
 */
#include "ui/bouncing_card.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "ui/soft_shadow.h"
#include "ui/tween.h"

namespace qv::ui {

namespace {
// The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve easeInOut() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return c;
}
constexpr double kGlowBlur = 15;
constexpr double kGlowSpread = 2;
}  // namespace

// Draws the card scaled about its centre, and the glow around the box while
// pressed. An effect may paint beyond the widget, which the glow needs.
class BouncingCard::Effect : public QGraphicsEffect {
 public:
  explicit Effect(BouncingCard* owner) : QGraphicsEffect(owner), owner_(owner) {}
  QRectF boundingRectFor(const QRectF& rect) const override {
    // The margin is 15 + 2 + 1 = 18 on each side, so a card of 100 by 50 may paint within 136 by
    // 86. Paint outside this rectangle is not repainted reliably.
    const double m = kGlowBlur + kGlowSpread + 1;
    return rect.adjusted(-m, -m, m, m);
  }

 protected:
  void draw(QPainter* painter) override {
    const double s = owner_->scale();
    // Both tests are needed: right after a press the scale is still 1 but the glow is due, and
    // after a release the glow is gone while the scale is still below 1.
    if (s >= 1.0 && !owner_->isPressed()) {
      drawSource(painter);
      return;
    }
    QPoint offset;
    const QPixmap shot = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    scaleAboutCentre(*painter, box, s);
    if (owner_->isPressed()) {
      // Glow at 20 %: blur 15, spread 2, no offset.
      QColor g = owner_->glowColor();
      // Multiplies the colour's own alpha: 0.5 becomes 0.1.
      g.setAlphaF(float(g.alphaF() * 0.2));
      const QRectF spread = box.adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
      paintSoftShadow(*painter, spread, kRadius, SoftShadow::blurred(g, kGlowBlur, 0));
    }
    // Set after the glow, which lies outside the box and would be cut away by this clip.
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    painter->setClipPath(clip);
    painter->drawPixmap(offset, shot);
    painter->restore();
  }

 private:
  BouncingCard* owner_;
};

BouncingCard::BouncingCard(QWidget* child, std::function<void()> onTap, QColor glowColor, QWidget* parent)
    : QWidget(parent),
      child_(child),
      onTap_(std::move(onTap)),
      glow_(glowColor),
      scale_(new Tween(kPressMs, easeInOut(), this)),
      effect_(new Effect(this)) {
  setObjectName(QStringLiteral("bouncing_card"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  if (child_) v->addWidget(child_);
  setGraphicsEffect(effect_);
  connect(scale_, &Tween::valueChanged, this, [this] {
    effect_->update();
    update();
  });
}

BouncingCard::~BouncingCard() = default;

// Tween value 0 gives 1.0, 0.5 gives 0.97 and 1 gives 0.94.
double BouncingCard::scale() const { return 1.0 + (kPressedScale - 1.0) * scale_->value(); }

void BouncingCard::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  pressAt_ = e->position();
  scale_->forward();
  update();
}

void BouncingCard::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!pressed_) return;
  // Straight-line distance from the press: (12, 12) is about 17 and stays a tap, (15, 12) is about
  // 19.2 and cancels it.
  const QPointF d = e->position() - pressAt_;
  if (std::hypot(d.x(), d.y()) > kTapSlop) cancelPress();
}

void BouncingCard::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  scale_->reverse();
  update();
  // A release outside the card is a cancelled tap.
  if (!rect().contains(e->position().toPoint())) return;
  const std::function<void()> cb = onTap_;  // the tap may delete this card
  if (cb) cb();
}

// A hidden card may miss its release; without this it could come back shrunk and glowing.
void BouncingCard::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (pressed_) cancelPress();
}

void BouncingCard::cancelPress() {
  if (!pressed_) return;
  pressed_ = false;
  scale_->reverse();
  update();
}

}  // namespace qv::ui
