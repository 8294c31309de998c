/*
 * Holds the drawing and layout helpers that the shell's notice screens are put together from.
 * buildNoticePage fills the ground, adds a NoticeIcon and two labels, and hands back the still
 * open column, to which callers add buttons, often from greenButton.
 */
#include "shell/widgets/shell_visuals.h"
#include "shell/shell_palette.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

// The tile is twice the glyph's size when there is a circle to fill, else just the glyph's: size
// 58 gives a 116 tile, or 58 with a fully transparent circle colour.
NoticeIcon::NoticeIcon(ui::Glyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent)
    : ui::GlyphTile(glyph, circleColor.alpha() == 0 ? glyphSize : glyphSize * 2, glyphColor, circleColor, -1, glyphSize,
                    parent) {}

void fillGround(QWidget* w, QColor colour) {
  // A plain child widget does not paint its window colour unless this is set, so the palette
  // change alone would not show.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, colour);
  w->setPalette(pal);
}

QPushButton* greenButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(text), parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;padding:12px 22px;"
                     "font-size:15px;font-weight:600;}QPushButton:pressed{background:%2;}")
          .arg(ui::css(ui::colors::kSuccess), ui::css(shell_palette::kPressedGreen)));
  return b;
}

NoticePage buildNoticePage(QWidget* page, ui::Glyph glyph, QRgb glyphColor, QRgb circleColor, const QString& title,
                           const QString& message) {
  fillGround(page, QColor::fromRgba(kNoticeBackground));

  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(14);
  // The upper half of the vertical centring; it balances only once the caller adds the closing
  // stretch.
  col->addStretch(1);
  col->addWidget(new NoticeIcon(glyph, 58, QColor::fromRgba(glyphColor), QColor::fromRgba(circleColor), page), 0,
                 Qt::AlignHCenter);
  auto* heading = ui::form::label(title, {22, QFont::Bold, ui::colors::kSlate900}, page, ui::form::Fit::Wrap);
  heading->setAlignment(Qt::AlignCenter);
  col->addWidget(heading);
  auto* text = ui::form::label(message, {14, QFont::Normal, ui::colors::kSlate500}, page, ui::form::Fit::Wrap);
  text->setObjectName("message");
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumWidth(520);
  col->addWidget(text, 0, Qt::AlignHCenter);
  col->addSpacing(8);
  return {col, heading};
}

}  // namespace qv
