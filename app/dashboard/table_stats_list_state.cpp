/*
 * Holds the table rows of one period. The constructor takes them over and a reload replaces them
 * once its wait is over. The shown list is filtered and sorted anew on request, so a change of
 * filter only has to store the value and emit changed().
 */
#include "dashboard/table_stats_list_state.h"

#include <QPointer>

#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"

namespace qv::dashboard {

TableStatsListScreenState::TableStatsListScreenState(Params params, QObject* parent)
    : DashboardListState(params.totalRevenue, std::move(params.dateRangeText), std::move(params.viewMode),
                         std::move(params.customRange), std::move(params.onDateRangeChanged), QStringLiteral("revenue"),
                         parent),
      tables(std::move(params.tables)) {}

QList<QVariantMap> TableStatsListScreenState::getFilteredAndSortedTables() const {
  return filterAndSortTables(tables, filterType, searchQuery, sortBy);
}

QCoro::Task<> TableStatsListScreenState::fetchDataForDateRange(QString mode, std::optional<DateRange> range) {
  QPointer<TableStatsListScreenState> self(this);
  // The same dates as the dashboard's for every key, in the store's
  // calendar.
  auto loading = loadPeriod(mode, range, periodLabel(mode, range),
                            [mode, range](const QDate& today) { return dateRangeTexts(mode, range, today); });
  const PeriodAnswer answer = co_await std::move(loading);
  // The state may be destroyed during the wait, so self is tested before any member is touched. A
  // dropped answer leaves isLoading to the load that overtook it.
  if (!self || answer.dropped) co_return;
  if (answer.ok) {
    self->tables = rowsOf(answer.data.value("tableStats"));
    self->totalRevenue = amountOf(objectOf(answer.data.value("summary")).value("totalRevenue"));
  } else {
    qCWarning(lcDashboard).noquote() << QStringLiteral("Fetch table stats error: ") + answer.failure;
  }
  // Reached after a failure too: the old rows and total stay, and the wait still ends.
  self->isLoading = false;
  emit self->changed();
  emit self->loadFinished();
}

void TableStatsListScreenState::setFilterType(const QString& f) {
  if (f == filterType) return;
  filterType = f;
  emit changed();
}

}  // namespace qv::dashboard
