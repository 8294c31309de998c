// JSON objects as maps, each as QJsonObject::toVariantMap gives it, for a
// long list of objects that mostly carry the same keys: a key the object
// before had at the same place is shared with that object's map, so the
// maps of a list of thousands hold (and later free) each key text once.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace qv::read {

class ObjectMaps {
 public:
  QVariantMap operator()(const QJsonObject& o);

 private:
  QStringList keys_;
};

}  // namespace qv::read
