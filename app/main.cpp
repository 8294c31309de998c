// The application library's entry point, called by the engine with the
// program's arguments (UTF-8, without the program name). The arguments are
// kept but change nothing.
#include <QApplication>
#include <QDebug>
#include <QPixmapCache>
#include <QPointer>
#include <QStringList>
#include <exception>

#include "main.h"
#include "quorvane/engine.h"
#include "quorvane_app.h"
#include "quorvane_app_services.h"

namespace qv {

namespace {
QStringList g_arguments;
QtMessageHandler g_previousHandler = nullptr;
bool g_inHook = false;

void frameworkErrorHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The toolkit's own presentation on the console first.
  if (g_previousHandler) g_previousHandler(type, context, message);
  if ((type == QtCriticalMsg || type == QtFatalMsg) && !g_inHook) {
    g_inHook = true;
    shellServices().logFrameworkError(message);
    g_inHook = false;
  }
}
}  // namespace

const QStringList& launchArguments() { return g_arguments; }

void reportUncaughtError(const QString& error, const QString& stack) {
  shellServices().logAppError(error, stack);
}

void startDetached(QCoro::Task<> task) {
  [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      reportUncaughtError(QString::fromUtf8(e.what()));
    } catch (...) {
      reportUncaughtError(QString::fromUtf8("unknown error"));
    }
  }(std::move(task));
}

void installErrorHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_previousHandler = qInstallMessageHandler(frameworkErrorHook);
}

QCoro::Task<> appMain(quorvane::Engine* engine) {
  ShellServices& s = shellServices();
  // Preferences are repaired before anything reads them.
  co_await s.sanitizeStorage();
  // Decoded pictures: 50 MiB at most (the count limit of 100 is kept by the
  // image helpers that cache by key).
  QPixmapCache::setCacheLimit(50 * 1024);
  s.initializeDatabasePlatform();
  s.posSoundInitialize();
  s.bleBarcodeInitialize();
  try {
    co_await ensureCloudDefaultApp();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[main] cloud app platform start failed:" << e.what();
  }
  s.errorLoggerInitializeAndFlush();
  s.ocrAnalyticsInitializeAndFlush();
  installErrorHooks();
  loadEnvironmentFile();
  // The window may have closed, and the engine gone with it, while start-up
  // waited above.
  if (!engine || quorvane::Engine::current() != engine) co_return;
  QPointer<QWidget> view = engine->viewWidget();
  if (!view) co_return;
  auto* root = new QuorvaneApp;
  engine->setRootWidget(root);
}

void runApp(quorvane::Engine* engine) { startDetached(appMain(engine)); }

}  // namespace qv

extern "C" __attribute__((visibility("default"))) int quorvane_app_main(QvEngineRef engineRef, int argc,
                                                                       const char* const* argv) {
  qv::g_arguments.clear();
  for (int i = 0; i < argc; ++i) qv::g_arguments << QString::fromUtf8(argv[i] ? argv[i] : "");
  quorvane::Engine* engine = quorvane::Engine::fromRef(engineRef);
  if (!engine) return 1;
  qv::runApp(engine);
  return 0;
}
