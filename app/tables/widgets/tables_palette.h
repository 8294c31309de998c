// The table dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::tables_palette {

inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kOffWhite = 0xFFFAFAF9;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;
inline constexpr QRgb kGreen500 = 0xFF22C55E;

}  // namespace qv::tables_palette
