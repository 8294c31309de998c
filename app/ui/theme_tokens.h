// The few shared colours and fonts of the shared elements. The root
// application's theme builds on these; keep this file small.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace qv::ui {

// A colour as "#AARRGGBB" for style sheets.
inline QString argbName(QRgb c) { return QColor::fromRgba(c).name(QColor::HexArgb); }
// A colour as a style sheet or a web page writes it: "#rrggbb" when opaque,
// Qt's "#aarrggbb" when translucent (not for web pages).
inline QString css(QRgb c) {
  const QColor colour = QColor::fromRgba(c);
  return colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

namespace colors {
constexpr QRgb kSuccess = 0xFF15803D;
constexpr QRgb kError = 0xFFDC2626;
constexpr QRgb kWarning = 0xFFD97706;
constexpr QRgb kInfo = 0xFF2563EB;
constexpr QRgb kSlate900 = 0xFF0F172A;
constexpr QRgb kSlate800 = 0xFF1E293B;
constexpr QRgb kSlate500 = 0xFF64748B;
constexpr QRgb kSlate100 = 0xFFF1F5F9;
constexpr QRgb kPageBackground = 0xFFF4F6F8;
constexpr QRgb kBrandGreen = 0xFF16A34A;
constexpr QRgb kBrandGreenDark = 0xFF166534;
constexpr QRgb kBrandGreenPale = 0xFFDCFCE7;
}  // namespace colors

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }
inline QColor withAlpha(QRgb argb, double opacity) {
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

// A font of the bundled families ("Sarabun" for text, "Kanit" for titles),
// sized in logical pixels as the screens specify them.
QFont appFont(double logicalPx, int weight = QFont::Normal, const QString& family = QStringLiteral("Sarabun"));

}  // namespace qv::ui
