// The automatic printing of incoming orders' kitchen tickets: one object for
// the whole run. It keeps a per-store queue of tickets in the preferences (so
// it survives a restart), prints them one after another when the program is
// in the foreground and no other print runs, retries a failed ticket on later
// passes and gives it up after three failed prints or once it is older than
// 15 minutes. The printed and given-up lists make sure that no order prints
// twice. While it runs and the store prints incoming orders it listens to
// the realtime order socket itself, so a customer's order gets its ticket
// whichever screen is open (the POS screen's own roads ask the same lists,
// so the order still prints once). It also holds the background inbox,
// where a new-order push message that arrives while no screen runs is
// parked under a key of its own.
#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "printing/print_sync.h"

namespace qv {

class Timer;

// One queued ticket, stored as the text of one JSON object.
struct PrintQueueEntry {
  QString id;  // the order id
  QString brandId;
  QVariantMap receiptData;
  QString createdAt;  // ISO-8601
  int attempts = 0;   // failed prints so far

  QString toJson() const;
  // None when the text is not a JSON object or its receiptData no object.
  static std::optional<PrintQueueEntry> fromJson(const QString& text);
};

class AutoPrintService : public QObject {
  Q_OBJECT
 public:
  static AutoPrintService& instance();

  static constexpr qint64 kPassIntervalMs = 20'000;
  static constexpr qint64 kStaleMs = 15 * 60 * 1000;
  static constexpr int kMaxAttempts = 3;
  static constexpr int kQueueCap = 80;
  static constexpr int kListCap = 160;

  // Remembers a non-empty store, follows the program's return to the
  // foreground, re-arms the 20 s pass timer and runs a pass at once; joins
  // the realtime socket when the store prints incoming orders (checked
  // again at every 20 s tick).
  void start(const QString& brandId);
  // Cancels the timer, the foreground observation and the socket's
  // listener; the stored queue and lists, the claims and the remembered
  // store stay.
  void stop();
  bool isListeningForOrders() const;
  bool isStarted() const { return passTimer_ != nullptr; }
  bool isProcessing() const { return isProcessing_; }
  std::optional<QString> brandId() const { return brandId_; }

  // Queues the kitchen ticket of an order (unless auto print is off for the
  // store or the order is handled) and runs a pass. Storage errors reach the
  // caller.
  QCoro::Task<> enqueueReceipt(QString brandId, QVariantMap ticket);
  // The order is being queued right now, or is queued, printed or given up.
  QCoro::Task<bool> isOrderHandled(QString brandId, QString orderId);
  // One pass over the queue; never fails (its errors are logged).
  QCoro::Task<> processPendingQueue();
  // The store's switch for printing incoming orders; without it, whether a
  // printer is configured.
  static QCoro::Task<bool> isAutoPrintEnabled(QString brandId);
  // An automatic print's switch stored under switchKey; without it, whether
  // the store has a printer configured (its settings row names one, or a
  // printer address is kept).
  static QCoro::Task<bool> switchOrPrinterSet(QString switchKey, QString brandId);

  // The stored lists of a store.
  static QString queueKey(const QString& brandId);
  static QString printedKey(const QString& brandId);
  static QString abandonedKey(const QString& brandId);
  static QList<PrintQueueEntry> storedQueue(const QString& brandId);

  // A ticket's order id ("order_id", else "orderId"); "" when none.
  static QString ticketOrderId(const QVariantMap& ticket);
  // The kitchen ticket a push message's data describes, or none.
  static std::optional<QVariantMap> ticketFromMessageData(const QVariantMap& data, const QString& brandId);
  // The kitchen ticket of an unpaid order as the POS data lists it: only a
  // customer's order (channel "qr", "customer_qr" or "table_qr") that the
  // kitchen has still to make ("pending" or "preparing") and that has a
  // line not cancelled; none otherwise.
  static std::optional<QVariantMap> ticketFromOrder(const QVariantMap& order, const QString& brandId);

  // A new order heard on the realtime socket: looked up in the POS data
  // (the order's lines may follow its own row) and its ticket queued,
  // unless it is handled already. Never fails (errors are logged).
  QCoro::Task<> handleRealtimeOrder(QString brandId, QVariantMap message);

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

  // Forgets claims, the pass flag and the remembered store, and stops; the
  // stored lists stay. For tests that start over in one process.
  void resetForTests();

 private:
  AutoPrintService() = default;
  template <typename T>
  QCoro::Task<T> locked(std::function<QCoro::Task<T>()> action) {
    return storageLock_.run<T>(std::move(action));
  }
  static bool handledNow(const QString& brandId, const QString& orderId);
  static void writeList(const QString& key, const QStringList& list);
  static void addToList(const QString& key, const QString& orderId);
  static void removeFromQueue(const QString& brandId, const QString& orderId);
  static void drainInbox(const QString& brandId);
  QCoro::Task<> runPass();
  // Joins or leaves the realtime socket by the store's auto-print switch.
  QCoro::Task<> followOrders();

  Timer* passTimer_ = nullptr;
  QMetaObject::Connection lifecycle_;
  std::optional<QString> brandId_;
  // Counts starts and stops: a socket check begun before one is dropped.
  quint64 runGeneration_ = 0;
  std::optional<QString> listeningFor_;
  bool isProcessing_ = false;
  ChainedAsyncLock storageLock_;
  QSet<QString> claims_;
};

}  // namespace qv
