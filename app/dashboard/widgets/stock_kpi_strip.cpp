/*
 * Shows a set of figure cards as a grid of two or three columns, or as a carousel with chevrons, a
 * pill and dots, chosen once at construction from the given width. In the carousel goTo only
 * starts the strip's animation; animation and drag both move the strip's position, and when the
 * nearest card changes, its signal stores the index and refreshes the controls. That index lives
 * in the caller's int, which must outlive the carousel and can carry the selection over to a new
 * section. New figures can be set in place as long as nothing but the values differs.
 */
#include "dashboard/widgets/stock_kpi_strip.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <cmath>
#include <optional>

#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::dashboard {

namespace {

constexpr QRgb kInvSlate900 = ui::colors::kSlate900;
constexpr QRgb kInvSlate500 = ui::colors::kSlate500;
constexpr QRgb kInvSlate100 = ui::colors::kSlate100;

// Rises quickly and then levels off: 0.5 already gives 1 - 0.125 = 0.875. Input outside 0 to 1 is
// clamped.
double easeOutCubic(double t) {
  const double u = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - u * u * u;
}

QWidget* whiteCard(const QString& name, QRgb border = ui::scale::kSlate200) {
  return ui::form::panel(name, ui::scale::kWhite, border, 16);
}

// One card of the grid: the icon tile and title at the top, the value over
// the subtitle under them.
QWidget* gridCard(const KpiCardData& c) {
  auto* card = whiteCard(QStringLiteral("kpi-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(new ui::form::SymbolTile(c.icon, 17, c.colour, 32, c.background, 9, card));
  auto* title = ui::form::elided(c.title, {11, 500, kInvSlate500}, card);
  title->setObjectName(QStringLiteral("kpi-title"));
  top->addWidget(title, 1);
  col->addLayout(top);
  col->addStretch(1);
  auto* value = ui::form::elided(c.value, {18, 800, kInvSlate900}, card);
  // setValues finds the value lines by this name, so the two must change together.
  value->setObjectName(QStringLiteral("kpi-value"));
  col->addWidget(value);
  col->addWidget(ui::form::elided(c.subtitle, {10, 400, ui::scale::kSlate400}, card));
  return card;
}

// A grid whose cells keep their width-to-height ratio.
class KpiGrid : public QWidget {
 public:
  KpiGrid(const QList<KpiCardData>& cards, int columns, double aspect, QWidget* parent)
      : QWidget(parent), columns_(columns), aspect_(aspect) {
    setObjectName(QStringLiteral("kpi-grid"));
    for (const KpiCardData& c : cards) {
      QWidget* w = gridCard(c);
      // The card was made without a parent; from here the grid owns and deletes it.
      w->setParent(this);
      cells_.append(w);
    }
    // The height-for-width flag makes the layout ask heightForWidth, which uses the same cell
    // calculation as resizeEvent, so the two agree on the height.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  int columns() const { return columns_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return heightFor(cellHeight(w, contentHeight())); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  // The gaps between columns come off first: 620 wide with three columns gives (620 - 20) / 3 =
  // 200.
  double cellWidth(int w) const { return (w - (columns_ - 1) * kGap) / double(columns_); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The cards measured once a resize: their heights give the cell's and
    // the grid's.
    const double cw = cellWidth(width());
    const int ch = cellHeight(width(), contentHeight());
    for (int i = 0; i < cells_.size(); ++i) {
      const int r = i / columns_, c = i % columns_;
      // Each left edge is rounded from the exact offset, so rounding errors don't add up along a
      // row: at 400 wide with three columns the cells start at 0, 137 and 273.
      cells_[i]->setGeometry(int(std::round(c * (cw + kGap))), r * (ch + kGap), int(std::round(cw)), ch);
    }
    // Setting the height causes another resize; the comparison ends that cycle once the height
    // fits.
    if (const int h = heightFor(ch); height() != h) setFixedHeight(h);
  }

 private:
  static constexpr int kGap = 10;
  static constexpr int kSlack = 6;
  // The tallest card's content.
  int contentHeight() const {
    int content = 0;
    for (const QWidget* c : cells_) content = std::max(content, c->sizeHint().height());
    return content;
  }
  // The width-to-height ratio, but no taller than the cards' content needs
  // (a wide cell at the ratio left a tall empty middle) nor shorter.
  int cellHeight(int w, int content) const {
    // With a cell 200 wide, a ratio of 1.6 and content 90 high, the ratio asks for 125 but the
    // clamp allows at most 96.
    return std::clamp(int(std::round(cellWidth(w) / aspect_)), content, content + kSlack);
  }
  int heightFor(int cell) const {
    // Rounds up to whole rows: seven cards in three columns make (7 + 2) / 3 = 3 rows, and cells
    // of 96 then give 288 + 20 = 308. Without cards the max keeps the gap part from going
    // negative.
    const int rows = (int(cells_.size()) + columns_ - 1) / columns_;
    return rows * cell + std::max(rows - 1, 0) * kGap;
  }
  int columns_;
  double aspect_;
  QList<QWidget*> cells_;
};

QPushButton* kpiChevron(const QString& glyph, QWidget* parent) {
  auto* b = new QPushButton(glyph, parent);
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A bare glyph button, and a dot: kit buttons without a ground or a padding.
ui::form::ButtonLook bareLook(QRgb ground, QRgb ink, int radius, std::optional<ui::form::TextLook> font) {
  ui::form::ButtonLook look;
  look.ground = ground;
  look.ink = ink;
  look.height = 0;
  look.radius = radius;
  look.padding.clear();
  look.font = std::move(font);
  return look;
}

void styleChevron(QPushButton* b, bool on) {
  b->setEnabled(on);
  ui::form::restyle(b, bareLook(0, on ? ui::scale::kSlate700 : ui::scale::kSlate300, 0, ui::form::TextLook{18, 800}));
}

}  // namespace

// ------------------------------------------------------------------ KPI strip

AdaptiveKpiSection::Layout AdaptiveKpiSection::layoutFor(int cardCount, bool wide, int width) {
  // A wide section never becomes a carousel, however small its width; below the three-column limit
  // it gets two columns.
  if (cardCount <= 0) return Layout::Empty;
  if (!wide && width < kNarrowBelow) return Layout::Carousel;
  return width >= kThreeColumnsFrom ? Layout::ThreeColumns : Layout::TwoColumns;
}

AdaptiveKpiSection::AdaptiveKpiSection(QList<KpiCardData> cards, bool wide, int width, int* index, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)), layout_(layoutFor(int(cards_.size()), wide, width)), index_(index) {
  setObjectName(QStringLiteral("kpi-section"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // As in the grid case below, strip_ stays null, which is how the other methods tell that there
  // is no carousel to move.
  if (layout_ == Layout::Empty) {
    setFixedSize(0, 0);
    return;
  }
  if (layout_ != Layout::Carousel) {
    col->addWidget(new KpiGrid(cards_, layout_ == Layout::ThreeColumns ? 3 : 2, cellAspect(wide), this));
    return;
  }
  *index_ = std::clamp(*index_, 0, int(cards_.size()) - 1);
  // The strip starts from the index just clamped in the caller's int: an index of 5 kept from a
  // longer list becomes 3 with four cards.
  strip_ = new KpiCarouselStrip(cards_, *index_, this);
  col->addWidget(strip_);
  col->addSpacing(7);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  controls->addStretch(1);
  previous_ = kpiChevron(QStringLiteral("‹"), this);
  previous_->setObjectName(QStringLiteral("kpi-previous"));
  next_ = kpiChevron(QStringLiteral("›"), this);
  next_->setObjectName(QStringLiteral("kpi-next"));
  pill_ = ui::form::pill({}, ui::scale::kSlate700, kInvSlate100, this, {11, 700}, 10, {10, 3});
  pill_->setObjectName(QStringLiteral("kpi-pill"));
  // As tall as the chevrons beside it.
  pill_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  controls->addWidget(previous_);
  controls->addWidget(pill_);
  controls->addWidget(next_);
  controls->addStretch(1);
  col->addLayout(controls);
  col->addSpacing(5);
  auto* dots = new QHBoxLayout;
  dots->setSpacing(5);
  dots->addStretch(1);
  for (int i = 0; i < cards_.size(); ++i) {
    auto* dot = new QPushButton(this);
    dot->setObjectName(QStringLiteral("kpi-dot"));
    dot->setCursor(Qt::PointingHandCursor);
    // The dot's number is captured by value, since the loop variable is gone by the time of a
    // click.
    connect(dot, &QPushButton::clicked, this, [this, i] { goTo(i); });
    dots->addWidget(dot);
    dots_.append(dot);
  }
  dots->addStretch(1);
  col->addLayout(dots);
  connect(previous_, &QPushButton::clicked, this, [this] { goTo(currentIndex() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { goTo(currentIndex() + 1); });
  // The index follows the strip, not the click: a slide from card 0 to card 3 reports 1, 2 and 3
  // as it passes them, and the pill and dots move along.
  connect(strip_, &KpiCarouselStrip::nearestChanged, this, [this](int i) {
    *index_ = i;
    refreshControls();
  });
  // The strip sends no signal for its starting card, so the controls are filled here once.
  refreshControls();
}

// Returns false when the number of cards or anything besides a value differs, and then leaves the
// shown cards as they were.
bool AdaptiveKpiSection::setValues(const QList<KpiCardData>& cards) {
  if (cards.size() != cards_.size()) return false;
  for (int i = 0; i < cards.size(); ++i) {
    const KpiCardData &a = cards.at(i), &b = cards_.at(i);
    if (a.title != b.title || a.subtitle != b.subtitle || a.icon != b.icon || a.colour != b.colour ||
        a.background != b.background)
      return false;
  }
  // The strip paints its cards itself and only needs the new list; its position and any running
  // slide carry on.
  if (strip_) {
    cards_ = cards;
    strip_->setCards(cards_);
    return true;
  }
  // The grid's cells in order, each with its value line.
  const QList<ui::form::ElidingLabel*> values = findChildren<ui::form::ElidingLabel*>(QStringLiteral("kpi-value"));
  // Checked before cards_ is replaced, so a mismatch changes nothing.
  if (values.size() != cards.size()) return false;
  cards_ = cards;
  for (int i = 0; i < cards.size(); ++i) values.at(i)->setFullText(cards.at(i).value);
  return true;
}

// The caller's int is read only for a carousel; other layouts report 0 and leave the pointer
// alone.
int AdaptiveKpiSection::currentIndex() const { return strip_ ? *index_ : 0; }

// The clamp lets the chevrons ask for one card before the first or after the last without harm.
void AdaptiveKpiSection::goTo(int index) {
  if (!strip_) return;
  strip_->animateTo(std::clamp(index, 0, int(cards_.size()) - 1));
}

// For the second of five cards this reads "2/5 • " and the title; value() yields a default card
// rather than failing when there is none at the index.
QString AdaptiveKpiSection::pillText() const {
  const int i = currentIndex();
  return QStringLiteral("%1/%2 • ").arg(i + 1).arg(cards_.size()) + cards_.value(i).title;
}

bool AdaptiveKpiSection::previousEnabled() const { return strip_ && currentIndex() >= 1; }
bool AdaptiveKpiSection::nextEnabled() const { return strip_ && currentIndex() < cards_.size() - 1; }

// Needs the pill and both chevrons, which exist only in the carousel; its callers are the
// constructor's carousel part and the strip's signal.
void AdaptiveKpiSection::refreshControls() {
  pill_->setText(pillText());
  styleChevron(previous_, previousEnabled());
  styleChevron(next_, nextEnabled());
  for (int i = 0; i < dots_.size(); ++i) {
    const bool on = i == currentIndex();
    // The current card's dot is stretched to a 20 pixel bar, so it differs in shape as well as in
    // colour.
    dots_[i]->setFixedSize(on ? 20 : 6, 6);
    ui::form::restyle(dots_[i], bareLook(on ? ui::scale::kSlate700 : ui::scale::kSlate300, ui::scale::kWhite, 3, {}));
  }
}

// The start index serves as both position and last reported card, so the first signal comes only
// when another card becomes nearest. Each card gets an empty entry for its shortened texts.
KpiCarouselStrip::KpiCarouselStrip(QList<KpiCardData> cards, int start, QWidget* parent)
    : QWidget(parent),
      cards_(std::move(cards)),
      cuts_(cards_.size()),
      position_(start),
      lastNearest_(start),
      animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("kpi-carousel"));
  setFixedHeight(AdaptiveKpiSection::kCarouselHeight);
  setCursor(Qt::OpenHandCursor);
  animation_->setDuration(300);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
}

void KpiCarouselStrip::setCards(QList<KpiCardData> cards) {
  cards_ = std::move(cards);
  // The stored cuts are checked against widths and font, not against the text, so without this
  // reset the old figures would stay on screen.
  cuts_ = QList<Cut>(cards_.size());
  update();
}

// A drag can carry the position past the ends, where -0.6 would round to -1; the clamp keeps the
// result a real card, and 0 when there are none.
int KpiCarouselStrip::nearest() const {
  return std::clamp(int(std::lround(position_)), 0, std::max(int(cards_.size()) - 1, 0));
}

// Starting from the present position lets a new target in mid-slide carry on from there without a
// jump.
void KpiCarouselStrip::animateTo(int index) {
  animation_->stop();
  animation_->setStartValue(position_);
  animation_->setEndValue(double(index));
  animation_->start();
}

// The card in place is fully opaque; half a page away it has 1 - 0.15 * 0.875, about 0.87, and
// from a whole page on 0.85.
double KpiCarouselStrip::opacityAt(double distance) {
  return std::clamp(1 - 0.15 * easeOutCubic(std::clamp(std::abs(distance), 0.0, 1.0)), 0.7, 1.0);
}

// Shrinks along the same curve as the opacity, down to 0.95 from one page away.
double KpiCarouselStrip::scaleAt(double distance) {
  return 1 - 0.05 * easeOutCubic(std::clamp(std::abs(distance), 0.0, 1.0));
}

// Every move of the strip, by animation or by drag, ends here. It repaints each time but signals
// only when the nearest card changes: going from 0.4 to 0.6 reports card 1.
void KpiCarouselStrip::setPosition(double p) {
  position_ = p;
  update();
  if (nearest() != lastNearest_) {
    lastNearest_ = nearest();
    emit nearestChanged(lastNearest_);
  }
}

void KpiCarouselStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double pw = pageWidth();
  const int n = int(cards_.size());
  for (int i = 0; i < n; ++i) {
    // The signed distance in pages from the current position: at position 1.25 with pages 300
    // wide, card 1 starts at -75 and card 2 at 225.
    const double d = i - position_;
    const double x = d * pw;
    if (x > width() || x + pw < 0) continue;
    const double scale = scaleAt(d);
    p.save();
    p.setOpacity(opacityAt(d));
    const QRectF page(x + 4, 2, pw - 8, height() - 4);
    // Moving the origin to the page's centre and back makes the card shrink about its middle
    // instead of towards the strip's corner.
    p.translate(page.center());
    p.scale(scale, scale);
    p.translate(-page.center());
    const KpiCardData& c = cards_.at(i);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, 18, 18);
    const QRectF tile(page.left() + 14, page.top() + 14, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.background));
    p.drawRoundedRect(tile, 10, 10);
    {
      const QPixmap pm = ui::form::symbolPixmap(c.icon, 18, c.colour, devicePixelRatioF());
      // The size in logical pixels; the pixmap's raw size would put the icon off centre on a
      // high-density screen.
      const QSizeF s = pm.deviceIndependentSize();
      p.drawPixmap(QPointF(tile.center().x() - s.width() / 2, tile.center().y() - s.height() / 2), pm);
    }
    QFont f = font();
    const QString badge = QStringLiteral("%1/%2").arg(i + 1).arg(n);
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // The badge is measured before the texts are placed, because title and subtitle end 8 pixels
    // to its left: a longer badge such as "10/12" leaves them less room.
    const double bw = QFontMetricsF(f).horizontalAdvance(badge) + 14;
    const QRectF badgeRect(page.right() - 14 - bw, page.top() + 16, bw, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kInvSlate100));
    p.drawRoundedRect(badgeRect, 10, 10);
    p.setPen(QColor::fromRgba(kInvSlate500));
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    const double textLeft = tile.right() + 10, textWidth = badgeRect.left() - 8 - textLeft;
    const QRectF titleBox(textLeft, page.top() + 12, textWidth, 20),
        subtitleBox(textLeft, page.top() + 32, textWidth, 18),
        valueBox(page.left() + 14, page.bottom() - 44, page.width() - 28, 34);
    // The card's lines cut once for their boxes' widths (the slide moves and
    // scales the boxes, their widths stay, but for the last bits of the
    // sliding offset that the subtraction leaves).
    Cut& cut = cuts_[i];
    const auto moved = [](double a, double b) { return std::abs(a - b) > 0.01; };
    if (!cut.made || moved(cut.textWidth, textWidth) || moved(cut.valueWidth, valueBox.width()) || cut.font != font()) {
      const auto cutAt = [&](int px, QFont::Weight weight, const QString& text, double w) {
        f.setPixelSize(px);
        f.setWeight(weight);
        return QFontMetricsF(f).elidedText(text, Qt::ElideRight, w);
      };
      cut.title = cutAt(kTitleLine.px, kTitleLine.weight, c.title, textWidth);
      cut.subtitle = cutAt(kSubtitleLine.px, kSubtitleLine.weight, c.subtitle, textWidth);
      cut.value = cutAt(kValueLine.px, kValueLine.weight, c.value, valueBox.width());
      cut.textWidth = textWidth;
      cut.valueWidth = valueBox.width();
      cut.font = font();
      cut.made = true;
    }
    // One line of the card in its size, weight and ink.
    const auto line = [&](const QRectF& box, const Line& look, QRgb ink, const QString& text) {
      // The font object is shared with the badge and the cutting above, which leave their own size
      // and weight in it, so each line sets both before drawing.
      f.setPixelSize(look.px);
      f.setWeight(look.weight);
      p.setFont(f);
      p.setPen(QColor::fromRgba(ink));
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    line(titleBox, kTitleLine, kInvSlate900, cut.title);
    line(subtitleBox, kSubtitleLine, kInvSlate500, cut.subtitle);
    line(valueBox, kValueLine, kInvSlate900, cut.value);
    p.restore();
  }
}

void KpiCarouselStrip::mousePressEvent(QMouseEvent* e) {
  // Stops a running slide so that it doesn't pull against the pointer; the drag then starts from
  // wherever the strip stood.
  animation_->stop();
  dragging_ = true;
  pressX_ = e->position().x();
  pressPosition_ = position_;
  setCursor(Qt::ClosedHandCursor);
}

void KpiCarouselStrip::mouseMoveEvent(QMouseEvent* e) {
  // A page width of zero would be a division by zero in the next step.
  if (!dragging_ || pageWidth() <= 0) return;
  // Measured from the press, not from the last move, so small errors don't add up. Dragging right
  // goes back: 150 pixels on a page of 300 turns position 1 into 0.5.
  double p = pressPosition_ - (e->position().x() - pressX_) / pageWidth();
  // A bouncing edge: past the ends the strip follows at a third.
  const double last = std::max(int(cards_.size()) - 1, 0);
  // With four cards -0.6 becomes -0.2, and 3.6 becomes 3.2.
  if (p < 0) p /= 3;
  if (p > last) p = last + (p - last) / 3;
  setPosition(p);
}

void KpiCarouselStrip::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  // Settles on a whole card, also after a press without a move: a slide stopped at 0.4 returns to
  // card 0. A strip pulled past an end comes back, since nearest is clamped.
  animateTo(nearest());
}

}  // namespace qv::dashboard
