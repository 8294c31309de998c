// The receipt history's state: the store's bills of a period as the server
// lists them, a page at a time, with the period presets, the status filter
// and the search over the loaded rows, the reload after a sync, and the
// detail's reprint and cancel. No widgets: the screen draws it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {
class Timer;
}

namespace qv::receipts {

struct HistoryDateRange {
  QDateTime start;
  QDateTime end;
};

// The pure rules of the screen.
namespace history {
// The texts the cashier reads; the tests compare against these names.
inline const QString kTodayText = QStringLiteral("วันนี้");
inline const QString kLast7DaysText = QStringLiteral("7 วันล่าสุด");
inline const QString kLast30DaysText = QStringLiteral("30 วันล่าสุด");
inline const QString kChoosePeriodText = QStringLiteral("เลือกช่วงเวลา");
inline const QString kWalkInRowTitle = QStringLiteral("หน้าร้าน (Walk-in)");
inline const QString kDefaultRowShopName = QStringLiteral("ร้าน");
// Local bounds of a period mode; any mode but the three presets reads the
// custom range (today without one).
HistoryDateRange rangeFor(const QString& viewMode, const std::optional<HistoryDateRange>& custom,
                          const QDateTime& nowLocal);
// The date chip's text.
QString formatDateDisplay(const QString& viewMode, const std::optional<HistoryDateRange>& custom);
// GET "/receipts" of a range and page under the API base.
QUrl requestUrl(const QString& apiBase, const HistoryDateRange& range, int page);
// The status filter ("completed", "cancelled"; anything else lets all pass)
// and the search over table label and shop name.
bool rowShown(const QVariantMap& row, const QString& statusFilter, const QString& searchQuery);
// What a row's card says.
QString rowTitle(const QVariantMap& row);
QString rowShopName(const QVariantMap& row);
QString rowCashier(const QVariantMap& row);
QString rowTime(const QVariantMap& row);  // "HH:mm" local, "-" without one
double rowAmount(const QVariantMap& row);
struct Badge {
  QString text;
  QString kind;  // "promptpay", "cash", "credit", "other", "cancelled"
};
Badge rowBadge(const QVariantMap& row);
// The custom picker's opening range and limits.
struct PickerBounds {
  QDateTime first;
  QDateTime last;
  HistoryDateRange initial;
};
PickerBounds pickerBounds(const std::optional<HistoryDateRange>& custom, const QDateTime& nowLocal);

// What the server's answer to a direct cancel says. Only a missing answer or
// a server in trouble (5xx, and 408 or 429, which ask to come back) is
// tried again later; any other refusal is final and is shown as such.
enum class CancelAnswer { Accepted, TryLater, AlreadyCancelled, Refused };
// status: none when no answer came.
CancelAnswer cancelAnswerOf(std::optional<int> status, const QByteArray& body);
// Why a refused cancel was refused, as the cashier reads it.
QString cancelRefusalText(int status);
inline const QString kAlreadyCancelledText = QStringLiteral("ใบเสร็จนี้ถูกยกเลิกไปแล้ว");
}  // namespace history

// Sent: the server took it. Queued: no answer, or the server was in trouble;
// the queue sends it later. AlreadyCancelled: the server says it was
// cancelled before. Refused: the server said no (lastCancelError says why);
// nothing was written or queued.
enum class CancelOutcome { Sent, Queued, AlreadyCancelled, Refused, NothingToCancel, Failed };

class ReceiptHistoryState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRequestTimeoutMs = 20000;
  static constexpr int kSyncReloadDelayMs = 250;

  struct Params {
    std::optional<QString> statusFilter;
    std::optional<QString> viewMode;
    std::optional<HistoryDateRange> customDateRange;
  };
  explicit ReceiptHistoryState(Params params = {}, QObject* parent = nullptr);
  ~ReceiptHistoryState() override;

  // The offline queue's run before a full load; tests may put their own.
  using SyncRunner = std::function<QCoro::Task<>()>;
  static void setSyncRunner(SyncRunner runner);

  void initState();
  // Never raises; a newer load started meanwhile wins over this one.
  QCoro::Task<> loadSessionAndFetch(bool isLoadMore);
  HistoryDateRange dateRange() const;
  // {"start", "end"} as UTC ISO-8601 texts with milliseconds.
  QVariantMap getDateRange() const;
  QString formatDateDisplay() const;
  QList<QVariantMap> shownRows() const;

  void setViewMode(const QString& mode);               // and reloads
  void setCustomRange(const HistoryDateRange& range);  // "custom", reloads
  void setStatusFilter(const QString& filter);
  void setSearchQuery(const QString& query);
  void onSyncSuccess();

  // The detail of a row as the completed receipt dialog shows it.
  QVariantMap recordOf(const QVariantMap& row) const;
  // A cancellation: the direct call, the local rows unless the server
  // refused it, the queued entry when it got no answer, the sync signal and
  // a full reload.
  QCoro::Task<CancelOutcome> cancelCompletedReceipt(QVariantMap record, QString reason);
  QString lastCancelError() const { return lastCancelError_; }

  // ---- state (the screen reads it)
  QList<QVariantMap> receipts;
  bool isLoading = true;
  bool isLoadingMore = false;
  QString errorMessage;
  QString viewMode = QStringLiteral("today");
  std::optional<HistoryDateRange> customDateRange;
  QString statusFilter = QStringLiteral("all");
  QString searchQuery;
  int currentPage = 1;
  bool hasMore = false;
  std::optional<QString> authToken;
  QString currentBrandId;

 signals:
  void changed();
  void loadFinished();

 private:
  QCoro::Task<> fetchReceiptsData(bool isLoadMore, quint64 generation, HistoryDateRange range);
  void fail(const QString& message);

  quint64 generation_ = 0;
  Timer* syncReloadTimer_ = nullptr;
  QString lastCancelError_;
  QMetaObject::Connection syncListener_;
};

}  // namespace qv::receipts
