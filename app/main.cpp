// The application library's entry point, called by the engine with the
// program's arguments (UTF-8, without the program name).
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "quorvane/engine.h"
#include "main.h"

namespace qv {

namespace {
QStringList g_arguments;
}

const QStringList& launchArguments() { return g_arguments; }

void runApp(quorvane::Engine* engine) {
  auto* root = new QWidget;
  root->setObjectName("root");
  root->setWindowTitle(QStringLiteral("POS Quorvane"));
  auto* layout = new QVBoxLayout(root);
  auto* title = new QLabel(QStringLiteral("POS Quorvane"), root);
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPointSize(24);
  title->setFont(f);
  layout->addWidget(title);
  engine->setRootWidget(root);
}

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
