// Long-press drag to reorder, for a list or grid of item widgets. A screen
// attaches each item widget with its row id; a press held for the long-press
// time lifts the item: the item's place stays as an empty gap, a lifted
// IosDragFeedbackCard follows the pointer, and while it passes over another
// item the controller reports the target. With a row list set (setRows) it
// also moves the rows with ReorderListHelper::moveItemByDrag and reports the
// from/to positions, so the screen only re-places its items.
//
// Hit tests use an IosSlideAnimationItem's layout place, not where it is
// drawn mid-slide, so a sliding neighbour does not bounce the order back;
// this holds for an item that is the wrapper or the child it carries.
// A press that moves more than kSlop before the time is up is no long press;
// Escape or cancelDrag() ends a drag without a drop.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantMap>
#include <functional>

#include "core/reorder_helper.h"

class QWidget;

namespace qv {
class Timer;
}

namespace qv::ui {

class IosDragFeedbackCard;

class ReorderDragController : public QObject {
  Q_OBJECT
 public:
  // The platform's usual long press; screens pass their own (450, 350, 260).
  static constexpr qint64 kDefaultLongPressMs = 500;
  static constexpr double kSlop = 18;

  // The container holds the items (at any depth) and takes the pointer for
  // the length of a drag. The controller is the container's child.
  explicit ReorderDragController(QWidget* container);
  ~ReorderDragController() override;

  void setLongPressMs(qint64 ms) { longPressMs_ = ms; }
  qint64 longPressMs() const { return longPressMs_; }
  // True (default): hovered() on every pointer move over a target; false:
  // only when the pointer enters a new target.
  void setReportEveryMove(bool every) { reportEveryMove_ = every; }
  // The lifted image's child for an item; default a snapshot of the item.
  void setFeedbackBuilder(std::function<QWidget*(const QString& id, QWidget* item)> builder) {
    feedbackBuilder_ = std::move(builder);
  }
  // Leave the item drawn in its place while lifted (default: an empty gap).
  void setKeepSourceVisible(bool keep) { keepSourceVisible_ = keep; }
  // A drop zone under the items whose text must stay readable: while it
  // shows, the lifted card stays above its top edge (the pointer may go on
  // into the zone, the card waits above it).
  void setKeepAbove(QWidget* zone) { keepAbove_ = zone; }

  // An item with an empty id is never lifted nor a target. Attaching a new
  // widget for the id being dragged (a rebuild) shows it as the gap too.
  void attach(QWidget* item, const QString& id);
  void detach(QWidget* item);
  void clearItems();
  QString idOf(QWidget* item) const;

  // Optional row list the drag reorders.
  void setRows(const QList<QVariantMap>& rows) { rows_ = rows; }
  const QList<QVariantMap>& rows() const { return rows_; }
  // The rows renumbered and their position list, for saving.
  ReorderResult result() const { return ReorderListHelper::reindexAll(rows_); }
  // The current (or last) drag moved at least one row.
  bool orderChanged() const { return changed_; }

  bool isDragging() const { return dragging_; }
  bool isPressPending() const;
  QString draggingId() const { return draggingId_; }
  IosDragFeedbackCard* feedbackCard() const { return card_; }
  void cancelDrag();

 signals:
  void dragStarted(const QString& id);
  void hovered(const QString& draggedId, const QString& targetId);
  // The row list changed: the dragged row went from one index to another.
  void rowsMoved(const QString& draggedId, const QString& targetId, int from, int to);
  void dropped(const QString& draggedId, const QString& targetId);
  // Always last for a drag: after a drop, a release elsewhere or a cancel.
  void dragEnded(const QString& draggedId, bool cancelled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QString id;
  };
  struct HiddenItem {
    QPointer<QWidget> widget;
    bool retained;
  };
  bool handleMouse(QWidget* watched, QEvent* event);
  void beginDrag();
  void dragTo(const QPointF& global);
  void endDrag(bool cancelled, const QPointF& global);
  void resetPending();
  void hideSource(QWidget* item);
  QString targetAt(const QPointF& global) const;
  QWidget* itemFor(const QString& id) const;

  QPointer<QWidget> container_;
  qv::Timer* longPress_;
  qint64 longPressMs_ = kDefaultLongPressMs;
  bool reportEveryMove_ = true;
  bool keepSourceVisible_ = false;
  QPointer<QWidget> keepAbove_;
  std::function<QWidget*(const QString&, QWidget*)> feedbackBuilder_;
  QList<Item> items_;
  QList<QVariantMap> rows_;

  // The press that may become a drag.
  QPointer<QWidget> pressItem_;
  QPointer<QWidget> pressReceiver_;
  QString pressId_;
  QPointF pressGlobal_;
  QPointF grabOffset_;  // the pointer's place inside the item
  QPointF lastGlobal_;

  bool dragging_ = false;
  bool ending_ = false;
  bool synthetic_ = false;
  bool changed_ = false;
  QString draggingId_;
  QString lastHover_;
  QString lastApplied_;
  QPointer<IosDragFeedbackCard> card_;
  QList<HiddenItem> hidden_;
};

}  // namespace qv::ui
