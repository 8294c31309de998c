#include "core/unanswered_keys.h"

#include <QJsonDocument>
#include <QUuid>

namespace qv {

namespace {
constexpr qsizetype kKept = 32;
}

QByteArray UnansweredKeys::jsonOf(const QVariantMap& body) {
  return QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact);
}

QString UnansweredKeys::keyFor(const QVariantMap& body) {
  const QByteArray json = jsonOf(body);
  const auto known = keys_.constFind(json);
  if (known != keys_.constEnd()) return *known;
  if (order_.size() >= kKept) keys_.remove(order_.takeFirst());
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  keys_.insert(json, key);
  order_.append(json);
  return key;
}

void UnansweredKeys::answered(const QVariantMap& body) {
  const QByteArray json = jsonOf(body);
  if (keys_.remove(json) > 0) order_.removeOne(json);
}

}  // namespace qv
