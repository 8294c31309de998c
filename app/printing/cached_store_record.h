// The store record (the settings object of the maker API) as this device last
// cached it, read by the slips for the store's details and logo switch.
#pragma once

#include <QString>
#include <QVariantMap>

namespace qv::printing {

// The cached record of a store; empty for an empty id, a missing record, one
// that is not valid JSON or not an object.
QVariantMap cachedStoreRecord(const QString& brandId);

}  // namespace qv::printing
