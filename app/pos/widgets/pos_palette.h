// The sales screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ui::pos_palette {

inline constexpr QRgb kBorder = ui::scale::kStone200;
inline constexpr QRgb kDark = ui::scale::kStone800;
inline constexpr QRgb kOffWhite = 0xFFF7F5F2;
inline constexpr QRgb kOrange = ui::scale::kOrange500;
inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kOrange100 = ui::scale::kOrange100;
inline constexpr QRgb kOrange200 = ui::scale::kOrange200;
inline constexpr QRgb kOrange300 = ui::scale::kOrange300;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kOrange800 = ui::scale::kOrange800;
inline constexpr QRgb kRose50 = ui::scale::kRose50;
inline constexpr QRgb kRose200 = ui::scale::kRose200;
inline constexpr QRgb kRose500 = ui::scale::kRose500;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kStone50 = ui::scale::kStone50;
inline constexpr QRgb kStone100 = ui::scale::kStone100;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kStone400 = ui::scale::kStone400;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kStone600 = ui::scale::kStone600;
inline constexpr QRgb kStone700 = ui::scale::kStone700;
inline constexpr QRgb kStone900 = ui::scale::kStone900;
inline constexpr QRgb kStoneBorder = 0xFFF0EEEC;
inline constexpr QRgb kStoneRule = 0xFFEDEBE9;
inline constexpr QRgb kViolet50 = ui::scale::kViolet50;
inline constexpr QRgb kViolet600 = ui::scale::kViolet600;

}  // namespace qv::ui::pos_palette
