/*
 * Turns one order map into a painted card, and taps on that card into signals. The constructor
 * reads the item lines, chip and time from the map once and adds up a fixed height; nothing here
 * alters the order afterwards, so a changed order needs a new card. Painting and hit testing share
 * the same rect methods and line heights, which keeps what is drawn and what reacts in the same
 * place. A tap counts only when press and release find the same part. The card sends no request
 * itself: it emits a signal and leaves the work to whoever is connected.
 */
#include "kitchen/widgets/kitchen_order_card.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/value_reader.h"
#include "kitchen/widgets/kitchen_palette.h"
#include "ui/app_icons.h"
#include "ui/theme_tokens.h"

namespace qv::kitchen {

namespace {

namespace kp = kitchen_palette;

constexpr int kPad = 14;
constexpr int kHeaderH = 28;
// Top of the first item line: 14 + 28 + 10 puts the divider at 52, then 1 for the divider and 10
// below it give 63. paintEvent adds up the divider's place from the same parts, so change both
// together.
constexpr int kLinesTop = kPad + kHeaderH + 10 + 1 + 10;
constexpr int kNameH = 20;
constexpr int kVariantH = 16;
constexpr int kNoteH = 24;
constexpr int kToggle = 24;
constexpr int kLineGap = 8;
constexpr int kMainH = 40;
constexpr int kQtyW = 24;

// Fonts are made once: a busy evening paints hundreds of cards.
const QFont& cardFont(int which) {
  // Built at the first call rather than at program start, when no application object exists yet
  // for fonts to rely on. The enum below indexes this array, so both must keep the same order.
  static const QFont fonts[] = {
      ui::appFont(13, QFont::Bold),    // chip
      ui::appFont(12),                 // time
      ui::appFont(14, QFont::Bold),    // quantity
      ui::appFont(14, QFont::Medium),  // name
      ui::appFont(11),                 // variant
      ui::appFont(11, QFont::Medium),  // note
      ui::appFont(14, QFont::Bold),    // main button
  };
  return fonts[which];
}
enum { kChipFont, kTimeFont, kQtyFont, kNameFont, kVariantFont, kNoteFont, kMainFont };

}  // namespace

// The class declares order_ before lines_, chip_ and time_, so it is already filled when they are
// read from it. Moving order_ below them in the header would make them read an unbuilt map.
KitchenOrderCard::KitchenOrderCard(QVariantMap order, QWidget* parent)
    : QWidget(parent),
      order_(std::move(order)),
      lines_(KitchenScreenState::itemLines(order_)),
      chip_(KitchenScreenState::tableChip(order_)),
      time_(KitchenScreenState::formatTime(order_.value(QStringLiteral("created_at")))) {
  setObjectName(QStringLiteral("kitchen-card"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setCursor(Qt::PointingHandCursor);
  int h = kLinesTop;
  // The gap goes between lines, not after the last. A plain line (24) followed by one with variant
  // and note (60) gives 63 + 24 + 8 + 60 = 155, and the button part adds 12 + 40 + 14 for a height
  // of 221.
  for (int i = 0; i < lines_.size(); ++i) h += lineHeight(i) + (i + 1 < lines_.size() ? kLineGap : 0);
  h += 12 + kMainH + kPad;
  height_ = h;
  setMinimumHeight(h);
}

QString KitchenOrderCard::orderId() const { return read::text(order_.value(QStringLiteral("id"))); }

// Every status but kTabPending makes the card behave as one being prepared: finish text, dark
// button, and "done" sent on a tap.
bool KitchenOrderCard::isPending() const { return read::text(order_.value(QStringLiteral("status"))) == kTabPending; }

QString KitchenOrderCard::mainButtonText() const { return isPending() ? kAccept : kFinish; }

QSize KitchenOrderCard::sizeHint() const { return {300, height_}; }

int KitchenOrderCard::lineHeight(int line) const {
  const KitchenItemLine& l = lines_.at(line);
  int h = kNameH + (l.variant.isEmpty() ? 0 : kVariantH) + (l.note.isEmpty() ? 0 : kNoteH);
  // A line with a name alone would be 20 high, less than its toggle, so 24 is the least. With a
  // variant and a note it is 20 + 16 + 24 = 60.
  return std::max(h, kToggle);
}

// Must add up the same way as the y that paintEvent carries down the lines, or the toggles drift
// away from their text.
int KitchenOrderCard::lineTop(int line) const {
  int y = kLinesTop;
  for (int i = 0; i < line; ++i) y += lineHeight(i) + kLineGap;
  return y;
}

QRect KitchenOrderCard::binRect() const { return {width() - kPad - kButtonSize, kPad + 1, kButtonSize, kButtonSize}; }

// Placed from the bin with a gap of 6: at width 300 the bin starts at x 260 and print at 228.
QRect KitchenOrderCard::printRect() const { return binRect().translated(-(kButtonSize + 6), 0); }

QRect KitchenOrderCard::toggleRect(int line) const {
  return {width() - kPad - kToggle, lineTop(line), kToggle, kToggle};
}

QRect KitchenOrderCard::mainButtonRect() const { return {kPad, height_ - kPad - kMainH, width() - 2 * kPad, kMainH}; }

// Writes *line only for a toggle. For the other parts the caller's value stays, so callers set it
// to -1 first.
KitchenOrderCard::Part KitchenOrderCard::partAt(const QPoint& p, int* line) const {
  if (printRect().contains(p)) return Part::Print;
  if (binRect().contains(p)) return Part::Bin;
  if (mainButtonRect().contains(p)) return Part::Main;
  for (int i = 0; i < lines_.size(); ++i)
    if (toggleRect(i).adjusted(-6, -4, 6, 4).contains(p)) {
      *line = i;
      return Part::Toggle;
    }
  return Part::None;
}

void KitchenOrderCard::mousePressEvent(QMouseEvent* e) {
  pressedLine_ = -1;
  pressed_ = e->button() == Qt::LeftButton ? partAt(e->position().toPoint(), &pressedLine_) : Part::None;
}

void KitchenOrderCard::mouseReleaseEvent(QMouseEvent* e) {
  int line = -1;
  const Part part = e->button() == Qt::LeftButton ? partAt(e->position().toPoint(), &line) : Part::None;
  // The line is compared too: pressing one item's toggle and letting go on another's must change
  // neither item.
  const bool same = part != Part::None && part == pressed_ && line == pressedLine_;
  pressed_ = Part::None;
  if (!same) return;
  switch (part) {
    case Part::Print: emit printRequested(order_); break;
    case Part::Bin: emit cancelRequested(orderId()); break;
    case Part::Toggle: emit itemToggled(lines_.at(line).id, lines_.at(line).status); break;
    case Part::Main: emit statusRequested(orderId(), isPending() ? kTabPreparing : QStringLiteral("done")); break;
    case Part::None: break;
  }
}

void KitchenOrderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.setBrush(QColor::fromRgba(ui::scale::kWhite));
  p.drawRoundedRect(card, 16, 16);

  // Header: the table chip, the time, print and bin.
  p.setFont(cardFont(kChipFont));
  const QFontMetrics chipFm(cardFont(kChipFont));
  // At width 300 the chip is at most 150 wide, however long the label; the text then gets 130,
  // after 10 of padding on each side, and is elided to fit.
  const int chipW = std::min(chipFm.horizontalAdvance(chip_) + 20, std::max(60, width() / 2));
  const QRectF chip(kPad, kPad + 1, chipW, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::colors::kSlate900));
  p.drawRoundedRect(chip, 8, 8);
  p.setPen(QColor::fromRgba(ui::scale::kWhite));
  p.drawText(chip.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
             chipFm.elidedText(chip_, Qt::ElideRight, int(chip.width()) - 20));
  if (!time_.isEmpty()) {
    p.setFont(cardFont(kTimeFont));
    p.setPen(QColor::fromRgba(ui::colors::kSlate500));
    // The time runs from 8 px after the chip to 4 px before the print button. At width 300 with a
    // chip of 80 that is x 102 to 224.
    p.drawText(QRectF(chip.right() + 8, chip.top(), printRect().left() - chip.right() - 12, chip.height()),
               Qt::AlignVCenter | Qt::AlignLeft, time_);
  }
  const auto smallButton = [&](const QRect& r, ui::Glyph g, QRgb ink, QRgb ground) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ground));
    p.drawRoundedRect(QRectF(r), 8, 8);
    ui::paintGlyph(p, QRectF(r).adjusted(5, 5, -5, -5), g, QColor::fromRgba(ink));
  };
  smallButton(printRect(), ui::Glyph::Print, ui::scale::kSlate600, ui::colors::kSlate100);
  smallButton(binRect(), ui::Glyph::Delete, ui::scale::kRose600, ui::scale::kRose50);

  // Divider and the item lines.
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  const int divider = kPad + kHeaderH + 10;
  p.drawLine(QPointF(kPad, divider + 0.5), QPointF(width() - kPad, divider + 0.5));
  const QFontMetrics nameFm(cardFont(kNameFont));
  const QFontMetrics noteFm(cardFont(kNoteFont));
  const int textLeft = kPad + kQtyW + 6;
  // Stops 8 px short of the toggle: at width 300 the text starts at 44 and is 210 wide, ending at
  // 254, while the toggle starts at 262.
  const int textWidth = width() - textLeft - kPad - kToggle - 8;
  int y = kLinesTop;
  for (int i = 0; i < lines_.size(); ++i) {
    const KitchenItemLine& l = lines_.at(i);
    const QColor ink = QColor::fromRgba(l.cancelled ? ui::scale::kSlate400 : ui::colors::kSlate900);
    p.setPen(ink);
    p.setFont(cardFont(kQtyFont));
    p.drawText(QRectF(kPad, y, kQtyW + 4, kNameH), Qt::AlignVCenter | Qt::AlignLeft, l.quantityText);
    QFont nameFont = cardFont(kNameFont);
    nameFont.setStrikeOut(l.cancelled);
    p.setFont(nameFont);
    p.setPen(l.cancelled ? QColor::fromRgba(ui::scale::kSlate400) : QColor::fromRgba(ui::colors::kSlate800));
    p.drawText(QRectF(textLeft, y, textWidth, kNameH), Qt::AlignVCenter | Qt::AlignLeft,
               nameFm.elidedText(l.name, Qt::ElideRight, textWidth));
    int ly = y + kNameH;
    if (!l.variant.isEmpty()) {
      QFont vf = cardFont(kVariantFont);
      vf.setStrikeOut(l.cancelled);
      p.setFont(vf);
      p.setPen(QColor::fromRgba(l.cancelled ? ui::scale::kSlate400 : ui::colors::kSlate500));
      p.drawText(QRectF(textLeft, ly, textWidth, kVariantH), Qt::AlignVCenter | Qt::AlignLeft, l.variant);
      ly += kVariantH;
    }
    if (!l.note.isEmpty()) {
      // The 16 is the box's padding, 8 on each side, so an elided note and its box together still
      // fit textWidth.
      const QString note = noteFm.elidedText(l.note, Qt::ElideRight, textWidth - 16);
      const QRectF chipBox(textLeft, ly + 3, std::min(noteFm.horizontalAdvance(note) + 16, textWidth), kNoteH - 5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(l.cancelled ? kp::kNearWhite : ui::scale::kOrange50));
      p.drawRoundedRect(chipBox, 6, 6);
      p.setFont(cardFont(kNoteFont));
      p.setPen(QColor::fromRgba(l.cancelled ? ui::scale::kSlate400 : ui::scale::kOrange700));
      p.drawText(chipBox.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, note);
    }
    const QRect toggle = toggleRect(i);
    ui::paintGlyph(p, QRectF(toggle).adjusted(3, 3, -3, -3), l.cancelled ? ui::Glyph::Undo : ui::Glyph::Close,
                   QColor::fromRgba(l.cancelled ? ui::colors::kSlate800 : ui::scale::kSlate300));
    // The same step as in lineTop(), so the next line's text lands level with toggleRect(i + 1).
    y += lineHeight(i) + kLineGap;
  }

  // The main button.
  const QRectF main = mainButtonRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(isPending() ? ui::colors::kBrandGreen : ui::colors::kSlate900));
  p.drawRoundedRect(main, 10, 10);
  p.setFont(cardFont(kMainFont));
  p.setPen(QColor::fromRgba(ui::scale::kWhite));
  p.drawText(main, Qt::AlignCenter, mainButtonText());
}

}  // namespace qv::kitchen
