// Internal state of the stand-in, shared by its source files.
#pragma once

#include <windows.h>

#include <QPointer>
#include <QWidget>
#include <map>

struct QvStandinWindow {
  QPointer<QWidget> widget;
  WNDPROC proc = nullptr;  // windows of a registered class only
  LONG_PTR user_data = 0;
  std::map<DWORD, int> dwm_attributes;
  bool destroying = false;
  UINT dpi = 96;  // of the monitor the window is on
};

struct QvStandinMonitor {
  QPointer<QScreen> screen;
};

namespace qvstandin {
// Calls the window procedure of a class window directly (no-op for others).
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
double pixelRatio(QWidget* widget);
// What GetLastError answers next.
void setLastError(DWORD error);
}  // namespace qvstandin
