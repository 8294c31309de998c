/*
 * Supplies the pieces the inventory views are built from: symbol tiles, a KPI section, a banner, a
 * pager, a view-all link, an empty card and a searchable list in a bottom sheet. The KPI section
 * picks a grid or a swipeable carousel from the card count and width, and in the carousel the
 * strip's position drives the page index and the controls. Several pieces can be updated in place:
 * the update functions find their labels and buttons by object name, so those names are part of
 * the contract. The pager keeps its page and total as properties on its widget. The list filters
 * precomputed search keys, builds rows in steps as the user scrolls, and reuses rows when the
 * query changes.
 */
#include "dashboard/widgets/inventory_kit.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/widgets/form_kit.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "dashboard/dashboard_palette.h"
#include "dashboard/inventory_figures.h"
#include "ui/emoji_label.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard {

namespace {

namespace pal = dashboard_palette;

constexpr QRgb kInvSlate900 = ui::colors::kSlate900;
constexpr QRgb kInvSlate500 = ui::colors::kSlate500;
constexpr QRgb kInvSlate100 = ui::colors::kSlate100;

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
  top->addWidget(new SymbolTile(c.icon, 17, c.colour, 32, c.background, 9, card));
  auto* title = plainLine(c.title, 11, 500, kInvSlate500, card);
  title->setObjectName(QStringLiteral("kpi-title"));
  top->addWidget(title, 1);
  col->addLayout(top);
  col->addStretch(1);
  auto* value = plainLine(c.value, 18, 800, kInvSlate900, card);
  // AdaptiveKpiSection::setValues finds the value lines by this name. A card without it would make
  // the count differ there and the in-place update would be refused.
  value->setObjectName(QStringLiteral("kpi-value"));
  col->addWidget(value);
  col->addWidget(plainLine(c.subtitle, 10, 400, ui::scale::kSlate400, card));
  return card;
}

// A grid whose cells keep their width-to-height ratio.
class KpiGrid : public QWidget {
 public:
  // The cards are direct children without a layout; resizeEvent places them by hand. columns must
  // be at least 1, because the row count and the cell width are divided by it.
  KpiGrid(const QList<KpiCardData>& cards, int columns, double aspect, QWidget* parent)
      : QWidget(parent), columns_(columns), aspect_(aspect) {
    setObjectName(QStringLiteral("kpi-grid"));
    for (const KpiCardData& c : cards) {
      QWidget* w = gridCard(c);
      w->setParent(this);
      cells_.append(w);
    }
    // Tells the surrounding layout to ask heightForWidth for the height, which then counts as
    // fixed, so the grid isn't stretched vertically.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  int columns() const { return columns_; }
  bool hasHeightForWidth() const override { return true; }
  // Rounds the row count up: seven cards in three columns give (7 + 2) / 3 = 3 rows. The gaps lie
  // only between rows, so three rows have two, and an empty grid has none.
  int heightForWidth(int w) const override {
    const int rows = (int(cells_.size()) + columns_ - 1) / columns_;
    return rows * cellHeight(w) + std::max(rows - 1, 0) * kGap;
  }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  double cellWidth(int w) const { return (w - (columns_ - 1) * kGap) / double(columns_); }
  // The width-to-height ratio, but no taller than the cards' content needs
  // (a wide cell at the ratio left a tall empty middle) nor shorter.
  int cellHeight(int w) const {
    int content = 0;
    for (const QWidget* c : cells_) content = std::max(content, c->sizeHint().height());
    // The ratio decides only within a band of kSlack above the tallest card's needs. At 600 px
    // with three columns a cell is 193.3 wide; a ratio of 2 asks for 97, but content of 70 limits
    // it to 76.
    return std::clamp(int(std::round(cellWidth(w) / aspect_)), content, content + kSlack);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const double cw = cellWidth(width());
    const int ch = cellHeight(width());
    for (int i = 0; i < cells_.size(); ++i) {
      const int r = i / columns_, c = i % columns_;
      // The left edge is rounded from the exact position and not added up from rounded widths, so
      // errors don't build up along a row. With cells of 193.33 and gaps of 10 the columns start
      // at 0, 203 and 407.
      cells_[i]->setGeometry(int(std::round(c * (cw + kGap))), r * (ch + kGap), int(std::round(cw)), ch);
    }
    // Makes the grid take the height its width calls for even where the parent doesn't ask for it.
    // The call causes another resize event, and the comparison ends that cycle once the height
    // fits.
    if (height() != heightForWidth(width())) setFixedHeight(heightForWidth(width()));
  }

 private:
  static constexpr int kGap = 10;
  static constexpr int kSlack = 6;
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

void styleChevron(QPushButton* b, bool on) {
  b->setEnabled(on);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 18px; "
                                  "font-weight: 800; }")
                       .arg(ui::css(on ? ui::scale::kSlate700 : ui::scale::kSlate300)));
}

}  // namespace

// ------------------------------------------------------------------ symbols

QPixmap symbolPixmap(const QString& symbol, int px, QRgb ink, qreal dpr) {
  QFont f = QApplication::font();
  // Qt accepts only pixel sizes above zero, so a smaller request is raised to 1.
  f.setPixelSize(std::max(1, px));
  return ui::emojiPixmap(symbol, f, QColor::fromRgba(ink), dpr);
}

SymbolTile::SymbolTile(const QString& symbol, int px, QRgb ink, int size, QRgb tile, int radius, QWidget* parent)
    : QWidget(parent), symbol_(symbol), px_(px), ink_(ink), tile_(tile), radius_(radius) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A tile colour of 0 means no background, which leaves the bare symbol; buildEmptySectionCard
  // uses it so.
  if (tile_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(tile_));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  if (symbol_.isEmpty()) return;
  const QPixmap pm = symbolPixmap(symbol_, px_, ink_, devicePixelRatioF());
  // The pixmap holds more pixels than its drawn size on a high-density screen. Centring must use
  // the device-independent size, or the symbol would shift up and to the left.
  const QSizeF s = pm.deviceIndependentSize();
  p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
}

// ------------------------------------------------------------------ KPI strip

AdaptiveKpiSection::Layout AdaptiveKpiSection::layoutFor(int cardCount, bool wide, int width) {
  // The order of the tests matters. No cards means Empty at whatever width, and the carousel needs
  // both a narrow width and wide being false. A wide caller with little room therefore still gets
  // two columns.
  if (cardCount <= 0) return Layout::Empty;
  if (!wide && width < kNarrowBelow) return Layout::Carousel;
  return width >= kThreeColumnsFrom ? Layout::ThreeColumns : Layout::TwoColumns;
}

// index belongs to the caller and must outlive this widget: the carousel writes the current page
// into it, so the page isn't lost with the section. The grid and empty layouts never read it. The
// layout is chosen from the member cards_, as the parameter has been moved from by then, which
// relies on cards_ being declared before layout_.
AdaptiveKpiSection::AdaptiveKpiSection(QList<KpiCardData> cards, bool wide, int width, int* index, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)), layout_(layoutFor(int(cards_.size()), wide, width)), index_(index) {
  setObjectName(QStringLiteral("kpi-section"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (layout_ == Layout::Empty) {
    setFixedSize(0, 0);
    return;
  }
  if (layout_ != Layout::Carousel) {
    col->addWidget(new KpiGrid(cards_, layout_ == Layout::ThreeColumns ? 3 : 2, cellAspect(wide), this));
    return;
  }
  *index_ = std::clamp(*index_, 0, int(cards_.size()) - 1);
  // The saved page has just been brought into range for the present cards: a stored 5 with three
  // cards becomes 2. The strip starts there without animating.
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
  pill_ = ui::form::label({}, {11, 700, ui::scale::kSlate700}, this);
  pill_->setObjectName(QStringLiteral("kpi-pill"));
  pill_->setStyleSheet(
      pill_->styleSheet() +
      QStringLiteral("background: %1; border-radius: 10px; padding: 3px 10px;").arg(ui::css(kInvSlate100)));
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
    connect(dot, &QPushButton::clicked, this, [this, i] { goTo(i); });
    dots->addWidget(dot);
    dots_.append(dot);
  }
  dots->addStretch(1);
  col->addLayout(dots);
  connect(previous_, &QPushButton::clicked, this, [this] { goTo(currentIndex() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { goTo(currentIndex() + 1); });
  // This is where the index follows the strip, for drags and for button clicks alike. Chevrons and
  // dots only start an animation through goTo, so the pill and the dots change when the strip
  // passes the halfway point to another page, not at the click.
  connect(strip_, &KpiCarouselStrip::nearestChanged, this, [this](int i) {
    *index_ = i;
    refreshControls();
  });
  // Sets the first texts, styles and dot sizes. It must come after the chevrons, the pill and the
  // dots exist, because it touches all of them.
  refreshControls();
}

// Replaces only the value texts without building anew. If the number of cards or anything besides
// the values differs, it returns false and leaves the section as it was, and the caller has to
// build a new one. cards_ is assigned only after the checks have passed. The pill needs no
// refresh, because it shows a title and titles are known to be equal.
bool AdaptiveKpiSection::setValues(const QList<KpiCardData>& cards) {
  if (cards.size() != cards_.size()) return false;
  for (int i = 0; i < cards.size(); ++i) {
    const KpiCardData &a = cards.at(i), &b = cards_.at(i);
    if (a.title != b.title || a.subtitle != b.subtitle || a.icon != b.icon || a.colour != b.colour ||
        a.background != b.background)
      return false;
  }
  if (strip_) {
    cards_ = cards;
    strip_->setCards(cards_);
    return true;
  }
  // The grid's cells in order, each with its value line.
  const QList<ui::form::ElidingLabel*> values = findChildren<ui::form::ElidingLabel*>(QStringLiteral("kpi-value"));
  if (values.size() != cards.size()) return false;
  cards_ = cards;
  for (int i = 0; i < cards.size(); ++i) values.at(i)->setFullText(cards.at(i).value);
  return true;
}

int AdaptiveKpiSection::currentIndex() const { return strip_ ? *index_ : 0; }

// Clamps the target, so stepping beyond either end stays on the last valid page. The stored index
// isn't set here; it follows from the strip's movement. Without a carousel the call does nothing.
void AdaptiveKpiSection::goTo(int index) {
  if (!strip_) return;
  strip_->animateTo(std::clamp(index, 0, int(cards_.size()) - 1));
}

// Index 1 of five cards reads as 2/5 followed by the title. QList::value returns a default card
// for an index out of range, where at() would assert.
QString AdaptiveKpiSection::pillText() const {
  const int i = currentIndex();
  return QStringLiteral("%1/%2 • ").arg(i + 1).arg(cards_.size()) + cards_.value(i).title;
}

bool AdaptiveKpiSection::previousEnabled() const { return strip_ && currentIndex() >= 1; }
bool AdaptiveKpiSection::nextEnabled() const { return strip_ && currentIndex() < cards_.size() - 1; }

void AdaptiveKpiSection::refreshControls() {
  pill_->setText(pillText());
  styleChevron(previous_, previousEnabled());
  styleChevron(next_, nextEnabled());
  for (int i = 0; i < dots_.size(); ++i) {
    const bool on = i == currentIndex();
    // The current dot is a 20 px dash and the others are 6 px points. Each call sets all of them,
    // so the previous dash shrinks back.
    dots_[i]->setFixedSize(on ? 20 : 6, 6);
    dots_[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 3px; background: %1; }")
                                .arg(ui::css(on ? ui::scale::kSlate700 : ui::scale::kSlate300)));
  }
}

// position_ is a page number with a fraction: 1.5 lies halfway between the second and third card.
// lastNearest_ starts at the same page, so nearestChanged isn't emitted for the starting page.
KpiCarouselStrip::KpiCarouselStrip(QList<KpiCardData> cards, int start, QWidget* parent)
    : QWidget(parent),
      cards_(std::move(cards)),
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

// Keeps the position and lastNearest_, so new values can arrive during a drag or an animation. The
// number of cards should stay the same, as setValues makes sure before calling.
void KpiCarouselStrip::setCards(QList<KpiCardData> cards) {
  cards_ = std::move(cards);
  update();
}

// Rounds to the closest page, with a half going up: 1.4 gives 1 and 1.5 gives 2. The clamp covers
// positions dragged past an end, and the inner max keeps the upper limit at 0 for an empty list.
int KpiCarouselStrip::nearest() const {
  return std::clamp(int(std::lround(position_)), 0, std::max(int(cards_.size()) - 1, 0));
}

// Starts from wherever the strip stands, so a click during a running animation turns it without a
// jump. The end value is converted to double because QVariantAnimation interpolates between two
// values of the same type.
void KpiCarouselStrip::animateTo(int index) {
  animation_->stop();
  animation_->setStartValue(position_);
  animation_->setEndValue(double(index));
  animation_->start();
}

// Falls from 1 for the centred card to 0.85 for one a full page away, and stays there beyond. The
// easing makes most of the drop come early: half a page gives 1 - 0.15 * 0.875, about 0.87.
double KpiCarouselStrip::opacityAt(double distance) {
  return std::clamp(1 - 0.15 * easeOutCubic(std::clamp(std::abs(distance), 0.0, 1.0)), 0.7, 1.0);
}

// Uses the same curve as the opacity, from full size down to 0.95 one page away; half a page gives
// about 0.956.
double KpiCarouselStrip::scaleAt(double distance) {
  return 1 - 0.05 * easeOutCubic(std::clamp(std::abs(distance), 0.0, 1.0));
}

// The single place that moves the strip, used by both drags and the animation. The signal goes out
// only when the nearest page changes, not on each frame. lastNearest_ is updated before the
// signal, so a listener that moves the strip again compares against the new page.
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
    // Pages lie side by side and are shifted by the position. With a page width of 300 and
    // position 1.25, the second card starts at -75 and the third at 225. Cards wholly outside the
    // widget are skipped.
    const double d = i - position_;
    const double x = d * pw;
    if (x > width() || x + pw < 0) continue;
    const double scale = scaleAt(d);
    p.save();
    p.setOpacity(opacityAt(d));
    const QRectF page(x + 4, 2, pw - 8, height() - 4);
    // Moving the origin to the card's centre before scaling, and back after it, shrinks the card
    // around its middle. Scaling alone would pull it toward the widget's upper left corner. The
    // save and restore around each card stop this transform and the opacity from reaching the next
    // one.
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
      const QPixmap pm = symbolPixmap(c.icon, 18, c.colour, devicePixelRatioF());
      const QSizeF s = pm.deviceIndependentSize();
      p.drawPixmap(QPointF(tile.center().x() - s.width() / 2, tile.center().y() - s.height() / 2), pm);
    }
    QFont f = font();
    const QString badge = QStringLiteral("%1/%2").arg(i + 1).arg(n);
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // The badge grows with its text plus 7 px on each side, so 10/12 fits as well as 1/3. The
    // title and subtitle below take their width from its left edge and are elided before they
    // could run under it.
    const double bw = QFontMetricsF(f).horizontalAdvance(badge) + 14;
    const QRectF badgeRect(page.right() - 14 - bw, page.top() + 16, bw, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kInvSlate100));
    p.drawRoundedRect(badgeRect, 10, 10);
    p.setPen(QColor::fromRgba(kInvSlate500));
    p.drawText(badgeRect, Qt::AlignCenter, badge);
    const double textLeft = tile.right() + 10, textWidth = badgeRect.left() - 8 - textLeft;
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kInvSlate900));
    p.drawText(QRectF(textLeft, page.top() + 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(c.title, Qt::ElideRight, textWidth));
    f.setPixelSize(11);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kInvSlate500));
    p.drawText(QRectF(textLeft, page.top() + 32, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(c.subtitle, Qt::ElideRight, textWidth));
    f.setPixelSize(24);
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kInvSlate900));
    const QRectF valueRect(page.left() + 14, page.bottom() - 44, page.width() - 28, 34);
    p.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(c.value, Qt::ElideRight, valueRect.width()));
    p.restore();
  }
}

// Stops a running animation, which would otherwise keep moving the strip against the pointer. The
// fractional position at the press is kept, so a strip caught between two pages continues from
// there.
void KpiCarouselStrip::mousePressEvent(QMouseEvent* e) {
  animation_->stop();
  dragging_ = true;
  pressX_ = e->position().x();
  pressPosition_ = position_;
  setCursor(Qt::ClosedHandCursor);
}

void KpiCarouselStrip::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || pageWidth() <= 0) return;
  // A drag of one page width moves one page, against the pointer's direction. From position 1 with
  // pages of 300 px, moving 150 px to the left gives 1 - (-150 / 300) = 1.5.
  double p = pressPosition_ - (e->position().x() - pressX_) / pageWidth();
  // A bouncing edge: past the ends the strip follows at a third.
  const double last = std::max(int(cards_.size()) - 1, 0);
  // Before the first card -0.6 becomes -0.2, and with the last page at 4 a position of 4.6 becomes
  // 4.2.
  if (p < 0) p /= 3;
  if (p > last) p = last + (p - last) / 3;
  setPosition(p);
}

// Settles on the nearest page by distance alone, without regard to speed. nearest() is clamped, so
// a strip pulled past an end glides back to the first or last card.
void KpiCarouselStrip::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  animateTo(nearest());
}

// ------------------------------------------------------------------ banner

DashboardSectionBanner::DashboardSectionBanner(const QString& icon, QRgb iconColour, QRgb iconTile,
                                               const QString& title, const QString& subtitle, const QString& badge,
                                               QRgb badgeFill, QRgb badgeInk, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("section-banner"));
  ui::form::setPanelLook(this, ui::scale::kWhite, ui::scale::kSlate200, 18);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(new SymbolTile(icon, 20, iconColour, 42, iconTile, 12, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* t = plainLine(title, 16, 900, kInvSlate900, this);
  // The title has no update path: setTexts looks up only the subtitle and the badge, whose names
  // below must match the ones it searches for.
  t->setObjectName(QStringLiteral("banner-title"));
  texts->addWidget(t);
  auto* s = plainLine(subtitle, 11, 400, kInvSlate500, this);
  s->setObjectName(QStringLiteral("banner-subtitle"));
  texts->addWidget(s);
  row->addLayout(texts, 1);
  auto* b = ui::form::label(badge, {11, 700, badgeInk}, this);
  b->setObjectName(QStringLiteral("banner-badge"));
  b->setStyleSheet(b->styleSheet() +
                   QStringLiteral("background: %1; border-radius: 11px; padding: 4px 10px;").arg(ui::css(badgeFill)));
  row->addWidget(b);
}

// Updates a built banner in place. A label that isn't found, or a subtitle that isn't an eliding
// label, is passed over silently. The subtitle goes through setFullText so the whole text is
// available to the eliding, not just a shortened form.
void DashboardSectionBanner::setTexts(const QString& subtitle, const QString& badge) {
  if (auto* s = dynamic_cast<ui::form::ElidingLabel*>(findChild<QLabel*>(QStringLiteral("banner-subtitle"))))
    s->setFullText(subtitle);
  if (auto* b = findChild<QLabel*>(QStringLiteral("banner-badge")); b && b->text() != badge) b->setText(badge);
}

// ------------------------------------------------------------------ pager, link, empty card

namespace {

// Both states must leave a style sheet that isn't empty, because setPaginationBarPage takes an
// empty one as the sign of a button that was never styled.
void stylePagerButton(QPushButton* b, bool on) {
  b->setEnabled(on);
  b->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  b->setStyleSheet(on ? QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 8px; "
                                       "color: %2; font-size: 16px; font-weight: 800; }")
                            .arg(ui::css(ui::scale::kSlate300), ui::css(kInvSlate900))
                      : QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                       "font-size: 16px; font-weight: 800; }")
                            .arg(ui::css(ui::scale::kSlate300)));
}

}  // namespace

// page counts from 0. With no more than one page of items the result is an empty widget of size
// zero without buttons, labels or properties; its missing total reads as 0, which is how the two
// update functions know to leave it alone. The bar itself carries the state, so no other object is
// needed to update it.
QWidget* buildPaginationBar(QRgb accent, int page, std::function<void(int)> onPage, int total) {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("pager"));
  if (total <= inventory::kPageSize) {
    bar->setFixedSize(0, 0);
    return bar;
  }
  ui::form::setPanelLook(bar, ui::scale::kSlate50, 0, 12);
  bar->setProperty("page", page);
  bar->setProperty("total", total);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  // The buttons read the bar's page when clicked: a page step updates the
  // bar in place (setPaginationBarPage) instead of building another.
  const auto button = [&](const QString& name, const QString& glyph, int step) {
    auto* b = new QPushButton(glyph, bar);
    b->setObjectName(name);
    b->setFixedSize(30, 30);
    // A click reports the wanted page but doesn't change the bar; whoever handles onPage has to
    // call setPaginationBarPage. The sum isn't clamped here, as the disabled buttons at both ends
    // keep it in range. onPage may be empty.
    QObject::connect(b, &QPushButton::clicked, bar, [bar, onPage, step] {
      if (onPage) onPage(bar->property("page").toInt() + step);
    });
    return b;
  };
  row->addWidget(button(QStringLiteral("pager-previous"), QStringLiteral("‹"), -1));
  row->addStretch(1);
  auto* pageText = ui::form::label({}, {12, 700, accent}, bar);
  pageText->setObjectName(QStringLiteral("pager-page"));
  row->addWidget(pageText);
  auto* range = ui::form::label({}, {11, 400, kInvSlate500}, bar);
  range->setObjectName(QStringLiteral("pager-range"));
  row->addWidget(range);
  row->addStretch(1);
  row->addWidget(button(QStringLiteral("pager-next"), QStringLiteral("›"), 1));
  // Fills in the texts and gives the buttons their first style. It must run last, since it finds
  // the labels and buttons by name and uses them without a null check.
  setPaginationBarPage(bar, page);
  return bar;
}

// Does nothing for a null bar or for the empty single-page one. The total is read from the bar, so
// a new total must be stored before this call.
void setPaginationBarPage(QWidget* bar, int page) {
  const int total = bar ? bar->property("total").toInt() : 0;
  if (total <= inventory::kPageSize) return;
  bar->setProperty("page", page);
  const int pages = inventory::pageCount(total);
  bar->findChild<QLabel*>(QStringLiteral("pager-page"))->setText(inventory::pagerPageText(page, total));
  bar->findChild<QLabel*>(QStringLiteral("pager-range"))->setText(inventory::pagerRangeText(page, total));
  auto* previous = bar->findChild<QPushButton*>(QStringLiteral("pager-previous"));
  auto* next = bar->findChild<QPushButton*>(QStringLiteral("pager-next"));
  // With three pages, page 0 turns off only the previous button and page 2 only the next one.
  const bool previousOn = page >= 1, nextOn = page < pages - 1;
  // A style sheet is parsed again when set: only a button whose state flips.
  if (previous->styleSheet().isEmpty() || previous->isEnabled() != previousOn) stylePagerButton(previous, previousOn);
  if (next->styleSheet().isEmpty() || next->isEnabled() != nextOn) stylePagerButton(next, nextOn);
}

// Works only while the list has more than one page both before and after. A single-page bar has no
// controls to fill, and a full bar isn't emptied here, so crossing that limit in either direction
// needs a new bar.
void setPaginationBarTotal(QWidget* bar, int page, int total) {
  if (!bar || bar->property("total").toInt() <= inventory::kPageSize || total <= inventory::kPageSize) return;
  bar->setProperty("total", total);
  setPaginationBarPage(bar, page);
}

namespace {
// Shared by the builder and the updater, so the comparison in setHeaderViewAllCount is made
// against the same wording the button was given.
QString viewAllText(int count) {
  return inventory_texts::kViewAllPrefix + QString::number(count) + QStringLiteral(")  ›");
}
}  // namespace

// Null or a widget that isn't a push button is ignored. The text is set only when it differs,
// which spares a new layout of the header on refreshes with an unchanged count.
void setHeaderViewAllCount(QWidget* link, int count) {
  auto* b = qobject_cast<QPushButton*>(link);
  if (b && b->text() != viewAllText(count)) b->setText(viewAllText(count));
}

QWidget* buildHeaderViewAllButton(QRgb colour, std::function<void()> onTap, int count) {
  auto* b = new QPushButton(viewAllText(count));
  b->setObjectName(QStringLiteral("view-all"));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-size: 12px; "
                                  "font-weight: 700; padding: 4px 6px; border-radius: 8px; } "
                                  "QPushButton:hover { background: %2; }")
                       .arg(ui::css(colour), ui::withAlpha(colour, 0.08).name(QColor::HexArgb)));
  // The callback is copied into the connection and lives as long as the button. An empty one is
  // allowed and leaves a link that does nothing.
  QObject::connect(b, &QPushButton::clicked, b, [onTap] {
    if (onTap) onTap();
  });
  return b;
}

QWidget* buildEmptySectionCard(const QString& icon, const QString& message, const QString& title) {
  auto* card = whiteCard(QStringLiteral("empty-section-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 18);
  col->setSpacing(6);
  auto* t = ui::form::label(title, {14, 900, kInvSlate900}, card);
  t->setObjectName(QStringLiteral("empty-title"));
  t->setWordWrap(true);
  col->addWidget(t);
  col->addSpacing(8);
  col->addWidget(new SymbolTile(icon, 32, ui::scale::kSlate300, 44, 0, 0, card), 0, Qt::AlignHCenter);
  auto* m = ui::form::label(message, {12, 400, kInvSlate500}, card);
  m->setObjectName(QStringLiteral("empty-message"));
  m->setAlignment(Qt::AlignCenter);
  m->setWordWrap(true);
  col->addWidget(m);
  return card;
}

// ------------------------------------------------------------------ searchable list

SearchableListModal::SearchableListModal(Params params, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), moreTimer_(new Timer(this)) {
  setObjectName(QStringLiteral("searchable-list"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#searchable-list { background: white; border-top-left-radius: 24px; "
                     "border-top-right-radius: 24px; }"));
  // One search key per item, worked out once here so that typing doesn't call searchText again.
  // texts_ and p_.items share their indexes, so an entry is needed even without a searchText
  // function; it is then empty.
  texts_.reserve(p_.items.size());
  for (const QVariantMap& item : p_.items)
    texts_.append(p_.searchText ? inventory::searchKey(p_.searchText(item)) : QString());
  moreTimer_->setSingleShot(true);
  // Adds the next batch after the delay started by loadMore. visible_ grows first because the new
  // end is read after it. loadingMore_ is cleared before the rows go in, so a scroll range they
  // change can ask for another batch.
  connect(moreTimer_, &Timer::timeout, this, [this] {
    visible_ += inventory::kListStep;
    loadingMore_ = false;
    appendRows(int(built_.size()), shownCount());
    refreshTail();
  });

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 8, 16, 0);
  col->setSpacing(10);
  auto* handle = new QWidget(this);
  handle->setFixedSize(44, 4);
  handle->setAttribute(Qt::WA_StyledBackground);
  handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(ui::css(ui::scale::kSlate300)));
  col->addWidget(handle, 0, Qt::AlignHCenter);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new SymbolTile(p_.icon, 20, p_.accent, 40, p_.iconTile, 12, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title = plainLine(p_.title, 16, 900, kInvSlate900, this);
  title->setObjectName(QStringLiteral("list-title"));
  texts->addWidget(title);
  count_ = plainLine({}, 11, 400, kInvSlate500, this);
  count_->setObjectName(QStringLiteral("list-count"));
  texts->addWidget(count_);
  header->addLayout(texts, 1);
  auto* close = new QPushButton(QStringLiteral("×"), this);
  close->setObjectName(QStringLiteral("list-close"));
  close->setFixedSize(34, 34);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 17px; background: %1; color: %2; "
                                      "font-size: 14px; }")
                           .arg(ui::css(kInvSlate100), ui::css(kInvSlate500)));
  connect(close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  header->addWidget(close);
  col->addLayout(header);
  // A list that fits one page gets no search field; it simply stays on the query it starts with.
  if (p_.items.size() > inventory::kPageSize) {
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("list-search"));
    // The magnifier as the field's leading icon: inside the placeholder text
    // it would be measured and drawn from the emoji font on every keystroke.
    search_->addAction(QIcon(symbolPixmap(QStringLiteral("🔍"), 13, kInvSlate500, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    search_->setPlaceholderText(inventory_texts::kSearchHint);
    search_->setClearButtonEnabled(true);
    search_->setFixedHeight(40);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 12px; "
                                          "padding: 0 12px; font-size: 13px; }")
                               .arg(ui::css(kInvSlate100)));
    connect(search_, &QLineEdit::textChanged, this, &SearchableListModal::setQuery);
    col->addWidget(search_);
  }
  col->addWidget(ui::form::divider(ui::colors::kSlate100, this));
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("list-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new QWidget;
  rows_->setObjectName(QStringLiteral("list-rows"));
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 12);
  rowsLayout_->setSpacing(0);
  tail_ = new QWidget(rows_);
  tail_->setObjectName(QStringLiteral("list-loading-more"));
  auto* tailRow = new QHBoxLayout(tail_);
  tailRow->setContentsMargins(0, 12, 0, 12);
  tailRow->addStretch(1);
  tailRow->addWidget(ui::form::label(QStringLiteral("⏳"), {14, 700, p_.accent}, tail_));
  tailText_ = ui::form::label({}, {12, 400, kInvSlate500}, tail_);
  tailRow->addWidget(tailText_);
  tailRow->addStretch(1);
  empty_ = ui::form::label({}, {13, 400, kInvSlate500}, rows_);
  empty_->setObjectName(QStringLiteral("list-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(0, 40, 0, 40);
  // The layout keeps the rows first, then the empty text, the loading line and the stretch. Rows
  // are inserted at their index in built_, which equals their layout index only as long as nothing
  // else stands before them.
  rowsLayout_->addWidget(empty_);
  rowsLayout_->addWidget(tail_);
  rowsLayout_->addStretch(1);
  scroll_->setWidget(rows_);
  col->addWidget(scroll_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { onScroll(); });
  // A scroll event alone isn't enough: if the first batch doesn't fill the view, there is nothing
  // to scroll. The range change then triggers loading until the view is full or the matches run
  // out.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) { onScroll(); });
  // Builds the first rows through the same path a query takes. It needs the layout, the labels and
  // the count line, so it comes after all of them.
  rebuildList();
}

SearchableListModal::~SearchableListModal() = default;

// Starts again from one step of rows. A batch still waiting on the timer is cancelled, since it
// would enlarge the new result by rows asked for under the old query.
void SearchableListModal::setQuery(const QString& q) {
  query_ = q;
  visible_ = inventory::kListStep;
  moreTimer_->stop();
  loadingMore_ = false;
  rebuildList();
}

QString SearchableListModal::countLine() const {
  return inventory::listCountLine(p_.subtitle, shownCount(), matchCount());
}

// Leaves early only when nothing scrolls and all matches are shown. If nothing scrolls but matches
// remain, value and maximum are both 0, the distance test holds and more rows are loaded.
void SearchableListModal::onScroll() {
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->maximum() <= 0 && shownCount() >= matchCount()) return;
  if (bar->value() >= bar->maximum() - kLoadMoreWithinPx) loadMore();
}

// Lets one batch wait at a time, however many scroll events arrive during the delay. The rows
// themselves are added when the timer fires.
void SearchableListModal::loadMore() {
  if (loadingMore_) return;
  if (visible_ >= matchCount()) return;
  loadingMore_ = true;
  moreTimer_->start(kLoadMoreDelayMs);
}

void SearchableListModal::rebuildList() {
  // A query that extends the last one searches only the last one's matches.
  const QString key = inventory::searchKey(query_.trimmed());
  // Text that contains the longer key also contains the shorter one inside it, so after "co" a
  // search for "cof" can't need an item outside the old matches. Deleting a letter breaks the
  // condition and all items are searched. The first run has no earlier matches to use. A change to
  // how matchingIndexes compares has to keep this true.
  const bool narrows = matched_ && key.contains(matchedKey_);
  matches_ = inventory::matchingIndexes(texts_, query_, narrows ? &matches_ : nullptr);
  matchedKey_ = key;
  matched_ = true;
  // The leading rows that show the same item at the same place stay (a
  // builder may number its rows); the others are refilled where the list
  // can, else built for the new matches.
  const int shown = shownCount();
  // Counts the unchanged rows at the start. If the built rows show items 3, 5, 8 and the new
  // matches are 3, 8, 9, keep is 1 and the other two positions need new content.
  int keep = 0;
  while (keep < built_.size() && keep < shown && built_.at(keep).item == matches_.at(keep)) ++keep;
  // Holds back painting until the list is complete, so the user doesn't see rows vanish and
  // return. It is switched on again near the end, and a return added between the two would leave
  // the list frozen.
  setUpdatesEnabled(false);
  // With a refill function only rows beyond the new count go; without one, everything after the
  // kept rows goes. With 30 rows built, 12 to show and 4 kept, that leaves 12 or 4.
  while (built_.size() > std::max(keep, p_.refill ? shown : keep)) {
    QWidget* holder = built_.takeLast().holder;
    rowsLayout_->removeWidget(holder);
    delete holder;
  }
  // Runs only when there is a refill function, since without one the loop above has cut built_
  // down to keep. That is why refill is called without a check.
  for (int i = keep; i < built_.size(); ++i) {
    BuiltRow& r = built_[i];
    const int item = matches_.at(i);
    if (r.item == item) continue;
    // A refill that returns false means the row can't show this item. Its holder is then replaced
    // at the same index, so built_ and the layout stay in step.
    if (p_.refill(r.row, p_.items.at(item), i)) {
      r.item = item;
      continue;
    }
    rowsLayout_->removeWidget(r.holder);
    delete r.holder;
    r = buildRow(i);
    rowsLayout_->insertWidget(i, r.holder);
  }
  appendRows(int(built_.size()), shown);
  const QString q = query_.trimmed();
  empty_->setText(q.isEmpty() ? inventory_texts::kNoItems
                              : inventory_texts::kNoMatchPrefix + QLatin1Char('"') + q + QLatin1Char('"'));
  empty_->setVisible(matches_.isEmpty());
  refreshTail();
  setUpdatesEnabled(true);
  // A new result starts at its top, not at the depth scrolled to in the old one.
  scroll_->verticalScrollBar()->setValue(0);
}

// Wraps the caller's row in a holder with a divider above all but the first position. The divider
// depends on the position, so a holder can be reused only where it stands. matches_ must be
// current, because the item is looked up there. Without a row builder the row is blank. The layout
// that takes the holder becomes responsible for its parent.
SearchableListModal::BuiltRow SearchableListModal::buildRow(int position) {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("list-row"));
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (position > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100, holder));
  const int item = matches_.at(position);
  QWidget* row = p_.rowBuilder ? p_.rowBuilder(p_.items.at(item), position) : new QWidget;
  row->setParent(holder);
  col->addWidget(row);
  return {holder, row, item};
}

// from must equal the number of rows already built. Each holder is inserted at that count before
// being added to built_, which places it after the last row and ahead of the empty text and the
// loading line. Nothing happens when from isn't below to.
void SearchableListModal::appendRows(int from, int to) {
  for (int i = from; i < to; ++i) {
    const BuiltRow r = buildRow(i);
    rowsLayout_->insertWidget(int(built_.size()), r.holder);
    built_.append(r);
  }
}

// Runs after each change of the matches or of the shown rows, so the loading line and the count in
// the header agree with the list.
void SearchableListModal::refreshTail() {
  const bool more = visible_ < matchCount();
  tail_->setVisible(more);
  tailText_->setText(QStringLiteral("กำลังโหลดเพิ่ม (%1/%2)...").arg(shownCount()).arg(matchCount()));
  count_->setFullText(countLine());
}

// Gathers the arguments into Params and opens the list as a bottom sheet, not a dialog. A null
// context shows nothing.
void showSearchableModal(QWidget* context, const QString& icon, QRgb iconTile, QRgb accent,
                         SearchableListModal::RowBuilder rowBuilder, QList<QVariantMap> items,
                         SearchableListModal::SearchText searchText, const QString& subtitle, const QString& title,
                         SearchableListModal::RowRefill refill) {
  if (!context) return;
  SearchableListModal::Params params{
      icon,     iconTile, accent,           std::move(rowBuilder), std::move(items), std::move(searchText),
      subtitle, title,    std::move(refill)};
  QWidget* window = context->window();
  // The sheet takes 85 percent of the window's height; the assumed height of 800 gives 680. It is
  // measured once, so a later change of the window doesn't alter it.
  const int height = int(std::round((window ? window->height() : 800) * 0.85));
  // The items are moved in here and moved on into the sheet, which avoids copying the list but
  // makes the builder good for one call: a second one would find the moved-from Params. The lambda
  // has to be mutable for the second move.
  auto builder = [params = std::move(params), height]() mutable -> QWidget* {
    auto* sheet = new SearchableListModal(std::move(params));
    sheet->setFixedHeight(height);
    return sheet;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileTopRadius = 24;
  options.mobileBackgroundColor = Qt::transparent;
  options.barrierColor = QColor(0, 0, 0, 115);
  // The lambda captures nothing and gets all it needs as parameters by value. A coroutine keeps
  // its parameters in its own frame, whereas captures stay in the lambda object, which may be gone
  // when the coroutine resumes after the sheet closes.
  startDetached([](QWidget* ctx, std::function<QWidget*()> b, ui::ResponsiveModalOptions o) -> QCoro::Task<> {
    auto showing = ui::showResponsiveModal(ctx, std::move(b), 720, o);
    co_await std::move(showing);
  }(context, std::move(builder), options));
}

}  // namespace qv::dashboard
