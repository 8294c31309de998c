// The shell's own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::shell_palette {

inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kGreen500 = 0xFF22C55E;
inline constexpr QRgb kLeaf = 0xFF70C56B;
inline constexpr QRgb kMaterialIndigo500 = 0xFF3F51B5;
inline constexpr QRgb kNearWhite = 0xFFFDFDFD;
inline constexpr QRgb kPaleGreen = 0xFFE8F8EC;
inline constexpr QRgb kPressedGreen = 0xFF116A32;
inline constexpr QRgb kRed500 = 0xFFEF4444;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSoftGreen = 0xFFB7E7C3;

}  // namespace qv::shell_palette
