// The menu side's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::menu_palette {

inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kStone800 = 0xFF292524;
// The food menu screen's recommended marks.
inline constexpr QRgb kOrange500 = 0xFFF97316;
inline constexpr QRgb kRose600 = 0xFFE11D48;

}  // namespace qv::menu_palette
