// The ingredient screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ingredients_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kOrange200 = 0xFFFED7AA;
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald700 = 0xFF047857;
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kSky100 = 0xFFE0F2FE;
inline constexpr QRgb kSky600 = 0xFF0284C7;
inline constexpr QRgb kSky700 = 0xFF0369A1;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kRosePale = 0xFFFFEEF2;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kPurple600 = 0xFF9333EA;
inline constexpr QRgb kPurple100 = 0xFFF3E8FF;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kYellow600 = 0xFFCA8A04;
inline constexpr QRgb kYellow100 = 0xFFFEF9C3;
inline constexpr QRgb kOrange100 = 0xFFFFEDD5;

}  // namespace qv::ingredients_palette
