// The automatic printing of incoming orders' kitchen tickets: one object for
// the whole run. It holds the background inbox, where a new-order push
// message that arrives while no screen runs is parked in the preferences
// under a key of its own, for the queue to print when it next runs.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class AutoPrintService : public QObject {
  Q_OBJECT
 public:
  static AutoPrintService& instance();

  // A push message: its data map and the time it was sent (may be absent).
  struct RemoteMessage {
    QVariantMap data;
    std::optional<QDateTime> sentTime;
  };

  // Parks a "NEW_ORDER" message of the signed-in store (or of the message's
  // store when nobody is signed in) with its order data; drops any other.
  // Fails with "Cannot persist background print inbox" when the write fails.
  static QCoro::Task<> stashBackgroundRemoteMessage(RemoteMessage message);

  static QString inboxPrefix(const QString& brandId);
  static std::optional<QVariantMap> orderData(const QVariantMap& data);
  static QString text(const QVariant& value);

 private:
  AutoPrintService() = default;
};

}  // namespace qv
