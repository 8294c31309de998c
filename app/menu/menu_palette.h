// The menu side's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::menu_palette {

inline constexpr QRgb kEmerald50 = ui::scale::kEmerald50;
inline constexpr QRgb kEmerald600 = ui::scale::kEmerald600;
inline constexpr QRgb kStone50 = ui::scale::kStone50;
inline constexpr QRgb kStone100 = ui::scale::kStone100;
inline constexpr QRgb kStone200 = ui::scale::kStone200;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kStone400 = ui::scale::kStone400;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kStone700 = ui::scale::kStone700;
inline constexpr QRgb kStone800 = ui::scale::kStone800;
// The food menu screen's recommended marks.
inline constexpr QRgb kOrange500 = ui::scale::kOrange500;
inline constexpr QRgb kRose600 = ui::scale::kRose600;

}  // namespace qv::menu_palette
