// The one colour scale every screen draws from: five hues in ten steps,
// 50 (palest) to 900 (deepest), and white and black. A folder's palette names the roles it gives
// these colours (kCardGround = ui::scale::kSlate50); only a colour outside
// the scale is written as a number there. The colour check fails on a scale
// colour written as a number anywhere but here.
#pragma once

#include <QColor>

namespace qv::ui::scale {

inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate100 = 0xFFF1F5F9;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate500 = 0xFF64748B;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kSlate800 = 0xFF1E293B;
inline constexpr QRgb kSlate900 = 0xFF0F172A;

inline constexpr QRgb kGreen50 = 0xFFF0FDF4;
inline constexpr QRgb kGreen100 = 0xFFDCFCE7;
inline constexpr QRgb kGreen200 = 0xFFBBF7D0;
inline constexpr QRgb kGreen300 = 0xFF86EFAC;
inline constexpr QRgb kGreen400 = 0xFF4ADE80;
inline constexpr QRgb kGreen500 = 0xFF22C55E;
inline constexpr QRgb kGreen600 = 0xFF16A34A;
inline constexpr QRgb kGreen700 = 0xFF15803D;
inline constexpr QRgb kGreen800 = 0xFF166534;
inline constexpr QRgb kGreen900 = 0xFF14532D;

inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kAmber200 = 0xFFFDE68A;
inline constexpr QRgb kAmber300 = 0xFFFCD34D;
inline constexpr QRgb kAmber400 = 0xFFFBBF24;
inline constexpr QRgb kAmber500 = 0xFFF59E0B;
inline constexpr QRgb kAmber600 = 0xFFD97706;
inline constexpr QRgb kAmber700 = 0xFFB45309;
inline constexpr QRgb kAmber800 = 0xFF92400E;
inline constexpr QRgb kAmber900 = 0xFF78350F;

inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed100 = 0xFFFEE2E2;
inline constexpr QRgb kRed200 = 0xFFFECACA;
inline constexpr QRgb kRed300 = 0xFFFCA5A5;
inline constexpr QRgb kRed400 = 0xFFF87171;
inline constexpr QRgb kRed500 = 0xFFEF4444;
inline constexpr QRgb kRed600 = 0xFFDC2626;
inline constexpr QRgb kRed700 = 0xFFB91C1C;
inline constexpr QRgb kRed800 = 0xFF991B1B;
inline constexpr QRgb kRed900 = 0xFF7F1D1D;

inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue100 = 0xFFDBEAFE;
inline constexpr QRgb kBlue200 = 0xFFBFDBFE;
inline constexpr QRgb kBlue300 = 0xFF93C5FD;
inline constexpr QRgb kBlue400 = 0xFF60A5FA;
inline constexpr QRgb kBlue500 = 0xFF3B82F6;
inline constexpr QRgb kBlue600 = 0xFF2563EB;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kBlue800 = 0xFF1E40AF;
inline constexpr QRgb kBlue900 = 0xFF1E3A8A;

// The two ends every hue runs between.
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

}  // namespace qv::ui::scale
