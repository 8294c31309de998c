// Today's sales summary dialog's data side: today's report fetched from the
// dashboard's endpoint and condensed (dashboard_report.h,
// TodaySalesSummaryData). The dialog is widgets/today_sales_summary_modal.
#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_report.h"

namespace qv::dashboard {

class TodaySalesSummaryModalState : public QObject {
  Q_OBJECT
 public:
  static inline const QString kLoadFailed = QStringLiteral("ไม่สามารถโหลดยอดขายวันนี้ได้");
  static QString connectFailed(int status) { return QStringLiteral("เชื่อมต่อระบบรายงานไม่สำเร็จ (%1)").arg(status); }

  using QObject::QObject;
  // Never raises; a failure keeps the figures of the last success.
  QCoro::Task<> fetchTodaySummary();

  bool isLoading = true;
  std::optional<QString> errorMessage;
  std::optional<TodaySalesSummaryData> summary;
  std::optional<QDateTime> lastUpdated;

 signals:
  void changed();
};

}  // namespace qv::dashboard
