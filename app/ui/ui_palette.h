// The shared elements' own colours that are not theme tokens.
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::ui::ui_palette {

inline constexpr QRgb kCashierSkin = 0xFFFFD9B8;  // the loading scene's cashier
inline constexpr QRgb kCashierSkinShade = 0xFFF2C09A;
inline constexpr QRgb kCashierShirt = 0xFF2F9E62;
inline constexpr QRgb kCashierShirtShade = 0xFF237A4B;
inline constexpr QRgb kCocoa = 0xFF7A3E2B;
inline constexpr QRgb kDeepLeaf = 0xFF55A84F;
inline constexpr QRgb kForest = 0xFF1F5E3B;
inline constexpr QRgb kLeaf = 0xFF70C56B;
inline constexpr QRgb kLightLeaf = 0xFFB4EAA5;
inline constexpr QRgb kMint = 0xFFC8F0D4;
inline constexpr QRgb kPaleMint = 0xFFD7F5DC;
inline constexpr QRgb kPaper = 0xFFFCFCFB;
inline constexpr QRgb kPine = 0xFF257556;
inline constexpr QRgb kSunYellow = 0xFFFFDF6D;

}  // namespace qv::ui::ui_palette
