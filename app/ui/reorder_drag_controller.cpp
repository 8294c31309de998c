/*
 * Turns a long press on an attached item into a drag that can reorder rows. Event filters on the
 * container and the items feed handleMouse(), which starts the timer on a press and drops the
 * press if the pointer strays. When the timer fires, beginDrag() lifts a card, hides the source
 * and lets the container grab mouse and keyboard. From then on dragTo() moves the card, reports
 * targets and reorders rows_, until endDrag() restores the widgets, clears the drag state and
 * emits the closing signals.
 */
#include "ui/reorder_drag_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <cmath>

#include "core/clock.h"
#include "ui/reorder_ui_widgets.h"

namespace qv::ui {

ReorderDragController::ReorderDragController(QWidget* container)
    : QObject(container), container_(container), longPress_(new qv::Timer(this)) {
  longPress_->setSingleShot(true);
  connect(longPress_, &qv::Timer::timeout, this, &ReorderDragController::beginDrag);
  if (container_) container_->installEventFilter(this);
}

ReorderDragController::~ReorderDragController() {
  if (dragging_) {
    if (container_ && QWidget::mouseGrabber() == container_) container_->releaseMouse();
    if (container_ && QWidget::keyboardGrabber() == container_) container_->releaseKeyboard();
    // The card was created with the item's window, not this controller, so it is deleted here.
    delete card_.data();
  }
}

// Attaching a known widget again just changes its id.
void ReorderDragController::attach(QWidget* item, const QString& id) {
  if (!item) return;
  for (Item& it : items_) {
    if (it.widget == item) {
      it.id = id;
      return;
    }
  }
  items_.append({item, id});
  item->installEventFilter(this);
  connect(item, &QObject::destroyed, this, [this, item] {
    // By the time destroyed() is emitted the guarded pointer is already null, hence the isNull()
    // test; the captured address is compared but not dereferenced.
    items_.removeIf([item](const Item& it) { return it.widget.isNull() || it.widget == item; });
  });
  // A list rebuilt in mid-drag brings a new widget for the dragged id, which must be hidden like
  // the old one.
  if (dragging_ && !id.isEmpty() && id == draggingId_) hideSource(item);
}

void ReorderDragController::detach(QWidget* item) {
  if (!item) return;
  item->removeEventFilter(this);
  items_.removeIf([item](const Item& it) { return it.widget.isNull() || it.widget == item; });
  if (pressItem_ == item) resetPending();
}

void ReorderDragController::clearItems() {
  for (const Item& it : items_)
    if (it.widget) it.widget->removeEventFilter(this);
  items_.clear();
  resetPending();
}

QString ReorderDragController::idOf(QWidget* item) const {
  for (const Item& it : items_)
    if (it.widget == item) return it.id;
  return {};
}

QWidget* ReorderDragController::itemFor(const QString& id) const {
  for (const Item& it : items_)
    if (it.widget && it.id == id) return it.widget;
  return nullptr;
}

bool ReorderDragController::isPressPending() const { return longPress_->isActive(); }

// During a drag this stops the timer but keeps the press data, which endDrag() clears.
void ReorderDragController::resetPending() {
  longPress_->stop();
  if (!dragging_) {
    pressItem_ = nullptr;
    pressReceiver_ = nullptr;
    pressId_.clear();
  }
}

bool ReorderDragController::eventFilter(QObject* watched, QEvent* event) {
  // The release sent by beginDrag() passes through this filter as well. As dragging_ is already
  // set, handleMouse() would take it for the end of the drag and swallow it.
  if (synthetic_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: return handleMouse(qobject_cast<QWidget*>(watched), event);
    case QEvent::KeyPress:
      if (dragging_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
      }
      return false;
    case QEvent::Hide:
      // A hidden container can no longer carry the gesture, so a drag is cancelled and a waiting
      // press forgotten.
      if (watched == container_ && (dragging_ || isPressPending())) {
        if (dragging_)
          cancelDrag();
        else
          resetPending();
      }
      return false;
    default: return false;
  }
}

bool ReorderDragController::handleMouse(QWidget* watched, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  const QPointF global = me->globalPosition();
  if (dragging_) {
    if (event->type() == QEvent::MouseMove) {
      dragTo(global);
    } else if (event->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
      endDrag(false, global);
    }
    return true;  // the lifted item owns the pointer
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      if (me->button() != Qt::LeftButton || watched == container_) return false;
      const QString id = idOf(watched);
      // An item with an empty id, or one not attached, cannot be dragged.
      if (id.isEmpty()) return false;
      longPress_->stop();
      pressItem_ = watched;
      pressId_ = id;
      pressGlobal_ = global;
      lastGlobal_ = global;
      // Where in the item the pointer took hold; dragTo() keeps the card at this offset from the
      // pointer.
      grabOffset_ = watched->mapFromGlobal(global);
      QWidget* under = watched->childAt(grabOffset_.toPoint());
      pressReceiver_ = under ? under : watched;
      longPress_->start(longPressMs_);
      return false;  // the item still sees its press (taps keep working)
    }
    case QEvent::MouseMove:
      if (isPressPending()) {
        lastGlobal_ = global;
        const QPointF d = global - pressGlobal_;
        // The distance is the straight line from the press: 3 across and 4 down count as 5. Going
        // beyond kSlop means the gesture is not a long press.
        if (std::hypot(d.x(), d.y()) > kSlop) resetPending();
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (isPressPending() && me->button() == Qt::LeftButton) resetPending();
      return false;
    default: return false;
  }
}

void ReorderDragController::hideSource(QWidget* item) {
  if (keepSourceVisible_ || !item || !item->isVisible()) return;
  // Each widget is listed once; a second entry would record the changed policy as the original
  // one.
  for (const HiddenItem& h : hidden_)
    if (h.widget == item) return;
  QSizePolicy sp = item->sizePolicy();
  const bool retained = sp.retainSizeWhenHidden();
  // The layout keeps the hidden item's space, so its neighbours do not close the gap.
  sp.setRetainSizeWhenHidden(true);
  item->setSizePolicy(sp);
  item->hide();
  hidden_.append({item, retained});
}

void ReorderDragController::beginDrag() {
  // The item may have been hidden since the press, so the conditions are checked again when the
  // timer fires.
  QWidget* item = pressItem_;
  if (!item || !container_ || pressId_.isEmpty() || !item->isVisible()) {
    resetPending();
    return;
  }
  dragging_ = true;
  changed_ = false;
  draggingId_ = pressId_;
  lastHover_.clear();
  lastApplied_.clear();

  // The item pressed earlier lets go of its press without a tap: it gets a
  // release far outside itself.
  if (QWidget* r = pressReceiver_) {
    const QPointF outside(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, r->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    synthetic_ = true;
    QCoreApplication::sendEvent(r, &release);
    synthetic_ = false;
  }

  QWidget* window = item->window();
  QWidget* child = feedbackBuilder_ ? feedbackBuilder_(draggingId_, item) : nullptr;
  if (!child) {
    auto* shot = new QLabel;
    // Without a widget from the builder the card shows a picture of the item, taken before
    // hideSource() hides it.
    shot->setPixmap(item->grab());
    child = shot;
  }
  card_ = new IosDragFeedbackCard(child, item->width(), item->height(), window);
  hideSource(item);
  // The rest of the drag comes to the container, whatever happens to the
  // pressed widget (a rebuild may delete it).
  container_->grabMouse();
  // The keyboard grab brings Escape to the container, where the event filter cancels the drag.
  container_->grabKeyboard();
  card_->show();
  card_->raise();
  // Places the card at once, as the pointer may be resting and send no move.
  dragTo(lastGlobal_);
  emit dragStarted(draggingId_);
}

// Finds the attached item under a screen point, leaving out the dragged id and hidden widgets.
// Where places overlap, the item attached first wins.
QString ReorderDragController::targetAt(const QPointF& global) const {
  for (const Item& it : items_) {
    QWidget* w = it.widget;
    if (!w || it.id.isEmpty() || it.id == draggingId_ || !w->isVisible()) continue;
    QRectF place;
    // The item is the slide wrapper itself or the child it carries.
    auto* slide = qobject_cast<IosSlideAnimationItem*>(w);
    QPointF inside;
    if (!slide && w->parentWidget()) {
      slide = qobject_cast<IosSlideAnimationItem*>(w->parentWidget());
      inside = w->pos();
    }
    if (slide && slide->parentWidget()) {
      // Uses the wrapper's layoutOffset() instead of its current position. With the parent at
      // (100, 200), an offset of (0, 50) and an 80 by 40 item at the wrapper's origin, the place
      // spans x 100 to 180 and y 250 to 290.
      const QPointF topLeft = slide->parentWidget()->mapToGlobal(slide->layoutOffset() + inside);
      place = QRectF(topLeft, QSizeF(w->size()));
    } else {
      place = QRectF(w->mapToGlobal(QPointF(0, 0)), QSizeF(w->size()));
    }
    if (place.contains(global)) return it.id;
  }
  return {};
}

void ReorderDragController::dragTo(const QPointF& global) {
  lastGlobal_ = global;
  if (card_ && card_->parentWidget()) {
    QWidget* parent = card_->parentWidget();
    // With the pointer at (300, 200), a grab offset of (20, 10) and a box origin of (8, 8), the
    // card goes to (272, 182) in a parent at the screen's origin.
    const QPointF at = parent->mapFromGlobal(global - grabOffset_) - QPointF(card_->boxOrigin());
    QPoint to = at.toPoint();
    if (QWidget* zone = keepAbove_; zone && zone->isVisible() && zone->window() == parent->window()) {
      const double highest = zone->mapTo(parent, QPoint(0, 0)).y() - card_->drawnBox().bottom();
      // Keeps the drawn box above the zone: with the zone's top at 600 and the box bottom at 90, y
      // stops at 510. Rounding down prevents an overlap by a fraction.
      if (at.y() > highest) to.setY(int(std::floor(highest)));
    }
    card_->move(to);
  }
  const QString target = targetAt(global);
  const bool entered = target != lastHover_;
  // Empty targets are stored too, so coming back to the same item after a gap counts as entering
  // it again.
  lastHover_ = target;
  if (target.isEmpty()) return;
  // Copied because a hovered handler may end the drag, which clears draggingId_; dragging_ is
  // tested again after the signal for the same reason.
  const QString dragged = draggingId_;
  if (reportEveryMove_ || entered) emit hovered(dragged, target);
  if (!dragging_ || rows_.isEmpty() || target == lastApplied_) return;
  // Unlike lastHover_, this survives gaps: going from B to empty space and back to B reports the
  // hover again but does not move the rows twice.
  lastApplied_ = target;
  // Both indices refer to the order before the move, and the first row with a matching id counts.
  // Dragging A over C in A, B, C reports 0 and 2.
  int from = -1;
  int to = -1;
  for (int i = 0; i < rows_.size(); ++i) {
    const QString id = ReorderListHelper::idOf(rows_[i]);
    if (id == dragged && from < 0) from = i;
    if (id == target && to < 0) to = i;
  }
  if (from < 0 || to < 0 || from == to) return;
  rows_ = ReorderListHelper::moveItemByDrag(rows_, dragged, target);
  changed_ = true;
  emit rowsMoved(dragged, target, from, to);
}

void ReorderDragController::cancelDrag() {
  if (!dragging_) {
    resetPending();
    return;
  }
  endDrag(true, lastGlobal_);
}

void ReorderDragController::endDrag(bool cancelled, const QPointF& global) {
  if (!dragging_ || ending_) return;
  // Releasing the grabs and showing widgets can send events that lead back here; the flag turns
  // such a nested call away.
  ending_ = true;
  const QString id = draggingId_;
  QString target;
  // Looked up before draggingId_ is cleared, since targetAt() needs it to skip the dragged item.
  if (!cancelled) target = targetAt(global);
  if (container_) {
    if (QWidget::mouseGrabber() == container_) container_->releaseMouse();
    if (QWidget::keyboardGrabber() == container_) container_->releaseKeyboard();
  }
  delete card_.data();
  for (const HiddenItem& h : hidden_) {
    if (!h.widget) continue;
    h.widget->show();
    QSizePolicy sp = h.widget->sizePolicy();
    sp.setRetainSizeWhenHidden(h.retained);
    h.widget->setSizePolicy(sp);
  }
  hidden_.clear();
  dragging_ = false;
  draggingId_.clear();
  lastHover_.clear();
  lastApplied_.clear();
  pressItem_ = nullptr;
  pressReceiver_ = nullptr;
  pressId_.clear();
  ending_ = false;
  // Signals last: a handler may rebuild the items or delete the container.
  QPointer<ReorderDragController> self(this);
  // A cancelled drag, or one released over no target, emits dragEnded alone. The id and target are
  // local copies, as the members are already cleared.
  if (!target.isEmpty()) emit dropped(id, target);
  if (self) emit dragEnded(id, cancelled);
}

}  // namespace qv::ui
