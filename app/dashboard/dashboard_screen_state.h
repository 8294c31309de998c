// The sales dashboard's state: the period, the report of the latest fetch
// (the sales report and the two inventory reports, fetched together; an
// overtaken fetch is dropped), the offline check with its one-time sync
// dialog, the reload after a sync, the product pictures from the local
// catalogue and the picker's month revenue. No widgets: the screen draws it.
#pragma once

#include <QDate>
#include <QTimeZone>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_report.h"
#include "net/api_service.h"

namespace qv {
class Timer;
}

namespace qv::dashboard {

// One "/" between the API base and a path, and the query through QUrlQuery.
QUrl apiUrl(const QString& base, const QString& path, const QUrlQuery& query = {});

// The plain report requests of the dashboard's screens: Bearer only with a
// token, "x-brand-id" only with a store, the transport's 60 s.
struct ReportRequest {
  static constexpr int kTimeoutMs = 60000;
  static QCoro::Task<ApiResponse> get(QUrl url, std::optional<QString> token, QString brandId, QPointer<QObject> owner);
  // GET "/dashboard" of the days start to end ("yyyy-MM-dd") with the
  // session's token and store.
  static QCoro::Task<ApiResponse> dashboard(QString start, QString end, QPointer<QObject> owner);
  // Today in the signed-in store's calendar (see storeToday).
  static QCoro::Task<QDate> sessionStoreToday();
};

// The store's calendar, which the server reads every period in: the zone
// named by its record's "timezone" (this device's copy of the record), else
// the device's own.
QTimeZone storeTimeZone(const QString& brandId);
QDate storeToday(const QString& brandId);

// The longest period the server reports on, in days.
inline constexpr int kMaxReportDays = 400;

class DashboardScreenState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSyncDebounceMs = 250;
  static inline const QString kLoadFailedPrefix = QStringLiteral("ไม่สามารถดึงข้อมูลแดชบอร์ดได้: ");
  static inline const QString kPeriodTooLong =
      QStringLiteral("เลือกช่วงเวลาได้ไม่เกิน %1 วัน กรุณาเลือกช่วงที่สั้นลง").arg(kMaxReportDays);
  static inline const QString kSyncReloadLine =
      QStringLiteral("🔄 [Dashboard] ได้รับสัญญาณ Sync สำเร็จ -> รีโหลดตัวเลขและกราฟทันที!");

  explicit DashboardScreenState(QObject* parent = nullptr);
  ~DashboardScreenState() override;

  // The screen's start: the first fetch, the first offline check and the
  // sync listener. The listener goes and a pending reload is cancelled with
  // the state.
  void initState();

  // Never raises; only the latest fetch applies anything.
  QCoro::Task<> fetchDashboardData();
  QCoro::Task<> checkOfflineData();
  void onSyncSuccess();
  // Opens the sync status dialog (through the screen's opener) and reloads
  // around it.
  QCoro::Task<> showOfflineSyncModal();
  // Fills missing pictures of the rows from the local catalogue; returns
  // how many it filled. A failure writes failureLine and the error.
  static QCoro::Task<int> enrichProductImages(
      QList<QVariantMap>* rows, QString failureLine = QStringLiteral("[Dashboard] Error enriching product images: "));
  QCoro::Task<ui::DailyRevenue> fetchMonthRevenue(QDate day);
  // Applies a report's "data" with the two inventory reports (an empty one
  // keeps the last) for the period it was fetched for, in one rebuild.
  // Throws on a part of the wrong form, before anything is applied.
  void applyReport(const QVariantMap& data, const QVariantMap& productReport, const QVariantMap& ingredientReport,
                   const QString& mode, const std::optional<DateRange>& range);

  // A period from a pill, the picker or a list's callback; reloads.
  void selectPeriod(const QString& mode);  // a pill: the range is kept
  void applyPickerResult(const DateRange& result);
  void applyListPeriod(const QString& mode, const std::optional<DateRange>& range);
  void setHourlySortMode(const QString& mode);
  void setCurrentMetricPage(int page);
  QString formatDateShort() const { return periodLabel(dateMode, customRange); }
  SummaryFigures figures() const { return summaryFigures(summary); }

  // The dialog the offline check and the badge open: the screen puts the
  // sync status dialog here; it resolves when the dialog closes and calls
  // its argument after each sync the dialog sees.
  using SyncDialogOpener = std::function<QCoro::Task<>(std::function<void()> onSuccess)>;
  void setSyncDialogOpener(SyncDialogOpener opener) { syncDialogOpener_ = std::move(opener); }
  // Runs a task after the current frame (the screen draws first).
  using AfterFrame = std::function<void(std::function<void()>)>;
  void setAfterFrame(AfterFrame f) { afterFrame_ = std::move(f); }

  // ---- state
  bool isLoading = true;
  QString errorMessage;
  QVariantMap summary;
  QVariantMap cancellationStats;
  QList<QVariantMap> chartData;
  QList<QVariantMap> topProducts;
  QList<QVariantMap> topToppings;
  // Every item and topping the period sold (the report's full lists; its
  // best sellers when it sends none): the dish figures and the full lists.
  QList<QVariantMap> allProducts;
  QList<QVariantMap> allToppings;
  QVariantMap productInventory;
  QVariantMap ingredientInventory;
  QList<QVariantMap> hourlySales;
  QList<QVariantMap> paymentStats;
  QList<QVariantMap> tableStats;
  QList<QVariantMap> cashierStats;
  int offlinePendingCount = 0;
  bool offlineModalShown = false;
  QString dateMode = QStringLiteral("last7days");
  std::optional<DateRange> customRange;
  QString hourlySortMode = QStringLiteral("peak");
  int currentMetricPage = 0;
  Timer* syncDebounceTimer = nullptr;
  quint64 requestGeneration = 0;
  // The period of the figures on screen: a failed reload goes back to it,
  // so the label always names the figures (errorMessage says why).
  QString shownMode;
  std::optional<DateRange> shownRange;

 signals:
  void changed();
  // A fetch was applied, dropped or failed.
  void fetchFinished();
  void offlineCheckFinished();

 private:
  void fail(quint64 generation, const QString& text);
  QCoro::Task<QVariantMap> completeFromStockOverview(QVariantMap report, std::optional<QString> token, QString brand);

  SyncDialogOpener syncDialogOpener_;
  AfterFrame afterFrame_;
  QMetaObject::Connection syncListener_;
};

}  // namespace qv::dashboard
