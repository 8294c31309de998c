#ifndef QUORVANE_HOST_WIN32_WINDOW_H_
#define QUORVANE_HOST_WIN32_WINDOW_H_

#include <windows.h>

#include <string>

// A top-level window that scales with the DPI of its monitor, follows the
// system's light or dark app mode and hosts one child content window.
// Subclasses react to creation, destruction and messages.
class Win32Window {
 public:
  struct Point {
    unsigned int x;
    unsigned int y;
    Point(unsigned int x, unsigned int y) : x(x), y(y) {}
  };

  struct Size {
    unsigned int width;
    unsigned int height;
    Size(unsigned int width, unsigned int height) : width(width), height(height) {}
  };

  Win32Window();
  virtual ~Win32Window();

  // Creates the window hidden, with origin and size given in logical pixels
  // and scaled to the DPI of the monitor nearest to the origin. Returns the
  // result of OnCreate, or false when no window could be made.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);

  // Shows the window in its normal state.
  bool Show();

  // Releases the window and its resources.
  void Destroy();

  // Embeds content as the window's child, filling its client area.
  void SetChildContent(HWND content);

  // The window handle, or null once the window is gone.
  HWND GetHandle();

  // When set, closing the window ends the message loop.
  void SetQuitOnClose(bool quit_on_close);

  RECT GetClientArea();

  // The live Win32Window objects of the process (tests watch the class
  // registration that follows it).
  static int LiveWindowCount();
  static const wchar_t* WindowClassName();

 protected:
  virtual LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept;
  virtual bool OnCreate();
  virtual void OnDestroy();

  // Makes the frame follow the system's light or dark app mode.
  static void UpdateTheme(HWND const window);

 private:
  friend class WindowClassRegistrar;

  // The window procedure of the registered class: binds the object to its
  // window at creation and then hands every message to MessageHandler.
  static LRESULT CALLBACK WndProc(HWND const window, UINT const message, WPARAM const wparam,
                                  LPARAM const lparam) noexcept;

  static Win32Window* GetThisFromHandle(HWND const window) noexcept;

  bool quit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

#endif  // QUORVANE_HOST_WIN32_WINDOW_H_
