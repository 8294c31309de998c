// A widget drawn once into a picture of its own and copied on later
// repaints: a grid that a snapshot, a drag or a scroll repaints whole shows
// the same tiles again, and a blit costs far less than their paths and text.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace qv::ui {

// Paints widget from cache, first redrawing cache with paint(QPainter&) when
// it is empty, of another size or pixel ratio, or stale (what it shows has
// changed since it was drawn).
template <typename Paint>
void paintThroughCache(QWidget& widget, QPixmap& cache, bool stale, Paint&& paint) {
  const qreal dpr = widget.devicePixelRatioF();
  if (stale || cache.isNull() || cache.size() != widget.size() * dpr) {
    cache = QPixmap(widget.size() * dpr);
    cache.setDevicePixelRatio(dpr);
    cache.fill(Qt::transparent);
    QPainter into(&cache);
    paint(into);
  }
  QPainter(&widget).drawPixmap(0, 0, cache);
}

}  // namespace qv::ui
