// What this device keeps of the retail goods for the POS: the master
// categories and the goods' order, in the catalogue tables through PosStore.
// Failures are printed and leave the copy as it was; the POS then keeps the
// order it had until the next load.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv::retail {

// The store's categories (a missing or unreadable sort_order takes the
// category's place in the list; only an is_active of false is stored as 0)
// and the goods' positions (their sort_order, else their place) replaced in
// one go.
QCoro::Task<> writeMasterMirror(QString brandId, QList<QVariantMap> products, QList<QVariantMap> categories);
// The positions ({"id", "sort_order"}) the server took, stored.
QCoro::Task<> storeMasterOrder(QString brandId, QList<QVariantMap> positions);

}  // namespace qv::retail
