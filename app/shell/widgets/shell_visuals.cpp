#include "shell/widgets/shell_visuals.h"
#include "shell/shell_palette.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"

namespace qv {

NoticeIcon::NoticeIcon(ui::Glyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent)
    : ui::GlyphTile(glyph, circleColor.alpha() == 0 ? glyphSize : glyphSize * 2, glyphColor, circleColor, -1, glyphSize,
                    parent) {}

QPushButton* greenButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(text), parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;padding:12px 22px;"
                     "font-size:15px;font-weight:600;}QPushButton:pressed{background:%2;}")
          .arg(ui::css(ui::colors::kSuccess), ui::css(shell_palette::kPressedGreen)));
  return b;
}

}  // namespace qv
