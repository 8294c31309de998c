// Small pieces shared by the shell's screens: the round notice icons and the
// green action button.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/glyph_tile.h"

namespace qv {

// A glyph in a filled circle twice its size (or bare when the circle colour
// is transparent).
class NoticeIcon : public ui::GlyphTile {
 public:
  NoticeIcon(ui::Glyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent = nullptr);
};

// A label that never reads HTML.
QLabel* plainLabel(const QString& text, int pixelSize, bool bold, QColor color, QWidget* parent = nullptr);

// The green filled button of the notices.
QPushButton* greenButton(const QString& text, QWidget* parent = nullptr);

inline constexpr QRgb kSplashGreen = 0xFF70C56B;
inline constexpr QRgb kAccentGreen = 0xFF15803D;
inline constexpr QRgb kNoticeBackground = 0xFFFDFDFD;

}  // namespace qv
