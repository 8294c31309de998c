// Checks of what a window shows, as a person would see it: a control cut by
// the edge of whatever holds it (the window, a card, a header), and a chip
// narrower than its own label. Widgets inside a scroll view's viewport lie
// beyond it on purpose and are left out; so are hidden ones.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>

#include "ui/widgets/form_kit.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/zarvopos_page_header.h"

namespace qvtest {

inline QString describe(const QWidget* w) {
  QString path;
  for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
    const QString name =
        p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName();
    path = path.isEmpty() ? name : name + QLatin1Char('/') + path;
    if (path.size() > 160) break;
  }
  return path;
}

// Whether the widget lies in a scroll view's scrolled content (or is its viewport).
inline bool scrolled(const QWidget* w) {
  for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
    const QWidget* up = p->parentWidget();
    if (const auto* area = up ? qobject_cast<const QAbstractScrollArea*>(up->parentWidget()) : nullptr;
        area && area->viewport() == up)
      return true;
  }
  return false;
}

// Visible widgets that reach past the widget holding them (or the window),
// by more than a pixel, with where they lie; empty when nothing is cut.
// With `under`, only the widgets inside it are looked at.
inline QStringList cutWidgets(const QWidget* window, const QWidget* under = nullptr) {
  QStringList out;
  const QRect win = window->rect();
  for (const QWidget* w : (under ? under : window)->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->size().isEmpty() || w->isWindow() || scrolled(w)) continue;
    if (w->testAttribute(Qt::WA_DontShowOnScreen)) continue;
    const QWidget* parent = w->parentWidget();
    const QRect inParent = parent->rect().adjusted(-1, -1, 1, 1);
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!inParent.contains(w->geometry()) || !win.adjusted(-1, -1, 1, 1).contains(inWindow)) {
      out << QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                 .arg(describe(w))
                 .arg(w->x())
                 .arg(w->y())
                 .arg(w->width())
                 .arg(w->height())
                 .arg(parent->width())
                 .arg(parent->height());
    }
  }
  return out;
}

// The label a chip shows: a button's text, else its accessible name.
inline QString chipText(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return w->accessibleName();
}

// Chips (widgets named "…chip") narrower than the label they show, or cut
// by the strip that holds them.
inline QStringList squeezedChips(const QWidget* window) {
  QStringList out;
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->objectName().endsWith(QLatin1String("chip"))) continue;
    const QString text = chipText(w);
    // What the chip itself asks for to show its label (its font, padding and
    // icon), and at least the label in the widget's font.
    int need = w->sizeHint().width();
    for (const QString& line : text.split(QLatin1Char('\n')))  // a label of two lines: its wider one
      need = std::max(need, QFontMetrics(w->font()).horizontalAdvance(line));
    if (w->width() < need) out << QStringLiteral("%1 \"%2\" %3 < %4").arg(describe(w), text).arg(w->width()).arg(need);
    // A row of chips may scroll sideways, never cut a chip's height (a
    // scroll bar across it, a strip lower than its chips).
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
      const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
      if (!area || area->viewport() != p) continue;
      if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) break;  // a page that scrolls down
      const int top = w->mapTo(p, QPoint(0, 0)).y();
      if (top < -1 || top + w->height() > p->height() + 1)
        out << QStringLiteral("%1 \"%2\" cut by its strip: %3 high at %4 in %5")
                   .arg(describe(w), text)
                   .arg(w->height())
                   .arg(top)
                   .arg(p->height());
      break;
    }
  }
  return out;
}

// With each list under a page's floating buttons scrolled to its end: the
// items still lying under the buttons (the last row should clear them).
inline QStringList coveredByFloating(const QWidget* window) {
  QStringList out;
  for (const auto* fab : window->findChildren<qv::ui::FloatingToolsAndAddFab*>()) {
    if (!fab->isVisibleTo(window) || !fab->parentWidget()) continue;
    const QRect fabAt(fab->mapTo(window, QPoint(0, 0)), fab->size());
    for (auto* area : fab->parentWidget()->findChildren<QScrollArea*>()) {
      if (!area->isVisibleTo(window) || !area->widget() || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        continue;
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      QCoreApplication::processEvents();
      const QRect view(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
      for (const QWidget* item : area->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isVisibleTo(window) || item->size().isEmpty()) continue;
        const QRect seen = QRect(item->mapTo(window, QPoint(0, 0)), item->size()) & view;
        if (seen.intersects(fabAt)) out << QStringLiteral("%1 under the floating buttons").arg(describe(item));
      }
    }
  }
  return out;
}

// Page header titles cut with an ellipsis.
inline QStringList cutTitles(const QWidget* window) {
  QStringList out;
  for (const auto* header : window->findChildren<qv::ui::ZarvoPosPageHeader*>()) {
    if (!header->isVisibleTo(window)) continue;
    // ElidingLabel has no meta-object of its own: every child is looked at.
    for (const QWidget* w : header->findChildren<QWidget*>())
      if (const auto* l = dynamic_cast<const qv::ui::form::ElidingLabel*>(w);
          l && l->isVisibleTo(window) && l->fullText() == header->title() &&
          l->width() < QFontMetrics(l->font()).horizontalAdvance(l->fullText()))
        out << QStringLiteral("\"%1\" in %2").arg(l->fullText()).arg(l->width());
  }
  return out;
}

// Scroll bars shown under the widget that are the toolkit's plain ones: wider
// than the kit's thin bar or drawn with step arrows at their ends.
inline QStringList plainScrollBars(const QWidget* under) {
  QStringList out;
  for (const QScrollBar* bar : under->findChildren<QScrollBar*>()) {
    if (!bar->isVisibleTo(under->window()) || bar->size().isEmpty()) continue;
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.subControls = QStyle::SC_All;
    const int thickness = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
    const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar);
    const QRect sub = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, bar);
    if (thickness > 8 || !add.isEmpty() || !sub.isEmpty())
      out << QStringLiteral("%1: %2 px thick, arrows %3x%4 and %5x%6")
                 .arg(describe(bar))
                 .arg(thickness)
                 .arg(add.width())
                 .arg(add.height())
                 .arg(sub.width())
                 .arg(sub.height());
  }
  return out;
}

}  // namespace qvtest
