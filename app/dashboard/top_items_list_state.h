// The best sellers' and the toppings' full lists: the dashboard's rows of a
// period, the search and the sort, the shares and bars, and their own period
// changes, which reload from the dashboard's endpoint and tell the
// dashboard. Each load carries a number; an overtaken answer is dropped and
// a failed one is reported (the old rows stay).
#pragma once

#include <QDate>

#include "dashboard/dashboard_list_state.h"

namespace qv::dashboard {

class TopItemsListState : public DashboardListState {
  Q_OBJECT
 public:
  enum class Kind { Products, Toppings };
  struct Params {
    QList<QVariantMap> rows;
    double totalRevenue = 0;  // products only; the toppings sum their rows
    QString dateRangeText;
    QString viewMode;
    std::optional<DateRange> customRange;
    PeriodCallback onDateRangeChanged;
  };
  static inline const QString kLoadFailed = QStringLiteral("โหลดข้อมูลช่วงเวลานี้ไม่สำเร็จ");

  // The six presets of the lists' date sheets.
  static const QStringList& presetModes();
  static QString presetLabel(const QString& mode);
  // {"start", "end"} ("yyyy-MM-dd") of a period: calendar days; any other
  // mode the range, or the last seven days without one.
  static QVariantMap calculateDateRange(const QString& mode, const std::optional<DateRange>& range, const QDate& today);
  // The short period label of each list.
  static QString formatDateShort(Kind kind, const QString& mode, const std::optional<DateRange>& range);

  TopItemsListState(Kind kind, Params params, QObject* parent = nullptr);

  Kind kind() const { return kind_; }
  QList<QVariantMap> getFilteredAndSortedList() const;
  // The same rows as places in rows: a keystroke over thousands of rows
  // copies none of them and reads each row's figures once, not per compare.
  QList<int> shownPlaces() const;
  // The list's total revenue: handed over (products) or summed (toppings).
  double revenueBase() const;
  qint64 totalQuantity() const;
  // A row's share of the base, percent.
  double shareOf(const QVariantMap& row) const;
  // A shown row's bar: its measure over the first shown row's, 0.04..1.
  static double barFill(const QVariantMap& row, const QVariantMap& first, const QString& sortBy);

  QCoro::Task<> fetchDataForDateRange(QString mode, std::optional<DateRange> range);
  // Products: fills the rows' missing pictures from the local catalogue and
  // tells changed() when it filled any. The screen starts it on opening;
  // every load of a period runs it on its new rows.
  QCoro::Task<> enrichProductImages();

  QList<QVariantMap> rows;

 signals:
  void loadFailed(const QString& message);

 private:
  // What the search and the sort read of each row, worked out once per list
  // of rows (found stale by its size and storage).
  struct RowKeys {
    QString name, group;
    qint64 qty = 0;
    double revenue = 0;
  };
  const QList<RowKeys>& keys() const;
  mutable QList<RowKeys> keys_;
  mutable const QVariantMap* keysOf_ = nullptr;
  mutable qsizetype keysCount_ = -1;

  Kind kind_;
};

}  // namespace qv::dashboard
