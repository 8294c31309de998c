// What the catalogue screens (the food menu, the retail goods, the tables)
// share in their states: the kinds of message they show, the placing of a
// grid or list of tiles, the pace of a live drag and the move of a row in a
// reorder list. Each screen keeps its own lists, requests and rules.
#pragma once

#include <QList>
#include <QMargins>
#include <QPointF>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <optional>

#include "ui/app_toast.h"

class QObject;

namespace qv::ui::catalogue {

// The three messages a catalogue state asks its screen to show.
using Toast = ::Feedback;

// The place of each tile in a grid (or a list: one column).
struct Geometry {
  int columns = 1;        // the grid's columns
  int layoutColumns = 1;  // the columns the tiles are placed in
  double tileWidth = 0, tileHeight = 0, columnGap = 0, rowGap = 0;
  QMargins padding;
  QPointF offsetOf(int index) const;
  double contentHeight(int count) const;
};

// The product grid for the measured width (both paddings come off it) and
// the stored tile size ("small", "normal", "large"). `columns` counts the
// tiles of full width a row holds; the tiles are placed in as many columns
// as fit with their gaps.
Geometry productGrid(double availableWidth, bool wide, const QString& productSize);
// One row a line, rowHeight high every pitch.
Geometry productList(double availableWidth, bool wide, double rowHeight, double pitch);

// A change to a state whose screen is open (none once it closed), and one
// redraw on the next turn for every change made in this one.
void changeAndRedraw(QObject* state, bool mounted, bool* redrawQueued, const std::function<void()>& change,
                     std::function<void()> redraw);

// The pace of a live drag: a hover moves the dragged row only onto another
// row than the last one moved onto, and at most once every gapMs. On a yes
// the step is counted (lastTarget, lastAt).
bool admitLiveStep(const QString& dragged, const QString& target, std::optional<QString>& lastTarget, qint64& lastAt,
                   qint64 gapMs);

// A reorder list's row from `from` to `to` (clamped); false when `from` is
// not a row.
template <typename T>
bool moveRow(QList<T>& rows, int from, int to) {
  if (from < 0 || from >= rows.size()) return false;
  rows.insert(std::clamp(to, 0, int(rows.size()) - 1), rows.takeAt(from));
  return true;
}

}  // namespace qv::ui::catalogue
