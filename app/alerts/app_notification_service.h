// Tells the counter about incoming orders without depending on any screen:
// a banner at the top of the window, the shop's alert sound and a Thai voice
// naming where the order comes from. Also the previews of the POS options
// screen and the desktop forms of push-message registration.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "alerts/order_alert_banner.h"

namespace qv {

class Timer;

class AppNotificationService {
 public:
  // The root window's content (the navigator's layer) and the root message
  // area; the root application sets them. Used to find the banner's layer.
  static QPointer<QWidget> navigatorKey;
  static QPointer<QWidget> scaffoldMessengerKey;
  // When order ids last raised a NEW_ORDER alert (milliseconds since epoch).
  static QHash<QString, qint64> recentOrderAlertTimes;

  static constexpr const char* kTtsChannel = "quorvane/tts";
  static constexpr const char* kDefaultSound = "level-up-07.mp3";

  // One alert; completes once its sound and voice have been started.
  static QCoro::Task<> showLocalOrderAlert(QString title, QString body, QString type,
                                           std::optional<QString> brandId = std::nullopt,
                                           std::optional<QString> orderId = std::nullopt);
  static void showTopNotification(QColor color, OrderAlertBanner::Icon icon, QString subtitle, QString title);
  static void hideTopNotification();
  // Completes once the sound has been started.
  static QCoro::Task<> previewNotificationSound(QString choice);
  static void stopNotificationSound();
  static QCoro::Task<> previewThaiVoice();
  static QCoro::Task<> previewNotification();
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

  // The banner and snack bar now shown, or null.
  static OrderAlertBanner* currentBanner();
  static OrderAlertSnackBar* currentSnackBar();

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
// false when the platform could not be reached.
QCoro::Task<bool> ensureCloudAppInitialized();

}  // namespace qv
