// C++ bridge between stand-in window handles and the Qt widgets behind them,
// for the engine's implementation on this machine, and the seams tests use to
// play the part of the system. Not part of the Windows API and never included
// by the host.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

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

// Records the program's arguments as the process's UTF-16 command line,
// quoted the way CommandLineToArgvW splits it. Arguments are UTF-8; byte
// sequences that are not UTF-8 keep their shape as unpaired surrogates
// (encoded surrogates stay themselves, a stray byte b becomes 0xDC00 + b), so
// such an argument reaches the host as text that is not valid UTF-16.
QV_STANDIN_API void recordCommandLine(int argc, const char* const* argv);
// The part of the command line after the program name.
QV_STANDIN_API LPWSTR commandLineAfterProgramName();

// Test seams for values of the system.
// A registry DWORD under HKEY_CURRENT_USER; std::nullopt makes it missing.
QV_STANDIN_API void setRegistryDword(const std::wstring& sub_key, const std::wstring& value, std::optional<DWORD> data);
// Forget every registry value set by a test (the system's own values return).
QV_STANDIN_API void clearRegistryOverrides();
// Whether a debugger is present; std::nullopt: ask the system.
QV_STANDIN_API void setDebuggerPresent(std::optional<bool> present);
// The next window creations fail, as when the system has no resources left.
QV_STANDIN_API void setFailWindowCreation(bool fail);
// Once a class window is shown, a WM_CLOSE is posted to it (as a user closing
// it). Also set by the environment variable QV_STANDIN_CLOSE_WHEN_SHOWN=1.
QV_STANDIN_API void setCloseWhenShown(bool close);

// Test read-back.
// The dark-mode attribute (20) as last set on the window; nullopt when never.
QV_STANDIN_API std::optional<bool> darkModeAttribute(HWND window);
QV_STANDIN_API bool isWindowClassRegistered(const wchar_t* class_name);
QV_STANDIN_API bool isWindowVisible(HWND window);
// The window's rectangle in physical pixels.
QV_STANDIN_API RECT windowRect(HWND window);
QV_STANDIN_API bool comInitialized();

// Sends a message to a window's procedure now, as the system would.
QV_STANDIN_API LRESULT sendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The window moved to a monitor of another DPI: the window receives
// WM_DPICHANGED with the rectangle the system suggests (same origin, size
// scaled by the ratio of the DPIs).
QV_STANDIN_API void simulateDpiChange(HWND window, UINT new_dpi);

}  // namespace qvstandin
