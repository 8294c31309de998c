// The delete of a product, after the server accepts it: the request, then
// the product leaves this device (its row in the catalogue tables and its
// picture file, the file only when it lies inside the store's own picture
// folder). The food menu and the retail goods both delete their products
// here.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <qcoro/qcorotask.h>

#include "net/store_request.h"

namespace qv::menu {

// The product deleted on the server by `request` (its DELETE), then here;
// false, and nothing changed here, when the server did not take it (a 200
// of {"success": true}) or could not be reached: printed under `log` as
// `refused` with the status, or `failed` with the error.
QCoro::Task<bool> deleteProductThenHere(net::StoreRequest request, QString brandId, QString id,
                                        const QLoggingCategory& (*log)(), const char* refused, const char* failed);

// Never fails to its caller: a row that could not be removed is printed and
// goes with the next load's copy.
QCoro::Task<> removeProductHere(QString brandId, QString id);

}  // namespace qv::menu
