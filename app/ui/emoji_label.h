// A colour emoji (or any short symbol text) drawn from a pixmap made once
// per text, font, ink and scale. A colour font's glyphs are bitmaps that the
// font engine decodes again at each layout and paint of a text that holds
// them; a label that is laid out or painted often (a field's icon, a card's
// placeholder, a dialog's title mark) draws the pixmap instead. text() still
// answers the symbol.
#pragma once

#include <QLabel>
#include <QPixmap>

class QPainter;

namespace qv::ui {

class EmojiLabel : public QLabel {
  Q_OBJECT
 public:
  // px <= 0 keeps the label's font (a style sheet may still set it).
  explicit EmojiLabel(const QString& symbol, int px = 0, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  // The symbol's kept picture in font and ink, placed by align in area (in
  // whole pixels): how this label draws it, for a subclass that paints more.
  void drawSymbol(QPainter& p, const QRect& area, const QFont& font, const QColor& ink, Qt::Alignment align) const;
};

// symbol drawn in font and ink at the device pixel ratio dpr, made once and
// kept; its devicePixelRatio is dpr.
QPixmap emojiPixmap(const QString& symbol, const QFont& font, const QColor& ink, qreal dpr);

}  // namespace qv::ui
