// What the window shows after wheel-scrolling a scroll view, against a full
// repaint of the same position. Read from the window's backing store (the
// offscreen platform's grabWindow), not from QWidget::grab, which paints
// afresh and so would hide what scrolling left behind.
#pragma once

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "support/test_support.h"

namespace qvtest {

struct WheelRepaint {
  int scrolledBy = 0;  // how far the wheel moved the vertical bar
  int differing = 0;   // pixels that differ from the full repaint
  QRect where;         // the box around them, in window coordinates
};

// A visible scroll view under the widget with room to scroll (taller than a
// single row), or none.
inline QAbstractScrollArea* scrollableArea(const QWidget* under) {
  QAbstractScrollArea* found = nullptr;
  if (!under) return nullptr;
  for (auto* s : under->findChildren<QAbstractScrollArea*>())
    if (s->isVisible() && s->verticalScrollBar()->maximum() > 0 && s->height() > 100) found = s;
  return found;
}

inline QImage shownPixels(QWidget* window) {
  processEvents();
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

inline WheelRepaint wheelAgainstRepaint(QWidget* window, QAbstractScrollArea* area, int notches) {
  WheelRepaint out;
  QWidget* viewport = area->viewport();
  shownPixels(window);
  const int before = area->verticalScrollBar()->value();
  for (int i = 0; i < notches; ++i) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    processEvents();
  }
  out.scrolledBy = area->verticalScrollBar()->value() - before;
  const QImage scrolled = shownPixels(window);
  window->repaint();
  const QImage fresh = shownPixels(window);
  for (int y = 0; y < scrolled.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(scrolled.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
    for (int x = 0; x < scrolled.width(); ++x)
      if (a[x] != b[x]) {
        ++out.differing;
        out.where |= QRect(x, y, 1, 1);
      }
  }
  return out;
}

}  // namespace qvtest
