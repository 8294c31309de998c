// The program as quorvaneapp starts it (the stand-in's main: Qt, the command
// line, the host's wWinMain with its window, engine, plug-ins and
// data/app.so), reporting the first paint of the application's own content
// in the shown window to startup_bench. It sits beside quorvaneapp, so the
// host finds data/ where it always does.
#include <windows.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "qv_standin_bridge.h"
#include "quorvane/engine.h"
#include "startup_bench_clock.h"

namespace {

// A paint of a widget of the root the application set, in a window on
// screen (the engine's off-screen first frame renders a hidden window).
class FirstContentPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    quorvane::Engine* engine = quorvane::Engine::current();
    QWidget* root = engine ? engine->rootWidget() : nullptr;
    if (root && widget->window()->isVisible() && (widget == root || root->isAncestorOf(widget)))
      startupbench::reportAndExit();
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  FirstContentPaint watch;
  app.installEventFilter(&watch);
  qvstandin::recordCommandLine(argc, argv);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, qvstandin::commandLineAfterProgramName(), SW_SHOWNORMAL);
}
