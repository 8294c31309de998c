// Tells the counter about incoming orders without depending on any screen:
// a banner at the top of the window, the shop's alert sound and a Thai voice
// naming where the order comes from. Also the previews of the POS options
// screen and the desktop forms of push-message registration.
//
// The service draws nothing: it publishes what the banner and the snack bar
// show (and when they go) through events(); the widgets in
// order_alert_banner subscribe and put them on the window's overlay.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/app_icons.h"

namespace qv {

class Timer;

// What a banner or the snack bar shows.
class OrderNotice {
 public:
  OrderNotice(QColor accent, ui::Glyph icon, QString title, QString subtitle)
      : accent_(accent), icon_(icon), title_(std::move(title)), subtitle_(std::move(subtitle)) {}
  QColor accent() const { return accent_; }
  ui::Glyph icon() const { return icon_; }
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

 private:
  QColor accent_;
  ui::Glyph icon_;
  QString title_;
  QString subtitle_;
};

// The service's announcements. A new banner replaces the one shown; hidden
// means the one shown goes (its time ended, a tap, or hideTopNotification).
class OrderAlertEvents : public QObject {
  Q_OBJECT
 signals:
  void bannerShown(const qv::OrderNotice& notice);
  void bannerHidden();
  void snackBarShown(const qv::OrderNotice& notice);
  void snackBarHidden();
};

class AppNotificationService {
 public:
  // The root window's content (the navigator's layer) and the root message
  // area; the root application sets them. The banner finds its window
  // through them.
  static QPointer<QObject> navigatorKey;
  static QPointer<QObject> scaffoldMessengerKey;
  // When order ids last raised a NEW_ORDER alert (milliseconds since epoch).
  static QHash<QString, qint64> recentOrderAlertTimes;

  static constexpr const char* kTtsChannel = "quorvane/tts";
  static constexpr const char* kDefaultSound = "level-up-07.mp3";

  // One alert; completes once its sound and voice have been started.
  static QCoro::Task<> showLocalOrderAlert(QString title, QString body, QString type,
                                           std::optional<QString> brandId = std::nullopt,
                                           std::optional<QString> orderId = std::nullopt);
  static void showTopNotification(QColor color, ui::Glyph icon, QString subtitle, QString title);
  static void hideTopNotification();
  // Plays a sound choice once; completes once the sound has been started,
  // with false when it could not be played.
  static QCoro::Task<bool> previewNotificationSound(QString choice);
  // Stops the alert sound and the service's platform audio player.
  static void stopNotificationSound();
  static QCoro::Task<> previewThaiVoice();
  static QCoro::Task<> previewNotification();
  // Registers this device for cloud push messages: true once its token is
  // with the maker API, false without a token, support or permission; a
  // cloud platform that cannot be started, or a support or permission
  // question that fails, reaches the caller as an error.
  static QCoro::Task<bool> enableForCurrentDevice();
  static void initialize();

  // The alert of a new order reported by the realtime socket: the title
  // names the record's table ("table_label", else "tableName", else
  // "Walk-in") and the record's order id is passed on, so that the socket's
  // report and the data refresh's report of one order raise one alert.
  static QCoro::Task<> showIncomingOrderAlert(QVariantMap record, std::optional<QString> brandId = std::nullopt);

  static QCoro::Task<> playNotificationSoundSingle(std::optional<QString> brandId);
  static QCoro::Task<> speakThaiNotification(QString title, std::optional<QString> brandId);
  static QCoro::Task<> setupThaiVoice();
  static QCoro::Task<std::optional<QString>> currentBrandId();
  static void showInAppNotification();
  static QCoro::Task<> saveFcmTokenToServer(QString token);
  static std::optional<QString> deviceLabel();
  // The sentence the voice reads for an order title.
  static QString spokenText(const QString& title);

  // Where the service announces its banner and snack bar.
  static OrderAlertEvents& events();
  // The banner and snack bar announced and not yet hidden, or null.
  static const OrderNotice* currentBanner();
  static const OrderNotice* currentSnackBar();
  // The channel and the player id of the service's platform audio player
  // (empty until its first use).
  static constexpr const char* kAudioChannel = "quorvane/audio";
  static QString audioPlayerId();

  static constexpr int kFcmTimeoutMs = 15'000;

  // The platform's push messaging, which the desktop does not have, and the
  // auto-print service's background inbox; replaceable by tests and by a
  // platform that has them.
  struct Hooks {
    // Push messaging of this platform: support check, permission, token.
    std::function<QCoro::Task<bool>()> messagingSupported;
    std::function<QCoro::Task<QString>()> requestPermission;
    // The push token, or an error text in the second member.
    std::function<QCoro::Task<std::pair<QString, QString>>()> pushToken;
    // The auto-print service's background inbox.
    std::function<void(const QVariantMap&)> backgroundInbox;
  };
  static Hooks& hooks();
  // Clears the run's state (recent alerts, banner, voice set-up, hooks) for tests.
  static void resetForTest();
};

// Handles a cloud message delivered while the program is in the background.
// Nothing registers it on the desktop.
QCoro::Task<> backgroundMessageHandler(QVariantMap message);
// Initialises the cloud app platform's default app when none exists yet;
// throws CloudPlatformError when the platform's core or app cannot be started.
QCoro::Task<> ensureCloudAppInitialized();
class CloudPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qv
