// The sales screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ui::pos_palette {

inline constexpr QRgb kBorder = 0xFFE7E5E4;
inline constexpr QRgb kDark = 0xFF292524;
inline constexpr QRgb kOffWhite = 0xFFF7F5F2;
inline constexpr QRgb kOrange = 0xFFF97316;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOrange100 = 0xFFFFEDD5;
inline constexpr QRgb kOrange200 = 0xFFFED7AA;
inline constexpr QRgb kOrange300 = 0xFFFDBA74;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kOrange800 = 0xFF9A3412;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose200 = 0xFFFECDD3;
inline constexpr QRgb kRose500 = 0xFFF43F5E;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone600 = 0xFF57534E;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kStone900 = 0xFF1C1917;
inline constexpr QRgb kStoneBorder = 0xFFF0EEEC;
inline constexpr QRgb kStoneRule = 0xFFEDEBE9;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;

}  // namespace qv::ui::pos_palette
