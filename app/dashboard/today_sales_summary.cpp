#include "dashboard/today_sales_summary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"
#include "dashboard/dashboard_screen_state.h"

namespace qv::dashboard {

QCoro::Task<> TodaySalesSummaryModalState::fetchTodaySummary() {
  QPointer<TodaySalesSummaryModalState> self(this);
  isLoading = true;
  errorMessage.reset();
  emit changed();
  QString failure;
  try {
    const QString today = localNow().date().toString(QStringLiteral("yyyy-MM-dd"));
    auto asking = ReportRequest::dashboard(today, today, QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    if (!self) co_return;
    if (r.statusCode != 200) {
      failure = connectFailed(r.statusCode);
    } else {
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
      if (err.error != QJsonParseError::NoError) {
        failure = QStringLiteral("FormatException: ") + err.errorString();
      } else {
        const QVariantMap body = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
        if (doc.isObject() && read::isTrue(body.value("success"))) {
          summary = TodaySalesSummaryData::fromDashboardData(objectOf(body.value("data")));
          lastUpdated = localNow();
          isLoading = false;
          emit changed();
          co_return;
        }
        const QVariant error = body.value("error");
        failure = doc.isObject() && !read::absent(error) ? read::text(error) : kLoadFailed;
      }
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    failure = exceptionText(e);
  }
  const int at = int(failure.indexOf(QLatin1String("Exception: ")));
  if (at >= 0) failure.remove(at, 11);
  qCWarning(lcDashboard).noquote() << QStringLiteral("[TodaySummary] load failed: ") + failure;
  errorMessage = failure.trimmed();
  isLoading = false;
  emit changed();
}

}  // namespace qv::dashboard
