// The discount and banner screens' own colours (the shared ones are theme
// tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::retail_palette {

inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kPurple50 = ui::scale::kPurple50;
inline constexpr QRgb kPurple700 = ui::scale::kPurple700;
inline constexpr QRgb kEmerald500 = ui::scale::kEmerald500;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::retail_palette
