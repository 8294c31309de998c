// The soft shadow under cards, chips, banners and buttons: a stack of
// widening, fading rounded outlines, darkest next to the box.
#pragma once

#include <QColor>
#include <QRectF>
#include <QtGlobal>

class QPainter;

namespace qv::ui {

struct SoftShadow {
  // Colour of the layer next to the box; the outer layers fade linearly
  // from it to a layers-th of its alpha.
  QColor color;
  int layers = 6;
  // How far each layer reaches beyond the one inside it, on every side.
  double spread = 1;
  // How far the whole shadow lies below the box, and how much further down
  // each layer sits than the one inside it.
  double offsetY = 3;
  double dropPerLayer = 0;
  // Whether the corner radius grows with the layers (false: every layer has
  // the box's radius).
  bool growRadius = true;

  // A shadow that reaches blur beyond the box (half of it on each side),
  // with color's alpha spread over its layers, offsetY below the box.
  static SoftShadow blurred(const QColor& color, double blur, double offsetY);
};

// Paints the shadow of a rounded box of the radius; the box itself is not
// drawn. The painter's pen and brush are left as they were.
void paintSoftShadow(QPainter& p, const QRectF& box, double radius, const SoftShadow& shadow);

// What this thread's copied shadows hold, in bytes (at most 8 MiB; the UI
// thread's go when the window rests).
qsizetype softShadowCacheBytes();

// A card that grows or shrinks in place (hover, press): smooth drawing, and
// the painter scaled by scale about the box's centre. The caller saves and
// restores the painter.
void scaleAboutCentre(QPainter& p, const QRectF& box, double scale);

}  // namespace qv::ui
