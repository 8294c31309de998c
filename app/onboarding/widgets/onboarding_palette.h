// The colours of the store set-up and the wizard that are not theme tokens.
#pragma once

#include <QRgb>

namespace qv::onboarding::palette {
inline constexpr QRgb kEmerald600 = 0xFF059669;
inline constexpr QRgb kEmerald500 = 0xFF10B981;
inline constexpr QRgb kWarmPage = 0xFFFAF9F6;
inline constexpr QRgb kSetupPage = 0xFFF3F4F6;
inline constexpr QRgb kAmber500 = 0xFFF59E0B;
inline constexpr QRgb kAmber100 = 0xFFFEF3C7;
inline constexpr QRgb kBlue100 = 0xFFDBEAFE;
inline constexpr QRgb kBlue600 = 0xFF2563EC;
inline constexpr QRgb kRed50 = 0xFFFEF2F2;
inline constexpr QRgb kRed200 = 0xFFFECACA;
inline constexpr QRgb kDeselectRed = 0xFFEF4444;
inline constexpr QRgb kChipSlate = 0xFF1E293C;
inline constexpr QRgb kGrey100 = 0xFFF3F4F7;
inline constexpr QRgb kGrey400 = 0xFF9CA3AF;
}  // namespace qv::onboarding::palette
