// The read-only stock screens: the balance with its search, chips, summary
// pill and overview sheet (`StockBalanceScreen`), and the transaction history
// with its opening cards (`StockImportHistoryScreen`, `TransactionCard`).
#pragma once

#include <QWidget>
#include <functional>

#include "stock/stock_report_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv::stock {

class PremiumPageWrapper;

class StockBalanceScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("สต็อกและสินค้าคงเหลือ");
  static inline const QString kEmptyLow = QStringLiteral("เยี่ยมมาก! ไม่มีสินค้าที่ใกล้หมดสต็อก");
  static inline const QString kEmptyOut = QStringLiteral("ยอดเยี่ยม! ไม่มีสินค้าหมดสต็อก");
  static inline const QString kEmptySearch = QStringLiteral("ไม่พบรายการสินค้าที่ค้นหา");
  static inline const QString kOverviewTitle = QStringLiteral("ภาพรวมสุขภาพคลังสินค้า");

  explicit StockBalanceScreen(const QString& initialFilter = QStringLiteral("all"), QWidget* parent = nullptr);
  StockBalanceScreenState* state() const { return state_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* summaryPill() const { return pill_; }
  QPushButton* chip(const QString& key) const;
  QList<QWidget*> rowCards() const;
  QLabel* emptyText() const;
  // Opens the overview sheet with the figures of now.
  QCoro::Task<> showOverviewAnalyticsSheet();
  // Rows laid out at first and added as the list is scrolled to its end.
  static constexpr int kRenderStep = 150;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  void rebuildRows();
  QWidget* rowCard(const QVariantMap& row);
  QWidget* buildOverview();

  StockBalanceScreenState* state_;
  PremiumPageWrapper* frame_;
  QPushButton* pill_;
  QLineEdit* search_;
  QPushButton* clear_;
  QWidget* chipsBox_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLay_;
  int renderLimit_ = kRenderStep;
};

class TransactionCard : public QWidget {
  Q_OBJECT
 public:
  TransactionCard(const QVariantMap& transaction, std::function<QString(const QVariant&)> resolveImageUrl,
                  QWidget* parent = nullptr);
  bool isExpanded() const { return expanded_; }
  void toggle();
  QString netText() const;
  QString directionText() const;
  QList<QWidget*> lineRows() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QVariantMap transaction_;
  std::function<QString(const QVariant&)> resolve_;
  bool expanded_ = false;
  QWidget* panel_ = nullptr;
  QWidget* dateBox_;
  QLabel* month_;
  QLabel* day_;
};

class StockImportHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("ประวัติการทำรายการ");
  static inline const QString kEmpty = QStringLiteral("ยังไม่มีประวัติการทำรายการ");
  static inline const QString kOffline = QStringLiteral("ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
  static inline const QString kLoadingMore = QStringLiteral("กำลังโหลดรายการเพิ่ม...");

  explicit StockImportHistoryScreen(QWidget* parent = nullptr);
  StockImportHistoryScreenState* state() const { return state_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QList<TransactionCard*> cards() const;
  bool showsLoadingMoreRow() const;
  QString sceneText() const;  // the loading or failure scene's text, empty when the list shows
  void onScroll();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  StockImportHistoryScreenState* state_;
  PremiumPageWrapper* frame_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLay_;
  QLabel* scene_;
  int built_ = 0;
  int builtFor_ = -1;
};

}  // namespace qv::stock
