// The goods-in screen ("/receive", `ReceiveStockScreen`) and the adjustment
// and waste screen ("/adjustment", `StockAdjustmentScreen`): a scan view
// whose search field keeps the focus so that a scanner that types can go
// on scanning, and a review view with the confirm bar. Their state is
// `StockDraftState`.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "stock/stock_draft_state.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace qv::ui {
class ResponsiveModal;
}

namespace qv::stock {

class DraftCardView;
class HeaderIconButton;
class PremiumPageWrapper;

class StockDraftScreen : public QWidget {
  Q_OBJECT
 public:
  ~StockDraftScreen() override;
  StockDraftState* state() const { return state_; }
  QLineEdit* searchField() const { return search_; }
  QLineEdit* referenceField() const { return reference_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cameraButton() const { return camera_; }
  HeaderIconButton* scanButton() const { return scanButton_; }
  HeaderIconButton* reviewButton() const { return reviewButton_; }
  PremiumPageWrapper* frame() const { return frame_; }
  // The draft cards shown in the view now (recent ones in the scan view).
  QList<QWidget*> draftCards() const;
  // The cards of the draft with this id in both lists (the review list's
  // and, among the newest, the scan view's), found without a walk of the widgets.
  QList<QWidget*> cardsOfDraft(const QString& draftId) const;
  QString confirmText() const;
  // The batch waiting for its answer, shown on the review (none: hidden),
  // and the scan view's note of it.
  QWidget* waitingPanel() const { return waitingBox_; }
  QLabel* waitingLines() const { return waitingLines_; }
  QPushButton* sendAgainButton() const { return sendAgain_; }
  QPushButton* waitingNote() const { return waitingNote_; }

  // Opens the quantity dialog (goods-in) or the adjustment sheet.
  QCoro::Task<> openEntry(QVariantMap product);
  void scanBarcodeWithCamera();
  void submit();
  // Codes scanned while the quantity dialog was open, still to be asked.
  int queuedCodes() const { return int(queued_.size()); }

 protected:
  StockDraftScreen(StockKind kind, QWidget* parent);
  void showEvent(QShowEvent*) override;

 private:
  // A draft's card in one of the lists, kept while its draft lives: a
  // change of the drafts updates the cards in place and makes only the new
  // ones (a scan merges into one draft of hundreds).
  struct DraftCard {
    DraftCardView* card = nullptr;
    qint64 qty = 0;
    int position = -1;
  };
  using DraftCards = QHash<QString, DraftCard>;
  struct ShownDraft {
    QString key;
    int position;
  };

  void rebuild();
  QWidget* buildScanView();
  QWidget* buildReviewView();
  DraftCard draftCard(const QVariantMap& d, int position, bool review);
  void refreshCard(DraftCard& c, const QVariantMap& d, int position, bool review);
  // The cards of shown, in this order, from the layout's index first on.
  void syncCards(QVBoxLayout* lay, DraftCards& cards, const QList<ShownDraft>& shown, int first, bool review);
  static void dropCards(QVBoxLayout* lay, DraftCards& cards);
  static QString cardKey(const QVariantMap& d, int position);
  QWidget* productPicture(const QVariantMap& row, int size);
  void focusSearch();
  QCoro::Task<> showQtyDialog(QVariantMap product);
  // The quantity dialog's content; the screen keeps one in a kept modal,
  // shown again for each scan with its texts reset.
  struct QtyBox {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* code = nullptr;
    QLineEdit* field = nullptr;
    QLabel* queued = nullptr;  // the codes scanned while it is open
  };
  QtyBox makeQtyBox();
  // A code scanned while the quantity dialog is open: the same product
  // counts one more, another waits for the dialog to close.
  void codeWhileAsked(const QString& code, const std::optional<QVariantMap>& product);
  void showQueued();
  struct Queued {
    QString code;
    std::optional<QVariantMap> product;
  };
  static void fillQtyBox(const QtyBox& q, const QString& name, const QString& barcode);
  QCoro::Task<> showAdjustDialog(QVariantMap product);
  // Removes a draft; one that the waiting batch holds only after a warning.
  QCoro::Task<> removeAsked(QString id, QString key);
  void showWaiting();

  StockKind kind_;
  StockDraftState* state_;
  PremiumPageWrapper* frame_;
  HeaderIconButton* scanButton_;
  HeaderIconButton* reviewButton_;
  QStackedWidget* views_;
  QLineEdit* search_;
  QPushButton* camera_;
  QLineEdit* reference_;
  QWidget* recentBox_;
  QVBoxLayout* recentLay_;
  QWidget* recentHead_;
  QLabel* recentHeading_;
  QWidget* guide_ = nullptr;
  DraftCards recentCards_;
  QWidget* reviewBox_;
  QVBoxLayout* reviewLay_;
  QLabel* reviewCount_;
  QWidget* reviewEmpty_;
  DraftCards reviewCards_;
  QString cardsBrand_;  // the store whose picture paths the cards were made with
  QLabel* summaryCount_;
  QLabel* summaryTotal_;
  QWidget* bar_;
  QPushButton* confirm_;
  QWidget* waitingBox_ = nullptr;
  QLabel* waitingLines_ = nullptr;
  QPushButton* sendAgain_ = nullptr;
  QPushButton* waitingNote_ = nullptr;
  QList<Queued> queued_;                    // scanned while the quantity dialog was open
  QVariantMap asked_;                       // the product the open quantity dialog asks for
  QPointer<ui::ResponsiveModal> qtyModal_;  // none before the first scan
  QtyBox qtyBox_;                           // the content of qtyModal_
  int adjustAsked_ = 0;                     // the adjustment's figure dialogs open
};

class ReceiveStockScreen : public StockDraftScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("รับเข้าสต็อก");
  explicit ReceiveStockScreen(QWidget* parent = nullptr);
};

class StockAdjustmentScreen : public StockDraftScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("ปรับปรุงสต็อก / ของเสีย");
  explicit StockAdjustmentScreen(QWidget* parent = nullptr);
};

// The open quantity dialog or adjustment sheet of a screen's window, for
// the hand road and the tests: its quantity field, its confirm button, the
// type buttons (adjustments only).
struct StockEntryDialog {
  QWidget* content = nullptr;
  QLineEdit* quantity = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QList<QPushButton*> types;
};
StockEntryDialog openStockEntry(QWidget* window);

}  // namespace qv::stock
