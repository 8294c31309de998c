// The rectangular crop dialog: the picture moves, zooms (1 to 5) and turns in
// quarter turns behind a fixed frame of the given aspect ratio in the middle
// of a canvas; "ใช้รูปนี้" gives the framed part as a PNG rendered at three
// times the logical size (840 x 840 for a 1:1 frame of 280).
//
//   std::optional<QByteArray> png = co_await showAppCropDialog(context, bytes, title, subtitle, 1.0);
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/crop_geometry.h"

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace qv::ui {

class ProgressRing;

// The dimming outside the frame, the thirds grid and the corner marks.
class CropMaskOverlayPainter {
 public:
  explicit CropMaskOverlayPainter(const QRectF& cropRect) : cropRect_(cropRect) {}
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const CropMaskOverlayPainter& previous) const { return previous.cropRect_ != cropRect_; }
  QRectF cropRect() const { return cropRect_; }

 private:
  QRectF cropRect_;
};

class AppCropDialog : public QWidget {
  Q_OBJECT
 public:
  AppCropDialog(QByteArray imageBytes, double aspectRatio, QString title, QString subtitle, QWidget* parent = nullptr);
  ~AppCropDialog() override;

  // Geometry from the window's logical size.
  double getCanvasWidth() const;
  double getCanvasHeight() const;
  double getCropSize() const;
  QRectF getCropRect() const;

  // State.
  crop::Placement transform() const { return transform_; }
  double zoom() const { return zoom_; }
  int quarterTurns() const { return quarterTurns_; }
  bool busy() const { return busy_; }
  std::optional<QSizeF> imageSize() const { return imageSize_; }
  QString position() const { return position_; }
  bool positionRowShown() const;
  // The picture's shown box (before the transform's scale) for the turns.
  QSizeF shownSize() const;

  // Actions.
  void applyInitialTransform(const QString& position = QStringLiteral("center"));
  void alignTo(const QString& position);
  void onSliderChanged(double zoom);
  void rotateLeft();
  void rotateRight();
  void reset();
  QCoro::Task<> cropAndSave();
  // Gestures on the canvas: a drag or pinch starts, moves the picture by
  // delta, or scales it by factor about a canvas point.
  void gestureStarted();
  void panBy(const QPointF& delta);
  void scaleAbout(double factor, const QPointF& at);

  // The canvas area (white ground and picture, clipped to the canvas) drawn
  // at a pixel ratio; what the crop is cut from.
  QImage renderCanvasArea(double ratio) const;
  void paintCanvasArea(QPainter& p) const;
  QWidget* canvas() const;

 signals:
  void stateChanged();

 private:
  void build();
  void refresh();
  void setTransform(const crop::Placement& t);
  crop::Placement clampedToBoundary(crop::Placement t) const;
  QSizeF windowSize() const;
  QCoro::Task<> loadImageDimensions();

  QByteArray bytes_;
  double aspect_;
  QString title_;
  QString subtitle_;
  QImage picture_;
  std::optional<QSizeF> imageSize_;
  crop::Placement transform_;
  double zoom_ = 1.0;
  int quarterTurns_ = 0;
  bool busy_ = false;
  QString position_ = QStringLiteral("center");

  class Canvas;
  Canvas* canvas_ = nullptr;
  QWidget* positionRow_ = nullptr;
  QList<QPushButton*> chips_;
  QSlider* slider_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QStackedWidget* confirmStack_ = nullptr;
};

// Opens the dialog over the context's window (a tap beside it does not close
// it) and resolves with the PNG, or none when closed without a crop.
QCoro::Task<std::optional<QByteArray>> showAppCropDialog(QWidget* context, QByteArray imageBytes, QString title,
                                                         QString subtitle, double aspectRatio);

}  // namespace qv::ui
