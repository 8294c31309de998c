/*
 * Draws the sales screen's line icons with plain painter calls and maps icon names to them. Each
 * icon is laid out once on a fixed grid, and the painter's transform fits it to the caller's box,
 * so one set of coordinates serves every size. The strokes share one round pen and no fill, and
 * solid dots go through a small helper. A name that is not known leads to the info icon, so a
 * lookup always gives something that can be drawn.
 */
#include "pos/widgets/pos_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

void paintPosGlyph(QPainter& p, const QRectF& box, PosGlyph g, const QColor& c) {
  // The transform, pen, brush and render hint changed below belong to the caller's painter; the
  // restore at the end puts them back.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 24 by 24 grid scaled into the box.
  p.translate(box.topLeft());
  // The pen scales along with the grid: its width of 2 becomes 4 in a 48 box and 1 in a 12 box. A
  // box that is not square stretches the icon.
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  // Without a fill the open paths stay lines; with a brush QPainter would close and fill them.
  p.setBrush(Qt::NoBrush);
  // Saves and restores around the dot, so strokes drawn after it, such as the hills of the image
  // icon, still have their pen.
  auto fillDot = [&](QPointF at, double r) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.restore();
  };
  // The cases leave with break and not return, so the restore below is always reached. A value
  // without a case draws nothing.
  switch (g) {
    case PosGlyph::Receipt: {
      QPainterPath path;
      path.moveTo(6, 3);
      path.lineTo(18, 3);
      path.lineTo(18, 21);
      // The bottom edge zigzags between 21 and 19.5 like torn paper; closing the path then draws
      // the left side.
      path.lineTo(15.5, 19.5);
      path.lineTo(13, 21);
      path.lineTo(10.5, 19.5);
      path.lineTo(8, 21);
      path.lineTo(6, 19.5);
      path.closeSubpath();
      p.drawPath(path);
      p.drawLine(QPointF(9, 8), QPointF(15, 8));
      p.drawLine(QPointF(9, 12), QPointF(15, 12));
      p.drawLine(QPointF(9, 16), QPointF(13, 16));
      break;
    }
    case PosGlyph::Grid:
      // The remainder picks the column and the quotient the row: i = 3 starts at 13, 13 and ends
      // at 20, leaving the same margin of 4 as at the top left.
      for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(4 + (i % 2) * 9, 4 + (i / 2) * 9, 7, 7), 1.6, 1.6);
      break;
    case PosGlyph::Table:
      p.drawLine(QPointF(3, 9), QPointF(21, 9));
      p.drawLine(QPointF(5, 9), QPointF(5, 19));
      p.drawLine(QPointF(19, 9), QPointF(19, 19));
      p.drawLine(QPointF(8, 5), QPointF(16, 5));
      p.drawLine(QPointF(12, 5), QPointF(12, 9));
      break;
    case PosGlyph::Qr:
      p.drawRect(QRectF(4, 4, 6, 6));
      p.drawRect(QRectF(14, 4, 6, 6));
      p.drawRect(QRectF(4, 14, 6, 6));
      fillDot(QPointF(15, 15), 1.3);
      fillDot(QPointF(19, 15), 1.3);
      fillDot(QPointF(15, 19), 1.3);
      fillDot(QPointF(19, 19), 1.3);
      break;
    case PosGlyph::Barcode:
      p.drawLine(QPointF(3, 7), QPointF(3, 4));
      p.drawLine(QPointF(3, 4), QPointF(6, 4));
      p.drawLine(QPointF(21, 7), QPointF(21, 4));
      p.drawLine(QPointF(21, 4), QPointF(18, 4));
      p.drawLine(QPointF(3, 17), QPointF(3, 20));
      p.drawLine(QPointF(3, 20), QPointF(6, 20));
      p.drawLine(QPointF(21, 17), QPointF(21, 20));
      p.drawLine(QPointF(21, 20), QPointF(18, 20));
      // Uneven gaps between the bars make them read as a barcode inside the corner brackets.
      for (double x : {7.5, 10.5, 13.0, 16.5}) p.drawLine(QPointF(x, 8), QPointF(x, 16));
      break;
    case PosGlyph::Camera:
      p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
      p.drawLine(QPointF(8.5, 7), QPointF(10, 4.5));
      p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
      p.drawLine(QPointF(14, 4.5), QPointF(15.5, 7));
      p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
      break;
    case PosGlyph::ImageOutline:
    // Both icons share the frame, dot and hills; the broken one only adds a slash from corner to
    // corner.
    case PosGlyph::BrokenImage: {
      p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
      fillDot(QPointF(8.5, 9), 1.6);
      QPainterPath hills;
      hills.moveTo(4, 18);
      hills.lineTo(9.5, 12.5);
      hills.lineTo(13, 16);
      hills.lineTo(16, 13);
      hills.lineTo(20, 17);
      p.drawPath(hills);
      if (g == PosGlyph::BrokenImage) {
        QPen cut(c, 2.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(cut);
        p.drawLine(QPointF(3, 21), QPointF(21, 3));
      }
      break;
    }
    case PosGlyph::Keyboard:
      p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
      for (int i = 0; i < 5; ++i) fillDot(QPointF(6 + i * 3, 10), 0.9);
      p.drawLine(QPointF(8, 14.5), QPointF(16, 14.5));
      break;
    case PosGlyph::Bluetooth: {
      // One unbroken path draws the whole sign, crossing itself on the left of the upright.
      QPainterPath b;
      b.moveTo(7, 8);
      b.lineTo(16, 16);
      b.lineTo(12, 20);
      b.lineTo(12, 4);
      b.lineTo(16, 8);
      b.lineTo(7, 16);
      p.drawPath(b);
      break;
    }
    case PosGlyph::Restaurant:
      p.drawLine(QPointF(7, 3), QPointF(7, 21));
      p.drawLine(QPointF(4.5, 3), QPointF(4.5, 8));
      p.drawLine(QPointF(9.5, 3), QPointF(9.5, 8));
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
      // Starting at 180 and running 180 more gives the lower half, which joins the outer tines of
      // the fork.
      p.drawArc(QRectF(4.5, 4, 5, 6), 180 * 16, 180 * 16);
      p.drawLine(QPointF(17, 13), QPointF(17, 21));
      p.drawRoundedRect(QRectF(14.5, 3, 5, 10), 2.5, 2.5);
      break;
    case PosGlyph::Cart:
      p.drawLine(QPointF(2.5, 4), QPointF(5.5, 4));
      p.drawLine(QPointF(5.5, 4), QPointF(8, 15));
      p.drawLine(QPointF(8, 15), QPointF(18.5, 15));
      p.drawLine(QPointF(18.5, 15), QPointF(20.5, 7.5));
      p.drawLine(QPointF(20.5, 7.5), QPointF(6.5, 7.5));
      fillDot(QPointF(9, 19), 1.6);
      fillDot(QPointF(17, 19), 1.6);
      break;
    case PosGlyph::Swap:
      p.drawLine(QPointF(4, 8), QPointF(19, 8));
      p.drawLine(QPointF(15, 4), QPointF(19, 8));
      p.drawLine(QPointF(15, 12), QPointF(19, 8));
      p.drawLine(QPointF(20, 16), QPointF(5, 16));
      p.drawLine(QPointF(9, 12), QPointF(5, 16));
      p.drawLine(QPointF(9, 20), QPointF(5, 16));
      break;
    case PosGlyph::Plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case PosGlyph::Menu:
      for (double y : {7.0, 12.0, 17.0}) p.drawLine(QPointF(4.5, y), QPointF(19.5, y));
      break;
    case PosGlyph::CheckCircle: {
      // The radius of 9.5 plus half the pen width reaches 10.5 from the centre, so the ring stays
      // within the 24 grid.
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      QPainterPath tick;
      tick.moveTo(7.8, 12.3);
      tick.lineTo(10.7, 15.1);
      tick.lineTo(16.3, 9.4);
      p.drawPath(tick);
      break;
    }
    case PosGlyph::ErrorOutline:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      // Stroke above, dot below; the info icon turns the same two parts round.
      p.drawLine(QPointF(12, 7.3), QPointF(12, 12.8));
      fillDot(QPointF(12, 16.4), 1.3);
      break;
    case PosGlyph::Info:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.7));
      fillDot(QPointF(12, 7.6), 1.3);
      break;
    case PosGlyph::Refresh: {
      // The arc starts at 30 degrees and runs 290, leaving a gap of 70 on the right. Its start,
      // near 18.5, 8.3, meets the corner of the arrow head.
      p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 290 * 16);
      QPainterPath head;
      head.moveTo(19.5, 4);
      head.lineTo(19.5, 9);
      head.lineTo(14.5, 9);
      p.drawPath(head);
      break;
    }
  }
  p.restore();
}

PosGlyph posGlyphNamed(const QString& name) {
  // Case and outer spaces do not matter: " Check " finds the same icon as "check".
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("check_circle") || n == QLatin1String("check") || n == QLatin1String("success"))
    return PosGlyph::CheckCircle;
  if (n == QLatin1String("error_outline") || n == QLatin1String("error") || n == QLatin1String("warning"))
    return PosGlyph::ErrorOutline;
  if (n == QLatin1String("restaurant")) return PosGlyph::Restaurant;
  if (n == QLatin1String("table") || n == QLatin1String("table_restaurant")) return PosGlyph::Table;
  if (n == QLatin1String("receipt") || n == QLatin1String("print")) return PosGlyph::Receipt;
  if (n == QLatin1String("cart") || n == QLatin1String("shopping_cart")) return PosGlyph::Cart;
  if (n == QLatin1String("qr") || n == QLatin1String("qr_code")) return PosGlyph::Qr;
  if (n == QLatin1String("barcode")) return PosGlyph::Barcode;
  // Also the answer for an empty name.
  return PosGlyph::Info;
}

}  // namespace qv::ui
