// The receipt history's, the tax invoice dialogs' and the A4 page's own
// colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::receipts_palette {

inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber200 = 0xFFFDE68A;
inline constexpr QRgb kAmber700 = 0xFFB45309;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kGreen200 = 0xFFBBF7D0;
inline constexpr QRgb kGreen900 = 0xFF14532D;
inline constexpr QRgb kMistWhite = 0xFFF8FAF9;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose200 = 0xFFFECDD3;
inline constexpr QRgb kRose300 = 0xFFFDA4AF;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kSky200 = 0xFFBAE6FD;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;

}  // namespace qv::receipts_palette
