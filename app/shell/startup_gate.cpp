/*
 * Works out at start-up who is signed in and with which profile, then shows the view that fits.
 * The bootstrapper reads the stored session, token and cached profile, tries to refresh the
 * profile from the server and returns it all as one BootstrapData. The gate keeps that in data_,
 * and rebuild() swaps in whatever buildView() picks from error_ and data_, so both must be set
 * before rebuild() is called. A version and maintenance check runs behind the first screen and may
 * replace data_ once more. Waits can outlive the gate or the session, so guards are tested again
 * after them.
 */
#include "shell/startup_gate.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "shell/main.h"
#include "quorvane/engine.h"
#include "shell/quorvane_app.h"
#include "account/login.h"
#include "net/quorvane_app_http.h"
#include "session/shell_services.h"
#include "shell/widgets/maintenance_screen.h"
#include "ui/navigator.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "shell/widgets/splash_preview_screen.h"
#include "ui/cross_fade.h"
#include "shell/widgets/update_screen.h"
#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "shell/system_status_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "shell/shell_log.h"

namespace qv {

// ----------------------------------------------------------- bootstrapper

namespace {

// A true flag in the current brand's config is enough. Otherwise the profile's own flag decides,
// so a false in the config with a true at the top level still gives true.
bool onboardingFrom(const QVariantMap& p) {
  const QVariantMap config = read::map(read::map(p.value("current_brand")).value("config"));
  if (read::isTrue(config.value("onboarding_completed"))) return true;
  return read::isTrue(p.value("onboarding_completed"));
}

}  // namespace

// Pure conversion, with no reads and no waits. The role is put in lower case and stripped of outer
// blanks, so " Cashier " becomes "cashier".
BootstrapData StartupBootstrapper::fromProfile(bool signedIn, const QString& brandId, bool onboarding,
                                               const std::optional<QVariantMap>& profile) {
  BootstrapData d;
  d.isSignedIn = signedIn;
  d.brandId = brandId;
  d.onboardingCompleted = onboarding;
  d.hasProfile = profile.has_value();
  if (profile) {
    const QVariant role = profile->value("role");
    d.role = read::isEmpty(role) ? QString::fromUtf8("owner") : read::text(role).toLower().trimmed();
    d.permissions = CurrentAccess::grantedPermissions(profile->value("permissions"));
  }
  // No profile at all (none received, none cached): no role, no permission.
  return d;
}

QCoro::Task<BootstrapData> StartupBootstrapper::bootstrap(std::optional<QPointer<QObject>> owner) {
  // The services are looked up after every wait, never held across one: a
  // test may install others meanwhile.
  // A session that ended meanwhile (a sign-out while this ran) takes this
  // result with it: the profile read before the end is not put back after it.
  const quint64 session = SessionLifecycle::generation();
  // True when an owner was given and is destroyed, or when the session generation moved since the
  // start. Without an owner only the generation counts.
  const auto gone = [&owner, session] { return (owner && !*owner) || SessionLifecycle::generation() != session; };
  auto readCache = shellServices().getStartupSessionState();
  const StartupSessionState cache = co_await std::move(readCache);
  // Empty data reads as signed out, so a gate that is still alive goes to the login page when the
  // session ended during the run.
  if (gone()) co_return BootstrapData{};
  std::optional<QVariantMap> profile;
  bool onboarding = false;
  bool signedIn = false;
  QString brandId;

  // Applying a received profile: it is the one used from here on, even when
  // storing it fails.
  auto applyProfile = [&](QVariantMap p) -> QCoro::Task<> {
    // These helper coroutines use the locals of bootstrap() by reference. That holds because each
    // is awaited before bootstrap() goes on; started detached, they could outlast its frame.
    profile = p;
    auto save = ProfileCacheService::save(brandId, p);
    co_await std::move(save);
    onboarding = onboardingFrom(p);
    auto flag = shellServices().setOnboardingCompleted(brandId, onboarding);
    co_await std::move(flag);
  };
  // The stored token; none when it cannot be read.
  const auto readToken = []() -> QCoro::Task<QString> {
    try {
      auto read = shellServices().getToken();
      co_return co_await std::move(read);
    } catch (...) {
      // An unreadable store is no sign-in: the start goes on signed out.
    }
    co_return QString();
  };
  // The profile asked afresh and applied; a failure keeps what there was.
  const auto refreshProfile = [&](QString token, qint64 timeoutMs) -> QCoro::Task<> {
    try {
      auto fetch = fetchProfile(shellServices().apiBaseUrl(), token, timeoutMs, owner);
      // The second test drops an answer that arrives after a sign-out, before anything of it is
      // stored. No answer leaves the profile and the onboarding flag as they were.
      if (auto answer = co_await std::move(fetch); answer && !gone()) {
        auto apply = applyProfile(*answer);
        co_await std::move(apply);
      }
    } catch (const std::exception& e) {
      // Only standard exceptions end here; anything else passes through bootstrap() to the caller.
      qCWarning(qv::lcShell).noquote() << "[StartupGate] profile refresh skipped:" << e.what();
    }
  };

  // A remembered session starts from the cache: the onboarding flag and the profile are there
  // first, and the server only freshens them within 2,000 ms. Without a usable answer the cached
  // profile is the one used.
  if (cache.sessionKnown) {
    brandId = cache.brandId.trimmed();
    // Detached, so the services start alongside the profile reads and do not delay the first
    // screen.
    startDetached(startBackgroundServices(brandId));
    onboarding = cache.initialSetupCompleted;
    auto load = ProfileCacheService::load(brandId);
    profile = co_await std::move(load);
    if (gone()) co_return BootstrapData{};
    if (cache.signedIn && !brandId.isEmpty()) {
      auto read = readToken();
      const QString token = co_await std::move(read);
      if (!token.isEmpty() && !gone()) {
        auto refresh = refreshProfile(token, kCachedProfileMs);
        co_await std::move(refresh);
      }
    }
    // The remembered flag and a store id decide here, not the token: a token that is empty or
    // cannot be read only skips the refresh.
    signedIn = cache.signedIn && !brandId.isEmpty();
  } else {
    auto read = readToken();
    const QString token = co_await std::move(read);
    if (gone()) co_return BootstrapData{};
    auto readBrand = shellServices().getBrandId();
    brandId = (co_await std::move(readBrand)).trimmed();
    // With no remembered session, both a token and a store id are needed. A token with a blank
    // store id counts as signed out, and no profile is requested.
    signedIn = !token.isEmpty() && !brandId.isEmpty();
    auto readOnboarding = shellServices().isOnboardingCompleted(brandId);
    onboarding = co_await std::move(readOnboarding);
    auto load = ProfileCacheService::load(brandId);
    profile = co_await std::move(load);
    if (gone()) co_return BootstrapData{};
    if (signedIn) {
      auto refresh = refreshProfile(token, kFirstProfileMs);
      co_await std::move(refresh);
    }
    // Tested again before the write, so a session that ended during the refresh is not remembered
    // as signed in.
    if (gone()) co_return BootstrapData{};
    auto remember = shellServices().cacheStartupSession(brandId, signedIn);
    co_await std::move(remember);
    startDetached(startBackgroundServices(brandId));
  }
  if (gone()) co_return BootstrapData{};

  BootstrapData d = fromProfile(signedIn, brandId, onboarding, profile);
  // The shared access rights change only after the last guard, and no wait follows, so a sign-out
  // cannot slip in between the test and the change. Without a profile the rights of an earlier
  // user are cleared.
  if (profile)
    CurrentAccess::setFromProfile(brandId, *profile);
  else
    CurrentAccess::clear();
  co_return d;
}

void StartupBootstrapper::resetBackgroundServices() { SessionLifecycle::forgetStart(); }

QCoro::Task<> StartupBootstrapper::startBackgroundServices(QString brandId) {
  auto start = SessionLifecycle::start(brandId);
  co_await std::move(start);
}

// An empty result means the caller keeps what it shows, so a failed request, a status other than
// 200 and an unreadable body all leave the running screen alone.
QCoro::Task<std::optional<BootstrapData>> StartupBootstrapper::checkVersionAndMaintenance(
    BootstrapData data, std::optional<QPointer<QObject>> owner) {
  const QUrl url(shellServices().apiBaseUrl() + QString::fromUtf8("/app-version"));
  const HttpHeaders headers = jsonContentHeader();
  auto request =
      httpRequest(QByteArray("GET"), url, headers, 4000, QByteArray(), ApiService::kMaxJsonAnswerBytes, owner);
  const HttpResult r = co_await std::move(request);
  if (owner && !*owner) co_return std::nullopt;
  if (!r.answered()) {
    qCWarning(qv::lcShell).noquote() << "Failed to check app version/status: " + r.error;
    co_return std::nullopt;
  }
  if (r.status != 200) co_return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
  if (!doc.isObject()) {
    qCWarning(qv::lcShell).noquote() << "Failed to check app version/status: " + err.errorString();
    co_return std::nullopt;
  }
  const QJsonObject o = doc.object();
  const QJsonValue sv = o.value("settings");
  // The success field must be the JSON value true; the text "true" or the number 1 is refused.
  // Missing or null settings end the check as well.
  if (o.value("success") != QJsonValue(true) || sv.isNull() || sv.isUndefined()) co_return std::nullopt;
  // Settings that are not an object, such as a list, become an empty map: maintenance stays off
  // and the shared status service is not touched.
  const QVariantMap settings = sv.isObject() ? read::map(read::fromJson(sv)) : QVariantMap{};
  if (sv.isObject()) SystemStatusService::instance().applySettings(settings);

  const QVariant mm = settings.value("maintenance_mode");
  // Only a real boolean switches maintenance on, whereas force_update below also takes the text
  // "true".
  const bool maintenance = mm.typeId() == QMetaType::Bool && mm.toBool();
  const QVariant msg = settings.value("maintenance_message");
  const QString message = (!settings.contains("maintenance_message") || msg.isNull())
                              ? QString::fromUtf8("ระบบปิดปรับปรุงชั่วคราวเพื่อพัฒนาการบริการ")
                              : read::text(msg);
  const QVariant fu = settings.value("force_update");
  const bool forced = (fu.typeId() == QMetaType::Bool && fu.toBool()) ||
                      (fu.typeId() == QMetaType::QString && fu.toString() == QLatin1String("true"));
  const QString target = SystemStatusService::resolveTargetMinVersion(settings);
  const QString location = SystemStatusService::resolveUpdateUrl(settings);
  // Maintenance is tested before the update, so when both apply only maintenance is reported.
  // cleared() drops the old notice but keeps the sign-in, role and permissions for the screen that
  // follows.
  if (maintenance) {
    BootstrapData d = data.cleared();
    d.maintenance = true;
    d.maintenanceMessage = message;
    co_return d;
  }
  if (SystemStatusService::requiresUpdate(target)) {
    BootstrapData d = data.cleared();
    d.updateAvailable = true;
    // Being forced does not trigger an update by itself; it only matters once the target version
    // requires one.
    d.forceUpdate = forced;
    d.targetVersion = target;
    d.updateUrl = location;
    co_return d;
  }
  co_return std::nullopt;
}

// ------------------------------------------------------------------ gate

StartupGate::StartupGate(QWidget* parent) : QWidget(parent), fade_(new ui::CrossFade(kFadeMs, this)) {
  setObjectName("StartupGate");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // Neither an error nor data is set yet, so this first build gives the splash. It runs inside the
  // constructor, before anyone can connect to viewChanged.
  rebuild();
}

StartupGate::~StartupGate() = default;

QString StartupGate::currentKey() const { return key_; }

void StartupGate::showEvent(QShowEvent*) {
  // A widget gets a show event each time it is shown again; the flag keeps the start-up to one
  // run. Later runs come from the retry paths, which call resolveStartup() directly.
  if (started_) return;
  started_ = true;
  // After the first frame that shows the gate: what it reads (the secure
  // store, which opens its plug-in) and asks the server changes nothing in
  // that frame.
  const auto start = [self = QPointer<StartupGate>(this)] {
    if (self) startDetached(self->resolveStartup());
  };
  quorvane::Engine* engine = quorvane::Engine::current();
  // The engine's first frame says something about this gate only if the gate sits inside the
  // engine's root widget. Otherwise a zero-delay timer tied to the gate starts the work.
  if (engine && engine->rootWidget() && engine->rootWidget()->isAncestorOf(this))
    engine->afterFirstFrame(start);
  else
    singleShot(0, this, start);
}

QCoro::Task<> StartupGate::resolveStartup() {
  // The gate can be destroyed during any wait below, so this guard is tested after each one before
  // a member is touched.
  QPointer<StartupGate> self(this);
  const qint64 started = monotonicMs();
  std::optional<QString> firstError;
  bool repair = false;
  try {
    auto boot = StartupBootstrapper::bootstrap(QPointer<QObject>(this));
    BootstrapData data = co_await std::move(boot);
    if (!self) co_return;
    const qint64 elapsed = monotonicMs() - started;
    // Only the remainder is waited for: a start that took 300 ms waits another 900, and one that
    // took 1,500 ms goes on at once.
    if (elapsed < kMinimumSplashMs) {
      // Ends early when the gate goes, so nothing is left waiting on a clock.
      auto wait = sleepFor(kMinimumSplashMs - elapsed, QPointer<QObject>(this));
      co_await std::move(wait);
      if (!self) co_return;
    }
    handOver(data);
    co_return;
  } catch (const std::exception& e) {
    firstError = exceptionText(e);
    // Only a format error leads to the reset below. The catch just records this, because C++ does
    // not allow co_await inside a handler.
    repair = isFormatError(e);
  } catch (...) {
    firstError = QString::fromUtf8("unknown error");
  }
  if (!self) co_return;
  if (repair) {
    // A damaged preference file: reset it once and try again, silently.
    try {
      co_await shellServices().forceResetPreferences();
      if (!self) co_return;
      // This second run has no minimum splash time, as the splash has been up since the first.
      auto boot = StartupBootstrapper::bootstrap(QPointer<QObject>(this));
      BootstrapData data = co_await std::move(boot);
      if (!self) co_return;
      handOver(data);
      co_return;
    } catch (...) {
      // The second failure is not reported: the first error is shown below.
    }
    if (!self) co_return;
  }
  error_ = firstError;
  rebuild();
}

void StartupGate::handOver(const BootstrapData& data) {
  data_ = data;
  // The screen is shown before the version check starts, so a slow or failing server does not hold
  // it back.
  rebuild();
  startDetached(recheckVersion(QPointer<StartupGate>(this), data));
}

QCoro::Task<> StartupGate::recheckVersion(QPointer<StartupGate> gate, BootstrapData data) {
  // Holds only a guard: the gate may be gone when the answer comes, and the
  // request is abandoned when it goes.
  auto check = StartupBootstrapper::checkVersionAndMaintenance(data, QPointer<QObject>(gate.data()));
  const std::optional<BootstrapData> next = co_await std::move(check);
  if (!next || !gate) co_return;
  gate->data_ = *next;
  gate->rebuild();
}

void StartupGate::retry() {
  // Both must go: buildView() tests the error first, and leftover data would skip the splash.
  error_.reset();
  data_.reset();
  rebuild();
  startDetached(resolveStartup());
}

// The order of the tests is the priority: error, splash, maintenance, update, sign-in, first
// screen, set-up. Each branch sets the key, and rebuild() gives the widget its parent and place.
QWidget* StartupGate::buildView(QString* key) {
  if (error_) {
    *key = "startup_error";
    return new StartupError(*error_, [self = QPointer<StartupGate>(this)] {
      if (self) self->retry();
    });
  }
  if (!data_) {
    *key = "startup_splash";
    return new StartupSplash;
  }
  const BootstrapData& d = *data_;
  if (d.maintenance) {
    *key = "maintenance_screen";
    // Clearing the data brings the splash back while a full start-up runs again. The callback
    // holds a guard because the screen may call it late.
    return new MaintenanceScreen(d.maintenanceMessage, [self = QPointer<StartupGate>(this)] {
      if (self) {
        self->data_.reset();
        self->rebuild();
        startDetached(self->resolveStartup());
      }
    });
  }
  if (d.updateAvailable) {
    *key = "update_screen";
    // A forced update gets an empty callback and so no way past it. Otherwise the callback clears
    // the notice and rebuilds, and the kept sign-in data leads on to the login page, the first
    // screen or the set-up.
    return new UpdateScreen(
        d.forceUpdate, d.targetVersion, d.updateUrl,
        d.forceUpdate ? std::function<void()>{} : std::function<void()>([self = QPointer<StartupGate>(this)] {
          if (self && self->data_) {
            self->data_ = self->data_->cleared();
            self->rebuild();
          }
        }),
        QSize(200, 48));
  }
  if (!d.isSignedIn || d.brandId.isEmpty()) {
    *key = "login_screen";
    return buildLoginPage("login");
  }
  if (d.onboardingCompleted) {
    QWidget* w = PermissionRouteHelper::getInitialScreenForUser(d.brandId, d.permissions, d.role);
    *key = w->objectName();
    return w;
  }
  *key = "initial_store_setup_screen";
  return buildScreen("InitialStoreSetupScreen", {{"brandId", d.brandId}});
}

void StartupGate::rebuild() {
  QString key;
  QWidget* next = buildView(&key);
  // Every change of view cross-fades from the old one to the new.
  QPointer<QWidget> previous = view_;
  if (previous) {
    // Captured while the old view is still visible and in place; after the removal there would be
    // nothing left to fade from.
    fade_->capture(previous);
    layout()->removeWidget(previous);
    previous->hide();
    // Deleted later, not at once, since a rebuild can be started by a callback of this very view,
    // which must be able to return first.
    previous->deleteLater();
  }
  view_ = next;
  // Set before the signal below, so a listener that asks for currentKey() gets the new view's key.
  key_ = key;
  next->setParent(this);
  layout()->addWidget(next);
  next->show();
  // The first view has no predecessor and appears without a fade.
  if (previous) fade_->start(next);
  emit viewChanged(key);
}

// ----------------------------------------------------------- error screen

StartupError::StartupError(const QString& message, std::function<void()> retry, QWidget* parent) : QWidget(parent) {
  setObjectName("startup_error");
  fillGround(this, QColor::fromRgba(kSplashGreen));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(12);
  // This stretch and its twin after the button share the spare height equally, which centres the
  // column.
  col->addStretch(1);
  col->addWidget(new NoticeIcon(ui::Glyph::CloudOff, 52, Qt::white, Qt::transparent, this), 0, Qt::AlignHCenter);
  auto* title = ui::form::label(QString::fromUtf8("เปิด POS Quorvane ไม่สำเร็จ"), {20, QFont::Bold, ui::scale::kWhite},
                                this, ui::form::Fit::Wrap);
  QFont tf = title->font();
  tf.setWeight(QFont::Black);
  title->setFont(tf);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* text =
      ui::form::label(message, {12, QFont::Normal, QColor(255, 255, 255, 200).rgba()}, this, ui::form::Fit::Wrap);
  text->setObjectName("message");
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
  button_ = new QPushButton(QString::fromUtf8("↻  ล้างแคชและลองใหม่"), this);
  button_->setObjectName("reset_retry");
  button_->setCursor(Qt::PointingHandCursor);
  button_->setStyleSheet(
      QStringLiteral(
          "QPushButton{background:white;color:%1;border:none;border-radius:14px;padding:12px 22px;font-weight:700;}")
          .arg(ui::css(ui::colors::kBrandGreen)));
  col->addWidget(button_, 0, Qt::AlignHCenter);
  col->addStretch(1);
  connect(button_, &QPushButton::clicked, this, [retry, self = QPointer<StartupError>(this)] {
    // The inner lambda captures nothing and takes its values as parameters, which are copied into
    // the coroutine's frame. Captures would be lost with the temporary lambda at the first wait.
    startDetached([](std::function<void()> again, QPointer<StartupError> screen) -> QCoro::Task<> {
      try {
        co_await shellServices().forceResetPreferences();
      } catch (const std::exception& e) {
        // A failed reset is only logged, and the retry still follows.
        qCWarning(qv::lcShell).noquote() << "[StartupGate] preference reset failed:" << e.what();
      }
      // The screen may have been replaced during the reset; its retry is then dropped.
      if (screen && again) again();
    }(retry, self));
  });
}

}  // namespace qv
