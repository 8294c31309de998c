#include "ui/chip_strip.h"

#include <QEvent>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>
#include <cstdlib>

namespace qv::ui {

ChipStrip::ChipStrip(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("chip_strip"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

void ChipStrip::setRow(QWidget* row) {
  const bool filled = row && row->autoFillBackground();
  setWidget(row);
  if (row) row->setAutoFillBackground(filled);
}

void ChipStrip::reveal(QWidget* chip) {
  if (!chip || !widget() || !widget()->isAncestorOf(chip)) return;
  const QRect r(chip->mapTo(widget(), QPoint(0, 0)), chip->size());
  ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 8, 0);
}

bool ChipStrip::overflows() const { return horizontalScrollBar()->maximum() > 0; }

void ChipStrip::wheelEvent(QWheelEvent* e) {
  QScrollBar* bar = horizontalScrollBar();
  if (bar->maximum() <= 0) {
    e->ignore();
    return;
  }
  // A plain wheel turns sideways here; a sideways wheel or pad goes as it is.
  const QPoint pixels = e->pixelDelta();
  const QPoint angle = e->angleDelta();
  int step = 0;
  if (!pixels.isNull())
    step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
  else
    step = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) * 40 / 120;
  const int before = bar->value();
  bar->setValue(before - step);
  // At an end the page beneath scrolls on.
  if (bar->value() == before)
    e->ignore();
  else
    e->accept();
}

bool ChipStrip::viewportEvent(QEvent* e) {
  // The row keeps the strip's height: a chip row never scrolls up and down.
  if (e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return e->isAccepted();
  }
  return QScrollArea::viewportEvent(e);
}

}  // namespace qv::ui
