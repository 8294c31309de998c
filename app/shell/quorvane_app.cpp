#include "shell/quorvane_app.h"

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

#include "account/account_install.h"
#include "account/permission_route_helper.h"
#include "alerts/app_notification_service.h"
#include "alerts/order_alert_banner.h"
#include "alerts/pos_sound_service.h"
#include "checkout/checkout_install.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "dashboard/dashboard_install.h"
#include "data/sync/sync_manager.h"
#include "ingredients/ingredients_install.h"
#include "ingredients/ocr_analytics_service.h"
#include "kitchen/kitchen_install.h"
#include "menu/menu_install.h"
#include "onboarding/onboarding_install.h"
#include "pos/pos_install.h"
#include "printing/printer_service.h"
#include "printing/printing_install.h"
#include "printing/widgets/receipt_settings_screen.h"
#include "quorvane/engine.h"
#include "receipts/receipts_install.h"
#include "retail/retail_install.h"
#include "session/preference_store.h"
#include "session/shell_services.h"
#include "settings/ble_barcode_service.h"
#include "settings/settings_install.h"
#include "settings/store_settings_links.h"
#include "settings/widgets/pos_options_settings_screen.h"
#include "shell/app_status_gate.h"
#include "shell/main.h"
#include "shell/shell_palette.h"
#include "shell/widgets/app_sidebar.h"
#include "shell/widgets/no_permission_screen.h"
#include "shell/widgets/placeholder_screen.h"
#include "shell/widgets/shell_visuals.h"
#include "shell/widgets/splash_preview_screen.h"
#include "staff/staff_install.h"
#include "stock/stock_install.h"
#include "tables/tables_install.h"
#include "ui/bundled_fonts.h"
#include "ui/overlay_host.h"
#include "ui/rest_release.h"
#include "ui/screen_registry.h"
#include "ui/toolkit_thai.h"
#include "ui/widgets/barcode_scanner_modal.h"
#include "ui/zarvopos_loading.h"

namespace qv {

namespace {
QPointer<QuorvaneApp> g_app;

// The shell's own screens: the start-up gate, the splash preview and the
// page of a user who may open nothing.
void installShellScreens() {
  registerScreen({
      .route = QStringLiteral("/"),
      .build = [](const QVariant&) -> QWidget* { return new AppStatusGate; },
  });
  registerScreen({
      .route = QStringLiteral("/splash_preview"),
      .build = [](const QVariant&) -> QWidget* { return new SplashPreviewScreen; },
  });
  registerScreen({
      .screen = QStringLiteral("NoPermissionScreen"),
      .buildByName = [](const QVariantMap&) -> QWidget* { return new NoPermissionScreen; },
  });
}
}  // namespace

QStringList routeNames() {
  QStringList names;
  for (const ScreenRegistration& screen : registeredScreens())
    if (!screen.route.isEmpty() && screen.build) names << screen.route;
  return names;
}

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

QWidget* buildRouteScreen(const QString& name, const QVariant& arguments) {
  try {
    if (const ScreenRegistration* screen = screenForRoute(name))
      if (screen->build) return screen->build(arguments);
    return new AppStatusGate;
  } catch (const std::exception& e) {
    return buildErrorSurface(QStringLiteral("Screen build failed for %1: %2").arg(name, exceptionText(e)));
  } catch (...) {
    return buildErrorSurface(QStringLiteral("Screen build failed for %1").arg(name));
  }
}

namespace {
// A screen of the class a first screen is named by (itself, or the one a
// route page holds, as "/pos" holds its POS); a screen without a class of
// its own (a placeholder page) goes by its object name.
bool isScreenOf(QWidget* screen, const QString& className) {
  const auto named = [&](const QObject* o) {
    const QString c = QString::fromLatin1(o->metaObject()->className());
    return c == className || c.endsWith(QStringLiteral("::") + className) || o->objectName() == className;
  };
  if (named(screen)) return true;
  for (const QWidget* child : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (named(child)) return true;
  return false;
}
}  // namespace

// A named route behind its permission guard.
QWidget* guardedRoute(const QString& name, const QVariant& args) {
  const QString key = routePermissionKey(name);
  if (!key.isEmpty() && !CurrentAccess::rule().hasPermission(key)) {
    const AccessRule rule = CurrentAccess::rule();
    // Refused: the first screen this user may see (no profile: no
    // permission); when it is open already, that one comes back to the top
    // (a second POS would refresh and alert beside the first).
    const QString role = CurrentAccess::hasProfile() ? rule.role : QString();
    const InitialScreen first =
        PermissionRouteHelper::chooseInitialScreen(CurrentAccess::brandId(), rule.permissions, role);
    if (Navigator* nav = Navigator::global())
      if (nav->popTo([&](QWidget* screen) { return isScreenOf(screen, first.screen); })) return nullptr;
    return buildScreen(first.screen, first.params);
  }
  return buildRouteScreen(name, args);
}

// A user's first screen and the set-up screen, by class name: the screen
// list's builder, else (a name no folder registered) a titled placeholder.
QWidget* screenByName(const QString& screen, const QVariantMap& params) {
  if (const ScreenRegistration* own = screenNamed(screen)) {
    if (own->buildByName) return own->buildByName(params);
    if (own->build) return own->build(params);
  }
  return PlaceholderScreen::forScreen(screen, params);
}

// What the store settings' quick actions open, and the printing logo cache
// they clear.
static void installStoreSettingsLinks() {
  StoreSettingsLinks links;
  links.posOptions = [](const QString& brandId) -> QWidget* { return new PosOptionsSettingsScreen(brandId); };
  links.staffManagement = [](const QString&) -> QWidget* { return buildScreen("StaffManagementScreen"); };
  links.receiptSettings = [](const QString& brandId) -> QWidget* { return new ReceiptSettingsScreen(brandId); };
  links.logoChanged = [] { PrinterService::clearLogoCache(); };
  links.ocrAnalyticsEnabled = [] { return ingredients::OcrAnalyticsService::instance().isEnabled(); };
  links.setOcrAnalyticsEnabled = [](bool on) { return ingredients::OcrAnalyticsService::instance().setEnabled(on); };
  setStoreSettingsLinks(std::move(links));
  // Every Wi-Fi or Ethernet change (and the auto-sync's start) flushes the
  // receipt-scan reports.
  SyncManager::setWifiFlushHook([] { return ingredients::OcrAnalyticsService::instance().flushPendingOnWifi(); });
}

void installProgramHooks() {
  setUncaughtErrorReporter(
      [](const QString& error, const QString& stack) { shellServices().logAppError(error, stack); });
  setRouteBuilder(guardedRoute);
  setScreenBuilder(screenByName);
  setDrawerOpener([](const QString& key, const QString& brand) { AppSidebar::open(key, brand); });
  OrderAlertBanner::subscribe();
  FeatureStarters& starters = featureStarters();
  starters.posSoundInitialize = [] {
    // The sound switch lives in the one preference file.
    PosSoundService::setPreferenceStore(
        [](const QString& key) { return PreferenceStore::instance().value(key); },
        [](const QString& key, const QVariant& value) { PreferenceStore::instance().setValue(key, value); });
    startDetached(PosSoundService::initialize());
  };
  // Started without a store: it falls back to the last known one.
  starters.bleBarcodeInitialize = [] { startDetached(BleBarcodeService::instance().initialize()); };
  starters.appNotificationInitialize = [] { AppNotificationService::initialize(); };
  starters.startGlobalAutoSync = [] { SyncManager::startGlobalAutoSync(); };
  starters.stopGlobalAutoSync = [] { SyncManager::stopGlobalAutoSync(); };
  // The sheet's scan beep is the POS sounds'.
  ui::BarcodeScannerModal::setScanBeepPlayer([] { PosSoundService::playScanBeep(); });
  installStoreSettingsLinks();
  installShellScreens();
  installAccount();
  installPos();
  installKitchen();
  installPrinting();
  installCheckout();
  installReceipts();
  installMenu();
  installRetail();
  installTables();
  installIngredients();
  dashboard::installDashboard();
  installStock();
  installSettings();
  installStaff();
  installOnboarding();
}

// -------------------------------------------------------------- QuorvaneApp

void applyTheme() {
  useProgramFonts();
  ui::installToolkitThai();
  QPalette pal = QApplication::palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(ui::scale::kSlate50));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Highlight, QColor::fromRgba(shell_palette::kSelectionHighlight));
  QApplication::setPalette(pal);
}

QuorvaneApp::QuorvaneApp(QWidget* parent) : QWidget(parent) {
  installProgramHooks();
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
  // A back-office screen's widgets, models and pictures are freed when it
  // is left, but glibc keeps the freed pages of its heaps: without a trim the
  // process stays as large as the largest screen opened that day. The
  // caches of shadows and blurs drawn for the screens go first.
  releaseMemory_ = new Timer(this);
  releaseMemory_->setSingleShot(true);
  releaseMemory_->setInterval(kReleaseMemoryAfterMs);
  connect(releaseMemory_, &Timer::timeout, this, [this] {
    if (navigator_->transitionRunning()) {
      releaseMemory_->start();
    } else {
      ui::releaseCachesAtRest();
      releaseFreedMemory();
    }
  });
  connect(navigator_, &Navigator::changed, releaseMemory_, qOverload<>(&Timer::start));
  navigator_->pushNamed("/");
}

QuorvaneApp::~QuorvaneApp() = default;

QuorvaneApp* QuorvaneApp::instance() { return g_app.data(); }

ui::OverlayHost* QuorvaneApp::overlayHost() const { return overlay_.data(); }

void QuorvaneApp::adoptOverlayHost() {
  ui::OverlayHost* host = ui::OverlayHost::install(this);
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
