/*
 * Hosts the engine's view inside a Win32 window. OnCreate builds a view controller the size of the
 * client area, registers the plug-ins and makes the view the window's child content; after that,
 * messages are offered to the engine before the base class. OnDestroy ends the controller before
 * the base class does its own teardown. view_controller_ ties these together: where it is null,
 * the engine is simply left out.
 */
#include "engine_window.h"

#include <string>
#include <vector>

#include "generated_plugin_registrant.h"

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow() = default;

QvEngineRef EngineWindow::engine() const {
  return view_controller_ ? QvViewControllerGetEngine(view_controller_.get()) : nullptr;
}

EngineWindow::ControllerPtr EngineWindow::CreateController(int width, int height, const EngineProject& project) {
  // Holds pointers into the project's own strings, so the project must stay unchanged until the
  // create call returns.
  std::vector<const char*> argv;
  for (const std::string& argument : project.entrypoint_arguments()) argv.push_back(argument.c_str());

  QvEngineProperties properties{};
  properties.struct_size = sizeof(properties);
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.app_library_path = project.app_library_path().c_str();
  properties.entrypoint = project.entrypoint().empty() ? nullptr : project.entrypoint().c_str();
  properties.entrypoint_argc = static_cast<int>(argv.size());
  properties.entrypoint_argv = argv.empty() ? nullptr : argv.data();
  return ControllerPtr(QvViewControllerCreate(width, height, &properties));
}

bool EngineWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  const RECT frame = GetClientArea();
  // The new controller replaces (and so destroys) any earlier one.
  view_controller_ = CreateController(frame.right - frame.left, frame.bottom - frame.top, project_);
  if (!view_controller_) return false;
  QvEngineRef engine = QvViewControllerGetEngine(view_controller_.get());
  QvViewRef view = QvViewControllerGetView(view_controller_.get());
  if (!engine || !view) return false;

  RegisterPlugins(engine);
  SetChildContent(QvViewGetHWND(view));

  // Shown only once the engine has drawn its first frame, so the user never
  // sees an empty window.
  QvEngineSetNextFrameCallback(
      engine, [](void* window) { static_cast<EngineWindow*>(window)->Show(); }, this);
  // A first frame even when the engine has nothing else pending.
  QvViewControllerForceRedraw(view_controller_.get());
  return true;
}

void EngineWindow::OnDestroy() {
  if (view_controller_) {
    // Moved out first, so view_controller_ is already null while the controller is destroyed and
    // messages arriving meanwhile skip the engine.
    ControllerPtr controller = std::move(view_controller_);
    controller.reset();
  }
  Win32Window::OnDestroy();
}

LRESULT EngineWindow::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
  // The engine sees top-level messages first.
  if (view_controller_) {
    LRESULT result = 0;
    // A true return means the engine has dealt with the message, and the base class never sees it.
    if (QvViewControllerHandleTopLevelWindowProc(view_controller_.get(), hwnd, message, wparam, lparam, &result)) {
      return result;
    }
  }

  switch (message) {
    case WM_FONTCHANGE:
      if (view_controller_) QvEngineReloadSystemFonts(QvViewControllerGetEngine(view_controller_.get()));
      break;
  }

  return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}
