// The dashboard's colours that are not theme tokens.
#pragma once

#include <QRgb>

namespace qv::dashboard_palette {

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kSlate50 = 0xFFF8FAFC;
inline constexpr QRgb kSlate200 = 0xFFE2E8F0;
inline constexpr QRgb kSlate300 = 0xFFCBD5E1;
inline constexpr QRgb kSlate400 = 0xFF94A3B8;
inline constexpr QRgb kSlate600 = 0xFF475569;
inline constexpr QRgb kSlate700 = 0xFF334155;
inline constexpr QRgb kEmerald500 = 0xFF10B981;  // the revenue line
inline constexpr QRgb kEmerald50 = 0xFFECFDF5;
inline constexpr QRgb kEmerald700 = 0xFF047857;
inline constexpr QRgb kAmber500 = 0xFFF59E0B;
inline constexpr QRgb kAmber400 = 0xFFFBBF24;
inline constexpr QRgb kAmber50 = 0xFFFFFBEB;
inline constexpr QRgb kAmber700 = 0xFFB45309;
inline constexpr QRgb kOrange500 = 0xFFF97316;
inline constexpr QRgb kIndigo500 = 0xFF6366F1;
inline constexpr QRgb kIndigo300 = 0xFFA5B4FC;
inline constexpr QRgb kIndigo50 = 0xFFEEF2FF;
inline constexpr QRgb kBlue500 = 0xFF3B82F6;
inline constexpr QRgb kBlue50 = 0xFFEFF6FF;
inline constexpr QRgb kBlue700 = 0xFF1D4ED8;
inline constexpr QRgb kViolet500 = 0xFF8B5CF6;
inline constexpr QRgb kViolet50 = 0xFFF5F3FF;
inline constexpr QRgb kRose500 = 0xFFF43F5E;
inline constexpr QRgb kRose50 = 0xFFFFF1F2;
inline constexpr QRgb kSky500 = 0xFF0EA5E9;
inline constexpr QRgb kSky50 = 0xFFF0F9FF;
inline constexpr QRgb kPink500 = 0xFFEC4899;
inline constexpr QRgb kPink50 = 0xFFFDF2F8;
inline constexpr QRgb kGreen600 = 0xFF059669;

}  // namespace qv::dashboard_palette
