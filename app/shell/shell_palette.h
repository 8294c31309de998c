// The shell's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::shell_palette {

inline constexpr QRgb kLeaf = 0xFF70C56B;
inline constexpr QRgb kSelectionHighlight = 0xFF3F51B5;
inline constexpr QRgb kNearWhite = 0xFFFDFDFD;
inline constexpr QRgb kPaleGreen = 0xFFE8F8EC;
inline constexpr QRgb kPressedGreen = 0xFF116A32;
inline constexpr QRgb kSoftGreen = 0xFFB7E7C3;

}  // namespace qv::shell_palette
