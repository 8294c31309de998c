// The product stock screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::stock_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kStone800 = ui::scale::kStone800;
inline constexpr QRgb kStone500 = ui::scale::kStone500;
inline constexpr QRgb kTray = 0x99F1EDE6;  // 60 %
inline constexpr QRgb kTrayBorder = 0xFFEFECE6;
inline constexpr QRgb kOrange600 = ui::scale::kOrange600;
inline constexpr QRgb kRose600 = ui::scale::kRose600;
inline constexpr QRgb kRose50 = ui::scale::kRose50;
inline constexpr QRgb kRose100 = ui::scale::kRose100;
inline constexpr QRgb kEmerald600 = ui::scale::kEmerald600;
inline constexpr QRgb kEmerald50 = ui::scale::kEmerald50;
inline constexpr QRgb kEmerald500 = ui::scale::kEmerald500;
inline constexpr QRgb kEmerald700 = ui::scale::kEmerald700;
inline constexpr QRgb kEmerald100 = ui::scale::kEmerald100;
inline constexpr QRgb kOrange700 = ui::scale::kOrange700;
inline constexpr QRgb kOrange100 = ui::scale::kOrange100;
inline constexpr QRgb kSky50 = ui::scale::kSky50;
inline constexpr QRgb kSky100 = ui::scale::kSky100;
inline constexpr QRgb kSky600 = ui::scale::kSky600;
inline constexpr QRgb kSky700 = ui::scale::kSky700;
// Adjustment types: red 600, orange 700, green 600, blue grey 600.
inline constexpr QRgb kWasteRed = 0xFFE53935;
inline constexpr QRgb kDamagedOrange = 0xFFF57C00;
inline constexpr QRgb kCorrectionGreen = 0xFF43A047;
inline constexpr QRgb kOtherBlueGrey = 0xFF546E7A;
inline constexpr QRgb kHubCardBorder = 0xFFF0EEEA;
inline constexpr QRgb kHubCardHover = 0xFFFFFEFC;

}  // namespace qv::stock_palette
