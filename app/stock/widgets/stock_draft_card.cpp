/*
 * Draws a draft's card by hand and keeps the result as a picture. Setters that find a change store
 * it and call restale, which marks the picture outdated and asks for a repaint; paintEvent then
 * passes that mark to the cache helper together with paintCard as the drawing step. The lead and
 * trailing widgets are real children, positioned by place() without a layout. paintCard leaves
 * room for them using the same paddings and widths, so the two must change together.
 */
#include "stock/widgets/stock_draft_card.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "ui/colour_scale.h"
#include "ui/painted_cache.h"
#include "ui/theme_tokens.h"

namespace qv::stock {

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kGap = 10;
constexpr int kPositionWidth = 28;
constexpr int kTagPadX = 8;
constexpr int kTagPadY = 2;
constexpr int kTagRadius = 8;
constexpr int kTagAfterCode = 6;
constexpr int kNameToCode = 2;

QFont sized(QFont f, int px, int weight) {
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

// fonts() fills this by position, so the member order must match its initialiser.
struct DraftCardView::Fonts {
  QFont name, position, code, tag;
};

DraftCardView::DraftCardView(QWidget* parent) : QWidget(parent) {
  setObjectName("stock_draft_card");
  // The fixed vertical policy holds the card to its sizeHint height, so a change in content height
  // needs updateGeometry to take effect.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DraftCardView::Fonts DraftCardView::fonts() const {
  const QFont base = font();
  return {sized(base, 14, QFont::Bold), sized(base, 14, QFont::Black), sized(base, 12, QFont::Normal),
          sized(base, 11, QFont::Bold)};
}

void DraftCardView::setLead(QWidget* lead) { adopt(lead_, lead); }

void DraftCardView::setTrailing(QWidget* trailing) { adopt(trailing_, trailing); }

// The card owns the widget it is given through the parent link. The early return matters: setting
// the same widget again would otherwise delete it and keep using it. The QPointer empties itself
// if the child is deleted elsewhere.
void DraftCardView::adopt(QPointer<QWidget>& slot, QWidget* w) {
  if (slot == w) return;
  delete slot.data();
  slot = w;
  if (w) {
    w->setParent(this);
    // Changing the parent hides a widget, so it must be shown again.
    w->show();
  }
  updateGeometry();
  // Placed at once, because a resize event follows only if the card's size really changes.
  place();
  restale();
}

void DraftCardView::setPosition(int position) {
  // Positions count from zero: 0 shows "1".
  const QString text = position < 0 ? QString() : QString::number(position + 1);
  if (text == position_) return;
  position_ = text;
  restale();
}

void DraftCardView::setTexts(const QString& name, const QString& code, const QString& tag, QColor tagInk) {
  if (name == name_ && code == code_ && tag == tag_ && tagInk == tagInk_) return;
  name_ = name;
  code_ = code;
  tag_ = tag;
  tagInk_ = tagInk;
  restale();
}

void DraftCardView::setQuantity(const QString& text, QRgb ink, QRgb ground) {
  if (text == qty_ && ink == qtyInk_ && ground == qtyGround_) return;
  qty_ = text;
  qtyInk_ = ink;
  qtyGround_ = ground;
  restale();
}

void DraftCardView::restale() {
  stale_ = true;
  // Drawn, not made of labels: a screen reader reads the card as a whole.
  QStringList parts;
  for (const QString& t : {position_, name_, code_, tag_, qty_})
    if (!t.isEmpty()) parts << t;
  // Empty parts are left out, so the name has no double spaces.
  setAccessibleName(parts.join(QLatin1Char(' ')));
  update();
}

int DraftCardView::leadWidth() const {
  if (lead_) return lead_->width();
  return position_.isEmpty() ? 0 : kPositionWidth;
}

// The tallest of the text block, a tag, the lead and the trailing widget. With line heights of 17
// for the name, 15 for the code and 13 for the tag, a tag box is 17 and the texts take 17 + 2 + 17
// = 36; a 48-high picture raises that to 48, and sizeHint adds 20.
int DraftCardView::contentHeight() const {
  const Fonts f = fonts();
  const int tagH = QFontMetrics(f.tag).height() + 2 * kTagPadY;
  const int texts =
      QFontMetrics(f.name).height() + kNameToCode + std::max(QFontMetrics(f.code).height(), tag_.isEmpty() ? 0 : tagH);
  int h = std::max(texts, tagH);
  if (lead_) h = std::max(h, lead_->height());
  if (trailing_) h = std::max(h, trailing_->height());
  return h;
}

QSize DraftCardView::sizeHint() const { return {320, contentHeight() + 2 * kPadY}; }

QSize DraftCardView::minimumSizeHint() const { return {160, contentHeight() + 2 * kPadY}; }

// Uses the children's current sizes, so they should be sized before they are handed over.
void DraftCardView::place() {
  const int midY = height() / 2;
  if (lead_) lead_->move(kPadX, midY - lead_->height() / 2);
  if (trailing_) trailing_->move(width() - kPadX - trailing_->width(), midY - trailing_->height() / 2);
}

void DraftCardView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void DraftCardView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The fonts derive from the widget's own, so a font or style change can alter both the height
  // and the picture.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
    updateGeometry();
    restale();
  }
}

void DraftCardView::paintEvent(QPaintEvent*) {
  const bool stale = stale_;
  // Cleared before drawing, so a restale that came during the paint would still count for the next
  // one.
  stale_ = false;
  ui::paintThroughCache(*this, cache_, stale, [this](QPainter& p) { paintCard(p); });
}

void DraftCardView::paintCard(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.setBrush(Qt::white);
  // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  const Fonts f = fonts();
  const QFontMetrics tagFm(f.tag);
  const int tagH = tagFm.height() + 2 * kTagPadY;
  // A tag: its text in ink on a rounded ground, its box's left edge at x.
  const auto drawTag = [&](int x, int centreY, const QString& text, const QColor& ink, const QColor& ground) {
    const QRect box(x, centreY - tagH / 2, tagFm.horizontalAdvance(text) + 2 * kTagPadX, tagH);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    const double r = std::min<double>(kTagRadius, tagH / 2.0);
    p.drawRoundedRect(QRectF(box), r, r);
    p.setFont(f.tag);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text);
    return box.width();
  };

  const int midY = height() / 2;
  int left = kPadX;
  // A lead widget takes the place of the position number, which is then not drawn.
  if (!lead_ && !position_.isEmpty()) {
    p.setFont(f.position);
    p.setPen(QColor::fromRgba(ui::colors::kSlate500));
    p.drawText(QRect(left, 0, kPositionWidth, height()), Qt::AlignCenter, position_);
  }
  // The texts start at 12 + 28 + 10 = 50 with a position, at 70 with a 48-wide picture, and at 12
  // with neither.
  if (const int w = leadWidth(); w > 0) left += w + kGap;

  // Space is taken from the right edge inwards. At width 320 with a 32-wide button, right is 308 -
  // 42 = 266; a 40-wide quantity tag then starts at 226 and the texts end at 216.
  int right = width() - kPadX;
  if (trailing_) right -= trailing_->width() + kGap;
  if (!qty_.isEmpty()) {
    const int w = tagFm.horizontalAdvance(qty_) + 2 * kTagPadX;
    right -= w;
    drawTag(right, midY, qty_, QColor::fromRgba(qtyInk_), QColor::fromRgba(qtyGround_));
    right -= kGap;
  }
  // On a very narrow card right can fall below left; the width then stays 0 instead of negative.
  const int textW = std::max(0, right - left);

  const QFontMetrics nameFm(f.name), codeFm(f.code);
  // Must match the code line's height in contentHeight, or the block would not fit the height the
  // card asks for.
  const int codeH = std::max(codeFm.height(), tag_.isEmpty() ? 0 : tagH);
  const int top = midY - (nameFm.height() + kNameToCode + codeH) / 2;
  p.setFont(f.name);
  p.setPen(QColor::fromRgba(ui::scale::kStone800));
  p.drawText(QRect(left, top, textW, nameFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameFm.elidedText(name_, Qt::ElideRight, textW));
  const int codeY = top + nameFm.height() + kNameToCode;
  int tagRoom = textW;
  // The tag's room is set aside before the code is shortened, so a long code gives way to the tag.
  // With 166 for the texts and a 40-wide tag text, the code gets 166 - 62 = 104.
  if (!tag_.isEmpty()) tagRoom -= tagFm.horizontalAdvance(tag_) + 2 * kTagPadX + kTagAfterCode;
  const QString code = codeFm.elidedText(code_, Qt::ElideRight, std::max(0, tagRoom));
  p.setFont(f.code);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRect(left, codeY, std::max(0, tagRoom), codeH), Qt::AlignLeft | Qt::AlignVCenter, code);
  if (!tag_.isEmpty()) {
    QColor ground = tagInk_;
    ground.setAlphaF(0.12);
    // The tag follows the shortened code's drawn width, or starts at the text edge when there is
    // no code.
    const int x = left + (code.isEmpty() ? 0 : codeFm.horizontalAdvance(code) + kTagAfterCode);
    drawTag(x, codeY + codeH / 2, tag_, tagInk_, ground);
  }
}

}  // namespace qv::stock
