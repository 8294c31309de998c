// The checkout dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::checkout_palette {

inline constexpr QRgb kPaperGrey = 0xFFF3F1EE;
inline constexpr QRgb kPaperLine = 0xFFE2DED8;
inline constexpr QRgb kQrNavy = 0xFF0E3A6B;

}  // namespace qv::checkout_palette
