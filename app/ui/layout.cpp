/*
 * Fills box layouts from lists of entries, empties them again, places menus inside a window and
 * reports window changes to a widget. column and row share fillLayoutBox, where each LayoutItem
 * adds itself to the box through addTo. followWindow rests on WindowWatch, an event filter that is
 * a child of the widget it serves and dies with it.
 */
#include "ui/layout.h"

#include <QEvent>
#include <QPointer>
#include <algorithm>

namespace qv::ui {

void clearLayout(QLayout* layout, bool detach) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      if (detach) w->setParent(nullptr);
      w->deleteLater();
    }
    // A nested layout is its own item, so it is emptied here before the delete below destroys it.
    if (QLayout* inner = item->layout()) clearLayout(inner, detach);
    delete item;
  }
}

LayoutItem LayoutItem::stretch(int factor) {
  LayoutItem i;
  i.stretch_ = factor;
  return i;
}

LayoutItem LayoutItem::space(int px) {
  LayoutItem i;
  i.space_ = px;
  return i;
}

// The first kind that is set wins. space_ starts at -1, so space(0) is still a gap and not a
// stretch.
void LayoutItem::addTo(QBoxLayout* box) const {
  if (widget_)
    box->addWidget(widget_, stretch_, alignment_);
  else if (layout_)
    box->addLayout(layout_, stretch_);
  else if (space_ >= 0)
    box->addSpacing(space_);
  else
    box->addStretch(stretch_);
}

namespace {

template <typename Box>
Box* fillLayoutBox(Box* box, std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  box->setContentsMargins(margins);
  if (spacing >= 0) box->setSpacing(spacing);
  for (const LayoutItem& i : items) i.addTo(box);
  return box;
}

}  // namespace

QVBoxLayout* column(std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  return fillLayoutBox(new QVBoxLayout, items, spacing, margins);
}

QHBoxLayout* row(std::initializer_list<LayoutItem> items, int spacing, QMargins margins) {
  return fillLayoutBox(new QHBoxLayout, items, spacing, margins);
}

QPoint menuPositionInWindow(const QSize& menuSize, const QWidget* anchor) {
  const QWidget* win = anchor->window();
  const QRect window(win->mapToGlobal(QPoint(0, 0)), win->size());
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  // QRect::right() is left + width - 1, hence the + 1: an anchor at 100, 40 wide, with a menu of
  // 120 gives 139 + 1 - 120 = 20.
  int x = at.right() + 1 - menuSize.width();
  if (x < window.left() && at.left() + menuSize.width() <= window.right() + 1) x = at.left();
  // std::clamp needs its upper bound not below its lower one; the max keeps that for a menu wider
  // than the window, which then starts at the window's left edge.
  x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - menuSize.width()));
  int y = at.bottom() + 1;
  if (y + menuSize.height() > window.bottom() + 1 && at.top() - menuSize.height() >= window.top())
    y = at.top() - menuSize.height();
  y = std::clamp(y, window.top(), std::max(window.top(), window.bottom() + 1 - menuSize.height()));
  return {x, y};
}

namespace {

class WindowWatch : public QObject {
 public:
  WindowWatch(QWidget* widget, std::function<void()> changed)
      : QObject(widget), widget_(widget), changed_(std::move(changed)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == widget_ && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)) {
      watchWindow();
      changed_();
    } else if (watched == window_ && watched != widget_ && e->type() == QEvent::Resize) {
      changed_();
    }
    return false;
  }

 private:
  void watchWindow() {
    QWidget* now = widget_->window();
    if (now == window_) return;
    // When the widget was its own window, its filter is the one from the constructor and must
    // stay, or later Show and ParentChange events would be missed.
    if (window_ && window_ != widget_) window_->removeEventFilter(this);
    window_ = now;
    if (now != widget_) now->installEventFilter(this);
  }
  QWidget* widget_;
  QPointer<QWidget> window_;
  std::function<void()> changed_;
};

}  // namespace

void followWindow(QWidget* widget, std::function<void()> changed) { new WindowWatch(widget, std::move(changed)); }

}  // namespace qv::ui
