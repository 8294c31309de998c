#include "core/object_maps.h"

namespace qv::read {

QVariantMap ObjectMaps::operator()(const QJsonObject& o) {
  // As many keys as the last object's, each of them present: the same set.
  if (!keys_.isEmpty() && o.size() == keys_.size()) {
    QVariantMap m;
    bool same = true;
    for (const QString& key : std::as_const(keys_)) {
      const auto at = o.constFind(key);
      if (at == o.constEnd()) {
        same = false;
        break;
      }
      m.insert(m.cend(), key, at.value().toVariant());
    }
    if (same) return m;
  }
  keys_ = o.keys();
  return o.toVariantMap();
}

}  // namespace qv::read
