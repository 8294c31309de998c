// The sync status dialog's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::sync_palette {

inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kAmber800 = 0xFF92400E;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate600 = 0xFF475569;

}  // namespace qv::sync_palette
