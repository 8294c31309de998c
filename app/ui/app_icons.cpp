#include "ui/app_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace qv::ui {

namespace {

// Glyphs are drawn on a 24 by 24 grid.
void drawGlyph(QPainter& p, Glyph g, const QColor& c) {
  QPen pen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto dot = [&](QPointF at, double r) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.restore();
  };
  switch (g) {
    case Glyph::Check: {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      QPen white(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(white);
      p.setBrush(Qt::NoBrush);
      // Knocked out so the check shows whatever lies beneath, as in a cut-out.
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      QPainterPath tick;
      tick.moveTo(7.5, 12.3);
      tick.lineTo(10.6, 15.3);
      tick.lineTo(16.6, 9.2);
      p.drawPath(tick);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    }
    case Glyph::Exclamation:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.drawLine(QPointF(12, 7.3), QPointF(12, 12.8));
      dot(QPointF(12, 16.4), 1.35);
      break;
    case Glyph::Info:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.7));
      dot(QPointF(12, 7.6), 1.35);
      break;
    case Glyph::Close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case Glyph::Tune:
      for (int i = 0; i < 3; ++i) {
        const double y = 6 + i * 6;
        p.drawLine(QPointF(4, y), QPointF(20, y));
        const double x = i == 1 ? 15 : 9;
        p.save();
        p.setBrush(c);
        p.drawEllipse(QPointF(x, y), 2.1, 2.1);
        p.restore();
      }
      break;
    case Glyph::Plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case Glyph::Delete: {
      p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
      p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
      p.drawLine(QPointF(10, 4), QPointF(14, 4));
      p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
      QPainterPath bin;
      bin.moveTo(6.5, 6.5);
      bin.lineTo(7.5, 19.5);
      bin.lineTo(16.5, 19.5);
      bin.lineTo(17.5, 6.5);
      p.drawPath(bin);
      p.drawLine(QPointF(10.3, 10), QPointF(10.5, 16));
      p.drawLine(QPointF(13.7, 10), QPointF(13.5, 16));
      break;
    }
    case Glyph::Swap:
      p.drawLine(QPointF(8, 4), QPointF(8, 19));
      p.drawLine(QPointF(4, 8), QPointF(8, 4));
      p.drawLine(QPointF(12, 8), QPointF(8, 4));
      p.drawLine(QPointF(16, 5), QPointF(16, 20));
      p.drawLine(QPointF(12, 16), QPointF(16, 20));
      p.drawLine(QPointF(20, 16), QPointF(16, 20));
      break;
    case Glyph::DragHandle:
    case Glyph::Menu:
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4.5, 7 + i * 5), QPointF(19.5, 7 + i * 5));
      break;
    case Glyph::Back:
      p.drawLine(QPointF(19, 12), QPointF(5, 12));
      p.drawLine(QPointF(11, 6), QPointF(5, 12));
      p.drawLine(QPointF(11, 18), QPointF(5, 12));
      break;
    case Glyph::Hourglass: {
      p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
      p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
      QPainterPath glass;
      glass.moveTo(7.5, 3.5);
      glass.cubicTo(7.5, 9, 12, 10, 12, 12);
      glass.cubicTo(12, 14, 7.5, 15, 7.5, 20.5);
      glass.moveTo(16.5, 3.5);
      glass.cubicTo(16.5, 9, 12, 10, 12, 12);
      glass.cubicTo(12, 14, 16.5, 15, 16.5, 20.5);
      p.drawPath(glass);
      break;
    }
    case Glyph::Copy:
      p.drawRoundedRect(QRectF(8.5, 8.5, 11, 12), 2, 2);
      p.drawLine(QPointF(5, 16), QPointF(5, 5.5));
      p.drawLine(QPointF(5, 5.5), QPointF(6.5, 4));
      p.drawLine(QPointF(6.5, 4), QPointF(15, 4));
      break;
    case Glyph::Image: {
      p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
      QPainterPath hill;
      hill.moveTo(4, 17);
      hill.lineTo(9.5, 11.5);
      hill.lineTo(13, 15);
      hill.lineTo(15.5, 12.5);
      hill.lineTo(20, 17);
      p.drawPath(hill);
      dot(QPointF(15.5, 8.8), 1.5);
      break;
    }
    case Glyph::Store: {
      QPainterPath roof;
      roof.moveTo(3.5, 9);
      roof.lineTo(5.5, 4);
      roof.lineTo(18.5, 4);
      roof.lineTo(20.5, 9);
      roof.closeSubpath();
      p.drawPath(roof);
      p.drawLine(QPointF(5, 9), QPointF(5, 20));
      p.drawLine(QPointF(19, 9), QPointF(19, 20));
      p.drawLine(QPointF(4, 20), QPointF(20, 20));
      p.drawRect(QRectF(9.5, 13.5, 5, 6.5));
      break;
    }
  }
}

class GlyphEngine final : public QIconEngine {
 public:
  explicit GlyphEngine(Glyph g) : glyph_(g) {}
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    paintGlyph(*p, rect, glyph_, mode == QIcon::Disabled ? QColor(0x94, 0xA3, 0xB8) : QColor(Qt::black));
  }
  QIconEngine* clone() const override { return new GlyphEngine(glyph_); }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

 private:
  Glyph glyph_;
};

}  // namespace

QIcon glyphIcon(Glyph glyph) { return QIcon(new GlyphEngine(glyph)); }

void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color) {
  // Drawn on its own layer so that cut-outs only affect the glyph.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize px(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
  if (px.isEmpty()) return;
  QImage layer(px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.scale(px.width() / 24.0, px.height() / 24.0);
    drawGlyph(lp, glyph, color);
  }
  layer.setDevicePixelRatio(dpr);
  p.drawImage(box.topLeft(), layer);
}

void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color) {
  if (icon.isNull()) return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize px(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
  if (px.isEmpty()) return;
  QImage layer(px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    icon.paint(&lp, QRect(QPoint(0, 0), px));
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(layer.rect(), color);
  }
  layer.setDevicePixelRatio(dpr);
  p.drawImage(box.topLeft(), layer);
}

}  // namespace qv::ui
