// A widget's tree written as one expression: rows and columns of widgets,
// nested layouts, stretches and fixed gaps, e.g.
//
//   ui::column({title, ui::row({cancel, save}, 10), ui::stretch()}, 12, QMargins(20, 20, 20, 20))
//
// Only what the plain box layouts do; anything else (grids, forms) is built
// with Qt's layouts as before.
#pragma once

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <initializer_list>

namespace qv::ui {

// One entry of a row or column: a widget or a nested layout (each with its
// stretch factor and alignment), a stretch or a fixed gap. Widgets and
// layouts convert to it, so most entries are written bare.
class LayoutItem {
 public:
  LayoutItem(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {})
      : widget_(widget), stretch_(stretch), alignment_(alignment) {}
  LayoutItem(QLayout* layout, int stretch = 0) : layout_(layout), stretch_(stretch) {}

  // Room that grows by factor against the other stretches.
  static LayoutItem stretch(int factor);
  // A gap of px logical pixels.
  static LayoutItem space(int px);

  void addTo(QBoxLayout* box) const;

 private:
  LayoutItem() = default;
  QWidget* widget_ = nullptr;
  QLayout* layout_ = nullptr;
  int stretch_ = 0;
  int space_ = -1;
  Qt::Alignment alignment_;
};

// The entry helpers: ui::item(widget, 1, Qt::AlignTop), ui::stretch(),
// ui::space(8).
inline LayoutItem item(QWidget* widget, int stretch, Qt::Alignment alignment = {}) {
  return {widget, stretch, alignment};
}
inline LayoutItem item(QLayout* layout, int stretch) { return {layout, stretch}; }
inline LayoutItem stretch(int factor = 1) { return LayoutItem::stretch(factor); }
inline LayoutItem space(int px) { return LayoutItem::space(px); }

// A column (or row) of the items with the given spacing (-1: the style's)
// and margins. The margins are none unless given, also once the layout is
// set on a widget (Qt would use the style's there).
QVBoxLayout* column(std::initializer_list<LayoutItem> items, int spacing = -1, QMargins margins = {});
QHBoxLayout* row(std::initializer_list<LayoutItem> items, int spacing = -1, QMargins margins = {});

// Sets layout on widget and returns the widget, so a container is one
// expression too: ui::hold(new QWidget(parent), ui::row({...})).
template <typename W>
W* hold(W* widget, QLayout* layout) {
  widget->setLayout(layout);
  return widget;
}

// Empties layout for a rebuild: each widget, also those of the rows and
// columns nested in it (which go too), is hidden at once and deleted once
// the event it may be handling is over; detach also takes it out of its
// parent at once (so a lookup by name finds only the new ones).
void clearLayout(QLayout* layout, bool detach = false);

// Where a menu opened from anchor shows whole inside the anchor's window:
// under the anchor, its right edge on the anchor's right edge (its left
// edge on the anchor's when that leaves more room), moved in from any window
// edge, and above the anchor when there is no room below. Global
// coordinates.
QPoint menuPositionInWindow(const QSize& menuSize, const QWidget* anchor);

// For a frame whose arrangement follows the window's width rather than its
// own size: calls `changed` when the widget is shown or moved into another
// window, and each time the window it sits in is resized (the window it sits
// in now is the one watched). The watch lives as long as the widget.
void followWindow(QWidget* widget, std::function<void()> changed);

}  // namespace qv::ui
