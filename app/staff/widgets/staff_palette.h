// The staff screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::staff_palette {

inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kAmber200 = 0xFFFDE68A;
inline constexpr QRgb kAmber500 = 0xFFF59E0B;
inline constexpr QRgb kAmber700 = 0xFFB45309;
// The dim behind the staff dialogs.
inline constexpr QRgb kBarrier = 0x990F172A;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue100 = 0xFFDBEAFE;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kGreen500 = 0xFF22C55E;
inline constexpr QRgb kGreen900 = 0xFF14532D;
inline constexpr QRgb kIndigo100 = 0xFFE0E7FF;
inline constexpr QRgb kPink100 = 0xFFFCE7F3;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed100 = 0xFFFEE2E2;
inline constexpr QRgb kRed200 = 0xFFFECACA;
inline constexpr QRgb kRed700 = 0xFFB91C1C;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::staff_palette
