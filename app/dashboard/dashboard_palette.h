// The dashboard's colours that are not theme tokens.
#pragma once

#include <QRgb>

#include "ui/colour_scale.h"

namespace qv::dashboard_palette {

// Each constant takes its value from the constant of the same name in ui::scale, so a shade is
// changed there and not here. Being inline, they can be included by many source files without
// clashing at link time.
inline constexpr QRgb kEmerald500 = ui::scale::kEmerald500;  // the revenue line
// QRgb is a plain unsigned integer, so the compiler accepts other numbers in its place. A QColor
// built directly from it ignores the alpha byte and comes out opaque.
inline constexpr QRgb kEmerald50 = ui::scale::kEmerald50;
inline constexpr QRgb kEmerald700 = ui::scale::kEmerald700;
inline constexpr QRgb kOrange500 = ui::scale::kOrange500;
inline constexpr QRgb kIndigo500 = ui::scale::kIndigo500;
inline constexpr QRgb kIndigo300 = ui::scale::kIndigo300;
inline constexpr QRgb kIndigo50 = ui::scale::kIndigo50;
inline constexpr QRgb kViolet500 = ui::scale::kViolet500;
inline constexpr QRgb kViolet50 = ui::scale::kViolet50;
inline constexpr QRgb kRose500 = ui::scale::kRose500;
inline constexpr QRgb kRose50 = ui::scale::kRose50;
inline constexpr QRgb kSky500 = ui::scale::kSky500;
inline constexpr QRgb kSky50 = ui::scale::kSky50;
inline constexpr QRgb kPink500 = ui::scale::kPink500;
inline constexpr QRgb kPink50 = ui::scale::kPink50;
// Order carries no meaning from here on: the constants are used by name, so a new one can go
// anywhere as long as ui::scale has it.
inline constexpr QRgb kEmerald600 = ui::scale::kEmerald600;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kOrange200 = ui::scale::kOrange200;
inline constexpr QRgb kOrange100 = ui::scale::kOrange100;
inline constexpr QRgb kViolet600 = ui::scale::kViolet600;
inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kStone900 = ui::scale::kStone900;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kStone100 = ui::scale::kStone100;
inline constexpr QRgb kStone200 = ui::scale::kStone200;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kStone50 = ui::scale::kStone50;
inline constexpr QRgb kStone700 = ui::scale::kStone700;
inline constexpr QRgb kPink600 = ui::scale::kPink600;
inline constexpr QRgb kPink700 = ui::scale::kPink700;
inline constexpr QRgb kPink100 = ui::scale::kPink100;

}  // namespace qv::dashboard_palette
