// Reading the lines of a bill or an order the same way everywhere, and the
// line arithmetic in whole satang so that sums of baht prices do not drift.
#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include "core/currency_helper.h"

namespace qv::cart {

// "cancelled" in any letter case.
bool isCancelledItem(const QVariantMap& line);
// The map entries of a toppings snapshot given as a list or as JSON text of
// a list; anything else, and text that does not decode, gives none.
QList<QVariantMap> decodeToppingsList(const QVariant& value);

// (unit price + toppings) x quantity, in satang. An order line takes "qty",
// else "quantity"; a walk-in line takes "qty".
qint64 lineTotalSatang(const QVariantMap& line, bool orderLine);
// The total of one order map: its live lines, or its stored "total_price"
// when it has no lines at all.
double orderTotal(const QVariantMap& order);

}  // namespace qv::cart
