// The order alerts' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::alerts_palette {

inline constexpr QRgb kEmerald500 = ui::scale::kEmerald500;
inline constexpr QRgb kGray300 = ui::scale::kGray300;
inline constexpr QRgb kGray600 = ui::scale::kGray600;
inline constexpr QRgb kGray800 = ui::scale::kGray800;
inline constexpr QRgb kGray900 = ui::scale::kGray900;
inline constexpr QRgb kIndigo500 = ui::scale::kIndigo500;

}  // namespace qv::alerts_palette
