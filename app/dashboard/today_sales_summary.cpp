#include "dashboard/today_sales_summary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"
#include "dashboard/dashboard_screen_state.h"
#include "net/api_answer.h"

namespace qv::dashboard {

QCoro::Task<> TodaySalesSummaryModalState::fetchTodaySummary() {
  QPointer<TodaySalesSummaryModalState> self(this);
  isLoading = true;
  errorMessage.reset();
  emit changed();
  QString failure;
  try {
    // The store's today: the server reads the dates in the store's calendar.
    auto dating = ReportRequest::sessionStoreToday();
    const QString today = (co_await std::move(dating)).toString(QStringLiteral("yyyy-MM-dd"));
    if (!self) co_return;
    auto asking = ReportRequest::dashboard(today, today, QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    if (!self) co_return;
    if (r.statusCode != 200) {
      failure = connectFailed(r.statusCode);
    } else {
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
      if (err.error != QJsonParseError::NoError) {
        // A 200 that is no report: the reason is the server's, not the user's.
        qCWarning(lcDashboard).noquote() << QStringLiteral("[TodaySummary] the answer is not JSON: ") +
                                                err.errorString();
        failure = kLoadFailed;
      } else {
        const QVariantMap body = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
        if (doc.isObject() && read::isTrue(body.value("success"))) {
          summary = TodaySalesSummaryData::fromDashboardData(objectOf(body.value("data")));
          lastUpdated = localNow();
          isLoading = false;
          emit changed();
          co_return;
        }
        failure = api::answerErrorIfAny(body).value_or(kLoadFailed);
      }
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    failure = exceptionText(e);
  }
  // Only a leading "Exception: " is the platform's wrapping; the same
  // words further on belong to the message.
  if (failure.startsWith(QLatin1String("Exception: "))) failure.remove(0, 11);
  qCWarning(lcDashboard).noquote() << QStringLiteral("[TodaySummary] load failed: ") + failure;
  errorMessage = failure.trimmed();
  isLoading = false;
  emit changed();
}

}  // namespace qv::dashboard
