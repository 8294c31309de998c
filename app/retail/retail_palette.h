// The discount and banner screens' own colours (the shared ones are theme
// tokens).
#pragma once

#include <QColor>

namespace qv::retail_palette {

inline constexpr QRgb kAmber500 = 0xFFF59E0B;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kPurple50 = 0xFFFAF5FF;
inline constexpr QRgb kPurple700 = 0xFF7E22CE;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed200 = 0xFFFECACA;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::retail_palette
