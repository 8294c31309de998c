#include "pos/widgets/pos_top_notification.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "ui/overlay_host.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"

namespace qv::ui {

namespace {
constexpr int kRoom = 14;  // around the card, for the shadow and the slide
constexpr double kPadH = 16, kPadV = 12, kBadge = 30, kGap = 12, kIcon = 18;
}  // namespace

PosTopNotification::PosTopNotification(const QColor& color, PosGlyph icon, const QString& text,
                                       std::function<void()> onTap, OverlayHost* host)
    : QWidget(nullptr),
      text_(text),
      color_(color),
      icon_(icon),
      onTap_(std::move(onTap)),
      entrance_(new Tween(kEntranceMs, QEasingCurve::OutCubic, this)) {
  setObjectName(QStringLiteral("pos_top_notification"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(text);
  connect(entrance_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
  host->attach(this, OverlayHost::ToastLayer);
  connect(host, &OverlayHost::resized, this, [this](const QSize& s) { place(s); });
  place(host->size());
  entrance_->start();
}

QStringList PosTopNotification::lines() const { return lines_; }

void PosTopNotification::place(const QSize& area) {
  const double maxCard = std::max(80.0, area.width() - kSideRoom);
  const double maxText = maxCard - 2 * kPadH - kBadge - kGap;
  const QFont f = appFont(14, QFont::Bold);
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
  const double cardW = std::min(maxCard, 2 * kPadH + kBadge + (textW > 0 ? kGap + std::ceil(textW) : 0));
  const double cardH = std::max(kBadge, std::ceil(textHeight_)) + 2 * kPadV;
  card_ = QRectF(kRoom, kRoom, cardW, cardH);
  setGeometry(int(std::round((area.width() - cardW) / 2.0)) - kRoom, int(kTop) - kRoom,
              int(std::ceil(cardW)) + 2 * kRoom, int(std::ceil(cardH)) + 2 * kRoom);
  update();
}

void PosTopNotification::paintEvent(QPaintEvent*) {
  const double v = entrance_->value();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(std::clamp(v, 0.0, 1.0));
  const QPointF c = card_.center();
  p.translate(c.x(), c.y() - 10.0 * (1.0 - v));
  const double s = 0.92 + 0.08 * v;
  p.scale(s, s);
  p.translate(-c.x(), -c.y());
  for (int i = 6; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, int(6 * (7 - i) / 2.0)));
    p.drawRoundedRect(card_.adjusted(-i, -i + 3, i, i + 3), 24 + i, 24 + i);
  }
  p.setPen(QPen(QColor::fromRgba(0xFFE2E8F0), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(card_, 24, 24);
  const QRectF badge(card_.left() + kPadH, card_.center().y() - kBadge / 2, kBadge, kBadge);
  QColor tint = color_;
  tint.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawEllipse(badge);
  paintPosGlyph(p, QRectF(badge.center().x() - kIcon / 2, badge.center().y() - kIcon / 2, kIcon, kIcon), icon_, color_);
  p.setPen(QColor::fromRgba(colors::kSlate800));
  const QFontMetricsF fm(font());
  const double top = card_.center().y() - textHeight_ / 2;
  for (int i = 0; i < lines_.size(); ++i)
    p.drawText(QPointF(badge.right() + kGap, top + i * fm.height() + fm.ascent()), lines_[i]);
}

void PosTopNotification::mousePressEvent(QMouseEvent* e) { e->accept(); }

void PosTopNotification::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && card_.contains(e->position()) && onTap_) {
    auto tap = onTap_;
    tap();
  }
}

}  // namespace qv::ui
