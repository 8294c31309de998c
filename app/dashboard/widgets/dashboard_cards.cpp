// The dashboard's six metric cards and their arrangements.
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/form_kit.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "ui/colour_scale.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "dashboard/widgets/revenue_trend_chart.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"

namespace qv::dashboard {

namespace {

// The computed amounts on the cards and in the VAT dialog go through here, so one sum reads the
// same wherever it appears.
QString money(double v) { return CurrencyHelper::format(QVariant(v)); }

// Cubic ease-out: 0 gives 0, 0.5 gives 1 - 0.125 = 0.875, and 1 gives 1. The clamp holds values
// outside 0..1 at the ends. The tweens below run with a linear curve because their values are
// eased here; a curved tween would ease them twice.
double metricEase(double t) {
  const double u = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - u * u * u;
}

// Draws a page's card at a scale and an opacity: the card is neither built
// nor laid out again while the strip moves.
class PageEffect : public QGraphicsEffect {
 public:
  explicit PageEffect(QObject* parent) : QGraphicsEffect(parent) {}
  void set(double scale, double opacity) {
    // The strip calls this for each page on every step of a move, so a page whose look has not
    // changed asks for no repaint.
    if (qFuzzyCompare(scale, scale_) && qFuzzyCompare(opacity, opacity_)) return;
    scale_ = scale;
    opacity_ = opacity;
    update();
  }
  double scale() const { return scale_; }
  double opacity() const { return opacity_; }

 protected:
  void draw(QPainter* p) override {
    // A page at full size and opacity is drawn directly, without the detour over a pixmap. The
    // small margin below 1 allows for rounding in the eased distance.
    if (scale_ >= 0.9999 && opacity_ >= 0.9999) {
      drawSource(p);
      return;
    }
    // sourcePixmap() fills offset with the place of the pixmap's top left corner in the card's own
    // coordinates. NoPad keeps the pixmap to the bounds of the source, which the centre below
    // relies on.
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pm.isNull()) return;
    p->save();
    // Multiplied into the painter's opacity, not set over it, so that a painter already faded
    // stays faded.
    p->setOpacity(p->opacity() * opacity_);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // The pixmap can hold more device pixels than logical ones: at a ratio of 2, a card 360 wide
    // is 720 pixels. The logical size is needed here, or the centre would be off.
    const QRectF r(offset, pm.deviceIndependentSize());
    // Moving the centre to the origin, scaling and moving back shrinks the card about its middle.
    // A card 360 wide at 0.94 is drawn 338.4 wide, with 10.8 free on each side.
    p->translate(r.center());
    p->scale(scale_, scale_);
    p->translate(-r.center());
    p->drawPixmap(offset, pm);
    p->restore();
  }

 private:
  double scale_ = 1, opacity_ = 1;
};

}  // namespace

// The narrow arrangement: one card at a time, 0.9 of the strip wide, the
// next one showing at the right, the end pages at the edges; a mouse or
// touch drag swipes. Pages move there (ease-out cubic) from where the last
// strip showed them, each at its scale and opacity by its distance.
MetricStrip::MetricStrip(QList<QWidget*> pages, int page, double* shown, qint64 moveMs, std::function<void(int)> onPage,
                         QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)), page_(page), shown_(shown), onPage_(std::move(onPage)) {
  setObjectName(QStringLiteral("metric-strip"));
  setFixedHeight(275);
  // The strip becomes the parent, and so the owner, of the pages. place(), scaleOf() and
  // opacityOf() cast a page's effect to PageEffect without a check, so no other effect may be set
  // on a page; setGraphicsEffect() would also delete this one.
  for (QWidget* w : pages_) {
    w->setParent(this);
    w->setGraphicsEffect(new PageEffect(w));
  }
  const double last = std::max(int(pages_.size()) - 1, 0);
  // shown points to a position kept outside the strip, which must outlive it. Null or a negative
  // value starts the strip on its page at once. Otherwise it starts where the last strip stood,
  // clamped to the pages there are: with 1.4 stored and page 2 asked for, it stands at 1.4 and
  // then moves to 2.
  const double from = shown_ && *shown_ >= 0 ? std::clamp(*shown_, 0.0, last) : double(page_);
  setPosition(from);
  // The tolerance keeps a difference that is only rounding from starting a move nobody would see.
  if (std::abs(from - page_) > 1e-6) moveTo(page_, moveMs);
}

double MetricStrip::pageWidth() const { return width() * 0.9; }

// Turns a position in pages into pixels scrolled, and stops where the last card meets the right
// edge. At a width of 400 a page is 360 and six pages are 2160, so the offset ends at 1760, though
// page 5 would ask for 1800. A single page would give a limit of -40; the max with 0 keeps the
// bounds of clamp() in order.
double MetricStrip::offsetAt(double position) const {
  const double maxOffset = std::max(0.0, pageWidth() * pages_.size() - width());
  return std::clamp(position * pageWidth(), 0.0, maxOffset);
}

// The position as it is shown, after the clamp of the offset: at a width of 400, position 5 gives
// 1760 / 360, about 4.89. place() measures the pages' distances from it and a press starts its
// drag from it. Without a width there is nothing to divide by, and the page itself is the answer.
double MetricStrip::controllerPosition() const {
  return width() > 0 && pageWidth() > 0 ? offsetAt(position_) / pageWidth() : double(page_);
}

double MetricStrip::scaleOf(int i) const { return static_cast<PageEffect*>(pages_.at(i)->graphicsEffect())->scale(); }

double MetricStrip::opacityOf(int i) const {
  return static_cast<PageEffect*>(pages_.at(i)->graphicsEffect())->opacity();
}

// Starts from the present position, so a move can take over in the middle of another one or after
// a drag. The old tween is deleted first; otherwise two tweens would write the position in turn.
void MetricStrip::moveTo(int page, qint64 ms) {
  from_ = position_;
  to_ = page;
  delete tween_;
  tween_ = new ui::Tween(ms, QEasingCurve::Linear, this);
  // The tween's value is eased here: from page 1 to page 2, a value of 0.5 gives position 1.875.
  connect(tween_, &ui::Tween::valueChanged, this,
          [this](double v) { setPosition(from_ + (to_ - from_) * metricEase(v)); });
  tween_->start();
}

bool MetricStrip::moving() const { return tween_ && tween_->isRunning(); }

// Moves and drags both change the position through here, so the copy outside the strip and the
// pages' geometry follow each step. A strip built in the middle of a move reads that copy and goes
// on from there.
void MetricStrip::setPosition(double position) {
  position_ = position;
  if (shown_) *shown_ = position;
  place();
}

void MetricStrip::place() {
  const double at = controllerPosition();
  const double offset = offsetAt(position_);
  const int w = int(pageWidth());
  // Past the ends a drag follows at a third (the bounce), drawn as an offset.
  const double last = std::max(int(pages_.size()) - 1, 0);
  // A signed number of pixels: position -0.1 on a page of 360 gives -36, which the subtraction
  // below turns into a shift to the right. offsetAt() clamps positions past the ends, so without
  // this term the strip would stand still there under a drag.
  const double over = position_ < 0 ? position_ * pageWidth() : position_ > last ? (position_ - last) * pageWidth() : 0;
  for (int i = 0; i < pages_.size(); ++i) {
    pages_[i]->setGeometry(int(std::round(i * pageWidth() - offset - over)), 0, w, height());
    // The page in front has distance 0 and is drawn at scale 1 and opacity 1; a page at distance 1
    // or more gets 0.94 and 0.85. Half a page away the eased distance is 0.875, which gives a
    // scale of 0.9475 and an opacity of about 0.87.
    const double t = metricEase(std::clamp(std::abs(at - i), 0.0, 1.0));
    static_cast<PageEffect*>(pages_[i]->graphicsEffect())->set(1 - 0.06 * t, std::clamp(1 - 0.15 * t, 0.6, 1.0));
  }
}

// The position is kept in pages, so a new width changes only the pixels worked out from it. This
// also corrects the placing done in the constructor, before a layout has given the strip its
// width.
void MetricStrip::resizeEvent(QResizeEvent*) { place(); }

void MetricStrip::mousePressEvent(QMouseEvent* e) {
  // A move still running would go on writing the position and pull the strip away from the
  // pointer.
  if (tween_) tween_->stop();
  dragFrom_ = e->position().x();
  // Starts from the position as shown, not as stored. At rest on the last of six pages position_
  // is 5 while a strip 400 wide shows about 4.89; a drag counted from 5 would at first move
  // nothing.
  dragStart_ = controllerPosition();
  setPosition(dragStart_);
}

void MetricStrip::mouseMoveEvent(QMouseEvent* e) {
  // dragFrom_ is negative while no drag is under way.
  if (dragFrom_ < 0 || pageWidth() <= 0) return;
  // A pointer going left raises the position: 90 pixels to the left on a page of 360 is a quarter
  // of a page onwards.
  double p = dragStart_ - (e->position().x() - dragFrom_) / pageWidth();
  const double last = std::max(int(pages_.size()) - 1, 0);
  // Only the part past an end is cut to a third, so the strip does not jump as it crosses the end.
  // A drag to -0.3 shows -0.1, and with last at 5 a drag to 5.3 shows 5.1.
  if (p < 0) p /= 3;
  if (p > last) p = last + (p - last) / 3;
  setPosition(p);
}

void MetricStrip::mouseReleaseEvent(QMouseEvent* e) {
  if (dragFrom_ < 0) return;
  const double moved = e->position().x() - dragFrom_;
  // Ends the drag before anything else happens, so that later move events are ignored.
  dragFrom_ = -1;
  // A swipe turns one page at most, however long it is, counted from the page the strip was built
  // for. On a page of 360 the limit is 72 pixels: 80 to the left goes to the next page, 60 falls
  // back. The min and max below hold the target at the end pages.
  int target = page_;
  if (moved < -pageWidth() * 0.2) target = std::min(int(pages_.size()) - 1, page_ + 1);
  if (moved > pageWidth() * 0.2) target = std::max(0, page_ - 1);
  // The strip does not change page_ itself; it leaves the new page to the callback. Nothing of the
  // strip is used after the call, as the callback may lead to this strip being replaced.
  if (target != page_ && onPage_) {
    onPage_(target);  // the next strip moves on from here
    return;
  }
  // Reached after a short drag or a plain click, at an end page, or without a callback. The press
  // has stopped any running move, so without this one the strip would stay between two pages.
  moveTo(target, kMoveMs);
}

namespace {

// Adding the two to the row makes them children of the new widget, which then owns them. The
// stretches divide the width: 6 and 4 give about 60 and 40 percent.
QWidget* twoCells(QWidget* a, QWidget* b, int stretchA = 1, int stretchB = 1) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(a, stretchA);
  row->addWidget(b, stretchB);
  return w;
}

// A small tinted tile of a card: a caption, an amount and a line under it.
QWidget* figureTile(const QString& icon, const QString& caption, const QString& amount, const QString& note, QRgb ink,
                    QRgb ground, const QString& name = {}) {
  // An empty name falls back to a common one. The amount label below is named alike in each tile,
  // so it has to be looked up within its tile, not from the card.
  QWidget* tile = ui::form::panel(name.isEmpty() ? QStringLiteral("figure-tile") : name, ground, 0, 12);
  auto* col = new QVBoxLayout(tile);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(2);
  col->addWidget(ui::form::label(icon + QStringLiteral(" ") + caption, {11, 600, ink}, tile, ui::form::Fit::Elide));
  auto* a = ui::form::label(amount, {16, 800, ui::colors::kSlate900}, tile, ui::form::Fit::Elide);
  a->setObjectName(QStringLiteral("tile-amount"));
  col->addWidget(a);
  col->addWidget(ui::form::label(note, {10, 500, ui::scale::kSlate600}, tile, ui::form::Fit::Elide));
  return tile;
}

// The label takes the spare width and is elided when room is short, which keeps the value at the
// right edge. The dot is an empty label of 8 by 8 whose corner radius of 4, half its side, makes
// it round.
QWidget* legendRow(QRgb dot, const QString& label, const QString& value) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* d = new QLabel(w);
  d->setFixedSize(8, 8);
  d->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(dot)));
  row->addWidget(d);
  row->addWidget(ui::form::label(label, {11, 500, ui::scale::kSlate600}, w, ui::form::Fit::Elide), 1);
  row->addWidget(ui::form::label(value, {12, 800, ui::colors::kSlate900}, w));
  return w;
}

// Made without a parent: the caller has to put it into a layout or a wrapper that takes it over.
QWidget* tipLine(const QString& text) {
  auto* l = ui::form::label(text, {11, 500, ui::scale::kSlate600}, nullptr, ui::form::Fit::Elide);
  l->setObjectName(QStringLiteral("card-tip"));
  return l;
}

// The stretch in the middle takes the spare width and pushes the two to the edges. Both may be
// passed without a parent, as the new widget takes them over.
QWidget* endsApart(QWidget* left, QWidget* right) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(left);
  row->addStretch(1);
  row->addWidget(right);
  return w;
}

}  // namespace

// Builds the block anew for the given width. The wide and medium arrangements show the six cards
// at once and return early, leaving metricShownPosition_ and metricDotsPage_ as they were. The
// narrow one goes on with the strip, the arrows, the page label and the dots, and its animations
// start from what the previous narrow block recorded in those members.
QWidget* DashboardScreen::buildSwipeableMetricCards(const SummaryFigures& f, int width) {
  const MetricLayout layout = metricLayoutFor(width);
  auto* block = new QWidget;
  block->setObjectName(layout == MetricLayout::Wide     ? QStringLiteral("metric-block-wide")
                       : layout == MetricLayout::Medium ? QStringLiteral("metric-block-medium")
                                                        : QStringLiteral("metric-block-narrow"));
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  if (layout != MetricLayout::Narrow) {
    QList<QWidget*> cards;
    for (int page = 0; page < 6; ++page) {
      QWidget* c = buildMetricCardItem(page, f, {});
      // One height for the six, so that two cards side by side end on the same line.
      c->setFixedHeight(350);
      cards << c;
    }
    // The index of a card is its page number in buildMetricCardItem(). Both arrangements have to
    // place all six: the cards are built without a parent, and one left out would belong to
    // nobody.
    if (layout == MetricLayout::Wide) {
      col->addWidget(twoCells(cards[0], cards[1], 6, 4));
      col->addWidget(twoCells(cards[2], cards[3]));
      col->addWidget(twoCells(cards[4], cards[5]));
    } else {
      col->addWidget(cards[0]);
      col->addWidget(twoCells(cards[1], cards[2]));
      col->addWidget(twoCells(cards[3], cards[4]));
      col->addWidget(cards[5]);
    }
    return block;
  }
  const int page = state_->currentMetricPage;
  QList<QWidget*> pages;
  // The margin leaves 5 at each side of a card, so neighbours stand 10 apart although the strip
  // sets its pages edge to edge.
  for (int p = 0; p < 6; ++p) pages << buildMetricCardItem(p, f, QMargins(5, 2, 5, 2));
  const QPointer<DashboardScreen> self(this);
  // The strip keeps the address of metricShownPosition_ and writes to it on each step, and the
  // strip of the next block starts from there. metricMoveMs_ is read at this moment, so code that
  // changes the page has to set the duration before it calls goToMetricPage().
  col->addWidget(new MetricStrip(
      pages, page, &metricShownPosition_, metricMoveMs_,
      [self](int p) {
        if (!self) return;
        self->metricMoveMs_ = MetricStrip::kMoveMs;
        self->goToMetricPage(p);
      },
      block));
  // Replaces the spacing of 12 set above; the gaps between strip, controls and dots are added one
  // by one from here.
  col->setSpacing(0);
  col->addSpacing(8);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(4);
  controls->addStretch(1);
  // On the first page the left arrow is given target -1, and on the last page the right arrow is
  // given 6. Those arrows are disabled, so a click never passes such a target on.
  const auto chevron = [&](ui::Glyph g, bool active, int target, const char* name) {
    auto* b = new QPushButton(ui::glyphIcon(g, QColor::fromRgba(active ? ui::scale::kSlate700 : ui::scale::kSlate300)),
                              QString(), block);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setIconSize(QSize(22, 22));
    b->setEnabled(active);
    connect(b, &QPushButton::clicked, this, [this, target] {
      metricMoveMs_ = MetricStrip::kMoveMs;
      goToMetricPage(target);
    });
    return b;
  };
  controls->addWidget(chevron(ui::Glyph::ChevronLeft, page >= 1, page - 1, "metric-prev"));
  // The page label: the new one slides up into place from a quarter of its
  // height below and fades in, while the one it replaces leaves upwards.
  const int marked = metricDotsPage_ >= 0 ? metricDotsPage_ : page;
  // Recorded at once, not when the animation ends, so a block built in the middle of it animates
  // from this page. A negative value means no narrow block has recorded a page yet; marked then
  // equals page and nothing is animated.
  metricDotsPage_ = page;
  auto* labelBox = new QWidget(block);
  labelBox->setObjectName(QStringLiteral("metric-label-box"));
  auto* label = ui::form::pill(metricPageLabel(page), ui::scale::kSlate600, ui::colors::kSlate100, labelBox);
  label->setObjectName(QStringLiteral("metric-page-label"));
  QLabel* leaving = nullptr;
  if (marked != page) {
    leaving = ui::form::pill(metricPageLabel(marked), ui::scale::kSlate600, ui::colors::kSlate100, labelBox);
    leaving->setObjectName(QStringLiteral("metric-page-label-leaving"));
  }
  // A default QSize is -1 by -1, so without a leaving label expandedTo() changes nothing. With
  // one, the box takes the larger width and height of the two, and the row keeps its size while
  // they cross.
  const QSize boxSize = label->sizeHint().expandedTo(leaving ? leaving->sizeHint() : QSize());
  labelBox->setFixedSize(boxSize);
  // The two labels share one spot, so they are placed by hand instead of by a layout. In a box 90
  // wide, a label 70 wide starts at 10. The returned point is the label's place at rest, from
  // which the animation measures.
  const auto centred = [boxSize](QLabel* l) {
    const QSize s = l->sizeHint();
    l->setGeometry(QRect(QPoint((boxSize.width() - s.width()) / 2, (boxSize.height() - s.height()) / 2), s));
    return l->pos();
  };
  const QPoint inAt = centred(label);
  if (leaving) {
    const QPoint outAt = centred(leaving);
    // In a box 24 high this is 6: the new label starts 6 below its place and the old one ends 6
    // above its own.
    const int drop = boxSize.height() / 4;
    auto* in = new QGraphicsOpacityEffect(label);
    auto* out = new QGraphicsOpacityEffect(leaving);
    label->setGraphicsEffect(in);
    leaving->setGraphicsEffect(out);
    // Both labels follow the same eased value, so their opacities add up to 1 at each step.
    const auto step = [label, leaving, in, out, inAt, outAt, drop](double v) {
      const double e = metricEase(v);
      in->setOpacity(e);
      out->setOpacity(1 - e);
      label->move(inAt + QPoint(0, int(std::round((1 - e) * drop))));
      leaving->move(outAt - QPoint(0, int(std::round(e * drop))));
    };
    // Sets the first frame now. Until the tween's first value the new label would otherwise stand
    // at its place in full, over the old one.
    step(0);
    // The tween is a child of the box that also holds the labels, so it goes away with them when
    // the block is deleted in the middle of the change.
    auto* crossing = new ui::Tween(kMetricLabelMs, QEasingCurve::Linear, labelBox);
    connect(crossing, &ui::Tween::valueChanged, labelBox, step);
    connect(crossing, &ui::Tween::finished, labelBox, [label, leaving] {
      leaving->hide();
      // Passing null deletes the effect, which step still holds as a plain pointer, so step must
      // not run after this point. The label is then drawn without an effect again.
      label->setGraphicsEffect(nullptr);
    });
    crossing->start();
  }
  controls->addWidget(labelBox);
  controls->addWidget(chevron(ui::Glyph::ChevronRight, page <= 4, page + 1, "metric-next"));
  controls->addStretch(1);
  col->addLayout(controls);
  col->addSpacing(6);
  auto* dots = new QHBoxLayout;
  dots->setSpacing(8);
  dots->addStretch(1);
  // The dots grow and shrink from the page they marked to this one.
  QList<QPushButton*> dotButtons;
  // A dot can lead several pages away, so it sets a duration of its own. As with the arrows, that
  // comes before the page change, because the next strip takes its duration when it is built.
  for (int p = 0; p < 6; ++p) {
    auto* dot = new QPushButton(block);
    dot->setObjectName(QStringLiteral("metric-dot-%1").arg(p));
    connect(dot, &QPushButton::clicked, this, [this, p] {
      metricMoveMs_ = kMetricDotMoveMs;
      goToMetricPage(p);
    });
    dots->addWidget(dot);
    dotButtons << dot;
  }
  // k says how far a dot is marked, from 0 to 1, and drives both its width, 8 to 28, and its
  // colour. At a value of 0.5 the eased step is 0.875: the new dot is 25.5 wide, rounded to 26,
  // the old one 10.5, rounded to 11, and the others stay at 8. With marked equal to page, k does
  // not depend on the value at all.
  const auto paintDots = [dotButtons, marked, page](double v) {
    const double e = metricEase(v);
    for (int p = 0; p < dotButtons.size(); ++p) {
      const double from = p == marked ? 1 : 0, to = p == page ? 1 : 0, k = from + (to - from) * e;
      dotButtons[p]->setFixedSize(int(std::round(8 + 20 * k)), 8);
      const QColor a = QColor::fromRgba(ui::scale::kSlate200), b = QColor::fromRgba(ui::scale::kSlate700);
      const QColor c =
          QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                           a.blueF() + (b.blueF() - a.blueF()) * k);
      dotButtons[p]->setStyleSheet(
          QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }").arg(c.name()));
    }
  };
  // Without a change of page this draws the state at rest; with one it draws the dots as they
  // stood on the page marked before, and the tween goes on from there.
  paintDots(marked == page ? 1.0 : 0.0);
  if (marked != page) {
    // A child of the block like the dots, whose plain pointers paintDots holds, so the tween does
    // not outlive them.
    auto* dotTween = new ui::Tween(kMetricDotsMs, QEasingCurve::Linear, block);
    connect(dotTween, &ui::Tween::valueChanged, block, paintDots);
    dotTween->start();
  }
  dots->addStretch(1);
  col->addLayout(dots);
  return block;
}

// The page numbers are the common order of the strip, the dots and the two grids, so a card moved
// to another number moves in all of them. Page 5, and any number outside 0..4, gives the
// cancellation card; the result is never null.
QWidget* DashboardScreen::buildMetricCardItem(int page, const SummaryFigures& f, QMargins margin) {
  switch (page) {
    case 0: return buildRevenueChartCard(margin, f);
    case 1: return buildAovCard(margin, f, itemsSold(state_->summary, state_->allProducts));
    case 2: return buildDiningRatioCard(margin, diningSplit(state_->tableStats, f.totalSales, f.bills));
    case 3: return buildPaymentRatioCard(margin, paymentSplit(state_->paymentStats, state_->summary));
    case 4: return buildVatBreakdownCard(margin, f);
    default:
      return buildCancellationCard(
          margin, cancellationFigures(state_->cancellationStats, state_->summary, f.totalSales), f.totalSales);
  }
}

QWidget* DashboardScreen::buildCardShell(const QString& badge, QWidget* content, const QString& icon, QRgb accent,
                                         QMargins margin, const QString& title, std::function<void()> onBadgeTap) {
  auto* outer = new QWidget;
  // The margin belongs to a plain outer widget, so the gap lies outside the card's border. In the
  // strip the outer widget is the page, and the effect scales card and gap together.
  auto* outerLay = new QVBoxLayout(outer);
  outerLay->setContentsMargins(margin);
  QWidget* card = ui::form::panel(QStringLiteral("metric-card"), ui::scale::kWhite, ui::scale::kSlate200, 20, outer);
  outerLay->addWidget(card);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  QWidget* badgeWidget = nullptr;
  // An empty function tests as false. The badge is then a plain pill instead of a button that does
  // nothing.
  if (onBadgeTap) {
    auto* b = new QPushButton(badge + QStringLiteral("  ℹ️"), card);
    b->setObjectName(QStringLiteral("card-badge-action"));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                    "padding: 2px 8px; font-size: 11px; font-weight: 700; }")
                         .arg(ui::css(ui::scale::kBlue50), ui::css(ui::scale::kBlue700)));
    // The function is copied into the connection, so the caller's own may be gone by the time of
    // the tap.
    connect(b, &QPushButton::clicked, this, [onBadgeTap] { onBadgeTap(); });
    badgeWidget = b;
  } else {
    badgeWidget = ui::form::pill(badge, ui::scale::kSlate600, ui::colors::kSlate100, card);
    badgeWidget->setObjectName(QStringLiteral("card-badge"));
  }
  const ui::form::Header head =
      ui::form::header(card, ui::form::widgetMark(ui::form::emojiTile(icon, accent, 28, card, 8)), title, {},
                       cardHeadLook({13, 700, ui::colors::kSlate900}, 8, 0), {}, badgeWidget);
  head.title->setObjectName(QStringLiteral("card-title"));
  col->addLayout(head.layout);
  // The content changes hands here: it becomes a child of the card, whatever parent it was built
  // with. Its stretch gives it the height the header leaves.
  content->setParent(card);
  col->addWidget(content, 1);
  return outer;
}

QWidget* DashboardScreen::buildRevenueChartCard(QMargins margin, const SummaryFigures& f) {
  auto* col = ui::column({}, 4);
  auto* body = ui::hold(new QWidget, col);
  auto* head = new QHBoxLayout;
  auto* total = ui::form::label(money(f.totalSales), {24, 800, ui::colors::kSlate900}, body);
  total->setObjectName(QStringLiteral("revenue-total"));
  head->addWidget(total);
  head->addWidget(ui::form::pill(formatNumber(f.bills) + QStringLiteral(" บิล"), ui::scale::kEmerald700,
                                 ui::scale::kEmerald50, body));
  head->addStretch(1);
  col->addLayout(head);
  QString line = QStringLiteral("เฉลี่ย ") + money(f.averagePerBill) + QStringLiteral(" / บิล");
  if (f.vat > 0) line += QStringLiteral(" • ก่อน VAT: ") + money(f.preVat);
  auto* sub = ui::form::label(line, {12, 500, ui::colors::kSlate500}, body, ui::form::Fit::Elide);
  sub->setObjectName(QStringLiteral("revenue-line"));
  col->addWidget(sub);
  // The chart takes the height the texts leave over. It is handed money() so that its amounts can
  // be written as on the card.
  col->addWidget(
      new RevenueTrendChart(
          state_->chartData, QColor::fromRgba(ui::scale::kEmerald500), [](double v) { return money(v); }, body),
      1);
  return buildCardShell(QStringLiteral("รายได้"), body, QStringLiteral("📈"), ui::scale::kEmerald500, margin,
                        QStringLiteral("ยอดขายรวม (") + state_->formatDateShort() + QStringLiteral(")"));
}

QWidget* DashboardScreen::buildAovCard(QMargins margin, const SummaryFigures& f, qint64 items) {
  auto* col = ui::column({}, 6);
  auto* body = ui::hold(new QWidget, col);
  auto* head = new QHBoxLayout;
  head->addWidget(ui::form::label(money(f.averagePerBill), {24, 800, ui::colors::kSlate900}, body));
  head->addWidget(ui::form::pill(QStringLiteral("/ บิล"), ui::scale::kAmber700, ui::scale::kAmber50, body));
  head->addStretch(1);
  col->addLayout(head);
  col->addWidget(ui::form::label(QStringLiteral("คำนวณจากยอดรวม ") + money(f.totalSales) + QStringLiteral(" ทั้งหมด ") +
                                     formatNumber(f.bills) + QStringLiteral(" บิล"),
                                 {12, 500, ui::colors::kSlate500}, body, ui::form::Fit::Elide));
  // Dishes per bill with one decimal: 50 dishes on 20 bills give "2.5". Without bills the text is
  // fixed, which avoids dividing by zero. The text is made once and used in both the strip and the
  // tip, so the two agree.
  const QString perBill =
      f.bills >= 1 ? QString::number(double(items) / double(f.bills), 'f', 1) : QStringLiteral("0.0");
  QWidget* strip = ui::form::panel(QStringLiteral("aov-strip"), ui::scale::kSlate50, 0, 12, body);
  auto* cells = new QHBoxLayout(strip);
  const auto cell = [&](const QString& caption, const QString& value, QRgb ink) {
    auto* c = new QWidget(strip);
    auto* cc = new QVBoxLayout(c);
    cc->setContentsMargins(4, 6, 4, 6);
    // Only the amber cell colours its caption like its value; the others get a grey caption over
    // dark figures.
    cc->addWidget(ui::form::label(caption, {11, 500, ink == ui::scale::kAmber700 ? ink : ui::scale::kSlate600}, c,
                                  ui::form::Fit::Elide));
    cc->addWidget(ui::form::label(value, {14, 800, ink}, c, ui::form::Fit::Elide));
    return c;
  };
  cells->addWidget(cell(QStringLiteral("🧾 จำนวนบิล"), formatNumber(f.bills) + QStringLiteral(" บิล"),
                        ui::colors::kSlate900),
                   1);
  cells->addWidget(
      cell(QStringLiteral("🍲 รวมอาหาร"), formatNumber(items) + QStringLiteral(" จาน"), ui::colors::kSlate900), 1);
  cells->addWidget(cell(QStringLiteral("📦 จานต่อบิล"), perBill + QStringLiteral(" จาน"), ui::scale::kAmber700), 1);
  col->addWidget(strip);
  // Sales of 2000 over 50 dishes give 40 a dish. Without dishes the amount is 0 instead of a
  // division by zero.
  auto* amber = ui::form::label(QStringLiteral("📊 เฉลี่ยราคาต่อจาน: ") +
                                    money(items >= 1 ? f.totalSales / double(items) : 0.0) + QStringLiteral(" / จาน"),
                                {12, 700, ui::scale::kAmber700}, body, ui::form::Fit::Elide);
  col->addWidget(amber);
  col->addStretch(1);
  col->addWidget(tipLine(QStringLiteral("💡 ลูกค้ามียอดใช้จ่ายเฉลี่ย ") + money(f.averagePerBill) +
                         QStringLiteral(" ต่อบิล และสั่งอาหารเฉลี่ย ") + perBill + QStringLiteral(" จาน/บิล")));
  return buildCardShell(QStringLiteral("เฉลี่ยต่อบิล"), body, QStringLiteral("🧾"), ui::scale::kAmber500, margin,
                        QStringLiteral("ยอดขายเฉลี่ยต่อบิล (") + state_->formatDateShort() + QStringLiteral(")"));
}

namespace {

// The body of a two-way card (counter against tables, cash against
// transfer): the ring with the leader's share, the legend and the total,
// the two figure tiles, and the tip.
struct RatioBody {
  // A reference, not a copy: the struct is made as a temporary in the call to ratioBody() and must
  // not be kept beyond it.
  const TwoWaySplit& split;
  // Both callers fill the fields by position. A field moved here has to be moved in their lists
  // too, as two neighbouring strings would swap without a compile error.
  QRgb first, second;
  QString firstPct, secondPct;
  bool firstLeads;
  QString firstWord, secondWord;  // under the ring's figure
  const char* ringName;
  QString firstLegend, secondLegend;
  QString total;
  const char* totalName;  // may be null
  // Handed over without a parent. ratioBody() puts both tiles into one row, which then owns them.
  QWidget* firstTile;
  QWidget* secondTile;
  QString tip;
};

QWidget* ratioBody(const RatioBody& b) {
  auto* col = ui::column({}, 8);
  auto* body = ui::hold(new QWidget, col);
  auto* top = new QHBoxLayout;
  CircularRatioPainter ring{b.split.firstShare,
                            b.split.secondShare,
                            QColor::fromRgba(b.first),
                            QColor::fromRgba(b.second),
                            QColor::fromRgba(ui::colors::kSlate100),
                            9};
  // The middle of the ring has room for one figure, so it shows the percentage of the leading side
  // with that side's word under it. The ring itself is given both shares, whichever side leads.
  auto* r = new RatioRing(ring, (b.firstLeads ? b.firstPct : b.secondPct) + QStringLiteral("%"),
                          b.firstLeads ? b.firstWord : b.secondWord, body);
  r->setObjectName(QLatin1String(b.ringName));
  top->addWidget(r);
  auto* legend = new QVBoxLayout;
  legend->addWidget(legendRow(b.first, b.firstLegend, b.firstPct + QStringLiteral("%")));
  legend->addWidget(legendRow(b.second, b.secondLegend, b.secondPct + QStringLiteral("%")));
  auto* total = ui::form::label(b.total, {11, 500, ui::colors::kSlate500}, body, ui::form::Fit::Elide);
  // The dining card passes null here, and its total then keeps no name.
  if (b.totalName) total->setObjectName(QLatin1String(b.totalName));
  legend->addWidget(total);
  top->addLayout(legend, 1);
  col->addLayout(top);
  col->addWidget(twoCells(b.firstTile, b.secondTile));
  col->addStretch(1);
  col->addWidget(tipLine(b.tip));
  return body;
}

}  // namespace

QWidget* DashboardScreen::buildDiningRatioCard(QMargins margin, const TwoWaySplit& s) {
  // Written as "the second is not greater" so that a tie counts for the counter. That includes two
  // zeros in a period without sales.
  const bool walkInLeads = !(s.secondSales > s.firstSales);
  // The percentages are turned into text once and used for the ring, the legend, the tiles and the
  // tip, so rounding cannot make these differ.
  const QString walkPct = wholePercent(s.firstShare), dinePct = wholePercent(s.secondShare);
  QWidget* body = ratioBody(
      {s, ui::scale::kBlue500, ui::scale::kViolet500, walkPct, dinePct, walkInLeads, QStringLiteral("หน้าร้าน"),
       QStringLiteral("นั่งโต๊ะ"), "dining-ring", QStringLiteral("หน้าร้าน (Walk-in)"), QStringLiteral("เปิดโต๊ะ (Dine-in)"),
       QStringLiteral("รวมเปิดบิล ") + formatNumber(s.firstBills + s.secondBills) + QStringLiteral(" บิล"), nullptr,
       figureTile(QStringLiteral("🏪"), QStringLiteral("หน้าร้าน"), money(s.firstSales),
                  QString::number(s.firstBills) + QStringLiteral(" บิล (") + walkPct + QStringLiteral("%)"),
                  ui::scale::kBlue700, ui::scale::kBlue50, QStringLiteral("walkin-tile")),
       figureTile(QStringLiteral("🪑"), QStringLiteral("โต๊ะอาหาร"), money(s.secondSales),
                  QString::number(s.secondBills) + QStringLiteral(" บิล (") + dinePct + QStringLiteral("%)"),
                  ui::scale::kViolet500, ui::scale::kViolet50, QStringLiteral("dinein-tile")),
       walkInLeads
           ? QStringLiteral("💡 ยอดขายส่วนใหญ่มาจากหน้าร้าน คิดเป็น ") + walkPct + QStringLiteral("% ของยอดรวม")
           : QStringLiteral("💡 ยอดขายส่วนใหญ่มาจากการนั่งทานที่โต๊ะ คิดเป็น ") + dinePct + QStringLiteral("% ของยอดรวม")});
  return buildCardShell(QStringLiteral("หน้าร้าน vs โต๊ะ"), body, QStringLiteral("🏪"), ui::scale::kBlue500, margin,
                        QStringLiteral("สัดส่วนยอดขาย หน้าร้าน vs โต๊ะ"));
}

QWidget* DashboardScreen::buildPaymentRatioCard(QMargins margin, const TwoWaySplit& s) {
  // A tie goes to cash. The ring's leader is chosen by the shares, while the tip further down
  // compares the amounts; there too a tie goes to cash.
  const bool cashLeads = !(s.firstShare < s.secondShare);
  const QString cashPct = wholePercent(s.firstShare), transferPct = wholePercent(s.secondShare);
  QWidget* body = ratioBody(
      {s, ui::scale::kEmerald500, ui::scale::kSky500, cashPct, transferPct, cashLeads, QStringLiteral("เงินสด"),
       QStringLiteral("พร้อมเพย์"), "payment-ring", QStringLiteral("เงินสด (Cash)"), QStringLiteral("สแกน/พร้อมเพย์"),
       QStringLiteral("รวมชำระเงิน ") + money(s.firstSales + s.secondSales), "payment-total",
       figureTile(QStringLiteral("💵"), QStringLiteral("เงินสด"), money(s.firstSales),
                  QString::number(s.firstBills) + QStringLiteral(" บิล"), ui::scale::kEmerald600, ui::scale::kEmerald50,
                  QStringLiteral("cash-tile")),
       figureTile(QStringLiteral("📱"), QStringLiteral("สแกนจ่าย"), money(s.secondSales),
                  QString::number(s.secondBills) + QStringLiteral(" บิล"), ui::scale::kSky500, ui::scale::kSky50,
                  QStringLiteral("transfer-tile")),
       s.firstSales >= s.secondSales
           ? QStringLiteral("💡 ลูกค้าชำระด้วยเงินสดเป็นหลัก คิดเป็น ") + cashPct + QStringLiteral("% ของยอดขาย")
           : QStringLiteral("💡 ลูกค้าชำระด้วยการสแกนจ่ายเป็นหลัก คิดเป็น ") + transferPct + QStringLiteral("% ของยอดขาย")});
  return buildCardShell(QStringLiteral("เงินสด vs พร้อมเพย์"), body, QStringLiteral("📊"), ui::scale::kViolet500, margin,
                        QStringLiteral("สัดส่วนช่องทางชำระเงิน"));
}

QWidget* DashboardScreen::buildVatBreakdownCard(QMargins margin, const SummaryFigures& f) {
  const VatSplit v = vatSplit(f);
  // Three views in two flags: bills with and without VAT side by side, all bills with VAT, and,
  // when both flags are false, no VAT. The texts, tiles, bar, link and badge below choose by these
  // same flags, so a new view has to be added to each of them.
  const bool split = v.view == VatSplit::View::Split, allVat = v.view == VatSplit::View::AllVat;
  auto* col = ui::column({}, 6);
  auto* body = ui::hold(new QWidget, col);
  auto* head = new QHBoxLayout;
  head->addWidget(ui::form::label(money(f.totalSales), {24, 800, ui::colors::kBrandGreenDark}, body));
  head->addWidget(
      ui::form::pill(QStringLiteral("รวมสุทธิ"), ui::colors::kBrandGreenDark, ui::colors::kBrandGreenPale, body));
  head->addStretch(1);
  col->addLayout(head);
  const QString bills = formatNumber(f.bills);
  col->addWidget(ui::form::label(
      split ? QStringLiteral("คิด VAT ") + money(v.vatBearing) + QStringLiteral(" • ไม่คิด VAT ") + money(v.nonVat)
      : allVat ? QStringLiteral("ทุกบิลคิดภาษี 7% รวมใน (") + bills + QStringLiteral(" บิล)")
               : QStringLiteral("บิลบันทึกแบบไม่คิดภาษี (") + bills + QStringLiteral(" บิล)"),
      {12, 500, ui::colors::kSlate500}, body, ui::form::Fit::Elide));
  // The tiles are named by their place, not by their content, so vat-left and vat-right can be
  // found in all three views.
  QWidget* left = split ? figureTile(QStringLiteral("✅"), QStringLiteral("บิลคิด VAT (7%)"), money(v.vatBearing),
                                     QStringLiteral("ภาษี VAT ") + money(f.vat) + QStringLiteral(" (") +
                                         oneDecimal(v.vatBearingShare) + QStringLiteral("%)"),
                                     ui::scale::kAmber700, ui::scale::kAmber50, QStringLiteral("vat-left"))
                  : allVat ? figureTile(QStringLiteral("📦"), QStringLiteral("ก่อนภาษี (ฐานภาษี)"), money(f.preVat),
                                        oneDecimal(v.preVatShare) + QStringLiteral("% ของยอดรวมสุทธิ"),
                                        ui::scale::kSlate600, ui::scale::kSlate50, QStringLiteral("vat-left"))
                           : figureTile(QStringLiteral("📦"), QStringLiteral("ยอดขายไม่คิดภาษี"), money(f.totalSales),
                                        QStringLiteral("100.0% ของยอดขายรวม"), ui::scale::kSlate600,
                                        ui::scale::kSlate50, QStringLiteral("vat-left"));
  // The fixed text of the second view follows from the rate: VAT of 7 on a base of 100 is 7 of 107
  // in the total, about 6.5 percent. A different rate would need a different text here.
  QWidget* right = split ? figureTile(QStringLiteral("➖"), QStringLiteral("บิลไม่คิด VAT"), money(v.nonVat),
                                      QStringLiteral("ภาษี ฿0.00 (") + oneDecimal(v.nonVatShare) + QStringLiteral("%)"),
                                      ui::scale::kEmerald600, ui::scale::kEmerald50, QStringLiteral("vat-right"))
                   : allVat ? figureTile(QStringLiteral("%"), QStringLiteral("ภาษี VAT สะสม"), money(f.vat),
                                         QStringLiteral("7% ของก่อนภาษี (6.5% ยอดรวม)"), ui::scale::kAmber700,
                                         ui::scale::kAmber50, QStringLiteral("vat-right"))
                            : figureTile(QStringLiteral("ℹ️"), QStringLiteral("ภาษี (VAT 0%)"), money(f.vat),
                                         QStringLiteral("ไม่มีการเรียกเก็บภาษี"), ui::scale::kSlate600,
                                         ui::colors::kSlate100, QStringLiteral("vat-right"));
  col->addWidget(twoCells(left, right));
  QList<std::pair<int, QRgb>> parts;
  if (split) {
    // In the split view the bar divides the sales by kind of bill; in the other two it divides
    // them into the amount before tax and the tax.
    parts = {{barWeight(v.vatBearingShare), ui::scale::kAmber500}, {barWeight(v.nonVatShare), ui::scale::kEmerald500}};
  } else {
    parts = {{barWeight(v.preVatShare), ui::scale::kBlue500}};
    // Without VAT the bar keeps its one part, so no empty piece stands at its end.
    if (v.vatOn) parts.append({barWeight(v.vatShare), ui::scale::kAmber500});
  }
  col->addWidget(ui::form::splitBar(parts, 7, body));
  col->addWidget(endsApart(
      ui::form::label(split ? QStringLiteral("• บิลคิด VAT: ") + oneDecimal(v.vatBearingShare) + QStringLiteral("%")
                            : QStringLiteral("• ยอดขายก่อนภาษี: ") + oneDecimal(v.preVatShare) + QStringLiteral("%"),
                      {11, 600, ui::scale::kBlue700}),
      split ? ui::form::label(QStringLiteral("• ไม่คิด VAT: ") + oneDecimal(v.nonVatShare) + QStringLiteral("%"),
                              {11, 600, ui::scale::kEmerald600})
      : allVat ? ui::form::label(QStringLiteral("• ภาษีจริงในบิล: ") + oneDecimal(v.vatShare) + QStringLiteral("%"),
                                 {11, 600, ui::scale::kAmber700})
               : ui::form::label(QStringLiteral("• ไม่คิดภาษี: 0.0%"), {11, 600, ui::scale::kSlate400})));
  col->addStretch(1);
  const QString linkText =
      split ? QStringLiteral("💡 กดดูแจกแจง 2 ข้าง: คิด VAT ") + money(v.vatBearing) + QStringLiteral(" + ไม่คิด VAT ") +
                  money(v.nonVat)
      : allVat
          ? QStringLiteral("💡 ดึงยอดจริง: ฐานภาษี ") + money(f.preVat) + QStringLiteral(" + VAT ") + money(f.vat) +
                QStringLiteral(" = ") + money(f.totalSales)
          : QStringLiteral(
                "ℹ️ ดึงยอดจริง: บิลทั้งหมดบันทึกแบบไม่คิดภาษี (VAT 0%) "
                "ตามการตั้งค่าร้าน");
  // f is a reference that need not outlive this call, while the link and the badge can be tapped
  // much later. The dialog therefore gets copies of the figures the card shows.
  const qint64 billCount = f.bills;
  const double total = f.totalSales, vat = f.vat;
  const auto openDialog = [this, billCount, total, vat] { showVatExplanationDialog(billCount, total, vat); };
  auto* link = ui::form::tappable(tipLine(linkText + QStringLiteral("  ℹ️")), openDialog, body);
  link->setObjectName(QStringLiteral("vat-link"));
  col->addWidget(link);
  return buildCardShell(split    ? QStringLiteral("แยก 2 ยอด")
                        : allVat ? QStringLiteral("VAT 7% รวมใน")
                                 : QStringLiteral("ยังไม่เปิด VAT"),
                        body, QStringLiteral("🧾"), ui::scale::kSky500, margin,
                        QStringLiteral("ภาษีและยอดสุทธิ (VAT Breakdown)"), openDialog);
}

QWidget* DashboardScreen::buildCancellationCard(QMargins margin, const CancellationFigures& c, double totalSales) {
  Q_UNUSED(totalSales);
  // Decides for the whole card whether anything on it can be tapped. When false, the tiles stay
  // plain, the link at the bottom is left out and the badge is a pill.
  const bool history = canOpenReceiptHistory();
  auto* col = ui::column({}, 6);
  auto* body = ui::hold(new QWidget, col);
  auto* head = new QHBoxLayout;
  auto* total = ui::form::label(money(c.total), {24, 800, c.any ? ui::scale::kRose500 : ui::colors::kBrandGreen}, body);
  total->setObjectName(QStringLiteral("cancel-total"));
  head->addWidget(total);
  head->addWidget(
      c.any ? ui::form::pill(QStringLiteral("ยอดสูญเสียรวม"), ui::scale::kRose500, ui::scale::kRose50, body)
            : ui::form::pill(QStringLiteral("สมบูรณ์ 100%"), ui::colors::kBrandGreen, ui::colors::kBrandGreenPale, body));
  head->addStretch(1);
  col->addLayout(head);
  // The count texts are filled in first and the percentage is joined on afterwards, so its percent
  // sign never passes through arg().
  col->addWidget(
      ui::form::label(c.any ? QStringLiteral("ยกเลิกทั้งบิล %1 บิล • บางรายการ %2 จาน (").arg(c.bills).arg(c.items) +
                                  oneDecimal(c.lossPercent) + QStringLiteral("% ของยอดรวม)")
                            : QStringLiteral("ยอดขายสำเร็จทุกบิล ไม่พบรายการหรือบิลที่ถูกยกเลิกในช่วงเวลานี้"),
                      {12, 500, ui::colors::kSlate500}, body, ui::form::Fit::Elide));
  // Each tile is coloured by its own count. With no bill but 3 dishes cancelled, this tile stays
  // grey while the one for dishes turns amber.
  QWidget* billsTile =
      figureTile(QStringLiteral("🧾"), QStringLiteral("ยกเลิกทั้งบิล"), money(c.billsAmount),
                 QString::number(c.bills) + QStringLiteral(" บิล"),
                 c.any && c.bills >= 1 ? ui::scale::kRose500 : ui::scale::kSlate600,
                 c.any && c.bills >= 1 ? ui::scale::kRose50 : ui::scale::kSlate50, QStringLiteral("cancel-bills"));
  QWidget* itemsTile =
      figureTile(QStringLiteral("➖"), QStringLiteral("ยกเลิกบางรายการ"), money(c.itemsAmount),
                 QString::number(c.items) + QStringLiteral(" จาน/ชิ้น"),
                 c.any && c.items >= 1 ? ui::scale::kAmber700 : ui::scale::kSlate600,
                 c.any && c.items >= 1 ? ui::scale::kAmber50 : ui::scale::kSlate50, QStringLiteral("cancel-items"));
  // tappable() returns the widget to use in place of the tile, so the pointers are replaced before
  // the row is built from them. The two open the history differently: whole bills with
  // "cancelled", single dishes with "all".
  if (history) {
    billsTile = ui::form::tappable(billsTile, [this] { navigateToReceiptHistory(QStringLiteral("cancelled")); });
    itemsTile = ui::form::tappable(itemsTile, [this] { navigateToReceiptHistory(QStringLiteral("all")); });
  }
  col->addWidget(twoCells(billsTile, itemsTile));
  QList<std::pair<int, QRgb>> parts{{barWeight(c.keptPercent), ui::colors::kBrandGreen}};
  // The part for the loss follows its own flag, not c.any, so the bar can lack it while the texts
  // speak of cancellations.
  if (c.showLossPart) parts.append({barWeight(c.lossPercent), ui::scale::kRose500});
  col->addWidget(ui::form::splitBar(parts, 7, body));
  col->addWidget(endsApart(
      ui::form::label(QStringLiteral("• ปิดการขายสำเร็จ: ") + oneDecimal(c.keptPercent) + QStringLiteral("%"),
                      {11, 600, ui::colors::kBrandGreen}),
      c.any ? ui::form::label(QStringLiteral("• ยอดสูญเสีย: ") + oneDecimal(c.lossPercent) + QStringLiteral("%"),
                              {11, 600, ui::scale::kRose500})
            : ui::form::label(QStringLiteral("• ไม่มียกเลิก: 0.0%"), {11, 600, ui::scale::kSlate400})));
  col->addStretch(1);
  if (history) {
    auto* link = ui::form::tappable(
        tipLine(c.any ? QStringLiteral("🔍 กดเพื่อตรวจสอบรายการบิลที่ถูกยกเลิกทั้งหมดในประวัติบิล  ›")
                      : QStringLiteral("✅ ยอดขายเสถียร 100% — ทุกบิลปิดการขายและพิมพ์ใบเสร็จสมบูรณ์  ›")),
        [this] { navigateToReceiptHistory(QStringLiteral("cancelled")); }, body);
    link->setObjectName(QStringLiteral("cancel-history-link"));
    col->addWidget(link);
  }
  // Stays empty without access to the history, which makes buildCardShell() draw a plain badge.
  std::function<void()> badgeTap;
  if (history) badgeTap = [this] { navigateToReceiptHistory(QStringLiteral("cancelled")); };
  // The badge adds bills and dishes together: 2 cancelled bills and 3 cancelled dishes give 5.
  return buildCardShell(c.any ? QStringLiteral("%1 รายการ").arg(c.bills + c.items) : QStringLiteral("ไม่มีบิลยกเลิก"), body,
                        c.any ? QStringLiteral("🛒") : QStringLiteral("✅"),
                        c.any ? ui::scale::kRose500 : ui::colors::kBrandGreen, margin,
                        QStringLiteral("สรุปการยกเลิก (Void & Cancellations)"), badgeTap);
}

// Makes its own split from the values handed over. The amount before tax is the total less the
// VAT, so 1070 with 70 of VAT gives 1000; the sales that bear VAT are read from the state when the
// dialog is opened, not when the card was built.
void DashboardScreen::showVatExplanationDialog(qint64 bills, double totalSales, double vat) {
  // The figures as they are now; the dialog does not follow later reloads.
  const VatSplit v = vatSplit(totalSales, vat, totalSales - vat, bills, state_->figures().vatBearing);
  const QString billText = formatNumber(bills);
  // Captures by value: the builder is handed on to a coroutine and must not depend on this
  // function's locals still being there when it runs.
  const auto builder = [=]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("vat-dialog"));
    // The content scrolls inside the box, so the button at its end can be reached in a low window
    // too.
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setSpacing(10);
    ui::form::HeaderLook look;
    look.title = {16, 800, ui::colors::kSlate900};
    look.subtitle = {12, 400, ui::colors::kSlate500};
    look.titleFit = look.subtitleFit = ui::form::Fit::Natural;
    look.textSpacing = -1;
    look.alignMarkTop = false;
    look.alignEndTop = false;
    look.closeSize = -1;
    look.closeGround = 0;
    look.closeInk = ui::scale::kSlate600;
    const ui::form::Header head = ui::form::header(
        inner, ui::form::widgetMark(ui::form::emojiTile(QStringLiteral("🧾"), ui::scale::kSky500, 36, inner, 8)),
        QStringLiteral("รายละเอียดภาษีและยอดขาย"),
        QStringLiteral("แจกแจงตามประวัติใบเสร็จจริง (") + billText + QStringLiteral(" บิล)"), look,
        QStringLiteral("vat-dialog-close"));
    // The modal is ended through box, the root widget the builder returns. The button at the
    // bottom does the same, so both ways of closing have one effect.
    QObject::connect(head.close, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
    col->addLayout(head.layout);
    col->addWidget(endsApart(
        ui::form::label(QStringLiteral("ยอดขายรวมสุทธิทั้งหมด\nรวมจากทุกบิลที่ชำระ (") + billText + QStringLiteral(" บิล)"),
                        {12, 600, ui::colors::kSlate800}),
        ui::form::label(money(totalSales), {18, 800, ui::colors::kSlate900})));
    // Called only while the builder runs, so its captures by reference hold. The box it returns
    // has no parent until twoCells() takes it over.
    const auto sideBox = [&](const QString& icon, const QString& heading, const QString& caption, const QString& amount,
                             const QString& share, const QString& row1, const QString& val1, const QString& row2,
                             const QString& val2, QRgb ink, QRgb ground) {
      QWidget* w = ui::form::panel(QStringLiteral("vat-side"), ground, 0, 12);
      auto* c = new QVBoxLayout(w);
      c->addWidget(ui::form::label(icon + QStringLiteral(" ") + heading, {12, 700, ink}, w));
      c->addWidget(ui::form::label(caption, {11, 400, ui::scale::kSlate600}, w));
      c->addWidget(ui::form::label(amount, {16, 800, ui::colors::kSlate900}, w));
      c->addWidget(ui::form::label(share + QStringLiteral("% ของยอดรวม"), {11, 400, ui::scale::kSlate600}, w));
      c->addWidget(ui::form::divider(ui::colors::kSlate100, w));
      c->addWidget(endsApart(ui::form::label(row1, {11, 400, ink}), ui::form::label(val1, {11, 400, ink})));
      c->addWidget(endsApart(ui::form::label(row2, {11, 700, ink}), ui::form::label(val2, {11, 700, ink})));
      return w;
    };
    // Unlike the card, the dialog shows both sides in every case. A side without sales of its kind
    // is drawn in grey, and the tax on the right is a fixed zero because bills without VAT carry
    // none.
    col->addWidget(
        twoCells(sideBox(v.vatOn ? QStringLiteral("✅") : QStringLiteral("ℹ️"), QStringLiteral("บิลคิด VAT (7%)"),
                         QStringLiteral("ยอดขายที่คิด VAT"), money(v.vatBearing), oneDecimal(v.vatBearingShare),
                         QStringLiteral("ก่อนภาษี:"), money(v.preVatOfVatBearing), QStringLiteral("ภาษี VAT 7%:"),
                         money(vat), v.vatOn ? ui::scale::kAmber700 : ui::scale::kSlate600,
                         v.vatOn ? ui::scale::kAmber50 : ui::scale::kSlate50),
                 sideBox(v.nonVat > 0 ? QStringLiteral("➖") : QStringLiteral("⚪"), QStringLiteral("บิลไม่คิด VAT"),
                         QStringLiteral("ยอดขายไม่คิด VAT"), money(v.nonVat), oneDecimal(v.nonVatShare),
                         QStringLiteral("มูลค่าสินค้า:"), money(v.nonVat), QStringLiteral("ภาษี VAT:"),
                         QStringLiteral("฿0.00"), v.nonVat > 0 ? ui::scale::kEmerald600 : ui::scale::kSlate600,
                         v.nonVat > 0 ? ui::scale::kEmerald50 : ui::scale::kSlate50)));
    auto* sum = ui::form::label(QStringLiteral("✔ ยอดคิด VAT ") + money(v.vatBearing) + QStringLiteral(" + ไม่คิด VAT ") +
                                    money(v.nonVat) + QStringLiteral(" = รวม ") + money(totalSales) +
                                    QStringLiteral("\nรวมภาษี VAT ที่ต้องนำส่งสรรพากร = ") + money(vat),
                                {12, 600, ui::colors::kBrandGreenDark});
    // The text holds three amounts and grows with them; wrapping keeps it from forcing the dialog
    // wider.
    sum->setWordWrap(true);
    // setStyleSheet() replaces the whole sheet, so the ground is appended to what the label
    // already has. Setting it alone would drop any style given before.
    sum->setStyleSheet(
        sum->styleSheet() +
        QStringLiteral("background: %1; border-radius: 10px; padding: 8px;").arg(ui::css(ui::colors::kBrandGreenPale)));
    col->addWidget(sum);
    // The figures in the text follow from 7 percent: 100 / 1.07 is 93.46, which leaves 6.54 of
    // VAT, and 100 * 1.07 is 107. They are fixed words, not worked out from the shop's settings.
    auto* info = ui::form::label(
        QStringLiteral("ℹ️ 3 รูปแบบภาษีที่ระบบ ZarvoPOS รองรับ\n"
                       "1. ราคารวม VAT (Included): ราคาเมนูรวมภาษีในตัวแล้ว (เช่น 100 บาท = ฐานสินค้า 93.46 + VAT 6.54)\n"
                       "2. ราคาแวตแยกสินค้า (Excluded): ราคาเมนูยังไม่รวมภาษี ระบบบวก VAT เพิ่มตอนคิดเงิน (เช่น 100 + "
                       "VAT 7% = 107 บาท)\n"
                       "3. ไม่คิด VAT (Non-VAT): สำหรับร้านหรือบิลที่ยังไม่เปิดภาษี บันทึกภาษีเป็น 0 บาท\n\n"
                       "💡 ระบบจะบันทึกสถานะตามจริงแยกรายใบเสร็จ ณ เวลาที่ขาย ทำให้ประวัติบิลในอดีตไม่ถูกคำนวณภาษีย้อนหลัง"),
        {11, 400, ui::scale::kSlate600});
    info->setWordWrap(true);
    col->addWidget(info);
    auto* ok = new QPushButton(QStringLiteral("เข้าใจแล้ว"), inner);
    ok->setObjectName(QStringLiteral("vat-dialog-ok"));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                                     "padding: 10px; font-weight: 700; }")
                          .arg(ui::css(ui::colors::kSlate900)));
    QObject::connect(ok, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
    col->addWidget(ok);
    scroll->setWidget(inner);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scroll);
    // A scroll area does not ask for the height of its content, so without this minimum the box
    // could open much lower than its texts.
    box->setMinimumHeight(520);
    return box;
  };
  // The lambda captures nothing and takes the screen and the builder as parameters. Parameters are
  // copied into the coroutine's frame and live as long as it does, while captures would go with
  // the lambda object at the end of this statement. The QPointer turns null if the screen is
  // deleted.
  startDetached([](QPointer<DashboardScreen> self, std::function<QWidget*()> b) -> QCoro::Task<> {
    if (!self) co_return;
    auto showing = ui::showResponsiveModal(self, b, 460);
    co_await std::move(showing);
  }(QPointer<DashboardScreen>(this), builder));
}

}  // namespace qv::dashboard
