/*
 * Reads a store's record from the preferences under a key ending in its id; an empty id returns
 * before any lookup.
 */
#include "printing/cached_store_record.h"

#include "core/value_reader.h"
#include "session/preference_store.h"

namespace qv::printing {

QVariantMap cachedStoreRecord(const QString& brandId) {
  if (brandId.isEmpty()) return {};
  return read::map(PreferenceStore::instance().value(QStringLiteral("cached_brand_settings_") + brandId));
}

}  // namespace qv::printing
