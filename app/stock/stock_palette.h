// The product stock screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::stock_palette {

inline constexpr QRgb kPage = 0xFFFDFDFD;
inline constexpr QRgb kTray = 0x99F1EDE6;  // 60 %
inline constexpr QRgb kTrayBorder = 0xFFEFECE6;
// Adjustment types: red 600, orange 700, green 600, blue grey 600.
inline constexpr QRgb kWasteRed = 0xFFE53935;
inline constexpr QRgb kDamagedOrange = 0xFFF57C00;
inline constexpr QRgb kCorrectionGreen = 0xFF43A047;
inline constexpr QRgb kOtherBlueGrey = 0xFF546E7A;
inline constexpr QRgb kHubCardBorder = 0xFFF0EEEA;
inline constexpr QRgb kHubCardHover = 0xFFFFFEFC;

}  // namespace qv::stock_palette
