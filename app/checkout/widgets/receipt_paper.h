// The receipt paper of the completed receipt dialog: the animated arrow that
// teaches pull-to-print, the clip of the preview area, and the preview area
// itself, which draws the paper (the shared zig-zag outline, border and
// shadow of printing/zig_zag_clipper.h) with the state's transform and turns
// long presses on the paper into the pull gesture.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "printing/zig_zag_clipper.h"

class QPainter;

namespace qv {

class CompletedReceiptDialogState;
class Timer;

class LivingArrowPainter {
 public:
  explicit LivingArrowPainter(double phase) : phase(phase) {}
  void paint(QPainter& canvas, const QSizeF& size) const;
  bool shouldRepaint(const LivingArrowPainter& old) const { return old.phase != phase; }
  // The shaft outline for a box width (the wave and taper of the phase).
  QPainterPath shaftPath(double width) const;
  // How far the shaft's centre line strays from the middle at its widest.
  double maxWave(double width) const;
  double phase;
};

class ReceiptScrollClipper {
 public:
  QRectF getClip(const QSizeF& size) const { return QRectF(0, -1200, size.width(), size.height() + 1200); }
  bool shouldReclip(const ReceiptScrollClipper&) const { return false; }
};

// The preview area with the paper. It reaches up under the dialog's header
// (headerHeight) so that a lifted paper passes beneath it.
class ReceiptPreviewArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kLongPressMs = 500;
  static constexpr double kTouchSlop = 8;

  ReceiptPreviewArea(CompletedReceiptDialogState* state, QWidget* parent = nullptr);
  void setHeaderHeight(int h);
  void setPaperWidth(double w);
  double paperWidth() const { return paperWidth_; }
  // The paper's rectangle before its transform, in this widget.
  QRectF paperRect() const;
  double paperHeight() const;
  double scrollOffset() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void paintPaper(QPainter& p, const QRectF& paper);
  void paintArrowCue(QPainter& p, const QRectF& paper);
  void clampScroll();

  QPointer<CompletedReceiptDialogState> state_;
  int headerHeight_ = 0;
  double paperWidth_ = 300;
  double scroll_ = 0;
  Timer* longPress_ = nullptr;
  bool pressed_ = false;
  bool longPressing_ = false;
  QPointF pressGlobal_;
  double lastGlobalY_ = 0;
};

}  // namespace qv
