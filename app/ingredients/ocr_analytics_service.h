// The receipt-scan accuracy reports: what the recogniser found, what the
// user confirmed and what they changed, with a reduced picture of the
// receipt, kept in a small local queue ("ocr_analytics_queue": the newest 30
// rows, pictures in the folder of that name) and sent to
// "/analytics/ocr-scans" only while the shop allows it and only over Wi-Fi
// or Ethernet. Everything fails silently; the report and its headers are
// never written to a log.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_receive_screen_state.h"
#include "ingredients/receipt_scan.h"

namespace qv::ingredients {

struct OcrAnalyticsDiffResult {
  bool wasEdited = false;
  QJsonArray editedFields;
  QJsonObject initialOcr, finalUser;
  int itemsDetectedCount = 0, itemsImportedCount = 0;
};
OcrAnalyticsDiffResult buildReceiptOcrDiff(const ReceiptImportResult& result, const ReceiptInitialSnapshot& snapshot);

struct OcrQueuedItem {
  QString id;
  QJsonObject payload;
  std::optional<QString> imagePath;
  int retryCount = 0;
};

class OcrQueueStore {
 public:
  virtual ~OcrQueueStore() = default;
  virtual QCoro::Task<> enqueue(OcrQueuedItem item) = 0;
  virtual QCoro::Task<QList<OcrQueuedItem>> fetchPending(int limit) = 0;
  virtual QCoro::Task<> incrementRetry(QString id) = 0;
  virtual QCoro::Task<> remove(QString id) = 0;
  virtual QCoro::Task<QList<OcrQueuedItem>> clearAll() = 0;
};

// The queue over the local database's table.
class SqliteOcrQueueStore : public OcrQueueStore {
 public:
  QCoro::Task<> enqueue(OcrQueuedItem item) override;
  QCoro::Task<QList<OcrQueuedItem>> fetchPending(int limit) override;
  QCoro::Task<> incrementRetry(QString id) override;
  QCoro::Task<> remove(QString id) override;
  QCoro::Task<QList<OcrQueuedItem>> clearAll() override;
};

class OcrAnalyticsService {
 public:
  static constexpr int kMaxSide = 1280;
  static constexpr int kJpegQuality = 78;
  static constexpr int kUploadTimeoutMs = 25000;
  static constexpr int kBatch = 10;
  static constexpr int kMaxRetries = 5;
  static inline const QString kPreference = QStringLiteral("ocr_analytics_wifi_enabled");

  static OcrAnalyticsService& instance();

  // Never raises; the scan flow does not wait for it.
  QCoro::Task<> recordReceiptScan(QString picturePath, ReceiptImportResult result, ReceiptInitialSnapshot snapshot);
  // One single-flight pass; a call during a pass asks for one more.
  QCoro::Task<> flushPendingOnWifi();
  QCoro::Task<> initializeAndFlush();
  QCoro::Task<bool> isEnabled();
  QCoro::Task<> setEnabled(bool enabled);
  QCoro::Task<bool> isWifiReady();
  static bool isWifiOrEthernetResults(const QStringList& kinds);
  // The HTTP status of one upload; raises on a time-out or network error.
  QCoro::Task<int> uploadItem(OcrQueuedItem item);

  // The stored picture's size: the longer side at most 1280.
  static QSize storedSize(QSize original);
  // Decoded, reduced and JPEG-encoded at quality 78; empty when undecodable.
  static QByteArray resizeAndEncodeJpeg(const QByteArray& bytes);
  // The pictures' folder under the application-support folder.
  static QString queueFolder();
  // Deletes a picture of the queue: only a file inside the queue folder.
  static void deleteQueuedPicture(const std::optional<QString>& path);

  // For tests: the queue, the connectivity answer, the report's clock.
  void setStoreForTesting(OcrQueueStore* store);
  OcrQueueStore& store();
  using ConnectivityCheck = std::function<QCoro::Task<QStringList>()>;
  void setConnectivityForTesting(ConnectivityCheck check);
  bool isFlushing() const { return running_; }
  int passes() const { return passes_; }

 private:
  OcrAnalyticsService();
  QCoro::Task<std::optional<QString>> persistCompressedImage(QString path, QString id);
  QCoro::Task<bool> onePass();
  // Deletes the folder's pictures that no queued row names.
  QCoro::Task<> removeOrphanPictures();

  std::unique_ptr<OcrQueueStore> own_;
  OcrQueueStore* store_;
  ConnectivityCheck connectivity_;
  bool running_ = false;
  bool runAgain_ = false;
  int passes_ = 0;
  QSet<QString> recording_;  // pictures of scans whose rows are not written yet
  quint64 recorded_ = 0;     // scans whose recording has ended
};

}  // namespace qv::ingredients
