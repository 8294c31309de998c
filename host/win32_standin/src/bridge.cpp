/*
 * Maps Qt widgets and screens to window and monitor handles and back, and answers questions about
 * their scale. A handle is made on first request and freed when its Qt object is destroyed. A
 * widget carries its handle in a dynamic property, while monitors sit in one table keyed by
 * screen.
 */
#include "qv_standin_bridge.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "standin_internal.h"

namespace qvstandin {
namespace {
UINT g_dpiOverride = 0;
const char* kHandleProperty = "_qv_standin_hwnd";

QHash<QScreen*, QvStandinMonitor*>& monitors() {
  static QHash<QScreen*, QvStandinMonitor*> m;
  return m;
}
}  // namespace

HWND hwndForWidget(QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant stored = widget->property(kHandleProperty);
  if (stored.isValid()) return static_cast<HWND>(stored.value<void*>());
  auto* handle = new QvStandinWindow;
  handle->widget = widget;
  widget->setProperty(kHandleProperty, QVariant::fromValue<void*>(handle));
  QObject::connect(widget, &QObject::destroyed, [handle] { delete handle; });
  return handle;
}

QWidget* widgetForHwnd(HWND hwnd) { return hwnd ? hwnd->widget.data() : nullptr; }

HMONITOR monitorForScreen(QScreen* screen) {
  if (!screen) return nullptr;
  auto& m = monitors();
  auto it = m.find(screen);
  if (it != m.end()) return it.value();
  auto* mon = new QvStandinMonitor{screen};
  m.insert(screen, mon);
  // Taking the entry out as it is freed keeps a later screen at the same address from finding a
  // dead handle.
  QObject::connect(screen, &QObject::destroyed, [screen] { delete monitors().take(screen); });
  return mon;
}

QScreen* screenForMonitor(HMONITOR monitor) { return monitor ? monitor->screen.data() : nullptr; }

UINT dpiForMonitor(HMONITOR monitor) {
  if (g_dpiOverride) return g_dpiOverride;
  QScreen* s = screenForMonitor(monitor);
  if (!s) s = QGuiApplication::primaryScreen();
  // Adding 0.5 before the cast rounds to the nearest integer: 95.6 gives 96, not 95.
  return s ? static_cast<UINT>(s->logicalDotsPerInch() + 0.5) : 96;
}

void setDpiOverride(UINT dpi) { g_dpiOverride = dpi; }

double pixelRatio(QWidget* widget) {
  if (widget) return widget->devicePixelRatioF();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

}  // namespace qvstandin
