// The shared elements' own colours that are not theme tokens.
#pragma once

#include <QColor>

namespace qv::ui::ui_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate700 = 0xFF334155;

}  // namespace qv::ui::ui_palette
