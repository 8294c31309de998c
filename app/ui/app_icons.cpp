/*
 * Draws the app's icons from strokes on a 24-unit grid, so one description serves different sizes
 * and colours. glyphIcon() wraps a glyph in a GlyphEngine, whose pixmap() keeps finished pictures
 * in QPixmapCache and whose paint() leads to paintGlyph(); that fits the grid to the box and calls
 * drawGlyph(). paintTintedIcon() recolours any QIcon by its alpha and caches the result only for
 * icons that GlyphEngine names, so the engine's iconName() and the prefix tested there must agree.
 * glyphNamed() maps text names to glyphs, with Info for unknown ones.
 */
#include "ui/app_icons.h"

#include <QCache>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

#include "ui/colour_scale.h"

namespace qv::ui {

namespace {

// A head and shoulders, the base of the person glyphs.
void person(QPainter& p, double cx, double top, double scale) {
  // The head's centre lies one radius below top, so top is where the head begins: with top 2.9 and
  // scale 1 it spans 2.9 to 11.1, before the pen's width.
  p.drawEllipse(QPointF(cx, top + 4.1 * scale), 4.1 * scale, 4.1 * scale);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Half a turn
  // from 0 is the upper half, so only the top 7.2 of the 14.4 high box shows.
  p.drawArc(QRectF(cx - 8.4 * scale, top + 10.3 * scale, 16.8 * scale, 14.4 * scale), 0, 180 * 16);
}

QPainterPath cloudOutline() {
  QPainterPath cloud;
  cloud.addEllipse(QRectF(2.4, 9.6, 9.6, 8.4));
  cloud.addEllipse(QRectF(7.2, 5.3, 10.8, 10.8));
  cloud.addEllipse(QRectF(13.2, 10.1, 8.4, 7.9));
  // Fills in between the two side puffs and levels the base: both side ellipses end at y 18, as
  // this rectangle does.
  cloud.addRect(QRectF(6.5, 13.5, 11, 4.5));
  // simplified() returns a path without intersecting edges. Stroked as added, the ellipses and the
  // rectangle would show their whole outlines across one another.
  return cloud.simplified();
}

// Glyphs are drawn on a 24 by 24 grid.
void drawGlyph(QPainter& p, Glyph g, const QColor& c) {
  // The width is in grid units and scales with the painter: in a 48 pixel box the stroke is 4
  // pixels wide.
  QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A solid disc of exactly radius r: the pen is off, as its outer half would add 1 unit. The save
  // and restore bring back the outline pen and empty brush for the strokes that follow.
  auto dot = [&](QPointF at, double r) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.restore();
  };
  auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
  // Open strokes: the last point isn't joined to the first. Closed shapes use drawPolygon or
  // repeat their first point.
  auto poly = [&](std::initializer_list<QPointF> pts) { p.drawPolyline(QPolygonF(QList<QPointF>(pts))); };
  // There is no default, so a Glyph without a case here draws nothing. Cases that change the
  // brush, pen mode or transform put them back before leaving.
  switch (g) {
    case Glyph::Check: {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      // The white itself doesn't show: the mode set below uses only the pen's alpha, so what
      // counts is that it is opaque.
      p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      // Knocked out so the check shows whatever lies beneath, as in a cut-out.
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      poly({{7.5, 12.3}, {10.6, 15.3}, {16.6, 9.2}});
      // Back to normal drawing, or whatever is painted next with this painter would erase too.
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    }
    case Glyph::CheckCircle:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      poly({{7.8, 12.3}, {10.7, 15.1}, {16.3, 9.4}});
      break;
    case Glyph::Exclamation:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      line(12, 7.3, 12, 12.8);
      dot(QPointF(12, 16.4), 1.3);
      break;
    case Glyph::Info:
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      line(12, 11, 12, 16.7);
      dot(QPointF(12, 7.6), 1.3);
      break;
    case Glyph::Close:
      line(6, 6, 18, 18);
      line(18, 6, 6, 18);
      break;
    case Glyph::Tune:
      for (int i = 0; i < 3; ++i) {
        const double y = 6 + i * 6;
        line(4, y, 20, y);
        // The saved state keeps the filled brush to the knob. The pen stays on, so a knob reaches
        // 3.1 units out from its centre, and the middle one sits to the right of the other two.
        p.save();
        p.setBrush(c);
        p.drawEllipse(QPointF(i == 1 ? 15 : 9, y), 2.1, 2.1);
        p.restore();
      }
      break;
    case Glyph::Plus:
      line(12, 5, 12, 19);
      line(5, 12, 19, 12);
      break;
    case Glyph::Delete:
      line(4.5, 6.5, 19.5, 6.5);
      poly({{9.5, 6.5}, {10, 4}, {14, 4}, {14.5, 6.5}});
      poly({{6.5, 6.5}, {7.5, 19.5}, {16.5, 19.5}, {17.5, 6.5}});
      line(10.3, 10, 10.5, 16);
      line(13.7, 10, 13.5, 16);
      break;
    case Glyph::Swap:
      line(8, 4, 8, 19);
      poly({{4, 8}, {8, 4}, {12, 8}});
      line(16, 5, 16, 20);
      poly({{12, 16}, {16, 20}, {20, 16}});
      break;
    case Glyph::SwapHoriz:
      line(4, 8, 19, 8);
      poly({{15, 4}, {19, 8}, {15, 12}});
      line(20, 16, 5, 16);
      poly({{9, 12}, {5, 16}, {9, 20}});
      break;
    case Glyph::DragHandle:
    case Glyph::Menu:
      for (double y : {7.0, 12.0, 17.0}) line(4.5, y, 19.5, y);
      break;
    case Glyph::Back:
      line(19, 12, 5, 12);
      poly({{11, 6}, {5, 12}, {11, 18}});
      break;
    case Glyph::ArrowForward:
      line(5, 12, 19, 12);
      poly({{13, 6}, {19, 12}, {13, 18}});
      break;
    case Glyph::Hourglass: {
      line(6, 3.5, 18, 3.5);
      line(6, 20.5, 18, 20.5);
      // Two curves, the left and the right side, that meet at the neck in (12, 12); the second
      // moveTo starts the right side without a joining line.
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
      // The rear sheet is drawn only where it looks out from behind the front one, because nothing
      // here is filled and a full outline would show through.
      poly({{5, 16}, {5, 5.5}, {6.5, 4}, {15, 4}});
      break;
    case Glyph::Image:
      p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
      poly({{4, 17}, {9.5, 11.5}, {13, 15}, {15.5, 12.5}, {20, 17}});
      dot(QPointF(15.5, 8.8), 1.5);
      break;
    case Glyph::ImageOutline:
    case Glyph::BrokenImage:
      p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
      dot(QPointF(8.5, 9), 1.6);
      poly({{4, 18}, {9.5, 12.5}, {13, 16}, {16, 13}, {20, 17}});
      // The slash comes last so that it lies over the finished picture; it is all that sets the
      // two glyphs apart.
      if (g == Glyph::BrokenImage) line(3, 21, 21, 3);
      break;
    case Glyph::Store:
      p.drawPolygon(QPolygonF{QPointF(3.5, 9), QPointF(5.5, 4), QPointF(18.5, 4), QPointF(20.5, 9)});
      line(5, 9, 5, 20);
      line(19, 9, 19, 20);
      line(4, 20, 20, 20);
      p.drawRect(QRectF(9.5, 13.5, 5, 6.5));
      break;
    case Glyph::Receipt:
      p.drawPolygon(QPolygonF{QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(15.5, 19.5), QPointF(13, 21),
                              QPointF(10.5, 19.5), QPointF(8, 21), QPointF(6, 19.5)});
      line(9, 8, 15, 8);
      line(9, 12, 15, 12);
      line(9, 16, 13, 16);
      break;
    case Glyph::Grid:
      // i % 2 picks the column and i / 2 the row: i = 3 lands at (13, 13).
      for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(4 + (i % 2) * 9, 4 + (i / 2) * 9, 7, 7), 1.6, 1.6);
      break;
    case Glyph::Table:
      line(3, 9, 21, 9);
      line(5, 9, 5, 19);
      line(19, 9, 19, 19);
      line(8, 5, 16, 5);
      line(12, 5, 12, 9);
      break;
    case Glyph::Qr:
      p.drawRect(QRectF(4, 4, 6, 6));
      p.drawRect(QRectF(14, 4, 6, 6));
      p.drawRect(QRectF(4, 14, 6, 6));
      for (QPointF at : {QPointF(15, 15), QPointF(19, 15), QPointF(15, 19), QPointF(19, 19)}) dot(at, 1.3);
      break;
    case Glyph::Barcode:
      poly({{3, 7}, {3, 4}, {6, 4}});
      poly({{21, 7}, {21, 4}, {18, 4}});
      poly({{3, 17}, {3, 20}, {6, 20}});
      poly({{21, 17}, {21, 20}, {18, 20}});
      for (double x : {7.5, 10.5, 13.0, 16.5}) line(x, 8, x, 16);
      break;
    case Glyph::Camera:
      p.drawRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
      poly({{8.5, 7}, {10, 4.5}, {14, 4.5}, {15.5, 7}});
      p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
      break;
    case Glyph::Keyboard:
      p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
      for (int i = 0; i < 5; ++i) dot(QPointF(6 + i * 3, 10), 0.9);
      line(8, 14.5, 16, 14.5);
      break;
    // One unbroken stroke: the order of the points makes the crossing, so they can't be sorted or
    // regrouped.
    case Glyph::Bluetooth: poly({{7, 8}, {16, 16}, {12, 20}, {12, 4}, {16, 8}, {7, 16}}); break;
    case Glyph::Restaurant:
      line(7, 3, 7, 21);
      line(4.5, 3, 4.5, 8);
      line(9.5, 3, 9.5, 8);
      // From 180 degrees through the bottom to 360: the lower half, a cup that joins the prongs to
      // the handle.
      p.drawArc(QRectF(4.5, 4, 5, 6), 180 * 16, 180 * 16);
      line(17, 13, 17, 21);
      p.drawRoundedRect(QRectF(14.5, 3, 5, 10), 2.5, 2.5);
      break;
    case Glyph::Cart:
      poly({{2.5, 4}, {5.5, 4}, {8, 15}, {18.5, 15}, {20.5, 7.5}, {6.5, 7.5}});
      dot(QPointF(9, 19), 1.6);
      dot(QPointF(17, 19), 1.6);
      break;
    case Glyph::Refresh:
      // Starts at 30 degrees and runs 290 anticlockwise to 320, which leaves a gap of 70 degrees
      // on the right beside the arrowhead.
      p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 290 * 16);
      poly({{19.5, 4}, {19.5, 9}, {14.5, 9}});
      break;
    case Glyph::Sync:
      // Two half circles chasing each other.
      p.drawArc(QRectF(4.5, 4.5, 15, 15), 20 * 16, 160 * 16);
      // The first arc turned by 180 degrees. Both span 160, which leaves 20 degrees open at each
      // end, and the two arrowheads are likewise each other's image through (12, 12).
      p.drawArc(QRectF(4.5, 4.5, 15, 15), 200 * 16, 160 * 16);
      poly({{3.2, 7.6}, {4.9, 10.6}, {7.9, 8.9}});
      poly({{20.8, 16.4}, {19.1, 13.4}, {16.1, 15.1}});
      break;
    case Glyph::Construction:
      p.drawPolygon(QPolygonF{QPointF(12, 1.9), QPointF(22.8, 21.6), QPointF(1.2, 21.6)});
      line(12, 9.1, 12, 14.9);
      dot(QPointF(12, 18.2), 1.3);
      break;
    case Glyph::SystemUpdate:
      p.drawRoundedRect(QRectF(4.3, 1.2, 15.4, 21.6), 1.9, 1.9);
      line(12, 6, 12, 15.6);
      poly({{8.4, 12}, {12, 15.6}, {15.6, 12}});
      break;
    case Glyph::Lock:
      p.drawRoundedRect(QRectF(4.8, 10.8, 14.4, 10.8), 1.5, 1.5);
      // The upper half of the box ends at its middle, y 2.9 + 7.2 = 10.1. The two short lines
      // below carry the shackle on to the body's edge at 10.8.
      p.drawArc(QRectF(7.7, 2.9, 8.6, 14.4), 0, 180 * 16);
      line(7.7, 10.1, 7.7, 10.8);
      line(16.3, 10.1, 16.3, 10.8);
      break;
    case Glyph::CloudOff:
      p.drawPath(cloudOutline());
      line(2.4, 2.4, 21.6, 21.6);
      break;
    case Glyph::CloudDone:
      p.drawPath(cloudOutline());
      poly({{9, 13}, {11.2, 15.2}, {15.2, 11.2}});
      break;
    case Glyph::Person: person(p, 12, 2.9, 1.0); break;
    case Glyph::PersonAdd:
      person(p, 9.5, 2.9, 0.95);
      line(19.5, 6, 19.5, 12);
      line(16.5, 9, 22.5, 9);
      break;
    case Glyph::People:
      person(p, 8.5, 4, 0.8);
      // Runs 240 degrees from 300 round to 180, leaving the lower left open where the second head
      // is hidden by the first person.
      p.drawArc(QRectF(13.5, 3.5, 6.5, 6.5), 300 * 16, 240 * 16);
      // Only the right-hand part of the shoulders, for the same reason.
      p.drawArc(QRectF(14, 12.5, 8.5, 11), 0, 100 * 16);
      break;
    case Glyph::ManageAccounts:
      person(p, 9.5, 2.9, 0.95);
      p.drawEllipse(QPointF(18.5, 16.5), 2.3, 2.3);
      // Four angles from 0 to 135 degrees, each drawn with its opposite, make the eight teeth.
      // They run from 3.3 to 4.3 units out, clear of the 2.3 ring.
      for (int i = 0; i < 4; ++i) {
        const double a = i * M_PI / 4;
        line(18.5 + 3.3 * std::cos(a), 16.5 + 3.3 * std::sin(a), 18.5 + 4.3 * std::cos(a), 16.5 + 4.3 * std::sin(a));
        line(18.5 - 3.3 * std::cos(a), 16.5 - 3.3 * std::sin(a), 18.5 - 4.3 * std::cos(a), 16.5 - 4.3 * std::sin(a));
      }
      break;
    case Glyph::ActiveBell: {
      QPainterPath bell;
      bell.moveTo(4.8, 17.3);
      bell.lineTo(19.2, 17.3);
      bell.cubicTo(16.8, 14.4, 17.3, 12, 17.3, 10.1);
      bell.cubicTo(17.3, 6, 14.9, 3.8, 12, 3.8);
      bell.cubicTo(9.1, 3.8, 6.7, 6, 6.7, 10.1);
      bell.cubicTo(6.7, 12, 7.2, 14.4, 4.8, 17.3);
      p.save();
      p.setBrush(c);
      p.drawPath(bell);
      p.restore();
      dot(QPointF(12, 19.7), 1.7);
      // The two ringing strokes of an active bell.
      p.drawArc(QRectF(0.5, 4.3, 7.2, 9.6), 110 * 16, 70 * 16);
      // The mirror image of the stroke before it: 0 to 70 degrees here against 110 to 180 there,
      // with the boxes at equal distances from x 12.
      p.drawArc(QRectF(16.3, 4.3, 7.2, 9.6), 0, 70 * 16);
      break;
    }
    case Glyph::Wallet:
      poly({{17, 6.5}, {17, 4}, {5.5, 4}, {3.5, 6.5}});
      p.drawRoundedRect(QRectF(3.5, 6.5, 17, 13.5), 2.5, 2.5);
      p.drawRoundedRect(QRectF(14, 10.5, 6.5, 5.5), 1.5, 1.5);
      dot(QPointF(16.6, 13.25), 1.1);
      break;
    case Glyph::Checklist:
      for (int i = 0; i < 3; ++i) {
        const double y = 6 + i * 6;
        poly({{3.5, y}, {5, y + 1.5}, {8, y - 1.5}});
        line(11, y, 20.5, y);
      }
      break;
    case Glyph::Mail:
      p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
      poly({{3.8, 7}, {12, 13}, {20.2, 7}});
      break;
    case Glyph::Phone:
      p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.2, 2.2);
      line(10.5, 18.3, 13.5, 18.3);
      break;
    case Glyph::Eye:
    case Glyph::EyeOff: {
      QPainterPath eye;
      eye.moveTo(2, 12);
      eye.cubicTo(5, 6.5, 19, 6.5, 22, 12);
      eye.cubicTo(19, 17.5, 5, 17.5, 2, 12);
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      if (g == Glyph::EyeOff) line(4, 4, 20, 20);
      break;
    }
    case Glyph::Logout:
      poly({{10, 4}, {4.5, 4}, {4.5, 20}, {10, 20}});
      line(9.5, 12, 20.5, 12);
      poly({{16.5, 8}, {20.5, 12}, {16.5, 16}});
      break;
    case Glyph::Minus: line(5, 12, 19, 12); break;
    case Glyph::ChevronLeft: poly({{14.5, 6}, {8.5, 12}, {14.5, 18}}); break;
    case Glyph::ChevronRight: poly({{9.5, 6}, {15.5, 12}, {9.5, 18}}); break;
    case Glyph::Calendar:
    case Glyph::DateRange:
    case Glyph::EditCalendar:
      // The frame, header line and two rings are common to the three calendars; only the mark
      // inside depends on the glyph.
      p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
      line(3.5, 9.5, 20.5, 9.5);
      line(8, 3, 8, 6.5);
      line(16, 3, 16, 6.5);
      if (g == Glyph::Calendar) {
        dot(QPointF(8.5, 14), 1.1);
        dot(QPointF(12, 14), 1.1);
        dot(QPointF(15.5, 14), 1.1);
      } else if (g == Glyph::DateRange) {
        line(7.5, 14.5, 16.5, 14.5);
      } else {
        line(10.5, 17.5, 16.5, 11.5);
      }
      break;
    case Glyph::MonthGrid:
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) p.drawRoundedRect(QRectF(4 + col * 6, 4 + r * 6, 4, 4), 1, 1);
      break;
    case Glyph::Sun:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      // Eight rays, 45 degrees apart, from 6.5 to 9 units out, so they stand clear of the disc's
      // edge.
      for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        line(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
      }
      break;
    case Glyph::History:
      // A negative span runs clockwise: from 200 degrees through 310 to 250, leaving a gap of 50
      // degrees at the lower left near the arrowhead.
      p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
      poly({{3, 8.5}, {4.6, 11.8}, {7.8, 10.2}});
      poly({{12, 8}, {12, 12.5}, {15, 14.5}});
      break;
    case Glyph::Timeline:
      poly({{3.5, 17}, {9, 11.5}, {14, 14.5}, {20.5, 7}});
      dot(QPointF(9, 11.5), 1.6);
      dot(QPointF(14, 14.5), 1.6);
      break;
    case Glyph::Infinity: {
      QPainterPath path;
      // Both loops leave from the centre and come back to it, so the path crosses itself there.
      path.moveTo(12, 12);
      path.cubicTo(15, 7, 21, 8, 21, 12);
      path.cubicTo(21, 16, 15, 17, 12, 12);
      path.cubicTo(9, 7, 3, 8, 3, 12);
      path.cubicTo(3, 16, 9, 17, 12, 12);
      p.drawPath(path);
      break;
    }
    case Glyph::Sparkles: {
      // The parameter c is the star's centre and hides the colour c inside this lambda. With the
      // centre as control point the four sides bend inwards, which makes the points sharp.
      const auto star = [&](QPointF c, double r) {
        QPainterPath s;
        s.moveTo(c.x(), c.y() - r);
        s.quadTo(c, QPointF(c.x() + r, c.y()));
        s.quadTo(c, QPointF(c.x(), c.y() + r));
        s.quadTo(c, QPointF(c.x() - r, c.y()));
        s.quadTo(c, QPointF(c.x(), c.y() - r));
        p.drawPath(s);
      };
      star(QPointF(10, 13), 7);
      star(QPointF(18, 6), 3);
      break;
    }
    case Glyph::Bolt:
      p.save();
      p.setBrush(c);
      p.drawPolygon(
          QPolygonF(QList<QPointF>{{13.5, 3}, {6, 13.5}, {11.5, 13.5}, {10.5, 21}, {18, 10.5}, {12.5, 10.5}}));
      p.restore();
      break;
    case Glyph::Crop:
      poly({{7, 3}, {7, 17}, {21, 17}});
      poly({{3, 7}, {17, 7}, {17, 21}});
      break;
    case Glyph::RotateLeft:
    case Glyph::RotateRight: {
      p.save();
      if (g == Glyph::RotateRight) {
        // The two calls together turn x into 24 - x, so the right turn is the left one mirrored: x
        // 5 lands on 19. The translation must come first, or the glyph would land outside the
        // grid.
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      p.drawArc(QRectF(5, 5, 15, 15), 90 * 16, 250 * 16);
      poly({{8, 3.5}, {12.5, 5}, {9, 8.5}});
      p.restore();
      break;
    }
    case Glyph::ZoomIn:
    case Glyph::ZoomOut:
      p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
      line(15.3, 15.3, 20.5, 20.5);
      line(7.5, 10.5, 13.5, 10.5);
      if (g == Glyph::ZoomIn) line(10.5, 7.5, 10.5, 13.5);
      break;
    case Glyph::PhotoLibrary:
      p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
      poly({{3, 7}, {3, 21}, {17, 21}});
      poly({{9, 14.5}, {12.5, 10.5}, {15, 13}, {16.5, 11.5}, {19, 14.5}});
      break;
    case Glyph::AlignLeft:
    case Glyph::AlignCenter:
    case Glyph::AlignRight: {
      const double x = g == Glyph::AlignLeft ? 4 : g == Glyph::AlignRight ? 20 : 12;
      line(x, 3.5, x, 20.5);
      const double w1 = 11, w2 = 7;
      const auto bar = [&](double y, double w) {
        // Keeps the bars 2.5 units from the guide line, or centres them on it. For the 7 wide bar,
        // left is 6.5 with AlignLeft, 10.5 with AlignRight and 8.5 with AlignCenter.
        const double left = g == Glyph::AlignLeft ? x + 2.5 : g == Glyph::AlignRight ? x - 2.5 - w : x - w / 2;
        p.drawRoundedRect(QRectF(left, y, w, 4), 1, 1);
      };
      bar(6, w1);
      bar(14, w2);
      break;
    }
    case Glyph::AlignTop:
    case Glyph::AlignMiddle:
    case Glyph::AlignBottom: {
      const double y = g == Glyph::AlignTop ? 4 : g == Glyph::AlignBottom ? 20 : 12;
      line(3.5, y, 20.5, y);
      const auto bar = [&](double x, double h) {
        // The same sum as for the upright guide with the axes exchanged: the bar of height 7
        // starts at 6.5, 10.5 or 8.5 for top, bottom and middle.
        const double top = g == Glyph::AlignTop ? y + 2.5 : g == Glyph::AlignBottom ? y - 2.5 - h : y - h / 2;
        p.drawRoundedRect(QRectF(x, top, 4, h), 1, 1);
      };
      bar(6, 11);
      bar(14, 7);
      break;
    }
    case Glyph::Print:
      poly({{7, 9}, {7, 3.5}, {17, 3.5}, {17, 9}});
      p.drawRoundedRect(QRectF(3.5, 9, 17, 8), 2, 2);
      p.drawRect(QRectF(7, 14, 10, 6.5));
      dot(QPointF(17.3, 11.8), 0.9);
      break;
    case Glyph::Inbox:
      poly({{3.5, 13}, {6.5, 4.5}, {17.5, 4.5}, {20.5, 13}});
      p.drawRoundedRect(QRectF(3.5, 13, 17, 7), 2, 2);
      poly({{3.5, 13}, {8.5, 13}, {9.5, 15.5}, {14.5, 15.5}, {15.5, 13}, {20.5, 13}});
      break;
    case Glyph::Undo:
      // A reply arrow: back to the left, then curving down to the right.
      poly({{9, 5}, {4, 10}, {9, 15}});
      // A quarter turn clockwise from the top of the circle at (12, 10) to its right side at (20,
      // 18); the line below joins its start to the arrowhead.
      p.drawArc(QRectF(4, 10, 16, 16), 90 * 16, -90 * 16);
      line(4, 10, 12, 10);
      break;
  }
}

// An icon engine that stores a glyph and a colour and no picture, so the icon stays sharp at any
// requested size.
class GlyphEngine final : public QIconEngine {
 public:
  GlyphEngine(Glyph g, QColor color) : glyph_(g), color_(color) {}
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Only Disabled changes the look, to a fixed slate; the other modes and both states paint in
    // the icon's own colour.
    paintGlyph(*p, rect, glyph_, mode == QIcon::Disabled ? QColor::fromRgba(ui::scale::kSlate400) : color_);
  }
  // QIcon clones the engine when a shared icon is about to be changed, so the copy must paint
  // exactly the same.
  QIconEngine* clone() const override { return new GlyphEngine(glyph_, color_); }
  // Buttons ask for their icon's picture on every repaint: kept, so a glyph
  // is drawn once per size and colour.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // Holds whatever changes the picture. The state is left out because paint() ignores it; if
    // paint() ever uses it, it has to join the key or wrong pictures come back.
    const QString key = QStringLiteral("qv-glyph|%1|%2|%3|%4x%5")
                            .arg(int(glyph_))
                            .arg(color_.rgba())
                            .arg(int(mode))
                            .arg(size.width())
                            .arg(size.height());
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = QPixmap(size);
    // A new QPixmap's contents are undefined, so it has to be cleared before a glyph with
    // transparent parts is drawn.
    pm.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is shared with the cache and the
      // caller.
      QPainter p(&pm);
      paint(&p, QRect(QPoint(0, 0), size), mode, state);
    }
    // The cache may refuse or later drop the picture; the caller still gets pm, and the glyph is
    // simply drawn again next time.
    QPixmapCache::insert(key, pm);
    return pm;
  }
  // Read by paintTintedIcon() through QIcon::name(). It must keep the "qv-glyph|" prefix and tell
  // apart icons that look different, as it becomes part of that cache's key.
  QString iconName() override { return QStringLiteral("qv-glyph|%1|%2").arg(int(glyph_)).arg(color_.rgba()); }

 private:
  Glyph glyph_;
  QColor color_;
};

}  // namespace

// The QIcon takes ownership of the engine.
QIcon glyphIcon(Glyph glyph, const QColor& color) { return QIcon(new GlyphEngine(glyph, color)); }

// Glyphs other than Check go straight onto p, with its state restored afterwards. Width and height
// are scaled separately, so a box that isn't square stretches the glyph.
void paintGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color) {
  // An empty box would make the scale zero, and the layer further down would have no pixels.
  if (box.isEmpty()) return;
  if (glyph != Glyph::Check) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved first and scaled second, so the offset isn't scaled: in a 48 by 48 box at (10, 10) the
    // grid's centre lands on (34, 34).
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    drawGlyph(p, glyph, color);
    p.restore();
    return;
  }
  // A cut-out is drawn on its own layer so that it only affects the glyph.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Rounded up so that no part is cut off: 18 units at a ratio of 1.25 need 22.5 pixels and get
  // 23.
  const QSize px(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
  QImage layer(px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    // Uses the rounded pixel size, so the grid fills the whole layer.
    lp.scale(px.width() / 24.0, px.height() / 24.0);
    drawGlyph(lp, glyph, color);
  }
  // Set only after drawing: a painter opened on an image with a ratio scales by it as well, and
  // the glyph would come out too large.
  layer.setDevicePixelRatio(dpr);
  p.drawImage(box.topLeft(), layer);
}

// Uses the icon only as a stencil: its alpha stays and its own colours are replaced by the one
// given.
void paintTintedIcon(QPainter& p, const QRectF& box, const QIcon& icon, const QColor& color) {
  if (icon.isNull()) return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize px(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
  // Also guards the paint below, as a QImage of no size is null and can't be painted on.
  if (px.isEmpty()) return;
  // Our glyphs are known by name: their tinted pictures are kept per size
  // and colour (a tile or a chip repaints its marks on every frame).
  const QString name = icon.name();
  // The ratio is part of the key because a kept image carries it: 40 pixels may stand for 20 units
  // at ratio 2 or 40 at ratio 1. Other icons get an empty key and are drawn afresh each time,
  // since their name needn't describe their picture.
  const QString key =
      name.startsWith(QLatin1String("qv-glyph|"))
          ? QStringLiteral("%1|%2|%3x%4|%5").arg(name).arg(color.rgba()).arg(px.width()).arg(px.height()).arg(dpr)
          : QString();
  // One cache per thread, so no lock is needed. The limit is in bytes, matching the cost given on
  // insert: a 48 by 48 picture costs 9216, so about 227 of them fit.
  thread_local QCache<QString, QImage> tinted(2 * 1024 * 1024);
  // The cache owns the image and may delete it on a later insert, so the pointer is used at once
  // and not kept.
  if (const QImage* kept = key.isEmpty() ? nullptr : tinted.object(key)) {
    p.drawImage(box.topLeft(), *kept);
    return;
  }
  QImage layer(px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    icon.paint(&lp, QRect(QPoint(0, 0), px));
    // SourceIn keeps the fill only where the icon has already painted and weakens it by the icon's
    // alpha, so soft edges stay soft. The icon must therefore be painted first.
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(layer.rect(), color);
  }
  layer.setDevicePixelRatio(dpr);
  p.drawImage(box.topLeft(), layer);
  // The cache takes ownership of the new QImage, which shares its pixels with layer instead of
  // copying them, and drops older entries when the limit is passed.
  if (!key.isEmpty()) tinted.insert(key, new QImage(layer), layer.sizeInBytes());
}

Glyph glyphNamed(const QString& name) {
  // Built once, on the first call. The keys must be in lower case without outer spaces, because
  // the lookup normalises the name that way. Several names share a glyph, and not always the one
  // of the same name: "check" gives CheckCircle and "print" gives Receipt.
  static const QHash<QString, Glyph> names = {
      {QStringLiteral("check_circle"), Glyph::CheckCircle},
      {QStringLiteral("sun"), Glyph::Sun},
      {QStringLiteral("history"), Glyph::History},
      {QStringLiteral("date_range"), Glyph::DateRange},
      {QStringLiteral("calendar_week"), Glyph::Calendar},
      {QStringLiteral("calendar_month"), Glyph::MonthGrid},
      {QStringLiteral("calendar_today"), Glyph::Calendar},
      {QStringLiteral("timeline"), Glyph::Timeline},
      {QStringLiteral("infinity"), Glyph::Infinity},
      {QStringLiteral("sparkles"), Glyph::Sparkles},
      {QStringLiteral("edit_calendar"), Glyph::EditCalendar},
      {QStringLiteral("check"), Glyph::CheckCircle},
      {QStringLiteral("success"), Glyph::CheckCircle},
      {QStringLiteral("error_outline"), Glyph::Exclamation},
      {QStringLiteral("error"), Glyph::Exclamation},
      {QStringLiteral("warning"), Glyph::Exclamation},
      {QStringLiteral("info"), Glyph::Info},
      {QStringLiteral("restaurant"), Glyph::Restaurant},
      {QStringLiteral("restaurant_menu"), Glyph::Restaurant},
      {QStringLiteral("table"), Glyph::Table},
      {QStringLiteral("table_restaurant"), Glyph::Table},
      {QStringLiteral("receipt"), Glyph::Receipt},
      {QStringLiteral("print"), Glyph::Receipt},
      {QStringLiteral("cart"), Glyph::Cart},
      {QStringLiteral("shopping_cart"), Glyph::Cart},
      {QStringLiteral("qr"), Glyph::Qr},
      {QStringLiteral("qr_code"), Glyph::Qr},
      {QStringLiteral("barcode"), Glyph::Barcode},
      {QStringLiteral("hourglass"), Glyph::Hourglass},
      {QStringLiteral("copy"), Glyph::Copy},
      {QStringLiteral("notifications_active"), Glyph::ActiveBell},
  };
  // " Warning " is found as "warning"; an empty or unknown name gives Info, so a caller always has
  // something to draw.
  return names.value(name.trimmed().toLower(), Glyph::Info);
}

}  // namespace qv::ui
