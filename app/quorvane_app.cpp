/*
 * Turns a route name into a screen and shows it on a stack of pages, fading and sliding between
 * them, inside the app's top widget. A named push goes through the permission check, then the
 * route table, then gets wrapped in a page and animated by a timer. Pages a push replaces stay on
 * the stack until its transition settles, so each new push or pop first settles the one still
 * running. The app widget applies fonts and palette and registers the navigator and overlay host
 * globally before it pushes "/", so the first screen finds them in place.
 */
#include "quorvane_app.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <exception>

#include "login.h"
#include "quorvane/engine.h"
#include "quorvane_app_services.h"
#include "screens/app_status_gate.h"
#include "screens/placeholder_screen.h"
#include "screens/pos_screen.h"
#include "screens/shell_visuals.h"
#include "widgets/overlay_host.h"
#include "widgets/zarvopos_loading.h"
#include "services/app_notification_service.h"
#include <QDebug>
#include "screens/splash_preview_screen.h"
#include "services/permission_route_helper.h"
#include "utils/clock.h"
#include "utils/value_reader.h"

namespace qv {

namespace {
// QPointers turn null when the widget is destroyed, so global() and instance() give null
// afterwards, not a dangling pointer.
QPointer<Navigator> g_navigator;
QPointer<QuorvaneApp> g_app;

QWidget* placeholder(const char* screen, QVariantMap params = {}) {
  return PlaceholderScreen::forScreen(QString::fromLatin1(screen), params);
}

// "/receipt_history": a map gives its status filter, view mode and a custom
// range only when that value is a date range (a map with a start and an end
// date); anything else builds the screen's defaults.
QWidget* receiptHistory(const QVariant& arguments) {
  QVariantMap params;
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap m = arguments.toMap();
    // A key present with a null value counts as absent, leaving the choice to the screen's
    // default.
    if (m.contains("statusFilter") && !m.value("statusFilter").isNull())
      params["statusFilter"] = read::text(m.value("statusFilter"));
    if (m.contains("viewMode") && !m.value("viewMode").isNull()) params["viewMode"] = read::text(m.value("viewMode"));
    const QVariant range = m.value("customDateRange");
    if (range.typeId() == QMetaType::QVariantMap) {
      const QVariantMap r = range.toMap();
      const QVariant s = r.value("start"), e = r.value("end");
      // The stored types are compared, not convertibility: a date held as text does not count, and
      // one unsuitable end drops the whole range.
      const bool dates = (s.typeId() == QMetaType::QDateTime || s.typeId() == QMetaType::QDate) &&
                         (e.typeId() == QMetaType::QDateTime || e.typeId() == QMetaType::QDate);
      if (dates) params["customDateRange"] = r;
    }
  }
  return placeholder("ReceiptHistoryScreen", params);
}

using Builder = std::function<QWidget*(const QVariant&)>;
// Built at the first call. A vector keeps the order written here, which is the order routeNames()
// gives, and lookup takes the first row whose name matches exactly.
const QVector<QPair<QString, Builder>>& routeTable() {
  static const QVector<QPair<QString, Builder>> table{
      {"/adjustment", [](const QVariant&) { return placeholder("StockAdjustmentScreen"); }},
      {"/receive", [](const QVariant&) { return placeholder("ReceiveStockScreen"); }},
      {"/setup", [](const QVariant&) { return buildLoginPage("profile"); }},
      {"/initial_setup", [](const QVariant&) { return placeholder("InitialStoreSetupScreen"); }},
      {"/onboarding", [](const QVariant&) { return placeholder("OnboardingWizardScreen"); }},
      {"/", [](const QVariant&) -> QWidget* { return new AppStatusGate; }},
      {"/login", [](const QVariant&) { return buildLoginPage("login"); }},
      {"/pos", [](const QVariant&) -> QWidget* { return new PosScreenRoute; }},
      {"/kitchen", [](const QVariant&) { return placeholder("KitchenScreen", {{"route", "KitchenScreenRoute"}}); }},
      {"/receipt_history", receiptHistory},
      {"/inventory", [](const QVariant&) { return placeholder("InventoryScreen"); }},
      {"/dashboard", [](const QVariant&) { return placeholder("DashboardScreen"); }},
      {"/menu_management", [](const QVariant&) { return placeholder("MenuManagementScreen", {{"flag", false}}); }},
      {"/master_product", [](const QVariant&) { return placeholder("MasterProductScreen", {{"flag", false}}); }},
      {"/table", [](const QVariant&) { return placeholder("TableManagementScreen", {{"flag", false}}); }},
      {"/banner", [](const QVariant&) { return placeholder("BannerManagementScreen"); }},
      {"/discount", [](const QVariant&) { return placeholder("DiscountScreen"); }},
      {"/settings",
       [](const QVariant&) {
         return placeholder("StoreSettingsScreen",
                            {{"route", "StoreSettingsScreenRoute"}, {"initialTab", 0}, {"autoOpen", false}});
       }},
      {"/theme", [](const QVariant&) { return placeholder("ThemeSelectionScreen"); }},
      {"/profile", [](const QVariant&) { return placeholder("ProfileScreen"); }},
      {"/splash_preview", [](const QVariant&) -> QWidget* { return new SplashPreviewScreen; }},
  };
  return table;
}
}  // namespace

QStringList routeNames() {
  QStringList names;
  for (const auto& row : routeTable()) names << row.first;
  return names;
}

QWidget* buildLoginPage(const QString& step) { return new LoginPage(authStepFromName(step)); }

// The details go to the log only; the user sees the loading widget. The surface has no parent
// until wrap() gives it one.
QWidget* buildErrorSurface(const QString& details) {
  shellServices().logFrameworkError(details);
  auto* surface = new QWidget;
  surface->setObjectName("error_surface");
  surface->setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QVBoxLayout(surface);
  lay->addStretch(1);
  lay->addWidget(new ui::ZarvoPosLoading(QStringLiteral("รอการเชื่อมต่อ / กำลังโหลด..."), false, surface), 0,
                 Qt::AlignCenter);
  lay->addStretch(1);
  return surface;
}

// An unknown name gets the same screen as "/". An exception thrown while a screen is being built
// is turned into the error surface, so it does not reach the navigator and the push still has
// something to show.
QWidget* buildRouteScreen(const QString& name, const QVariant& arguments) {
  try {
    for (const auto& row : routeTable())
      if (row.first == name) return row.second(arguments);
    return new AppStatusGate;
  } catch (const std::exception& e) {
    return buildErrorSurface(QStringLiteral("Screen build failed for %1: %2").arg(name, QString::fromUtf8(e.what())));
  } catch (...) {
    return buildErrorSurface(QStringLiteral("Screen build failed for %1").arg(name));
  }
}

// ---------------------------------------------------------------- Navigator

Navigator::Navigator(QWidget* parent) : QWidget(parent), ticker_(new Timer(this)) {
  setObjectName("navigator");
  connect(ticker_, &Timer::timeout, this, [this] { applyProgress(); });
  // Installed on the application, because presses go to the child widgets and would not reach a
  // filter set on the navigator alone.
  qApp->installEventFilter(this);
}

Navigator::~Navigator() {
  if (qApp) qApp->removeEventFilter(this);
}

Navigator* Navigator::global() { return g_navigator.data(); }
void Navigator::setGlobal(Navigator* navigator) { g_navigator = navigator; }

// The stack holds wrapper pages; the screen itself is read from the property that wrap() sets.
QWidget* Navigator::currentScreen() const {
  if (stack_.isEmpty() || !stack_.last().page) return nullptr;
  return stack_.last().page->property("qv_screen").value<QWidget*>();
}

QString Navigator::currentName() const { return stack_.isEmpty() ? QString() : stack_.last().name; }

bool Navigator::transitionRunning() const { return ticker_->isActive(); }

// A route with an empty permission key is open to everyone. On refusal the requested arguments are
// dropped, while the stack entry still carries the requested name. Ready-made widgets given to
// push(), replaceAll() or replaceTop() do not pass through here.
QWidget* Navigator::guarded(const QString& name, const QVariant& args) {
  const QString key = routePermissionKey(name);
  if (!key.isEmpty() && !CurrentAccess::rule().hasPermission(key)) {
    const AccessRule rule = CurrentAccess::rule();
    // Refused: the first screen this user may see (no profile: no permission).
    const QString role = CurrentAccess::hasProfile() ? rule.role : QString();
    return PermissionRouteHelper::getInitialScreenForUser(CurrentAccess::brandId(), rule.permissions, role);
  }
  return buildRouteScreen(name, args);
}

QWidget* Navigator::wrap(QWidget* screen) {
  auto* page = new QWidget(this);
  page->setObjectName("route_page");
  // Filled, so that the page below does not show through a screen that leaves areas unpainted.
  page->setAutoFillBackground(true);
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  if (!screen) screen = new QWidget;  // an absent page is an empty box
  // The page now owns the screen: deleting the page deletes both.
  screen->setParent(page);
  lay->addWidget(screen);
  page->setProperty("qv_screen", QVariant::fromValue<QWidget*>(screen));
  // The navigator has no layout, so the page needs its size now; resizeEvent() only handles later
  // changes.
  page->setGeometry(rect());
  return page;
}

void Navigator::pushNamed(const QString& name, const QVariant& arguments) {
  pushPage(guarded(name, arguments), name, arguments, Below::keep);
}
void Navigator::replaceAllNamed(const QString& name, const QVariant& arguments) {
  pushPage(guarded(name, arguments), name, arguments, Below::dropAll);
}
void Navigator::push(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::keep); }
void Navigator::replaceAll(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::dropAll); }
void Navigator::replaceTop(QWidget* screen, const QString& name) { pushPage(screen, name, {}, Below::dropOne); }

// The new page goes on top at once, while the pages it replaces are removed only in the settling
// callback, so they stay visible behind the fade.
void Navigator::pushPage(QWidget* screen, const QString& name, const QVariant& args, Below below) {
  if (ticker_->isActive()) {  // settle the running transition first
    // startTransition() overwrites onSettled_, so without this the running transition's cleanup
    // would be lost, and with it the removal of the pages it was to drop.
    progress_ = forward_ ? 1.0 : 0.0;
    ticker_->stop();
    // Moved to a local so that the function being run is not the member, which a new transition
    // would overwrite.
    if (auto done = std::move(onSettled_)) done();
  }
  QWidget* page = wrap(screen);
  stack_.push_back({name, args, page});
  page->show();
  page->raise();
  moving_ = page;
  // Null for the very first page; Below::dropOne then removes nothing.
  QPointer<QWidget> replaced = stack_.size() > 1 ? stack_[stack_.size() - 2].page : QPointer<QWidget>();
  startTransition(true, [this, below, replaced] {
    if (below == Below::dropAll) {
      // With A, B and the new C on the stack, A and then B are taken, leaving C.
      while (stack_.size() > 1) {
        RouteEntry e = stack_.takeFirst();
        // Deferred, since settling can run inside an event handler of the very page being dropped.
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
  });
  // Sent as the transition starts: currentName() is already the new one, but replaced entries are
  // still on the stack.
  emit changed();
}

// False when there is nothing to go back to; the last page is not popped.
bool Navigator::pop() {
  if (stack_.size() <= 1) return false;
  if (ticker_->isActive()) {
    progress_ = forward_ ? 1.0 : 0.0;
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
  }
  // Checked again because settling may have shrunk the stack: popping during a replaceAll() from A
  // to B first drops A, leaving only B.
  if (stack_.size() <= 1) return false;
  RouteEntry top = stack_.takeLast();
  // The push that covered this page hid it when it settled. The leaving page is raised to fade out
  // above it.
  if (stack_.last().page) stack_.last().page->show();
  if (top.page) top.page->raise();
  moving_ = top.page;
  // The entry has left the stack, so this callback is what frees the page.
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
  // Applied before the first tick, so a pushed page is not painted once at full opacity.
  applyProgress();
  ticker_->start(16);
}

// Progress comes from elapsed time, not from counting ticks, so late ticks skip frames without
// lengthening the animation. Halfway through a push, progress 0.5 eases to 1 - 0.5³ = 0.875:
// opacity 0.875 and, at a width of 1000, an offset of 0.125 * 35, cut to 4 pixels. A pop runs the
// same curve backwards.
void Navigator::applyProgress() {
  const qint64 elapsed = monotonicMs() - startedAt_;
  const double duration = forward_ ? kPushMs : kPopMs;
  const double t = qBound(0.0, elapsed / duration, 1.0);
  progress_ = forward_ ? t : 1.0 - t;
  static const QEasingCurve curve(QEasingCurve::OutCubic);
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
      // Deletes the effect, so the settled page is painted directly again.
      moving_->setGraphicsEffect(nullptr);
      moving_->move(0, 0);
    }
  }
  if (t >= 1.0) {
    progress_ = forward_ ? 1.0 : 0.0;
    // Stopped before the callback, so that a transition started from it would keep its timer
    // running.
    ticker_->stop();
    if (auto done = std::move(onSettled_)) done();
    // After a pop the value stands for the uncovered page, which is fully in view.
    if (!forward_) progress_ = 1.0;
  }
}

// Hidden pages are resized too, ready for a pop to show them. Only the size is set, so a running
// slide keeps its offset.
void Navigator::resizeEvent(QResizeEvent*) {
  for (const RouteEntry& e : stack_)
    if (e.page) e.page->resize(size());
}

// A press that no control of the page takes for itself ends text editing.
bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Presses in other windows or outside the navigator are ignored. StrongFocus includes
    // ClickFocus, so pressing a text field does not clear the focus here.
    if (w && isAncestorOf(w) && !(w->focusPolicy() & Qt::ClickFocus)) {
      if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    }
  }
  // The press is only observed and still goes on to its target.
  return false;
}

// -------------------------------------------------------------- QuorvaneApp

int registerBundledFonts(const QString& folder) {
  // Counts the files Qt accepted; a missing folder gives 0.
  int added = 0;
  const QDir dir(folder);
  for (const QString& f : dir.entryList({"*.ttf", "*.otf"}, QDir::Files))
    if (QFontDatabase::addApplicationFont(dir.filePath(f)) >= 0) ++added;
  return added;
}

bool registerBundledFontsOnce() {
  static bool done = false;
  static bool present = false;
  if (done) return present;
  // Set before the search, so a failed search is remembered as well and not repeated.
  done = true;
  const QStringList known = QFontDatabase::families();
  // Both families must be present to skip loading; with only one, the folders are still searched.
  if (known.contains("Kanit") && known.contains("Sarabun")) return present = true;
  QStringList folders;
  if (quorvane::Engine* engine = quorvane::Engine::current()) {
    const QDir assets(engine->assetsPath());
    folders << assets.filePath("app/assets/fonts") << assets.filePath("assets/fonts") << assets.filePath("fonts");
  }
  // The first folder that yields a font ends the search.
  for (const QString& f : folders)
    if (registerBundledFonts(f) > 0) return present = true;
  qDebug().noquote() << "[QuorvaneApp] the bundled fonts were not found among the assets";
  return present = false;
}

void applyTheme() {
  registerBundledFontsOnce();
  QFont font = QApplication::font();
  // Tried in order for each character, so emoji missing from the text fonts come from a later
  // family. The size stays that of the application font.
  font.setFamilies({"Kanit", "Sarabun", "Apple Color Emoji", "Noto Color Emoji", "Segoe UI Emoji", "sans-serif"});
  QApplication::setFont(font);
  QPalette pal = QApplication::palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF8FAFC));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Highlight, QColor::fromRgba(0xFF3F51B5));
  QApplication::setPalette(pal);
}

QuorvaneApp::QuorvaneApp(QWidget* parent) : QWidget(parent) {
  setObjectName("QuorvaneApp");
  setWindowTitle(QStringLiteral("POS Quorvane"));
  applyTheme();
  navigator_ = new Navigator(this);
  Navigator::setGlobal(navigator_);
  g_app = this;
  adoptOverlayHost();
  // The order alerts find their window through the navigator.
  AppNotificationService::navigatorKey = navigator_;
  AppNotificationService::scaffoldMessengerKey = this;
  navigator_->pushNamed("/");
}

QuorvaneApp::~QuorvaneApp() = default;

QuorvaneApp* QuorvaneApp::instance() { return g_app.data(); }

ui::OverlayHost* QuorvaneApp::overlayHost() const { return overlay_.data(); }

void QuorvaneApp::adoptOverlayHost() {
  ui::OverlayHost* host = ui::OverlayHost::install(this);
  // The old host is deleted only when it is still this widget's child and holds no entries, so
  // overlays still open are not destroyed with it.
  if (overlay_ && overlay_ != host && overlay_->parentWidget() == this && overlay_->entries().isEmpty())
    overlay_->deleteLater();
  overlay_ = host;
  ui::OverlayHost::setGlobal(host);
}

void QuorvaneApp::resizeEvent(QResizeEvent*) { navigator_->setGeometry(rect()); }

bool QuorvaneApp::event(QEvent* event) {
  // Placed into the engine's view after construction: the host moves to
  // the real top-level window.
  if (event->type() == QEvent::ParentChange && overlay_ && overlay_->window() != window()) adoptOverlayHost();
  return QWidget::event(event);
}

}  // namespace qv
