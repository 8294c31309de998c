// The shared elements' own colours that are not theme tokens.
#pragma once

#include <QColor>

namespace qv::ui::ui_palette {

inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber200 = 0xFFFDE68A;
inline constexpr QRgb kAmber800 = 0xFF92400E;
inline constexpr QRgb kCocoa = 0xFF7A3E2B;
inline constexpr QRgb kDeepLeaf = 0xFF55A84F;
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kForest = 0xFF1F5E3B;
inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kGreen200 = 0xFFBBF7D0;
inline constexpr QRgb kGreen300 = 0xFF86EFAC;
inline constexpr QRgb kGreen900 = 0xFF14532D;
inline constexpr QRgb kLeaf = 0xFF70C56B;
inline constexpr QRgb kLightLeaf = 0xFFB4EAA5;
inline constexpr QRgb kMint = 0xFFC8F0D4;
inline constexpr QRgb kPaleMint = 0xFFD7F5DC;
inline constexpr QRgb kPaper = 0xFFFCFCFB;
inline constexpr QRgb kPine = 0xFF257556;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone600 = 0xFF57534E;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone900 = 0xFF1C1917;
inline constexpr QRgb kSunYellow = 0xFFFFDF6D;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::ui::ui_palette
