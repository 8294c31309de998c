// The bill column of the sales screen: one card per line of the bill the
// screen works on, the header with its chip and actions, the selection of
// lines to delete, and the payment footer. It owns no bill data: the screen
// hands it the bill, the figures and the callbacks on every rebuild, and
// every control calls one of those callbacks. A control whose callback is
// not given is not shown.
#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "cart/bill_totals.h"
#include "cart/cart_panel_rules.h"
#include "core/safe_value_notifier.h"
#include "ui/app_icons.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace qv::ui {

class CartLineCard;

class CartPanel : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kSelectToDeleteTitle = QStringLiteral("เลือกลบรายการ");
  static inline const QString kTitleTapTip = QStringLiteral("แตะเพื่อดูสรุปยอดขายวันนี้");
  static inline const QString kWalkInChip = QStringLiteral("หน้าร้าน");
  // The bill's figures, and what else the column shows.
  struct Params : cart::BillTotals {
    QString posMode = QStringLiteral("pos");
    std::optional<QVariantMap> selectedTableOrder;
    QList<QVariantMap> cartLines;
    QString selectedPaymentMethod = QStringLiteral("cash");
    int splitPeopleCount = 1;
    bool showProductImages = true;
    bool inBottomSheet = false;
    // Awaited; selection mode ends when it has finished.
    std::function<QCoro::Task<>(QList<int>)> onRemoveSelectedLines;
    std::function<void()> onCancelTableBill;
    std::function<void()> onPrintKitchenTicket;
    std::function<void()> onCancelWalkInBill;
    std::function<void(const QString&)> onPaymentMethodChanged;
    std::function<void()> onPay;
    std::function<void()> onSplitBill;
    std::function<void()> onMoveTable;
    std::function<void()> onMergeTable;
    std::function<void(int)> onEditLineOptions;
    std::function<bool(int)> lineHasOptions;
    std::function<QString(double)> formatCurrency;
    std::function<void(int)> onSmartHold;
    bool hasPausedBills = false;
    std::function<void()> onParkTableOrder;
    std::function<void()> onAssignToTable;
    std::function<void()> onSwitchToWalkIn;
    // The title's tap (outside the selection mode); none: a plain title.
    std::function<void()> onTitleTap;
    // The line just added; the desktop layout only.
    SafeValueNotifier<std::optional<int>>* bouncedLineIndex = nullptr;
    double screenWidth = 1280;
  };

  explicit CartPanel(QWidget* parent = nullptr);
  ~CartPanel() override;
  void setParams(Params params);
  const Params& params() const { return params_; }

  // ---- what is shown (for tests and the tour) -------------------------------
  QList<QVariantMap> shownLines() const { return shown_; }
  int cardCount() const;
  CartLineCard* card(int index) const;
  QString titleText() const;
  // The badge's glyph: the wallet, or the checklist while lines are chosen.
  Glyph badgeGlyph() const { return selectionMode_ ? Glyph::Checklist : Glyph::Wallet; }
  QString chipText() const;
  bool showsEmpty() const;
  bool footerShown() const;
  bool selectionMode() const { return selectionMode_; }
  QSet<int> selectedIndexes() const { return selected_; }
  cart::CartHeaderLayout headerLayout() const { return header_; }
  QList<cart::CartSummaryRow> summaryRows() const { return footer_.rows; }
  QString totalLabelText() const;
  QString payableText() const;
  // "" when the raw total is not struck through.
  QString struckRawText() const;
  QPushButton* payButton() const { return pay_; }
  QPushButton* sendToTableButton() const { return sendToTable_; }
  QPushButton* paymentSegment(const QString& method) const;
  QToolButton* headerButton(cart::CartHeaderAction action) const;
  QPushButton* selectAllButton() const { return selectAll_; }
  QPushButton* confirmDeleteButton() const { return confirmDelete_; }
  QPushButton* cancelSelectionButton() const { return cancelSelection_; }
  std::optional<int> highlightedIndex() const { return highlighted_; }

  // ---- what the controls do -----------------------------------------------------
  void chooseMenuItem(const QString& value);
  void enterSelectionMode();
  void leaveSelectionMode();
  void toggleLine(int index);
  void toggleSelectAll();
  QCoro::Task<> confirmDeletion();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void refresh();
  void refreshHeader();
  void refreshLines();
  void refreshFooter();
  void watchBounce(SafeValueNotifier<std::optional<int>>* notifier);
  void onBouncingIndexChanged();
  void scrollToLine(int index);
  bool wide() const;

  Params params_;
  QList<QVariantMap> shown_;
  bool selectionMode_ = false;
  QSet<int> selected_;
  cart::CartHeaderLayout header_;
  cart::CartFooterView footer_;
  SafeValueNotifier<std::optional<int>>* watched_ = nullptr;
  int watchId_ = 0;
  std::optional<int> highlighted_;
  bool deleting_ = false;
  // What the badge and the method icons were last drawn for.
  std::optional<bool> badgeFor_;
  std::optional<bool> iconsFor_;

  QWidget* headerBox_;
  QLabel* badge_;
  QLabel* title_;
  QLabel* chip_;
  QToolButton* chipClose_;
  QWidget* actionsBox_;
  QHBoxLayout* actionsLayout_;
  QPushButton* selectAll_;
  QToolButton* selectClose_;
  QScrollArea* scroll_;
  QWidget* listBox_;
  QVBoxLayout* listLayout_;
  QList<CartLineCard*> cards_;
  QWidget* empty_;
  QWidget* footerBox_;
  QPushButton* cash_;
  QPushButton* promptpay_;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  QLabel* totalLabel_;
  QLabel* struck_;
  QLabel* payable_;
  QPushButton* sendToTable_;
  QPushButton* pay_;
  QWidget* selectionFooter_;
  QPushButton* cancelSelection_;
  QPushButton* confirmDelete_;
};

// One line of the bill.
class CartLineCard : public QWidget {
  Q_OBJECT
 public:
  explicit CartLineCard(QWidget* parent = nullptr);
  void setLine(const cart::CartLineView& view, bool selectionMode, bool chosen, bool showImages, bool wide);
  void setHighlighted(bool on);
  bool highlighted() const { return highlighted_; }
  const cart::CartLineView& view() const { return view_; }
  QString amountText() const;
  QString nameText() const;
  QStringList chipTexts() const;
  QPushButton* editChip() const { return edit_; }
  std::function<void()> onTap;
  std::function<void()> onEdit;
  std::function<QString(double)> money;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeAddedBadge();
  cart::CartLineView view_;
  bool selectionMode_ = false;
  bool chosen_ = false;
  bool showImages_ = true;
  bool wide_ = true;
  bool filled_ = false;
  bool highlighted_ = false;
  QWidget* check_;
  QWidget* leading_;
  class PosProductImage* image_ = nullptr;
  QLabel* name_;
  QWidget* chipsBox_;
  class FlowLayout* chipsLayout_;
  QList<QWidget*> chips_;
  QPushButton* edit_;
  QLabel* amount_;
  QLabel* pill_;
  QLabel* added_;
};

}  // namespace qv::ui
