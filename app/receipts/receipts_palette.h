// The receipt history's, the tax invoice dialogs' and the A4 page's own
// colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

#include "ui/colour_scale.h"

namespace qv::receipts_palette {

inline constexpr QRgb kMistWhite = 0xFFF8FAF9;
// The A4 tax invoice as printed (on screen it takes the theme's colours).
inline constexpr QRgb kPrintAccent = 0xFF2E7D32;        // the top bar, the title box's border
inline constexpr QRgb kPrintAccentGround = 0xFFE8F5E9;  // the title box, the carried-forward box
inline constexpr QRgb kPrintHeading = 0xFF1B5E20;       // titles, headings, the table's head, the total
inline constexpr QRgb kPrintRule = 0xFFE0E0E0;          // rules, grid lines, box borders
inline constexpr QRgb kPrintInfoGround = 0xFFF5F5F5;    // the buyer and document boxes
inline constexpr QRgb kPrintShade = 0xFFFAFAFA;         // every other item row, the sums box
inline constexpr QRgb kPrintFooterInk = 0xFF757575;
inline constexpr QRgb kPrintNoteBorder = 0xFFA5D6A7;   // the carried-forward box's border
inline constexpr QRgb kPrintWordsGround = 0xFFE3F2FD;  // the amount in words
inline constexpr QRgb kPrintWordsBorder = 0xFF90CAF9;
inline constexpr QRgb kPrintWordsInk = 0xFF0D47A1;
inline constexpr QRgb kPrintTotalGround = 0xFFC8E6C9;  // the grand total's band

}  // namespace qv::receipts_palette
