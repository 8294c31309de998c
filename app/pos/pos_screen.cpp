/*
 * Runs one open sales screen from attach to dispose, and the route that leads to it. Start-up
 * loads what this device has stored before it asks the backend, then sets a periodic refresh; data
 * notices, app resume and reconnection lead to the same fetchPosData. Its longer coroutines hold
 * their own reference to the state, so the state can outlive its widget, and mounted() or
 * disposed_ then decides whether they go on. A change made through setState runs at once, while
 * the redraw follows from the event loop.
 */
#include "pos/pos_screen.h"

#include <QDebug>
#include <QVBoxLayout>
#include <exception>

#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "account/login.h"
#include "core/start_detached.h"
#include "quorvane/channel.h"
#include "ui/navigator.h"
#include "pos/pos_screen_ui.h"
#include "system/app_presence_service.h"
#include "data/pos_data_notifier.h"
#include "alerts/pos_realtime_service.h"
#include "session/preference_store.h"
#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "ui/image_cache.h"
#include "ui/zarvopos_loading.h"
#include "pos/pos_log.h"

namespace qv {

namespace {
const QString kConnectivityChannel = QStringLiteral("quorvane/connectivity/changes");

}  // namespace

// ------------------------------------------------------------------ state

PosScreenState::PosScreenState(QString brandId)
    : brandId_(std::move(brandId)), store_(DatabaseHelper::instance()), draftStore_(brandId_) {}

PosScreenState::~PosScreenState() = default;

// The listeners and subscriptions made here are taken back in dispose(), so one added here needs
// its counterpart there.
void PosScreenState::initState(PosScreen* screen) {
  screen_ = screen;
  lifecycleListener_ = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                               [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
  versionListener_ = PosDataNotifier::versionNotifier().addListener(this, [this](int) { onPosDataNotified(); });
  // Features that work on an open screen attach here.
  for (const PosHooks::ScreenHook& hook : std::vector(hooks().screenStarted)) hook(*this);

  // Keyboard-wedge keys and the scanner service's codes, while the screen lives.
  attachBarcodeInput();
  // The scanner service starts once per run; a later screen finds it running.
  startDetached(BleBarcodeService::instance().initialize());
  startDetached(loadSessionAndInit());

  QPointer<PosScreenState> guard(this);
  connectivitySubscription =
      quorvane::Messenger::instance().listen(kConnectivityChannel, [guard](const QVariant& event) {
        if (!guard) return;
        QStringList kinds;
        // A single kind may come as plain text and several as a list; both end up as a list, so
        // "wifi" is handled as ["wifi"].
        if (event.typeId() == QMetaType::QString)
          kinds << read::trimmed(event);
        else
          for (const QVariant& v : read::list(event)) kinds << read::trimmed(v);
        guard->onConnectivityChanged(kinds);
      });
}

// Turns connection lists into one reconnect per outage. With ["wifi"], ["none"], ["none"],
// ["wifi"], the first does nothing because wasOffline is still false, the second sets it, the
// third equals the one before and is dropped, and the last clears it and starts the reconnect
// work. An empty list counts as offline, and one kind other than "none" is enough to be online.
void PosScreenState::onConnectivityChanged(const QStringList& kinds) {
  if (disposed_) return;
  if (lastConnectivityKinds && *lastConnectivityKinds == kinds) return;
  lastConnectivityKinds = kinds;
  bool online = false;
  for (const QString& k : kinds)
    if (k != QLatin1String("none")) online = true;
  if (online) {
    if (wasOffline) {
      wasOffline = false;
      startDetached(handleNetworkReconnected());
    }
  } else {
    wasOffline = true;
  }
}

// A second call returns at once. disposed_ is set near the end, so the steps before it, the hooks
// included, still find the screen mounted.
void PosScreenState::dispose() {
  if (disposed_) return;
  disconnect(lifecycleListener_);
  PosDataNotifier::versionNotifier().removeListener(versionListener_);
  // The loop runs over a copy, so a hook that adds or removes hooks does not disturb it.
  for (const PosHooks::ScreenHook& hook : std::vector(hooks().screenDisposed)) hook(*this);
  detachBarcodeInput();
  // A start-up still waiting cannot bring the timer back: it tests disposed_ after its last wait,
  // before it makes one.
  if (refreshTimer) refreshTimer->stop();
  hideTopNotification();
  if (connectivitySubscription) {
    quorvane::Messenger::instance().stopListening(connectivitySubscription);
    connectivitySubscription = 0;
  }
  tables.tableSelectorNotifier.dispose();
  bill.cartBounceActive.dispose();
  bill.bouncedCartLineIndex.dispose();
  PosRealtimeService::instance().stop(RealtimeListener::PosScreen);
  disposed_ = true;
  screen_ = nullptr;
}

// Three calls in one turn of the event loop run three changes but emit rebuildRequested once,
// because rebuildQueued_ stays set until the queued call runs. The cart sheet's refresh below is
// not merged that way: each call queues its own.
void PosScreenState::setState(const std::function<void()>& change) {
  if (!mounted()) return;
  if (change) change();
  if (!rebuildQueued_) {
    rebuildQueued_ = true;
    QPointer<PosScreenState> guard(this);
    singleShot(0, this, [guard] {
      if (!guard) return;
      // Cleared before the signal, so a setState made during the rebuild queues another one
      // instead of being lost.
      guard->rebuildQueued_ = false;
      if (guard->mounted()) emit guard->rebuildRequested();
    });
  }
  if (mobileCartSheetRefresh) {
    QPointer<PosScreenState> guard(this);
    singleShot(0, this, [guard] {
      // Tested again because the sheet may have taken its callback back between the queueing and
      // this call.
      if (!guard || !guard->mobileCartSheetRefresh) return;
      try {
        // The change has already run, so the sheet gets an empty one and only redraws.
        guard->mobileCartSheetRefresh([] {});
      } catch (...) {
        // A sheet that cannot redraw keeps what it shows; the screen goes on.
      }
    });
  }
}

void PosScreenState::onPosDataNotified() {
  if (mounted()) startDetached(fetchPosData());
}

void PosScreenState::didChangeAppLifecycleState(AppLifecycleState state) {
  if (state == AppLifecycleState::resumed && mounted()) startDetached(fetchPosData());
}

void PosScreenState::didHaveMemoryPressure() {
  qCWarning(qv::lcPos).noquote() << "[POS] ⚠️ System memory pressure warning! Clearing image caches...";
  ui::ImageCache::instance().clear();
}

// A stored token with text wins and is also kept in authToken. A stored but empty one is returned
// empty; only when none is stored does the answer fall back to authToken, which may be unset too.
QCoro::Task<std::optional<QString>> PosScreenState::getValidToken() {
  auto self = shared_from_this();
  auto job = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(job);
  if (token && !token->isEmpty()) {
    authToken = token;
    co_return token;
  }
  if (token) co_return token;
  co_return std::optional<QString>(authToken);
}

// The steps run strictly in order, each wait followed by a check that the screen is still there. A
// start-up dropped by such a check ends without startupFinished, so a listener must not count on
// the signal after dispose().
QCoro::Task<> PosScreenState::loadSessionAndInit() {
  auto self = shared_from_this();
  PreferenceStore& prefs = PreferenceStore::instance();
  const QString brand = brandId_;

  // 1-3: display flags and tile size, from this device first, then the
  // store's cached config.
  const std::optional<QVariantMap> cachedRecord = BrandSettingsStore::cachedRecord(brand);
  const QVariantMap config = cachedRecord ? BrandSettings::configOf(*cachedRecord) : QVariantMap();
  display.loadAtStart(prefs, brand, config);

  // 4: the cached profile may not allow the POS at all.
  try {
    QString profileBrand = brand;
    if (profileBrand.isEmpty()) {
      auto job = StorageService::getBrandId();
      profileBrand = co_await std::move(job);
    }
    auto loadJob = ProfileCacheService::load(profileBrand);
    const std::optional<QVariantMap> profile = co_await std::move(loadJob);
    if (profile) {
      // The role is compared trimmed and in lower case, so " Manager " becomes "manager". A
      // missing or null role becomes "staff", while a blank one stays empty.
      QString role = read::trimmed(profile->value("role")).toLower();
      if (!profile->contains("role") || profile->value("role").isNull()) role = QStringLiteral("staff");
      const QStringList permissions = CurrentAccess::permissionsOf(profile->value("permissions"));
      if (!PermissionRouteHelper::hasPosPermission(permissions, role) && mounted()) {
        QWidget* next = PermissionRouteHelper::getInitialScreenForUser(profileBrand, permissions, role);
        // The navigator takes the new page; without a navigator nobody owns it, so it is deleted
        // here.
        if (Navigator* nav = Navigator::global())
          nav->replaceTop(next);
        else
          delete next;
        // The redirect may already have destroyed this screen; self still holds the state, so the
        // signal can be sent. The realtime feed and the timer are not started on this path.
        emit startupFinished();
        co_return;
      }
      // The full name is preferred, then the email; with neither, the default name set in the
      // class stays.
      const QString name = read::trimmed(profile->value("full_name"));
      const QString email = read::trimmed(profile->value("email"));
      if (!name.isEmpty())
        cashierDisplayName = name;
      else if (!email.isEmpty())
        cashierDisplayName = email;
    }
  } catch (const std::exception& e) {
    // An unreadable profile does not stop start-up, which goes on with the name it has.
    qCWarning(qv::lcPos).noquote() << "[POS] Failed to load cashier profile name:" << exceptionText(e);
  }
  if (disposed_) co_return;

  // 5: the tax id, from this device or the cached store record.
  try {
    // The value saved on this device for this store goes before the store record's; one of blanks
    // only counts as none.
    const QString own = prefs.getString(QStringLiteral("brand_tax_id_") + brand).value_or(QString()).trimmed();
    if (!own.isEmpty()) {
      brandTaxId = own;
    } else if (cachedRecord) {
      brandTaxId = BrandSettings::posTaxId(*cachedRecord);
    }
  } catch (...) {
    // No readable tax id: the receipts go without one.
  }

  // 6: what this device stored shows at once.
  auto cacheJob = loadCachedPosData();
  co_await std::move(cacheJob);
  if (disposed_) co_return;

  // 7: the walk-in bill left open before a restart, then the held bills.
  auto restoreJob = restoreWalkInDraftOrder();
  co_await std::move(restoreJob);
  if (disposed_) co_return;
  auto pausedJob = checkPausedBillsCount();
  co_await std::move(pausedJob);
  if (disposed_) co_return;

  // 8-9: then the backend's fresh data and the store record together.
  auto tokenJob = StorageService::getToken();
  authToken = co_await std::move(tokenJob);
  if (disposed_) co_return;
  // An order kept while offline goes out first, so the refresh brings it back.
  auto pending = sendPendingReorders();
  co_await std::move(pending);
  if (disposed_) co_return;
  // A QCoro task starts running when it is called, so both requests are under way before the first
  // co_await. Awaiting each call directly would run them one after the other.
  auto fetch = fetchPosData();
  auto settings = fetchBrandSettings();
  co_await std::move(fetch);
  co_await std::move(settings);
  if (disposed_) co_return;

  // 10: the realtime order feed runs while the screen is open.
  setupIncomingOrders();

  // 11: the periodic refresh; its single flight makes overlapping ticks harmless.
  if (refreshTimer) refreshTimer->stop();
  refreshTimer = new Timer(this);
  refreshTimer->setSingleShot(false);
  connect(refreshTimer, &Timer::timeout, this, [this] {
    if (mounted()) startDetached(fetchPosData());
  });
  // The first tick comes five seconds from now, which is enough because a refresh has just ended
  // above.
  refreshTimer->start(5000);
  emit startupFinished();
}

// Sync, kept reorders and refresh run one after the other, so the refresh reads what the first two
// have sent. The sync runs even when the screen has gone; the later steps need it mounted.
QCoro::Task<> PosScreenState::handleNetworkReconnected() {
  auto self = shared_from_this();
  try {
    qCDebug(qv::lcPos).noquote() << "[POS] 🌐 Internet reconnected: Refreshing session & live POS data...";
    auto tokenJob = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    // A missing or empty stored token leaves the one in memory as it is.
    if (mounted() && token && !token->isEmpty()) setState([&] { authToken = token; });
    try {
      // The manager lives in the coroutine's frame, so it outlasts the job awaited below. The
      // inner try keeps a failed sync from skipping the refresh.
      SyncManager sync(DatabaseHelper::instance());
      auto job = sync.runSyncWorker();
      co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(qv::lcPos).noquote() << "[SYNC] Background sync on reconnect error:" << exceptionText(e);
    }
    if (mounted()) {
      // An order kept while offline goes out before the refresh reads it back.
      auto pending = sendPendingReorders();
      co_await std::move(pending);
    }
    if (mounted()) {
      auto fetch = fetchPosData();
      auto settings = fetchBrandSettings();
      co_await std::move(fetch);
      co_await std::move(settings);
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "[POS] Reconnect handler error:" << exceptionText(e);
  }
}

// ------------------------------------------------------------------ screen

PosScreen::PosScreen(QString brandId, QWidget* parent)
    : QWidget(parent), brandId_(std::move(brandId)), state_(std::make_shared<PosScreenState>(brandId_)) {
  setObjectName(QStringLiteral("PosScreen"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  view_ = new PosScreenView(state_.get(), this);
  lay->addWidget(view_);
  // Comes last: the start-up coroutine calls shared_from_this(), which throws unless a shared_ptr
  // already owns the state, and the start hooks can already reach the view through the screen.
  state_->initState(this);
}

PosScreen::~PosScreen() {
  // Runs first, so coroutines that resume later find the screen unmounted, even when they keep the
  // state alive beyond this widget.
  state_->dispose();
  // The view's panels hold listeners on the state's notifiers and take them
  // back as they go: they go while the state is still there (this screen
  // may hold its last reference).
  delete view_;
  view_ = nullptr;
}

// ------------------------------------------------------------------ route

PosScreenRoute::PosScreenRoute(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PosScreenRoute"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new ui::ZarvoPosLoading(QString(), false, this);
  content_ = spinner;
  lay->addWidget(spinner, 0, Qt::AlignCenter);
  // The coroutine may run to its end inside this call if the id is ready at once, so the layout
  // and content_ must be set before it.
  startDetached(resolve());
}

QCoro::Task<> PosScreenRoute::resolve() {
  // The coroutine does not keep the route alive, so the pointer is tested after the wait before a
  // member is touched.
  QPointer<PosScreenRoute> guard(this);
  auto job = StorageService::getBrandId();
  // Trimmed, so a stored id of spaces leads to the sign-in page like an empty one.
  const QString brand = (co_await std::move(job)).trimmed();
  if (!guard) co_return;
  QWidget* next =
      brand.isEmpty() ? buildLoginPage(QStringLiteral("login")) : static_cast<QWidget*>(new PosScreen(brand));
  if (content_) content_->deleteLater();
  layout()->addWidget(next);
  content_ = next;
}

}  // namespace qv
