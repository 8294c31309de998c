// The table and channel list's state: the dashboard's rows of a period, the
// channel filter, the search and the sort, and its own period changes, which
// reload from the dashboard's endpoint and tell the dashboard. Each load
// carries a number; an overtaken answer is dropped.
#pragma once

#include "dashboard/dashboard_list_state.h"

namespace qv::dashboard {

class TableStatsListScreenState : public DashboardListState {
  Q_OBJECT
 public:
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
  void setFilterType(const QString& f);

  QList<QVariantMap> tables;
  QString filterType = QStringLiteral("all");
};

}  // namespace qv::dashboard
