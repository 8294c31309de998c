/*
 * Lets the user pick a table from a grid filtered by zone and, where asked, an action for it from
 * a second menu. TableSelectorModal::show() opens a card in dialog or sheet form, feeds published
 * snapshots to the grid in it, and returns the pick that the tap callbacks stored. The grid asks
 * its state which tabs and tables to show and keeps chips by zone and cards by table, so they
 * survive rebuilds and drags. After a drag it saves the new order. Dot, cards, chips and scroll
 * bar paint from cached pictures, which must be dropped when something they draw changes.
 */
#include "tables/widgets/table_selector_modal.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "tables/widgets/tables_palette.h"
#include "ui/painted_cache.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::tables {

namespace pal = tables_palette;

// ------------------------------------------------------------------ dot

BlinkingGreenDot::BlinkingGreenDot(QWidget* parent)
    : QWidget(parent), pulse_(new ui::Tween(kPulseMs, QEasingCurve::InOutQuad, this)) {
  setObjectName(QStringLiteral("blinking_green_dot"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The dot, its glow (blur 4, spread 1) and room for the largest scale.
  setFixedSize(16, 16);
  connect(pulse_, &ui::Tween::valueChanged, this, [this] { update(); });
  // Forward and back without end: a full pulse is twice the time.
  connect(pulse_, &ui::Tween::finished, this, [this] {
    // A hidden dot does not start the next half, which ends the chain; showEvent() begins it
    // again.
    if (!isVisible()) return;
    if (pulse_->progress() >= 1)
      pulse_->reverse();
    else
      pulse_->forward();
  });
}

// Follows the pulse from 0.25 to 1, so the dot never fades out completely; halfway, at 0.5, it is
// 0.625.
double BlinkingGreenDot::opacity() const { return 0.25 + 0.75 * pulse_->value(); }
// Runs from 0.85 to 1.15 and passes its natural size at the middle of the pulse.
double BlinkingGreenDot::scale() const { return 0.85 + 0.30 * pulse_->value(); }
bool BlinkingGreenDot::isPulsing() const { return pulse_->isRunning(); }

// Starts from the faint end each time, whatever point the pulse had reached when the dot was
// hidden.
void BlinkingGreenDot::showEvent(QShowEvent*) {
  pulse_->setProgress(0);
  pulse_->forward();
}

// Most cards keep their dot hidden when their table is free; a stopped pulse costs them no timer
// and no repaint.
void BlinkingGreenDot::hideEvent(QHideEvent*) { pulse_->stop(); }

void BlinkingGreenDot::paintEvent(QPaintEvent*) {
  // The cached frame is drawn again when the pulse has moved since the last paint. A repaint for
  // another reason, such as a card redrawn beneath, reuses it.
  const double v = pulse_->value();
  const bool stale = frameValue_ != v;
  frameValue_ = v;
  ui::paintThroughCache(*this, frame_, stale, [this](QPainter& p) { paintDot(p); });
}

void BlinkingGreenDot::paintDot(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // With the origin at the centre, the scale grows the dot and its glow evenly to all sides.
  const QPointF c = QRectF(rect()).center();
  p.translate(c);
  p.scale(scale(), scale());
  const double r = kDiameter / 2;
  QRadialGradient glow(QPointF(0, 0), r + 5);
  glow.setColorAt(0, ui::withAlpha(ui::scale::kEmerald500, opacity() / 2));
  glow.setColorAt(1, ui::withAlpha(ui::scale::kEmerald500, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(0, 0), r + 5, r + 5);
  p.setBrush(ui::withAlpha(ui::scale::kEmerald500, opacity()));
  p.drawEllipse(QPointF(0, 0), r, r);
}

// ------------------------------------------------------------------ card

TableCard::TableCard(QWidget* parent) : QWidget(parent), dot_(new BlinkingGreenDot(this)) {
  setObjectName(QStringLiteral("table_card"));
  setCursor(Qt::PointingHandCursor);
  // Stays hidden until setParams() learns that the table has an order.
  dot_->hide();
}

// Takes a table's record and redraws when something visible changed: id, label, zone, order state,
// gap or form. The record is stored in either case, because a tap hands on the whole of it,
// including fields the card does not draw.
void TableCard::setParams(Params p) {
  // Snapshots come often and most cards stay as they were: then only the
  // record is taken.
  const auto textOf = [&p](const QString& key) {
    const auto at = p.table.constFind(key);
    return at == p.table.constEnd() || read::absent(*at) ? QString() : read::text(*at);
  };
  const QString id = textOf(QStringLiteral("id"));
  QString label = textOf(QStringLiteral("label"));
  if (label.isEmpty()) label = QStringLiteral("-");
  QString zone = TableSelectorGridContentState::zoneOf(p.table);
  // An empty stored record means that the card has not been filled yet, so the first call goes
  // through even if the new values match the defaults.
  const bool same = !params_.table.isEmpty() && p.hasOrder == params_.hasOrder && p.gap == params_.gap &&
                    p.isDialog == params_.isDialog && id == id_ && label == label_ && zone == zone_;
  params_ = std::move(p);
  if (same) return;
  id_ = id;
  label_ = std::move(label);
  zone_ = std::move(zone);
  setObjectName(QStringLiteral("modal_table_target_") + id);
  setAccessibleName(TableSelectorGridContentState::accessibleName(params_.table, params_.hasOrder));
  // The lifted card's place is drawn empty, so its dot has to go as well: it is a child widget and
  // would show regardless of paintEvent().
  dot_->setVisible(params_.hasOrder && !params_.gap);
  placeDot();
  cache_ = QPixmap();
  update();
}

// The box around tile, gap and badge, centred in the cell. Its natural height is 54 + 6 + 20 = 80
// in a dialog and 70 in a sheet, and one factor of at most 1 shrinks it. A dialog cell of 100 by
// 68 gives min(100 / 54, 60 / 80) = 0.75, so the box is 63 by 60 at (18.5, 4).
QRectF TableCard::contentBox() const {
  const double tile = params_.isDialog ? 54 : 44;
  const double badgeH = 20, gap = 6;
  const double h = tile + gap + badgeH;
  // Scaled down to fit the cell.
  const double s = std::min(1.0, std::min(width() / std::max(tile, 1.0), (height() - 8) / h));
  const double w = (params_.isDialog ? 68 : 56) + 16;
  return QRectF((width() - w * s) / 2, (height() - h * s) / 2, w * s, h * s);
}

// Gets the scale back from the box height, 60 / 80 = 0.75 in that example, which makes the badge
// the lowest 15 px of the box. The 26 is gap plus badge and has to match the measures in
// contentBox().
QRectF TableCard::badgeBox() const {
  const QRectF box = contentBox();
  const double s = box.height() / ((params_.isDialog ? 54 : 44) + 26);
  return QRectF(box.left(), box.bottom() - 20 * s, box.width(), 20 * s);
}

// Puts the dot at the left end of the badge, where a free table has its zone icon. It depends on
// size and form, so both resizeEvent() and setParams() call it.
void TableCard::placeDot() {
  const QRectF b = badgeBox();
  dot_->move(int(b.left() + 4), int(b.center().y() - dot_->height() / 2.0));
}

void TableCard::resizeEvent(QResizeEvent*) {
  cache_ = QPixmap();
  placeDot();
}

// Accepts the press so that the matching release comes to this card. Just the left button arms a
// tap.
void TableCard::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  update();
  e->accept();
}

// Counts as a tap when the left button went down on this card and came up inside it; sliding off
// before letting go cancels. The pressed look is cleared before the callback runs, as that may
// open a dialog.
void TableCard::mouseReleaseEvent(QMouseEvent* e) {
  const bool tap = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  update();
  if (tap && onTap_) onTap_();
}

void TableCard::paintEvent(QPaintEvent*) {
  // Leaves the cell blank while its card is being dragged.
  if (params_.gap) return;
  // Drawn once into a picture of its own and copied on later repaints: a
  // snapshot or a drag step repaints every card of the grid.
  const bool stale = cachePressed_ != pressed_;
  // The pressed look is part of the picture, so the state it was drawn in is remembered. Other
  // changes empty cache_ directly in setParams() and resizeEvent().
  cachePressed_ = pressed_;
  ui::paintThroughCache(*this, cache_, stale, [this](QPainter& p) { paintCard(p); });
}

// Paints frame, tile, label and badge from the current params. Whatever is drawn here has to be
// covered by the comparison in setParams(), or a change to it would keep showing the old picture.
void TableCard::paintCard(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const bool busy = params_.hasOrder;
  const QRgb tileColour = busy ? ui::scale::kSlate600 : ui::colors::kSlate900;
  // Pressed in like a bouncing card, tinted with the tile's colour.
  const double s = pressed_ ? 0.94 : 1.0;
  // Moving the origin to the centre and back makes the card shrink towards its middle and not
  // towards the top left corner.
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(s, s);
  p.translate(-width() / 2.0, -height() / 2.0);
  const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(ui::color(busy ? ui::scale::kSlate300 : ui::scale::kSlate200), busy ? 1.3 : 1));
  p.setBrush(ui::color(busy ? ui::colors::kSlate100 : pal::kOffWhite));
  p.drawRoundedRect(frame, 14, 14);
  if (pressed_) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(tileColour, 0.08));
    p.drawRoundedRect(frame, 14, 14);
  }
  const QRectF box = contentBox();
  // The factor contentBox() applied, so tile, corners and type shrink together with the box.
  const double k = box.height() / ((params_.isDialog ? 54 : 44) + 26);
  const double tile = (params_.isDialog ? 54 : 44) * k;
  const QRectF tileRect((width() - tile) / 2, box.top(), tile, tile);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(tileColour));
  p.drawRoundedRect(tileRect, 14 * k, 14 * k);
  // The label in heavy white type, one line, made smaller to fit.
  QFont f = ui::appFont((params_.isDialog ? 18 : 15) * k, QFont::Black, QStringLiteral("Kanit"));
  const QString label = labelText();
  QFontMetricsF fm(f);
  // Leaves 4 px free on both sides of the label. On a 54 px tile the room is 46, so a label 92 px
  // wide has its font size halved.
  const double room = tileRect.width() - 8;
  // The second test keeps a label of zero width from becoming the divisor.
  if (fm.horizontalAdvance(label) > room && fm.horizontalAdvance(label) > 0) {
    f.setPointSizeF(f.pointSizeF() * room / fm.horizontalAdvance(label));
  }
  p.setFont(f);
  p.setPen(ui::color(ui::scale::kWhite));
  p.drawText(tileRect, Qt::AlignCenter, label);
  // The zone badge.
  const QRectF badge = badgeBox();
  const bool general = zoneText() == kGeneralZone;
  QRgb ground = busy || general ? ui::colors::kSlate100 : ui::scale::kBlue50;
  // The order state decides first, then the zone: a table with an order looks the same in each
  // zone, and a free one is grey in the general zone and blue in a named one.
  QRgb ink = busy ? ui::colors::kSlate900 : general ? ui::colors::kSlate500 : ui::colors::kInfo;
  p.setBrush(ui::color(ground));
  p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
  const double iconBox = 12 * k;
  QRectF icon(badge.left() + 5 * k, badge.center().y() - iconBox / 2, iconBox, iconBox);
  // With an order the icon is left out, because the blinking dot lies in that place. The text
  // keeps its offset in both cases.
  if (!busy) ui::paintGlyph(p, icon, general ? ui::Glyph::Store : ui::Glyph::Grid, ui::color(ink));
  QFont bf = ui::appFont(10 * std::max(k, 0.8), busy ? QFont::Bold : QFont::DemiBold);
  p.setFont(bf);
  p.setPen(ui::color(ink));
  const QRectF text = badge.adjusted(icon.width() + 8 * k, 0, -4 * k, 0);
  const double maxText = (params_.isDialog ? 68 : 56) * k;
  // The name is cut with an ellipsis at the smaller of its nominal width and the room left beside
  // the icon.
  const QString zone = QFontMetricsF(bf).elidedText(zoneText(), Qt::ElideRight, std::min(maxText, text.width()));
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, zone);
}

// ------------------------------------------------------------------ chip

ZoneChip::ZoneChip(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(38);
}

// Zone "A" with 3 tables reads "A (3)". The chip's picture is dropped and its size asked for again
// just as far as the change requires.
void ZoneChip::setZone(const QString& zone, int count, bool selected) {
  const QString label = zone + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
  // Every snapshot sets every chip: one that reads the same keeps its
  // place in the row and its picture.
  if (zone == zone_ && selected == selected_ && label == text()) return;
  // The chip for all zones has no icon, so changing to or from it alters the width even if the
  // text were equal. Selecting a chip does not, and spares the row a new layout.
  const bool resized = label != text() || (zone == kAllZones) != (zone_ == kAllZones);
  zone_ = zone;
  selected_ = selected;
  setText(label);
  setAccessibleName(label);
  cache_ = QPixmap();
  if (resized) updateGeometry();
  update();
}

// Measured in bold even for a chip that is not selected, so that selecting it does not shift its
// neighbours. A text of 60 px gives 60 + 28 + 20 = 108 with an icon and 88 without.
QSize ZoneChip::sizeHint() const {
  const QFont f = ui::appFont(13, QFont::Bold);
  const int icon = zone_ == kAllZones ? 0 : 20;
  return {int(QFontMetricsF(f).horizontalAdvance(text())) + 28 + icon, 38};
}

void ZoneChip::resizeEvent(QResizeEvent* e) {
  QAbstractButton::resizeEvent(e);
  cache_ = QPixmap();
}

void ZoneChip::paintEvent(QPaintEvent*) {
  // Drawn once into a picture of its own, as the cards are.
  ui::paintThroughCache(*this, cache_, false, [this](QPainter& p) { paintChip(p); });
}

void ZoneChip::paintChip(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // Takes 2.5 px off top and bottom, leaving a pill of 33 px in the 38 px row; the half pixels let
  // the 1 px outline fall on whole ones.
  const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
  p.setPen(selected_ ? Qt::NoPen : QPen(ui::color(ui::scale::kSlate200), 1));
  p.setBrush(ui::color(selected_ ? ui::colors::kSlate900 : ui::scale::kWhite));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QColor ink = ui::color(selected_ ? ui::scale::kWhite : ui::scale::kSlate600);
  double x = r.left() + 14;
  if (zone_ != kAllZones) {
    ui::paintGlyph(p, QRectF(x, r.center().y() - 7, 14, 14), zone_ == kGeneralZone ? ui::Glyph::Store : ui::Glyph::Grid,
                   ink);
    // 14 px of icon and a 6 px gap, the 20 that sizeHint() adds.
    x += 20;
  }
  p.setFont(ui::appFont(13, selected_ ? QFont::Bold : QFont::DemiBold));
  p.setPen(ink);
  p.drawText(QRectF(x, r.top(), r.right() - x - 10, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ------------------------------------------------------------------ grid

namespace {

// The grid's scroll bar keeps its picture while nothing it shows changes:
// every redraw of the grid repaints it, and the style draws its groove with
// gradients over its whole height. Under the pointer or while a button is
// held it is drawn as the style draws it, hover and press included.
class GridScrollBar final : public QScrollBar {
 public:
  explicit GridScrollBar(Qt::Orientation o) : QScrollBar(o) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
      // Empties the cache as well, so the first paint after the pointer leaves does not bring back
      // an older picture.
      cache_ = QPixmap();
      QScrollBar::paintEvent(e);
      return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Draws all parts with none of them active, which gives the resting look whatever was last
    // touched.
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    const qreal dpr = devicePixelRatioF();
    const Drawn drawn{size(),         dpr,
                      int(opt.state), opt.minimum,
                      opt.maximum,    opt.sliderPosition,
                      opt.pageStep,   opt.singleStep,
                      opt.upsideDown, opt.palette.cacheKey(),
                      style()};
    // Drawn again when there is no picture yet or when one of the recorded inputs differs, such as
    // the position after scrolling.
    if (cache_.isNull() || !(drawn == drawn_)) {
      // The pixmap is sized in device pixels: a bar of 10 by 200 at a ratio of 2 needs 20 by 400.
      // Setting the ratio then lets the style draw in the usual coordinates.
      cache_ = QPixmap(size() * dpr);
      cache_.setDevicePixelRatio(dpr);
      cache_.fill(Qt::transparent);
      QPainter into(&cache_);
      style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &into, this);
      drawn_ = drawn;
    }
    QPainter(this).drawPixmap(0, 0, cache_);
  }

 private:
  // The inputs that the cached picture depends on. A further one has to be added here, in the
  // initialiser in paintEvent() and in operator==, or the bar would keep an outdated picture.
  struct Drawn {
    QSize size;
    qreal dpr = 0;
    int state = 0;
    int minimum = 0, maximum = 0, position = 0, pageStep = 0, singleStep = 0;
    bool upsideDown = false;
    qint64 palette = 0;
    const QStyle* style = nullptr;
    bool operator==(const Drawn& o) const {
      return size == o.size && dpr == o.dpr && state == o.state && minimum == o.minimum && maximum == o.maximum &&
             position == o.position && pageStep == o.pageStep && singleStep == o.singleStep &&
             upsideDown == o.upsideDown && palette == o.palette && style == o.style;
    }
  };
  QPixmap cache_;
  Drawn drawn_;
};

}  // namespace

// Makes the tabs, the three views that share the space below them, and a drag controller each for
// tables and zones. The state is opened before and rebuild() runs last, since it uses all of these
// parts.
TableSelectorGridContent::TableSelectorGridContent(const TableSelectorData& snapshot, Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("table_selector_grid"));
  // The grid lies inside the picker's white card: painting that white
  // itself spares every redraw of the grid the barrier and the card below.
  setAttribute(Qt::WA_OpaquePaintEvent);
  state_.open(snapshot);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(params_.isDialog ? 14 : 10);

  tabsScroll_ = new QScrollArea(this);
  tabsScroll_->setObjectName(QStringLiteral("table_selector_tabs"));
  tabsScroll_->setFrameShape(QFrame::NoFrame);
  tabsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabsScroll_->setFixedHeight(38);
  tabsScroll_->setWidgetResizable(true);
  tabsScroll_->viewport()->setAutoFillBackground(false);
  tabsHost_ = new QWidget;
  tabsHost_->setAutoFillBackground(false);
  tabsRow_ = new QHBoxLayout(tabsHost_);
  tabsRow_->setContentsMargins(0, 0, 0, 0);
  tabsRow_->setSpacing(8);
  // Keeps the chips together at the left when they do not fill the row.
  tabsRow_->addStretch(1);
  tabsScroll_->setWidget(tabsHost_);
  tabsHost_->setAutoFillBackground(false);
  col->addWidget(tabsScroll_);

  loading_ = new ui::ZarvoPosLoading(kLoadingTables, false, this);
  loading_->setObjectName(QStringLiteral("table_selector_loading"));
  col->addWidget(loading_, 1);
  empty_ = ui::form::label(kNoTables, ui::form::TextLook{14, QFont::Medium, ui::colors::kSlate500}, this);
  empty_->setObjectName(QStringLiteral("table_selector_empty"));
  empty_->setAlignment(Qt::AlignCenter);
  col->addWidget(empty_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("table_selector_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The custom bar goes in before its style sheet is set, because setVerticalScrollBar() replaces
  // the bar that verticalScrollBar() would have returned until then.
  scroll_->setVerticalScrollBar(new GridScrollBar(Qt::Vertical));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->viewport()->setAutoFillBackground(false);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("table_selector_canvas"));
  // This area is not set to resize its widget, so the canvas has just the size that layoutCards()
  // gives it.
  scroll_->setWidget(canvas_);
  canvas_->setAutoFillBackground(false);
  // The viewport can change width while the grid itself does not, for instance when the scroll bar
  // appears, and cell sizes follow the viewport.
  scroll_->viewport()->installEventFilter(this);
  col->addWidget(scroll_, 1);

  tableDrag_ = new ui::ReorderDragController(canvas_);
  tableDrag_->setLongPressMs(TableSelectorGridContentState::kTableLongPressMs);
  // The new layout marks the lifted table's cell as a gap.
  connect(tableDrag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    state_.startTableDrag(id);
    layoutCards();
  });
  connect(tableDrag_, &ui::ReorderDragController::hovered, this, [this](const QString& dragged, const QString& target) {
    // Hovering over nothing or over its own place is no move.
    if (dragged.isEmpty() || dragged == target) return;
    // A move changes the order only: the tabs, their counts and the empty
    // and loading views stay as they are.
    if (state_.liveReorderTable(dragged, target)) layoutCards();
  });
  // A drop and the end of a drag both finish the reorder, so a drag that ends without a drop also
  // clears the gap. Saving depends on the optional result, so a call with nothing to store just
  // redraws.
  connect(tableDrag_, &ui::ReorderDragController::dropped, this, [this] { finalizeTableReorder(); });
  connect(tableDrag_, &ui::ReorderDragController::dragEnded, this, [this] { finalizeTableReorder(); });

  zoneDrag_ = new ui::ReorderDragController(tabsHost_);
  zoneDrag_->setLongPressMs(TableSelectorGridContentState::kZoneLongPressMs);
  zoneDrag_->setReportEveryMove(false);
  connect(zoneDrag_, &ui::ReorderDragController::dragStarted, this,
          [this](const QString& zone) { state_.startZoneDrag(zone); });
  connect(zoneDrag_, &ui::ReorderDragController::hovered, this, [this](const QString& dragged, const QString& target) {
    // The zones are passed in their current order, since the move is made among the tabs as shown;
    // the row is laid out again just when the state reports a change.
    if (state_.liveReorderZone(dragged, target, shownZones())) rebuildTabs();
  });
  connect(zoneDrag_, &ui::ReorderDragController::dropped, this, [this] { finalizeZoneReorder(); });
  connect(zoneDrag_, &ui::ReorderDragController::dragEnded, this, [this] { finalizeZoneReorder(); });
  rebuild();
}

TableSelectorGridContent::~TableSelectorGridContent() = default;

// Takes a newly published snapshot. Cards and chips that read the same are left as they are, so
// this is cheap enough to call for each one.
void TableSelectorGridContent::setSnapshot(const TableSelectorData& snapshot) {
  state_.applySnapshot(snapshot);
  rebuild();
}

// Ends a table drag. The grid is brought to its final order first, and the save then runs
// detached, so the user does not wait for it.
void TableSelectorGridContent::finalizeTableReorder() {
  std::optional<QList<QVariantMap>> items = state_.finalizeTableReorder();
  rebuild();
  if (items) startDetached(saveTableOrder(params_.save, *items));
}

void TableSelectorGridContent::finalizeZoneReorder() {
  std::optional<QStringList> zones = state_.finalizeZoneReorder();
  // A changed zone order affects the tab row alone, so the cards are not laid out again.
  rebuildTabs();
  if (zones) startDetached(saveZoneOrder(params_.save, *zones));
}

QStringList TableSelectorGridContent::shownZones() const {
  QStringList out;
  for (const ZoneTab& t : state_.tabs()) out << t.zone;
  return out;
}

// Asks for the widget's own hidden flag and not isVisible(), which would be false for everything
// until the window is on screen.
bool TableSelectorGridContent::showsLoading() const { return !loading_->isHidden(); }
bool TableSelectorGridContent::showsEmpty() const { return !empty_->isHidden(); }

// Returns the cards in grid order. Hiding is done on the slide item around a card, so its parent
// is asked and not the card itself.
QList<TableCard*> TableSelectorGridContent::shownCards() const {
  QList<TableCard*> out;
  if (scroll_->isHidden()) return out;
  for (const QString& key : order_)
    if (TableCard* c = cards_.value(key); c && !c->parentWidget()->isHidden()) out << c;
  return out;
}

// Finds just cards that are currently shown, and gives null for a table filtered out by the zone
// or not yet loaded.
TableCard* TableSelectorGridContent::cardFor(const QString& tableId) const {
  for (TableCard* c : shownCards())
    if (read::text(c->params().table.value("id")) == tableId) return c;
  return nullptr;
}

// Reads the chips from the layout, which gives their order on screen. The trailing stretch has no
// widget, so the cast yields null and skips it.
QList<ZoneChip*> TableSelectorGridContent::shownChips() const {
  QList<ZoneChip*> out;
  if (tabsScroll_->isHidden()) return out;
  for (int i = 0; i < tabsRow_->count(); ++i)
    if (auto* chip = qobject_cast<ZoneChip*>(tabsRow_->itemAt(i)->widget()); chip && !chip->isHidden()) out << chip;
  return out;
}

// Gives the place of a cell, counted row by row. With 3 columns, a spacing of 10 and a viewport of
// 322, w is 100.67: index 4 is column 1 of row 1, its left edge is 110.67 rounded to 111, and its
// width is 100.
QRectF TableSelectorGridContent::cellRect(int index) const {
  const bool d = params_.isDialog;
  const int cols = columns(d);
  const double sp = spacing(d);
  const double w = (scroll_->viewport()->width() - (cols - 1) * sp) / cols;
  const double h = w / aspect(d);
  // Whole pixels, every cell the same size: a card moved to another column
  // keeps its size and its picture.
  return {std::round((index % cols) * (w + sp)), std::round((index / cols) * (h + sp)), std::floor(w), std::floor(h)};
}

// Brings the tab row in line with the state in one of three ways: hides it when the zones call for
// no tabs, updates the chips in place when the zones and their order are unchanged, or lays the
// row out again.
void TableSelectorGridContent::rebuildTabs() {
  const QList<ZoneTab> tabs = state_.tabs();
  QStringList zones;
  zones.reserve(tabs.size());
  for (const ZoneTab& tab : tabs) zones << tab.zone;
  const bool shown = TableSelectorGridContentState::tabsShown(zones);
  tabsScroll_->setVisible(shown);
  if (!shown) return;
  if (zones == rowZones_) {
    // The same chips in the same places: only their counts and the chosen
    // one may differ, and a chip that reads the same is left alone.
    for (const ZoneTab& tab : tabs)
      if (ZoneChip* chip = chips_.value(tab.zone)) chip->setZone(tab.zone, tab.count, tab.zone == state_.selectedZone);
    return;
  }
  // Chips are kept by zone so that a chip being dragged survives the move.
  while (tabsRow_->count() > 0) {
    QLayoutItem* item = tabsRow_->takeAt(0);
    // Deletes the layout item and not the chip, which stays a child of tabsHost_ and is put back
    // below.
    delete item;
  }
  QSet<QString> keep;
  for (const ZoneTab& tab : tabs) {
    keep.insert(tab.zone);
    // Looking up a new zone adds an empty entry, which the next test fills with a chip.
    QPointer<ZoneChip>& chip = chips_[tab.zone];
    if (!chip) {
      chip = new ZoneChip(tabsHost_);
      chip->setObjectName((tab.zone == kAllZones ? QStringLiteral("zone_target_") : QStringLiteral("zone_draggable_")) +
                          tab.zone);
      const QString zone = tab.zone;
      QPointer<TableSelectorGridContent> self(this);
      // Chooses the zone in the state and rebuilds, which updates the highlighted chip and the
      // cards together.
      connect(chip, &QAbstractButton::clicked, this, [self, zone] {
        if (!self) return;
        self->state_.selectedZone = zone;
        self->rebuild();
      });
      // "ทั้งหมด" is neither dragged nor a place to drop on.
      zoneDrag_->attach(chip, tab.zone == kAllZones ? QString() : tab.zone);
    }
    chip->setZone(tab.zone, tab.count, tab.zone == state_.selectedZone);
    tabsRow_->addWidget(chip);
    chip->show();
  }
  // The old stretch was taken out along with the chips, so the row needs a new one.
  tabsRow_->addStretch(1);
  rowZones_ = zones;
  for (auto it = chips_.begin(); it != chips_.end();) {
    // A chip whose zone is gone is removed, except the one being dragged: destroying that would
    // cut the drag short.
    if (!keep.contains(it.key()) && (!state_.draggingZone || *state_.draggingZone != it.key())) {
      if (it.value()) {
        // Detached first, so the drag controller no longer works with a widget that is about to
        // go. Hiding takes effect at once, while the deletion waits for the event loop.
        zoneDrag_->detach(it.value());
        it.value()->hide();
        it.value()->deleteLater();
      }
      it = chips_.erase(it);
    } else {
      ++it;
    }
  }
}

// Shows exactly one of the loading, empty and grid views. Loading appears just while there are no
// tables to show, so a reload with tables present keeps the grid on screen. The visible list is
// worked out once and passed on.
void TableSelectorGridContent::rebuild() {
  rebuildTabs();
  const QList<QVariantMap> visible = state_.visibleTables();
  const bool loading = state_.snapshot().loading && visible.isEmpty();
  loading_->setVisible(loading);
  empty_->setVisible(!loading && visible.isEmpty());
  scroll_->setVisible(!visible.isEmpty());
  layoutCards(visible);
}

void TableSelectorGridContent::layoutCards() { layoutCards(state_.visibleTables()); }

// Reports a tapped table. The action callback, when set, takes precedence over plain selection.
// Record and callback are copied first, because the callback may close the picker and with it the
// card.
void TableSelectorGridContent::tapCard(TableCard* card) const {
  // The card's latest record and order state, as drawn.
  const QVariantMap table = card->params().table;
  const bool withOrder = card->params().hasOrder;
  if (auto onAction = params_.onTableAction)
    onAction(table, withOrder);
  else if (auto onSelect = params_.onSelect)
    onSelect(table);
}

// Matches the cards to the visible tables: gives each table a key, removes cards whose key is
// gone, sizes the canvas, then creates or reuses a card for each key and moves it to its cell.
// Reusing cards is what lets them slide, keep their pictures and stay attached to a running drag.
void TableSelectorGridContent::layoutCards(const QList<QVariantMap>& visible) {
  const bool dragging = state_.draggingTableId.has_value();
  QList<QString> keys;
  keys.reserve(visible.size());
  QSet<QString> keep;
  keep.reserve(visible.size());
  // Numbers the tables without id in order of appearance, as "#blank0", "#blank1", so the same
  // keys and cards come up again at the next layout.
  int blank = 0;
  for (const QVariantMap& t : visible) {
    const auto at = t.constFind(QStringLiteral("id"));
    const QString id = at == t.constEnd() || read::absent(*at) ? QString() : read::text(*at);
    // A table without id still shows, under a key of its own.
    const QString key = id.isEmpty() ? QStringLiteral("#blank%1").arg(blank++) : id;
    keys << key;
    keep.insert(key);
  }
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    if (it.value()) {
      // A card sits inside a slide item of its own, so hiding or deleting that item takes the card
      // with it.
      QWidget* slide = it.value()->parentWidget();
      if (state_.draggingTableId && *state_.draggingTableId == it.key()) {
        // The lifted card's own place stays until its drag ends.
        slide->hide();
        ++it;
        continue;
      }
      tableDrag_->detach(it.value());
      slide->hide();
      slide->deleteLater();
    }
    it = cards_.erase(it);
  }
  order_ = keys;
  const int cols = columns(params_.isDialog);
  // Rounds up: 7 tables in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (int(visible.size()) + cols - 1) / cols;
  const double sp = spacing(params_.isDialog);
  // The last cell of the last row, index 8 in that example, gives the bottom edge even if no card
  // is there. The maximum keeps the index valid with no tables at all, where the height is then
  // set to 0.
  const QRectF last = cellRect(std::max(0, rows * cols - 1));
  canvas_->resize(scroll_->viewport()->width(), rows == 0 ? 0 : int(std::ceil(last.bottom() + sp)));
  // The part of the canvas in view: a card seen neither before nor after a
  // move takes its new place at once, so a move across many rows does not
  // start a slide for every card it shifts.
  const QRect seen(canvas_->mapFrom(scroll_->viewport(), QPoint(0, 0)), scroll_->viewport()->size());
  for (int i = 0; i < visible.size(); ++i) {
    const QString& key = keys[i];
    // A table without id is shown and can be tapped, but its empty id keeps it from being attached
    // for dragging below.
    const QString id = key.startsWith(QLatin1Char('#')) ? QString() : key;
    QPointer<TableCard>& card = cards_[key];
    const bool fresh = !card;
    if (fresh) {
      card = new TableCard;
      // The slide item wraps the card and belongs to the canvas. It is not stored, as it can be
      // reached as the card's parent.
      new ui::IosSlideAnimationItem(card, canvas_);
      QPointer<TableCard> tapped(card);
      card->setOnTap([this, tapped] {
        if (tapped) tapCard(tapped);
      });
    }
    // dragging has to be tested first: the dragged id is an empty optional at other times and must
    // not be read then.
    card->setParams({visible[i], state_.hasOrderId(id), params_.isDialog, dragging && *state_.draggingTableId == id});
    // A card keeps its table: attached once, when it is made.
    if (fresh && !id.isEmpty()) tableDrag_->attach(card, id);
    auto* slide = static_cast<ui::IosSlideAnimationItem*>(card->parentWidget());
    const QRect cell = cellRect(i).toRect();
    // An unchanged size is left alone, since a resize would make the card drop its picture.
    if (slide->size() != cell.size()) slide->resize(cell.size());
    // Cards slide to their new places only while a table is dragged.
    if (slide->layoutOffset() != QPointF(cell.topLeft()) || fresh)
      slide->setLayoutOffset(cell.topLeft(), dragging && (seen.intersects(slide->geometry()) || seen.intersects(cell)));
    // Covers new slide items, which start hidden on a canvas already shown, as well as the lifted
    // card's item that was hidden when its table left the list.
    if (slide->isHidden()) slide->show();
  }
}

// The opaque paint attribute promises that each pixel of the exposed area is painted, so this fill
// must not be narrowed or made translucent.
void TableSelectorGridContent::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), ui::color(ui::scale::kWhite));
}

void TableSelectorGridContent::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutCards();
}

// Just looks on: the event goes to the base class, so the viewport still handles its own resize.
bool TableSelectorGridContent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layoutCards();
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ modal

namespace {

// The picker's card: a dialog's or a sheet's measures, read from the window
// each time the modal places it, and its content built again for the other
// form when the window is resized across the breakpoint.
class PickerCard : public QWidget {
 public:
  explicit PickerCard(std::function<void(PickerCard*, bool)> fill) : fill_(std::move(fill)) {
    setObjectName(QStringLiteral("table_selector"));
  }
  bool desktop_ = true;
  QMargins outer_;

  // Empties the card and fills it for the given form. The old layout is deleted at once because a
  // widget accepts no second one while it has a layout, and fill_ installs a new one. The old
  // children are hidden straight away, since deleteLater() leaves them alive for a while.
  void build(bool desktop) {
    desktop_ = desktop;
    delete layout();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->hide();
      child->deleteLater();
    }
    fill_(this, desktop);
    updateGeometry();
    update();
  }
  // Worked out from the window at each call, so it follows a resize. In a window 800 high a dialog
  // is at most 752 and a sheet min(624, 760) = 624. The second limit matters in very low windows:
  // at 150 it is min(117, 110) = 110. Without a window of its own around it, the card assumes 720.
  QSize sizeHint() const override {
    const QWidget* win = window();
    const QSize area = win && win != this ? win->size() : QSize(int(TableSelectorModal::kDialogMaxWidth), 720);
    if (desktop_)
      return {int(TableSelectorModal::kDialogMaxWidth),
              int(std::min(TableSelectorModal::kDialogMaxHeight, area.height() - 48.0))};
    // 78 % of the window, 16 from the sides and the bottom, 40 from the top.
    return {area.width(), int(std::min(area.height() * TableSelectorModal::kSheetHeightFactor, area.height() - 40.0))};
  }
  // The card's height is its own, whatever its wrapped subtitle would ask.
  int heightForWidth(int) const override { return sizeHint().height(); }

 protected:
  bool event(QEvent* e) override {
    // The card is not inside its modal yet when it is constructed, so it looks for it once shown.
    // The flag keeps a second show from connecting again, which would build the card twice per
    // change.
    if (e->type() == QEvent::Show && !watching_) {
      if (auto* modal = ui::ResponsiveModal::of(this)) {
        watching_ = true;
        QObject::connect(modal, &ui::ResponsiveModal::formChanged, this, [this](bool dialog) { build(dialog); });
      }
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color(ui::scale::kWhite));
    // The sheet's outer margins are part of the widget but stay unpainted, which leaves the
    // barrier visible at the sides and below.
    const QRectF r = QRectF(rect()).adjusted(outer_.left(), outer_.top(), -outer_.right(), -outer_.bottom());
    p.drawRoundedRect(r, 26, 26);
    if (!desktop_) {
      // The sheet's drag handle.
      p.setBrush(ui::color(ui::scale::kSlate300));
      p.drawRoundedRect(QRectF(r.center().x() - 28, r.top() + 10, 56, 6), 3, 3);
    }
  }

 private:
  std::function<void(PickerCard*, bool)> fill_;
  bool watching_ = false;
};

}  // namespace

// Builds the title row for either form, with default texts where none are given. The close button
// only calls onClose, if there is one; closing the modal is up to the caller.
QWidget* TableSelectorModal::buildHeader(bool desktop, const std::optional<QString>& subtitle,
                                         const std::optional<QString>& title, std::function<void()> onClose) {
  auto* head = new QWidget;
  head->setObjectName(QStringLiteral("table_selector_header"));
  ui::form::HeaderLook look;
  look.title = {double(desktop ? 20 : 16), 800, ui::colors::kSlate900};
  look.subtitle = {double(desktop ? 12 : 10), QFont::Normal, ui::colors::kSlate500};
  look.subtitleFit = ui::form::Fit::Wrap;
  look.spacing = desktop ? 14 : 10;
  look.textSpacing = 2;
  look.closeSize = desktop ? 38 : 30;
  // Half the side makes the button a circle.
  look.closeRadius = look.closeSize / 2;
  const ui::form::Header h = ui::form::header(
      head,
      ui::form::glyphMark(ui::Glyph::Table, ui::scale::kWhite, ui::colors::kSlate900, desktop ? 48 : 40, 14,
                          desktop ? 24 : 20),
      title.value_or(kDefaultTitle), subtitle.value_or(kDefaultSubtitle), look, QStringLiteral("table_selector_close"));
  h.title->setObjectName(QStringLiteral("table_selector_title"));
  // The header may come without a subtitle label. One that wraps is held to two lines plus 2 px,
  // so with a line spacing of 15 it is at most 32 high.
  if (h.subtitle) {
    h.subtitle->setObjectName(QStringLiteral("table_selector_subtitle"));
    // At most two lines.
    h.subtitle->setMaximumHeight(QFontMetrics(h.subtitle->font()).lineSpacing() * 2 + 2);
  }
  h.close->setAccessibleName(QStringLiteral("ปิด"));
  QObject::connect(h.close, &QPushButton::clicked, head, [onClose] {
    if (onClose) onClose();
  });
  head->setLayout(h.layout);
  return head;
}

// Opens the picker and returns the chosen table, with an action code when the menu was asked for,
// or nothing when it is closed without a choice. request.data is kept as a bare pointer while the
// picker is open and used again after the wait, so it has to outlive the call.
QCoro::Task<std::optional<TablePick>> TableSelectorModal::show(QWidget* context, TablePickerRequest request) {
  if (!context || !context->window()) co_return std::nullopt;
  QWidget* window = context->window();
  const bool desktop = dialogFor(window->width());
  SafeValueNotifier<TableSelectorData>* data = request.data;
  const TableSelectorData first = data ? data->value() : TableSelectorData{};
  // Shared with the callbacks, which fill it before they finish the modal. It stays empty when the
  // user just closes the picker.
  auto picked = std::make_shared<std::optional<TablePick>>();
  // Points to the grid now in the card. It is set again each time the card is rebuilt for another
  // form, so the one listener below keeps reaching the right grid.
  auto grid = std::make_shared<QPointer<TableSelectorGridContent>>();
  const bool withActions = request.withActions;
  const TableOrderSave save = request.save;
  const std::optional<QString> title = request.title, subtitle = request.subtitle;

  // Runs for the first build and again at each change of form. Its own desktop parameter hides the
  // outer variable of that name, which is just the form at opening.
  auto fill = [=](PickerCard* card, bool desktop) {
    auto* col = new QVBoxLayout(card);
    if (desktop) {
      card->outer_ = QMargins();
      col->setContentsMargins(24, 24, 24, 24);
    } else {
      card->outer_ = QMargins(16, 0, 16, 16);
      // 16 px outside the white shape plus 16 inside it. The 26 at the top clears the drag handle,
      // which ends 16 px down.
      col->setContentsMargins(16 + 16, 26, 16 + 16, 16 + 16);
    }
    col->setSpacing(desktop ? 22 : 16);
    // A weak pointer, because the callbacks below are held by the card's own children and the menu
    // can still be open when the card goes.
    QPointer<PickerCard> self(card);
    col->addWidget(buildHeader(desktop, subtitle, title, [self] {
      if (self) ui::ResponsiveModal::finish(self);
    }));
    TableSelectorGridContent::Params gp;
    gp.isDialog = desktop;
    gp.save = save;
    gp.onSelect = [self, picked](const QVariantMap& table) {
      if (!self) return;
      *picked = TablePick{table, {}};
      ui::ResponsiveModal::finish(self, true);
    };
    if (withActions) {
      // Once this is set, tapCard() no longer uses onSelect, so a tap opens the menu and does not
      // pick the table straight away.
      gp.onTableAction = [self, picked](const QVariantMap& table, bool hasOrder) {
        if (!self) return;
        // The data goes in as arguments and the lambda captures nothing, so the coroutine's frame
        // holds all it needs after the lambda object is gone.
        auto menu = [](QPointer<PickerCard> picker, std::shared_ptr<std::optional<TablePick>> out, QVariantMap t,
                       bool busy) -> QCoro::Task<> {
          auto asking = TableSelectorModal::showTableActionMenu(picker, busy, t);
          const std::optional<QString> code = co_await std::move(asking);
          // Closing the menu without a choice leaves the picker open for another tap; if the
          // picker went away meanwhile, there is nothing to finish.
          if (!code || !picker) co_return;
          *out = TablePick{t, *code};
          ui::ResponsiveModal::finish(picker, true);
        };
        startDetached(menu(self, picked, table, hasOrder));
      };
    }
    // The latest snapshot: a card built again for the other form shows what
    // the screen published since the picker opened.
    auto* g = new TableSelectorGridContent(data ? data->value() : first, gp, card);
    *grid = g;
    col->addWidget(g, 1);
  };
  auto builder = [=]() -> QWidget* {
    auto* card = new PickerCard(fill);
    card->build(desktop);
    return card;
  };

  // Every snapshot the screen publishes while the picker is open.
  int listener = 0;
  // Without a notifier the picker shows an empty snapshot and receives no updates; listener then
  // stays 0, which the removal below takes as nothing registered.
  if (data)
    listener = data->addListener([grid, data] {
      if (*grid) (*grid)->setSnapshot(data->value());
    });
  ui::ResponsiveModalOptions options;
  // Dialog or sheet by the window's width, and again as it is resized.
  options.dialogMinWidth = kDialogMinWidth;
  options.dialogInsets = QMargins(16, 24, 16, 24);
  // The card sets its own height: at most the window less the insets.
  options.desktopMaxHeightFactor = 1.0;
  options.barrierColor = QColor(15, 23, 42, 150);
  auto showing = ui::showResponsiveModal(context, builder, kDialogMaxWidth, options);
  co_await std::move(showing);
  // Removed as soon as the modal has ended, so the notifier does not go on calling a listener with
  // no grid behind it.
  if (data && listener) data->removeListener(listener);
  co_return *picked;
}

// Lists the actions in the order they are shown: two for a free table, three for one with an
// order. The code is what showTableActionMenu() returns to the caller, so changing one means
// changing those who compare it.
QList<TableSelectorModal::ActionOption> TableSelectorModal::actionOptions(bool hasOrder) {
  if (!hasOrder)
    return {{QStringLiteral("open_table"), QStringLiteral("เปิดโต๊ะสั่งอาหาร (พนักงานคีย์)"),
             QStringLiteral("เริ่มสั่งอาหาร นั่งทานที่โต๊ะนี้ และส่งเข้าครัว"), ui::Glyph::Plus, ui::colors::kSlate900,
             ui::scale::kWhite},
            {QStringLiteral("show_qr"), QStringLiteral("พิมพ์ / แสดง QR Code"),
             QStringLiteral("ให้ลูกค้าสแกนสั่งอาหารด้วยตนเอง"), ui::Glyph::Qr, ui::colors::kSlate100, ui::scale::kSlate700}};
  return {{QStringLiteral("add_items"), QStringLiteral("สั่งอาหารเพิ่มเข้าโต๊ะนี้"),
           QStringLiteral("เพิ่มรายการอาหารใหม่เข้าไปในบิลเดิม"), ui::Glyph::Cart, ui::scale::kOrange600, ui::scale::kWhite},
          {QStringLiteral("view_order"), QStringLiteral("ดูรายการ / เช็คบิลคิดเงิน"),
           QStringLiteral("ตรวจสอบยอดรวม ชำระเงินสดหรือสแกน"), ui::Glyph::Receipt, ui::colors::kSlate100,
           ui::colors::kSlate900},
          {QStringLiteral("show_qr"), QStringLiteral("ดู QR Code ประจำโต๊ะ"), QStringLiteral("พิมพ์หรือแสดง QR อีกครั้ง"),
           ui::Glyph::Qr, ui::colors::kSlate100, ui::scale::kSlate700}};
}

// Makes one tappable row of the menu. The code becomes part of the object name and of the style
// sheet selector, so it must hold just characters that are valid there, as letters and underscores
// are.
QWidget* TableSelectorModal::buildActionOption(const ActionOption& o, std::function<void()> onTap) {
  auto* row = new QPushButton;
  row->setObjectName(QStringLiteral("table_action_") + o.code);
  row->setAccessibleName(o.title);
  row->setCursor(Qt::PointingHandCursor);
  row->setStyleSheet(
      QStringLiteral("QPushButton#table_action_%1{background:%2;border:1px solid %3;border-radius:16px;}"
                     "QPushButton#table_action_%1:pressed{background:%4;}")
          .arg(o.code, ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200), ui::css(ui::scale::kSlate50)));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(14, 12, 14, 12);
  l->setSpacing(12);
  QWidget* tile = ui::form::mark(ui::form::glyphMark(o.glyph, o.icon, o.tile, 38, 12, 20), row);
  // The tile, like the labels and chevron below, lets the mouse through, so a press anywhere on
  // the row reaches the button and shows its pressed colour.
  tile->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  QLabel* t = ui::form::label(o.title, ui::form::TextLook{14, 800, ui::colors::kSlate900}, row);
  QLabel* s = ui::form::label(o.subtitle, ui::form::TextLook{11, QFont::Normal, ui::colors::kSlate500}, row);
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  s->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(t);
  texts->addWidget(s);
  l->addLayout(texts, 1);
  QWidget* chevron =
      ui::form::mark(ui::form::glyphMark(ui::Glyph::ChevronRight, ui::scale::kSlate400, 0, 0, 0, 18), row);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->addWidget(chevron);
  row->setMinimumHeight(62);
  QObject::connect(row, &QPushButton::clicked, row, [onTap] {
    if (onTap) onTap();
  });
  return row;
}

// Asks what to do with a table and gives the code of the chosen action, or nothing when the menu
// is closed. A missing or empty label is shown as "?".
QCoro::Task<std::optional<QString>> TableSelectorModal::showTableActionMenu(QWidget* context, bool hasOrder,
                                                                            QVariantMap table) {
  const QString label = read::absent(table.value("label")) || read::text(table.value("label")).isEmpty()
                            ? QStringLiteral("?")
                            : read::text(table.value("label"));
  auto builder = [label, hasOrder]() -> QWidget* {
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("table_action_menu"));
    menu->setStyleSheet(
        QStringLiteral("QWidget#table_action_menu{background:%1;border-radius:22px;}").arg(ui::css(pal::kOffWhite)));
    menu->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(menu);
    col->setContentsMargins(22, 22, 22, 22);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(ui::form::mark(
        ui::form::glyphMark(ui::Glyph::Restaurant, hasOrder ? ui::scale::kOrange600 : ui::colors::kBrandGreen,
                            hasOrder ? ui::scale::kOrange50 : ui::scale::kGreen50, 44, 14, 22),
        menu));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = ui::form::label(QStringLiteral("โต๊ะ ") + label, ui::form::TextLook{18, 900, ui::colors::kSlate900},
                                    menu, ui::form::Fit::OneLine);
    title->setObjectName(QStringLiteral("table_action_title"));
    texts->addWidget(title);
    const QRgb statusInk = hasOrder ? ui::scale::kOrange600 : ui::colors::kBrandGreen;
    QLabel* status = ui::form::label(QStringLiteral("● ") + (hasOrder ? kOrderStatus : kFreeStatus),
                                     ui::form::TextLook{12, QFont::DemiBold, statusInk}, menu);
    status->setObjectName(QStringLiteral("table_action_status"));
    texts->addWidget(status);
    head->addLayout(texts, 1);
    auto* close = new QPushButton(menu);
    close->setObjectName(QStringLiteral("table_action_close"));
    close->setFixedSize(34, 34);
    close->setIcon(ui::glyphIcon(ui::Glyph::Close, ui::color(ui::colors::kSlate500)));
    close->setAccessibleName(QStringLiteral("ปิด"));
    close->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:17px;}")
                             .arg(ui::css(ui::colors::kSlate100)));
    // Finishes without a value, which the caller receives as no choice.
    QObject::connect(close, &QPushButton::clicked, menu, [menu] { ui::ResponsiveModal::finish(menu); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
    auto* line = new QFrame(menu);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
    col->addWidget(line);
    for (const ActionOption& o : actionOptions(hasOrder)) {
      // Copied because o refers into a temporary list that ends with the loop, while the handler
      // lives as long as its row.
      const QString code = o.code;
      col->addWidget(buildActionOption(o, [menu, code] { ui::ResponsiveModal::finish(menu, code); }));
    }
    return menu;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  options.barrierColor = QColor(0, 0, 0, 153);
  options.dialogInsets = QMargins(16, 24, 16, 24);
  // The typed form turns the value given to finish() into an optional string.
  auto showing = ui::showResponsiveModalAs<QString>(context, builder, kActionMenuMaxWidth, options);
  co_return co_await std::move(showing);
}

}  // namespace qv::tables
