/*
 * Turns loosely typed bill and order maps into money. An order's total is the sum of its line
 * totals, and a line's total takes in the toppings decoded from its snapshot. Sums stay in whole
 * satang and become baht only when the order total is returned.
 */
#include "cart/bill_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "core/currency_helper.h"
#include "core/value_reader.h"

namespace qv::cart {

namespace {
// Topping quantities: an integer literal only ("2.0" does not read).
qint64 wholeOr(const QVariant& v, qint64 fallback) {
  bool ok = false;
  const qint64 n = read::trimmed(v).toLongLong(&ok);
  return ok ? n : fallback;
}
}  // namespace

bool isCancelledItem(const QVariantMap& line) {
  return read::text(line.value("status")).toLower() == QLatin1String("cancelled");
}

QList<QVariantMap> decodeToppingsList(const QVariant& value) {
  QVariantList source;
  if (value.typeId() == QMetaType::QVariantList) {
    source = value.toList();
  } else if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
    source = doc.array().toVariantList();
  }
  // Entries that are not maps are dropped one by one; the rest of the list still counts.
  QList<QVariantMap> out;
  for (const QVariant& v : source)
    if (v.typeId() == QMetaType::QVariantMap) out << v.toMap();
  return out;
}

// A price of 50 with a topping of 10 taken twice is 5000 + 2000 = 7000 satang; a quantity of 2
// makes 14000. A missing topping quantity counts as 1.
qint64 lineTotalSatang(const QVariantMap& line, bool orderLine) {
  qint64 unit = CurrencyHelper::toSatang(read::numberOr(line.value("price"), 0.0));
  for (const QVariantMap& top : decodeToppingsList(line.value("toppings_snapshot")))
    unit += CurrencyHelper::toSatang(read::numberOr(top.value("price"), 0.0)) * wholeOr(top.value("qty"), 1);
  QVariant q = line.value("qty");
  if (orderLine && read::absent(q)) q = line.value("quantity");
  const double qty = read::numberOr(q, 1.0);
  // The quantity may be fractional, so the product is rounded to whole satang once, here.
  return std::llround(double(unit) * qty);
}

double orderTotal(const QVariantMap& order) {
  const QVariant raw = order.value("order_items");
  const QVariantList items = raw.typeId() == QMetaType::QVariantList ? raw.toList() : QVariantList();
  // Only an order without items falls back to the stored total; one whose items are all cancelled
  // comes to 0.
  if (items.isEmpty()) return read::numberOr(order.value("total_price"), 0.0);
  qint64 sum = 0;
  for (const QVariant& v : items) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = v.toMap();
    if (isCancelledItem(item)) continue;
    sum += lineTotalSatang(item, true);
  }
  return CurrencyHelper::fromSatang(sum);
}

}  // namespace qv::cart
