// The table dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::tables_palette {

inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kEmerald500 = ui::scale::kEmerald500;
inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kOffWhite = ui::scale::kStone50;
inline constexpr QRgb kIndigo500 = ui::scale::kIndigo500;
inline constexpr QRgb kSky500 = ui::scale::kSky500;

}  // namespace qv::tables_palette
