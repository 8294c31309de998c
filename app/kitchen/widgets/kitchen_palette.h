// The kitchen screen's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::kitchen_palette {

inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::kitchen_palette
