// The C++ side of the UI engine, used by the application library and the
// plug-ins. The host uses only the C interface in quorvane_engine.h.
#pragma once

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "quorvane_engine.h"
#include "quorvane/channel.h"

namespace quorvane {

class EngineView;

class PluginRegistrar {
 public:
  explicit PluginRegistrar(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }
  Messenger& messenger() const { return Messenger::instance(); }
  // The widget the engine draws into (parent for native dialogs).
  QWidget* view() const;

  static PluginRegistrar* fromRef(QvPluginRegistrarRef ref) { return reinterpret_cast<PluginRegistrar*>(ref); }

 private:
  QString name_;
};

class Engine {
 public:
  static Engine* fromRef(QvEngineRef ref) { return reinterpret_cast<Engine*>(ref); }
  // The running engine, or nullptr before one is started.
  static Engine* current();

  // Folder of the engine's assets (absolute).
  virtual QString assetsPath() const = 0;
  // The application's widget tree hangs below this widget.
  virtual void setRootWidget(QWidget* root) = 0;
  virtual QWidget* rootWidget() const = 0;
  virtual QWidget* viewWidget() const = 0;
  // Names of the plug-ins registered so far, in registration order.
  virtual QStringList registeredPlugins() const = 0;
  // Runs `then` once the application's first frame is on screen (on a later
  // turn when it is already): for work the first screen does not need.
  void afterFirstFrame(std::function<void()> then);

 protected:
  virtual ~Engine() = default;
};

}  // namespace quorvane
