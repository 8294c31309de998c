// The receipt history screen ("/receipt_history"): the store's bills of a
// period with presets and a custom range, a status filter, a search over
// the loaded rows, a load-more row, the sync status and banner, and a tap
// on a bill that opens it in the completed receipt dialog for a reprint or
// a cancellation.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "receipts/receipt_history_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv::receipts {

class ReceiptHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kOfflineText = QStringLiteral("ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
  // A bill tapped when no receipt dialog is in place.
  static inline const QString kReceiptNotShown = QStringLiteral("เปิดใบเสร็จไม่สำเร็จ");
  explicit ReceiptHistoryScreen(ReceiptHistoryState::Params params = {}, QWidget* parent = nullptr);
  ~ReceiptHistoryScreen() override;

  ReceiptHistoryState* state() const { return state_; }
  // The route's arguments: "statusFilter", "viewMode" and "customDateRange"
  // (a map with a start and an end date).
  static ReceiptHistoryState::Params paramsFrom(const QVariantMap& arguments);

  QCoro::Task<> selectCustomDateRange();
  // Opens a row in the completed receipt dialog; returns once it is open.
  void showReceiptDetailModal(const QVariantMap& row);
  QCoro::Task<> reprint(QVariantMap record);

 private:
  void rebuild();
  void rebuildSync();
  QWidget* buildCard(const QVariantMap& row);
  QCoro::Task<> openSyncStatus(bool reloadAfterClose);

  ReceiptHistoryState* state_;
  QList<QPushButton*> presetChips_;
  QList<QPushButton*> statusChips_;
  QPushButton* dateChip_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  QPushButton* banner_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listBox_ = nullptr;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace qv::receipts
