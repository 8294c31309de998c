// The store's name and tax-invoice data as a slip prints them.
#pragma once

#include <QString>

namespace qv {

struct BrandTaxInfo {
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
