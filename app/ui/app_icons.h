// Vector icons of our own, drawn with the painter so that they take any
// colour and size. glyphIcon() wraps one as a QIcon for APIs that take icons;
// paintTintedIcon() draws any QIcon in one colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace qv::ui {

enum class Glyph {
  Check,        // rounded check in a filled circle
  Exclamation,  // rounded exclamation in a circle outline
  Info,         // rounded letter i in a circle outline
  Close,
  Tune,
  Plus,
  Delete,
  Swap,
  DragHandle,
  Menu,
  Back,
  Hourglass,
  Copy,
  Image,
  Store,
};

QIcon glyphIcon(Glyph glyph);
// Draws the glyph into box in the colour.
void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color);
// Draws the icon into box with every visible pixel in the colour.
void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color);

}  // namespace qv::ui
