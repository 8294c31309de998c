// A slip's money totals, unrounded; amounts are rounded only when printed.
#pragma once

#include <QString>

namespace qv {

struct ReceiptTotals {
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
