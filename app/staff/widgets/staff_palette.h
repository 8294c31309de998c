// The staff screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::staff_palette {

// The dim behind the staff dialogs.
inline constexpr QRgb kBarrier = 0x990F172A;
inline constexpr QRgb kIndigo100 = 0xFFE0E7FF;
inline constexpr QRgb kPink100 = 0xFFFCE7F3;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;

}  // namespace qv::staff_palette
