// The discount and banner screens' own colours (the shared ones are theme
// tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::retail_palette {

inline constexpr QRgb kNearWhite = 0xFFFAFAFA;

}  // namespace qv::retail_palette
