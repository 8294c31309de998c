// The printing screens' own colours (the shared ones are theme tokens): the
// receipt and printer settings page is drawn in warm greys.
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::printing_palette {

inline constexpr QRgb kBorder = ui::scale::kStone200;
inline constexpr QRgb kDark = ui::scale::kStone800;
inline constexpr QRgb kDivider = 0xFFF0EFEE;
inline constexpr QRgb kInk = ui::scale::kStone900;
inline constexpr QRgb kPaperEdge = 0xFFC7C2BE;
inline constexpr QRgb kSwitchBoxBorder = 0xFFEEEDEC;

}  // namespace qv::printing_palette
