/*
 * Paints the rounded bar of the narrow sales screen by hand, with no child widgets, and turns a
 * tap on it into the onTap callback. setParams stores what to show and schedules a repaint; the
 * text helpers and paintEvent read it back from there. setBounced only sets the ends of a scale
 * animation, and the tween's ticks move the scale and repaint. Painting and hit testing share
 * barRect, which stays unscaled.
 */
#include "pos/widgets/mobile_bottom_cart.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/app_icons.h"
#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "pos/widgets/pos_palette.h"

namespace qv::ui {

namespace {

constexpr QRgb kBar = ui::pos_palette::kDark;
constexpr double kBarHeight = 64;
constexpr double kStripPad = 8;
}  // namespace

MobileBottomCart::MobileBottomCart(QWidget* parent)
    : QWidget(parent), tween_(new Tween(150, QEasingCurve::InOutCubic, this)) {
  setObjectName(QStringLiteral("mobile_bottom_cart"));
  // 64 for the bar plus 8 above and below gives 80. At scale 1.05 the bar grows by 3.2 in height,
  // 1.6 on each side, so the padding keeps it from being cut off.
  setFixedHeight(int(kBarHeight + 2 * kStripPad));
  connect(tween_, &Tween::valueChanged, this, [this](double v) {
    // Blends from from_ to to_: halfway between 1.0 and 1.05 the scale is 1.025.
    scale_ = from_ + (to_ - from_) * v;
    update();
  });
}

void MobileBottomCart::setParams(Params params) {
  params_ = std::move(params);
  setCursor(params_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void MobileBottomCart::setBounced(bool bounced) {
  const double target = bounced ? 1.05 : 1.0;
  // Compares with the animation's goal, not the current scale, so repeating the same call does not
  // restart a running bounce.
  if (target == to_) return;
  // Starting from the current scale avoids a jump when the direction turns midway, for example
  // from 1.025 back to 1.0. Both ends must be set before the start, since the tick handler reads
  // them.
  from_ = scale_;
  to_ = target;
  tween_->start();
}

QString MobileBottomCart::amountText() const {
  return params_.formatMoney ? params_.formatMoney(params_.totalAmount) : QString::number(params_.totalAmount, 'f', 2);
}

QString MobileBottomCart::tableChipText() const {
  // An unset label and an empty one both mean no chip.
  if (!params_.tableLabel || params_.tableLabel->isEmpty()) return {};
  return QStringLiteral("โต๊ะ ") + *params_.tableLabel;
}

QRectF MobileBottomCart::barRect() const { return QRectF(kStripPad, kStripPad, width() - 2 * kStripPad, kBarHeight); }

QSize MobileBottomCart::sizeHint() const { return {360, int(kBarHeight + 2 * kStripPad)}; }

void MobileBottomCart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The ground is filled before the transform, so it covers the whole widget while only the bar
  // scales.
  p.fillRect(rect(), Qt::white);
  const QRectF bar = barRect();
  const QPointF c = bar.center();
  // Moving the centre to the origin, scaling and moving back makes the bar grow around its own
  // middle.
  p.translate(c);
  p.scale(scale_, scale_);
  p.translate(-c);
  paintSoftShadow(p, bar, 20, SoftShadow{QColor(41, 37, 36, 36), 4, 0.5, 0, 0.5, false});
  p.setPen(Qt::NoPen);
  p.setBrush(color(kBar));
  p.drawRoundedRect(bar, 20, 20);

  // Left: the count circle, "ดูตะกร้า", the table chip.
  const double d = 36;
  const QRectF circle(bar.left() + 14, c.y() - d / 2, d, d);
  p.setBrush(color(ui::scale::kOrange500));
  p.drawEllipse(circle);
  p.setPen(Qt::white);
  p.setFont(appFont(15, QFont::Bold, "Kanit"));
  p.drawText(circle, Qt::AlignCenter, countText());
  double x = circle.right() + 10;
  const QFont lf = appFont(15, QFont::DemiBold, "Kanit");
  p.setFont(lf);
  const QString view = QStringLiteral("ดูตะกร้า");
  const double vw = QFontMetricsF(lf).horizontalAdvance(view);
  p.drawText(QRectF(x, bar.top(), vw + 2, bar.height()), Qt::AlignLeft | Qt::AlignVCenter, view);
  x += vw + 10;

  // Right: "รวม" and the amount.
  const QFont af = appFont(20, QFont::Bold, "Kanit");
  const QFont tf = appFont(12.5, QFont::Medium);
  // The amount is measured in full and never shortened; the chip gets what is left.
  const double aw = QFontMetricsF(af).horizontalAdvance(amountText());
  const double tw = QFontMetricsF(tf).horizontalAdvance(QStringLiteral("รวม"));
  const double right = bar.right() - 18;
  p.setFont(af);
  p.drawText(QRectF(right - aw - 2, bar.top(), aw + 2, bar.height()), Qt::AlignRight | Qt::AlignVCenter, amountText());
  p.setFont(tf);
  p.setPen(color(ui::scale::kStone300));
  p.drawText(QRectF(right - aw - 8 - tw, bar.top(), tw + 1, bar.height()), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("รวม"));

  const QString chip = tableChipText();
  if (!chip.isEmpty()) {
    const QFont cf = appFont(11.5, QFont::DemiBold);
    const QFontMetricsF cfm(cf);
    // The 16 keeps about 8 between chip and caption, as the caption itself starts 8 before the
    // amount. With right 334, amount 80, caption 20 and x 138 the room is 80, so the text may take
    // 64 beside the pill's own 16 of padding. At 30 or less the chip is left out.
    const double room = right - aw - 16 - tw - x;
    const QString shown = cfm.elidedText(chip, Qt::ElideRight, std::max(0.0, room - 16));
    if (!shown.isEmpty() && room > 30) {
      const QRectF pill(x, c.y() - 11, cfm.horizontalAdvance(shown) + 16, 22);
      p.setPen(Qt::NoPen);
      p.setBrush(color(ui::scale::kOrange100));
      p.drawRoundedRect(pill, 11, 11);
      p.setPen(color(ui::scale::kOrange700));
      p.setFont(cf);
      p.drawText(pill, Qt::AlignCenter, shown);
    }
  }
}

// QWidget ignores a press by default, and the release would then go to a parent instead of here.
void MobileBottomCart::mousePressEvent(QMouseEvent* e) { e->accept(); }

void MobileBottomCart::mouseReleaseEvent(QMouseEvent* e) {
  // Only the release point counts: sliding off the bar before letting go cancels the tap, and the
  // strip around the bar does not react.
  if (e->button() == Qt::LeftButton && barRect().contains(e->position()) && params_.onTap) params_.onTap();
}

}  // namespace qv::ui
