// The kitchen screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::kitchen_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::kitchen_palette
