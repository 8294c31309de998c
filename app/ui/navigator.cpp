/*
 * Keeps a stack of pages, each wrapping one screen, and fades and slides between them. Pushes go
 * through pushPage and removals by the user through pop; both store a closure in onSettled_ that
 * hides or deletes pages once the transition ends, and both settle a running transition before
 * starting another. An event filter on the application routes Escape and the back key to
 * backRequested, which offers the key to an overlay, then to the screen, before popping. The free
 * functions hold the app's replaceable builders and drawer opener.
 */
#include "ui/navigator.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/overlay_host.h"

namespace qv {

namespace {
// A QPointer turns null when the navigator is destroyed, so global() then answers null and not a
// stale address.
QPointer<Navigator> g_navigator;
RouteBuilder& routeBuilder() {
  static RouteBuilder b;
  return b;
}
ScreenBuilder& screenBuilder() {
  static ScreenBuilder b;
  return b;
}
DrawerOpener& drawerOpener() {
  static DrawerOpener o;
  return o;
}
}  // namespace

void setRouteBuilder(RouteBuilder builder) { routeBuilder() = std::move(builder); }
QWidget* buildNamedRoute(const QString& name, const QVariant& arguments) {
  const auto& b = routeBuilder();
  return b ? b(name, arguments) : nullptr;
}
void setScreenBuilder(ScreenBuilder builder) { screenBuilder() = std::move(builder); }
QWidget* buildScreen(const QString& screen, const QVariantMap& params) {
  const auto& b = screenBuilder();
  return b ? b(screen, params) : nullptr;
}
void setDrawerOpener(DrawerOpener opener) { drawerOpener() = std::move(opener); }
void openAppDrawer(const QString& currentKey, const QString& brandId) {
  if (const auto& o = drawerOpener()) o(currentKey, brandId);
}

Navigator::Navigator(QWidget* parent) : QWidget(parent), ticker_(new Timer(this)) {
  setObjectName("navigator");
  connect(ticker_, &Timer::timeout, this, [this] { applyProgress(); });
  // Installed on the application object, so the filter sees events of widgets throughout the
  // program, the window and overlays included.
  qApp->installEventFilter(this);
}

Navigator::~Navigator() {
  if (qApp) qApp->removeEventFilter(this);
}

Navigator* Navigator::global() { return g_navigator.data(); }
void Navigator::setGlobal(Navigator* navigator) { g_navigator = navigator; }

QWidget* Navigator::currentScreen() const {
  if (stack_.isEmpty() || !stack_.last().page) return nullptr;
  return stack_.last().page->property("qv_screen").value<QWidget*>();
}

QString Navigator::currentName() const { return stack_.isEmpty() ? QString() : stack_.last().name; }

bool Navigator::transitionRunning() const { return ticker_->isActive(); }

QWidget* Navigator::wrap(QWidget* screen) {
  auto* page = new QWidget(this);
  page->setObjectName("route_page");
  page->setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  if (!screen) screen = new QWidget;  // an absent page is an empty box
  screen->setParent(page);
  lay->addWidget(screen);
  // The way from a page back to its screen, read by currentScreen and popTo.
  page->setProperty("qv_screen", QVariant::fromValue<QWidget*>(screen));
  page->setGeometry(rect());
  return page;
}

void Navigator::pushNamed(const QString& name, const QVariant& arguments) {
  QWidget* screen = buildNamedRoute(name, arguments);
  // A builder that answers null cancels the navigation. With no builder set at all, an empty page
  // is pushed.
  if (!screen && routeBuilder()) return;
  pushPage(screen, name, arguments, Below::keep);
}
void Navigator::replaceAllNamed(const QString& name, const QVariant& arguments) {
  QWidget* screen = buildNamedRoute(name, arguments);
  if (!screen && routeBuilder()) return;
  pushPage(screen, name, arguments, Below::dropAll);
}
void Navigator::push(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::keep); }
void Navigator::replaceAll(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::dropAll); }
void Navigator::replaceTop(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::dropOne); }

void Navigator::pushPage(QWidget* screen, const QString& name, const QVariant& args, Below below) {
  // The pending closure runs now, so pages due to go have left the stack before the new one is
  // added. It is moved to a local first, as it may emit changed() and a listener may start a
  // transition that stores a closure of its own.
  if (ticker_->isActive()) {  // settle the running transition first
    progress_ = forward_ ? 1.0 : 0.0;
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
  }
  QWidget* page = wrap(screen);
  // Replaced pages stay on the stack while the new one fades in over them; the mark keeps
  // hasPageBelow from counting them.
  if (below == Below::dropAll)
    for (RouteEntry& e : stack_) e.leaving = true;
  else if (below == Below::dropOne && !stack_.isEmpty())
    stack_.last().leaving = true;
  stack_.push_back({name, args, page});
  page->show();
  page->raise();
  moving_ = page;
  // The entry just under the new page, held weakly because it may be destroyed before the
  // transition settles.
  QPointer<QWidget> replaced = stack_.size() > 1 ? stack_[stack_.size() - 2].page : QPointer<QWidget>();
  startTransition(true, [this, below, replaced] {
    if (below == Below::dropAll) {
      while (stack_.size() > 1) {
        RouteEntry e = stack_.takeFirst();
        if (e.page) e.page->deleteLater();
      }
    } else if (below == Below::dropOne && replaced) {
      for (int i = 0; i + 1 < stack_.size(); ++i)
        if (stack_[i].page == replaced) {
          stack_.removeAt(i);
          replaced->deleteLater();
          break;
        }
    }
    // An opaque route: the page below is not painted while covered.
    for (int i = 0; i + 1 < stack_.size(); ++i)
      if (stack_[i].page) stack_[i].page->hide();
    // The stack shrinks only here, so listeners are told again; the emit below came while the
    // replaced pages were still on it.
    if (below != Below::keep) emit changed();
  });
  emit changed();
}

bool Navigator::popTo(const std::function<bool(QWidget* screen)>& match) {
  if (ticker_->isActive()) {  // the stack as it stands once the transition settles
    progress_ = forward_ ? 1.0 : 0.0;
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
  }
  // From the top down, so the nearest match wins. With A, B, C, D and a match on B, D and then C
  // are popped, each pop settling the one before it. A match on the top page returns true without
  // popping.
  for (qsizetype i = stack_.size() - 1; i >= 0; --i) {
    QWidget* screen = stack_[i].page ? stack_[i].page->property("qv_screen").value<QWidget*>() : nullptr;
    if (!screen || !match(screen)) continue;
    while (stack_.size() - 1 > i)
      if (!pop()) break;
    return true;
  }
  return false;
}

bool Navigator::pop() {
  if (stack_.size() <= 1) return false;
  if (ticker_->isActive()) {
    progress_ = forward_ ? 1.0 : 0.0;
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
  }
  // Asked again because settling may have dropped pages: popping while B replaces A starts with
  // two entries and is left with one.
  if (stack_.size() <= 1) return false;
  // Off the stack at once, so currentScreen() already answers the page below while this one fades;
  // the closure keeps the only duty to delete it.
  RouteEntry top = stack_.takeLast();
  // It was hidden while covered and has to be visible before the page above it fades.
  if (stack_.last().page) stack_.last().page->show();
  if (top.page) top.page->raise();
  moving_ = top.page;
  QPointer<QWidget> leaving = top.page;
  startTransition(false, [leaving] {
    if (leaving) leaving->deleteLater();
  });
  emit changed();
  return true;
}

void Navigator::startTransition(bool forward, std::function<void()> done) {
  forward_ = forward;
  startedAt_ = monotonicMs();
  progress_ = forward ? 0.0 : 1.0;
  onSettled_ = std::move(done);
  // Applied before the first tick, so an entering page is not painted at full opacity first.
  applyProgress();
  ticker_->start(16);
}

void Navigator::applyProgress() {
  // Measured from the clock, not by counting ticks, so a late tick skips ahead and the duration
  // holds.
  const qint64 elapsed = monotonicMs() - startedAt_;
  const double duration = forward_ ? kPushMs : kPopMs;
  const double t = qBound(0.0, elapsed / duration, 1.0);
  progress_ = forward_ ? t : 1.0 - t;
  static const QEasingCurve curve(QEasingCurve::OutCubic);
  // Halfway through, OutCubic gives 1 - 0.5³ = 0.875. In a navigator 800 wide the page then sits 3
  // pixels to the right, from about 28 at the start of a push. A pop runs the same path backwards.
  const double c = curve.valueForProgress(progress_);
  if (moving_) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(moving_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(moving_);
      moving_->setGraphicsEffect(effect);
    }
    effect->setOpacity(c);
    moving_->move(static_cast<int>((1.0 - c) * 0.035 * width()), 0);
    if (t >= 1.0) {
      moving_->setGraphicsEffect(nullptr);
      moving_->move(0, 0);
    }
  }
  if (t >= 1.0) {
    progress_ = forward_ ? 1.0 : 0.0;
    // Stopped before the closure runs, so transitionRunning() is already false for listeners and a
    // transition they start keeps its ticker.
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
    if (!forward_) progress_ = 1.0;
  }
}

// Pages sit in no layout of the navigator, so they are sized by hand, hidden ones too, as pop may
// show them later.
void Navigator::resizeEvent(QResizeEvent*) {
  for (const RouteEntry& e : stack_)
    if (e.page) e.page->resize(size());
}

bool Navigator::hasPageBelow(const QWidget* inside) const {
  int staying = 0;  // pages below that are not being replaced
  for (const RouteEntry& e : stack_) {
    // Counting ends at the page that holds the widget. While C replaces A and B, both are marked
    // as leaving, so a widget in C gets false.
    if (e.page && (e.page == inside || e.page->isAncestorOf(inside))) return staying > 0;
    if (!e.leaving) ++staying;
  }
  return false;
}

bool Navigator::popPageOf(const QWidget* inside) {
  if (stack_.size() <= 1 || !stack_.last().page) return false;
  QWidget* top = stack_.last().page;
  // A widget on a covered page must not pop the page above it; a null widget stands for the top
  // page.
  if (inside && top != inside && !top->isAncestorOf(inside)) return false;
  return pop();
}

QWidget* Navigator::overlayTakesBack() const {
  auto* host = ui::OverlayHost::of(this);
  if (!host) return nullptr;
  const QList<QWidget*> entries = host->entries();
  // Walked from the last entry to the first. The modal is recognised by its class name through the
  // meta-object, so renaming that class would end the match without a compile error.
  for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
    QWidget* entry = *it;
    if (!entry->isVisible() || entry->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    if (entry->property("qv_back_closes").toBool() || entry->inherits("qv::ui::ResponsiveModal")) return entry;
  }
  return nullptr;
}

void Navigator::backRequested(int key) {
  if (askingPage_) return;
  // Whatever lies over the page first: the top entry of the overlay that
  // takes input (a modal, the drawer) gets the key.
  if (QWidget* entry = overlayTakesBack()) {
    QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(entry, &again);
    return;
  }
  if (stack_.isEmpty() || !stack_.last().page) return;
  // The screen may answer the key itself (unsaved input, a screen of its own
  // way back); only when it does not is its page popped.
  QWidget* screen = currentScreen();
  if (screen) {
    // Delivered as the window delivers keys: a screen that handles the key
    // leaves it accepted, one that does not passes it on unaccepted.
    QKeyEvent ask(QEvent::KeyPress, key, Qt::NoModifier);
    // An unaccepted key climbs from the screen through its parents and passes the event filter
    // again at the navigator; without the flag that would start a second back request.
    askingPage_ = true;
    QCoreApplication::sendEvent(screen, &ask);
    askingPage_ = false;
    if (ask.isAccepted()) return;
  }
  pop();
}

// A press that no control of the page takes for itself ends text editing;
// Escape (or the back key) that no control took goes back one step.
bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !askingPage_) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back) && key->modifiers() == Qt::NoModifier) {
      // Reached the navigator or its window: nothing below took it (a key
      // goes up from the focused widget to the window).
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && (w == this || (w->isWindow() && w == window()))) {
        backRequested(key->key());
        // Swallowed here, so the key does not climb on from the navigator to the window and go
        // back twice.
        return true;
      }
      // A page's own key handling waits while something lies over it: the
      // key closes that first.
      if (w && isAncestorOf(w) && overlayTakesBack()) {
        backRequested(key->key());
        return true;
      }
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // A widget with ClickFocus takes the focus by itself. For others the focus is cleared, but
    // only when it lies inside the navigator, and the press still reaches its widget.
    if (w && isAncestorOf(w) && !(w->focusPolicy() & Qt::ClickFocus)) {
      if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    }
  }
  return false;
}

}  // namespace qv
