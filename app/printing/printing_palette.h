// The printing screens' own colours (the shared ones are theme tokens): the
// receipt and printer settings page is drawn in warm greys.
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::printing_palette {

inline constexpr QRgb kBorder = ui::scale::kStone200;
inline constexpr QRgb kDark = ui::scale::kStone800;
inline constexpr QRgb kDivider = 0xFFF0EFEE;
inline constexpr QRgb kGrey = ui::scale::kStone500;
inline constexpr QRgb kInk = ui::scale::kStone900;
inline constexpr QRgb kPaperEdge = 0xFFC7C2BE;
inline constexpr QRgb kSky100 = ui::scale::kSky100;
inline constexpr QRgb kSky600 = ui::scale::kSky600;
inline constexpr QRgb kStone50 = ui::scale::kStone50;
inline constexpr QRgb kStone100 = ui::scale::kStone100;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kStone400 = ui::scale::kStone400;
inline constexpr QRgb kStone700 = ui::scale::kStone700;
inline constexpr QRgb kSwitchBoxBorder = 0xFFEEEDEC;
inline constexpr QRgb kTeal100 = ui::scale::kTeal100;
inline constexpr QRgb kTeal700 = ui::scale::kTeal700;
inline constexpr QRgb kViolet50 = ui::scale::kViolet50;
inline constexpr QRgb kViolet100 = ui::scale::kViolet100;
inline constexpr QRgb kViolet300 = ui::scale::kViolet300;
inline constexpr QRgb kViolet600 = ui::scale::kViolet600;

}  // namespace qv::printing_palette
