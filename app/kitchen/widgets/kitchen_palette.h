// The kitchen screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::kitchen_palette {

inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::kitchen_palette
