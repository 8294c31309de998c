// The checkout dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::checkout_palette {

inline constexpr QRgb kEmerald50 = ui::scale::kEmerald50;
inline constexpr QRgb kGray900 = ui::scale::kGray900;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kPaperGrey = 0xFFF3F1EE;
inline constexpr QRgb kPaperLine = 0xFFE2DED8;
inline constexpr QRgb kQrNavy = 0xFF0E3A6B;
inline constexpr QRgb kRose50 = ui::scale::kRose50;
inline constexpr QRgb kRose800 = ui::scale::kRose800;
inline constexpr QRgb kStone200 = ui::scale::kStone200;
inline constexpr QRgb kStone300 = ui::scale::kStone300;
inline constexpr QRgb kStone600 = ui::scale::kStone600;

}  // namespace qv::checkout_palette
