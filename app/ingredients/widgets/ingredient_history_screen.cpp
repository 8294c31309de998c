/*
 * Shows ingredient movements as a scrolling column that paints itself. The screen listens to its
 * state object: each change runs rebuild, which picks the chip, hands the list the days for the
 * current filter and swaps in an error or empty card where needed. The list flattens days into
 * rows with a top and a height, keeps those rows per filter, and on paint finds the exposed rows
 * by binary search. Shaped texts, elided texts, avatars and the card outline are cached, so a
 * repaint mostly copies finished pieces. Scrolling close to the end asks the state for more.
 */
#include "ingredients/widgets/ingredient_history_screen.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_rules.h"
#include "ui/colour_scale.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/image_loader.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace {

QString historyNameOf(const QVariantMap& ingredient) {
  return read::isEmpty(ingredient.value("name")) ? IngredientHistoryScreenState::kDefaultName
                                                 : read::text(ingredient.value("name"));
}

// The widget's font at a pixel size and weight, as the form kit's labels
// take the inherited family.
QFont historyFont(const QFont& base, int px, int weight) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A filter chip whose size follows its check: the chosen look has no
// border, and QPushButton keeps the size it measured first.
class FilterChip : public QPushButton {
 public:
  // The toggled signal has to invalidate the geometry: without it the layout would keep the width
  // it got for the previous look, and the neighbouring chips would not move.
  FilterChip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    connect(this, &QPushButton::toggled, this, [this] { updateGeometry(); });
  }
  // Measures afresh on each call instead of using the size QPushButton caches. initStyleOption
  // puts the checked state into the option, so the style adds the border and padding of the
  // matching rule: with a 1 px border on each side, an unchecked chip comes out 2 px wider than a
  // checked one.
  QSize sizeHint() const override {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QSize label = fontMetrics().size(Qt::TextShowMnemonic, text());
    opt.rect.setSize(label);
    return style()->sizeFromContents(QStyle::CT_PushButton, &opt, label, this);
  }
};

// Sets both the drawn rounding and the size of the corner pieces in paintCard, so the two stay in
// step.
constexpr int kCardRadius = 14;
constexpr int kAmountWeight = 800;
// Shaped texts kept: a few screens of rows under each chip.
constexpr int kShapedTexts = 4000;

}  // namespace

// ------------------------------------------------------------------- list

IngredientHistoryList::IngredientHistoryList(QWidget* parent) : QWidget(parent), shaped_(kShapedTexts) {
  setObjectName("history_rows");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height belongs to the rows: relayout and showRows set it, and it is 0 while there are
  // none, so the surrounding layout gives the list no space.
  setFixedHeight(0);
}

// Switches to another filter's rows. A key seen before costs one hash lookup; otherwise days() is
// called and the result stored. The caller must call forget() when the data behind days() changes,
// as nothing here compares contents.
void IngredientHistoryList::showRows(const QString& key, const std::function<QList<HistoryDay>()>& days) {
  const auto it = kept_.constFind(key);
  if (it == kept_.cend()) {
    setRows(days());
    // Stored after setRows, so the copy already carries the tops and heights that relayout worked
    // out.
    kept_.insert(key, rows_);
    return;
  }
  // Kept rows need no new layout, only the widget's height: a last row at top 28 with height 62
  // gives 90, the same as relayout would set, with no gap after the last row.
  rows_ = *it;
  setFixedHeight(rows_.isEmpty() ? 0 : rows_.last().top + rows_.last().height);
  update();
}

// Leaves the rows on show alone; they stay until the next setRows or showRows.
void IngredientHistoryList::forget() { kept_.clear(); }

// Only pixel size and weight tell fonts apart here, as in "14:700|text". That is enough because
// the fonts come from this widget's own font through historyFont, and changeEvent empties the
// caches when that font changes. A font with another family or in italics would need more in the
// key.
QString IngredientHistoryList::textKey(const QFont& f, const QString& text) {
  return QString::number(f.pixelSize()) + QLatin1Char(':') + QString::number(f.weight()) + QLatin1Char('|') + text;
}

// A one-line text laid out as QPainter::drawText lays out a rect's text
// (no wrapping, line positions on whole pixels), shaped once and kept.
IngredientHistoryList::ShapedText* IngredientHistoryList::shaped(const QFont& f, const QString& text) {
  const QString key = textKey(f, text);
  // The cache owns the result. Use the pointer right away: a later insert may evict the entry and
  // delete it.
  if (ShapedText* kept = shaped_.object(key)) return kept;
  auto* t = new ShapedText;
  t->layout.setText(text);
  // Binding the font to this widget makes its metrics follow the widget's screen rather than a
  // default one.
  t->layout.setFont(QFont(f, this));
  t->layout.setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::ManualWrap);
  option.setTextDirection(layoutDirection());
  t->layout.setTextOption(option);
  const qreal leading = QFontMetricsF(t->layout.font()).leading();
  t->layout.beginLayout();
  for (QTextLine line = t->layout.createLine(); line.isValid(); line = t->layout.createLine()) {
    // The width is far beyond that of a real text, so nothing wraps for lack of room; a further
    // line comes only from a break inside the text itself.
    line.setLineWidth(0x01000000);
    t->height = std::ceil(t->height + leading);
    line.setPosition(QPointF(0, t->height));
    // Ascent and descent as they are: QTextLine::height() rounds them up.
    t->height += line.ascent() + line.descent();
    t->advance = std::max(t->advance, line.horizontalAdvance());
  }
  t->layout.endLayout();
  shaped_.insert(key, t);
  return shaped_.object(key);
}

// Rounded to whole pixels for box arithmetic, while drawText aligns by the unrounded advance.
int IngredientHistoryList::advance(const QFont& f, const QString& text) { return qRound(shaped(f, text)->advance); }

QString IngredientHistoryList::elided(const QFont& f, const QString& text, int width) {
  // A text that fits stands as it is, as QFontMetrics::elidedText leaves it.
  if (shaped(f, text)->advance <= width) return text;
  // The width is part of the key, since the same name is cut differently when the window or the
  // amount beside it changes.
  const QString key = textKey(f, text) + QLatin1Char('|') + QString::number(width);
  auto it = elided_.constFind(key);
  if (it != elided_.cend()) return *it;
  // Resizing makes new keys for each width, so the table is emptied once it reaches the limit. The
  // entries are cheap to compute again.
  if (elided_.size() >= kShapedTexts) elided_.clear();
  return *elided_.insert(key, QFontMetrics(f).elidedText(text, Qt::ElideRight, width));
}

// Places the text by its kept advance and height in the painter's current pen colour. Without a
// right or centre flag the text starts at the rectangle's left or top edge. In a box 100 wide, a
// right-aligned text of advance 60 starts 40 in. Nothing is clipped, so callers elide texts that
// must stay inside.
void IngredientHistoryList::drawText(QPainter& p, const QRect& r, Qt::Alignment align, const QFont& f,
                                     const QString& text) {
  if (text.isEmpty()) return;
  ShapedText* t = shaped(f, text);
  qreal x = 0, y = 0;
  if (align & Qt::AlignRight)
    x = r.width() - t->advance;
  else if (align & Qt::AlignHCenter)
    x = (r.width() - t->advance) / 2;
  if (align & Qt::AlignVCenter) y = (r.height() - t->height) / 2;
  t->layout.draw(&p, QPointF(r.x() + x, r.y() + y));
}

// Flattens the days into one list, a heading followed by its items, in the order given. It changes
// only the current rows; storing them under a filter is left to showRows.
void IngredientHistoryList::setRows(const QList<HistoryDay>& days) {
  rows_.clear();
  for (const HistoryDay& d : days) {
    HistoryListRow day;
    day.kind = HistoryListRow::Kind::Day;
    day.dayName = d.name;
    day.dayCount = d.count;
    rows_.append(day);
    for (const HistoryRowItem& item : d.items) {
      HistoryListRow row;
      row.kind = item.isBill ? HistoryListRow::Kind::Bill : HistoryListRow::Kind::Movement;
      row.item = item;
      rows_.append(std::move(row));
    }
  }
  relayout();
  update();
}

// The taller of the 14 px title and the 11 px pill, which has 4 px of padding. relayout and
// paintBill both take the header height from here, so the bill lines land where the height allowed
// for them.
int IngredientHistoryList::headHeight() const {
  const int title = QFontMetrics(historyFont(font(), 14, QFont::Bold)).height();
  const int pill = QFontMetrics(historyFont(font(), 11, QFont::Bold)).height() + 4;
  return std::max(title, pill);
}

// Stacks the rows from 0 with kGap between them. This leaves the tops ascending without overlap,
// which the search in rowsIn relies on.
void IngredientHistoryList::relayout() {
  const int head = headHeight();
  int y = 0;
  for (HistoryListRow& row : rows_) {
    switch (row.kind) {
      case HistoryListRow::Kind::Day: row.height = head; break;
      case HistoryListRow::Kind::Movement: row.height = kMovementHeight; break;
      case HistoryListRow::Kind::Bill:
        // Must mirror the steps in paintBill: 10 of padding, the header, then 6 and a line of 38
        // for each movement, and 10 below. With a header of 20 and two movements that is 10 + 20 +
        // 88 + 10 = 128.
        row.height = 10 + head + int(row.item.movements.size()) * (6 + kBillLineHeight) + 10;
        break;
    }
    row.top = y;
    y += row.height + kGap;
  }
  // y has already moved past a gap after the last row, which is taken off again.
  setFixedHeight(rows_.isEmpty() ? 0 : y - kGap);
}

void IngredientHistoryList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    // Everything measured with the old font has to go: the kept rows hold heights based on it, and
    // the text keys do not name the family. The rows on show are laid out again in place; other
    // filters are laid out when next chosen.
    forget();
    shaped_.clear();
    elided_.clear();
    relayout();
    update();
  }
  QWidget::changeEvent(e);
}

// Skips the rows that end at or above top, then collects until one starts below bottom. With rows
// at 0 to 20 and 28 to 90, the band 20 to 30 gives only the second. The pointers lead into rows_
// and hold only until it is changed.
QList<const HistoryListRow*> IngredientHistoryList::rowsIn(int top, int bottom) const {
  QList<const HistoryListRow*> out;
  auto it = std::lower_bound(rows_.cbegin(), rows_.cend(), top,
                             [](const HistoryListRow& r, int y) { return r.top + r.height <= y; });
  for (; it != rows_.cend() && it->top <= bottom; ++it) out.append(&*it);
  return out;
}

void IngredientHistoryList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect exposed = e->rect();
  const QList<const HistoryListRow*> shown = rowsIn(exposed.top(), exposed.bottom());
  for (const HistoryListRow* row : shown) {
    switch (row->kind) {
      case HistoryListRow::Kind::Day: paintDay(p, *row); break;
      case HistoryListRow::Kind::Movement: paintMovement(p, *row); break;
      case HistoryListRow::Kind::Bill: paintBill(p, *row); break;
    }
  }
  painted_ = int(shown.size());
}

int IngredientHistoryList::paintPill(QPainter& p, int x, int cy, const QString& text, QRgb ink, QRgb ground,
                                     bool right) {
  const QFont f = historyFont(font(), 11, QFont::Bold);
  // 8 px of padding on each side: a text of advance 40 makes a pill 56 wide. The width is returned
  // so that paintMovement can shorten the title beside it.
  const int w = advance(f, text) + 16;
  const int h = QFontMetrics(f).height() + 4;
  const QRect box(right ? x - w : x, cy - h / 2, w, h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ground));
  p.drawRoundedRect(QRectF(box), 8, 8);
  p.setPen(QColor::fromRgba(ink));
  drawText(p, box, Qt::AlignCenter, f, text);
  return w;
}

void IngredientHistoryList::paintDay(QPainter& p, const HistoryListRow& row) {
  const QFont f = historyFont(font(), 14, QFont::Bold);
  const QString text = QStringLiteral("📅 ") + row.dayName;
  const int w = advance(f, text);
  p.setPen(QColor::fromRgba(ui::scale::kStone800));
  drawText(p, QRect(0, row.top, w + 2, row.height), Qt::AlignLeft | Qt::AlignVCenter, f, text);
  paintPill(p, w + 2 + 8, row.top + row.height / 2, QString::number(row.dayCount) + QStringLiteral(" รายการ"),
            ui::colors::kSlate500, ui::colors::kSlate100);
}

namespace {
void paintHistoryCard(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.setBrush(Qt::white);
  // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the stroke on whole
  // pixels and keeps it inside r.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}
}  // namespace

void IngredientHistoryList::paintCard(QPainter& p, const QRect& r) {
  // A card drawn once as its four corners around one straight pixel, and
  // put together from those: its edges are the same all along, and stroking
  // each card's outline anew cost more than the rest of its row. On a screen
  // with a fractional pixel ratio the pieces would not meet on whole pixels.
  constexpr int m = kCardRadius + 1;
  constexpr int side = 2 * m + 1;
  const qreal dpr = devicePixelRatioF();
  // Smaller cards have no room for four corners and a middle, so they are stroked directly, as on
  // a fractional ratio.
  if (r.width() < side || r.height() < side || dpr != std::floor(dpr)) {
    paintHistoryCard(p, r);
    return;
  }
  // Moving to a screen with another pixel ratio makes the kept picture the wrong resolution, so it
  // is drawn again.
  if (card_.isNull() || card_.devicePixelRatio() != dpr) {
    card_ = QPixmap(QSize(side, side) * dpr);
    card_.setDevicePixelRatio(dpr);
    card_.fill(Qt::transparent);
    QPainter q(&card_);
    q.setRenderHint(QPainter::Antialiasing);
    paintHistoryCard(q, QRect(0, 0, side, side));
  }
  const auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    // The target is in logical pixels, but the source rectangle counts the pixmap's device pixels,
    // hence the factor on the source only.
    p.drawPixmap(QRectF(x, y, w, h), card_, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
  };
  const int left = r.left(), top = r.top(), right = r.left() + r.width() - m, bottom = r.top() + r.height() - m;
  // The length of the stretched edges: a card of 300 by 62 leaves 270 across and 32 down between
  // its 15 px corners.
  const int w = r.width() - 2 * m, h = r.height() - 2 * m;
  piece(left, top, m, m, 0, 0, m, m);
  piece(right, top, m, m, m + 1, 0, m, m);
  piece(left, bottom, m, m, 0, m + 1, m, m);
  piece(right, bottom, m, m, m + 1, m + 1, m, m);
  piece(left + m, top, w, m, m, 0, 1, m);
  piece(left + m, bottom, w, m, m, m + 1, 1, m);
  piece(left, top + m, m, h, 0, m, m, 1);
  piece(right, top + m, m, h, m + 1, m, m, 1);
  p.fillRect(QRect(left + m, top + m, w, h), Qt::white);
}

void IngredientHistoryList::paintMovement(QPainter& p, const HistoryListRow& row) {
  // The item must hold at least one movement; first() on an empty list is not allowed.
  const QVariantMap& m = row.item.movements.first();
  const QRect card(0, row.top, width(), row.height);
  paintCard(p, card);
  const QVariantMap ing = IngredientHistoryScreenState::ingredientOf(m);
  const bool incoming = IngredientHistoryScreenState::isIncoming(m);
  // Of the 62 px row, 46 remain after 8 above and below, which is the height the avatar is centred
  // by.
  const QRect box = card.adjusted(10, 8, -12, -8);
  const QPixmap face = avatar(ing, 42, incoming ? int(IngredientAvatar::Badge::In) : int(IngredientAvatar::Badge::Out));
  p.drawPixmap(box.left(), box.top() + (box.height() - 46) / 2, face);

  const QFont amountFont = historyFont(font(), 14, kAmountWeight);
  const QString amount = IngredientHistoryScreenState::amountText(m);
  // The amount is measured first because it is never shortened: the pill and both text lines share
  // what is left of it.
  const int amountW = advance(amountFont, amount);
  p.setPen(QColor::fromRgba(incoming ? ui::colors::kSuccess : ui::colors::kError));
  // QRect::right() is the last pixel inside, so a box starting amountW before it needs a width of
  // amountW + 1 to end on the same pixel.
  drawText(p, QRect(box.right() - amountW, box.top(), amountW + 1, box.height()), Qt::AlignRight | Qt::AlignVCenter,
           amountFont, amount);

  const int left = box.left() + 46 + 10;
  int right = box.right() - amountW - 10;
  // Two lines with 2 px between them: 46 px gives 22 for each.
  const int half = (box.height() - 2) / 2;
  const auto badge = IngredientHistoryScreenState::typeBadge(read::text(m.value("movement_type")));
  if (!badge.text.isEmpty())
    right -= paintPill(p, right, box.top() + half / 2, badge.text, badge.ink, badge.ground, true) + 6;
  const QFont titleFont = historyFont(font(), 14, QFont::Bold);
  p.setPen(QColor::fromRgba(ui::scale::kStone800));
  const QRect titleBox(left, box.top(), std::max(0, right - left), half);
  drawText(p, titleBox, Qt::AlignLeft | Qt::AlignVCenter, titleFont,
           elided(titleFont, historyNameOf(ing), titleBox.width()));
  const QFont subFont = historyFont(font(), 12, QFont::Normal);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  // Only the title line gives way to the pill. The subtitle runs on below it, up to 10 px before
  // the amount, and is 0 wide when the window is too narrow.
  const QRect subBox(left, box.top() + half + 2, std::max(0, box.right() - amountW - 10 - left), half);
  drawText(p, subBox, Qt::AlignLeft | Qt::AlignVCenter, subFont,
           elided(subFont, IngredientHistoryScreenState::singleSubtitle(m), subBox.width()));
}

void IngredientHistoryList::paintBill(QPainter& p, const HistoryListRow& row) {
  const QRect card(0, row.top, width(), row.height);
  paintCard(p, card);
  const QRect box = card.adjusted(12, 10, -12, -10);
  const int head = headHeight();
  const QFont titleFont = historyFont(font(), 14, QFont::Bold);
  const QString title =
      QStringLiteral("🧾 บิล #") + IngredientHistoryScreenState::shortOrderId(row.item.orderId);
  const int titleW = advance(titleFont, title);
  p.setPen(QColor::fromRgba(ui::scale::kStone800));
  drawText(p, QRect(box.left(), box.top(), titleW + 2, head), Qt::AlignLeft | Qt::AlignVCenter, titleFont, title);
  paintPill(p, box.left() + titleW + 2 + 8, box.top() + head / 2, QStringLiteral("ตัดจากการขาย"), ui::scale::kBlue700,
            ui::scale::kBlue50);
  const QFont tailFont = historyFont(font(), 12, QFont::Normal);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  drawText(p, QRect(box.left(), box.top(), box.width(), head), Qt::AlignRight | Qt::AlignVCenter, tailFont,
           IngredientHistoryScreenState::billHeaderTail(row.item));

  const QFont nameFont = historyFont(font(), 13, QFont::Normal);
  const QFont amountFont = historyFont(font(), 14, kAmountWeight);
  // The start and the step of y follow the bill height in relayout; change them together or the
  // last line leaves the card.
  int y = box.top() + head + 6;
  for (const QVariantMap& m : row.item.movements) {
    const QVariantMap ing = IngredientHistoryScreenState::ingredientOf(m);
    p.drawPixmap(box.left(), y, avatar(ing, 34, int(IngredientAvatar::Badge::None)));
    const QString amount = IngredientHistoryScreenState::amountText(m);
    const int amountW = advance(amountFont, amount);
    p.setPen(QColor::fromRgba(IngredientHistoryScreenState::isIncoming(m) ? ui::colors::kSuccess : ui::colors::kError));
    drawText(p, QRect(box.right() - amountW, y, amountW + 1, kBillLineHeight), Qt::AlignRight | Qt::AlignVCenter,
             amountFont, amount);
    // The avatar column is taken as wide as a line is high, 38, with 8 px before the name.
    const int left = box.left() + kBillLineHeight + 8;
    const int w = std::max(0, box.right() - amountW - 8 - left);
    p.setPen(QColor::fromRgba(ui::scale::kStone800));
    drawText(p, QRect(left, y, w, kBillLineHeight), Qt::AlignLeft | Qt::AlignVCenter, nameFont,
             elided(nameFont, historyNameOf(ing), w));
    y += kBillLineHeight + 6;
  }
}

// Gives a finished picture of the avatar, drawn once per key. The key begins with g for the group
// look, p for a picture at hand and l for one still loading, so when a fetch ends the next paint
// looks under a different key and draws anew instead of finding the loading face.
QPixmap IngredientHistoryList::avatar(const QVariantMap& ingredient, int size, int badge) {
  const QString url = avatarPicture(ingredient);
  const QString fetchKey = url + QLatin1Char('|') + QString::number(size);
  const bool failed = !url.isEmpty() && failed_.contains(fetchKey);
  const bool have = !url.isEmpty() && !failed && !ui::ImageLoader::cached(url, size * 2).isNull();
  // Pictures by their address and size; the others by their group's look.
  const QString key = (url.isEmpty() || failed ? QStringLiteral("g%1").arg(int(avatarGroup(ingredient)))
                                               : (have ? QStringLiteral("p") : QStringLiteral("l")) + url) +
                      QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(badge);
  auto hit = avatars_.constFind(key);
  if (hit != avatars_.cend()) return *hit;
  QVariantMap stampOf = ingredient;
  // Without the address the element draws the look used when there is no picture, matching the
  // group key chosen above.
  if (failed) stampOf.remove(QStringLiteral("image_url"));
  // The element draws itself once into a pixmap; a picture that is not in
  // the cache yet is drawn as loading and fetched here, the element's own
  // fetch ends with it.
  auto* stamp = new IngredientAvatar(stampOf, size, false, IngredientAvatar::Badge(badge), this);
  stamp->hide();
  const qreal dpr = devicePixelRatioF();
  QPixmap face(stamp->size() * dpr);
  face.setDevicePixelRatio(dpr);
  face.fill(Qt::transparent);
  // DrawChildren without the window background keeps the transparent fill around the avatar, so
  // the card shows through.
  stamp->render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
  delete stamp;
  avatars_.insert(key, face);
  // Paints can come many times while a picture is on its way; fetching_ lets one request per
  // address and size run at a time. A failed one stays in failed_ and is not asked for again by
  // this list.
  if (!url.isEmpty() && !have && !failed && !fetching_.contains(fetchKey)) {
    fetching_.insert(fetchKey);
    ui::ImageLoader::fetch(url, size * 2, ui::ImageLoader::kDefaultTimeoutMs, this,
                           [this, fetchKey](const QImage& img) {
                             fetching_.remove(fetchKey);
                             if (img.isNull()) failed_.insert(fetchKey);
                             update();
                           });
  }
  return face;
}

// ----------------------------------------------------------------- screen

IngredientHistoryScreen::IngredientHistoryScreen(QWidget* parent, bool start)
    : QWidget(parent), state_(new IngredientHistoryScreenState(this)) {
  setObjectName("IngredientHistoryScreen");
  shell_ = new IngredientPageShell(IngredientHistoryScreenState::kTitle,
                                   QStringLiteral("ตรวจสอบการรับเข้า การขาย การปรับยอด และของเสีย"), nullptr, {}, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName("history_scroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  list_->setObjectName("history_list");
  listLay_ = new QVBoxLayout(list_);
  listLay_->setContentsMargins(0, 12, 0, 24);
  listLay_->setSpacing(8);
  listLay_->addWidget(buildFilterChips());
  // The chips are layout item 0 and this space is item 1; setNotice counts on that when it inserts
  // at 2.
  listLay_->addSpacing(12);
  rows_ = new IngredientHistoryList(list_);
  listLay_->addWidget(rows_);
  more_ = new ui::ProgressRing(20, QColor::fromRgba(ui::colors::kSuccess), list_);
  more_->hide();
  listLay_->addWidget(more_, 0, Qt::AlignHCenter);
  listLay_->addStretch(1);
  scroll_->setWidget(list_);
  shell_->setBody(scroll_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  // The range matters as well as the value: when new rows or another filter leave the content
  // shorter than the view, the user cannot scroll, and only a range change can ask for the next
  // page.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  connect(state_, &IngredientHistoryScreenState::changed, this, [this] { rebuild(); });
  // Run once by hand to show the state as it stands, with the signal already connected so that
  // nothing load() reports is missed.
  rebuild();
  if (start) startDetached(state_->load());
}

// With a maximum of 1000, a value of 919 does nothing and 920 asks for more. A list too short to
// scroll has maximum 0 and therefore counts as being at its end.
void IngredientHistoryScreen::onScroll() {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // With no rows and no range there is nothing to continue from, so layout changes before the
  // first page do not ask for a second.
  if (bar->maximum() <= 0 && state_->movements.isEmpty()) return;
  if (bar->value() < bar->maximum() - 80) return;
  startDetached(state_->loadMore());
}

void IngredientHistoryScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(state_->load());
    return;
  }
  QWidget::keyPressEvent(e);
}

QWidget* IngredientHistoryScreen::buildFilterChips() {
  auto* row = new QWidget(list_);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  // One style sheet for both looks: a tap only moves the check from one
  // chip to another, no sheet is parsed and no chip is polished again.
  row->setStyleSheet(
      QStringLiteral("QPushButton#filter_chip{background:white;color:%1;border:1px solid %2;border-radius:17px;"
                     "padding:0 14px;}"
                     "QPushButton#filter_chip:checked{background:%1;color:white;border:none;}")
          .arg(ui::css(ui::scale::kStone800), ui::css(ui::scale::kSlate200)));
  chipGroup_ = new QButtonGroup(row);
  chipGroup_->setExclusive(true);
  static const QList<QPair<QString, QString>> kChips{{"ALL", "ทั้งหมด"},
                                                     {"SALE_CONSUMPTION", "ตัดจากการขาย"},
                                                     {"RECEIVE", "รับเข้า"},
                                                     {"WASTE", "ของเสีย/ชำรุด"},
                                                     {"ADJUST", "ปรับยอด"}};
  for (const auto& [key, label] : kChips) {
    auto* chip = new FilterChip(label, row);
    chip->setObjectName("filter_chip");
    // rebuild compares this property with the state's filter to find the chip to check.
    chip->setProperty("filter_key", key);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(34);
    chip->setChecked(key == state_->filterKey);
    chipGroup_->addButton(chip);
    // A structured binding cannot be captured by a C++17 lambda, so the key is copied into a plain
    // variable. The connection uses clicked, which setChecked does not emit, so rebuild can move
    // the check without setting the filter again.
    const QString k = key;
    connect(chip, &QPushButton::clicked, this, [this, k] { state_->setFilter(k); });
    lay->addWidget(chip);
    chips_.append(chip);
  }
  lay->addStretch(1);
  return row;
}

// Shows at most one notice, named by its key. The same key leaves the live widget in place, so
// repeated state changes do not recreate it; an empty key removes it. make runs only when a new
// widget is needed.
void IngredientHistoryScreen::setNotice(const QString& key, const std::function<QWidget*()>& make) {
  if (key == noticeKey_ && (notice_ || key.isEmpty())) return;
  if (notice_) {
    // Hidden at once because deleteLater waits for the event loop. Deleting directly would be
    // dangerous: the retry in the error card can lead here while that card's own handler is still
    // running.
    notice_->hide();
    notice_->deleteLater();
  }
  noticeKey_ = key;
  if (key.isEmpty()) return;
  notice_ = make();
  listLay_->insertWidget(2, notice_);
}

void IngredientHistoryScreen::rebuild() {
  shell_->setLoading(state_->isLoading, QStringLiteral("กำลังดาวน์โหลดประวัติวัตถุดิบ..."));
  for (QPushButton* chip : chips_)
    if (chip->property("filter_key").toString() == state_->filterKey && !chip->isChecked()) chip->setChecked(true);
  // Each chip's rows are laid out once for the loaded movements and kept.
  const QDateTime now = localNow();
  // A cheap test for changed data: laidOut_ shares its buffer with the state's list, so a write to
  // that list detaches it and the sharing ends. The date is compared too, because days(now)
  // depends on the current day and rows kept past midnight would be out of date.
  if (!laidOut_.isSharedWith(state_->movements) || laidOutDay_ != now.date()) {
    rows_->forget();
    laidOut_ = state_->movements;
    laidOutDay_ = now.date();
  }
  bool empty = true;
  if (state_->errorMessage) {
    // Clears the rows on show but not the kept ones, so they can return without a new layout if
    // the error goes away and the movements are the same.
    rows_->setRows({});
    const QString message = *state_->errorMessage;
    // The prefix and the text form the key: the same error keeps its card, a different message
    // replaces it.
    setNotice(QStringLiteral("error:") + message, [this, message] {
      return new MessageCard(
          message, [this] { startDetached(state_->load()); }, list_);
    });
  } else {
    rows_->showRows(state_->filterKey, [this, now] { return state_->days(now); });
    empty = rows_->rows().isEmpty();
    if (empty) {
      const QString text = state_->filterKey == QLatin1String("ALL") ? IngredientHistoryScreenState::kEmptyAll
                                                                     : IngredientHistoryScreenState::kEmptyFiltered;
      setNotice(QStringLiteral("empty:") + text, [this, text] {
        auto* holder = new QWidget(list_);
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 36, 0, 0);
        lay->addWidget(new EmptyCard(QStringLiteral("🕘"), text, holder));
        return holder;
      });
    } else {
      setNotice({}, {});
    }
  }
  rows_->setVisible(!empty);
  const bool ok = !state_->errorMessage;
  more_->setVisible(ok && state_->isLoadingMore);
  const bool end = ok && !state_->isLoadingMore && state_->showsEndLine();
  // The end line is made the first time it is needed, just before the closing stretch, and
  // afterwards only shown or hidden.
  if (end && !end_) {
    end_ = ui::form::label(IngredientHistoryScreenState::kEndLine, {12, QFont::Normal, ui::colors::kSlate500}, list_);
    end_->setObjectName("history_end");
    listLay_->insertWidget(listLay_->count() - 1, end_, 0, Qt::AlignHCenter);
  }
  if (end_) end_->setVisible(end);
}

}  // namespace qv::ingredients
