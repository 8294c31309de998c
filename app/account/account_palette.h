// The sign-in page's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::account_palette {

inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kAmber200 = 0xFFFDE68A;
inline constexpr QRgb kAmber700 = 0xFFB45309;
inline constexpr QRgb kBlue100 = 0xFFDBEAFE;
inline constexpr QRgb kBlue200 = 0xFFBFDBFE;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kGoogleBlue = 0xFF4285F4;
inline constexpr QRgb kGoogleGreen = 0xFF34A853;
inline constexpr QRgb kGoogleRed = 0xFFEA4335;
inline constexpr QRgb kGoogleYellow = 0xFFFBBC05;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kGreen200 = 0xFFBBF7D0;
inline constexpr QRgb kGreen500 = 0xFF22C55E;
inline constexpr QRgb kMutedGreen = 0xFF4B7F5E;
inline constexpr QRgb kPurple100 = 0xFFF3E8FF;
inline constexpr QRgb kPurple200 = 0xFFE9D5FF;
inline constexpr QRgb kPurple700 = 0xFF7E22CE;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed300 = 0xFFFCA5A5;
inline constexpr QRgb kRed500 = 0xFFEF4444;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::account_palette
