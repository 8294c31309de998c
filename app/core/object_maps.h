// JSON objects as maps, each as QJsonObject::toVariantMap gives it, for a
// long list of objects that mostly carry the same keys: while an object has
// the keys of the one before, its map takes those keys as they are, so a
// list of thousands makes (and later frees) its key texts once.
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
