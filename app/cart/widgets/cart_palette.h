// The bill's dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::cart_palette {

// Gives the cart dialogs short names for a subset of the shared colour scale. The constants alias
// the scale's values, so a change of shade there carries through here. Being inline constexpr,
// they can sit in a header included by several sources and still be used in constant expressions.
inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kOrange500 = ui::scale::kOrange500;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kStone50 = ui::scale::kStone50;
inline constexpr QRgb kStone100 = ui::scale::kStone100;
inline constexpr QRgb kStone200 = ui::scale::kStone200;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kStone400 = ui::scale::kStone400;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kStone600 = ui::scale::kStone600;
inline constexpr QRgb kStone700 = ui::scale::kStone700;
inline constexpr QRgb kStone800 = ui::scale::kStone800;
inline constexpr QRgb kStone900 = ui::scale::kStone900;

}  // namespace qv::cart_palette
