// The printing screens' own colours (the shared ones are theme tokens): the
// receipt and printer settings page is drawn in warm greys.
#pragma once

#include <QColor>

namespace qv::printing_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kDark = 0xFF292524;
inline constexpr QRgb kInk = 0xFF1C1917;
inline constexpr QRgb kGrey = 0xFF78716C;
inline constexpr QRgb kBorder = 0xFFE7E5E4;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kSwitchBoxBorder = 0xFFEEEDEC;
inline constexpr QRgb kDivider = 0xFFF0EFEE;

}  // namespace qv::printing_palette
