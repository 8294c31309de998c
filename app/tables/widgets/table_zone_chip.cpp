/*
 * Draws one zone filter as a pill and reports taps through a callback. Zone, count and selection
 * are fixed at construction, so a change in them needs a new chip; only the hover state varies
 * afterwards. setHot() drives it, and the label, glyph, colours and scale follow from isHot() and
 * heat() of the base class.
 */
#include "tables/widgets/table_zone_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "tables/table_selector_grid_state.h"
#include "ui/app_icons.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv::tables {

namespace {

namespace tok = ui::colors;

}  // namespace

TableZoneChip::TableZoneChip(QString zone, int count, bool selected, std::function<void()> onTap, QWidget* parent)
    : DropTarget(kHoverMs, parent),
      zone_(std::move(zone)),
      count_(count),
      selected_(selected),
      onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("table_zone_chip"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(34);
  setAccessibleName(text());
}

QString TableZoneChip::text() const {
  if (isHot()) return QStringLiteral("ย้ายมาที่ ") + zone_;
  return QStringLiteral("%1 (%2)").arg(zone_).arg(count_);
}

// "ทั้งหมด" takes no table.
void TableZoneChip::setHot(bool hot) {
  if (zone_ != kAllZones && DropTarget::setHot(hot)) updateGeometry();
}

QSize TableZoneChip::sizeHint() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  // Room for the wider hover label, so the strip does not jump.
  const int w = std::max(QFontMetrics(f).horizontalAdvance(QStringLiteral("%1 (%2)").arg(zone_).arg(count_)),
                         QFontMetrics(f).horizontalAdvance(QStringLiteral("ย้ายมาที่ ") + zone_));
  // With a glyph, paintEvent() takes 2 + 12 + 14 + 6 px before the text and 8 + 2 after it, 44 in
  // all, so 46 leaves 2 to spare; without one it takes 24 of the 28.
  return {w + (zone_ == kAllZones ? 28 : 46), 34};
}

void TableZoneChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = 1.0 + (kHoverScale - 1.0) * heat();
  // Scales about the centre instead of the top left corner. The 2 px inset below leaves room for
  // it: 30 px of pill plus 2 of outline, times 1.06, is 33.92 of the 34 px height.
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale, scale);
  p.translate(-width() / 2.0, -height() / 2.0);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor fill = QColor::fromRgba(selected_ ? tok::kSlate900 : tok::kSlate100);
  if (heat() > 0) fill = warmed(fill, QColor::fromRgba(ui::scale::kGreen50));
  p.setBrush(fill);
  p.setPen(isHot() ? QPen(QColor::fromRgba(tok::kBrandGreen), 2) : Qt::NoPen);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QColor ink = isHot() ? QColor::fromRgba(tok::kBrandGreenDark)
                             : QColor::fromRgba(selected_ ? ui::scale::kWhite : ui::scale::kSlate700);
  double left = box.left() + 12;
  if (zone_ != kAllZones || isHot()) {
    const QRectF icon(left, box.center().y() - 7, 14, 14);
    const ui::Glyph glyph = zone_ == kGeneralZone ? ui::Glyph::Store : ui::Glyph::Grid;
    ui::paintGlyph(p, icon, isHot() ? ui::Glyph::Plus : glyph, ink);
    left = icon.right() + 6;
  }
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(selected_ || isHot());
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(left, box.top(), box.right() - left - 8, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Accepting the press makes Qt send the matching release here, where the tap is decided; a release
// outside the chip is dropped.
void TableZoneChip::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TableZoneChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

}  // namespace qv::tables
