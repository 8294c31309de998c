// The order alerts' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::alerts_palette {

inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kGray300 = 0xFFD1D5DB;
inline constexpr QRgb kGray600 = 0xFF4B5563;
inline constexpr QRgb kGray800 = 0xFF1F2937;
inline constexpr QRgb kGray900 = 0xFF111827;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;

}  // namespace qv::alerts_palette
