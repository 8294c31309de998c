// The profile picture's crop dialog: the picture, shown whole in a 300 x 300
// square under a round guide, moves, zooms and turns in quarter turns; the
// result is the whole square as a 900 x 900 PNG, transparent where the
// picture does not reach (the circle is a guide only).
//
//   std::optional<QByteArray> png = co_await showAvatarCropDialog(context, bytes);
#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/crop_geometry.h"

class QSlider;
class QPushButton;
class QStackedWidget;

namespace qv::ui {

// The dimming outside the circle, its ring and the thirds grid inside it.
class CropOverlayPainter {
 public:
  static constexpr double kInset = 10;  // radius = width / 2 - 10
  void paint(QPainter& p, const QSizeF& size) const;
};

class AvatarCropDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kView = 300;
  static constexpr int kOutput = 900;

  explicit AvatarCropDialog(QByteArray imageBytes, QWidget* parent = nullptr);

  crop::Placement transform() const { return transform_; }
  double zoom() const { return zoom_; }
  int quarterTurns() const { return quarterTurns_; }
  bool busy() const { return busy_; }
  bool pictureDecoded() const { return !picture_.isNull(); }

  void onSliderChanged(double zoom);
  void rotateLeft();
  void rotateRight();
  void reset();
  QCoro::Task<> cropAndSave();
  // Gestures on the view.
  void panBy(const QPointF& delta);
  void scaleAbout(double factor, const QPointF& at);

  // The view's content (the turned picture in the square, transparent
  // around it), as the crop takes it, at a pixel ratio.
  QImage renderView(double ratio) const;
  void paintView(QPainter& p) const;
  QWidget* view() const;

 signals:
  void stateChanged();

 private:
  void refresh();
  void setTransform(const crop::Placement& t);

  QImage picture_;
  crop::Placement transform_;
  double zoom_ = 1.0;
  int quarterTurns_ = 0;
  bool busy_ = false;

  class View;
  View* view_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QStackedWidget* confirmStack_ = nullptr;
};

QCoro::Task<std::optional<QByteArray>> showAvatarCropDialog(QWidget* context, QByteArray imageBytes);

}  // namespace qv::ui
