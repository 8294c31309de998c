/*
 * Turns an order event into a banner, a sound and a spoken Thai sentence, and also runs the
 * previews and the push registration. An alert passes the type filter and the repeat check,
 * announces its banner at once, and only then waits for the shop id, the start of the sound and a
 * pause before the voice. The notices, timers, player id and voice readiness sit in one
 * function-local state object that the static methods share. That state is changed before the
 * matching signal goes out, so a slot that asks for the current notice sees the new one.
 */
#include "alerts/app_notification_service.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <QSysInfo>
#include <QUrl>

#include "ui/colour_scale.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "alerts/windows_alert_sound_player.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "alerts/alerts_log.h"

namespace qv {

QPointer<QObject> AppNotificationService::navigatorKey;
QPointer<QObject> AppNotificationService::scaffoldMessengerKey;
QHash<QString, qint64> AppNotificationService::recentOrderAlertTimes;

namespace {

// Measured from the first alert of an order. With one at 1,000 ms, a repeat at 31,000 ms is still
// dropped, because 30,000 is not greater than the window; at 31,001 ms it alerts again.
constexpr qint64 kDedupWindowMs = 30'000;
constexpr qint64 kBannerLifeMs = 4'000;
constexpr qint64 kVoiceDelayMs = 700;
constexpr qint64 kSnackLifeMs = 7'000;

const QString kNewOrder = QStringLiteral("NEW_ORDER");
const QString kTestTitle = QStringLiteral("ทดสอบการแจ้งเตือน");
const QString kTestSubtitle = QStringLiteral("ระบบแจ้งเตือนของ POS Quorvane พร้อมใช้งานแล้ว");

// No lock guards these fields, so the service's methods and the channel callbacks belong on one
// thread.
struct State {
  // Set by the first successful answer of the speech engine and kept from then on. A failed check
  // leaves it false, so the next voice asks again.
  bool voiceReady = false;
  std::optional<OrderNotice> banner;
  // Created with the first banner and reused for later ones; events() owns it.
  QPointer<Timer> bannerTimer;
  std::optional<OrderNotice> snack;
  // Handle from timeSource(); 0 means that no snack bar time is running.
  quint64 snackTimer = 0;
  // The platform audio player: created at its first use, only stopped.
  QString audioPlayer;
  // True between the create call and its reply, so that a second stop in that gap does not create
  // a second player.
  bool creatingPlayer = false;
};

State& st() {
  static State s;
  return s;
}

// With these defaults enableForCurrentDevice gets past support and permission, uses up its token
// attempts and returns false.
AppNotificationService::Hooks defaultHooks() {
  AppNotificationService::Hooks h;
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

QVariant pref(const QString& key) { return PreferenceStore::instance().value(key); }

// The session's store id; "" when there is none or the secure store failed.
QCoro::Task<QString> sessionBrandId() {
  // A failing secure store is logged and turned into "no store id", so that an alert still goes on
  // without one.
  try {
    auto idTask = StorageService::getBrandId();
    const QString id = co_await std::move(idTask);
    co_return id.trimmed();
  } catch (const std::exception& e) {
    qCWarning(qv::lcAlerts).noquote() << "[Notification] store id unavailable:" << e.what();
  }
  co_return QString();
}

// A per-shop switch: only a stored false turns it off.
bool switchOn(const QString& prefix, const std::optional<QString>& brand) {
  // Without a shop there is no key to look up, so the alert stays on.
  if (!brand) return true;
  const QVariant v = pref(prefix + *brand);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  // A switch stored as text counts too: "False" turns it off because case is ignored, while any
  // other text leaves it on.
  return read::trimmed(v).compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

QString prefText(const QString& key) { return read::text(pref(key)); }

// A blank id counts as not given. The result can still be empty when neither the preferences nor
// the session name a shop, and callers must handle that.
QCoro::Task<std::optional<QString>> shopOr(std::optional<QString> given) {
  if (given && !given->trimmed().isEmpty()) co_return given;
  auto current = AppNotificationService::currentBrandId();
  std::optional<QString> shop = co_await std::move(current);
  co_return shop;
}

// Plays one sound choice (an asset name, a file path or "web_loaded"); false
// when it could not be played.
bool playChoice(const QString& choice, const std::optional<QString>& shop, const char* failure) {
  // This choice stands for audio kept as base64 text in the shop's own preference, so it cannot be
  // played without a shop id.
  if (choice == QLatin1String("web_loaded")) {
    if (!shop) return false;
    const QString b64 = prefText(QStringLiteral("notification_sound_base64_") + *shop);
    if (b64.trimmed().isEmpty()) return false;
    // Strict decoding: one stray character fails the whole text instead of being skipped, which
    // would hand damaged audio to the player.
    const auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
      qCWarning(qv::lcAlerts).noquote() << failure << "stored sound is not base64";
      return false;
    }
    const QString folder = WindowsAudioPlayer::cacheFolder();
    // QSaveFile does not create missing folders, so the folder has to exist before the open.
    QDir().mkpath(folder);
    // A file of its own for each play: one still playing is never rewritten
    // under it. The one before it goes.
    static QString lastDecoded;
    const QString path = folder + QStringLiteral("/quorvane_custom_") + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".mp3");
    // QSaveFile puts the data at the final path only on commit, so a short write leaves no partial
    // file there.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(*decoded) != decoded.decoded.size() || !f.commit()) {
      qCWarning(qv::lcAlerts).noquote() << failure << "cannot write" << path;
      return false;
    }
    // The earlier file goes only after the new one is committed; a failed write returns above and
    // keeps it on record for the next play.
    if (!lastDecoded.isEmpty()) QFile::remove(lastDecoded);
    lastDecoded = path;
    return WindowsAudioPlayer::playFile(path);
  }
  // A separator of either kind marks a file path. "level-up-07.mp3" goes to playAsset,
  // "C:\sounds\bell.mp3" to playFile.
  const bool played = !choice.contains(QLatin1Char('/')) && !choice.contains(QLatin1Char('\\'))
                          ? WindowsAudioPlayer::playAsset(choice)
                          : WindowsAudioPlayer::playFile(choice);
  if (!played) qCWarning(qv::lcAlerts).noquote() << failure << "the sound could not be played:" << choice;
  return played;
}

// The first non-blank setting wins, from the shop's own through the two general ones to the
// built-in sound. For shop "12" the first key is "notification_sound_path_12"; without a shop the
// search starts at the general keys.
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

// Waits for the engine's reply, unlike speak(). A failure is logged and returned as false, so each
// caller decides whether to go on.
QCoro::Task<bool> ttsCall(QString method, QVariantMap args = {}) {
  const auto r = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(AppNotificationService::kTtsChannel), method, args);
  if (!r.ok()) qCWarning(qv::lcAlerts).noquote() << "[TTS] speak failed:" << quorvane::describe(r);
  co_return r.ok();
}

// Speaking is not awaited to its end: the call is sent and the alert goes on.
void speak(const QString& text) {
  quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(AppNotificationService::kTtsChannel), QStringLiteral("speak"),
      QVariantMap{{QStringLiteral("text"), text},
                  {QStringLiteral("language"), QStringLiteral("th-TH")},
                  {QStringLiteral("rate"), 0.45},
                  {QStringLiteral("pitch"), 1.0},
                  {QStringLiteral("volume"), 1.0}},
      [](quorvane::MethodReply r) {
        // The alert has already moved on by the time this reply comes, so a failure can only be
        // logged.
        if (!r.ok()) qCWarning(qv::lcAlerts).noquote() << "[TTS] speak failed:" << quorvane::describe(r);
      });
}

}  // namespace

// Returned by reference, so that single hooks or the whole set can be replaced in place; the
// defaults are filled in on the first call.
AppNotificationService::Hooks& AppNotificationService::hooks() {
  static Hooks h = defaultHooks();
  return h;
}

OrderAlertEvents& AppNotificationService::events() {
  // Lives for the run; never destroyed after the application object.
  static auto* e = new OrderAlertEvents;
  return *e;
}

// The banner and snack bar are taken down with their usual hidden signals, so subscribed widgets
// disappear as well. The hooks go back to the defaults.
void AppNotificationService::resetForTest() {
  hideTopNotification();
  // Left running, the old callback would clear a snack bar shown after the reset.
  if (st().snackTimer) timeSource().cancel(st().snackTimer);
  st().snackTimer = 0;
  if (st().snack) {
    st().snack.reset();
    emit events().snackBarHidden();
  }
  st().audioPlayer.clear();
  st().creatingPlayer = false;
  recentOrderAlertTimes.clear();
  st().voiceReady = false;
  hooks() = defaultHooks();
}

// The startup preference wins over the session's store id, and the secure store is read only when
// that preference is blank. Nothing is cached, so a change of shop takes effect with the next
// call.
QCoro::Task<std::optional<QString>> AppNotificationService::currentBrandId() {
  const QString startup = prefText(StorageService::kStartupBrandId).trimmed();
  if (!startup.isEmpty()) co_return startup;
  auto sessionTask = sessionBrandId();
  const QString session = co_await std::move(sessionTask);
  if (!session.isEmpty()) co_return session;
  co_return std::nullopt;
}

// Drops what is awkward to hear: bracketed parts, "#" words and doubled blanks. "โต๊ะ 5 (Zone A)
// #1024" becomes "มีออเดอร์ใหม่ โต๊ะ 5"; "#1024" alone leaves nothing, so the sentence ends in
// "หน้าร้าน".
QString AppNotificationService::spokenText(const QString& title) {
  // The lazy match ends at the nearest closing bracket, so text between two bracketed parts
  // survives.
  static const QRegularExpression parens(QStringLiteral("\\(.*?\\)"));
  static const QRegularExpression hashWord(QStringLiteral("#\\S*"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString t = title;
  t.remove(parens);
  t.remove(hashWord);
  t = t.trimmed().replace(blanks, QStringLiteral(" "));
  return QStringLiteral("มีออเดอร์ใหม่ ") + (t.isEmpty() ? QStringLiteral("หน้าร้าน") : t);
}

// Only NEW_ORDER goes through the repeat check and gets sound and voice; other types that are not
// silent show a banner and end there. Everything up to the banner runs before the first wait.
QCoro::Task<> AppNotificationService::showLocalOrderAlert(QString title, QString body, QString type,
                                                          std::optional<QString> brandId,
                                                          std::optional<QString> orderId) {
  static const QStringList silent{QStringLiteral("SILENT_UPDATE"), QStringLiteral("ORDER_PAID"),
                                  QStringLiteral("ORDER_CANCELLED"), QStringLiteral("TABLE_UPDATE")};
  // These types return before any state is touched, so they raise no banner either.
  if (silent.contains(type)) {
    qCDebug(qv::lcAlerts).noquote() << "🤫 [Silent Sync] "
                                       "ข้ามการแจ้งเตือนเสียงสำหรับคำสั่ง " +
                                           type;
    co_return;
  }
  const bool isNewOrder = type == kNewOrder;
  const QString id = orderId ? orderId->trimmed() : QString();
  // An order without an id cannot be recognised again, so it alerts each time.
  if (isNewOrder && !id.isEmpty()) {
    const qint64 now = nowMs();
    // Expired entries go first. What remains is inside the window, so the plain contains() below
    // is enough, and the table does not grow over a long run.
    for (auto it = recentOrderAlertTimes.begin(); it != recentOrderAlertTimes.end();) {
      it = now - it.value() > kDedupWindowMs ? recentOrderAlertTimes.erase(it) : std::next(it);
    }
    if (recentOrderAlertTimes.contains(id)) {
      qCDebug(qv::lcAlerts).noquote() << "🔕 [Order Alert Deduplicated] แจ้งเตือนออเดอร์ #" + id + " ไปแล้ว ข้ามการเตือนซ้ำ";
      co_return;
    }
    // Stored before the first co_await: a second report of the order that arrives while this alert
    // is waiting already finds it. A dropped repeat returns above and does not extend the window.
    recentOrderAlertTimes.insert(id, now);
  }

  if (isNewOrder) {
    // The argument order is subtitle, then title. The alert's title becomes the second line under
    // a fixed headline, and body is not shown for a new order.
    showTopNotification(QColor::fromRgba(ui::scale::kEmerald500), ui::Glyph::Restaurant, title,
                        QStringLiteral("🔔 ออเดอร์ใหม่เข้ามาแล้ว!"));
  } else {
    // Here body is the headline and the alert's title the line under it.
    showTopNotification(QColor::fromRgba(ui::scale::kIndigo500), ui::Glyph::ActiveBell, title, body);
  }
  if (!isNewOrder) co_return;

  // Resolved after the banner, so that a slow secure store does not delay what is seen. The result
  // is handed to both the sound and the voice.
  auto shopTask = shopOr(brandId);
  const std::optional<QString> shop = co_await std::move(shopTask);
  if (switchOn(QStringLiteral("notification_sound_enabled_"), shop)) {
    auto sound = playNotificationSoundSingle(shop);
    co_await std::move(sound);
  }
  // The pause counts from the start of the sound, not its end, and is kept even when the sound is
  // switched off.
  co_await sleepFor(kVoiceDelayMs);
  auto voice = speakThaiNotification(title, shop);
  co_await std::move(voice);
}

// A record with tableName "A3" and order_id " 77 " gives the title "โต๊ะ A3" and the id "77".
// Trimming lets the id match the same order reported elsewhere.
QCoro::Task<> AppNotificationService::showIncomingOrderAlert(QVariantMap record, std::optional<QString> brandId) {
  const QString label = read::firstText(record, {"table_label", "tableName"});
  const QString title = QStringLiteral("โต๊ะ ") + (label.isEmpty() ? QStringLiteral("Walk-in") : label);
  const QString id = read::firstText(record, {"id", "order_id"}).trimmed();
  std::optional<QString> orderId;
  // A blank id is passed on as none, which leaves the repeat check out.
  if (!id.isEmpty()) orderId = id;
  auto alert = showLocalOrderAlert(title, QStringLiteral("🔔 ออเดอร์ใหม่เข้ามาแล้ว!"), kNewOrder, brandId, orderId);
  co_await std::move(alert);
}

QCoro::Task<> AppNotificationService::playNotificationSoundSingle(std::optional<QString> brandId) {
  auto shopTask = shopOr(brandId);
  const std::optional<QString> shop = co_await std::move(shopTask);
  if (!switchOn(QStringLiteral("notification_sound_enabled_"), shop)) co_return;
  // The result is dropped on purpose of the flow: a sound that cannot be played does not keep the
  // voice from following.
  playChoice(soundChoice(shop), shop, "[Notification Sound] play failed:");
}

QCoro::Task<> AppNotificationService::setupThaiVoice() {
  if (st().voiceReady) co_return;
  // The language, rate and pitch travel with every speak call; the set-up
  // only checks that the engine answers.
  QVariantMap args;
  args.insert(QString::fromUtf8("language"), QString::fromUtf8("th-TH"));
  const auto r = co_await quorvane::Messenger::instance().invokeMethod(QString::fromLatin1(kTtsChannel),
                                                                       QString::fromUtf8("isLanguageAvailable"), args);
  if (r.ok()) st().voiceReady = true;
}

// Has a switch of its own, so a shop can mute the sound and keep the voice, or the other way
// round.
QCoro::Task<> AppNotificationService::speakThaiNotification(QString title, std::optional<QString> brandId) {
  auto shopTask = shopOr(brandId);
  const std::optional<QString> shop = co_await std::move(shopTask);
  if (!switchOn(QString::fromUtf8("notification_voice_enabled_"), shop)) co_return;
  co_await setupThaiVoice();
  // Cuts off a sentence still being read, so that two orders do not queue up. It also tests the
  // engine: if stop fails, nothing is spoken.
  auto stopping = ttsCall(QString::fromUtf8("stop"));
  if (!co_await std::move(stopping)) co_return;
  speak(spokenText(title));
}

void AppNotificationService::showTopNotification(QColor color, ui::Glyph icon, QString subtitle, QString title) {
  // A new banner replaces the one shown and restarts the time.
  if (st().bannerTimer) st().bannerTimer->stop();
  // The notice takes the title first, this method the subtitle first. Both are strings, so a swap
  // would compile unnoticed.
  st().banner.emplace(color, icon, std::move(title), std::move(subtitle));
  if (!st().bannerTimer) {
    // Parented to events(), which lives for the run, so the timer outlasts every banner widget.
    auto* timer = new Timer(&events());
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, timer, [] { hideTopNotification(); });
    st().bannerTimer = timer;
  }
  st().bannerTimer->start(kBannerLifeMs);
  // The slots get a reference into the shared state; it holds only until the next banner or hide.
  emit events().bannerShown(*st().banner);
}

// Reached from the timer, from a tap and from the reset. A second call finds no banner and sends
// no signal.
void AppNotificationService::hideTopNotification() {
  if (st().bannerTimer) st().bannerTimer->stop();
  if (!st().banner) return;
  st().banner.reset();
  emit events().bannerHidden();
}

// The pointer leads into the shared state and is void after the next show or hide, so it must not
// be kept across a co_await.
const OrderNotice* AppNotificationService::currentBanner() { return st().banner ? &*st().banner : nullptr; }
const OrderNotice* AppNotificationService::currentSnackBar() { return st().snack ? &*st().snack : nullptr; }
QString AppNotificationService::audioPlayerId() { return st().audioPlayer; }

// Does not look at the shop's sound switch, so a muted shop can still try out a sound.
QCoro::Task<bool> AppNotificationService::previewNotificationSound(QString choice) {
  auto shopTask = currentBrandId();
  const std::optional<QString> shop = co_await std::move(shopTask);
  co_return playChoice(choice, shop, "[Notification Sound] preview failed:");
}

void AppNotificationService::stopNotificationSound() {
  WindowsAudioPlayer::stop();
  // Then the platform audio player, created at its first use; errors are
  // ignored.
  auto& messenger = quorvane::Messenger::instance();
  const QString channel = QString::fromLatin1(kAudioChannel);
  // Captures the channel name by value, because a copy of this lambda runs in the create reply,
  // after the method has returned.
  const auto stopPlayer = [channel](const QString& id) {
    quorvane::Messenger::instance().invokeMethod(
        channel, QStringLiteral("stop"), QVariantMap{{QStringLiteral("player_id"), id}}, [](quorvane::MethodReply) {});
  };
  if (!st().audioPlayer.isEmpty()) return stopPlayer(st().audioPlayer);
  if (st().creatingPlayer) return;  // stopped once it exists
  st().creatingPlayer = true;
  messenger.invokeMethod(channel, QStringLiteral("create"), QVariant(), [stopPlayer](quorvane::MethodReply r) {
    // Cleared before the result is checked, so that after a failed creation the next stop can try
    // again.
    st().creatingPlayer = false;
    if (!r.ok()) return;
    st().audioPlayer = read::text(read::map(r.value).value(QStringLiteral("player_id")));
    // The stop that asked for the player is carried out here. An empty id counts as no player, and
    // the next stop asks for one again.
    if (!st().audioPlayer.isEmpty()) stopPlayer(st().audioPlayer);
  });
}

// Skips the voice switch and speaks even when stop fails, unlike speakThaiNotification.
QCoro::Task<> AppNotificationService::previewThaiVoice() {
  co_await setupThaiVoice();
  co_await ttsCall(QString::fromUtf8("stop"));
  speak(QString::fromUtf8("ทดสอบเสียงแจ้งเตือน มีออเดอร์ใหม่เข้ามา"));
}

void AppNotificationService::showInAppNotification() {
  // Otherwise the earlier snack bar's callback would take the new one down before its time.
  if (st().snackTimer) timeSource().cancel(st().snackTimer);
  st().snack.emplace(QColor::fromRgba(ui::scale::kEmerald500), ui::Glyph::ActiveBell, kTestTitle, kTestSubtitle);
  st().snackTimer = timeSource().schedule(kSnackLifeMs, &events(), [] {
    // The timer has fired, so its handle is dropped before anyone can try to cancel it.
    st().snackTimer = 0;
    st().snack.reset();
    emit events().snackBarHidden();
  });
  emit events().snackBarShown(*st().snack);
}

// Runs the whole chain of a real alert, banner, sound, pause and voice, plus the snack bar, but
// without the repeat check and the shop's switches.
QCoro::Task<> AppNotificationService::previewNotification() {
  showInAppNotification();
  showTopNotification(QColor::fromRgba(ui::scale::kIndigo500), ui::Glyph::ActiveBell, kTestSubtitle, kTestTitle);
  auto shopTask = currentBrandId();
  const std::optional<QString> shop = co_await std::move(shopTask);
  auto sound = previewNotificationSound(soundChoice(shop));
  co_await std::move(sound);
  co_await sleepFor(800);
  co_await setupThaiVoice();
  co_await ttsCall(QString::fromUtf8("stop"));
  speak(QString::fromUtf8("ทดสอบการแจ้งเตือน ระบบ Zarvo POS พร้อมใช้งาน มีออเดอร์ใหม่เข้ามา"));
}

void AppNotificationService::initialize() {
  qCDebug(qv::lcAlerts).noquote() << "[FCM] Cloud messaging is skipped on Windows and the desktop";
}

QCoro::Task<bool> AppNotificationService::enableForCurrentDevice() {
  // A failure here is not caught and ends the registration before support or permission is asked.
  auto initializing = ensureCloudAppInitialized();
  co_await std::move(initializing);
  auto& h = hooks();
  auto supported = h.messagingSupported();
  if (!co_await std::move(supported)) co_return false;
  const QString permission = co_await h.requestPermission();
  // Provisional permission is enough to go on; any other answer ends the registration.
  if (permission != QLatin1String("authorized") && permission != QLatin1String("provisional")) {
    qCDebug(qv::lcAlerts).noquote() << "[FCM] Notification permission not granted";
    co_return false;
  }
  // Foreground presentation: alert, badge and sound; the desktop has no such
  // setting, so there is nothing to ask for here.
  QString token;
  // Five attempts with a second between them make at most four pauses, about 4 s on top of the
  // calls themselves.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    const auto [value, error] = co_await hooks().pushToken();
    if (!value.trimmed().isEmpty()) {
      token = value;
      qCInfo(qv::lcAlerts).noquote() << "[FCM] Push token is ready";
      break;
    }
    qCWarning(qv::lcAlerts).noquote() << "[FCM] Attempt " + QString::number(attempt) + " to get token failed: " + error;
    if (attempt < 5) co_await sleepFor(1000);
  }
  if (token.isEmpty()) {
    qCWarning(qv::lcAlerts).noquote() << "[FCM] Token is unavailable";
    co_return false;
  }
  co_await saveFcmTokenToServer(token);
  co_return true;
}

// A blank host name gives no label, which the registration sends as JSON null.
std::optional<QString> AppNotificationService::deviceLabel() {
  const QString host = QSysInfo::machineHostName().trimmed();
  if (host.isEmpty()) return std::nullopt;
  return host;
}

// Does not pass standard exceptions on: they are logged, and the caller gets no result either way.
QCoro::Task<> AppNotificationService::saveFcmTokenToServer(QString token) {
  try {
    auto tokenTask = StorageService::getToken();
    const std::optional<QString> access = co_await std::move(tokenTask);
    // Without an access token nobody is signed in to register for, so no request is sent.
    if (!access || access->trimmed().isEmpty()) co_return;
    QJsonObject body{{QStringLiteral("fcm_token"), token}, {QStringLiteral("platform"), QStringLiteral("windows")}};
    const auto label = deviceLabel();
    // The key is sent even without a name, so the request has the same shape for each device.
    body.insert(QStringLiteral("device_label"), label ? QJsonValue(*label) : QJsonValue(QJsonValue::Null));
    // A backend that never answers must not hold the registration forever.
    auto post = net::send({.method = "POST",
                           .url = ApiService::baseUrl() + QStringLiteral("/update-fcm"),
                           .token = access,
                           .body = QJsonDocument(body).toJson(QJsonDocument::Compact),
                           .timeoutMs = kFcmTimeoutMs});
    const ApiResponse r = co_await std::move(post);
    if (r.statusCode == 200) {
      qCInfo(qv::lcAlerts).noquote() << "[FCM] Token saved";
    } else {
      qCWarning(qv::lcAlerts).noquote() << "[FCM] Token save failed: HTTP" << r.statusCode;
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcAlerts).noquote() << "[FCM] Token save failed:" << e.what();
  }
}

// Asks the platform on each call and keeps no flag of its own. A non-empty list from
// initializeCore means an app exists; creating one happens only when the list is empty.
QCoro::Task<> ensureCloudAppInitialized() {
  auto& m = quorvane::Messenger::instance();
  const auto core =
      co_await m.invokeMethod(QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeCore"));
  if (!core.ok())
    throw CloudPlatformError(("Cloud platform initialisation failed: " + quorvane::describe(core)).toStdString());
  if (!read::list(core.value).isEmpty()) co_return;
  QVariantMap appArgs;
  appArgs.insert(QString::fromUtf8("name"), QString::fromUtf8("[DEFAULT]"));
  appArgs.insert(QString::fromUtf8("options"), QVariantMap());
  const auto app =
      co_await m.invokeMethod(QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeApp"), appArgs);
  if (!app.ok())
    throw CloudPlatformError(("Cloud platform initialisation failed: " + quorvane::describe(app)).toStdString());
}

QCoro::Task<> backgroundMessageHandler(QVariantMap message) {
  // The plug-ins of a background context are those of the running engine.
  // The message is here already: a platform that cannot be started keeps
  // it from nobody.
  try {
    auto initializing = ensureCloudAppInitialized();
    co_await std::move(initializing);
  } catch (const CloudPlatformError& e) {
    qCWarning(qv::lcAlerts).noquote() << "[FCM Background]" << e.what();
  }
  const QVariantMap data = read::map(message.value(QString::fromUtf8("data")));
  qCDebug(qv::lcAlerts).noquote() << "[FCM Background]"
                                  << QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact);
  const QString messageShop = read::firstText(data, {"brandId", "brand_id"}).trimmed();
  auto& h = AppNotificationService::hooks();
  // Compares with the session's store id alone; the startup preference that currentBrandId() puts
  // first plays no part here.
  auto sessionTask = sessionBrandId();
  const QString currentShop = co_await std::move(sessionTask);
  // Dropped only when both ids are known and differ: "12" against "7" is ignored, while a message
  // without a shop, or a device without a session, lets it through.
  if (!messageShop.isEmpty() && !currentShop.isEmpty() && messageShop != currentShop) {
    qCDebug(qv::lcAlerts).noquote() << "[FCM Background Ignored] ข้อความจากร้านอื่น (" + messageShop +
                                           ") ไม่ตรงกับร้านปัจจุบัน (" + currentShop + ")";
    co_return;
  }
  // The inbox gets the whole message, not just its data part. The test is needed because calling
  // an empty std::function throws.
  if (h.backgroundInbox) h.backgroundInbox(message);
}

}  // namespace qv
