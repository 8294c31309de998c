// The sign-in page's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::account_palette {

inline constexpr QRgb kGoogleBlue = 0xFF4285F4;
inline constexpr QRgb kGoogleGreen = 0xFF34A853;
inline constexpr QRgb kGoogleRed = 0xFFEA4335;
inline constexpr QRgb kGoogleYellow = 0xFFFBBC05;
inline constexpr QRgb kMutedGreen = 0xFF4B7F5E;

}  // namespace qv::account_palette
