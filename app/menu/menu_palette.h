// The quick add's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::menu_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone800 = 0xFF292524;

}  // namespace qv::menu_palette
