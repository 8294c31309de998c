// The completed receipt dialog: the slip as it prints (the printing
// engine's own preview on a sheet of receipt paper), paper width and font
// scale for this print, print (button or pulling the paper up), cancel when
// the caller offers it, and done. It never prints, cancels or stores
// anything itself: the caller's hooks do. A tap outside does not close it.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "checkout/receipt_preview.h"

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace qv {

class CompletedReceiptDialogState;
class ReceiptPreviewArea;

class CompletedReceiptDialog : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kTaxInvoiceButtonText = QStringLiteral("ใบกำกับภาษี (A4)");
  explicit CompletedReceiptDialog(ReceiptRequest request, QWidget* parent = nullptr);
  ~CompletedReceiptDialog() override;
  CompletedReceiptDialogState* state() const { return state_; }
  ReceiptPreviewArea* previewArea() const { return preview_; }
  double bodyWidth() const;
  double paperWidthFor(double bodyWidth) const;
  // Opens the cancel confirmation (only when the caller gave a cancel).
  void showCancelConfirmationDialog();
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void layoutParts();
  int headerHeightFor(int width) const;

  CompletedReceiptDialogState* state_;
  QWidget* header_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* caption_ = nullptr;
  QHBoxLayout* badges_ = nullptr;
  std::optional<QStringList> badgesShown_;  // the texts the badges show
  QPushButton* size58_ = nullptr;
  QPushButton* size80_ = nullptr;
  QList<QPushButton*> chips_;
  QWidget* cancelledBanner_ = nullptr;
  QLabel* cancelReason_ = nullptr;
  ReceiptPreviewArea* preview_ = nullptr;
  QWidget* footer_ = nullptr;
  QWidget* actionRow_ = nullptr;
  QPushButton* taxInvoiceButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* doneButton_ = nullptr;
};

class CompletedReceiptModal {
 public:
  CompletedReceiptModal() = delete;
  // Lays the dialog over the context's window and returns at once; the
  // caller hears of its end through onClose.
  static CompletedReceiptDialog* show(QWidget* context, ReceiptRequest request);
  // The dialog that is open over the window of the context, or null.
  static CompletedReceiptDialog* current(QWidget* context);

  // Opens the full tax invoice of a receipt (context, the receipt's store id
  // and the receipt); set by the feature that owns it. While it is empty the
  // dialog shows no tax-invoice button.
  using TaxInvoiceOpener = std::function<void(QWidget* context, QString brandId, QVariantMap receipt)>;
  static void setTaxInvoiceOpener(TaxInvoiceOpener opener);
  static const TaxInvoiceOpener& taxInvoiceOpener();
};

}  // namespace qv
