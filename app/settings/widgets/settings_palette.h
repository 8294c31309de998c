// The settings pages' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::settings_palette {

inline constexpr QRgb kMockupBody = 0xFF111111;
inline constexpr QRgb kMockupEdge = 0xFF3F3F46;
inline constexpr QRgb kMockupButton = 0xFF27272A;
inline constexpr QRgb kMockupScreen = 0xFFE8EEF5;

}  // namespace qv::settings_palette
