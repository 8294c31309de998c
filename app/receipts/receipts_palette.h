// The receipt history's and the tax invoice dialogs' own colours (the shared
// ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::receipts_palette {

inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate700 = 0xFF334155;

}  // namespace qv::receipts_palette
