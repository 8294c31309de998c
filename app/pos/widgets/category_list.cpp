/*
 * Draws a horizontally scrolling row of category chips, reports taps, and lets a long press lift a
 * chip and drag it to a new place. setParams fills the working list live_, and rebuildChips turns
 * it into chip widgets that paint themselves but handle no input. The mouse events of the chips
 * pass through eventFilter, which starts the press timer, follows the drag and tells a tap from a
 * drop. During a drag the moves are made in live_ alone; finalizeReorder hands the new order out
 * once, on release.
 */
#include "pos/widgets/category_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "core/clock.h"
#include "core/value_reader.h"
#include "ui/app_icons.h"
#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"
#include "pos/widgets/pos_palette.h"
#include "pos/pos_catalogue_state.h"

namespace qv::ui {

namespace {

using namespace pos_palette;
constexpr QRgb kSelectedFill = ui::pos_palette::kDark;
constexpr QRgb kPlainText = ui::scale::kStone500;
}  // namespace

// One painted chip: a pill with its label; the add button is a chip too.
class CategoryChip : public QWidget {
 public:
  CategoryChip(QString id, QString label, bool isAdd, QWidget* parent)
      : QWidget(parent), id_(std::move(id)), label_(std::move(label)), isAdd_(isAdd) {
    setObjectName(isAdd_ ? QStringLiteral("category_add") : QStringLiteral("category_chip"));
    // The label is painted rather than held by a child widget, so assistive tools need it given
    // here.
    setAccessibleName(label_);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }
  const QString& id() const { return id_; }
  const QString& label() const { return label_; }
  bool isAdd() const { return isAdd_; }
  // The flag also changes the font weight and with it the width, yet only a repaint is requested.
  // The new layout comes from the setMetrics call that restyle makes for the same chip.
  void setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    update();
  }
  bool selected() const { return selected_; }
  void setGap(bool g) {
    if (g == gap_) return;
    gap_ = g;
    update();
  }
  void setMetrics(bool wide) {
    wide_ = wide;
    updateGeometry();
    update();
  }
  QFont chipFont() const { return appFont(wide_ ? 14 : 12.5, selected_ ? QFont::DemiBold : QFont::Medium, "Kanit"); }
  QSize sizeHint() const override {
    const QFontMetrics fm(chipFont());
    const int h = wide_ ? 38 : 32;
    // The fixed part is the padding on both sides. A 60 px label in the wide layout gives 96, or
    // 116 on the add chip, whose extra 20 hold the 16 px glyph and its 4 px gap. An empty label
    // still gives 46 by 38.
    int w = fm.horizontalAdvance(label_) + (wide_ ? 36 : 26);
    if (isAdd_) w += 20;
    return {std::max(w, h + 8), h};
  }
  // Equal to the size hint so that the layout cannot squeeze the chips; a row that is too long
  // grows past the viewport and scrolls instead.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (gap_) return;  // the dragged chip's place stays empty
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The larger inset at the bottom leaves room for the shadow. A chip 38 high paints a pill 34
    // high with radius 17.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
    const double radius = r.height() / 2;
    if (isAdd_) {
      QPen dash(color(ui::scale::kOrange500), 1.4, Qt::DashLine);
      p.setPen(dash);
      p.setBrush(color(ui::scale::kOrange50));
      p.drawRoundedRect(r, radius, radius);
      const double is = wide_ ? 16 : 14;
      const QFontMetrics fm(chipFont());
      // Glyph, gap and label are centred as one block: 16 + 4 + 60 = 80 starts 40 left of the
      // centre.
      const double total = is + 4 + fm.horizontalAdvance(label_);
      const double x = r.center().x() - total / 2;
      paintGlyph(p, QRectF(x, r.center().y() - is / 2, is, is), Glyph::Plus, color(ui::scale::kOrange600));
      p.setFont(chipFont());
      p.setPen(color(ui::scale::kOrange600));
      p.drawText(QRectF(x + is + 4, r.top(), total, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
      return;
    }
    if (selected_) {
      paintSoftShadow(p, r, radius, SoftShadow{QColor(41, 37, 36, 40), 4, 0.5, 0, 0.5, false});
      p.setBrush(color(kSelectedFill));
      p.setPen(Qt::NoPen);
    } else {
      p.setBrush(Qt::white);
      p.setPen(QPen(color(kBorder), 1));
    }
    p.drawRoundedRect(r, radius, radius);
    p.setFont(chipFont());
    p.setPen(selected_ ? Qt::white : color(kPlainText));
    p.drawText(r, Qt::AlignCenter, label_);
  }

 private:
  QString id_, label_;
  bool isAdd_;
  bool selected_ = false;
  bool gap_ = false;
  bool wide_ = true;
};

CategoryList::CategoryList(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), row_(new QWidget), pressTimer_(new qv::Timer(this)) {
  setObjectName(QStringLiteral("category_list"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  row_->setAutoFillBackground(false);
  row_->setObjectName(QStringLiteral("category_row"));
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 4, 0, 4);
  rowLayout_->setSpacing(8);
  rowLayout_->addStretch(1);
  scroll_->setWidget(row_);
  row_->setAutoFillBackground(false);  // setWidget turns it on; the white card shows through
  lay->addWidget(scroll_);
  add_ = new CategoryChip(QString(), QStringLiteral("เพิ่มอาหาร"), true, row_);
  add_->installEventFilter(this);
  // The add chip starts at index 0. Category chips are later inserted at their list index, which
  // pushes it behind them, and the stretch stays last and keeps the row to the left.
  rowLayout_->insertWidget(0, add_);
  pressTimer_->setSingleShot(true);
  connect(pressTimer_, &qv::Timer::timeout, this, [this] {
    // pressed_ is null when the pressed chip was replaced while the timer ran, and then nothing is
    // lifted.
    if (pressed_) lift(pressed_->id());
  });
  setFixedHeight(50);
}

CategoryList::~CategoryList() = default;

void CategoryList::setParams(Params params) {
  params_ = std::move(params);
  setFixedHeight(params_.wide ? 50 : 42);
  // A rebuild of the screen during a drag must not throw away the order the user is making.
  if (!dragging_) live_ = params_.categories;
  rebuildChips();
}

QStringList CategoryList::shownIds() const {
  QStringList out;
  for (CategoryChip* c : chips_) out << c->id();
  return out;
}

// Tests the chip's own hidden flag, so the answer does not depend on whether the list itself is on
// screen yet.
QWidget* CategoryList::addButton() const { return add_->isHidden() ? nullptr : add_; }

QWidget* CategoryList::chipFor(const QString& id) const {
  for (CategoryChip* c : chips_)
    if (c->id() == id) return c;
  return nullptr;
}

// Keeps the widgets when ids and names match in order, so a mere change of selection does not
// replace the chip being pressed. Otherwise all category chips are made anew.
void CategoryList::rebuildChips() {
  bool same = chips_.size() == live_.size();
  for (int i = 0; same && i < live_.size(); ++i)
    same =
        chips_[i]->id() == read::text(live_[i].value("id")) && chips_[i]->label() == read::text(live_[i].value("name"));
  if (!same) {
    for (CategoryChip* c : chips_) {
      if (c == pressed_) pressed_ = nullptr;
      // This can run inside a mouse event of one of these chips, so deletion waits for the event
      // loop. Until then the old chips remain in the layout, hence the hiding.
      c->deleteLater();
      c->hide();
    }
    chips_.clear();
    for (int i = 0; i < live_.size(); ++i) {
      auto* chip = new CategoryChip(read::text(live_[i].value("id")), read::text(live_[i].value("name")), false, row_);
      chip->installEventFilter(this);
      rowLayout_->insertWidget(i, chip);
      chips_ << chip;
    }
  }
  add_->setHidden(!params_.onQuickAdd);
  restyle();
}

void CategoryList::restyle() {
  for (CategoryChip* c : chips_) {
    c->setMetrics(params_.wide);
    c->setSelected(c->id() == params_.selectedCategoryId);
    c->setGap(dragging_ && *dragging_ == c->id());
  }
  add_->setMetrics(params_.wide);
}

bool CategoryList::accepts(const QString& dragged, const QString& target) {
  return !dragged.isEmpty() && dragged != target && target != kAllCategoryId;
}

bool CategoryList::liveReorderCategory(const QString& dragged, const QString& target) {
  if (dragged.isEmpty() || target.isEmpty() || dragged == target || dragged == kAllCategoryId ||
      target == kAllCategoryId)
    return false;
  // Entering the same target twice running is refused, as the second move could undo the first: a
  // dragged onto b turns [all, a, b] into [all, b, a], and once more would turn it back.
  if (lastTarget_ && *lastTarget_ == target) return false;
  const qint64 now = qv::nowMs();
  if (now - lastReorderAt_ < kReorderThrottleMs) return false;
  lastReorderAt_ = now;
  lastTarget_ = target;
  int from = -1, to = -1;
  for (int i = 0; i < live_.size(); ++i) {
    const QString id = read::text(live_[i].value("id"));
    if (id == dragged && from < 0) from = i;
    if (id == target && to < 0) to = i;
  }
  // The first chip is never moved nor moved onto.
  if (from <= 0 || to <= 0 || from == to) return false;
  // The dragged entry takes the target's index and those between shift by one: in [all, a, b, c],
  // a dropped on c gives [all, b, c, a].
  live_.move(from, to);
  orderChanged_ = true;
  rebuildChips();
  return true;
}

// Ends the drag. The state is cleared before the callback, so a setParams call made from it finds
// no drag and takes over the list it is given. A drag that moved nothing reports nothing.
void CategoryList::finalizeReorder() {
  const bool changed = orderChanged_;
  const QList<QVariantMap> copy = live_;
  dragging_.reset();
  lastTarget_.reset();
  orderChanged_ = false;
  enteredId_.clear();
  if (ghost_) {
    ghost_->deleteLater();
    ghost_ = nullptr;
  }
  restyle();
  if (changed && params_.onCategoriesReordered) params_.onCategoriesReordered(copy);
}

bool CategoryList::lift(const QString& id) {
  if (id.isEmpty() || id == kAllCategoryId || !params_.onCategoriesReordered || dragging_) return false;
  CategoryChip* chip = static_cast<CategoryChip*>(chipFor(id));
  if (!chip) return false;
  dragging_ = id;
  // The pointer starts over the lifted chip itself, which must not count as entering a target.
  enteredId_ = id;
  // The image under the pointer: the chip a little larger.
  ghost_ = new QLabel(this);
  ghost_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Grabbed before restyle, because once the chip is marked as the gap it paints nothing.
  const QPixmap pm = chip->grab();
  ghost_->setPixmap(pm.scaled(pm.size() * 1.05, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ghost_->adjustSize();
  ghost_->move(chip->mapTo(this, QPoint(0, 0)));
  ghost_->show();
  ghost_->raise();
  restyle();
  return true;
}

void CategoryList::pointerMoved(const QPoint& globalPos) {
  if (!dragging_) return;
  // Keeps the image centred on the pointer.
  if (ghost_) ghost_->move(mapFromGlobal(globalPos) - QPoint(ghost_->width() / 2, ghost_->height() / 2));
  for (CategoryChip* c : chips_) {
    // Qt sends the moves to the chip that was pressed, not the one under the pointer, so the
    // target is found by testing each chip against the global position.
    if (!c->rect().contains(c->mapFromGlobal(globalPos))) continue;
    // Entering a chip counts once, not every move over it.
    if (c->id() == enteredId_) return;
    enteredId_ = c->id();
    if (accepts(*dragging_, c->id())) liveReorderCategory(*dragging_, c->id());
    // A successful reorder has replaced chips_, so the loop must not go on.
    return;
  }
}

bool CategoryList::eventFilter(QObject* watched, QEvent* event) {
  // CategoryChip has no Q_OBJECT macro, so qobject_cast could not tell it from another widget.
  auto* chip = dynamic_cast<CategoryChip*>(watched);
  if (!chip) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      pressed_ = chip;
      if (!chip->isAdd() && chip->id() != kAllCategoryId && params_.onCategoriesReordered)
        pressTimer_->start(kLongPressMs);
      return true;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      pointerMoved(e->globalPosition().toPoint());
      // Moves are swallowed only during a drag; before the lift they go on to the chip.
      return dragging_.has_value();
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Stopped first, so a short tap cannot turn into a lift after the release.
      pressTimer_->stop();
      if (dragging_) {
        // A release that ends a drag never also selects a category.
        finalizeReorder();
        pressed_ = nullptr;
        return true;
      }
      // Letting go outside the chip cancels the tap.
      const bool inside = chip->rect().contains(e->position().toPoint());
      pressed_ = nullptr;
      if (e->button() != Qt::LeftButton || !inside) return true;
      if (chip->isAdd()) {
        if (params_.onQuickAdd) params_.onQuickAdd();
      } else if (params_.onCategorySelected) {
        params_.onCategorySelected(chip->id());
      }
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
