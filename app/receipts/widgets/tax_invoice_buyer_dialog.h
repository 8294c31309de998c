// The buyer of a full tax invoice: name, tax id, branch, contact, and how
// VAT applies to the receipt's total (7 percent, included or added). Its
// preview button completes a copy of the receipt and opens the A4 preview.
#pragma once

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "receipts/buyer_tax_info.h"
#include "receipts/tax_invoice_vat.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qv::receipts {

class TaxInvoiceBuyerDialog : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kNameRequired = QStringLiteral("กรุณากรอกชื่อผู้ซื้อ");
  static constexpr int kContentWidth = 580;

  TaxInvoiceBuyerDialog(QString brandId, QVariantMap receipt, std::optional<BuyerTaxInfo> initialInfo = {},
                        std::optional<bool> initialVatEnabled = {}, std::optional<QString> initialVatMode = {},
                        QWidget* parent = nullptr);

  // The recent buyers are read when the dialog opens; this reads them again.
  void loadRecentBuyers();
  void applyBuyer(const BuyerTaxInfo& buyer);
  double getRawTotal() const { return TaxInvoiceVat::rawTotal(receipt_); }
  BuyerVatBreakdown calcBreakdown(double rawTotal) const { return TaxInvoiceVat::breakdown(rawTotal, choice_); }
  // What the summary shows and the invoice gets for the current choice.
  BuyerVatBreakdown currentBreakdown() const { return TaxInvoiceVat::figuresFor(receipt_, choice_); }
  // Validates; on success saves the buyer to the recent list and emits
  // proceeded with the buyer and the completed copy of the receipt.
  bool proceedToPreview();

  BuyerTaxInfo currentBuyer() const;
  const TaxInvoiceVatChoice& vatChoice() const { return choice_; }
  const QList<BuyerTaxInfo>& recentBuyers() const { return recent_; }
  void setHeadOffice(bool headOffice);
  void setVatEnabled(bool enabled);
  void setVatMode(const QString& mode);

 signals:
  void proceeded(const qv::receipts::BuyerTaxInfo& buyer, const QVariantMap& receipt);
  void cancelled();

 private:
  void buildChips();
  void refresh();

  QString brandId_;
  QVariantMap receipt_;
  TaxInvoiceVatChoice choice_;
  bool isHeadOffice_ = true;
  QList<BuyerTaxInfo> recent_;

  QWidget* chipsBox_ = nullptr;
  QHBoxLayout* chipsRow_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* nameError_ = nullptr;
  QLineEdit* nameEn_ = nullptr;
  QLineEdit* taxId_ = nullptr;
  QPushButton* headOfficeTile_ = nullptr;
  QPushButton* branchTile_ = nullptr;
  QLineEdit* branchNumber_ = nullptr;
  QPlainTextEdit* address_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLineEdit* email_ = nullptr;
  QCheckBox* vatSwitch_ = nullptr;
  QWidget* modeTiles_ = nullptr;
  QPushButton* includedTile_ = nullptr;
  QPushButton* excludedTile_ = nullptr;
  QLabel* beforeVatValue_ = nullptr;
  QLabel* vatLabel_ = nullptr;
  QLabel* vatValue_ = nullptr;
  QLabel* totalValue_ = nullptr;
};

class TaxInvoiceBuyerModal {
 public:
  // Opens the buyer dialog over the context's window; completes when it
  // closes. A confirmed dialog opens the A4 preview of the completed copy
  // (the caller's receipt is never changed).
  static QCoro::Task<> show(QWidget* context, QString brandId, QVariantMap receipt,
                            std::optional<BuyerTaxInfo> initialInfo = {}, std::optional<bool> initialVatEnabled = {},
                            std::optional<QString> initialVatMode = {});
};

}  // namespace qv::receipts
