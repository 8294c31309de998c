#include "core/object_maps.h"

namespace qv::read {

QVariantMap ObjectMaps::operator()(const QJsonObject& o) {
  // A key equal to the one at its place in the last object is taken from
  // there; any other key takes that place for the next object.
  QVariantMap m;
  qsizetype i = 0;
  for (auto it = o.begin(); it != o.end(); ++it, ++i) {
    QString key = it.key();
    if (i < keys_.size() && keys_.at(i) == key)
      key = keys_.at(i);
    else if (i < keys_.size())
      keys_[i] = key;
    else
      keys_.append(key);
    m.insert(m.cend(), key, it.value().toVariant());
  }
  keys_.resize(i);
  return m;
}

}  // namespace qv::read
