/*
 * Paints a fixed-size square tile, the ground first and the glyph centred over it; the setters
 * store new values and ask for a repaint.
 */
#include "ui/glyph_tile.h"

#include <QPainter>

namespace qv::ui {

GlyphTile::GlyphTile(Glyph glyph, int size, const QColor& ink, const QColor& ground, double radius, double glyphSize,
                     QWidget* parent)
    : QWidget(parent),
      glyph_(glyph),
      ink_(ink),
      ground_(ground),
      radius_(radius),
      glyphSize_(glyphSize > 0 ? glyphSize : size / 2.0) {
  setFixedSize(size, size);
}

void GlyphTile::setColors(const QColor& ground, const QColor& ink) {
  ground_ = ground;
  ink_ = ink;
  update();
}

void GlyphTile::setGlyph(Glyph glyph) {
  glyph_ = glyph;
  update();
}

void GlyphTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  if (ground_.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ground_);
    // Half the width as corner radius turns the square into a circle: a tile of 40 gets 20.
    const double radius = radius_ < 0 ? r.width() / 2 : radius_;
    p.drawRoundedRect(r, radius, radius);
  }
  const double g = glyphSize_;
  paintGlyph(p, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), glyph_, ink_);
}

}  // namespace qv::ui
