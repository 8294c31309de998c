// The kitchen screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::kitchen_palette {

inline constexpr QRgb kOrange50 = ui::scale::kOrange50;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kRose50 = ui::scale::kRose50;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::kitchen_palette
