// The program's main on this machine: starts Qt, records the command line the
// way Windows keeps it, and enters the host's wWinMain.
#include <windows.h>

#include <QApplication>

#include "qv_standin_bridge.h"

int main(int argc, char** argv) {
  // Qt sees only the program name, so that no argument is taken as one of
  // its own options: every argument belongs to the application.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  qvstandin::recordCommandLine(argc, argv);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, qvstandin::commandLineAfterProgramName(), SW_SHOWNORMAL);
}
