// The receipt paper's outline, drawn the same wherever a slip is shown as
// paper (the completed receipt and the receipt settings' preview): zig-zag
// torn edges with teeth pointing out, a thin border in front of the content
// and a soft two-part shadow behind it that lifts with the paper.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace qv {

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

// What the shadows kept for the papers drawn last hold, in bytes (the four
// last sizes and lifts; they go when the window rests).
qsizetype receiptShadowCacheBytes();

// An image of the path filled black and blurred (normal blur of sigma),
// with its offset from the path's coordinates.
struct BlurredShape {
  QImage image;
  QPointF offset;
};
BlurredShape blurredShape(const QPainterPath& path, double sigma);

}  // namespace qv
