// The ingredient screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::ingredients_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed100 = 0xFFFEE2E2;
inline constexpr QRgb kRed300 = 0xFFFCA5A5;
inline constexpr QRgb kRed500 = 0xFFEF4444;
inline constexpr QRgb kRed800 = 0xFF991B1B;
inline constexpr QRgb kOrange200 = 0xFFFED7AA;
inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kAmber700 = 0xFFB45309;
inline constexpr QRgb kAmber800 = 0xFF92400E;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald700 = 0xFF047857;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kSky100 = 0xFFE0F2FE;
inline constexpr QRgb kSky600 = 0xFF0284C7;
inline constexpr QRgb kSky700 = 0xFF0369A1;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::ingredients_palette
