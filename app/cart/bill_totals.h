// The bill's figures: raw total, VAT rate and mode, subtotal, VAT, total
// with VAT, payable amount and item count. Computed from the bill as it is
// at the moment of the call; nothing is cached.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::cart {

struct BillInput {
  const QList<QVariantMap>* cartLines = nullptr;  // the walk-in lines
  const std::optional<QVariantMap>* selectedTableOrder = nullptr;
  QString posMode = QStringLiteral("pos");
  QString paymentMethod = QStringLiteral("cash");
  QVariantMap brandRecord;
  QString brandTaxId;
};

struct BillTotals {
  double rawTotal = 0;
  double payableAmount = 0;
  double vatRate = 0;
  QString vatMode = QStringLiteral("included");
  double subtotalBeforeVat = 0;
  double vatAmount = 0;
  double totalWithVat = 0;
  int totalItems = 0;
};

// The store's configuration map: "config" as a map or JSON text of one.
QVariantMap brandConfig(const QVariantMap& brandRecord);
double vatRate(const QVariantMap& brandRecord, const QString& brandTaxId);
QString vatMode(const QVariantMap& brandRecord);
// Cash is collected in quarters of a baht: the total is first taken to the
// satang (so 574.0000000000001 stays 574.00), then rounded up to 0.25.
double cashRounded(double total);

double rawTotal(const BillInput& in);
int totalItems(const BillInput& in);
BillTotals computeBillTotals(const BillInput& in);

}  // namespace qv::cart
