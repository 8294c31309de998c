// The staff screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::staff_palette {

// The dim behind the staff dialogs.
inline constexpr QRgb kBarrier = 0x990F172A;
inline constexpr QRgb kIndigo100 = ui::scale::kIndigo100;
inline constexpr QRgb kPink100 = ui::scale::kPink100;
inline constexpr QRgb kViolet600 = ui::scale::kViolet600;

}  // namespace qv::staff_palette
