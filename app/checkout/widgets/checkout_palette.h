// The checkout dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::checkout_palette {

inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kGray900 = 0xFF111827;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kPaperGrey = 0xFFF3F1EE;
inline constexpr QRgb kPaperLine = 0xFFE2DED8;
inline constexpr QRgb kQrNavy = 0xFF0E3A6B;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose800 = 0xFF9F1239;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone600 = 0xFF57534E;

}  // namespace qv::checkout_palette
