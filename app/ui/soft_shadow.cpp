#include "ui/soft_shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

#include "ui/rest_release.h"

namespace qv::ui {

SoftShadow SoftShadow::blurred(const QColor& color, double blur, double offsetY) {
  SoftShadow s;
  s.layers = std::max(1, int(std::ceil(blur / 2)));
  s.spread = blur / (2.0 * s.layers);
  s.offsetY = offsetY;
  s.color = color;
  s.color.setAlphaF(float(color.alphaF() * 2.0 / (s.layers + 1)));
  return s;
}

namespace {

void paintLayers(QPainter& p, const QRectF& box, double radius, const SoftShadow& s) {
  p.save();
  p.setPen(Qt::NoPen);
  const double alpha = s.color.alphaF();
  // Outermost first, so the darker inner layers lie on top.
  for (int i = s.layers; i >= 1; --i) {
    QColor layer = s.color;
    layer.setAlphaF(float(alpha * (s.layers + 1 - i) / s.layers));
    p.setBrush(layer);
    const double grow = s.spread * i;
    const double down = s.offsetY + s.dropPerLayer * i;
    const double r = s.growRadius ? radius + grow : radius;
    p.drawRoundedRect(box.adjusted(-grow, -grow + down, grow, grow + down), r, r);
  }
  p.restore();
}

// The shadows drawn last on this thread.
QCache<QString, QImage>& softShadowImages() {
  thread_local QCache<QString, QImage> shadows(8 * 1024 * 1024);
  return shadows;
}

// The UI thread's go when the window rests (the releases run there).
const bool g_softShadowsReleasedAtRest = (addRestRelease([] { softShadowImages().clear(); }), true);

}  // namespace

void paintSoftShadow(QPainter& p, const QRectF& box, double radius, const SoftShadow& s) {
  if (s.layers <= 0 || s.color.alpha() == 0) return;
  // A shadow is a dozen antialiased outlines: drawn once into a picture of
  // its own and then copied, as cards and buttons repaint on every frame of
  // a scroll or a drag. Only where copying gives the same pixels: a raster
  // target without scaling or rotation.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const bool rasterCopy = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && dpr == 1.0 &&
                          p.transform().type() <= QTransform::TxTranslate && box.width() < 2000 && box.height() < 2000;
  if (!rasterCopy) {
    paintLayers(p, box, radius, s);
    return;
  }
  const double reach = std::ceil(s.spread * s.layers + std::fabs(s.offsetY) + std::fabs(s.dropPerLayer) * s.layers + 2);
  const QPointF at = box.topLeft() + p.transform().map(QPointF(0, 0));
  // The fraction of a pixel the box lies off the grid changes the
  // antialiased edge, so it is part of the key.
  const double fx = at.x() - std::floor(at.x()), fy = at.y() - std::floor(at.y());
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                          .arg(box.width())
                          .arg(box.height())
                          .arg(radius)
                          .arg(s.color.rgba())
                          .arg(s.layers)
                          .arg(s.spread)
                          .arg(s.offsetY)
                          .arg(s.dropPerLayer)
                          .arg(QStringLiteral("%1|%2|%3").arg(fx).arg(fy).arg(s.growRadius));
  QCache<QString, QImage>& shadows = softShadowImages();
  const QImage* image = shadows.object(key);
  if (!image) {
    const QSize size(int(std::ceil(box.width() + 2 * reach + 1)), int(std::ceil(box.height() + 2 * reach + 1)));
    auto* made = new QImage(size, QImage::Format_ARGB32_Premultiplied);
    made->fill(Qt::transparent);
    {
      QPainter into(made);
      into.setRenderHints(p.renderHints());
      paintLayers(into, QRectF(reach + fx, reach + fy, box.width(), box.height()), radius, s);
    }
    const qsizetype cost = made->sizeInBytes();
    if (!shadows.insert(key, made, cost)) {
      // Larger than the whole cache: drawn directly.
      paintLayers(p, box, radius, s);
      return;
    }
    image = shadows.object(key);
  }
  p.drawImage(QPointF(box.left() - reach - fx, box.top() - reach - fy), *image);
}

qsizetype softShadowCacheBytes() { return softShadowImages().totalCost(); }

void scaleAboutCentre(QPainter& p, const QRectF& box, double scale) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF c = box.center();
  p.translate(c);
  p.scale(scale, scale);
  p.translate(-c);
}

}  // namespace qv::ui
