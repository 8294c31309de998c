// The product stock screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::stock_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kTray = 0x99F1EDE6;  // 60 %
inline constexpr QRgb kTrayBorder = 0xFFEFECE6;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose100 = 0xFFFFE4E6;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kEmerald700 = 0xFF047857;
inline constexpr QRgb kEmerald100 = 0xFFD1FAE5;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kOrange100 = 0xFFFFEDD5;
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kSky100 = 0xFFE0F2FE;
inline constexpr QRgb kSky600 = 0xFF0284C7;
inline constexpr QRgb kSky700 = 0xFF0369A1;
// Adjustment types: red 600, orange 700, green 600, blue grey 600.
inline constexpr QRgb kWasteRed = 0xFFE53935;
inline constexpr QRgb kDamagedOrange = 0xFFF57C00;
inline constexpr QRgb kCorrectionGreen = 0xFF43A047;
inline constexpr QRgb kOtherBlueGrey = 0xFF546E7A;
inline constexpr QRgb kHubCardBorder = 0xFFF0EEEA;
inline constexpr QRgb kHubCardHover = 0xFFFFFEFC;

}  // namespace qv::stock_palette
