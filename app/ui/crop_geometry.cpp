/*
 * Pure functions that turn a window size and a picture size into the canvas, the crop frame and
 * the picture's placement. The frame comes from the canvas, the covering size from the frame, and
 * the first placement from both; zooming then maps one placement to the next. No state is kept, so
 * callers hold the current Placement.
 */
#include "ui/crop_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv::ui::crop {

double canvasWidth(const QSizeF& window) { return std::clamp(window.width() - 64, 280.0, 390.0); }

double canvasHeight(const QSizeF& window) {
  if (window.height() < 700) return 290;
  if (window.height() < 800) return 330;
  return 360;
}

// The canvas limits keep the result within 248 to 280: a 360x640 window has a 296x290 canvas and
// so a crop of 258.
double cropSize(const QSizeF& window) {
  return std::clamp(std::min(canvasWidth(window), canvasHeight(window)) - 32, 220.0, 280.0);
}

QRectF cropRect(const QSizeF& window, double aspectRatio) {
  const double w = cropSize(window);
  const double h = aspectRatio > 0 ? w / aspectRatio : w;
  const QPointF c(canvasWidth(window) / 2, canvasHeight(window) / 2);
  return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}

// Negative turns work too: -1 % 2 is -1, which counts as odd.
QSizeF turnedSize(const QSizeF& image, int quarterTurns) {
  return quarterTurns % 2 ? QSizeF(image.height(), image.width()) : image;
}

double pictureAspect(const QSizeF& image, int quarterTurns) {
  const QSizeF t = turnedSize(image, quarterTurns);
  return t.width() > 0 && t.height() > 0 ? t.width() / t.height() : 1.0;
}

// The aspect and the frame's sides must be above 0, as they are divisors. In a 280x140 frame,
// aspect 3 gives 420x140 and aspect 1 gives 280x280.
QSizeF coverSize(double aspect, const QRectF& frame) {
  const double frameAspect = frame.width() / frame.height();
  if (aspect >= frameAspect) return QSizeF(frame.height() * aspect, frame.height());
  return QSizeF(frame.width(), frame.width() / aspect);
}

// Only the overhanging axis can move, so "top" on a wide picture just centres it. For a 420 wide
// picture in a 280 wide frame at x = 0, left is 0 for "left", -70 centred and -140 for "right".
Placement initialPlacement(double aspect, const QRectF& frame, const QString& position) {
  const QSizeF shown = coverSize(aspect, frame);
  double left = frame.left();
  double top = frame.top();
  const double frameAspect = frame.width() / frame.height();
  if (aspect >= frameAspect) {
    if (position == QLatin1String("right"))
      left = frame.right() - shown.width();
    else if (position != QLatin1String("left"))
      left = frame.left() + (frame.width() - shown.width()) / 2;
  } else {
    if (position == QLatin1String("bottom"))
      top = frame.bottom() - shown.height();
    else if (position != QLatin1String("top"))
      top = frame.top() + (frame.height() - shown.height()) / 2;
  }
  return {1.0, QPointF(left, top)};
}

Placement zoomTo(const Placement& current, double v, const QPointF& c) {
  v = std::clamp(v, 1.0, 5.0);
  const double s = current.scale;
  // Written as a negation so that NaN is caught along with zero and negatives.
  if (!(s > 0)) return current;
  const QPointF t = current.translation;
  return {v, QPointF(c.x() - (c.x() - t.x()) / s * v, c.y() - (c.y() - t.y()) / s * v)};
}

QSize outputSize(const QRectF& crop) {
  return QSize(int(std::round(crop.width() * kOutputRatio)), int(std::round(crop.height() * kOutputRatio)));
}

QSizeF avatarShownSize(const QSizeF& image, int quarterTurns, double view) {
  const QSizeF t = turnedSize(image, quarterTurns);
  if (t.width() <= 0 || t.height() <= 0) return QSizeF(0, 0);
  if (t.width() <= view && t.height() <= view) return t;
  return t.scaled(QSizeF(view, view), Qt::KeepAspectRatio);
}

// Unlike zoomTo, v is not clamped here; the caller sets the limits.
Placement avatarZoomTo(const Placement& current, double v) {
  if (current.scale == 0) return current;
  return {v, current.translation};
}

}  // namespace qv::ui::crop
