// The root of the screen tree: the theme, the one navigator with its route
// table and page transition, and the window's one overlay host (the UI kit's)
// for the drawer, toasts, modals and order banners.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>

#include "ui/bundled_fonts.h"
#include "ui/navigator.h"

namespace qv {

class Timer;

namespace ui {
class OverlayHost;
}

// The route table, read from the screen list (`ui/screen_registry.h`): a new
// screen for a route name and its arguments. An unknown or empty name gives
// the status gate. Never fails: a screen whose build fails gives the small
// loading card and is reported.
QWidget* buildRouteScreen(const QString& name, const QVariant& arguments = {});
// The routes on the screen list, in its order.
QStringList routeNames();

// What a failed screen build shows in its place.
QWidget* buildErrorSurface(const QString& details);

class QuorvaneApp : public QWidget {
  Q_OBJECT
 public:
  explicit QuorvaneApp(QWidget* parent = nullptr);
  ~QuorvaneApp() override;

  Navigator* navigator() const { return navigator_; }
  // The overlay host of the window the application lives in (also the
  // global one): the drawer, toasts, modals and banners go there.
  ui::OverlayHost* overlayHost() const;
  static QuorvaneApp* instance();

  // After the screens change, once the window has rested this long (the
  // screen left behind deleted, its caches dropped), the freed memory goes
  // back to the system.
  static constexpr int kReleaseMemoryAfterMs = 1500;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;

 private:
  // Installs (or finds) the host of the current top-level window and makes
  // it the global one; a host left behind on this widget, empty, goes.
  void adoptOverlayHost();

  Navigator* navigator_;
  QPointer<ui::OverlayHost> overlay_;
  Timer* releaseMemory_;
};

// Installs the route table, screen builder and drawer into the UI kit's
// hooks, has every folder register its screens and hooks, and puts the
// feature starters into the shell services (done by the entry and the
// application root; idempotent).
void installProgramHooks();

// The theme: fonts, the screen background, standard controls.
void applyTheme();

}  // namespace qv
