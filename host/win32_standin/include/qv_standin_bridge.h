// C++ bridge between stand-in window handles and the Qt widgets behind them,
// for the engine's implementation on this machine. Not part of the Windows
// API and never included by the host.
#pragma once

#include <windows.h>

class QWidget;
class QScreen;

namespace qvstandin {

// The handle of a widget, created on first use; the handle lives as long as
// the widget.
QV_STANDIN_API HWND hwndForWidget(QWidget* widget);
QV_STANDIN_API QWidget* widgetForHwnd(HWND hwnd);

QV_STANDIN_API HMONITOR monitorForScreen(QScreen* screen);
QV_STANDIN_API QScreen* screenForMonitor(HMONITOR monitor);
// Dots per inch of a monitor: the test override when one is set, else the
// screen's logical DPI.
QV_STANDIN_API UINT dpiForMonitor(HMONITOR monitor);
// Test seam: every monitor reports this DPI (0 removes the override).
QV_STANDIN_API void setDpiOverride(UINT dpi);

}  // namespace qvstandin
