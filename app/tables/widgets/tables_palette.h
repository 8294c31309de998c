// The table dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::tables_palette {

inline constexpr QRgb kOffWhite = ui::scale::kStone50;

}  // namespace qv::tables_palette
