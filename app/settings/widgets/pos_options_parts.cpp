/*
 * Provides the parts an options card is made of: text that wraps to a bounded number of lines, the
 * card itself, and buttons that remember whether they are chosen. ClampedText takes both its
 * height and its painting from lines(), so the room it asks for fits what it draws at the same
 * width. The card builds its children once in the constructor, and its setters only pass new
 * values on to them.
 */
#include "settings/widgets/pos_options_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "ui/colour_scale.h"
#include "ui/glyph_tile.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

ClampedText::ClampedText(const QString& text, int px, QRgb colour, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour), maxLines_(maxLines) {
  QFont f = font();
  f.setPixelSize(px);
  setFont(f);
  QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

// A new text may wrap to another number of lines, so the layout is told to ask for the height
// again before the repaint.
void ClampedText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

int ClampedText::lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

// Breaks the text as it would wrap at this width. With maxLines_ 2, the first line is kept as
// wrapped and the second receives the whole remainder, shortened with an ellipsis if it is too
// wide. Empty text or a width of zero or less gives no lines.
QStringList ClampedText::lines(int width) const {
  QStringList out;
  if (text_.isEmpty() || width <= 0) return out;
  QTextLayout layout(text_, font());
  layout.beginLayout();
  int start = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (out.size() == maxLines_ - 1) {
      // The last line takes the rest, cut at the edge.
      out << QFontMetrics(font()).elidedText(text_.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    // Trimming removes the space at which the line was broken.
    out << text_.mid(line.textStart(), line.textLength()).trimmed();
    start = line.textStart() + line.textLength();
  }
  layout.endLayout();
  Q_UNUSED(start);
  return out;
}

// Empty text still takes one line's height, so a card does not grow when its subtitle is filled in
// with a single line.
int ClampedText::heightForWidth(int width) const { return qMax(1, int(lines(width).size())) * lineHeight(); }

// The wish for width stops at 360 px: a text 500 px long asks for 360 and the height of its
// wrapped lines.
QSize ClampedText::sizeHint() const {
  const int w = qMin(QFontMetrics(font()).horizontalAdvance(text_) + 2, 360);
  return {w, heightForWidth(w)};
}

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QColor::fromRgba(colour_));
  const QStringList ls = lines(width());
  const int h = lineHeight();
  for (int i = 0; i < ls.size(); ++i) p.drawText(QRect(0, i * h, width(), h), Qt::AlignLeft | Qt::AlignVCenter, ls[i]);
}

PosOptionCard::PosOptionCard(const QString& id, ui::Glyph glyph, const QString& title, const QString& subtitle,
                             QWidget* trailing, QWidget* parent)
    : ui::form::TapFrame(
          [this] {
            // The flag is read at each tap, so a card can be made tappable after it is built.
            if (tappable) emit tapped();
          },
          parent, false) {
  setObjectName(id);
  setAttribute(Qt::WA_StyledBackground);
  // The rule names the card's id, so the border and rounding stay off the labels inside it. The id
  // therefore has to work as a style sheet selector.
  setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:16px;}")
                    .arg(id, ui::css(ui::scale::kSlate200)));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  icon_ = new ui::GlyphTile(glyph, 40, ui::color(ui::colors::kBrandGreenDark), ui::color(ui::colors::kBrandGreenPale),
                            12, 22);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* titleLabel = ui::form::label(title, {15, QFont::Bold, ui::colors::kSlate900});
  titleLabel->setObjectName(id + QStringLiteral("_title"));
  head->addWidget(titleLabel);
  badge_ = ui::form::pill(QString(), ui::scale::kAmber800, ui::scale::kAmber100);
  badge_->setObjectName(id + QStringLiteral("_badge"));
  // An empty pill would still show its ground, so it stays hidden until setBadge() gets a text.
  badge_->hide();
  head->addWidget(badge_);
  head->addStretch(1);
  texts->addLayout(head);
  subtitle_ = new ClampedText(subtitle, 12, ui::colors::kSlate500, 2);
  subtitle_->setObjectName(id + QStringLiteral("_subtitle"));
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
  col->addLayout(row);
  // Stays empty on cards whose control sits at the end of the title row.
  below_ = new QVBoxLayout;
  below_->setSpacing(8);
  col->addLayout(below_);
}

void PosOptionCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }
QString PosOptionCard::subtitle() const { return subtitle_->text(); }

void PosOptionCard::setIcon(ui::Glyph glyph, QRgb ink, QRgb ground) {
  icon_->setGlyph(glyph);
  icon_->setColors(QColor::fromRgba(ground), QColor::fromRgba(ink));
}

void PosOptionCard::setBadge(const QString& text) {
  badge_->setText(text);
  badge_->setVisible(!text.isEmpty());
}

namespace pos_options_ui {

// The minimum height has to be set before setChosen(), which reads it back for the button's look.
QPushButton* choiceButton(const QString& id, const QString& text, int height) {
  auto* b = new QPushButton(text);
  b->setObjectName(id);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(height);
  setChosen(b, false);
  return b;
}

// A new button has no "chosen" property yet, so the first call always styles it. Later calls with
// an unchanged value return early, which lets a page call this for its buttons on each redraw
// without restyling them.
void setChosen(QPushButton* button, bool chosen) {
  if (button->property("chosen").isValid() && button->property("chosen").toBool() == chosen) return;
  button->setProperty("chosen", chosen);
  ui::form::ButtonLook look = chosen ? ui::form::filled(ui::colors::kSlate900)
                                     : ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate200);
  look.height = button->minimumHeight();
  look.radius = 10;
  ui::form::restyle(button, look);
}

}  // namespace pos_options_ui

}  // namespace qv
