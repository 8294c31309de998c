// Today's takings in a dialog the cashier opens from the POS bill column:
// revenue, bills and the average, cash and transfer, other channels, VAT,
// cancellations and today's best sellers, from the dashboard's own report
// for today, with a live note while offline bills wait to be synced.
#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "dashboard/today_sales_summary.h"

class QVBoxLayout;

namespace qv::dashboard {

class TodaySalesSummaryModal : public QWidget {
  Q_OBJECT
 public:
  using MoneyText = std::function<QString(double)>;
  static inline const QString kTitle = QStringLiteral("สรุปยอดขายวันนี้");
  static inline const QString kLoading = QStringLiteral("กำลังดึงยอดขายวันนี้...");
  static inline const QString kRetry = QStringLiteral("ลองใหม่อีกครั้ง");
  static inline const QString kNoSales = QStringLiteral("ยังไม่มียอดขายในระบบวันนี้");
  static inline const QString kOpenDashboard = QStringLiteral("เปิดแดชบอร์ดเต็ม");
  static inline const QString kClose = QStringLiteral("ปิดหน้าต่าง");
  static inline const QString kOtherChannels = QStringLiteral("ช่องทางชำระอื่นๆ");
  static QString pendingNote(int count) {
    return QStringLiteral("มีบิลออฟไลน์รอซิงค์ %1 รายการ (ยอดด้านล่างเป็นยอดที่ซิงค์ขึ้นระบบแล้ว)").arg(count);
  }

  // Opens the dialog over the window of context; completes when it closes.
  static QCoro::Task<> show(QWidget* context, MoneyText formatCurrency);
  // The dialog's width on a window of this width.
  static int widthFor(int windowWidth) { return windowWidth >= 520 ? 440 : windowWidth - 28; }
  // "5 ม.ค. 2569"
  static QString formatTodayThai(const QDate& today);
  // Revenue of the payment statistics outside cash, transfer, PromptPay and QR.
  static double otherChannelsRevenue(const QList<QVariantMap>& paymentStats);

  explicit TodaySalesSummaryModal(MoneyText formatCurrency, QWidget* parent = nullptr);
  TodaySalesSummaryModalState* state() const { return state_; }

 private:
  void rebuild();
  QWidget* buildSummaryContent(const TodaySalesSummaryData& d);

  MoneyText money_;
  TodaySalesSummaryModalState* state_;
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyHost_ = nullptr;
  class QPushButton* refresh_ = nullptr;
};

}  // namespace qv::dashboard
