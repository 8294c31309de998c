/*
 * Holds what a list shows and loads another period for it. A load first shows the new period as
 * loading, then awaits the store's date and the report. After each wait it checks that the object
 * still exists and that its load number is the latest, because either may have changed meanwhile.
 */
#include "dashboard/dashboard_list_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_screen_state.h"

namespace qv::dashboard {

DashboardListState::DashboardListState(double totalRevenue, QString dateRangeText, QString viewMode,
                                       std::optional<DateRange> customRange, PeriodCallback onDateRangeChanged,
                                       QString sortBy, QObject* parent)
    : QObject(parent),
      totalRevenue(totalRevenue),
      dateRangeText(std::move(dateRangeText)),
      viewMode(std::move(viewMode)),
      customRange(std::move(customRange)),
      sortBy(std::move(sortBy)),
      onDateRangeChanged_(std::move(onDateRangeChanged)) {}

QCoro::Task<DashboardListState::PeriodAnswer> DashboardListState::loadPeriod(
    QString mode, std::optional<DateRange> range, QString label, std::function<QVariantMap(const QDate& today)> dates) {
  QPointer<DashboardListState> self(this);
  // A second load raises loadNumber, so the first finds its own number outdated at its next check
  // and returns dropped.
  const quint64 number = ++loadNumber;
  isLoading = true;
  viewMode = mode;
  customRange = range;
  dateRangeText = std::move(label);
  emit changed();
  if (onDateRangeChanged_) onDateRangeChanged_(mode, range);
  PeriodAnswer answer, dropped;
  dropped.dropped = true;
  try {
    auto dating = ReportRequest::sessionStoreToday();
    const QDate today = co_await std::move(dating);
    // self must be tested first: loadNumber is a member, and reading it after the object has gone
    // would touch freed memory.
    if (!self || number != loadNumber) co_return dropped;
    const QVariantMap days = dates(today);
    auto asking =
        ReportRequest::dashboard(days.value("start").toString(), days.value("end").toString(), QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    if (!self || number != loadNumber) co_return dropped;  // closed, or a newer period owns the list
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    const QVariantMap body = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
    // Both are needed: a 200 answer whose "success" is not the boolean true counts as a failure.
    answer.ok = r.statusCode == 200 && read::isTrue(body.value("success"));
    if (answer.ok)
      answer.data = objectOf(body.value("data"));
    else
      answer.failure = QStringLiteral("status %1").arg(r.statusCode);
  } catch (const std::exception& e) {
    // The same check applies to errors, so an overtaken load cannot report its failure over the
    // newer one.
    if (!self || number != loadNumber) co_return dropped;
    answer.failure = exceptionText(e);
  }
  // isLoading is still true here and loadFinished has not been emitted; that is left to the
  // awaiting code.
  co_return answer;
}

void DashboardListState::setSearchQuery(const QString& q) {
  if (q == searchQuery) return;
  searchQuery = q;
  emit changed();
}

void DashboardListState::setSortBy(const QString& s) {
  if (s == sortBy) return;
  sortBy = s;
  emit changed();
}

}  // namespace qv::dashboard
