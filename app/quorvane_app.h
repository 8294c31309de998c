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

namespace qv {

class Timer;
namespace ui { class OverlayHost; }

// One page on the navigator's stack.
struct RouteEntry {
  QString name;
  QVariant arguments;
  QPointer<QWidget> page;
};

class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The application's navigator (the one of the root application).
  static Navigator* global();
  static void setGlobal(Navigator* navigator);

  // Named routes go through the route table and its permission guard.
  void pushNamed(const QString& name, const QVariant& arguments = {});
  void replaceAllNamed(const QString& name, const QVariant& arguments = {});
  // Plain page routes.
  void push(QWidget* screen, const QString& name = {});
  void replaceAll(QWidget* screen, const QString& name = {});
  // The new page takes the place of the top one once its entrance settles.
  void replaceTop(QWidget* screen, const QString& name = {});
  // Removes the top page; false when only one is left.
  bool pop();

  int depth() const { return stack_.size(); }
  QWidget* currentScreen() const;
  QString currentName() const;
  // The top page's transition progress 0..1 (1 once it has settled).
  double transitionProgress() const { return progress_; }
  bool transitionRunning() const;

  // Entrance and exit durations of the page transition.
  static constexpr int kPushMs = 180;
  static constexpr int kPopMs = 140;

 signals:
  void changed();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* wrap(QWidget* screen);
  enum class Below { keep, dropAll, dropOne };
  void pushPage(QWidget* screen, const QString& name, const QVariant& args, Below below);
  void startTransition(bool forward, std::function<void()> done);
  void applyProgress();
  QWidget* guarded(const QString& name, const QVariant& args);

  QVector<RouteEntry> stack_;
  Timer* ticker_;
  double progress_ = 1.0;
  bool forward_ = true;
  qint64 startedAt_ = 0;
  std::function<void()> onSettled_;
  QPointer<QWidget> moving_;
};

// The route table: a new screen for a route name and its arguments. An
// unknown or empty name gives the status gate. Never fails: a screen whose
// build fails gives the small loading card and is reported.
QWidget* buildRouteScreen(const QString& name, const QVariant& arguments = {});
// The names in the table, in its order.
QStringList routeNames();

// The sign-in page at a step ("login" or "profile").
QWidget* buildLoginPage(const QString& step = QStringLiteral("login"));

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

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;

 private:
  // Installs (or finds) the host of the current top-level window and makes
  // it the global one; a host left behind on this widget, empty, goes.
  void adoptOverlayHost();

  Navigator* navigator_;
  QPointer<ui::OverlayHost> overlay_;
};

// Registers the bundled Kanit and Sarabun fonts from a folder; returns how
// many font files were added.
int registerBundledFonts(const QString& folder);
// Registers the bundled fonts from the program's assets once per process
// (nothing when the families are known already); true when they are there.
bool registerBundledFontsOnce();
// The theme: fonts, the screen background, standard controls.
void applyTheme();

}  // namespace qv
