// The checkout dialogs' own colours (the shared ones are theme tokens).
#pragma once

#include <QColor>

namespace qv::checkout_palette {

inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kGray900 = 0xFF111827;
inline constexpr QRgb kGreen200 = 0xFFBBF7D0;
inline constexpr QRgb kGreen300 = 0xFF86EFAC;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kPaperGrey = 0xFFF3F1EE;
inline constexpr QRgb kPaperLine = 0xFFE2DED8;
inline constexpr QRgb kQrNavy = 0xFF0E3A6B;
inline constexpr QRgb kRed100 = 0xFFFEE2E2;
inline constexpr QRgb kRed300 = 0xFFFCA5A5;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose800 = 0xFF9F1239;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone600 = 0xFF57534E;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

}  // namespace qv::checkout_palette
