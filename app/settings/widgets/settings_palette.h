// The settings pages' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::settings_palette {

inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue100 = 0xFFDBEAFE;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kMockupBody = 0xFF111111;
inline constexpr QRgb kMockupEdge = 0xFF3F3F46;
inline constexpr QRgb kMockupButton = 0xFF27272A;
inline constexpr QRgb kMockupScreen = 0xFFE8EEF5;

}  // namespace qv::settings_palette
