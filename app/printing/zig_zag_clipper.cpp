#include "printing/zig_zag_clipper.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "printing/printing_palette.h"

namespace qv {

namespace {

// Three box blurs of the alpha channel approximate a Gaussian of sigma.
void blurAlpha(QImage& img, double sigma) {
  if (sigma <= 0.1) return;
  const int w = img.width(), h = img.height();
  const int r = std::max(1, int(std::lround(sigma * 0.93)));  // three passes of radius r ~ sigma
  std::vector<int> line(std::max(w, h));
  auto pass = [&](bool horizontal) {
    const int len = horizontal ? w : h, count = horizontal ? h : w;
    for (int k = 0; k < count; ++k) {
      auto at = [&](int i) -> uchar& { return horizontal ? img.scanLine(k)[i * 4 + 3] : img.scanLine(i)[k * 4 + 3]; };
      for (int i = 0; i < len; ++i) line[i] = at(i);
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? line[i] : 0;
      for (int i = 0; i < len; ++i) {
        at(i) = uchar(sum / (2 * r + 1));
        const int out = i - r, in = i + r + 1;
        sum += (in < len ? line[in] : 0) - (out >= 0 ? line[out] : 0);
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
}

}  // namespace

BlurredShape blurredShape(const QPainterPath& path, double sigma) {
  const int pad = int(std::ceil(sigma * 3)) + 2;
  const QRectF box = path.boundingRect().adjusted(-pad, -pad, pad, pad);
  QImage img(box.size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-box.topLeft());
    p.fillPath(path, Qt::black);
  }
  blurAlpha(img, sigma);
  return {img.convertToFormat(QImage::Format_ARGB32_Premultiplied), box.topLeft()};
}

// ------------------------------------------------------------------ outline

QPainterPath ZigZagClipper::createZigZagPath(const QSizeF& size) {
  const double W = size.width(), H = size.height(), d = kToothDepth;
  const int n = std::clamp(int(std::floor(W / kToothWidth)), 1, 1000);
  const double w = W / n;
  QPainterPath path;
  path.moveTo(0, d);
  for (int i = 0; i < n; ++i) {
    path.lineTo(i * w + w / 2, 0);
    path.lineTo((i + 1) * w, d);
  }
  path.lineTo(W, H - d);
  for (int i = n; i >= 1; --i) {
    path.lineTo(i * w - w / 2, H);
    path.lineTo((i - 1) * w, H - d);
  }
  path.lineTo(0, d);
  path.closeSubpath();
  return path;
}

void ZigZagReceiptBorderPainter::paint(QPainter& canvas, const QSizeF& size) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(QPen(QColor::fromRgba(printing_palette::kPaperEdge), 1.0));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(ZigZagClipper::createZigZagPath(size));
  canvas.restore();
}

void ZigZagReceiptShadowPainter::paint(QPainter& canvas, const QSizeF& size) const {
  const QPainterPath outline = ZigZagClipper::createZigZagPath(size);
  const double L = std::clamp(lift, 0.0, 1.0);
  const BlurredShape wide = blurredShape(outline.translated(0, 4 + 16 * L), 12 + 16 * L);
  const BlurredShape tight = blurredShape(outline.translated(0, 1.5 + 3 * L), 2.5 + 3 * L);
  canvas.save();
  canvas.setOpacity(0.08 + 0.05 * L);
  canvas.drawImage(wide.offset, wide.image);
  canvas.setOpacity(0.14);
  canvas.drawImage(tight.offset, tight.image);
  canvas.restore();
}

}  // namespace qv
