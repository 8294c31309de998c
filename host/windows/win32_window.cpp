/*
 * Wraps one Win32 top-level window in a C++ object. Create registers the shared window class if
 * needed and passes the object to CreateWindowExW; WndProc stores that pointer in the window's
 * user data on WM_NCCREATE, and later messages reach the virtual MessageHandler through it.
 * Destroy and the WM_DESTROY case call each other, and both clear the handle first, so
 * DestroyWindow runs once per window. A process-wide count of objects, not of windows, decides
 * when the class is unregistered.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "quorvane_engine.h"
#include "resource.h"

namespace {

// The frame's dark-mode attribute of the desktop window manager; older SDK
// headers do not name it.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const wchar_t kWindowClassName[] = L"QUORVANE_HOST_WIN32_WINDOW";

constexpr const wchar_t kThemeRegistryKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeRegistryValue[] = L"AppsUseLightTheme";

// Raised by the constructor and lowered by the destructor, so an object counts even before Create
// and after its window has closed.
int g_active_window_count = 0;

using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND window);

// Scales the title bar and frame with the monitor's DPI where the system
// offers it (Windows 10 1607 and later).
void EnableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (!user32) return;
  // Looked up at run time, because a direct import would keep the program from starting where
  // User32 lacks the function.
  FARPROC symbol = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
  if (symbol != nullptr) {
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(reinterpret_cast<void*>(symbol));
    enable(window);
  }
  ::FreeLibrary(user32);
}

// Logical to physical pixels, with the fraction dropped: at 120 DPI the factor is 1.25, so 10
// becomes 12 and 1280 becomes 1600.
int Scale(unsigned int source, double scale_factor) { return static_cast<int>(source * scale_factor); }

}  // namespace

// Registers the window class on first use and unregisters it when the last
// window object is gone.
class WindowClassRegistrar {
 public:
  ~WindowClassRegistrar() = default;

  static WindowClassRegistrar* GetInstance() {
    if (!instance_) instance_ = new WindowClassRegistrar();
    return instance_;
  }

  const wchar_t* GetWindowClass();
  void UnregisterWindowClass();

 private:
  WindowClassRegistrar() = default;
  static WindowClassRegistrar* instance_;
  bool class_registered_ = false;
};

WindowClassRegistrar* WindowClassRegistrar::instance_ = nullptr;

const wchar_t* WindowClassRegistrar::GetWindowClass() {
  // A class name can be registered only once at a time, so later windows reuse the first
  // registration.
  if (!class_registered_) {
    WNDCLASSW window_class{};
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClassName;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpfnWndProc = Win32Window::WndProc;
    ::RegisterClassW(&window_class);
    class_registered_ = true;
  }
  return kWindowClassName;
}

void WindowClassRegistrar::UnregisterWindowClass() {
  if (!class_registered_) return;
  ::UnregisterClassW(kWindowClassName, nullptr);
  class_registered_ = false;
}

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  // Lowered first, so that Destroy sees zero for the last object and unregisters the class. Inside
  // a destructor the virtual OnDestroy resolves to this class's own version; a subclass with work
  // to do there needs Destroy to run earlier.
  --g_active_window_count;
  Destroy();
}

int Win32Window::LiveWindowCount() { return g_active_window_count; }

const wchar_t* Win32Window::WindowClassName() { return kWindowClassName; }

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  // Replaces a window left from an earlier Create; OnDestroy runs here even when there was none.
  Destroy();

  const wchar_t* window_class = WindowClassRegistrar::GetInstance()->GetWindowClass();

  const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const UINT dpi = QvDesktopGetDpiForMonitor(monitor);
  const double scale_factor = dpi / 96.0;

  // WM_NCCREATE arrives during this call, so window_handle_ is set by the time OnCreate runs. If
  // OnCreate answers false, the window still exists until Destroy.
  HWND window =
      ::CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale_factor),
                        Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
                        Scale(size.height, scale_factor), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window) return false;

  UpdateTheme(window);
  return OnCreate();
}

// ShowWindow answers whether the window was visible before, not whether it succeeded, so the first
// call on a hidden window gives false.
bool Win32Window::Show() { return ::ShowWindow(window_handle_, SW_SHOWNORMAL); }

LRESULT CALLBACK Win32Window::WndProc(HWND const window, UINT const message, WPARAM const wparam,
                                      LPARAM const lparam) noexcept {
  // The last argument of CreateWindowExW comes back here. A message that arrives earlier finds no
  // object in the user data and gets the default handling.
  if (message == WM_NCCREATE) {
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    EnableFullDpiSupportIfAvailable(window);
    that->window_handle_ = window;
  } else if (Win32Window* that = GetThisFromHandle(window)) {
    return that->MessageHandler(window, message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The system is already destroying this window; clearing the handle keeps Destroy from
      // calling DestroyWindow again. If Destroy began the teardown, OnDestroy runs a second time
      // here, so overrides must bear repeated calls.
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) ::PostQuitMessage(0);
      return 0;

    case WM_DPICHANGED: {
      // Windows suggests a rectangle for the new DPI, already in physical pixels, so it is applied
      // without Scale.
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      const LONG width = suggested->right - suggested->left;
      const LONG height = suggested->bottom - suggested->top;
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE: {
      if (child_content_ != nullptr) {
        const RECT rect = GetClientArea();
        ::MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (child_content_ != nullptr) ::SetFocus(child_content_);
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED: UpdateTheme(hwnd); return 0;
  }
  // The handle of the message, not window_handle_: it is already cleared for
  // the messages that follow the window's destruction.
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::Destroy() {
  OnDestroy();

  if (window_handle_) {
    HWND window = window_handle_;
    // DestroyWindow sends WM_DESTROY before it returns, which re-enters this method; the null
    // handle makes the inner call skip this block.
    window_handle_ = nullptr;
    ::DestroyWindow(window);
  }
  // Comes after DestroyWindow because a class cannot be unregistered while one of its windows
  // exists.
  if (g_active_window_count == 0) WindowClassRegistrar::GetInstance()->UnregisterWindowClass();
}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::SetChildContent(HWND content) {
  child_content_ = content;
  ::SetParent(content, window_handle_);
  // Gives the child its first size; later WM_SIZE messages keep it in step.
  const RECT frame = GetClientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() {
  // Stays all zeros when there is no window.
  RECT frame{};
  ::GetClientRect(window_handle_, &frame);
  return frame;
}

HWND Win32Window::GetHandle() { return window_handle_; }

void Win32Window::SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::UpdateTheme(HWND const window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kThemeRegistryKey, kThemeRegistryValue, RRF_RT_REG_DWORD,
                                        nullptr, &light_mode, &light_mode_size);
  // Without a readable setting the frame keeps its present look.
  if (result != ERROR_SUCCESS) return;
  // The setting is 0 for dark and 1 for light, hence the reversed test.
  BOOL enable_dark_mode = light_mode == 0;
  ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}
