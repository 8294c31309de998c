// The sales screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ui::pos_palette {

inline constexpr QRgb kBorder = ui::scale::kStone200;
inline constexpr QRgb kDark = ui::scale::kStone800;
inline constexpr QRgb kOffWhite = 0xFFF7F5F2;
inline constexpr QRgb kStoneBorder = 0xFFF0EEEC;
inline constexpr QRgb kStoneRule = 0xFFEDEBE9;

}  // namespace qv::ui::pos_palette
