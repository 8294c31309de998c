// The staff screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::staff_palette {

// The dim behind the staff dialogs.
inline constexpr QRgb kBarrier = 0x990F172A;

}  // namespace qv::staff_palette
