// The bill's dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::cart_palette {

inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOrange500 = 0xFFF97316;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone600 = 0xFF57534E;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone900 = 0xFF1C1917;

}  // namespace qv::cart_palette
