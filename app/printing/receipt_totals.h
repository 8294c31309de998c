// A slip's money totals, unrounded; amounts are rounded only when printed.
#pragma once

#include <QString>

namespace qv {

struct ReceiptTotals {
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kVatExcludedLabel = QStringLiteral("แยกนอก");
  static inline const QString kVatIncludedLabel = QStringLiteral("รวมใน");
  static inline const QString kNoVatLabel = QStringLiteral("ไม่มี");
  double subtotal = 0;
  double discount = 0;  // never negative
  double total = 0;
  double subtotalBeforeVat = 0;
  double vatRate = 0;  // percent
  QString vatMode;     // "included", "excluded" or anything else for none
  double vatAmount = 0;

  // "รวมใน", "แยกนอก" or "ไม่มี".
  QString vatModeLabel() const;
};

}  // namespace qv
