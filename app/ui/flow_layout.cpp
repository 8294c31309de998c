/*
 * Arranges items in wrapping rows. One walk, place(), both measures and arranges: heightForWidth
 * runs it without touching the items, setGeometry runs it to move them, so the promised height and
 * the actual rows agree. The layout owns its items until takeAt hands one to the caller. Items
 * that report themselves empty, such as hidden widgets, take neither room nor gap.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace qv::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
  // Gives the widget the layout's parent widget; the QWidgetItem alone would not.
  addChildWidget(widget);
  auto* item = new QWidgetItem(widget);
  if (index < 0 || index > items_.size())
    items_.append(item);
  else
    items_.insert(index, item);
  invalidate();
}

int FlowLayout::count() const { return int(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  // Null past the end is what stops the destructor's loop.
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  // Any item may be narrowed to the row's width, so the narrowest row is the
  // widest of the items' own minimums.
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // Everything on one row.
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    width += s.width() + (shown++ ? hSpacing_ : 0);
    height = std::max(height, s.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The hint, raised to the item's minimum, with both capped at the row: in a row of 200 a hint
    // of 300 gives 200, and a hint of 20 with a minimum of 50 gives 50.
    const int w = std::max(std::min(hint.width(), area.width()), std::min(item->minimumSize().width(), area.width()));
    // In a row of 100 with gaps of 4, items 40 wide start at 0 and 44; the third would run from 88
    // to 128, so it opens a new row.
    if (x > area.x() && x + w > area.x() + area.width()) {
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
    if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(w, h)));
    x += w + hSpacing_;
    rowHeight = std::max(rowHeight, h);
  }
  const QMargins m = contentsMargins();
  // y already includes the top margin, so only the bottom one is added.
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace qv::ui
