// The receipt history's, the tax invoice dialogs' and the A4 page's own
// colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::receipts_palette {

inline constexpr QRgb kMistWhite = 0xFFF8FAF9;
inline constexpr QRgb kPrintGreen800 = 0xFF2E7D32;
inline constexpr QRgb kPrintGreen50 = 0xFFE8F5E9;
inline constexpr QRgb kPrintGreen900 = 0xFF1B5E20;
inline constexpr QRgb kPrintGrey300 = 0xFFE0E0E0;
inline constexpr QRgb kPrintGrey100 = 0xFFF5F5F5;
inline constexpr QRgb kPrintGrey50 = 0xFFFAFAFA;
inline constexpr QRgb kPrintGrey600 = 0xFF757575;
inline constexpr QRgb kPrintGreen200 = 0xFFA5D6A7;
inline constexpr QRgb kPrintBlue50 = 0xFFE3F2FD;
inline constexpr QRgb kPrintBlue200 = 0xFF90CAF9;
inline constexpr QRgb kPrintBlue900 = 0xFF0D47A1;
inline constexpr QRgb kPrintGreen100 = 0xFFC8E6C9;

}  // namespace qv::receipts_palette
