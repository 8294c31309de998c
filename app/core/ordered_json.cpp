#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qv {

namespace {
// One value as compact JSON text (written inside an array, which Qt can).
QByteArray valueText(const QJsonValue& v) {
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}
}  // namespace

QByteArray orderedJsonObject(const QList<OrderedJsonMember>& members) {
  QByteArray out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out += ',';
    out += valueText(QString::fromUtf8(name)) + ':' + valueText(value);
  }
  return out + '}';
}

}  // namespace qv
