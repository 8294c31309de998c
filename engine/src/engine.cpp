// The engine's implementation on Qt Widgets: one view widget per controller,
// the application library loaded from the project folder, plug-in registrars
// by name, and the next-frame callback.
#include "quorvane/engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "quorvane/first_frame_stamp.h"
#include "qv_standin_bridge.h"

namespace quorvane {

QWidget* PluginRegistrar::view() const {
  Engine* e = Engine::current();
  return e ? e->viewWidget() : nullptr;
}

namespace {

Engine* g_current = nullptr;

QString fromWide(const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); }

QString resolveAgainstProgram(const QString& path) {
  if (path.isEmpty()) return path;
  // Projects name their files with Windows separators, absolute or not.
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isAbsolutePath(p)) return p;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(p);
}

// The widget the engine draws into. It tells the engine when a frame is done.
class ViewWidget : public QWidget {
 public:
  std::function<void()> onFrame;
  // The application's first frame is on screen; what waits for it.
  bool firstFrameOnScreen = false;
  std::vector<std::function<void()>> afterFrame;
  explicit ViewWidget() {
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (onFrame)
      QTimer::singleShot(0, this, [this] {
        if (onFrame) onFrame();
      });
  }
};

class EngineImpl final : public Engine {
 public:
  QString assets;
  QPointer<ViewWidget> view;
  QPointer<QWidget> root;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars;
  QvNextFrameCallback frameCallback = nullptr;
  void* frameUserData = nullptr;
  std::unique_ptr<QLibrary> appLibrary;
  bool firstFrameWatched = false;

  ~EngineImpl() override {
    if (g_current == this) g_current = nullptr;
  }

  QString assetsPath() const override { return assets; }
  void setRootWidget(QWidget* w) override {
    if (!view) return;
    if (root && root != w) root->deleteLater();
    root = w;
    if (!w) return;
    view->layout()->addWidget(w);
    // Start-up timing asks for the application's first frame on screen (the
    // first root's; a later root is not a start).
    static bool watched = false;
    if (!watched) watched = firstframe::watchFromEnvironment(w);
    // What the first frame does not need (the plug-ins in libraries of their
    // own among it) starts once that frame is on screen.
    if (!firstFrameWatched) {
      firstFrameWatched = true;
      // The state lives in the view, which may outlast its engine.
      firstframe::afterFirstFrameOnScreen(w, [view = view] {
        if (!view) return;
        // At normal priority: behind the frame's own finishing work (the
        // start-up timing's round trip to the X server).
        QTimer::singleShot(0, view, [view] {
          view->firstFrameOnScreen = true;
          for (auto& then : std::exchange(view->afterFrame, {})) then();
          if (view) loadHeldPlugins(view);
        });
      });
    }
  }
  // One plug-in a turn, so input in between is not held up by them all.
  static void loadHeldPlugins(QWidget* view) {
    QTimer::singleShot(0, view, [view] {
      if (Messenger::instance().loadNextHeld()) loadHeldPlugins(view);
    });
  }
  QWidget* rootWidget() const override { return root; }
  QWidget* viewWidget() const override { return view; }
  QStringList registeredPlugins() const override {
    QStringList names;
    for (const auto& r : registrars) names << r->name();
    return names;
  }

  void frameDrawn() {
    if (!frameCallback) return;
    auto cb = frameCallback;
    void* data = frameUserData;
    frameCallback = nullptr;
    frameUserData = nullptr;
    cb(data);
  }

  // Makes the view's first frame ready off screen: a window that is still
  // hidden gets no paint events, yet its first frame must be laid out before
  // it is shown. Rendering polishes the widgets and activates every layout;
  // the pixels are not kept (the window paints itself once it is shown), so
  // they go to a single pixel: a window-sized picture, filled and dropped,
  // was a third of this step's time at start (fresh pages, then the fill).
  void drawFrame() {
    if (!view) return;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    {
      QPainter painter(&pixel);
      view->render(&painter, QPoint(), QRegion(0, 0, 1, 1));
    }
    frameDrawn();
  }
};

struct Controller {
  std::unique_ptr<EngineImpl> engine;
};

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  // The host normally creates the application; a bare one keeps the engine usable
  // from tools that do not.
  static int argc = 1;
  static char name[] = "quorvane";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace

Engine* Engine::current() { return g_current; }

void Engine::afterFirstFrame(std::function<void()> then) {
  ViewWidget* view = static_cast<EngineImpl*>(this)->view;
  if (!view) return;
  if (!view->firstFrameOnScreen)
    view->afterFrame.push_back(std::move(then));
  else
    QTimer::singleShot(0, view, std::move(then));
}

}  // namespace quorvane

using quorvane::Controller;
using quorvane::EngineImpl;

extern "C" {

QvViewControllerRef QvViewControllerCreate(int width, int height, const QvEngineProperties* project) {
  quorvane::ensureApplication();
  if (!project) {
    std::cerr << "quorvane engine: no project given" << std::endl;
    return nullptr;
  }
  const QString libPath = quorvane::resolveAgainstProgram(quorvane::fromWide(project->app_library_path));
  const QString icuPath = quorvane::resolveAgainstProgram(quorvane::fromWide(project->icu_data_path));
  const QString assetsPath = quorvane::resolveAgainstProgram(quorvane::fromWide(project->assets_path));
  if (!icuPath.isEmpty() && !QFileInfo::exists(icuPath))
    std::cerr << "quorvane engine: ICU data file not found: " << icuPath.toStdString() << std::endl;

  auto lib = std::make_unique<QLibrary>(libPath);
  if (!QFileInfo::exists(libPath) || !lib->load()) {
    std::cerr << "quorvane engine: cannot load the application library " << libPath.toStdString()
              << (lib->errorString().isEmpty() ? "" : ": " + lib->errorString().toStdString()) << std::endl;
    return nullptr;
  }
  const char* entryName =
      (project->entrypoint && *project->entrypoint) ? project->entrypoint : QV_DEFAULT_APP_ENTRYPOINT;
  auto entry = reinterpret_cast<QvAppEntryPoint>(lib->resolve(entryName));
  if (!entry) {
    std::cerr << "quorvane engine: the application library has no entry point \"" << entryName << "\"" << std::endl;
    return nullptr;
  }

  auto* controller = new Controller;
  controller->engine = std::make_unique<EngineImpl>();
  EngineImpl* engine = controller->engine.get();
  engine->assets = assetsPath;
  engine->appLibrary = std::move(lib);
  engine->view = new quorvane::ViewWidget();
  engine->view->resize(qMax(1, width), qMax(1, height));
  engine->view->onFrame = [engine] { engine->frameDrawn(); };
  quorvane::g_current = engine;

  // The entry point runs once the plug-ins are registered, on the first turn
  // of the event loop, as an engine starts its program after embedding.
  std::vector<std::string> args;
  for (int i = 0; i < project->entrypoint_argc; ++i)
    args.emplace_back(project->entrypoint_argv[i] ? project->entrypoint_argv[i] : "");
  QTimer::singleShot(0, engine->view, [engine, entry, args] {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    entry(reinterpret_cast<QvEngineRef>(static_cast<quorvane::Engine*>(engine)), static_cast<int>(args.size()),
          argv.data());
  });
  return reinterpret_cast<QvViewControllerRef>(controller);
}

void QvViewControllerDestroy(QvViewControllerRef ref) {
  auto* controller = reinterpret_cast<Controller*>(ref);
  if (!controller) return;
  if (controller->engine && controller->engine->view) {
    controller->engine->view->onFrame = nullptr;
    delete controller->engine->view.data();
  }
  quorvane::Messenger::instance().reset();
  delete controller;
}

QvEngineRef QvViewControllerGetEngine(QvViewControllerRef ref) {
  auto* controller = reinterpret_cast<Controller*>(ref);
  if (!controller || !controller->engine) return nullptr;
  return reinterpret_cast<QvEngineRef>(static_cast<quorvane::Engine*>(controller->engine.get()));
}

QvViewRef QvViewControllerGetView(QvViewControllerRef ref) {
  auto* controller = reinterpret_cast<Controller*>(ref);
  if (!controller || !controller->engine || !controller->engine->view) return nullptr;
  return reinterpret_cast<QvViewRef>(controller->engine->view.data());
}

void QvViewControllerForceRedraw(QvViewControllerRef ref) {
  auto* controller = reinterpret_cast<Controller*>(ref);
  if (!controller || !controller->engine) return;
  EngineImpl* engine = controller->engine.get();
  QTimer::singleShot(0, engine->view, [engine] { engine->drawFrame(); });
}

bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef, HWND, UINT, WPARAM, LPARAM, LRESULT*) {
  // Qt receives the top-level window's events itself; nothing is consumed here.
  return false;
}

HWND QvViewGetHWND(QvViewRef view) { return qvstandin::hwndForWidget(reinterpret_cast<QWidget*>(view)); }

void QvEngineReloadSystemFonts(QvEngineRef) {
  // Qt re-reads the system font on its own font-change event; make every
  // widget pick it up.
  QEvent e(QEvent::ApplicationFontChange);
  QCoreApplication::sendEvent(qApp, &e);
}

void QvEngineSetNextFrameCallback(QvEngineRef ref, QvNextFrameCallback callback, void* user_data) {
  auto* engine = static_cast<EngineImpl*>(quorvane::Engine::fromRef(ref));
  if (!engine) return;
  engine->frameCallback = callback;
  engine->frameUserData = user_data;
}

QvPluginRegistrarRef QvEngineGetPluginRegistrarForName(QvEngineRef ref, const char* plugin_name) {
  auto* engine = static_cast<EngineImpl*>(quorvane::Engine::fromRef(ref));
  if (!engine || !plugin_name) return nullptr;
  engine->registrars.push_back(std::make_unique<quorvane::PluginRegistrar>(QString::fromUtf8(plugin_name)));
  return reinterpret_cast<QvPluginRegistrarRef>(engine->registrars.back().get());
}

void QvEngineAddDeferredPlugin(QvEngineRef ref, const char* const* channels, size_t channel_count,
                               QvDeferredPluginLoader load, void* user_data) {
  auto* engine = static_cast<EngineImpl*>(quorvane::Engine::fromRef(ref));
  if (!engine || !load) return;
  QStringList names;
  for (size_t i = 0; i < channel_count; ++i)
    if (channels && channels[i]) names << QString::fromUtf8(channels[i]);
  QPointer<QWidget> view = engine->view.data();
  quorvane::Messenger::instance().holdUntilLoaded(names, [engine, view, load, user_data] {
    // A load asked for after its engine stopped registers nothing.
    if (view) load(reinterpret_cast<QvEngineRef>(static_cast<quorvane::Engine*>(engine)), user_data);
  });
}

UINT QvDesktopGetDpiForMonitor(HMONITOR monitor) { return qvstandin::dpiForMonitor(monitor); }

void QvDesktopResyncOutputStreams(void) {
  std::ios::sync_with_stdio(true);
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // extern "C"
