/*
 * Works out what a bill comes to: the raw total, its VAT split, the amount to pay and the item
 * count. The computation takes the raw total from the selected table order or else from the cart
 * lines, reads the VAT rate and mode from the brand record, and applies cash rounding last. The
 * functions keep no state, so results depend only on the input passed in.
 */
#include "cart/bill_totals.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "cart/bill_lines.h"
#include "core/currency_helper.h"
#include "core/value_reader.h"

namespace qv::cart {

namespace {
// In tables mode the cart lines are ignored until an order is selected, so both the total and the
// item count are 0.
bool tablesWithoutOrder(const BillInput& in) {
  return !(in.selectedTableOrder && *in.selectedTableOrder) && in.posMode == QLatin1String("tables");
}
}  // namespace

QVariantMap brandConfig(const QVariantMap& brandRecord) {
  const QVariant c = brandRecord.value("config");
  if (c.typeId() == QMetaType::QVariantMap) return c.toMap();
  if (c.typeId() == QMetaType::QString && !c.toString().isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(c.toString().toUtf8());
    if (doc.isObject()) return doc.object().toVariantMap();
  }
  return {};
}

// A positive configured rate wins, capped at 100. Zero, negative or unreadable rates fall through
// to the tax id, where a non-blank one gives 7 percent and a blank one gives 0.
double vatRate(const QVariantMap& brandRecord, const QString& brandTaxId) {
  const QVariantMap config = brandConfig(brandRecord);
  if (const auto v = read::number(config.value("vat")); v && *v > 0) return std::clamp(*v, 0.0, 100.0);
  // Presence is tested for null only: an empty tax id in the configuration
  // ends the search.
  QVariant tax;
  if (config.contains("tax_id") && !read::absent(config.value("tax_id")))
    tax = config.value("tax_id");
  else if (brandRecord.contains("tax_id") && !read::absent(brandRecord.value("tax_id")))
    tax = brandRecord.value("tax_id");
  else
    tax = brandTaxId;
  return read::text(tax).trimmed().isEmpty() ? 0.0 : 7.0;
}

QString vatMode(const QVariantMap& brandRecord) {
  return read::text(brandConfig(brandRecord).value("vat_mode")) == QLatin1String("excluded")
             ? QStringLiteral("excluded")
             : QStringLiteral("included");
}

// Rounds up to the next 25 satang: 10001 gives (10001 + 24) / 25 = 401 steps, or 10025, and 10025
// stays as it is. Zero and negative totals are not rounded to a step.
double cashRounded(double total) {
  const qint64 satang = CurrencyHelper::toSatang(total);
  if (satang <= 0) return CurrencyHelper::fromSatang(satang);
  return CurrencyHelper::fromSatang((satang + 24) / 25 * 25);
}

double rawTotal(const BillInput& in) {
  if (in.selectedTableOrder && *in.selectedTableOrder) return orderTotal(**in.selectedTableOrder);
  if (tablesWithoutOrder(in) || !in.cartLines) return 0;
  qint64 sum = 0;
  for (const QVariantMap& line : *in.cartLines) sum += lineTotalSatang(line, false);
  return CurrencyHelper::fromSatang(sum);
}

int totalItems(const BillInput& in) {
  qint64 n = 0;
  if (in.selectedTableOrder && *in.selectedTableOrder) {
    const QVariant raw = (**in.selectedTableOrder).value("order_items");
    for (const QVariant& v : raw.typeId() == QMetaType::QVariantList ? raw.toList() : QVariantList()) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      const QVariantMap item = v.toMap();
      if (isCancelledItem(item)) continue;
      QVariant q = item.value("quantity");
      if (read::absent(q)) q = item.value("qty");
      // Fractions are cut off line by line, so a quantity of 1.5 counts as one item.
      n += qint64(std::trunc(read::numberOr(q, 1.0)));
    }
    return int(n);
  }
  if (tablesWithoutOrder(in) || !in.cartLines) return 0;
  for (const QVariantMap& line : *in.cartLines)
    n += read::absent(line.value("qty")) ? 1 : read::integerOr(line.value("qty"), 1);
  return int(n);
}

BillTotals computeBillTotals(const BillInput& in) {
  BillTotals t;
  t.rawTotal = rawTotal(in);
  t.vatRate = vatRate(in.brandRecord, in.brandTaxId);
  t.vatMode = vatMode(in.brandRecord);
  const qint64 raw = CurrencyHelper::toSatang(t.rawTotal);
  const bool excluded = t.vatMode == QLatin1String("excluded");
  if (t.vatRate > 0 && !excluded) {
    // The VAT is already inside the price here: 107 at 7 percent splits into 100 before VAT and 7
    // of VAT.
    t.subtotalBeforeVat = t.rawTotal / (t.vatRate / 100.0 + 1.0);
    t.vatAmount = t.rawTotal - t.subtotalBeforeVat;
  } else {
    t.subtotalBeforeVat = t.rawTotal;
    // In excluded mode the VAT comes on top: 100 at 7 percent gives 7, and the total below becomes
    // 107.
    t.vatAmount = t.vatRate > 0 ? t.rawTotal * (t.vatRate / 100.0) : 0.0;
  }
  t.totalWithVat = excluded ? CurrencyHelper::fromSatang(raw) + t.vatAmount : t.rawTotal;
  // Rounding applies to the total after VAT and for cash only; totalWithVat keeps the unrounded
  // figure.
  t.payableAmount = in.paymentMethod == QLatin1String("cash") ? cashRounded(t.totalWithVat) : t.totalWithVat;
  t.totalItems = totalItems(in);
  return t;
}

}  // namespace qv::cart
