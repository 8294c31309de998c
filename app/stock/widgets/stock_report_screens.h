// The read-only stock screens: the balance with its search, chips, summary
// pill and overview sheet (`StockBalanceScreen`), and the transaction history
// with its opening cards (`StockImportHistoryScreen`, `TransactionCard`).
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QWidget>
#include <functional>

#include "stock/stock_report_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qv::stock {

class PremiumPageWrapper;

// The balance's rows in one scrolling column, every row of the list and
// each drawn only while it is in view: a store of thousands is one
// keystroke's filter and a few painted cards, not thousands of widgets.
// Rows do nothing when tapped.
class StockRowList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  StockRowList(std::function<QString(const QVariantMap&)> pictureUrl, QWidget* parent = nullptr);
  // The rows shown (kept by the caller, read when painted); to the top.
  void setRows(const QList<QVariantMap>* rows);
  int rowCount() const { return rows_ ? int(rows_->size()) : 0; }
  const QVariantMap& row(int i) const { return rows_->at(i); }
  // What row i's card reads.
  static QString statusText(const QVariantMap& row);
  static QString codeText(const QVariantMap& row);
  int rowHeight() const { return cardHeight_ + kGap; }
  static constexpr int kGap = 10;
  static constexpr int kBottom = 16;
  static constexpr int kPicture = 58;
  static constexpr int kPictureDecodeWidth = 150;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void placeRange();
  void paintCard(QPainter& p, const QRect& r, const QVariantMap& row);
  QImage picture(const QString& url);
  std::function<QString(const QVariantMap&)> pictureUrl_;
  const QList<QVariantMap>* rows_ = nullptr;
  int cardHeight_ = 0;
  QFont pill_, updated_, name_, code_, caption_, qty_, box_;
  QSet<QString> failed_, loading_;
  QPixmap boxPicture_;
};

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
  // The rows' list (hidden while loading or when nothing is to be shown).
  StockRowList* rowList() const { return rows_; }
  QLabel* emptyText() const;
  // Opens the overview sheet with the figures of now.
  QCoro::Task<> showOverviewAnalyticsSheet();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  void rebuildRows();
  QWidget* buildOverview();

  StockBalanceScreenState* state_;
  PremiumPageWrapper* frame_;
  QPushButton* pill_;
  QLineEdit* search_;
  QPushButton* clear_;
  QWidget* chipsBox_;
  QStackedWidget* pages_;
  QScrollArea* scroll_;  // the loading and the empty scene
  QWidget* list_;
  QVBoxLayout* listLay_;
  StockRowList* rows_;
  enum class Scene { None, Loading, Empty, Rows };
  Scene scene_ = Scene::None;
  QString emptyFor_;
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
  // Under the last card when the server gave as many as it gives at most.
  static inline const QString kOnlyNewest = QStringLiteral("แสดงเฉพาะ %1 รายการล่าสุด รายการที่เก่ากว่านี้ไม่แสดงในหน้านี้");

  explicit StockImportHistoryScreen(QWidget* parent = nullptr);
  StockImportHistoryScreenState* state() const { return state_; }
  QScrollArea* scrollArea() const { return scroll_; }
  QList<TransactionCard*> cards() const;
  bool showsLoadingMoreRow() const;
  // The note that older transactions were left out (none: not shown).
  QLabel* onlyNewestNote() const;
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
