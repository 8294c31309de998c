#include "ui/theme_tokens.h"

namespace qv::ui {

QFont appFont(double logicalPx, int weight, const QString& family) {
  QFont f(family);
  // Sizes are given in logical pixels; Qt's point sizes assume 96 logical
  // dots per inch on this platform, so 72/96 converts them.
  f.setPointSizeF(logicalPx * 72.0 / 96.0);
  f.setWeight(QFont::Weight(weight));
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

}  // namespace qv::ui
