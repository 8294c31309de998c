// The one colour scale every screen draws from, 50 (palest) to 900
// (deepest): slate, green, amber, red and blue in ten steps, the warm stone
// greys in ten, the other hues the screens use in the steps they use; and
// white and black. A folder's palette names the roles it gives these colours
// (kCardGround = ui::scale::kSlate50); only a colour outside the scale is
// written as a number there. The colour check fails on a scale colour written
// as a number anywhere but here, and on a palette entry named as a step.
#pragma once

#include <QColor>

namespace qv::ui::scale {

// Each value is a QRgb laid out as 0xAARRGGBB, so kSlate50 reads as alpha 255, red 248, green 250,
// blue 252. Keep the leading FF: code that honours alpha, such as QColor::fromRgba, would take
// 0xF8FAFC as fully transparent. Being constexpr, a step can initialise another compile-time
// constant, and inline keeps one definition however many sources include the header. Slate leans
// to blue: red is below green and green below blue in each step.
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

// Steps are table values and cannot be worked out from their neighbours: from 700 to 800 green
// falls from 0x80 to 0x65 while red rises from 0x15 to 0x16.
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

// Blue drops fastest here, from 0xEB at 50 to 0x06 at 600, so the middle steps are far more
// saturated than the pale ones.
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

// Green and blue are equal in each step, which keeps this red from leaning to orange or pink; an
// edit to one of the two bytes needs the same edit to the other.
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

// The order of slate is reversed: blue is the lowest channel in each step, which gives the warm
// cast. Swapping a stone for a slate of the same number therefore changes the tint as well as the
// lightness.
inline constexpr QRgb kStone50 = 0xFFFAFAF9;
inline constexpr QRgb kStone100 = 0xFFF5F5F4;
inline constexpr QRgb kStone200 = 0xFFE7E5E4;
inline constexpr QRgb kStone300 = 0xFFD6D3D1;
inline constexpr QRgb kStone400 = 0xFFA8A29E;
inline constexpr QRgb kStone500 = 0xFF78716C;
inline constexpr QRgb kStone600 = 0xFF57534E;
inline constexpr QRgb kStone700 = 0xFF44403C;
inline constexpr QRgb kStone800 = 0xFF292524;
inline constexpr QRgb kStone900 = 0xFF1C1917;

// Closer to neutral than slate: at 300 blue exceeds red by 10 here and by 22 in kSlate300. Only
// these five steps exist, so naming another, such as kGray500, does not compile.
inline constexpr QRgb kGray300 = 0xFFD1D5DB;
inline constexpr QRgb kGray400 = 0xFF9CA3AF;
inline constexpr QRgb kGray600 = 0xFF4B5563;
inline constexpr QRgb kGray800 = 0xFF1F2937;
inline constexpr QRgb kGray900 = 0xFF111827;

// Redder than amber at the same number: green is 115 in kOrange500 and 158 in kAmber500. There is
// no 400 or 900.
inline constexpr QRgb kOrange50 = 0xFFFFF7ED;
inline constexpr QRgb kOrange100 = 0xFFFFEDD5;
inline constexpr QRgb kOrange200 = 0xFFFED7AA;
inline constexpr QRgb kOrange300 = 0xFFFDBA74;
inline constexpr QRgb kOrange500 = 0xFFF97316;
inline constexpr QRgb kOrange600 = 0xFFEA580C;
inline constexpr QRgb kOrange700 = 0xFFC2410C;
inline constexpr QRgb kOrange800 = 0xFF9A3412;

inline constexpr QRgb kYellow100 = 0xFFFEF9C3;
inline constexpr QRgb kYellow600 = 0xFFCA8A04;

// Bluer than the green steps: blue is 129 in kEmerald500 against 94 in kGreen500, so the two are
// not interchangeable.
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald100 = 0xFFD1FAE5;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kEmerald700 = 0xFF047857;

inline constexpr QRgb kTeal100 = 0xFFCCFBF1;
inline constexpr QRgb kTeal700 = 0xFF0F766E;

// Lighter and greener than blue: kSky500 has green 165 where kBlue500 has 130.
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kSky100 = 0xFFE0F2FE;
inline constexpr QRgb kSky200 = 0xFFBAE6FD;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;
inline constexpr QRgb kSky600 = 0xFF0284C7;
inline constexpr QRgb kSky700 = 0xFF0369A1;

// Red stays just below green, as in kIndigo500 with 99 and 102; in violet red is the higher of the
// two.
inline constexpr QRgb kIndigo50 = 0xFFEEF2FF;
inline constexpr QRgb kIndigo100 = 0xFFE0E7FF;
inline constexpr QRgb kIndigo300 = 0xFFA5B4FC;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;

inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kViolet100 = 0xFFEDE9FE;
inline constexpr QRgb kViolet300 = 0xFFC4B5FD;
inline constexpr QRgb kViolet500 = 0xFF8B5CF6;
inline constexpr QRgb kViolet600 = 0xFF7C3AED;

inline constexpr QRgb kPurple50 = 0xFFFAF5FF;
inline constexpr QRgb kPurple100 = 0xFFF3E8FF;
inline constexpr QRgb kPurple200 = 0xFFE9D5FF;
inline constexpr QRgb kPurple600 = 0xFF9333EA;
inline constexpr QRgb kPurple700 = 0xFF7E22CE;

// Blue lies well above green, by 81 at 500. Rose has a gap of 31 there and red has none, which is
// what tells the three hues apart.
inline constexpr QRgb kPink50 = 0xFFFDF2F8;
inline constexpr QRgb kPink100 = 0xFFFCE7F3;
inline constexpr QRgb kPink500 = 0xFFEC4899;
inline constexpr QRgb kPink600 = 0xFFDB2777;
inline constexpr QRgb kPink700 = 0xFFBE185D;

inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kRose100 = 0xFFFFE4E6;
inline constexpr QRgb kRose200 = 0xFFFECDD3;
inline constexpr QRgb kRose300 = 0xFFFDA4AF;
inline constexpr QRgb kRose500 = 0xFFF43F5E;
inline constexpr QRgb kRose600 = 0xFFE11D48;
inline constexpr QRgb kRose800 = 0xFF9F1239;

// The two ends every hue runs between.
inline constexpr QRgb kWhite = 0xFFFFFFFF;
// Opaque black needs the FF too: a plain 0 is transparent black wherever alpha is read.
inline constexpr QRgb kBlack = 0xFF000000;

}  // namespace qv::ui::scale
