// The store settings page's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::settings_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kSlate700 = 0xFF334155;

}  // namespace qv::settings_palette
