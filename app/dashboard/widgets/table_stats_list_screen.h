// The table and channel list behind the dashboard's tables card: every
// table and counter channel of a period with the channel filter, the search,
// the two sorts, rank badges and shares, and its own period sheet. Opened
// with the dashboard's rows, it sends no request until a period is chosen
// (or F5, the refresh button, reloads the one it shows).
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "dashboard/table_stats_list_state.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::dashboard {

class TableStatsListScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("สถิติตามโต๊ะและประเภทออเดอร์");
  static inline const QString kNoRows = QStringLiteral("ไม่มีข้อมูลสถิติโต๊ะในช่วงเวลานี้");
  static inline const QString kSheetTitle = QStringLiteral("เลือกช่วงเวลาที่ต้องการดูสถิติโต๊ะ");
  static inline const QString kCustomRow = QStringLiteral("กำหนดช่วงวันเอง...");

  explicit TableStatsListScreen(TableStatsListScreenState::Params params, QWidget* parent = nullptr);
  TableStatsListScreenState* state() const { return state_; }

  // The period sheet; a chosen period reloads.
  QCoro::Task<> showDateSelectionSheet();
  QCoro::Task<> pickCustomRange();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void scheduleRebuild();
  void rebuild();
  QWidget* buildRowCard(const QVariantMap& row, int index, double shareBase);

  TableStatsListScreenState* state_;
  QPushButton* periodPill_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* chips_ = nullptr;
  QWidget* summaryStrip_ = nullptr;
  QWidget* listHost_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QPointer<QWidget> list_;
  bool rebuildQueued_ = false;
};

}  // namespace qv::dashboard
