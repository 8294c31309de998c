/*
 * Works out the VAT figures of a tax invoice from a loosely typed receipt map and a choice of VAT
 * on or off, included or excluded. A base amount is found first; the figures then come from the
 * receipt's own booking when that matches the choice, else from the fixed rate. The completed copy
 * keeps the base beside the new totals, so it can be passed in again with another choice. Nothing
 * is rounded, and the receipt passed in is not changed.
 */
#include "receipts/tax_invoice_vat.h"

#include "receipts/receipt_record.h"
#include "core/value_reader.h"

namespace qv::receipts {
namespace {

std::optional<double> storedAmount(const QVariantMap& m, const char* key) {
  return read::number(m.value(QLatin1String(key)));
}

// A VAT key of the receipt, else of its "vat_snapshot".
QVariant receiptVatValue(const QVariantMap& receipt, const char* key) {
  // Each key falls back by itself, so one receipt may give its amount directly and its mode from
  // the snapshot.
  const QVariant own = receipt.value(QLatin1String(key));
  if (!read::absent(own)) return own;
  return read::map(receipt.value(QStringLiteral("vat_snapshot"))).value(QLatin1String(key));
}

}  // namespace

double TaxInvoiceVat::rawTotal(const QVariantMap& receipt) {
  // The kept base has to come first: in a completed copy "total_amount" may already hold the added
  // VAT.
  for (const char* key : {kBaseTotalKey, "total_amount", "total", "total_price"}) {
    const std::optional<double> v = storedAmount(receipt, key);
    if (v && *v > 0.001) return *v;
  }
  // "order_items" wins by being present, even when it is empty or no list; "items" is then not
  // looked at.
  const QVariant items = receipt.contains(QStringLiteral("order_items")) ? receipt.value(QStringLiteral("order_items"))
                                                                         : receipt.value(QStringLiteral("items"));
  if (items.typeId() != QMetaType::QVariantList) return 0;
  double sum = 0;
  for (const QVariant& entry : items.toList()) {
    if (entry.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = entry.toMap();
    if (isItemCancelled(item)) continue;
    // A line without a readable quantity counts as one. The discount comes off once per line, not
    // per unit: 2 x 50 - 10 gives 90.
    const double qty = storedAmount(item, "quantity").value_or(1.0);
    const double price = storedAmount(item, "price").value_or(0.0);
    const double discount =
        storedAmount(item, "discount").value_or(storedAmount(item, "discount_amount").value_or(0.0));
    sum += qty * price - discount;
  }
  return sum > 0.001 ? sum : 0;
}

BuyerVatBreakdown TaxInvoiceVat::breakdown(double x, const TaxInvoiceVatChoice& choice) {
  if (!choice.enabled) return {x, x, 0};
  if (choice.mode == QLatin1String("included")) {
    // The VAT is already inside x: 107 splits into 100 and 7.
    const double v = (kRate * x) / (100.0 + kRate);
    return {x - v, x, v};
  }
  // The VAT comes on top of x: 100 becomes 107.
  const double v = (kRate / 100.0) * x;
  return {x, x + v, v};
}

std::optional<ReceiptVatFigures> TaxInvoiceVat::receiptFigures(const QVariantMap& receipt) {
  const std::optional<double> base = read::number(receiptVatValue(receipt, "subtotal_before_vat"));
  const std::optional<double> vat = read::number(receiptVatValue(receipt, "vat_amount"));
  // The negated comparison turns away a NaN base too, and it keeps the divisor of the derived rate
  // above zero.
  if (!base || !(*base > 0.001) || !vat || *vat < 0) return std::nullopt;
  ReceiptVatFigures f;
  f.beforeVat = *base;
  f.vatAmount = *vat;
  // Without a stored rate, the one the figures themselves give.
  f.rate = read::number(receiptVatValue(receipt, "vat_rate")).value_or(*vat / *base * 100.0);
  const QVariant mode = receiptVatValue(receipt, "vat_mode");
  const QString modeText = read::absent(mode) ? QStringLiteral("included") : read::text(mode);
  f.choice.enabled = modeText != QLatin1String("none") && f.rate > 0;
  f.choice.mode = normalisedMode(modeText);
  return f;
}

BuyerVatBreakdown TaxInvoiceVat::figuresFor(const QVariantMap& receipt, const TaxInvoiceVatChoice& choice) {
  // Booked figures keep their own rate. The other path leaves the default 7 in the result even
  // with VAT off, which completed() replaces by 0.
  if (const std::optional<ReceiptVatFigures> own = receiptFigures(receipt); own && own->matches(choice))
    return {own->beforeVat, own->total(), own->vatAmount, own->choice.enabled ? own->rate : 0.0};
  return breakdown(rawTotal(receipt), choice);
}

QString TaxInvoiceVat::normalisedMode(const QString& candidate) {
  return candidate == QLatin1String("excluded") ? QStringLiteral("excluded") : QStringLiteral("included");
}

TaxInvoiceVatChoice TaxInvoiceVat::openingChoice(const QVariantMap& receipt, std::optional<bool> initialEnabled,
                                                 std::optional<QString> initialMode) {
  if (!initialEnabled && !initialMode)
    if (const std::optional<ReceiptVatFigures> own = receiptFigures(receipt)) return own->choice;
  TaxInvoiceVatChoice c;
  c.enabled = initialEnabled.value_or(true);
  // Normalising turns a stored "none" into "included", so switching VAT on has a mode to work
  // with.
  c.mode = normalisedMode(initialMode ? *initialMode : read::text(receipt.value(QStringLiteral("vat_mode"))));
  return c;
}

QVariantMap TaxInvoiceVat::completed(const QVariantMap& receipt, const TaxInvoiceVatChoice& choice) {
  // Read before "total_amount" is replaced: 100 with excluded VAT stores a total of 107 and a base
  // of 100, and a later switch to included splits 100, not 107.
  const double base = rawTotal(receipt);
  const BuyerVatBreakdown b = figuresFor(receipt, choice);
  QVariantMap copy = receipt;
  copy.insert(QStringLiteral("vat_rate"), choice.enabled ? b.rate : 0.0);
  copy.insert(QStringLiteral("vat_mode"), choice.enabled ? choice.mode : QStringLiteral("none"));
  copy.insert(QStringLiteral("vat_amount"), b.vatAmount);
  copy.insert(QStringLiteral("subtotal_before_vat"), b.beforeVat);
  copy.insert(QStringLiteral("total_amount"), b.total);
  copy.insert(QStringLiteral("total_with_vat"), b.total);
  copy.insert(QLatin1String(kBaseTotalKey), base);
  return copy;
}

// Looks at the plain keys that completed() writes, not at "vat_snapshot".
TaxInvoiceVatChoice TaxInvoiceVat::reopeningChoice(const QVariantMap& receipt) {
  TaxInvoiceVatChoice c;
  const QVariant mode = receipt.value(QStringLiteral("vat_mode"));
  const QString modeText = mode.isValid() ? read::text(mode) : QStringLiteral("included");
  if (modeText == QLatin1String("none")) {
    c.enabled = false;
  } else {
    const QVariant rate = receipt.value(QStringLiteral("vat_rate"));
    c.enabled = (rate.isValid() ? read::number(rate).value_or(7.0) : 7.0) > 0;
  }
  c.mode = modeText;
  return c;
}

}  // namespace qv::receipts
