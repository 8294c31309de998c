// Small pieces shared by the shell's screens: the round notice icons, the
// green action button and the notice page they stand on.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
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

// Fills w's ground with colour (its palette's window colour).
void fillGround(QWidget* w, QColor colour);

// The green filled button of the notices.
QPushButton* greenButton(const QString& text, QWidget* parent = nullptr);

// A full-window notice on page, on the notice ground: from the top of a
// centred column, its icon (glyph in glyphColor on a circleColor circle),
// title and message (objectName "message"); the caller adds its buttons to
// column and ends it with a stretch.
struct NoticePage {
  QVBoxLayout* column;
  QLabel* title;
};
NoticePage buildNoticePage(QWidget* page, ui::Glyph glyph, QRgb glyphColor, QRgb circleColor, const QString& title,
                           const QString& message);

inline constexpr QRgb kSplashGreen = shell_palette::kLeaf;
inline constexpr QRgb kAccentGreen = ui::colors::kSuccess;
inline constexpr QRgb kNoticeBackground = shell_palette::kNearWhite;

}  // namespace qv
