/*
 * Draws a message card with a tinted badge on the toast layer of an OverlayHost and measures it
 * anew whenever the host changes size. place() wraps the text and stores the card rectangle, lines
 * and text height, which paintEvent() then uses without measuring the text again. The entrance
 * tween supplies one value that drives opacity, slide and scale together. The host becomes the
 * card's parent in the constructor, so the card dies with it.
 */
#include "ui/overlay_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/overlay_host.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/colour_scale.h"

namespace qv::ui {

namespace {
// The slide starts 10 above the final place, which these 14 leave room for. The margin belongs to
// the widget, so mouseReleaseEvent() has to test the card rectangle itself.
constexpr int kRoom = 14;  // around the card, for the shadow and the slide
}  // namespace

OverlayCard::Style OverlayCard::toastStyle() { return Style{}; }

// Fields not set here keep the defaults the toast uses: entrance 220 ms, top 64, side room 36.
OverlayCard::Style OverlayCard::notificationStyle() {
  Style s;
  s.fontSize = 14;
  s.padH = 16;
  s.padV = 12;
  s.badge = 30;
  s.gap = 12;
  s.icon = 18;
  s.radius = 24;
  s.border = QColor::fromRgba(ui::scale::kSlate200);
  s.shadowAlpha = 18;
  return s;
}

OverlayCard::OverlayCard(const Style& style, const QString& text, const QColor& color, const QIcon& icon,
                         std::function<void()> onTap, OverlayHost* host, const QString& objectName)
    : QWidget(nullptr),
      style_(style),
      text_(text),
      color_(color),
      icon_(icon),
      onTap_(std::move(onTap)),
      entrance_(new Tween(style.entranceMs, QEasingCurve::OutCubic, this)) {
  setObjectName(objectName);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(text);
  connect(entrance_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
  host->attach(this, OverlayHost::ToastLayer);
  connect(host, &OverlayHost::resized, this, [this](const QSize& s) { place(s); });
  // The resized signal reports later changes, so the first layout is done by hand.
  place(host->size());
  entrance_->start();
}

void OverlayCard::startLife(qint64 ms) {
  if (!life_) {
    life_ = new qv::Timer(this);
    life_->setSingleShot(true);
    connect(life_, &qv::Timer::timeout, this, &OverlayCard::expired);
  }
  life_->start(ms);
}

void OverlayCard::stopLife() {
  if (life_) life_->stop();
}

// Toast example in a window 400 wide: the card may take 400 - 36 = 364, its text 364 - 28 - 26 -
// 10 = 300. Text 99.4 wide gives a card of 28 + 26 + 10 + 100 = 164, and the widget starts at x
// 118 - 14 = 104.
void OverlayCard::place(const QSize& area) {
  const Style& s = style_;
  const double maxCard = std::max(80.0, area.width() - s.sideRoom);
  const double maxText = maxCard - 2 * s.padH - s.badge - s.gap;
  const QFont f = appFont(s.fontSize, QFont::Bold);
  setFont(f);
  const QFontMetricsF fm(f);
  lines_.clear();
  double textW = 0;
  if (!text_.isEmpty() && maxText > 0) {
    for (const QString& t : wrapTextLines(text_, f, maxText, 2)) {
      textW = std::max(textW, fm.horizontalAdvance(t));
      lines_ << t;
    }
  }
  textHeight_ = fm.height() * lines_.size();
  // Without text the gap goes too: a toast shrinks to 28 + 26 = 54 wide.
  const double cardW = std::min(maxCard, 2 * s.padH + s.badge + (textW > 0 ? s.gap + std::ceil(textW) : 0));
  const double cardH = std::max(s.badge, std::ceil(textHeight_)) + 2 * s.padV;
  card_ = QRectF(kRoom, kRoom, cardW, cardH);
  setGeometry(int(std::round((area.width() - cardW) / 2.0)) - kRoom, int(s.top) - kRoom,
              int(std::ceil(cardW)) + 2 * kRoom, int(std::ceil(cardH)) + 2 * kRoom);
  update();
}

void OverlayCard::paintEvent(QPaintEvent*) {
  const Style& s = style_;
  const double v = entrance_->value();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(std::clamp(v, 0.0, 1.0));
  const QPointF c = card_.center();
  // Scales about the card's centre: at v = 0 it is 92% in size and 10 higher, at v = 1 exactly in
  // place.
  p.translate(c.x(), c.y() - 10.0 * (1.0 - v));
  const double scale = 0.92 + 0.08 * v;
  p.scale(scale, scale);
  p.translate(-c.x(), -c.y());

  const double r = s.radius < 0 ? card_.height() / 2.0 : s.radius;
  paintSoftShadow(p, card_, r, SoftShadow{QColor(15, 23, 42, s.shadowAlpha), 6, 1, 3});
  p.setPen(s.border.isValid() ? QPen(s.border, 1) : QPen(Qt::NoPen));
  p.setBrush(Qt::white);
  p.drawRoundedRect(card_, r, r);

  const QRectF badge(card_.left() + s.padH, card_.center().y() - s.badge / 2, s.badge, s.badge);
  QColor tint = color_;
  tint.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawEllipse(badge);
  paintTintedIcon(p, QRectF(badge.center().x() - s.icon / 2, badge.center().y() - s.icon / 2, s.icon, s.icon), icon_,
                  color_);

  p.setPen(qv::ui::color(colors::kSlate800));
  const QFontMetricsF fm(font());
  const double top = card_.center().y() - textHeight_ / 2;
  for (int i = 0; i < lines_.size(); ++i)
    p.drawText(QPointF(badge.right() + s.gap, top + i * fm.height() + fm.ascent()), lines_[i]);
}

// Accepting the press keeps it from passing on to the parent and brings the release to this card.
void OverlayCard::mousePressEvent(QMouseEvent* e) { e->accept(); }

void OverlayCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && card_.contains(e->position()) && onTap_) {
    auto tap = onTap_;  // the tap may delete this card
    tap();
  }
}

}  // namespace qv::ui
