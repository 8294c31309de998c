// The sales screen's older names for the shared line icons of ui/app_icons.h;
// the page code still uses them.
#pragma once

#include "ui/app_icons.h"

namespace qv::ui {

using PosGlyph = Glyph;

inline void paintPosGlyph(QPainter& p, const QRectF& box, Glyph glyph, const QColor& color) {
  paintGlyph(p, box, glyph, color);
}
inline Glyph posGlyphNamed(const QString& name) { return glyphNamed(name); }

}  // namespace qv::ui
