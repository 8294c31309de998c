// The receipt paper of the completed receipt dialog: its zig-zag outline,
// border and soft shadow, the animated arrow that teaches pull-to-print, the
// clip of the preview area, and the preview area itself, which draws the
// paper with the state's transform and turns long presses on the paper into
// the pull gesture.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace qv {

class CompletedReceiptDialogState;
class Timer;

class ZigZagClipper {
 public:
  static constexpr double kToothDepth = 3.5;
  static constexpr double kToothWidth = 7;
  // Teeth pointing outward on the top and bottom edges, n = floor(W / 7)
  // (1 to 1000) of them each.
  static QPainterPath createZigZagPath(const QSizeF& size);
  QPainterPath getClip(const QSizeF& size) const { return createZigZagPath(size); }
  bool shouldReclip(const ZigZagClipper&) const { return false; }
};

class ZigZagReceiptBorderPainter {
 public:
  void paint(QPainter& canvas, const QSizeF& size) const;
  bool shouldRepaint(const ZigZagReceiptBorderPainter&) const { return false; }
};

class ZigZagReceiptShadowPainter {
 public:
  explicit ZigZagReceiptShadowPainter(double lift) : lift(lift) {}
  void paint(QPainter& canvas, const QSizeF& size) const;
  bool shouldRepaint(const ZigZagReceiptShadowPainter& old) const { return old.lift != lift; }
  double lift;
};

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

// An image of the path filled black and blurred (normal blur of sigma),
// with its offset from the path's coordinates.
struct BlurredShape {
  QImage image;
  QPointF offset;
};
BlurredShape blurredShape(const QPainterPath& path, double sigma);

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
