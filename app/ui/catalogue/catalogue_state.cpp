#include "ui/catalogue/catalogue_state.h"

#include <cmath>

#include "core/clock.h"
#include "core/queued_once.h"

namespace qv::ui::catalogue {

QPointF Geometry::offsetOf(int index) const {
  const int c = index % layoutColumns, r = index / layoutColumns;
  return {c * (tileWidth + columnGap), r * (rowGap + tileHeight)};
}

double Geometry::contentHeight(int count) const {
  const int rows = count <= 0 ? 0 : (count + layoutColumns - 1) / layoutColumns;
  return rows <= 0 ? 0 : rows * tileHeight + (rows - 1) * rowGap;
}

Geometry productGrid(double available, bool wide, const QString& size) {
  Geometry g;
  const double w = std::clamp(available - (wide ? 32 : 16), 100.0, 9999.0);
  const double maxTile = size == QLatin1String("large")   ? (wide ? 155 : 125)
                         : size == QLatin1String("small") ? (wide ? 100 : 78)
                                                          : (wide ? 125 : 95);
  g.columnGap = wide ? 12 : 6;
  g.rowGap = wide ? 12 : 8;
  const double aspect = size == QLatin1String("large") ? 0.70 : 0.73;
  g.columns = std::max(1, int(std::ceil(w / (maxTile + g.columnGap))));
  g.layoutColumns = std::max(1, int(std::ceil((w + g.columnGap) / (maxTile + g.columnGap))));
  g.tileWidth = (w - (g.layoutColumns - 1) * g.columnGap) / g.layoutColumns;
  g.tileHeight = g.tileWidth / aspect;
  g.padding = wide ? QMargins(16, 8, 16, 60) : QMargins(8, 8, 8, 110);
  return g;
}

Geometry productList(double available, bool wide, double rowHeight, double pitch) {
  Geometry g;
  g.tileWidth = std::clamp(available - 32, 100.0, 9999.0);
  g.tileHeight = rowHeight;
  g.rowGap = pitch - rowHeight;
  g.padding = QMargins(16, 4, 16, wide ? 60 : 110);
  return g;
}

void changeAndRedraw(QObject* state, bool mounted, bool* redrawQueued, const std::function<void()>& change,
                     std::function<void()> redraw) {
  if (!mounted) return;
  if (change) change();
  callQueuedOnce(state, redrawQueued, std::move(redraw));
}

bool admitLiveStep(const QString& dragged, const QString& target, std::optional<QString>& lastTarget, qint64& lastAt,
                   qint64 gapMs) {
  if (dragged.isEmpty() || dragged == target) return false;
  if (lastTarget && *lastTarget == target) return false;
  const qint64 now = nowMs();
  if (now - lastAt < gapMs) return false;
  lastAt = now;
  lastTarget = target;
  return true;
}

}  // namespace qv::ui::catalogue
