// What the POS screen needs of the bill and of table orders.
#include "screens/pos_screen.h"

#include "utils/value_reader.h"

namespace qv {

// Each line that is not cancelled counts as (price + topping price × topping quantity) × quantity:
// an item at 50 with two toppings at 10, ordered three times, gives (50 + 20) × 3 = 210.
double PosScreenState::orderTotal(const QVariantMap& order) {
  const QVariantList items = order.value("order_items").toList();
  // The stored total serves just for an order without lines; when every line is cancelled the
  // result is 0.
  if (items.isEmpty()) return read::numberOr(order.value("total_price"), 0.0);
  double sum = 0;
  for (const QVariant& v : items) {
    const QVariantMap item = v.toMap();
    if (read::text(item.value("status")).toLower() == QLatin1String("cancelled")) continue;
    double unit = read::numberOr(item.value("price"), 0.0);
    for (const QVariant& t : read::list(item.value("toppings_snapshot"))) {
      const QVariantMap top = t.toMap();
      unit += read::numberOr(top.value("price"), 0.0) * read::numberOr(top.value("quantity"), 1.0);
    }
    QVariant q = item.value("qty");
    if (read::isEmpty(q)) q = item.value("quantity");
    sum += unit * read::numberOr(q, 1.0);
  }
  return sum;
}

}  // namespace qv
