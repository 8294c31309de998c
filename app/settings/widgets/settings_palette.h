// The store settings page's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::settings_palette {

inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::settings_palette
