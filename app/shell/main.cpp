// The application library's entry point, called by the engine with the
// program's arguments (UTF-8, without the program name). The arguments are
// kept but change nothing.
#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "shell/main.h"
#include "quorvane/engine.h"
#include "shell/quorvane_app.h"
#include "session/shell_services.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "core/app_config.h"
#include "core/start_detached.h"
#include "ui/app_toast.h"
#include "ui/image_cache.h"
#include "shell/shell_log.h"
#include <QWindow>

namespace qv {

namespace {
QStringList g_arguments;
}  // namespace

const QStringList& launchArguments() { return g_arguments; }

void tuneAllocator() {
#if defined(__GLIBC__)
  // Pictures, receipt bitmaps and slip previews are blocks of a few hundred
  // kilobytes made and dropped all day. glibc raises its mmap threshold to
  // the largest block freed so far; from then on such blocks come from the
  // heap, and freed between small blocks that stay they are kept by the
  // process: its size grew by half over a day while the memory in use
  // stayed flat. A fixed threshold hands every large block back when it is
  // freed, and two arenas keep the worker threads from each holding a heap.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void installErrorHooks() {
  // Qt's critical and fatal messages (after their usual console output) and
  // exceptions that escape to std::terminate go to the error logger.
  ErrorLoggerService::installFrameworkHooks();
  // A toast that was about to show a technical message reports it.
  AppToast::setErrorReporter(
      [](const QString& error, const QString& stack, const QString& screenName, const QVariantMap& extra) {
        ErrorLoggerService::Context context;
        context.screenName = screenName;
        context.extra = extra;
        ErrorLoggerService::instance().logAppError(QStringLiteral("ToastError"), error, stack, context);
      });
  // The debug line of a toast that no window can show keeps no secret.
  AppToast::setLogFilter([](const QString& message) { return ErrorLoggerService::redactText(message); });
}

QCoro::Task<> appMain(quorvane::Engine* engine) {
  // The services below start features through the hooks the shell installs.
  installProgramHooks();
  // The engine is not an object one can watch, its view is: while the view
  // lives, the engine that made it does. The raw pointer is used again only
  // when the view is still there.
  const QPointer<QWidget> engineView = engine ? engine->viewWidget() : nullptr;
  // Every request of this run trusts the configured certificate authority.
  if (!AppConfig::installTlsTrust())
    qCWarning(qv::lcShell).noquote() << "[main] the configured CA certificate could not be read";
  // Preferences are repaired before anything reads them.
  auto repair = shellServices().sanitizeStorage();
  co_await std::move(repair);
  // Decoded pictures: 100 at most, 50 MiB in all.
  ui::ImageCache::instance().setLimits(100, 52'428'800);
  {
    // The services are looked up again after every wait, never held across one.
    ShellServices& s = shellServices();
    try {
      s.initializeDatabasePlatform();
    } catch (const std::exception& e) {
      // Without SQLite the offline features fail where they are used; the
      // program still comes up and the failure is on record.
      qCWarning(qv::lcShell).noquote() << "[main] database platform unavailable:" << e.what();
      reportUncaughtError(exceptionText(e));
    }
    s.posSoundInitialize();
    s.bleBarcodeInitialize();
  }
  shellServices().errorLoggerInitializeAndFlush();
  shellServices().ocrAnalyticsInitializeAndFlush();
  installErrorHooks();
  loadEnvironmentFile();
  // The window may have closed, and the engine gone with it, while start-up
  // waited above (the preferences' repair may wait).
  if (!engineView || quorvane::Engine::current() != engine) co_return;
  QPointer<QWidget> view = engine->viewWidget();
  if (!view) co_return;
  auto* root = new QuorvaneApp;
  engine->setRootWidget(root);
  // The life cycle follows the top-level window (minimise and restore).
  static QPointer<QWindow> watched;
  QWidget* top = view->window();
  if (!top->windowHandle()) top->winId();
  if (QWindow* handle = top->windowHandle(); handle && handle != watched) {
    watched = handle;
    AppLifecycle::instance().watchWindow(handle);
  }
  // The cloud app platform comes after the root, so the engine's first frame
  // already shows the splash instead of waiting for its answer; the first
  // screen does not need it, and the session's start waits for it itself.
  try {
    auto cloud = ensureCloudDefaultApp();
    co_await std::move(cloud);
  } catch (const std::exception& e) {
    qCWarning(qv::lcShell).noquote() << "[main] cloud app platform start failed:" << e.what();
  }
}

void runApp(quorvane::Engine* engine) { startDetached(appMain(engine)); }

}  // namespace qv

extern "C" __attribute__((visibility("default"))) int quorvane_app_main(QvEngineRef engineRef, int argc,
                                                                        const char* const* argv) {
  qv::tuneAllocator();
  qv::g_arguments.clear();
  for (int i = 0; i < argc; ++i) qv::g_arguments << QString::fromUtf8(argv[i] ? argv[i] : "");
  quorvane::Engine* engine = quorvane::Engine::fromRef(engineRef);
  if (!engine) return 1;
  qv::runApp(engine);
  return 0;
}
