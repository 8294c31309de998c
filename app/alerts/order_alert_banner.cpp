#include "alerts/order_alert_banner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QEasingCurve>

#include "core/clock.h"

namespace qv {

namespace {
constexpr int kShadow = 14;  // room around the card for its soft shadow
constexpr int kPadding = 14;
constexpr int kTile = 34;
constexpr int kIconSize = 20;
constexpr int kRadius = 16;
constexpr int kFrameMs = 16;

// Up to maxLines lines of text in width, the last one cut with an ellipsis.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  QFontMetrics fm(font);
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      lines << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void paintIcon(QPainter& p, OrderAlertBanner::Icon icon, const QRectF& r, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  if (icon == OrderAlertBanner::Icon::ActiveBell) {
    QPainterPath bell;
    bell.moveTo(x + w * 0.2, y + h * 0.72);
    bell.lineTo(x + w * 0.8, y + h * 0.72);
    bell.cubicTo(x + w * 0.7, y + h * 0.6, x + w * 0.72, y + h * 0.5, x + w * 0.72, y + h * 0.42);
    bell.cubicTo(x + w * 0.72, y + h * 0.25, x + w * 0.62, y + h * 0.16, x + w * 0.5, y + h * 0.16);
    bell.cubicTo(x + w * 0.38, y + h * 0.16, x + w * 0.28, y + h * 0.25, x + w * 0.28, y + h * 0.42);
    bell.cubicTo(x + w * 0.28, y + h * 0.5, x + w * 0.3, y + h * 0.6, x + w * 0.2, y + h * 0.72);
    p.setBrush(c);
    p.drawPath(bell);
    p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.82), w * 0.07, w * 0.07);
    p.setBrush(Qt::NoBrush);
    // The two ringing strokes of an active bell.
    p.drawArc(QRectF(x + w * 0.02, y + h * 0.18, w * 0.3, h * 0.4), 110 * 16, 70 * 16);
    p.drawArc(QRectF(x + w * 0.68, y + h * 0.18, w * 0.3, h * 0.4), 0, 70 * 16);
  } else {
    // Fork and knife.
    const double fx = x + w * 0.32;
    p.drawLine(QPointF(fx, y + h * 0.12), QPointF(fx, y + h * 0.88));
    p.drawLine(QPointF(fx - w * 0.12, y + h * 0.12), QPointF(fx - w * 0.12, y + h * 0.36));
    p.drawLine(QPointF(fx + w * 0.12, y + h * 0.12), QPointF(fx + w * 0.12, y + h * 0.36));
    p.drawArc(QRectF(fx - w * 0.12, y + h * 0.2, w * 0.24, h * 0.24), 180 * 16, 180 * 16);
    QPainterPath knife;
    const double kx = x + w * 0.7;
    knife.moveTo(kx, y + h * 0.88);
    knife.lineTo(kx, y + h * 0.12);
    knife.cubicTo(kx + w * 0.16, y + h * 0.2, kx + w * 0.16, y + h * 0.45, kx, y + h * 0.55);
    p.setBrush(c);
    p.drawPath(knife);
  }
  p.restore();
}
}  // namespace

OrderAlertBanner::OrderAlertBanner(QWidget* layer, QColor accent, Icon icon, QString title, QString subtitle)
    : QWidget(layer),
      layer_(layer),
      accent_(accent),
      icon_(icon),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)) {
  setObjectName(QStringLiteral("orderAlertBanner"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  startedMs_ = monotonicMs();
  frames_ = new Timer(this);
  connect(frames_, &Timer::timeout, this, &OrderAlertBanner::tick);
  frames_->start(kFrameMs);
  if (layer_) layer_->installEventFilter(this);
  place();
  raise();
  show();
}

OrderAlertBanner::~OrderAlertBanner() {
  if (layer_) layer_->removeEventFilter(this);
}

double OrderAlertBanner::entrance() const {
  const double t = std::clamp(double(monotonicMs() - startedMs_) / kEntranceMs, 0.0, 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

QRect OrderAlertBanner::restingGeometry() const {
  const int layerWidth = layer_ ? layer_->width() : 0;
  const int cardWidth = std::max(0, std::min(kMaxWidth, layerWidth - 2 * kSideMargin));
  // Card height: padding, the title line and up to two subtitle lines.
  QFont titleFont = font();
  titleFont.setBold(true);
  QFont subFont = font();
  const int textWidth = std::max(10, cardWidth - 2 * kPadding - kTile - 12);
  const int subLines = subtitle_.isEmpty() ? 0 : wrapLines(subtitle_, subFont, textWidth, 2).size();
  const int textHeight =
      QFontMetrics(titleFont).height() + subLines * QFontMetrics(subFont).height() + (subLines ? 2 : 0);
  const int cardHeight = std::max(kTile, textHeight) + 2 * kPadding;
  const int x = (layerWidth - cardWidth) / 2;
  return QRect(x, kTopOffset, cardWidth, cardHeight);
}

void OrderAlertBanner::place() {
  const QRect card = restingGeometry();
  const int slide = static_cast<int>(std::lround((1.0 - entrance()) * kSlideDistance));
  setGeometry(card.adjusted(-kShadow, -kShadow - slide, kShadow, kShadow - slide));
}

void OrderAlertBanner::tick() {
  place();
  update();
  if (entrance() >= 1.0) frames_->stop();
}

bool OrderAlertBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void OrderAlertBanner::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit tapped();
}

void OrderAlertBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(entrance());
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);

  // Soft shadow in the accent colour: a few widening, fading rounded rects.
  for (int i = kShadow; i > 0; i -= 2) {
    QColor c = accent_;
    c.setAlphaF(0.018 * (kShadow - i + 2) / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(card.adjusted(-i, -i + 4, i, i + 4), kRadius + i, kRadius + i);
  }
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, kRadius, kRadius);

  const QRectF tile(card.left() + kPadding, card.center().y() - kTile / 2.0, kTile, kTile);
  QColor tint = accent_;
  tint.setAlphaF(0.15);
  p.setBrush(tint);
  p.drawRoundedRect(tile, 10, 10);
  paintIcon(p, icon_,
            QRectF(tile.center().x() - kIconSize / 2.0, tile.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
            accent_);

  QFont titleFont = font();
  titleFont.setBold(true);
  const QFont subFont = font();
  const int textX = static_cast<int>(tile.right()) + 12;
  const int textWidth = static_cast<int>(card.right()) - kPadding - textX;
  const QStringList subLines = subtitle_.isEmpty() ? QStringList() : wrapLines(subtitle_, subFont, textWidth, 2);
  const QFontMetrics tfm(titleFont), sfm(subFont);
  const int textHeight = tfm.height() + subLines.size() * sfm.height() + (subLines.isEmpty() ? 0 : 2);
  int y = static_cast<int>(card.center().y() - textHeight / 2.0);
  p.setFont(titleFont);
  p.setPen(QColor::fromRgba(0xFF111827));
  p.drawText(QRect(textX, y, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tfm.elidedText(title_, Qt::ElideRight, textWidth));
  y += tfm.height() + 2;
  p.setFont(subFont);
  p.setPen(QColor::fromRgba(0xFF4B5563));
  for (const QString& line : subLines) {
    p.drawText(QRect(textX, y, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += sfm.height();
  }
}

}  // namespace qv

namespace qv {

namespace {
constexpr int kSnackMaxWidth = 560;
constexpr int kSnackHeight = 76;
constexpr int kSnackBottom = 24;
}  // namespace

OrderAlertSnackBar::OrderAlertSnackBar(QWidget* layer, QString title, QString subtitle)
    : QWidget(layer), layer_(layer), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  setObjectName(QStringLiteral("orderAlertSnackBar"));
  setAttribute(Qt::WA_TranslucentBackground);
  if (layer_) layer_->installEventFilter(this);
  place();
  raise();
  show();
}

void OrderAlertSnackBar::place() {
  if (!layer_) return;
  const int w = std::min(kSnackMaxWidth, layer_->width() - 24);
  setGeometry((layer_->width() - w) / 2, layer_->height() - kSnackHeight - kSnackBottom, w, kSnackHeight);
}

bool OrderAlertSnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void OrderAlertSnackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFF1F2937));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  const QRectF tile(14, (height() - 34) / 2.0, 34, 34);
  QColor green = QColor::fromRgba(0xFF10B981);
  QColor tint = green;
  tint.setAlphaF(0.2);
  p.setBrush(tint);
  p.drawRoundedRect(tile, 10, 10);
  paintIcon(p, OrderAlertBanner::Icon::ActiveBell, tile.adjusted(7, 7, -7, -7), green);
  QFont tf = font();
  tf.setBold(true);
  const int x = static_cast<int>(tile.right()) + 12;
  const int w = width() - x - 14;
  const QFontMetrics tfm(tf), sfm(font());
  const QStringList lines = wrapLines(subtitle_, font(), w, 2);
  int y = (height() - tfm.height() - int(lines.size()) * sfm.height()) / 2;
  p.setFont(tf);
  p.setPen(Qt::white);
  p.drawText(QRect(x, y, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, tfm.elidedText(title_, Qt::ElideRight, w));
  y += tfm.height();
  p.setFont(font());
  p.setPen(QColor::fromRgba(0xFFD1D5DB));
  for (const QString& l : lines) {
    p.drawText(QRect(x, y, w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += sfm.height();
  }
}

}  // namespace qv
