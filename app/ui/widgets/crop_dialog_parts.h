// Pieces the two crop dialogs share: their header, tool and action buttons,
// the picture's drag and wheel surface, the turned picture's drawing and PNG
// encoding.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/app_icons.h"

class QHBoxLayout;
class QPainter;
class QRectF;
class QStackedWidget;

namespace qv::ui {

class ProgressRing;

namespace cropparts {

// Zoom slider units per 1x.
inline constexpr int kSliderSteps = 100;

// Icon in a small rounded square, bold title over a grey subtitle, and a
// round close button that closes dialog with no answer.
QWidget* header(QWidget* dialog, Glyph icon, const QColor& iconGround, const QColor& iconColour, const QString& title,
                const QString& subtitle);
// An icon over a label, for the tool rows.
QPushButton* toolButton(Glyph icon, const QString& label);
// "หมุนซ้าย", "หมุนขวา" and "รีเซ็ต" in a row; the buttons are named
// <prefix>_rotate_left, <prefix>_rotate_right and <prefix>_reset.
QHBoxLayout* toolRow(QObject* owner, const QString& prefix, std::function<void()> rotateLeft,
                     std::function<void()> rotateRight, std::function<void()> reset);
QPushButton* iconButton(Glyph icon, const QString& tooltip);
// "ยกเลิก" (outlined), which closes dialog with no answer, and the filled
// confirm button with its check, which runs confirm; while busy the confirm
// button gives way to a progress ring.
struct ActionRow {
  QWidget* row = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* confirm = nullptr;
  QStackedWidget* confirmStack = nullptr;
  void setBusy(bool busy);
};
ActionRow actionRow(const QColor& fill, QWidget* dialog, std::function<void()> confirm);

// The zoom slider, named name: kSliderSteps units per 1x, from 1x to
// maxZoom; a move reports the zoom it stands for.
QSlider* zoomSlider(QObject* owner, const QString& name, int maxZoom, std::function<void(double zoom)> moved);
// Shows zoom (held to the slider's range) without reporting a move.
void showZoom(QSlider* slider, double zoom);

// The surface the picture is moved on: a left-button drag pans it by the
// pointer's moves, a wheel notch zooms it by 10 % about the pointer; an open
// hand at rest, a closed one while dragging. Nothing starts while `ready`
// says no (a picture still being read).
class PanZoomSurface : public QWidget {
 public:
  struct Moves {
    std::function<bool()> ready;    // none: always ready
    std::function<void()> started;  // before a drag or a zoom; may be none
    std::function<void(const QPointF& delta)> pan;
    std::function<void(double factor, const QPointF& at)> zoom;
  };
  PanZoomSurface(Moves moves, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  bool ready() const { return !moves_.ready || moves_.ready(); }
  void start() {
    if (moves_.started) moves_.started();
  }
  Moves moves_;
  QPointF last_;
  bool dragging_ = false;
};

// Readies a surface's painter: antialiased, clipped to the frame's rounded
// corners.
void clipToFrame(QPainter& p, const QRect& frame);
// Draws the picture turned clockwise by quarterTurns so that it fills box.
void drawTurned(QPainter& p, const QImage& picture, int quarterTurns, const QRectF& box);
// PNG bytes of the image; empty when encoding fails.
QByteArray encodePng(const QImage& image);
// A transparent picture of the logical size at the pixel ratio, painted by
// the caller; null when it cannot be made.
QImage renderAtRatio(QSizeF logical, double ratio, const std::function<void(QPainter&)>& paint);

}  // namespace cropparts
}  // namespace qv::ui
