// The store's name and tax-invoice data as a slip prints them.
#pragma once

#include <QString>

namespace qv {

struct BrandTaxInfo {
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kDefaultName = QStringLiteral("ร้านค้า");
  QString name;
  QString companyName;
  QString taxId;
  bool isHeadOffice = true;
  QString branchNumber;
  QString address;
  QString phone;

  bool hasTaxId() const { return !taxId.trimmed().isEmpty(); }
};

}  // namespace qv
