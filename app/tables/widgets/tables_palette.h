// The table dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::tables_palette {

inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOffWhite = 0xFFFAFAF9;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;

}  // namespace qv::tables_palette
