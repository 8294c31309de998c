#include <windows.h>

#include <objbase.h>

#include <cstdlib>

#include "engine_project.h"
#include "engine_window.h"
#include "utils.h"

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* command_line, int show_command) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show_command;

  // A console when there is one to attach to, or a new one under a debugger.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    CreateAndAttachConsole();
  }

  // The engine and the plug-ins expect a single-threaded apartment.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project(L"data");
  project.set_entrypoint_arguments(GetCommandLineArguments());

  auto* window = new EngineWindow(project);
  const Win32Window::Point origin(10, 10);
  const Win32Window::Size size(1280, 720);
  if (!window->Create(L"POS Quorvane", origin, size)) {
    delete window;
    return EXIT_FAILURE;
  }
  window->SetQuitOnClose(true);

  // GetMessage answers -1 on an error; only a positive answer is a message.
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }

  ::CoUninitialize();
  delete window;
  return EXIT_SUCCESS;
}
