// The discount and banner screens' own colours (the shared ones are theme
// tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::retail_palette {

inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kPurple50 = 0xFFFAF5FF;
inline constexpr QRgb kPurple700 = 0xFF7E22CE;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::retail_palette
