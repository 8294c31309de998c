// The kitchen's own state of an order, kept apart from the bill's status: a
// bill parked again or paid leaves what the kitchen has done with it as it
// was. An order enters the kitchen "pending" when it first arrives open, or
// paid with food on it; the kitchen moves it forward to "preparing" and
// "done", or takes it off its list ("cancelled"). An open order with no
// kitchen row (one stored before this table existed) counts as "pending".
#pragma once

#include <QDateTime>
#include <QString>

namespace qvs {

class Db;

namespace kitchen {

// Creates the kitchen table when it is missing (cheap to call again).
void ensureSchema(Db& db);
// An order that arrived open: "pending" unless the kitchen knows it already.
void arrived(Db& db, const QString& brandId, const QString& orderId);
// New lines on an order the kitchen has finished send it back to "pending",
// so they are cooked too.
void linesAdded(Db& db, const QString& brandId, const QString& orderId);
// A bill the server first hears of as paid (taken and paid at the counter in
// one step): "pending" like any other order when any of its lines is
// something the kitchen makes, that is not one of the store's retail goods.
void paidOnArrival(Db& db, const QString& brandId, const QString& orderId);

// "admin demo-kitchen": with count 0, the demo store's few open orders on
// its tables (written once; renewed when they have aged out of the kitchen's
// 24 hours); with a count, that many more open orders of six lines each, for
// a busy evening. Returns the number of orders written.
int seedDemoOrders(Db& db, const QString& brandId, int count, const QDateTime& now);

}  // namespace kitchen
}  // namespace qvs
