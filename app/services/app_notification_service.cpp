/*
 * Turns an order event into a banner, a sound and a spoken Thai sentence, and sends the device's
 * push token to the backend. showLocalOrderAlert is the main path: it drops silent types and
 * repeated orders, shows the banner, then for a new order plays the shop's sound and, after a
 * pause, hands the text to the speech channel. Settings, session, overlay and push functions are
 * reached through replaceable hooks, while the current banner, snack bar and voice flag sit in one
 * shared State. The previews use the same parts but skip the per-shop switches. Background
 * messages are matched against the session's shop before they go to an inbox hook.
 */
#include "services/app_notification_service.h"

#include <QApplication>
#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include "quorvane/channel.h"
#include "services/windows_alert_sound_player.h"
#include "build_config.h"
#include "utils/clock.h"
#include "utils/value_reader.h"

namespace qv {

// Both window references are QPointers, so a destroyed widget reads as null and resolveOverlay
// goes on to its next choice.
QPointer<QWidget> AppNotificationService::navigatorKey;
QPointer<QWidget> AppNotificationService::scaffoldMessengerKey;
// Maps an order id to the time of its last alert in milliseconds; showLocalOrderAlert prunes it
// whenever a new order with an id comes in.
QHash<QString, qint64> AppNotificationService::recentOrderAlertTimes;

namespace {

constexpr qint64 kDedupWindowMs = 30'000;
constexpr qint64 kBannerLifeMs = 4'000;
constexpr qint64 kVoiceDelayMs = 700;
constexpr qint64 kSnackLifeMs = 7'000;
constexpr int kFcmTimeoutMs = 15'000;

const QString kNewOrder = QStringLiteral("NEW_ORDER");
const QString kTestTitle = QStringLiteral("ทดสอบการแจ้งเตือน");
const QString kTestSubtitle = QStringLiteral("ระบบแจ้งเตือนของ POS Quorvane พร้อมใช้งานแล้ว");

// The widget pointers clear themselves when Qt destroys the object, as happens to the banner's
// timer, which goes with its parent banner. A snackTimer of 0 means that no removal is scheduled.
struct State {
  bool voiceReady = false;
  QPointer<OrderAlertBanner> banner;
  QPointer<Timer> bannerTimer;
  QPointer<OrderAlertSnackBar> snack;
  quint64 snackTimer = 0;
};

State& st() {
  static State s;
  return s;
}

// A variable that is set but blank counts as unset and gives the fallback.
QString envOr(const char* name, const QString& fallback) {
  const QString v = qEnvironmentVariable(name).trimmed();
  return v.isEmpty() ? fallback : v;
}

// The working set until a caller replaces single hooks. The session hooks answer with empty text,
// so the shop then comes from the stored preference alone, and without an access token no push
// token is sent to the server.
AppNotificationService::Hooks defaultHooks() {
  AppNotificationService::Hooks h;
  h.preference = [](const QString& key) { return QSettings().value(key); };
  h.sessionBrandId = [] { return QString(); };
  h.accessToken = [] { return QString(); };
  h.apiBase = [] { return envOr("QV_API_BASE", QStringLiteral(QV_DEFAULT_API_BASE)); };
  h.overlay = [] { return static_cast<QWidget*>(nullptr); };
  // The desktop has no push-message service: the platform claims support and
  // grants permission, but never hands out a token.
  h.messagingSupported = []() -> QCoro::Task<bool> { co_return true; };
  h.requestPermission = []() -> QCoro::Task<QString> { co_return QStringLiteral("authorized"); };
  h.pushToken = []() -> QCoro::Task<std::pair<QString, QString>> {
    co_return std::pair<QString, QString>{QString(), QStringLiteral("push messaging is not available on the desktop")};
  };
  h.backgroundInbox = [](const QVariantMap&) {};
  return h;
}

QVariant pref(const QString& key) {
  auto& h = AppNotificationService::hooks();
  return h.preference ? h.preference(key) : QVariant();
}

// A per-shop switch: only a stored false turns it off.
bool switchOn(const QString& prefix, const std::optional<QString>& brand) {
  // With no shop known there is no key to look up, so the alert stays on.
  if (!brand) return true;
  const QVariant v = pref(prefix + *brand);
  // The stored value may be a real boolean or text. "False" and " false " both turn the switch
  // off, while a missing value or any other text leaves it on.
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return read::trimmed(v).compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

QString prefText(const QString& key) { return read::text(pref(key)); }

// A blank shop id is treated like a missing one and replaced by the current shop.
std::optional<QString> shopOr(const std::optional<QString>& given) {
  if (given && !given->trimmed().isEmpty()) return given;
  return AppNotificationService::currentBrandId();
}

// Plays one sound choice (an asset name, a file path or "web_loaded").
void playChoice(const QString& choice, const std::optional<QString>& shop, const char* failure) {
  // The custom sound is stored as base64 under the shop's own key, so without a shop there is
  // nothing to find and the call ends silently.
  if (choice == QLatin1String("web_loaded")) {
    if (!shop) return;
    const QString b64 = prefText(QStringLiteral("notification_sound_base64_") + *shop);
    if (b64.trimmed().isEmpty()) return;
    // Decoding stops at the first invalid character instead of skipping it, so a damaged value is
    // reported rather than written out as a broken sound file.
    const auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
      qDebug().noquote() << failure << "stored sound is not base64";
      return;
    }
    const QString folder = WindowsAudioPlayer::cacheFolder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/quorvane_custom.mp3");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the earlier sound file as it was. The size check also catches a short write.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(*decoded) != decoded.decoded.size() || !f.commit()) {
      qDebug().noquote() << failure << "cannot write" << path;
      return;
    }
    WindowsAudioPlayer::playFile(path);
    return;
  }
  // A choice without any slash is an asset name; one with either kind of slash is a file path.
  if (!choice.contains(QLatin1Char('/')) && !choice.contains(QLatin1Char('\\'))) {
    WindowsAudioPlayer::playAsset(choice);
  } else {
    WindowsAudioPlayer::playFile(choice);
  }
}

// The first non-blank setting wins: the shop's own sound, then the global one, then the last one
// selected, and at the end the built-in default. Without a shop the search starts at the global
// key.
QString soundChoice(const std::optional<QString>& shop) {
  QStringList keys;
  if (shop) keys << QStringLiteral("notification_sound_path_") + *shop;
  keys << QStringLiteral("global_notification_sound_path") << QStringLiteral("last_selected_notification_sound");
  for (const QString& k : keys) {
    const QString v = prefText(k);
    if (!v.trimmed().isEmpty()) return v;
  }
  return QString::fromLatin1(AppNotificationService::kDefaultSound);
}

// The method name is taken by reference, so the task must be awaited in the expression that
// creates it; a temporary name would be gone if the task were kept for later.
QCoro::Task<bool> ttsCall(const QString& method, QVariantMap args = {}) {
  const auto r = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(AppNotificationService::kTtsChannel), method, args);
  if (!r.ok()) qDebug().noquote() << "[TTS] speak failed:" << quorvane::describe(r);
  co_return r.ok();
}

// Speaking is not awaited to its end: the call is sent and the alert goes on.
void speak(const QString& text) {
  quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(AppNotificationService::kTtsChannel), QStringLiteral("speak"),
      QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("language"), QStringLiteral("th-TH")},
                  {QStringLiteral("rate"), 0.45}, {QStringLiteral("pitch"), 1.0}, {QStringLiteral("volume"), 1.0}},
      [](quorvane::MethodReply r) {
        if (!r.ok()) qDebug().noquote() << "[TTS] speak failed:" << quorvane::describe(r);
      });
}

// The hook comes first, so a host or a test can name the layer itself. After it come the window of
// the navigator widget and that of the messenger widget; null means that there is nowhere to draw.
QWidget* resolveOverlay() {
  auto& h = AppNotificationService::hooks();
  if (h.overlay) {
    if (QWidget* w = h.overlay()) return w;
  }
  if (AppNotificationService::navigatorKey) return AppNotificationService::navigatorKey->window();
  if (AppNotificationService::scaffoldMessengerKey) return AppNotificationService::scaffoldMessengerKey->window();
  return nullptr;
}

}  // namespace

// The hooks are built on first use and live in one static object. resetForTest assigns new
// contents to that same object, so references taken earlier stay valid.
AppNotificationService::Hooks& AppNotificationService::hooks() {
  static Hooks h = defaultHooks();
  return h;
}

// The banner is hidden before its state is cleared, since hideTopNotification finds it through
// that state. The snack bar is deleted at once, without waiting for the event loop.
void AppNotificationService::resetForTest() {
  hideTopNotification();
  if (st().snack) delete st().snack.data();
  recentOrderAlertTimes.clear();
  st().voiceReady = false;
  hooks() = defaultHooks();
}

// The shop chosen for start-up takes precedence over the session's shop. Both are trimmed, and if
// both are blank the result is nullopt, which leaves the per-shop switches on.
std::optional<QString> AppNotificationService::currentBrandId() {
  const QString startup = prefText(QStringLiteral("startup_brand_id")).trimmed();
  if (!startup.isEmpty()) return startup;
  const QString session = hooks().sessionBrandId ? hooks().sessionBrandId().trimmed() : QString();
  if (!session.isEmpty()) return session;
  return std::nullopt;
}

// Strips what is awkward to hear: text in parentheses, and each # with the characters up to the
// next blank. "A (x) B #12" becomes "A B" after the fixed opening words. The match in parentheses
// is the shortest one, so words between two pairs survive. If nothing is left, a fixed word takes
// the title's place.
QString AppNotificationService::spokenText(const QString& title) {
  static const QRegularExpression parens(QStringLiteral("\\(.*?\\)"));
  static const QRegularExpression hashWord(QStringLiteral("#\\S*"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString t = title;
  t.remove(parens);
  t.remove(hashWord);
  t = t.trimmed().replace(blanks, QStringLiteral(" "));
  return QStringLiteral("มีออเดอร์ใหม่ ") + (t.isEmpty() ? QStringLiteral("หน้าร้าน") : t);
}

// The parameters are taken by value because the coroutine still needs the title and shop after its
// pause, when the caller's strings may be gone.
QCoro::Task<> AppNotificationService::showLocalOrderAlert(QString title, QString body, QString type,
                                                          std::optional<QString> brandId,
                                                          std::optional<QString> orderId) {
  static const QStringList silent{QStringLiteral("SILENT_UPDATE"), QStringLiteral("ORDER_PAID"),
                                  QStringLiteral("ORDER_CANCELLED"), QStringLiteral("TABLE_UPDATE")};
  if (silent.contains(type)) {
    qDebug().noquote() << "🤫 [Silent Sync] ข้ามการแจ้งเตือนเสียงสำหรับคำสั่ง " + type;
    co_return;
  }
  const bool isNewOrder = type == kNewOrder;
  const QString id = orderId ? orderId->trimmed() : QString();
  // A new order without an id cannot be recognised again, so it alerts every time.
  if (isNewOrder && !id.isEmpty()) {
    const qint64 now = nowMs();
    // Entries older than 30 seconds go first, so whatever remains blocks a repeat. An order
    // alerted at 0 ms is dropped at 20,000 and still at 30,000 ms, but alerts again at 30,001,
    // because a dropped repeat does not renew the time.
    for (auto it = recentOrderAlertTimes.begin(); it != recentOrderAlertTimes.end();) {
      it = now - it.value() > kDedupWindowMs ? recentOrderAlertTimes.erase(it) : std::next(it);
    }
    if (recentOrderAlertTimes.contains(id)) {
      qDebug().noquote() << "🔕 [Order Alert Deduplicated] แจ้งเตือนออเดอร์ #" + id + " ไปแล้ว ข้ามการเตือนซ้ำ";
      co_return;
    }
    // The id is recorded before the first suspension, so a second call that arrives during the
    // voice delay already finds it.
    recentOrderAlertTimes.insert(id, now);
  }

  // A new order gets a fixed heading with the given title below it; its body text is not
  // displayed.
  if (isNewOrder) {
    showTopNotification(QColor::fromRgba(0xFF10B981), OrderAlertBanner::Icon::RestaurantMenu, title,
                        QStringLiteral("🔔 ออเดอร์ใหม่เข้ามาแล้ว!"));
  } else {
    showTopNotification(QColor::fromRgba(0xFF6366F1), OrderAlertBanner::Icon::ActiveBell, title, body);
  }
  if (!isNewOrder) co_return;

  const std::optional<QString> shop = shopOr(brandId);
  if (switchOn(QStringLiteral("notification_sound_enabled_"), shop)) playNotificationSoundSingle(shop);
  // The voice follows 700 ms after the sound is started. The pause takes place even with the sound
  // switched off, because sound and voice have separate switches.
  co_await sleepFor(kVoiceDelayMs);
  co_await speakThaiNotification(title, shop);
}

// The shop and its switch are resolved again here, so a direct call obeys the same setting as one
// from showLocalOrderAlert.
void AppNotificationService::playNotificationSoundSingle(std::optional<QString> brandId) {
  const std::optional<QString> shop = shopOr(brandId);
  if (!switchOn(QStringLiteral("notification_sound_enabled_"), shop)) return;
  playChoice(soundChoice(shop), shop, "[Notification Sound] play failed:");
}

QCoro::Task<> AppNotificationService::setupThaiVoice() {
  if (st().voiceReady) co_return;
  // The language, rate and pitch travel with every speak call; the set-up
  // only checks that the engine answers.
  QVariantMap args;
  args.insert(QString::fromUtf8("language"), QString::fromUtf8("th-TH"));
  const auto r = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(kTtsChannel), QString::fromUtf8("isLanguageAvailable"), args);
  // The flag is set on success alone, so after a failed check the next spoken alert asks the
  // engine again.
  if (r.ok()) st().voiceReady = true;
}

QCoro::Task<> AppNotificationService::speakThaiNotification(QString title, std::optional<QString> brandId) {
  const std::optional<QString> shop = shopOr(brandId);
  if (!switchOn(QString::fromUtf8("notification_voice_enabled_"), shop)) co_return;
  co_await setupThaiVoice();
  // Stopping comes first so that a new sentence does not queue behind or overlap the last one. If
  // the engine refuses the stop, nothing is spoken.
  if (!co_await ttsCall(QString::fromUtf8("stop"))) co_return;
  speak(spokenText(title));
}

void AppNotificationService::showTopNotification(QColor color, OrderAlertBanner::Icon icon, QString subtitle,
                                                 QString title) {
  // The layer is resolved before the old banner is hidden, so when none is found the banner on
  // display stays until its own timer ends.
  QWidget* layer = resolveOverlay();
  if (!layer) {
    qDebug().noquote() << "❌ [FCM Global Overlay] Overlay state is null via all resolution attempts!";
    return;
  }
  qDebug().noquote() << "✅ [FCM Global Overlay] Overlay resolved successfully. Showing overlay...";
  hideTopNotification();
  auto* banner = new OrderAlertBanner(layer, color, icon, std::move(title), std::move(subtitle));
  QObject::connect(banner, &OrderAlertBanner::tapped, banner, [] { hideTopNotification(); });
  st().banner = banner;
  // The timer is a child of the banner, so it cannot outlive it, and the banner is also the
  // context of the connection: no timeout arrives for a banner already deleted.
  auto* timer = new Timer(banner);
  timer->setSingleShot(true);
  QObject::connect(timer, &Timer::timeout, banner, [] { hideTopNotification(); });
  timer->start(kBannerLifeMs);
  st().bannerTimer = timer;
}

// May be called with no banner on display, and does nothing then.
void AppNotificationService::hideTopNotification() {
  if (st().bannerTimer) st().bannerTimer->stop();
  st().bannerTimer = nullptr;
  if (OrderAlertBanner* b = st().banner) {
    st().banner = nullptr;
    // A tap on the banner leads here from the banner's own signal, so it must not be deleted on
    // the spot. It is hidden at once and deleted when control is back in the event loop.
    b->hide();
    b->deleteLater();
  }
}

OrderAlertBanner* AppNotificationService::currentBanner() { return st().banner; }
OrderAlertSnackBar* AppNotificationService::currentSnackBar() { return st().snack; }

void AppNotificationService::previewNotificationSound(const QString& choice) {
  playChoice(choice, currentBrandId(), "[Notification Sound] preview failed:");
}

void AppNotificationService::stopNotificationSound() { WindowsAudioPlayer::stop(); }

QCoro::Task<> AppNotificationService::previewThaiVoice() {
  co_await setupThaiVoice();
  co_await ttsCall(QString::fromUtf8("stop"));
  speak(QString::fromUtf8("ทดสอบเสียงแจ้งเตือน มีออเดอร์ใหม่เข้ามา"));
}

void AppNotificationService::showInAppNotification() {
  // Here the messenger widget's window is preferred, and the general search is the fallback.
  QWidget* layer = scaffoldMessengerKey ? scaffoldMessengerKey->window() : resolveOverlay();
  if (!layer) return;
  if (st().snack) delete st().snack.data();
  // The earlier removal must be cancelled, since its callback would reset snackTimer to 0 and lose
  // the id of the new one.
  if (st().snackTimer) timeSource().cancel(st().snackTimer);
  auto* snack = new OrderAlertSnackBar(layer, kTestTitle, kTestSubtitle);
  st().snack = snack;
  QPointer<OrderAlertSnackBar> guard(snack);
  // The callback holds a guarded pointer because the snack bar may be deleted before its seven
  // seconds are over. It clears the id first, so a later call does not cancel a timer that has
  // already run.
  st().snackTimer = timeSource().schedule(kSnackLifeMs, snack, [guard] {
    st().snackTimer = 0;
    if (guard) guard->deleteLater();
  });
}

// Runs the whole alert with test texts: snack bar, banner, the sound chosen for the current shop
// and, 800 ms later, the voice. The sound and voice switches are not consulted, so a muted shop
// hears the preview too.
QCoro::Task<> AppNotificationService::previewNotification() {
  showInAppNotification();
  showTopNotification(QColor::fromRgba(0xFF6366F1), OrderAlertBanner::Icon::ActiveBell, kTestSubtitle, kTestTitle);
  previewNotificationSound(soundChoice(currentBrandId()));
  co_await sleepFor(800);
  co_await setupThaiVoice();
  co_await ttsCall(QString::fromUtf8("stop"));
  speak(QString::fromUtf8("ทดสอบการแจ้งเตือน ระบบ Zarvo POS พร้อมใช้งาน มีออเดอร์ใหม่เข้ามา"));
}

void AppNotificationService::initialize() {
  qDebug().noquote() << "[FCM] Cloud messaging is skipped on Windows and the desktop";
}

// Goes through cloud start-up, platform support and permission in that order, and stops at the
// first refusal. The three messaging hooks are called without a null check, so a replacement set
// must fill them. True means that a token was obtained; the outcome of saving it is just logged.
QCoro::Task<bool> AppNotificationService::enableForCurrentDevice() {
  if (!co_await ensureCloudAppInitialized()) co_return false;
  auto& h = hooks();
  if (!co_await h.messagingSupported()) co_return false;
  const QString permission = co_await h.requestPermission();
  if (permission != QLatin1String("authorized") && permission != QLatin1String("provisional")) {
    qDebug().noquote() << "[FCM] Notification permission not granted";
    co_return false;
  }
  // Foreground presentation: alert, badge and sound; the desktop has no such
  // setting, so there is nothing to ask for here.
  QString token;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    const auto [value, error] = co_await hooks().pushToken();
    if (!value.trimmed().isEmpty()) {
      token = value;
      qDebug().noquote() << "[FCM] Push token is ready";
      break;
    }
    qDebug().noquote() << "[FCM] Attempt " + QString::number(attempt) + " to get token failed: " + error;
    // There is no pause after the last attempt, so five failures cost four seconds of waiting
    // besides the calls themselves.
    if (attempt < 5) co_await sleepFor(1000);
  }
  if (token.isEmpty()) {
    qDebug().noquote() << "[FCM] Token is unavailable";
    co_return false;
  }
  co_await saveFcmTokenToServer(token);
  co_return true;
}

std::optional<QString> AppNotificationService::deviceLabel() {
  const QString host = QSysInfo::machineHostName().trimmed();
  if (host.isEmpty()) return std::nullopt;
  return host;
}

QCoro::Task<> AppNotificationService::saveFcmTokenToServer(QString token) {
  const QString access = hooks().accessToken ? hooks().accessToken() : QString();
  // Without a signed-in session there is no one to attach the token to, so no request is made.
  if (access.trimmed().isEmpty()) co_return;
  const QString base = hooks().apiBase ? hooks().apiBase() : QString();
  QNetworkRequest req(QUrl(base + QString::fromUtf8("/update-fcm")));
  req.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromUtf8("application/json"));
  req.setRawHeader("Authorization", "Bearer " + access.toUtf8());
  req.setTransferTimeout(kFcmTimeoutMs);
  QJsonObject body{{QString::fromUtf8("fcm_token"), token}, {QString::fromUtf8("platform"), QString::fromUtf8("windows")}};
  const auto label = deviceLabel();
  // An unknown host name is sent as an explicit null, so the key is present in every request.
  body.insert(QString::fromUtf8("device_label"), label ? QJsonValue(*label) : QJsonValue(QJsonValue::Null));
  // One network manager serves all calls and belongs to the application object; it is created on
  // the first save.
  static QNetworkAccessManager* nam = new QNetworkAccessManager(qApp);
  QNetworkReply* reply = nam->post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
  co_await reply;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Success needs both no transport error and status 200 exactly; another 2xx status is logged as
  // a failure.
  if (reply->error() == QNetworkReply::NoError && status == 200) {
    qDebug().noquote() << "[FCM] Token saved";
  } else {
    qDebug().noquote() << "[FCM] Token save failed:" << status << reply->errorString();
  }
  // The caller owns a reply from the network manager, so it has to be released here, after its
  // status and error were read.
  reply->deleteLater();
}

QCoro::Task<bool> ensureCloudAppInitialized() {
  auto& m = quorvane::Messenger::instance();
  const auto core = co_await m.invokeMethod(QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeCore"));
  if (!core.ok()) {
    qDebug().noquote() << "[FCM] Cloud platform initialisation failed:" << quorvane::describe(core);
    co_return false;
  }
  // A non-empty list from the core means that an app already exists, so a repeated call ends here
  // and does not create the default app twice.
  if (!read::list(core.value).isEmpty()) co_return true;
  QVariantMap appArgs;
  appArgs.insert(QString::fromUtf8("name"), QString::fromUtf8("[DEFAULT]"));
  appArgs.insert(QString::fromUtf8("options"), QVariantMap());
  const auto app = co_await m.invokeMethod(QString::fromUtf8("quorvane/cloud_core"),
                                           QString::fromUtf8("initializeApp"), appArgs);
  if (!app.ok()) qDebug().noquote() << "[FCM] Cloud platform initialisation failed:" << quorvane::describe(app);
  co_return app.ok();
}

QCoro::Task<> backgroundMessageHandler(QVariantMap message) {
  // The plug-ins of a background context are those of the running engine.
  co_await ensureCloudAppInitialized();
  const QVariantMap data = read::map(message.value(QString::fromUtf8("data")));
  qDebug().noquote() << "[FCM Background]" << QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact);
  const QString messageShop = read::firstText(data, {"brandId", "brand_id"}).trimmed();
  auto& h = AppNotificationService::hooks();
  const QString currentShop = h.sessionBrandId ? h.sessionBrandId().trimmed() : QString();
  // A message is dropped when both shops are known and differ. If either is blank it is let
  // through, so shop "7" in the message with no session shop still reaches the inbox.
  if (!messageShop.isEmpty() && !currentShop.isEmpty() && messageShop != currentShop) {
    qDebug().noquote() << "[FCM Background Ignored] ข้อความจากร้านอื่น (" + messageShop +
                              ") ไม่ตรงกับร้านปัจจุบัน (" + currentShop + ")";
    co_return;
  }
  if (h.backgroundInbox) h.backgroundInbox(message);
}

}  // namespace qv
