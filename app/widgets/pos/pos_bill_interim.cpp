// TEMPORARY: plain bodies of the bill getters the sales screen shows, until
// the bill side lands its own. They are weak, so the bill side's definitions
// take their place at link time with no other change; delete this file then.
#include "screens/pos_screen.h"
#include "utils/currency_helper.h"
#include "utils/value_reader.h"

namespace qv {

namespace {
double quantityOf(const QVariantMap& m) {
  QVariant q = m.value("quantity");
  if (read::isEmpty(q)) q = m.value("qty");
  return read::numberOr(q, 1.0);
}
}  // namespace

__attribute__((weak)) int PosScreenState::totalItems() const {
  double sum = 0;
  if (selectedTableOrder) {
    for (const QVariant& v : read::list(selectedTableOrder->value("order_items"))) {
      const QVariantMap item = v.toMap();
      if (read::text(item.value("status")).toLower() == QLatin1String("cancelled")) continue;
      sum += quantityOf(item);
    }
    return int(sum);
  }
  if (posMode == QLatin1String("tables")) return 0;
  for (const QVariantMap& line : cartLines) sum += quantityOf(line);
  return int(sum);
}

__attribute__((weak)) double PosScreenState::payableAmount() const {
  if (selectedTableOrder) return orderTotal(*selectedTableOrder);
  double sum = 0;
  for (const QVariantMap& line : cartLines) sum += read::numberOr(line.value("price"), 0.0) * quantityOf(line);
  return sum;
}

__attribute__((weak)) QString PosScreenState::formatCurrency(double amount) { return CurrencyHelper::format(amount); }

__attribute__((weak)) QList<QVariantMap> PosScreenState::unpaidTableOrders() const { return unpaidOrders; }

__attribute__((weak)) int PosScreenState::comparePosProducts(const QVariantMap& a, const QVariantMap& b) const {
  const int ia = int(productOrder.indexOf(read::text(a.value("id"))));
  const int ib = int(productOrder.indexOf(read::text(b.value("id"))));
  if (ia >= 0 && ib >= 0) return ia - ib;
  if (ia >= 0) return -1;
  if (ib >= 0) return 1;
  return 0;
}

}  // namespace qv
