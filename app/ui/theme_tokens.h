// The few shared colours and fonts of the shared elements. The root
// application's theme builds on these; keep this file small.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "ui/colour_scale.h"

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
constexpr QRgb kSuccess = scale::kGreen700;
constexpr QRgb kError = scale::kRed600;
constexpr QRgb kWarning = scale::kAmber600;
constexpr QRgb kInfo = scale::kBlue600;
using scale::kSlate100;
using scale::kSlate500;
using scale::kSlate800;
using scale::kSlate900;
constexpr QRgb kPageBackground = 0xFFF4F6F8;
constexpr QRgb kBrandGreen = scale::kGreen600;
constexpr QRgb kBrandGreenDark = scale::kGreen800;
constexpr QRgb kBrandGreenPale = scale::kGreen100;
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
