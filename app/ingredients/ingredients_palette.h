// The ingredient screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ingredients_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kStone800 = ui::scale::kStone800;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kOrange200 = ui::scale::kOrange200;
inline constexpr QRgb kEmerald50 = ui::scale::kEmerald50;
inline constexpr QRgb kEmerald700 = ui::scale::kEmerald700;
inline constexpr QRgb kSky50 = ui::scale::kSky50;
inline constexpr QRgb kSky100 = ui::scale::kSky100;
inline constexpr QRgb kSky600 = ui::scale::kSky600;
inline constexpr QRgb kSky700 = ui::scale::kSky700;
inline constexpr QRgb kViolet50 = ui::scale::kViolet50;
inline constexpr QRgb kViolet600 = ui::scale::kViolet600;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kRosePale = 0xFFFFEEF2;
inline constexpr QRgb kEmerald600 = ui::scale::kEmerald600;
inline constexpr QRgb kPurple600 = ui::scale::kPurple600;
inline constexpr QRgb kPurple100 = ui::scale::kPurple100;
inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kYellow600 = ui::scale::kYellow600;
inline constexpr QRgb kYellow100 = ui::scale::kYellow100;
inline constexpr QRgb kOrange100 = ui::scale::kOrange100;

}  // namespace qv::ingredients_palette
