// The ingredient screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ingredients_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kRosePale = 0xFFFFEEF2;

}  // namespace qv::ingredients_palette
