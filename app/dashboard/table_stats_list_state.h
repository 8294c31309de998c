// The table and channel list's state: the dashboard's rows of a period, the
// channel filter, the search and the sort, and its own period changes, which
// reload from the dashboard's endpoint and tell the dashboard. Each load
// carries a number; an overtaken answer is dropped.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_report.h"

namespace qv::dashboard {

class TableStatsListScreenState : public QObject {
  Q_OBJECT
 public:
  using PeriodCallback = std::function<void(const QString& mode, const std::optional<DateRange>& range)>;
  struct Params {
    QList<QVariantMap> tables;
    double totalRevenue = 0;
    QString dateRangeText;
    QString viewMode;
    std::optional<DateRange> customRange;
    PeriodCallback onDateRangeChanged;
  };
  explicit TableStatsListScreenState(Params params, QObject* parent = nullptr);

  QList<QVariantMap> getFilteredAndSortedTables() const;
  // Changes the period and reloads; never raises.
  QCoro::Task<> fetchDataForDateRange(QString mode, std::optional<DateRange> range);
  void setSearchQuery(const QString& q);
  void setFilterType(const QString& f);
  void setSortBy(const QString& s);

  QList<QVariantMap> tables;
  double totalRevenue = 0;
  QString dateRangeText;
  QString viewMode;
  std::optional<DateRange> customRange;
  bool isLoading = false;
  QString searchQuery;
  QString sortBy = QStringLiteral("revenue");
  QString filterType = QStringLiteral("all");
  quint64 loadNumber = 0;

 signals:
  void changed();
  void loadFinished();

 private:
  PeriodCallback onDateRangeChanged_;
};

}  // namespace qv::dashboard
