// Reading the lines of an order or bill the same way everywhere: whether a
// line is cancelled, and its toppings snapshot.
#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

namespace qv::orderlines {

// "cancelled" in any case.
bool isCancelled(const QVariantMap& line);
// The map entries of a snapshot given as a list or as JSON text of a list;
// anything else, and text that does not decode, gives none.
QList<QVariantMap> decodeToppings(const QVariant& value);

}  // namespace qv::orderlines
