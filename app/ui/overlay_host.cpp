/*
 * Keeps a transparent child widget over a window and shapes it to the entries lying on it.
 * Attached entries carry their layer and a running order number as dynamic properties, from which
 * entries() derives the stacking. Changes to an entry's geometry or visibility, or its removal,
 * lead to updateMask(), which cuts the host to the visible entries or hides it when there are
 * none. The event filter serves both the window, whose size the host follows, and the entries.
 */
#include "ui/overlay_host.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <algorithm>

namespace qv::ui {

namespace {
constexpr const char* kLayerProperty = "qv_overlay_layer";
constexpr const char* kOrderProperty = "qv_overlay_order";
QPointer<OverlayHost> g_global;
// Counts up over all hosts. In one layer the higher number lies on top: of entries 5 and 9 the
// second does, until bringUp() gives the first one 10.
quint64 g_order = 0;
}  // namespace

OverlayHost::OverlayHost(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("overlay_host"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  hide();
}

OverlayHost* OverlayHost::install(QWidget* window) {
  if (!window) return nullptr;
  window = window->window();
  if (OverlayHost* existing = of(window)) return existing;
  return new OverlayHost(window);
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
  if (!widget) return nullptr;
  const QWidget* win = widget->window();
  for (QObject* child : win->children())
    if (auto* host = qobject_cast<OverlayHost*>(child)) return host;
  return nullptr;
}

void OverlayHost::setGlobal(OverlayHost* host) { g_global = host; }
OverlayHost* OverlayHost::global() { return g_global.data(); }

OverlayHost* OverlayHost::resolve(const QWidget* context) {
  if (OverlayHost* h = of(context)) return h;
  if (g_global) return g_global.data();
  if (OverlayHost* h = of(QApplication::activeWindow())) return h;
  return nullptr;
}

void OverlayHost::attach(QWidget* entry, int layer) {
  entry->setProperty(kLayerProperty, layer);
  entry->setProperty(kOrderProperty, ++g_order);
  entry->setParent(this);
  entry->installEventFilter(this);
  entry->show();
  restack();
  updateMask();
}

void OverlayHost::bringUp(QWidget* entry) {
  entry->setProperty(kOrderProperty, ++g_order);
  restack();
  updateMask();
}

void OverlayHost::setCoveredBy(QWidget* entry, bool covers) {
  // Covers deleted meanwhile have become null pointers and are dropped here, so they do not count
  // below. With several covers the host stays opaque until the last one is withdrawn.
  covers_.removeAll(nullptr);
  covers_.removeAll(entry);
  if (covers) covers_.append(entry);
  setAttribute(Qt::WA_OpaquePaintEvent, !covers_.isEmpty());
}

QList<QWidget*> OverlayHost::entries() const {
  QList<QWidget*> out;
  for (QObject* c : children())
    if (auto* w = qobject_cast<QWidget*>(c); w && w->property(kLayerProperty).isValid()) out << w;
  // The layer decides first: a toast (40) with order 1 still lies above a modal (20) with order 9.
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    const int la = a->property(kLayerProperty).toInt(), lb = b->property(kLayerProperty).toInt();
    if (la != lb) return la < lb;
    return a->property(kOrderProperty).toULongLong() < b->property(kOrderProperty).toULongLong();
  });
  return out;
}

void OverlayHost::restack() {
  // Raising from lowest to highest leaves the last entry on top.
  for (QWidget* w : entries()) w->raise();
  raise();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Resize: setGeometry(window_->rect()); break;
      case QEvent::ChildAdded:
        // A screen added to the window later must not cover the overlay.
        if (!raisePending_) {
          raisePending_ = true;
          // Queued so that the raise runs after the code adding the child has finished; the flag
          // folds several additions into one raise.
          QMetaObject::invokeMethod(
              this,
              [this] {
                raisePending_ = false;
                raise();
              },
              Qt::QueuedConnection);
        }
        break;
      default: break;
    }
  } else {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide: scheduleUpdateMask(); break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Entries that place themselves on this signal have moved before the mask is computed.
  emit resized(size());
  updateMask();
}

void OverlayHost::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  if (event->removed()) scheduleUpdateMask();
}

void OverlayHost::scheduleUpdateMask() {
  if (maskPending_) return;
  maskPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        maskPending_ = false;
        updateMask();
      },
      Qt::QueuedConnection);
}

void OverlayHost::updateMask() {
  QRegion region;
  // isVisibleTo() ignores that the host itself is hidden. With isVisible() no entry would count
  // while it is, and the host could not come back.
  for (QWidget* w : entries())
    if (w->isVisibleTo(this)) region += w->geometry();
  region &= rect();
  if (region.isEmpty()) {
    // An empty mask would mean "no mask": hide instead, so that the window
    // below receives every click.
    clearMask();
    hide();
    return;
  }
  setMask(region);
  if (!isVisible()) {
    show();
    raise();
  }
}

}  // namespace qv::ui
