/*
 * Renders a short symbol into a pixmap and serves the stored copy from then on. sizeHint and
 * paintEvent both reach emojiPixmap with the label's current values, so the size a layout reserves
 * comes from the same picture that is later painted.
 */
#include "ui/emoji_label.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace qv::ui {

QPixmap emojiPixmap(const QString& symbol, const QFont& font, const QColor& ink, qreal dpr) {
  // A handful of symbols in a few sizes: kept for the program's life.
  static QHash<QString, QPixmap> cache;
  // The separator character keeps neighbouring fields from running together, and rgba() carries
  // alpha, so a paler ink gets its own picture.
  const QString key = symbol + QLatin1Char('\x1f') + font.key() + QLatin1Char('\x1f') +
                      QString::number(ink.rgba(), 16) + QLatin1Char('\x1f') + QString::number(dpr);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QSizeF logical = QFontMetricsF(font).size(Qt::TextSingleLine, symbol);
  // Device pixels, rounded up so no edge is cut: 20.4 wide at a ratio of 1.5 is 30.6, hence 31. An
  // empty symbol has no width, and a pixmap of zero width would be null, so each side is at least
  // 1.
  QPixmap pix(qMax(1, int(std::ceil(logical.width() * dpr))), qMax(1, int(std::ceil(logical.height() * dpr))));
  pix.setDevicePixelRatio(dpr);
  pix.fill(Qt::transparent);
  if (!symbol.isEmpty()) {
    QPainter p(&pix);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(QPointF(0, 0), logical), Qt::AlignCenter | Qt::TextSingleLine, symbol);
  }
  cache.insert(key, pix);
  return pix;
}

EmojiLabel::EmojiLabel(const QString& symbol, int px, QWidget* parent) : QLabel(symbol, parent) {
  setTextFormat(Qt::PlainText);
  if (px > 0) {
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
  }
}

namespace {
QPixmap pixmapOf(const EmojiLabel* l) {
  return emojiPixmap(l->text(), l->font(), l->palette().color(l->foregroundRole()), l->devicePixelRatioF());
}
}  // namespace

QSize EmojiLabel::sizeHint() const {
  const QPixmap pix = pixmapOf(this);
  const QSize s = (QSizeF(pix.size()) / pix.devicePixelRatio()).toSize();
  const QMargins m = contentsMargins();
  // A negative indent means unset in QLabel and must not shrink the hint.
  const int extra = 2 * margin() + 2 * (indent() > 0 ? indent() : 0);
  return s.grownBy(m) + QSize(extra, extra);
}

QSize EmojiLabel::minimumSizeHint() const { return sizeHint(); }

void EmojiLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The frame and a style sheet's background and border, then the symbol.
  drawFrame(&p);
  drawSymbol(p, contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())), font(),
             palette().color(foregroundRole()), alignment());
}

void EmojiLabel::drawSymbol(QPainter& p, const QRect& area, const QFont& font, const QColor& ink,
                            Qt::Alignment align) const {
  const QPixmap pix = emojiPixmap(text(), font, ink, devicePixelRatioF());
  const QSize s = (QSizeF(pix.size()) / pix.devicePixelRatio()).toSize();
  p.drawPixmap(QStyle::alignedRect(layoutDirection(), QStyle::visualAlignment(layoutDirection(), align), s, area), pix);
}

}  // namespace qv::ui
