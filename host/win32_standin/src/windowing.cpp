// Window classes, windows, their messages and the message loop, over Qt.
// A class window is a top-level QWidget whose Qt events become the messages
// the host handles: close, screen (DPI) change, resize, activation, palette or
// theme change (colourisation) and application font change.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "qv_standin_bridge.h"
#include "standin_internal.h"

// The object behind an HMODULE. A null library marks the two built-in modules below, for which
// GetProcAddress has nothing to search and FreeLibrary nothing to close.
struct QvStandinModule {
  const char* name;
  void* library = nullptr;  // a shared library LoadLibraryA opened
};
struct QvStandinIcon {
  QIcon icon;
};

namespace {

// An icon of the program's resources, read when a picture of it is first
// asked for: reading an .ico loads the image plug-ins and decodes every
// picture in it, which a window does not need before its first frame (and
// the offscreen platform never asks for).
class ResourceIconEngine : public QIconEngine {
 public:
  explicit ResourceIconEngine(QString path) : path_(std::move(path)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  // Answered without loading the picture. LoadIconW builds this engine only after it has found the
  // file.
  bool isNull() override { return false; }
  // The copy takes the path alone and loads its own picture on first use, so cloning decodes
  // nothing.
  QIconEngine* clone() const override { return new ResourceIconEngine(path_); }

 private:
  // Painting, sizes and pixmaps all come through here, so whichever is asked for first loads the
  // file and the later ones reuse it.
  const QIcon& icon() {
    if (!loaded_) loaded_.emplace(path_);
    return *loaded_;
  }
  QString path_;
  std::optional<QIcon> loaded_;
};

// The class icon goes on a window once the window has been exposed the first
// time: a platform that shows icons reads every picture of an icon as soon
// as a window gets one, which the window's first frame does not need.
class IconAfterFirstExpose : public QObject {
 public:
  // The widget is also the parent, so a window that is never exposed still takes this filter with
  // it when it is deleted.
  IconAfterFirstExpose(QWidget* widget, QIcon icon) : QObject(widget), widget_(widget), icon_(std::move(icon)) {}
  // Returns false so that the window still handles the event. posted_ keeps a second exposure,
  // arriving before the timer fires, from queuing the icon twice.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Expose && !posted_) {
      posted_ = true;
      // Posted, so the exposure's paint comes first.
      QTimer::singleShot(0, this, [this] {
        if (widget_) widget_->setWindowIcon(icon_);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QPointer<QWidget> widget_;
  QIcon icon_;
  bool posted_ = false;
};

}  // namespace

namespace qvstandin {
namespace {

QvStandinModule g_programModule{"program"};
QvStandinModule g_user32Module{"User32.dll"};

// Keyed by an owned copy of the name. The stored WNDCLASSW is a shallow copy, so the pointers
// inside it still belong to whoever registered the class.
std::map<std::wstring, WNDCLASSW>& classes() {
  static std::map<std::wstring, WNDCLASSW> c;
  return c;
}
// The handles that may receive messages. CreateWindowExW adds one, and DestroyWindow or the end of
// its widget removes it; deliver and PostMessageW refuse a handle that is not here.
QSet<HWND>& liveWindows() {
  static QSet<HWND> w;
  return w;
}

bool g_failCreation = false;
// The environment is read once, at the first call; changing the variable later has no effect.
// Either this or g_closeWhenShown is enough to make ShowWindow post a close.
bool closeWhenShown() {
  static const bool fromEnvironment = qEnvironmentVariable("QV_STANDIN_CLOSE_WHEN_SHOWN") == "1";
  return fromEnvironment;
}
bool g_closeWhenShown = false;

// Posted messages only. Those raised by Qt events or sendMessage go straight to the window
// procedure through deliver and never wait here.
std::deque<MSG> g_queue;
// Kept apart from the queue so that messages already posted are handed out before the quit.
bool g_quitPosted = false;
int g_quitCode = 0;
QPointer<QEventLoop> g_waitingLoop;

// With no loop waiting there is nothing to do: GetMessageW looks at the queue and the quit flag
// before it blocks.
void wake() {
  if (g_waitingLoop) g_waitingLoop->quit();
}

BOOL WINAPI standinEnableNonClientDpiScaling(HWND) { return TRUE; }

// Physical pixels of the system <-> Qt's device-independent pixels.
int toLogical(LONG v, double ratio) { return static_cast<int>(std::lround(v / ratio)); }
// Both directions round to the nearest pixel, so a round trip can shift by one: at ratio 1.5,
// physical 1000 becomes logical 667, which comes back as 1001.
LONG toPhysical(int v, double ratio) { return std::lround(v * ratio); }

// Offers the window a rectangle with the same top left corner and a scaled size: 800 wide going
// from 96 to 144 dpi gives 1200. Nothing is resized here; that is left to the window procedure.
// The rectangle is a local, so the pointer in lparam is good only while the message is handled.
void sendDpiChanged(HWND window, UINT newDpi) {
  QWidget* w = widgetForHwnd(window);
  if (!w || newDpi == 0) return;
  const UINT oldDpi = window->dpi ? window->dpi : 96;
  const RECT now = windowRect(window);
  const double f = static_cast<double>(newDpi) / oldDpi;
  RECT suggested{now.left, now.top, now.left + static_cast<LONG>((now.right - now.left) * f),
                 now.top + static_cast<LONG>((now.bottom - now.top) * f)};
  // Stored before the message goes out, so the procedure already finds the new value and the next
  // change is scaled from it.
  window->dpi = newDpi;
  deliver(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi), reinterpret_cast<LPARAM>(&suggested));
}

// Turns Qt events into messages for its handle. Until CreateWindowExW sets the handle, deliver
// drops them, so the first geometry change cannot reach the procedure ahead of WM_NCCREATE.
class ClassWindow : public QWidget {
 public:
  HWND handle = nullptr;
  // The pool of fonts as last announced: WM_FONTCHANGE means the pool changed.
  QStringList fontFamilies = QFontDatabase::families();

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Close:
        // The window procedure decides; its default destroys the window.
        e->ignore();
        // The destroying test keeps a close that arrives during WM_DESTROY from starting a second
        // round of closing.
        if (handle && !handle->destroying) deliver(handle, WM_CLOSE, 0, 0);
        return true;
      case QEvent::WindowActivate:
        QWidget::event(e);
        deliver(handle, WM_ACTIVATE, WA_ACTIVE, 0);
        return true;
      case QEvent::ApplicationPaletteChange:
      case QEvent::ThemeChange:
        QWidget::event(e);
        deliver(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        return true;
      case QEvent::ApplicationFontChange: {
        QWidget::event(e);
        // The engine's font reload raises this event again (posted, so a
        // re-entry guard does not see it); only a change of the pool itself
        // is announced, or the two would echo each other for ever.
        QStringList families = QFontDatabase::families();
        if (families != fontFamilies) {
          // Remembered before the message is delivered, so a font event raised while it is handled
          // compares equal and is not announced again.
          fontFamilies = std::move(families);
          deliver(handle, WM_FONTCHANGE, 0, 0);
        }
        return true;
      }
      default: return QWidget::event(e);
    }
  }

  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    const double r = pixelRatio(this);
    // Width goes in the low word and height in the high word, in physical pixels: 800 by 600 at
    // ratio 1.5 is sent as 1200 and 900.
    deliver(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(toPhysical(width(), r), toPhysical(height(), r)));
  }
};

// Needs the native window, so it must follow winId(); without one it connects nothing. Passing the
// widget as context ends the connection when the widget goes.
void watchScreen(ClassWindow* w) {
  QWindow* win = w->windowHandle();
  if (!win) return;
  QObject::connect(win, &QWindow::screenChanged, w, [w](QScreen* screen) {
    if (w->handle) sendDpiChanged(w->handle, dpiForMonitor(monitorForScreen(screen)));
  });
}

}  // namespace

// Runs the window procedure at once, on the caller's stack, which is why callers may pass pointers
// to their locals. A message that cannot be delivered yields 0, the same as a procedure that
// answers 0.
LRESULT deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!window || !window->proc || !liveWindows().contains(window)) return 0;
  return window->proc(window, message, wparam, lparam);
}

void setFailWindowCreation(bool fail) { g_failCreation = fail; }
void setCloseWhenShown(bool close) { g_closeWhenShown = close; }

// An empty result means the attribute was never set, which differs from having been set to false.
std::optional<bool> darkModeAttribute(HWND window) {
  if (!window) return std::nullopt;
  auto it = window->dwm_attributes.find(20);
  if (it == window->dwm_attributes.end()) return std::nullopt;
  return it->second != 0;
}

bool isWindowClassRegistered(const wchar_t* class_name) { return class_name && classes().count(class_name) > 0; }

bool isWindowVisible(HWND window) {
  QWidget* w = widgetForHwnd(window);
  return w && w->isVisible();
}

// Physical pixels, without the window frame. Right and bottom are exclusive: x 10 and width 100 at
// ratio 1.5 give left 15 and right 165. A handle without a widget gives an all-zero rectangle.
RECT windowRect(HWND window) {
  QWidget* w = widgetForHwnd(window);
  if (!w) return RECT{0, 0, 0, 0};
  const double r = pixelRatio(w);
  const QRect g = w->geometry();
  return RECT{toPhysical(g.x(), r), toPhysical(g.y(), r), toPhysical(g.x() + g.width(), r),
              toPhysical(g.y() + g.height(), r)};
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return deliver(window, message, wparam, lparam);
}

void simulateDpiChange(HWND window, UINT new_dpi) { sendDpiChanged(window, new_dpi); }

}  // namespace qvstandin

using namespace qvstandin;

extern "C" {

// A name already registered is refused with 0 and the first registration stays. The result is the
// number of classes after the insertion, so it is never 0 on success for the first 65535; windows
// find their class by name, not by this value.
ATOM RegisterClassW(const WNDCLASSW* window_class) {
  if (!window_class || !window_class->lpszClassName) return 0;
  const std::wstring name = window_class->lpszClassName;
  if (classes().count(name)) return 0;
  classes()[name] = *window_class;
  return static_cast<ATOM>(classes().size());
}

// Windows already created from the class go on working, since each handle holds its own copy of
// the procedure pointer.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (!class_name) return FALSE;
  return classes().erase(class_name) ? TRUE : FALSE;
}

// Builds the widget, ties it to a handle, then asks the window procedure twice whether creation
// may go on. Null means creation was set to fail, the class is unknown or the procedure refused.
HWND CreateWindowExW(DWORD, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (g_failCreation || !class_name) return nullptr;
  auto it = classes().find(class_name);
  if (it == classes().end()) return nullptr;
  const WNDCLASSW& cls = it->second;

  auto* widget = new ClassWindow;
  widget->setAttribute(Qt::WA_DontShowOnScreen, false);
  if (title) widget->setWindowTitle(QString::fromUcs4(reinterpret_cast<const char32_t*>(title)));
  if (parent && widgetForHwnd(parent)) widget->setParent(widgetForHwnd(parent));
  const double r = pixelRatio(widget);
  widget->setGeometry(toLogical(x, r), toLogical(y, r), toLogical(width, r), toLogical(height, r));
  widget->winId();  // a native window, so screen changes can be followed
  if (cls.hIcon && widget->windowHandle())
    widget->windowHandle()->installEventFilter(new IconAfterFirstExpose(widget, cls.hIcon->icon));
  watchScreen(widget);

  HWND hwnd = hwndForWidget(widget);
  hwnd->proc = cls.lpfnWndProc;
  hwnd->dpi = dpiForMonitor(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
  // The handle must have its procedure and be in the live set before WM_NCCREATE; otherwise
  // deliver would answer 0 and creation would be taken as refused.
  widget->handle = hwnd;
  liveWindows().insert(hwnd);
  // Covers a widget that dies without DestroyWindow, for example when its parent widget deletes
  // it.
  QObject::connect(widget, &QObject::destroyed, [hwnd] { liveWindows().remove(hwnd); });

  // Lives only for the two creation messages, so the procedure must copy out what it wants to
  // keep, such as lpCreateParams.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = class_name;
  // The two refusals differ: 0 for WM_NCCREATE, -1 for WM_CREATE. After the first refusal
  // WM_CREATE is not sent. DestroyWindow still sends WM_DESTROY and WM_NCDESTROY, so the procedure
  // must cope with those for a half-made window.
  if (!deliver(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (style & WS_VISIBLE) widget->show();
  return hwnd;
}

BOOL DestroyWindow(HWND window) {
  QWidget* w = widgetForHwnd(window);
  if (!w || window->destroying) return FALSE;
  // Set before any message, so a DestroyWindow call made from the WM_DESTROY handler returns FALSE
  // instead of recursing.
  window->destroying = true;
  deliver(window, WM_DESTROY, 0, 0);
  deliver(window, WM_NCDESTROY, 0, 0);
  // Only after both messages, because deliver ignores handles outside the set; but before hide(),
  // so that events caused by hiding no longer reach the procedure.
  liveWindows().remove(window);
  w->hide();
  // Deferred because the call may come from inside the widget's own event handler: a Qt close
  // event sends WM_CLOSE, whose default handling ends up here.
  w->deleteLater();
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    // Creation depends on this TRUE; the 0 for other messages lets WM_CREATE pass, since only -1
    // refuses it.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    default: return 0;
  }
}

// Returns whether the window was visible before, not whether the call succeeded. Every command
// other than SW_HIDE shows the window in its normal state.
BOOL ShowWindow(HWND window, int command) {
  QWidget* w = widgetForHwnd(window);
  if (!w) return FALSE;
  const BOOL wasVisible = w->isVisible();
  if (command == SW_HIDE) {
    w->hide();
  } else {
    w->showNormal();
    if (window->proc && (g_closeWhenShown || closeWhenShown())) {
      // Posted rather than sent, so ShowWindow returns to its caller before the window is asked to
      // close.
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }
  return wasVisible;
}

HWND SetParent(HWND child, HWND parent) {
  QWidget* c = widgetForHwnd(child);
  if (!c) return nullptr;
  HWND previous = hwndForWidget(c->parentWidget());
  // Qt hides a widget when its parent changes, which is why a child given a new parent has to be
  // shown again below.
  c->setParent(widgetForHwnd(parent));
  // Child windows of the engine are visible ones.
  if (parent) c->show();
  return previous;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = widgetForHwnd(window);
  if (!w) return FALSE;
  const double r = pixelRatio(w);
  w->setGeometry(toLogical(x, r), toLogical(y, r), toLogical(width, r), toLogical(height, r));
  if (repaint) w->update();
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  QWidget* w = widgetForHwnd(window);
  if (!w) return FALSE;
  const double r = pixelRatio(w);
  // Starts from the current geometry, so whatever SWP_NOMOVE or SWP_NOSIZE excludes keeps its
  // value.
  QRect g = w->geometry();
  if (!(flags & SWP_NOMOVE)) g.moveTo(toLogical(x, r), toLogical(y, r));
  if (!(flags & SWP_NOSIZE)) g.setSize(QSize(toLogical(width, r), toLogical(height, r)));
  // Must be worked out before setGeometry, after which the two sizes would agree.
  const bool resized = g.size() != w->size();
  w->setGeometry(g);
  // A hidden widget gets its resize event only when shown; the system tells
  // the window at once.
  if (resized && !w->isVisible()) {
    deliver(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(toPhysical(g.width(), r), toPhysical(g.height(), r)));
  }
  if (!(flags & SWP_NOACTIVATE) && w->isVisible()) w->activateWindow();
  return TRUE;
}

HWND SetFocus(HWND window) {
  HWND previous = hwndForWidget(QApplication::focusWidget());
  if (QWidget* w = widgetForHwnd(window)) {
    // Only a widget that takes no focus at all has its policy raised; any other policy is kept.
    w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus : w->focusPolicy());
    w->setFocus(Qt::OtherFocusReason);
  }
  return previous;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  QWidget* w = widgetForHwnd(window);
  if (!w || !rect) return FALSE;
  const double r = pixelRatio(w);
  *rect = RECT{0, 0, toPhysical(w->width(), r), toPhysical(w->height(), r)};
  return TRUE;
}

// Only the GWLP_USERDATA slot exists. Any other index returns 0, which looks the same as a
// previous value of 0.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (!window || index != GWLP_USERDATA) return 0;
  const LONG_PTR previous = window->user_data;
  window->user_data = value;
  return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  if (!window || index != GWLP_USERDATA) return 0;
  return window->user_data;
}

// The flag is ignored: a point outside all screens gets the nearest one. The point is converted
// with each screen's own ratio before it is compared.
HMONITOR MonitorFromPoint(POINT point, DWORD) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return nullptr;
  QScreen* best = nullptr;
  long bestDistance = -1;
  for (QScreen* s : screens) {
    const double r = s->devicePixelRatio();
    const QPoint p(toLogical(point.x, r), toLogical(point.y, r));
    const QRect g = s->geometry();
    if (g.contains(p)) return monitorForScreen(s);
    // Distance to the nearest edge, 0 when within the screen's span. For a screen spanning 0 to
    // 1919, x 2000 gives 81; with y inside, the squared distance is 6561. On a tie the earlier
    // screen wins.
    const long dx = p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
    const long dy = p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
    const long d = dx * dx + dy * dy;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = s;
    }
  }
  return monitorForScreen(best);
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // Resource ids are small integers in the name pointer.
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  // A larger value is a pointer to a name, and resources are found only by number here.
  if (id > 0xffff) return nullptr;
  const QString path = QStringLiteral(":/qv_standin/icons/%1.ico").arg(id);
  // Each id gets one icon for the life of the program, so repeated calls return the same handle. A
  // missing file is not remembered and is looked for again.
  static std::map<ULONG_PTR, QvStandinIcon*> icons;
  auto it = icons.find(id);
  if (it != icons.end()) return it->second;
  if (!QFile::exists(path)) return nullptr;
  auto* icon = new QvStandinIcon{QIcon(new ResourceIconEngine(path))};
  icons[id] = icon;
  return icon;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  static QvStandinIcon arrow;
  return name == IDC_ARROW ? &arrow : nullptr;
}

// Null means the program itself. Any name gives null, even that of a library LoadLibraryA has
// opened.
HMODULE GetModuleHandleW(LPCWSTR name) { return name ? nullptr : &g_programModule; }

// A DLL named as Windows names it ("x.dll") is the shared library "libx.so"
// here; as on Windows, the program's own folder is searched first, then the
// loader's path. A library stays open until FreeLibrary.
HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QString file = QString::fromUtf8(name);
  if (file.compare("User32.dll", Qt::CaseInsensitive) == 0) return &g_user32Module;
  // For example, "share_plugin.dll" becomes "libshare_plugin.so"; a name without that ending is
  // passed on as it is.
  if (file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
    file.chop(4);
    file = QStringLiteral("lib%1.so").arg(file);
  }
  void* library = nullptr;
  // A name with a slash is already a path and skips the program folder, which is known only once
  // the application object exists.
  if (!file.contains(QLatin1Char('/')) && QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + file;
    if (QFile::exists(beside)) library = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL);
  }
  // Reached also when the file beside the program exists but failed to open.
  if (!library) library = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Windows would name the missing module in a dialog; the loader's reason goes to the log.
    const char* reason = dlerror();
    std::fprintf(stderr, "LoadLibraryA(%s): %s\n", name, reason ? reason : "not found");
    setLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // dlopen hands back the same handle for a library already open.
  static std::map<void*, std::unique_ptr<QvStandinModule>> opened;
  // The lookup inserts an empty entry for a new handle, which is filled once. The name is
  // duplicated because the caller's string may not last.
  auto& module = opened[library];
  if (!module) module.reset(new QvStandinModule{strdup(name), library});
  return module.get();
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) {
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (module == &g_user32Module && std::string(name) == "EnableNonClientDpiScaling")
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&standinEnableNonClientDpiScaling));
  if (module->library)
    if (void* symbol = dlsym(module->library, name)) return reinterpret_cast<FARPROC>(symbol);
  setLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// The built-in modules have nothing to close and report success. dlopen counts its opens, so a
// library loaded twice needs two calls before it can be unloaded.
BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return module->library ? (dlclose(module->library) == 0 ? TRUE : FALSE) : TRUE;
}

// Blocks in a Qt event loop until something is posted, so Qt events are handled, and their
// messages delivered, inside this call. The window and range filters are ignored.
BOOL GetMessageW(MSG* msg, HWND, UINT, UINT) {
  if (!msg) return -1;
  while (g_queue.empty() && !g_quitPosted) {
    QEventLoop loop;
    g_waitingLoop = &loop;
    loop.exec();
    g_waitingLoop = nullptr;
  }
  // Messages come before the quit: after a posted WM_CLOSE and PostQuitMessage(3), the first call
  // returns WM_CLOSE and, if nothing else is posted, the next returns FALSE with WM_QUIT and
  // wParam 3.
  if (!g_queue.empty()) {
    *msg = g_queue.front();
    g_queue.pop_front();
    return TRUE;
  }
  *msg = MSG{};
  msg->message = WM_QUIT;
  msg->wParam = static_cast<WPARAM>(g_quitCode);
  g_quitPosted = false;  // the next loop starts afresh
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A null window is accepted and queued, but DispatchMessageW then does nothing with it. A handle
// not made by CreateWindowExW is refused.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window && !liveWindows().contains(window)) return FALSE;
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  g_queue.push_back(msg);
  wake();
  return TRUE;
}

// Only records the request. A second call before GetMessageW reports the quit replaces the exit
// code.
void PostQuitMessage(int exit_code) {
  g_quitPosted = true;
  g_quitCode = exit_code;
  wake();
}

// Accepts BOOL-sized values only and just records them; darkModeAttribute reads them back.
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  if (!window || !value || size != sizeof(BOOL)) return E_INVALIDARG;
  window->dwm_attributes[attribute] = *static_cast<const BOOL*>(value);
  return S_OK;
}

}  // extern "C"
