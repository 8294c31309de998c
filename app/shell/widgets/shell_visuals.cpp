#include "shell/widgets/shell_visuals.h"

#include <QPainter>
#include <QPainterPath>

#include "core/clock.h"

namespace qv {

void paintGlyph(QPainter& p, NoticeGlyph glyph, const QRectF& r, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = r.width();
  QPen pen(color, qMax<qreal>(1.5, w / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case NoticeGlyph::Construction: {
      QPainterPath tri;
      tri.moveTo(r.center().x(), r.top() + w * 0.08);
      tri.lineTo(r.right() - w * 0.05, r.bottom() - w * 0.1);
      tri.lineTo(r.left() + w * 0.05, r.bottom() - w * 0.1);
      tri.closeSubpath();
      p.drawPath(tri);
      p.drawLine(QPointF(r.center().x(), r.top() + w * 0.38), QPointF(r.center().x(), r.top() + w * 0.62));
      p.drawPoint(QPointF(r.center().x(), r.top() + w * 0.76));
      break;
    }
    case NoticeGlyph::SystemUpdate: {
      p.drawRoundedRect(QRectF(r.left() + w * 0.18, r.top() + w * 0.05, w * 0.64, w * 0.9), w * 0.08, w * 0.08);
      p.drawLine(QPointF(r.center().x(), r.top() + w * 0.25), QPointF(r.center().x(), r.top() + w * 0.65));
      p.drawLine(QPointF(r.center().x() - w * 0.15, r.top() + w * 0.5), QPointF(r.center().x(), r.top() + w * 0.65));
      p.drawLine(QPointF(r.center().x() + w * 0.15, r.top() + w * 0.5), QPointF(r.center().x(), r.top() + w * 0.65));
      break;
    }
    case NoticeGlyph::Lock: {
      p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.45, w * 0.6, w * 0.45), w * 0.06, w * 0.06);
      p.drawArc(QRectF(r.left() + w * 0.32, r.top() + w * 0.12, w * 0.36, w * 0.6), 0, 180 * 16);
      p.drawLine(QPointF(r.left() + w * 0.32, r.top() + w * 0.42), QPointF(r.left() + w * 0.32, r.top() + w * 0.47));
      p.drawLine(QPointF(r.left() + w * 0.68, r.top() + w * 0.42), QPointF(r.left() + w * 0.68, r.top() + w * 0.47));
      break;
    }
    case NoticeGlyph::CloudOff: {
      QPainterPath cloud;
      cloud.addEllipse(QRectF(r.left() + w * 0.1, r.top() + w * 0.4, w * 0.4, w * 0.35));
      cloud.addEllipse(QRectF(r.left() + w * 0.3, r.top() + w * 0.22, w * 0.45, w * 0.45));
      cloud.addEllipse(QRectF(r.left() + w * 0.55, r.top() + w * 0.42, w * 0.35, w * 0.33));
      p.drawPath(cloud.simplified());
      p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
      break;
    }
    case NoticeGlyph::Close: {
      p.drawLine(r.topLeft() + QPointF(w * 0.25, w * 0.25), r.bottomRight() - QPointF(w * 0.25, w * 0.25));
      p.drawLine(r.topRight() + QPointF(-w * 0.25, w * 0.25), r.bottomLeft() + QPointF(w * 0.25, -w * 0.25));
      break;
    }
    case NoticeGlyph::Person: {
      p.drawEllipse(QRectF(r.left() + w * 0.33, r.top() + w * 0.12, w * 0.34, w * 0.34));
      p.drawArc(QRectF(r.left() + w * 0.15, r.top() + w * 0.55, w * 0.7, w * 0.6), 0, 180 * 16);
      break;
    }
  }
  p.restore();
}

NoticeIcon::NoticeIcon(NoticeGlyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(glyphSize), color_(glyphColor), circle_(circleColor) {
  setFixedSize(sizeHint());
}

QSize NoticeIcon::sizeHint() const {
  const int d = circle_.alpha() == 0 ? size_ : size_ * 2;
  return {d, d};
}

void NoticeIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (circle_.alpha() != 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(circle_);
    p.drawEllipse(rect());
  }
  const QRectF g(QPointF((width() - size_) / 2.0, (height() - size_) / 2.0), QSizeF(size_, size_));
  paintGlyph(p, glyph_, g, color_);
}

QLabel* plainLabel(const QString& text, int pixelSize, bool bold, QColor color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

QPushButton* greenButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:#15803D;color:white;border:none;border-radius:14px;padding:12px 22px;"
                     "font-size:15px;font-weight:600;}QPushButton:pressed{background:#116A32;}"));
  return b;
}

LoadingMark::LoadingMark(bool fullScreen, const QString& message, QWidget* parent)
    : QWidget(parent), fullScreen_(fullScreen), message_(message), timer_(new Timer(this)) {
  setObjectName(fullScreen ? "ZarvoPosLoading_full" : "ZarvoPosLoading_card");
  QObject::connect(timer_, &Timer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 12;
    update();
  });
  timer_->start(90);
}

LoadingMark::~LoadingMark() = default;

QSize LoadingMark::sizeHint() const { return fullScreen_ ? QSize(320, 220) : QSize(140, 120); }

void LoadingMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  if (!fullScreen_) {
    QRectF card(area.center() - QPointF(60, 50), QSizeF(120, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(card, 16, 16);
  }
  const QColor ink = fullScreen_ ? QColor(Qt::white) : QColor::fromRgba(kAccentGreen);
  const qreal radius = fullScreen_ ? 30 : 18;
  const QPointF c = fullScreen_ ? area.center() - QPointF(0, 24) : area.center();
  for (int i = 0; i < 12; ++i) {
    QColor dot = ink;
    dot.setAlphaF(0.15 + 0.85 * (((i - phase_ + 12) % 12) / 11.0));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const qreal a = i * 30.0 * M_PI / 180.0;
    p.drawEllipse(c + QPointF(std::cos(a) * radius, std::sin(a) * radius), radius / 7, radius / 7);
  }
  if (fullScreen_ && !message_.isEmpty()) {
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(0, c.y() + radius + 18, width(), 40), Qt::AlignHCenter | Qt::AlignTop, message_);
  }
}

}  // namespace qv
