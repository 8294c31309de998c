// The arithmetic of the two crop dialogs (ui/widgets/app_crop_dialog.h and
// ui/widgets/avatar_crop_dialog.h): canvas and frame sizes from the window,
// how the picture covers or fits its box, its placement (a uniform scale and
// a translation) for the alignment chips and the zoom, and the output size.
// All values are logical pixels.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace qv::ui::crop {

// The picture's placement on the canvas: its shown box's top-left corner
// at translation, scaled by scale.
struct Placement {
  double scale = 1.0;
  QPointF translation;
  bool operator==(const Placement&) const = default;
};

// Rendering factor of the crop output (three times the logical size).
inline constexpr double kOutputRatio = 3.0;

double canvasWidth(const QSizeF& window);
double canvasHeight(const QSizeF& window);
double cropSize(const QSizeF& window);
// Centred on the canvas; width = crop size, height = crop size / aspect.
QRectF cropRect(const QSizeF& window, double aspectRatio);

// The picture's size after the quarter turns (odd turns swap the sides).
QSizeF turnedSize(const QSizeF& image, int quarterTurns);
// Turned width / height, 1 when either is not above 0.
double pictureAspect(const QSizeF& image, int quarterTurns);
// The box the picture fills so that it covers the frame exactly in one
// dimension and overhangs it in the other.
QSizeF coverSize(double pictureAspect, const QRectF& frame);
// The placement for an alignment chip ("left", "right", "top", "bottom",
// anything else centres), at scale 1.
Placement initialPlacement(double pictureAspect, const QRectF& frame, const QString& position);
// Zoom to v (clamped to 1 ... 5) keeping the picture point under centre
// there; unchanged when the current scale is not above 0.
Placement zoomTo(const Placement& current, double v, const QPointF& centre);
// The output image size for a crop rectangle: each side times 3, rounded
// half away from zero.
QSize outputSize(const QRectF& crop);

// Avatar: the turned picture shown whole in the square of side view, at
// one logical pixel per picture pixel when it fits, else scaled down.
QSizeF avatarShownSize(const QSizeF& image, int quarterTurns, double view = 300);
// Avatar zoom: rescales the placement to scale v in content coordinates,
// the translation unchanged; unchanged when the scale is 0.
Placement avatarZoomTo(const Placement& current, double v);

}  // namespace qv::ui::crop
