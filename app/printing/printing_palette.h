// The printing screens' own colours (the shared ones are theme tokens): the
// receipt and printer settings page is drawn in warm greys.
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::printing_palette {

inline constexpr QRgb kBorder = 0xFFE7E5E4;
inline constexpr QRgb kDark = 0xFF292524;
inline constexpr QRgb kDivider = 0xFFF0EFEE;
inline constexpr QRgb kGrey = 0xFF78716C;
inline constexpr QRgb kInk = 0xFF1C1917;
inline constexpr QRgb kPaperEdge = 0xFFC7C2BE;
inline constexpr QRgb kSky100 = 0xFFE0F2FE;
inline constexpr QRgb kSky600 = 0xFF0284C7;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kSwitchBoxBorder = 0xFFEEEDEC;
inline constexpr QRgb kTeal100 = 0xFFCCFBF1;
inline constexpr QRgb kTeal700 = 0xFF0F766E;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kViolet100 = 0xFFEDE9FE;
inline constexpr QRgb kViolet300 = 0xFFC4B5FD;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;

}  // namespace qv::printing_palette
