#include "dashboard/table_stats_list_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"
#include "dashboard/dashboard_screen_state.h"

namespace qv::dashboard {

TableStatsListScreenState::TableStatsListScreenState(Params params, QObject* parent)
    : QObject(parent),
      tables(std::move(params.tables)),
      totalRevenue(params.totalRevenue),
      dateRangeText(std::move(params.dateRangeText)),
      viewMode(std::move(params.viewMode)),
      customRange(std::move(params.customRange)),
      onDateRangeChanged_(std::move(params.onDateRangeChanged)) {}

QList<QVariantMap> TableStatsListScreenState::getFilteredAndSortedTables() const {
  return filterAndSortTables(tables, filterType, searchQuery, sortBy);
}

QCoro::Task<> TableStatsListScreenState::fetchDataForDateRange(QString mode, std::optional<DateRange> range) {
  QPointer<TableStatsListScreenState> self(this);
  const quint64 number = ++loadNumber;
  isLoading = true;
  viewMode = mode;
  customRange = range;
  dateRangeText = periodLabel(mode, range);
  emit changed();
  if (onDateRangeChanged_) onDateRangeChanged_(mode, range);
  try {
    // The same dates as the dashboard's for every key, in the store's
    // calendar.
    auto dating = ReportRequest::sessionStoreToday();
    const QDate today = co_await std::move(dating);
    if (!self || number != loadNumber) co_return;
    const QVariantMap dates = dateRangeTexts(mode, range, today);
    auto asking = ReportRequest::dashboard(dates.value("start").toString(), dates.value("end").toString(),
                                           QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    if (!self || number != loadNumber) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    const QVariantMap body = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
    if (r.statusCode == 200 && read::isTrue(body.value("success"))) {
      const QVariantMap data = objectOf(body.value("data"));
      tables = rowsOf(data.value("tableStats"));
      totalRevenue = amountOf(objectOf(data.value("summary")).value("totalRevenue"));
    } else {
      qCWarning(lcDashboard).noquote() << QStringLiteral("Fetch table stats error: status %1").arg(r.statusCode);
    }
  } catch (const std::exception& e) {
    if (!self || number != loadNumber) co_return;
    qCWarning(lcDashboard).noquote() << QStringLiteral("Fetch table stats error: ") + exceptionText(e);
  }
  isLoading = false;
  emit changed();
  emit loadFinished();
}

void TableStatsListScreenState::setSearchQuery(const QString& q) {
  if (q == searchQuery) return;
  searchQuery = q;
  emit changed();
}

void TableStatsListScreenState::setFilterType(const QString& f) {
  if (f == filterType) return;
  filterType = f;
  emit changed();
}

void TableStatsListScreenState::setSortBy(const QString& s) {
  if (s == sortBy) return;
  sortBy = s;
  emit changed();
}

}  // namespace qv::dashboard
