/*
 * Declares a window that owns an engine view controller and hooks into its base class at creation,
 * destruction and message handling.
 */
#ifndef QUORVANE_HOST_ENGINE_WINDOW_H_
#define QUORVANE_HOST_ENGINE_WINDOW_H_

#include <windows.h>

#include <memory>

#include "engine_project.h"
#include "quorvane_engine.h"
#include "win32_window.h"

// The top-level window that hosts the UI engine's view.
class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

  // The engine of the running view, or null.
  QvEngineRef engine() const;

 protected:
  LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept override;
  bool OnCreate() override;
  void OnDestroy() override;

 private:
  struct ControllerDeleter {
    void operator()(QvViewController_* controller) const { QvViewControllerDestroy(controller); }
  };
  using ControllerPtr = std::unique_ptr<QvViewController_, ControllerDeleter>;

  static ControllerPtr CreateController(int width, int height, const EngineProject& project);

  // A copy, because OnCreate reads it after the constructor has returned and the caller's object
  // may be gone by then.
  EngineProject project_;
  // Null until OnCreate succeeds in making a controller, and again from OnDestroy on.
  ControllerPtr view_controller_;
};

#endif  // QUORVANE_HOST_ENGINE_WINDOW_H_
