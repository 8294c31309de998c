#include "ui/widgets/form_kit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/emoji_label.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"

namespace qv::ui::form {

namespace {

// A colour as a style sheet writes it.
QString formCss(QRgb c) { return argbName(c); }

// The style sheet's font properties of a look without a family (buttons).
QString fontCss(const TextLook& look) {
  QString css;
  if (look.px > 0) css += QStringLiteral("font-size:%1px;").arg(qRound(look.px));
  if (look.weight > 0) css += QStringLiteral("font-weight:%1;").arg(look.weight);
  return css;
}

// A look with a family sets the widget's font; without one the style sheet
// carries it (fontCss).
void applyFamilyFont(QWidget* w, const TextLook& look) {
  if (!look.family.isEmpty()) w->setFont(appFont(look.px, look.weight, look.family));
}

// A field's text in its style sheet (the sheet draws the field's box anyway).
QString textCss(const TextLook& look) {
  QString css = look.family.isEmpty() ? fontCss(look) : QString();
  if (look.colour) css += QStringLiteral("color:%1;").arg(formCss(look.colour));
  return css;
}

}  // namespace

// ------------------------------------------------------------------- text

namespace {

// The shared table of the labels' size hints. A screen rebuilt makes the
// same captions, titles and figures again, and measuring each anew (shaping
// Thai and emoji text, three times a label) was about half the cost of
// showing a report. The key holds every input of QLabel's one-line measure,
// so an entry fits any label with the same text, font and box.
std::pair<QSize, QSize> sharedHints(const QLabel* l, const std::function<std::pair<QSize, QSize>()>& measure) {
  const QMargins m = l->contentsMargins();
  const QSize least = l->minimumSize();
  QString key;
  key.reserve(l->text().size() + 96);
  key += l->font().key();
  key += QStringLiteral("|%1,%2,%3,%4|%5,%6,%7|%8,%9|%10,%11,%12|")
             .arg(m.left())
             .arg(m.top())
             .arg(m.right())
             .arg(m.bottom())
             .arg(l->margin())
             .arg(l->indent())
             .arg(l->frameWidth())
             .arg(least.width())
             .arg(least.height())
             .arg(int(l->alignment()))
             .arg(int(l->layoutDirection()))
             .arg(l->logicalDpiY());
  key += l->text();
  static QHash<QString, std::pair<QSize, QSize>> sizes;
  auto it = sizes.constFind(key);
  if (it == sizes.constEnd()) {
    if (sizes.size() > 4000) sizes.clear();
    it = sizes.insert(key, measure());
  }
  return *it;
}

// The cut text by text, font and width, shared like the size hints.
QString sharedElided(const QString& full, const QFont& f, int width) {
  const QString key = f.key() + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + full;
  static QHash<QString, QString> cut;
  auto it = cut.constFind(key);
  if (it == cut.constEnd()) {
    if (cut.size() > 4000) cut.clear();
    it = cut.insert(key, QFontMetrics(f).elidedText(full, Qt::ElideRight, width));
  }
  return *it;
}

}  // namespace

MeasuredLabel::MeasuredLabel(const QString& t, QWidget* parent) : QLabel(t, parent) { setTextFormat(Qt::PlainText); }

QSize MeasuredLabel::hint(bool minimum) const {
  // Wrapped text depends on the width it gets, and a picture is no text:
  // QLabel measures those itself.
  if (wordWrap() || textFormat() != Qt::PlainText || !pixmap().isNull())
    return minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint();
  ensurePolished();
  // The label's own last answer first, as QLabel keeps its own: a layout
  // asks a label for its hints many times between two changes, and building
  // the table's key each time cost more than QLabel's kept answer.
  const QMargins m = contentsMargins();
  const Box box{m.left(),
                m.top(),
                m.right(),
                m.bottom(),
                margin(),
                indent(),
                frameWidth(),
                minimumWidth(),
                minimumHeight(),
                int(alignment()),
                int(layoutDirection()),
                logicalDpiY()};
  if (!answered_ || box != askedBox_ || text() != askedText_ || font() != askedFont_) {
    const std::pair<QSize, QSize> a = sharedHints(this, [this] {
      return std::pair{QLabel::sizeHint(), QLabel::minimumSizeHint()};
    });
    askedText_ = text();
    askedFont_ = font();
    askedBox_ = box;
    hints_ = a;
    answered_ = true;
  }
  return minimum ? hints_.second : hints_.first;
}

ElidingLabel::ElidingLabel(QString full, QWidget* parent) : MeasuredLabel(QString(), parent), full_(std::move(full)) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(full_);
  setText(full_);
}

void ElidingLabel::setFullText(const QString& full) {
  if (full == full_) return;
  full_ = full;
  setToolTip(full_);
  // Not laid out yet: the full text stands until the first size cuts it.
  if (!cut_) {
    setText(full_);
    return;
  }
  elide();
}

QSize ElidingLabel::sizeHint() const {
  // At a width it ignores, the label's own answer; else the full text's
  // advance and the 2 px that keep a cut at that width from taking a letter
  // off on a rounding (cut or not), measured once.
  const QSize own = hint(false);
  if (sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) return own;
  if (wideWidth_ < 0 || wideFull_ != full_ || wideFont_ != font()) {
    wideWidth_ = QFontMetrics(font()).horizontalAdvance(full_) + 2;
    wideFull_ = full_;
    wideFont_ = font();
  }
  const QMargins m = contentsMargins();
  return {wideWidth_ + m.left() + m.right(), own.height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  elide();
}

void ElidingLabel::changeEvent(QEvent* e) {
  MeasuredLabel::changeEvent(e);
  // A new font or new margins after the first cut cut again; before it the
  // full text stands.
  if ((e->type() == QEvent::FontChange || e->type() == QEvent::ContentsRectChange) && cut_) elide();
}

void ElidingLabel::elide() {
  // The text has the box inside the contents margins. The last cut kept: a
  // row laid out again at the same width, or a height change, needs no new
  // one.
  const int w = contentsRect().width();
  if (!cut_ || w != cutWidth_ || full_ != cutFull_ || font() != cutFont_) {
    cutText_ = sharedElided(full_, font(), w);
    cutFull_ = full_;
    cutFont_ = font();
    cutWidth_ = w;
    cut_ = true;
  }
  setText(cutText_);
}

namespace {

void setInk(QWidget* w, QRgb colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  pal.setColor(QPalette::Text, QColor::fromRgba(colour));
  w->setPalette(pal);
}

// A label on a rounded ground of its own, painted: a pill or an emoji tile;
// a pill may have a 1 px border.
class GroundedLabel : public MeasuredLabel {
 public:
  GroundedLabel(const QString& t, QRgb ground, double radius, QWidget* parent)
      : MeasuredLabel(t, parent), ground_(ground), radius_(radius) {}
  void setGround(QRgb ground, QRgb border) {
    if (ground == ground_ && border == border_) return;
    ground_ = ground;
    border_ = border;
    update();
  }
  void setInkKept(QRgb ink) {
    ink_ = ink;
    keepInk();
  }

 protected:
  // A style sheet rule of a card above that touches the label's palette
  // makes the style keep the palette it found and put it back each time the
  // card is polished again: a changed ink is given again then.
  bool event(QEvent* e) override {
    const bool handled = MeasuredLabel::event(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::Polish) keepInk();
    return handled;
  }
  void paintEvent(QPaintEvent* e) override {
    if (qAlpha(ground_) || qAlpha(border_)) {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(qAlpha(border_) ? QPen(QColor::fromRgba(border_), 1) : QPen(Qt::NoPen));
      p.setBrush(QColor::fromRgba(ground_));
      // A border's line runs half a pixel inside the edge.
      const QRectF box = qAlpha(border_) ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
      const double r = std::min(radius_ - (qAlpha(border_) ? 0.5 : 0), std::min(box.width(), box.height()) / 2.0);
      p.drawRoundedRect(box, r, r);
    }
    QLabel::paintEvent(e);
  }

 private:
  void keepInk() {
    if (ink_ && palette().color(QPalette::WindowText).rgba() != ink_) setInk(this, ink_);
  }
  QRgb ground_;
  QRgb border_ = 0;
  QRgb ink_ = 0;
  double radius_;
};

}  // namespace

// Font and palette, not a style sheet of its own: a label with a sheet has
// it parsed when made and is polished again, with its children, whenever its
// card moves into the tree, and a report or a form makes hundreds of them.
void setLook(QLabel* l, const TextLook& look) {
  if (look.family.isEmpty() && look.px <= 0 && look.weight <= 0) {
    // Nothing of the font to change; keep what the label inherits.
  } else {
    QFont f;
    if (look.family.isEmpty()) {
      if (look.px > 0) f.setPixelSize(qRound(look.px));
      if (look.weight > 0) f.setWeight(QFont::Weight(look.weight));
    } else {
      f = appFont(look.px, look.weight, look.family);
    }
    l->setFont(f);
  }
  if (look.colour) setInk(l, look.colour);
}

QLabel* label(const QString& text, const TextLook& look, QWidget* parent, Fit fit) {
  QLabel* l = fit == Fit::Elide ? new ElidingLabel(text, parent) : new MeasuredLabel(text, parent);
  setLook(l, look);
  if (fit == Fit::Wrap) l->setWordWrap(true);
  if (fit == Fit::OneLine) {
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMinimumWidth(0);
  }
  return l;
}

ElidingLabel* elided(const QString& text, const TextLook& look, QWidget* parent) {
  return static_cast<ElidingLabel*>(label(text, look, parent, Fit::Elide));
}

QLabel* pill(const QString& text, QRgb ink, QRgb ground, QWidget* parent, const TextLook& look, int radius,
             QSize padding, QRgb border) {
  auto* l = new GroundedLabel(text, ground, radius, parent);
  l->setGround(ground, border);
  TextLook inked = look;
  inked.colour = ink;
  setLook(l, inked);
  // The padding of the tag (and its border), and the indent QLabel gives a
  // framed label's text (half an "x" before it, the rest after), so a tag
  // keeps the width and text position it had when a style sheet drew it.
  const int x = QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('x'));
  const int b = qAlpha(border) ? 1 : 0;
  l->setContentsMargins(padding.width() + x / 2 + b, padding.height() + b, padding.width() + x - x / 2 + b,
                        padding.height() + b);
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

void setPillTone(QLabel* pill, QRgb ink, QRgb ground, QRgb border) {
  auto* grounded = dynamic_cast<GroundedLabel*>(pill);
  if (!grounded) return;
  grounded->setGround(ground, border);
  grounded->setInkKept(ink);
}

void setPanelLook(QWidget* w, QRgb ground, QRgb border, int radius) {
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(border ? QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                                .arg(w->objectName(), ui::css(ground), ui::css(border))
                                .arg(radius)
                          : QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                                .arg(w->objectName(), ui::css(ground))
                                .arg(radius));
}

QWidget* panel(const QString& name, QRgb ground, QRgb border, int radius, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  setPanelLook(w, ground, border, radius);
  return w;
}

QWidget* divider(QRgb colour, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(1);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(colour));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
  return w;
}

namespace {

class Bar : public QWidget {
 public:
  Bar(QList<std::pair<int, QRgb>> parts, double height, QWidget* parent)
      : QWidget(parent), parts_(std::move(parts)), height_(height) {
    setFixedHeight(int(std::ceil(height)));
  }
  void setTrack(QRgb track, double share) {
    track_ = track;
    share_ = share;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, width(), height_);
    QPainterPath clip;
    clip.addRoundedRect(all, height_ / 2, height_ / 2);
    p.setClipPath(clip);
    if (track_) {
      p.fillRect(all, QColor::fromRgba(track_));
      p.fillRect(QRectF(0, 0, width() * share_, height_), QColor::fromRgba(parts_.value(0).second));
      return;
    }
    int total = 0;
    for (const auto& part : parts_) total += part.first;
    double x = 0;
    for (const auto& part : parts_) {
      const double w = total > 0 ? width() * double(part.first) / total : 0;
      p.fillRect(QRectF(x, 0, w, height_), QColor::fromRgba(part.second));
      x += w;
    }
  }

 private:
  QList<std::pair<int, QRgb>> parts_;
  double height_;
  QRgb track_ = 0;
  double share_ = 0;
};

}  // namespace

QWidget* progressBar(double share, QRgb fill, QRgb track, double height, QWidget* parent) {
  auto* b = new Bar({{1, fill}}, height, parent);
  b->setTrack(track, std::clamp(share, 0.0, 1.0));
  return b;
}

QWidget* splitBar(const QList<std::pair<int, QRgb>>& parts, double height, QWidget* parent) {
  return new Bar(parts, height, parent);
}

TapFrame::TapFrame(std::function<void()> tap, QWidget* parent, bool pointingHand)
    : QFrame(parent), onTap(std::move(tap)) {
  if (pointingHand) setCursor(Qt::PointingHandCursor);
}

void TapFrame::setInsetByBorder(bool inset) {
  insetByBorder_ = inset;
  if (inset)
    setFrameRect(rect());  // the frame's own inset again
  else
    placeContents();
}

void TapFrame::changeEvent(QEvent* e) {
  // The frame sets its width as contents margins: when a style sheet comes,
  // and again when the style polishes it.
  QFrame::changeEvent(e);
  if (e->type() == QEvent::StyleChange || e->type() == QEvent::ContentsRectChange) placeContents();
}

void TapFrame::placeContents() {
  if (!insetByBorder_ && contentsMargins() != QMargins()) setContentsMargins(0, 0, 0, 0);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
    auto tap = onTap;  // the tap may delete this frame
    tap();
  }
}

QWidget* tappable(QWidget* content, std::function<void()> onTap, QWidget* parent) {
  auto* t = new TapFrame(std::move(onTap), parent);
  auto* lay = new QVBoxLayout(t);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(content);
  return t;
}

// ---------------------------------------------------------------- buttons

ButtonLook filled(QRgb accent) {
  ButtonLook look;
  look.ground = accent;
  look.disabledGround = ui::scale::kSlate400;
  return look;
}

ButtonLook outlined(QRgb ink, QRgb border) {
  ButtonLook look;
  look.ground = ui::scale::kWhite;
  look.ink = ink;
  look.border = border ? border : ink;
  look.disabledInk = ui::scale::kSlate400;
  look.disabledBorder = ui::scale::kSlate300;
  return look;
}

void restyle(QAbstractButton* b, const ButtonLook& look) {
  b->setCursor(Qt::PointingHandCursor);
  // A height the caller capped stays capped: a least height above the cap
  // makes the button overflow its row, under whatever lies below.
  if (look.height > 0) b->setMinimumHeight(std::min(look.height, b->maximumHeight()));
  if (look.icon) b->setIcon(glyphIcon(*look.icon, QColor::fromRgba(look.ink)));
  QString base = QStringLiteral("background:%1;color:%2;").arg(formCss(look.ground), formCss(look.ink));
  base +=
      look.border ? QStringLiteral("border:1px solid %1;").arg(formCss(look.border)) : QStringLiteral("border:none;");
  if (look.radius > 0) base += QStringLiteral("border-radius:%1px;").arg(look.radius);
  if (!look.padding.isEmpty()) base += QStringLiteral("padding:%1;").arg(look.padding);
  if (look.font) {
    applyFamilyFont(b, *look.font);
    if (look.font->family.isEmpty()) base += fontCss(*look.font);
  }
  QString disabled;
  if (look.disabledGround) disabled += QStringLiteral("background:%1;").arg(formCss(look.disabledGround));
  if (look.disabledInk) disabled += QStringLiteral("color:%1;").arg(formCss(look.disabledInk));
  if (look.disabledBorder) disabled += QStringLiteral("border-color:%1;").arg(formCss(look.disabledBorder));
  QString sheet = QStringLiteral("QPushButton{%1}").arg(base);
  if (look.hoverGround) sheet += QStringLiteral("QPushButton:hover{background:%1;}").arg(formCss(look.hoverGround));
  if (!disabled.isEmpty()) sheet += QStringLiteral("QPushButton:disabled{%1}").arg(disabled);
  b->setStyleSheet(sheet);
}

QPushButton* button(const QString& text, const ButtonLook& look, QWidget* parent) {
  auto* b = new QPushButton(buttonText(text), parent);
  restyle(b, look);
  return b;
}

ButtonLook iconButtonLook(int size) {
  ButtonLook look = outlined(ui::scale::kSlate700, ui::scale::kSlate200);
  look.height = size;
  look.padding.clear();
  look.hoverGround = ui::scale::kSlate50;
  return look;
}

QPushButton* iconButton(Glyph glyph, const QString& name, const QString& tip, QWidget* parent, int size) {
  ButtonLook look = iconButtonLook(size);
  look.icon = glyph;
  QPushButton* b = button({}, look, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setFixedSize(size, size);
  return b;
}

// ------------------------------------------------------------------- mark

QWidget* mark(const Mark& m, QWidget* parent) {
  if (m.widget) {
    // Made inside its parent it is not moved (a move polishes it again).
    if (parent && m.widget->parentWidget() != parent) m.widget->setParent(parent);
    return m.widget;
  }
  if (m.glyph && m.size > 0)
    return new GlyphTile(*m.glyph, m.size, QColor::fromRgba(m.ink), QColor::fromRgba(m.ground), m.radius, m.iconPx,
                         parent);
  if (m.glyph) {
    auto* l = new QLabel(parent);
    l->setPixmap(glyphIcon(*m.glyph, QColor::fromRgba(m.ink)).pixmap(m.iconPx, m.iconPx));
    return l;
  }
  if (m.size <= 0) {
    auto* bare = new MeasuredLabel(m.emoji, parent);
    setLook(bare, TextLook(m.iconPx, 0, 0));
    return bare;
  }
  auto* tile = new GroundedLabel(m.emoji, m.ground, m.radius < 0 ? m.size / 2.0 : m.radius, parent);
  tile->setFixedSize(m.size, m.size);
  tile->setAlignment(Qt::AlignCenter);
  setLook(tile, TextLook(m.iconPx, 0, m.ink));
  return tile;
}

namespace {

// The program's font at px, whole: a symbol drawn in it looks the same
// whatever font its parent has.
QFont symbolFont(int px) {
  QFont f = QApplication::font();
  f.setPixelSize(std::max(1, px));
  f.setResolveMask(QFont::AllPropertiesResolved);
  return f;
}

}  // namespace

QPixmap symbolPixmap(const QString& symbol, int px, QRgb ink, qreal dpr) {
  return emojiPixmap(symbol, symbolFont(px), QColor::fromRgba(ink), dpr);
}

SymbolTile::SymbolTile(const QString& symbol, int px, QRgb ink, int size, QRgb tile, int radius, QWidget* parent)
    : EmojiLabel(symbol, 0, parent), font_(symbolFont(px)), ink_(ink), tile_(tile), radius_(radius) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (tile_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(tile_));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  // Centred with an odd half pixel to the right and down, as a painter
  // places a picture at a half pixel: the label centres in whole pixels, in
  // the square shifted by one.
  if (!text().isEmpty()) drawSymbol(p, rect().adjusted(1, 1, 0, 0), font_, QColor::fromRgba(ink_), Qt::AlignCenter);
}

QWidget* emojiTile(const QString& emoji, QRgb accent, int size, QWidget* parent, double radius) {
  return mark(emojiMark(emoji, withAlpha(accent, 0.12).rgba(), size, radius, std::max(10, size / 2)), parent);
}

// ----------------------------------------------------------------- header

Header header(QWidget* parent, const Mark& m, const QString& title, const QString& subtitle, const HeaderLook& look,
              const QString& closeName, QWidget* trailing) {
  Header h{};
  h.title = label(title, look.title, parent, look.titleFit);
  h.title->setObjectName(QStringLiteral("dialog_title"));
  QVBoxLayout* texts;
  if (look.titleRow) {
    h.titleRow = row({h.title, stretch()}, look.titleRowSpacing);
    texts = column({h.titleRow}, look.textSpacing);
  } else {
    texts = column({h.title}, look.textSpacing);
  }
  if (!subtitle.isEmpty() || look.keepSubtitle) {
    h.subtitle = label(subtitle, look.subtitle, parent, look.subtitleFit);
    h.subtitle->setObjectName(QStringLiteral("dialog_subtitle"));
    texts->addWidget(h.subtitle);
  }
  h.layout = row({}, look.spacing);
  if (m.glyph || !m.emoji.isEmpty() || m.widget) {
    QWidget* tile = nullptr;
    if (look.sheetMark && m.glyph && m.size > 0) {
      auto* l = new QLabel(parent);
      l->setFixedSize(m.size, m.size);
      l->setAlignment(Qt::AlignCenter);
      l->setPixmap(glyphIcon(*m.glyph, QColor::fromRgba(m.ink)).pixmap(m.iconPx, m.iconPx));
      l->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px;")
                           .arg(formCss(m.ground))
                           .arg(m.radius < 0 ? m.size / 2.0 : m.radius));
      tile = l;
    } else {
      tile = mark(m, parent);
    }
    h.layout->addWidget(tile, 0, look.alignMarkTop ? Qt::AlignTop : Qt::Alignment());
    h.mark = tile;
  }
  h.layout->addLayout(texts, 1);
  const Qt::Alignment endAlign = look.alignEndTop ? Qt::AlignTop : Qt::Alignment();
  if (trailing) h.layout->addWidget(trailing, 0, look.fillTrailing ? Qt::Alignment() : endAlign);
  if (!closeName.isEmpty() && look.toolClose) {
    h.toolClose = new QToolButton(parent);
    h.toolClose->setObjectName(closeName);
    if (look.closeSize == 0) {
      h.toolClose->setText(QStringLiteral("✕"));
    } else {
      h.toolClose->setIcon(glyphIcon(Glyph::Close, QColor::fromRgba(look.closeInk)));
      if (look.closeIconPx > 0) h.toolClose->setIconSize(QSize(look.closeIconPx, look.closeIconPx));
    }
    h.toolClose->setAutoRaise(true);
    h.layout->addWidget(h.toolClose, 0, endAlign);
  } else if (!closeName.isEmpty()) {
    h.close = new QPushButton(parent);
    h.close->setObjectName(closeName);
    if (look.closeSize >= 0) h.close->setCursor(Qt::PointingHandCursor);
    if (look.closeSize < 0) {
      h.close->setIcon(glyphIcon(Glyph::Close, QColor::fromRgba(look.closeInk)));
      if (!look.closeGround) h.close->setFlat(true);
    } else if (look.closeSize > 0) {
      h.close->setIcon(glyphIcon(Glyph::Close, QColor::fromRgba(look.closeInk)));
      if (look.closeIconPx > 0) h.close->setIconSize(QSize(look.closeIconPx, look.closeIconPx));
      h.close->setFixedSize(look.closeSize, look.closeSize);
      if (look.closeGround)
        h.close->setStyleSheet(QStringLiteral("QPushButton{border-radius:%1px;background:%2;border:none;}")
                                   .arg(look.closeRadius)
                                   .arg(formCss(look.closeGround)));
      else
        h.close->setFlat(true);
    } else {
      h.close->setText(QStringLiteral("✕"));
      h.close->setFlat(true);
    }
    h.layout->addWidget(h.close, 0, endAlign);
  }
  return h;
}

// ----------------------------------------------------------------- fields

namespace {

// Places the child at the field's right edge whenever the field is resized
// or shown.
class RightEdgePlacer : public QObject {
 public:
  RightEdgePlacer(QWidget* child, int width, int gap, int inset)
      : QObject(child), child_(child), width_(width), gap_(gap), inset_(inset) {}
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show) {
      auto* f = static_cast<QWidget*>(o);
      child_->setGeometry(f->width() - width_ - gap_, inset_, width_, f->height() - 2 * inset_);
    }
    return false;
  }

 private:
  QWidget* child_;
  int width_, gap_, inset_;
};

// Keeps the leading icon as tall as the field, whatever height the screen
// gives it (a fixed height would cut it in a lower field).
class LeftEdgePlacer : public QObject {
 public:
  LeftEdgePlacer(QWidget* child, int x, int width) : QObject(child), child_(child), x_(x), width_(width) {}
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)
      child_->setGeometry(x_, 0, width_, static_cast<QWidget*>(o)->height());
    return false;
  }

 private:
  QWidget* child_;
  int x_, width_;
};

}  // namespace

void keepAtRightEdge(QWidget* field, QWidget* child, int width, int gap, int inset) {
  field->installEventFilter(new RightEdgePlacer(child, width, gap, inset));
}

QString fieldSheet(const FieldLook& look, const QString& selectors) {
  QString base = QStringLiteral("background:%1;border:1px solid %2;border-radius:%3px;")
                     .arg(formCss(look.ground), formCss(look.border))
                     .arg(look.radius);
  if (!look.padding.isEmpty()) base += QStringLiteral("padding:%1;").arg(look.padding);
  if (look.contentMinHeight > 0) base += QStringLiteral("min-height:%1px;").arg(look.contentMinHeight);
  if (look.font) base += textCss(*look.font);
  QString sheet = QStringLiteral("%1{%2}").arg(selectors, base);
  if (look.focusBorder) {
    QStringList focused;
    for (const QString& s : selectors.split(QLatin1Char(','))) focused << s + QStringLiteral(":focus");
    sheet +=
        look.focusWidth > 0
            ? QStringLiteral("%1{border:%2px solid %3;}")
                  .arg(focused.join(QLatin1Char(',')))
                  .arg(look.focusWidth)
                  .arg(formCss(look.focusBorder))
            : QStringLiteral("%1{border-color:%2;}").arg(focused.join(QLatin1Char(',')), formCss(look.focusBorder));
  }
  return sheet;
}

QLineEdit* lineField(const QString& hint, const FieldLook& look, const QString& icon, const QString& suffix,
                     QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setPlaceholderText(hint);
  if (look.height > 0) e->setMinimumHeight(look.height);
  if (look.font) applyFamilyFont(e, *look.font);
  e->setStyleSheet(fieldSheet(look, QStringLiteral("QLineEdit")));
  if (!icon.isEmpty()) {
    // Drawn from a kept pixmap: the field is painted with every frame of its screen.
    auto* lead = new EmojiLabel(icon, 0, e);
    lead->setStyleSheet(QStringLiteral("border:none;background:transparent;color:%1;").arg(formCss(look.iconInk)));
    lead->setGeometry(10, 0, 22, look.height);
    e->installEventFilter(new LeftEdgePlacer(lead, 10, 22));
    e->setTextMargins(22, 0, 0, 0);
  }
  if (!suffix.isEmpty()) {
    auto* tail = new QLabel(suffix, e);
    tail->setObjectName(QStringLiteral("field_suffix"));
    tail->setStyleSheet(
        QStringLiteral("border:none;background:transparent;font-weight:700;color:%1;").arg(formCss(look.suffixInk)));
    tail->adjustSize();
    e->setTextMargins(22, 0, tail->width() + 12, 0);
    keepAtRightEdge(e, tail, tail->width(), 10, 0);
  }
  return e;
}

namespace {

void styleFieldFrame(QWidget* frame, bool enabled, const FrameLook& look) {
  frame->setStyleSheet(
      QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:%4px;}"
                     "QLineEdit,QPlainTextEdit{background:transparent;border:none;font-size:14px;"
                     "color:%5;}")
          .arg(frame->objectName(), formCss(enabled ? look.ground : look.lockedGround), formCss(look.border))
          .arg(look.radius)
          .arg(formCss(enabled ? look.ink : look.lockedInk)));
}

}  // namespace

QFrame* fieldFrame(const QString& id, Glyph glyph, QWidget* input, const FrameLook& look, bool alignTop) {
  auto* frame = new QFrame;
  frame->setObjectName(id + QStringLiteral("_box"));
  frame->setProperty("fieldBox", true);
  frame->setLayout(
      row({item(new GlyphTile(glyph, look.glyphTile, QColor::fromRgba(look.glyphInk), Qt::transparent, 0, look.glyphPx),
                0, alignTop ? Qt::AlignTop : Qt::AlignVCenter),
           item(input, 1)},
          10, QMargins(12, 4, 12, 4)));
  input->setObjectName(id);
  input->setProperty("fieldBox", false);
  styleFieldFrame(frame, false, look);
  return frame;
}

void setFieldEnabled(QWidget* input, bool enabled, const FrameLook& look) {
  if (auto* line = qobject_cast<QLineEdit*>(input)) line->setReadOnly(!enabled);
  if (auto* area = qobject_cast<QPlainTextEdit*>(input)) area->setReadOnly(!enabled);
  input->setEnabled(enabled);
  if (QWidget* frame = input->parentWidget()) styleFieldFrame(frame, enabled, look);
}

QWidget* formRow(const QString& caption, QWidget* field, const TextLook& captionLook, int spacing, QWidget* parent) {
  auto* w = new QWidget(parent);
  hold(w, column({label(caption, captionLook, nullptr, Fit::Wrap), field}, spacing));
  return w;
}

// ------------------------------------------------------------------- card

Card::Card(const QString& objectName, const Mark& m, const QString& title, const QString& subtitle,
           const CardLook& look, QWidget* trailing, QWidget* parent)
    : QFrame(parent), look_(look) {
  setObjectName(objectName);
  // Without a shadow the panel is the frame's style sheet (its border then
  // lies inside the padding's edge); with one it is painted.
  if (!look.shadow)
    setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:%4px;}")
                      .arg(objectName, formCss(look.ground), formCss(look.border))
                      .arg(look.radius));
  mark_ = mark(m, this);
  title_ = label(title, look.title, this, Fit::Wrap);
  title_->setObjectName(objectName + QStringLiteral("_title"));
  auto* words = column({title_}, look.textSpacing);
  if (!subtitle.isEmpty() || look.subtitleLines > 0) {
    subtitle_ = label(subtitle, look.subtitle, this, Fit::Wrap);
    if (look.subtitleLines > 0)
      subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * look.subtitleLines + 2);
    words->addWidget(subtitle_);
  }
  auto* head =
      row({item(mark_, 0, look.alignMarkTop ? Qt::AlignTop : Qt::Alignment()), item(words, 1)}, look.headSpacing);
  if (trailing) head->addWidget(trailing, 0, Qt::AlignVCenter);
  content_ = column({}, look.contentSpacing);
  hold(this, column({head, content_}, look.spacing, look.padding));
}

void Card::setTitle(const QString& title) { title_->setText(title); }
void Card::setSubtitle(const QString& subtitle) {
  if (subtitle_) subtitle_->setText(subtitle);
}

void Card::setMark(Glyph glyph, QRgb ground, QRgb ink) {
  if (auto* tile = dynamic_cast<GlyphTile*>(mark_)) {
    tile->setGlyph(glyph);
    tile->setColors(QColor::fromRgba(ground), QColor::fromRgba(ink));
  }
}

void Card::paintEvent(QPaintEvent* e) {
  if (!look_.shadow) {
    QFrame::paintEvent(e);
    return;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset to leave the shadow its room.
  const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -5);
  SoftShadow shadow;
  shadow.color = QColor(0, 0, 0, 10);
  shadow.layers = 4;
  shadow.offsetY = 2;
  paintSoftShadow(p, box, look_.radius, shadow);
  p.setPen(look_.border ? QPen(QColor::fromRgba(look_.border), 1) : QPen(Qt::NoPen));
  p.setBrush(QColor::fromRgba(look_.ground));
  p.drawRoundedRect(box, look_.radius, look_.radius);
}

// ------------------------------------------------------------------- tabs

QWidget* tabs(const QString& name, const QList<Tab>& options, const QString& chosen, const TabsLook& look,
              const QString& namePrefix, std::function<void(const QString&)> onPick, QWidget* parent) {
  QWidget* track = panel(name, look.track, 0, look.trackRadius, parent);
  if (look.height > 0) track->setFixedHeight(look.height);
  auto* row = new QHBoxLayout(track);
  row->setContentsMargins(look.inset, look.inset, look.inset, look.inset);
  if (look.spacing >= 0) row->setSpacing(look.spacing);
  const QString padding = look.padding.isEmpty() ? QString() : QStringLiteral(" padding: %1;").arg(look.padding);
  const QString size = QStringLiteral(" font-size: %1px;").arg(qRound(look.px));
  for (const Tab& t : options) {
    const bool on = t.key == chosen;
    auto* b = new QPushButton(t.text, track);
    b->setObjectName(namePrefix + t.key);
    b->setProperty("chosen", on);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        on ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;")
                     .arg(ui::css(look.chosenGround), ui::css(look.chosenInk))
                     .arg(look.radius) +
                 padding + QStringLiteral(" font-weight: 700;") + size + QStringLiteral(" }")
           : QStringLiteral("QPushButton { background: transparent; color: %1; border: none;").arg(ui::css(look.ink)) +
                 padding + size + QStringLiteral(" }"));
    QObject::connect(b, &QPushButton::clicked, track, [onPick, key = t.key] {
      if (onPick) onPick(key);
    });
    row->addWidget(b, look.fill ? 1 : 0);
  }
  return track;
}

// ------------------------------------------------------------------ chips

QString chipSheet(const ChipLook& look, bool chosen) {
  const QRgb border = chosen ? look.chosenBorder : look.border;
  return QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: %4px; padding: %5;%6 }")
      .arg(ui::css(chosen ? look.chosenGround : look.ground), ui::css(chosen ? look.chosenInk : look.ink),
           border ? QStringLiteral("1px solid ") + ui::css(border) : QStringLiteral("none"))
      .arg(look.radius)
      .arg(look.padding, chosen ? QStringLiteral(" font-weight: 700;") : QString());
}

// ----------------------------------------------------------------- switch

Switch::Switch(const SwitchLook& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(look.size);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(isChecked() ? look_.on : look_.off));
  const double track = height() / 2.0;
  p.drawRoundedRect(rect(), track, track);
  p.setBrush(Qt::white);
  const double knob = height() - 2.0 * look_.knobInset;
  const double x = isChecked() ? width() - look_.knobInset - knob : look_.knobInset;
  p.drawEllipse(QRectF(x, look_.knobInset, knob, knob));
}

QWidget* switchRow(const QString& title, const QString& hint, QAbstractButton* toggle, const SwitchRowLook& look,
                   std::optional<Glyph> icon, QRgb iconInk, QWidget* parent) {
  QWidget* box;
  if (look.framed) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("switch_box"));
    frame->setStyleSheet(QStringLiteral("QFrame#switch_box{background:%1;border:1px solid %2;border-radius:%3px;}")
                             .arg(formCss(look.frameGround), formCss(look.frameBorder))
                             .arg(look.frameRadius));
    box = frame;
  } else {
    box = new QWidget(parent);
  }
  auto* words = column({label(title, look.title, box, Fit::Wrap)}, look.textSpacing);
  if (!hint.isEmpty()) words->addWidget(label(hint, look.hint, box, Fit::Wrap));
  auto* line = row({}, look.spacing, look.framed ? look.framePadding : QMargins());
  if (icon) {
    auto* pic = new QLabel(box);
    pic->setPixmap(glyphIcon(*icon, QColor::fromRgba(iconInk)).pixmap(look.iconPx, look.iconPx));
    line->addWidget(pic);
  }
  line->addLayout(words, 1);
  line->addWidget(toggle, 0, look.alignToggle);
  box->setLayout(line);
  return box;
}

}  // namespace qv::ui::form
