// The sales screen's own colours that more than one of its widgets uses.
#pragma once

#include <QColor>

namespace qv::ui::pos_palette {

inline constexpr QRgb kDark = 0xFF292524;
inline constexpr QRgb kBorder = 0xFFE7E5E4;
inline constexpr QRgb kOrange = 0xFFF97316;

}  // namespace qv::ui::pos_palette
