// The dashboard's colours that are not theme tokens.
#pragma once

#include <QRgb>

#include "ui/colour_scale.h"

namespace qv::dashboard_palette {

inline constexpr QRgb kEmerald500 = 0xFF10B981;  // the revenue line
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald700 = 0xFF047857;
inline constexpr QRgb kOrange500 = 0xFFF97316;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;
inline constexpr QRgb kIndigo300 = 0xFFA5B4FC;
inline constexpr QRgb kIndigo50 = 0xFFEEF2FF;
inline constexpr QRgb kViolet500 = 0xFF8B5CF6;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kRose500 = 0xFFF43F5E;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kPink500 = 0xFFEC4899;
inline constexpr QRgb kPink50 = 0xFFFDF2F8;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kOrange200 = 0xFFFED7AA;
inline constexpr QRgb kOrange100 = 0xFFFFEDD5;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kStone900 = 0xFF1C1917;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kPink600 = 0xFFDB2777;
inline constexpr QRgb kPink700 = 0xFFBE185D;
inline constexpr QRgb kPink100 = 0xFFFCE7F3;

}  // namespace qv::dashboard_palette
