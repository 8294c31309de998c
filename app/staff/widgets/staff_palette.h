// The staff screens' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::staff_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kSlate700 = 0xFF334155;
// The dim behind the staff dialogs.
inline constexpr QRgb kBarrier = 0x990F172A;

}  // namespace qv::staff_palette
