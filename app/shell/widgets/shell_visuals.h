// Small pieces shared by the shell's screens: the round notice icons and the
// green action button.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "shell/shell_palette.h"
#include "ui/glyph_tile.h"
#include "ui/theme_tokens.h"

namespace qv {

// A glyph in a filled circle twice its size (or bare when the circle colour
// is transparent).
class NoticeIcon : public ui::GlyphTile {
 public:
  NoticeIcon(ui::Glyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent = nullptr);
};

// The green filled button of the notices.
QPushButton* greenButton(const QString& text, QWidget* parent = nullptr);

inline constexpr QRgb kSplashGreen = shell_palette::kLeaf;
inline constexpr QRgb kAccentGreen = ui::colors::kSuccess;
inline constexpr QRgb kNoticeBackground = shell_palette::kNearWhite;

}  // namespace qv
