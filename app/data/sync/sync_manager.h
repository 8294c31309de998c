// The offline queue: every payment and every change that could not reach the
// maker API is a "sync_queue" row; the worker sends the current shop's
// pending rows oldest first to "/pos/sync", deletes what the server accepted
// (with the local copies of a finished order) and retries the rest on a
// back-off that survives restarts. One run at a time; notifiers tell screens
// how many rows wait, whether a run is going on and that an upload succeeded.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class DatabaseHelper;
class Timer;
namespace db {
class Connection;
}

// An observable integer (a flag is 0 or 1). Setting the value it already
// holds notifies nobody.
class SyncNotifier : public QObject {
  Q_OBJECT
 public:
  int value() const { return value_; }
  bool isSet() const { return value_ != 0; }
  void setValue(int v) {
    if (v == value_) return;
    value_ = v;
    emit changed(v);
  }

 signals:
  void changed(int value);

 private:
  int value_ = 0;
};

// One unsynced bill as the sync status dialog lists it.
struct PendingSyncInfo {
  PendingSyncInfo(QString orderId, double amount, QString tableLabel, QString paymentMethod, int itemCount,
                  QDateTime createdAt)
      : orderId(std::move(orderId)),
        amount(amount),
        tableLabel(std::move(tableLabel)),
        paymentMethod(std::move(paymentMethod)),
        itemCount(itemCount),
        createdAt(std::move(createdAt)) {}
  QString orderId;
  double amount;
  QString tableLabel;
  QString paymentMethod;
  int itemCount;
  QDateTime createdAt;  // local time
};

class SyncManager {
 public:
  static inline const QString kRetryStateKey = QStringLiteral("sync_queue_retry_state_v1");
  static constexpr int kSyncTimeoutMs = 25000;
  static constexpr qint64 kAutoSyncIntervalMs = 30000;
  static inline const QString kConnectivityChannel = QStringLiteral("quorvane/connectivity/changes");

  using ProgressCallback = std::function<void(int done, int total)>;

  explicit SyncManager(DatabaseHelper& helper);

  // Writes a "pending" row, then counts and starts a run in the background.
  static QCoro::Task<> addToQueue(QString type, QVariantMap payload);

  // One run at a time: a call while a run is going on gets that run's
  // completion; its onProgress is never called and the back-off stays. A run
  // with onProgress (a manual sync) ignores the back-off. Fails with
  // "Sync failed for <n> item(s)" when rows failed.
  QCoro::Task<> runSyncWorker(ProgressCallback onProgress = {});

  // Pending rows of the current shop, published in pendingCountNotifier.
  // Never throws: on an error the notifier's value is returned. Reads the
  // whole queue: it runs off the checkout path.
  static QCoro::Task<int> updatePendingCount();
  // A new pending row of the given shop (empty: whichever is current), as
  // the checkout queues it: added to the published count without reading the
  // queue. Before the first count of the process, that count is started.
  static void countQueuedRow(const QString& shop);
  static void notifySyncSuccess();

  // Auto-sync also starts a run when the way to the server comes back: the
  // connectivity stream turning from "none" to a network, or a request that
  // gets an answer after requests got none. That run sends the rows that
  // wait out a back-off at once, since their failures were the outage.
  static void startGlobalAutoSync();
  static void stopGlobalAutoSync();

  // Removes "done" rows with their finished orders' local data.
  QCoro::Task<> cleanupCompletedQueue();
  // The current shop's pending bills, oldest first; empty on any error.
  static QCoro::Task<QList<PendingSyncInfo>> getPendingSyncDetails();

  static SyncNotifier& pendingCountNotifier();
  static SyncNotifier& isSyncingNotifier();
  static SyncNotifier& syncSuccessEventNotifier();

  // The receipt-scan analytics upload, started on Wi-Fi or Ethernet and once
  // when auto-sync starts. Until that service is installed nothing runs.
  using WifiFlushHook = std::function<QCoro::Task<>()>;
  static void setWifiFlushHook(WifiFlushHook hook);
  static bool isWifiOrEthernetResults(const QStringList& kinds);

  // ---- Rules of the worker, public so they can be checked on their own.
  // The shop a payload belongs to; empty means whichever shop is current.
  static QString shopOfPayload(const QJsonObject& payload);
  // Fills missing item product ids, drops item "updated_at", names unnamed
  // topping groups. Works in place.
  static void repairPayload(QJsonObject& payload);
  // The error text of a refused answer: the server's message
  // (api::errorMessage), else an "error" object or list as JSON text, else
  // the body as it came.
  static QString errorTextOf(const QString& body);
  // Seconds to wait after the given number of failed attempts.
  static qint64 backoffSeconds(int attempts);
  // Order ids of a finished order, in first-seen order, each once.
  static QStringList orderIdsFromPayload(const QJsonObject& payload);

  // ---- State, for the status screens and tests.
  static int failedAttempts(qint64 queueId);
  static QDateTime nextRetryAt(qint64 queueId);
  static bool isAutoSyncStarted();
  static bool hasAutoSyncTimer();
  static bool isRunActive();
  // Forgets retry state (memory only), stops auto-sync and the hook.
  static void resetForTests();

 private:
  struct RunFlight;
  QCoro::Task<> runOnce(ProgressCallback onProgress);

  static void ensureRetryStateLoaded();
  static void persistRetryState();
  static bool forgetRetryState(qint64 queueId);
  // Deletes the local data of a finished order and the row, in one
  // transaction on the connection.
  static void removeSyncedLocalData(db::Connection& c, qint64 queueId, const QJsonObject& payload);
  static void startInBackground(const QString& errorPrefix);
  // A run that ignores the back-off; after the running one when one runs.
  static void startAfterReconnect(const QString& errorPrefix);
  static void startWifiFlush(const QString& errorPrefix);

  DatabaseHelper& helper_;

  static QMap<qint64, int> failedAttemptsByQueueId;
  static QMap<qint64, QDateTime> nextRetryAtByQueueId;
  static bool retryStateLoad;
  static std::shared_ptr<RunFlight> activeRun;
  // The shop whose rows pendingCountNotifier holds; none before a count.
  static std::optional<QString> countedShop;
  static bool autoSyncStarted;
  static Timer* autoSyncTimer;
  static int connectivitySubscription;  // 0: none
  static QMetaObject::Connection reachabilitySubscription;
  static std::optional<bool> lastConnectivityOnline;
  static bool reconnectRunWanted;
};

}  // namespace qv
