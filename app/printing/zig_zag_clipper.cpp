#include "printing/zig_zag_clipper.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "printing/printing_palette.h"
#include "ui/rest_release.h"

namespace qv {

namespace {

// Three box blurs of the alpha channel approximate a Gaussian of sigma. The
// alpha plane is blurred in a buffer of its own, row by row in both
// directions (a running sum per column for the vertical pass), so every
// pass walks memory in order.
void blurAlpha(QImage& img, double sigma) {
  if (sigma <= 0.1) return;
  const int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0) return;
  const int r = std::max(1, int(std::lround(sigma * 0.93)));  // three passes of radius r ~ sigma
  const int span = 2 * r + 1;
  // sum / span for every sum a window of alpha values can have.
  std::vector<uchar> mean(size_t(255) * span + 1);
  for (size_t i = 0; i < mean.size(); ++i) mean[i] = uchar(i / size_t(span));
  std::vector<uchar> plane(size_t(w) * size_t(h)), other(plane.size());
  for (int y = 0; y < h; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < w; ++x) plane[size_t(y) * w + x] = row[x * 4 + 3];
  }
  // Outside the image counts as transparent.
  const auto horizontal = [&](const std::vector<uchar>& from, std::vector<uchar>& to) {
    for (int y = 0; y < h; ++y) {
      const uchar* in = from.data() + size_t(y) * w;
      uchar* out = to.data() + size_t(y) * w;
      int sum = 0;
      for (int i = 0; i <= std::min(r, w - 1); ++i) sum += in[i];
      for (int x = 0; x < w; ++x) {
        out[x] = mean[size_t(sum)];
        const int leaving = x - r, entering = x + r + 1;
        sum += (entering < w ? in[entering] : 0) - (leaving >= 0 ? in[leaving] : 0);
      }
    }
  };
  std::vector<int> sums(w);
  const auto vertical = [&](const std::vector<uchar>& from, std::vector<uchar>& to) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int i = 0; i <= std::min(r, h - 1); ++i) {
      const uchar* in = from.data() + size_t(i) * w;
      for (int x = 0; x < w; ++x) sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
      uchar* out = to.data() + size_t(y) * w;
      for (int x = 0; x < w; ++x) out[x] = mean[size_t(sums[x])];
      const int leaving = y - r, entering = y + r + 1;
      if (entering < h) {
        const uchar* in = from.data() + size_t(entering) * w;
        for (int x = 0; x < w; ++x) sums[x] += in[x];
      }
      if (leaving >= 0) {
        const uchar* in = from.data() + size_t(leaving) * w;
        for (int x = 0; x < w; ++x) sums[x] -= in[x];
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    horizontal(plane, other);
    vertical(other, plane);
  }
  for (int y = 0; y < h; ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < w; ++x) row[x * 4 + 3] = plane[size_t(y) * w + x];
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

namespace {

// The two blurred layers of one paper size and lift.
struct ReceiptShadow {
  QSizeF size;
  double lift = 0;
  BlurredShape wide, tight;
};

// The shadows drawn last (used on the UI thread only): a paper is drawn
// again and again at the same size and lift (each frame of the dialog,
// each receipt of the same length), and blurring is the costly part.
std::vector<ReceiptShadow>& recentReceiptShadows() {
  static std::vector<ReceiptShadow> recent;
  return recent;
}

// A paper is shown while its dialog or preview is open; once the window
// rests they go (a paper still shown blurs its own again at its next paint).
const bool g_receiptShadowsReleasedAtRest = (ui::addRestRelease([] { recentReceiptShadows().clear(); }), true);

const ReceiptShadow& receiptShadow(const QSizeF& size, double lift) {
  std::vector<ReceiptShadow>& recent = recentReceiptShadows();
  constexpr size_t kKept = 4;
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (it->size != size || it->lift != lift) continue;
    std::rotate(recent.begin(), it, it + 1);
    return recent.front();
  }
  const QPainterPath outline = ZigZagClipper::createZigZagPath(size);
  const double L = std::clamp(lift, 0.0, 1.0);
  ReceiptShadow made{size, lift, blurredShape(outline.translated(0, 4 + 16 * L), 12 + 16 * L),
                     blurredShape(outline.translated(0, 1.5 + 3 * L), 2.5 + 3 * L)};
  if (recent.size() >= kKept) recent.pop_back();
  recent.insert(recent.begin(), std::move(made));
  return recent.front();
}

}  // namespace

qsizetype receiptShadowCacheBytes() {
  qsizetype bytes = 0;
  for (const ReceiptShadow& s : recentReceiptShadows())
    bytes += s.wide.image.sizeInBytes() + s.tight.image.sizeInBytes();
  return bytes;
}

void ZigZagReceiptShadowPainter::paint(QPainter& canvas, const QSizeF& size) const {
  const ReceiptShadow& shadow = receiptShadow(size, lift);
  const double L = std::clamp(lift, 0.0, 1.0);
  const BlurredShape& wide = shadow.wide;
  const BlurredShape& tight = shadow.tight;
  canvas.save();
  canvas.setOpacity(0.08 + 0.05 * L);
  canvas.drawImage(wide.offset, wide.image);
  canvas.setOpacity(0.14);
  canvas.drawImage(tight.offset, tight.image);
  canvas.restore();
}

}  // namespace qv
