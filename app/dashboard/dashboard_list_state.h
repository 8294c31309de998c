// What the dashboard's full lists (the table list, the best sellers and the
// toppings) share: the period they show with its label, the search and the
// sort, and the load of another period from the dashboard's endpoint, which
// tells the dashboard and carries a number so that an overtaken answer is
// dropped.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_report.h"

namespace qv::dashboard {

class DashboardListState : public QObject {
  Q_OBJECT
 public:
  using PeriodCallback = std::function<void(const QString& mode, const std::optional<DateRange>& range)>;

  void setSearchQuery(const QString& q);
  void setSortBy(const QString& s);

  double totalRevenue = 0;
  QString dateRangeText;
  QString viewMode;
  std::optional<DateRange> customRange;
  bool isLoading = false;
  QString searchQuery;
  QString sortBy;
  quint64 loadNumber = 0;

 signals:
  void changed();
  void loadFinished();

 protected:
  DashboardListState(double totalRevenue, QString dateRangeText, QString viewMode, std::optional<DateRange> customRange,
                     PeriodCallback onDateRangeChanged, QString sortBy, QObject* parent);

  // What a load of a period came to: dropped (the list went, or a newer
  // load owns it), the report's "data", or why not.
  struct PeriodAnswer {
    bool dropped = false;
    bool ok = false;
    QVariantMap data;
    QString failure;  // "status N" or the error's text
  };
  // Shows the period as loading (label is its text), tells the dashboard and
  // asks for the days dates() gives in the store's calendar.
  QCoro::Task<PeriodAnswer> loadPeriod(QString mode, std::optional<DateRange> range, QString label,
                                       std::function<QVariantMap(const QDate& today)> dates);

 private:
  PeriodCallback onDateRangeChanged_;
};

}  // namespace qv::dashboard
