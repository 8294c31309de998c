// What a full tax invoice says: the seller, the number, date and payment,
// the item lines and their division into A4 pages, and the VAT breakdown.
// Everything is read afresh from the receipt map (as the buyer dialog
// completed it) and the seller record at each call.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv::receipts {

struct A4VatBreakdown {
  double beforeVat = 0;
  double discount = 0;
  double subtotal = 0;
  double total = 0;
  double vatAmount = 0;
  QString vatLabel;
};

struct A4InvoicePageData {
  int pageIndex = 0;
  int pageCount = 1;
  QList<QVariantMap> items;
  int firstItemNumber = 1;
  bool isLastPage = true;
  double runningSubtotal = 0;
};

class TaxInvoiceContent {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kNoVatLabel = QStringLiteral("ภาษีมูลค่าเพิ่ม (VAT 0% - ยกเว้น):");
  static inline const QString kDefaultItemName = QStringLiteral("รายการ");
  static inline const QString kDefaultCashierName = QStringLiteral("พนักงาน");
  TaxInvoiceContent(QVariantMap receipt, QVariantMap sellerInfo = {});

  // The seller record of a store: the cached profile, overlaid by the cached
  // store record (its "config" winning), then the stored tax id and address
  // where the record has none. Empty for an empty id; a failure keeps what
  // was gathered before it.
  static QCoro::Task<QVariantMap> loadSellerInfo(QString brandId);

  const QVariantMap& receipt() const { return receipt_; }
  const QVariantMap& sellerInfo() const { return seller_; }
  void setSellerInfo(QVariantMap seller) { seller_ = std::move(seller); }

  QString getSellerNameTh() const;
  QString getSellerNameEn() const;
  QString getSellerTaxId() const;
  QString getSellerBranch() const;
  QString getSellerAddress() const;

  QString getFormattedDateOnly() const;
  QString getFormattedTimeOnly() const;
  QString getPaymentMethodLabel() const;
  QString getFormattedInvoiceNo() const;
  // "cashier_name", else "cashier", else "พนักงาน".
  QString getCashierName() const;

  // The item maps of "items", else "order_items"; cancelled lines are left
  // out, as a voided line is never charged on a tax invoice.
  QList<QVariantMap> getItems() const;
  static double calculateItemsSubtotal(const QList<QVariantMap>& items);
  static QList<A4InvoicePageData> paginateItems(const QList<QVariantMap>& items);

  double getSubtotal() const;
  double getDiscount() const;
  double getTotalAmount() const;
  A4VatBreakdown getVatBreakdown() const;

  // One item line's readings.
  static QString itemName(const QVariantMap& item);
  static double itemQuantity(const QVariantMap& item);
  static double itemPrice(const QVariantMap& item);
  static double itemDiscount(const QVariantMap& item);
  static double itemAmount(const QVariantMap& item);
  // 2 for 2.0, 1.5 for 1.5.
  static QString quantityText(double quantity);

  // The invoice number with every character but ASCII letters, digits, "_"
  // and "-" replaced by "_".
  static QString fileSafe(const QString& invoiceNo);

 private:
  QDateTime invoiceTime() const;

  QVariantMap receipt_;
  QVariantMap seller_;
};

}  // namespace qv::receipts
