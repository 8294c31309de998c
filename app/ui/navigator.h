// The one navigator of the window (push, pop, replace) with its page
// transition, and the hooks through which features reach the shell's route
// table and drawer without naming them.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QWidget>
#include <functional>

namespace qv {

class Timer;

// One page on the navigator's stack.
struct RouteEntry {
  QString name;
  QVariant arguments;
  QPointer<QWidget> page;
  // Replaced by the page pushed over it: gone once the transition settles.
  bool leaving = false;
};

class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The application's navigator (the one of the root application).
  static Navigator* global();
  static void setGlobal(Navigator* navigator);

  // Named routes go through the route table and its permission guard; a
  // route whose builder answers no page pushes nothing.
  void pushNamed(const QString& name, const QVariant& arguments = {});
  void replaceAllNamed(const QString& name, const QVariant& arguments = {});
  // Plain page routes.
  void push(QWidget* screen, const QString& name = {});
  void replaceAll(QWidget* screen, const QString& name = {});
  // The new page takes the place of the top one once its entrance settles.
  void replaceTop(QWidget* screen, const QString& name = {});
  // Removes the top page; false when only one is left.
  bool pop();
  // Pops the pages above the topmost one whose screen `match` takes, so
  // that screen is on top again; false (nothing changed) when none is open.
  bool popTo(const std::function<bool(QWidget* screen)>& match);

  int depth() const { return stack_.size(); }
  // Whether the page that holds the widget lies above another one (its way
  // out is back, not the drawer).
  bool hasPageBelow(const QWidget* inside) const;
  // The page that holds the widget, when it is the top one, goes (false
  // when it is not on top or is the only page).
  bool popPageOf(const QWidget* inside);
  // What Escape (and the back key) does when no control took it: the top
  // modal or the drawer is closed, else the top page is asked (a screen may
  // ask about unsaved input first) and, when it did not take it, goes.
  void backRequested(int key = Qt::Key_Escape);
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
  // The top entry over the pages that Escape closes (a modal, the drawer).
  QWidget* overlayTakesBack() const;

  QVector<RouteEntry> stack_;
  Timer* ticker_;
  double progress_ = 1.0;
  bool forward_ = true;
  qint64 startedAt_ = 0;
  std::function<void()> onSettled_;
  QPointer<QWidget> moving_;
  bool askingPage_ = false;
};

// Builds the page of a named route (with its permission guard): the shell's
// route table installs it; without one a named route shows an empty page.
// The builder answers nullptr when there is nothing to push (the guard
// brought back a screen that was already open).
using RouteBuilder = std::function<QWidget*(const QString& name, const QVariant& arguments)>;
void setRouteBuilder(RouteBuilder builder);
QWidget* buildNamedRoute(const QString& name, const QVariant& arguments = {});

// Builds a screen by its class name (a user's first screen, the set-up
// screen); nullptr when no builder is installed.
using ScreenBuilder = std::function<QWidget*(const QString& screen, const QVariantMap& params)>;
void setScreenBuilder(ScreenBuilder builder);
QWidget* buildScreen(const QString& screen, const QVariantMap& params = {});

// Opens the application drawer over the window (the shell installs it).
using DrawerOpener = std::function<void(const QString& currentKey, const QString& brandId)>;
void setDrawerOpener(DrawerOpener opener);
void openAppDrawer(const QString& currentKey, const QString& brandId = {});

}  // namespace qv
