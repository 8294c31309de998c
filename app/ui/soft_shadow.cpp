#include "ui/soft_shadow.h"

#include <QPainter>
#include <cmath>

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

void paintSoftShadow(QPainter& p, const QRectF& box, double radius, const SoftShadow& s) {
  if (s.layers <= 0 || s.color.alpha() == 0) return;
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

}  // namespace qv::ui
