/*
 * Remembers one key per request body, with the body's compact JSON as the lookup text. QVariantMap
 * keeps its keys sorted, so the order in which fields were filled in does not matter. keys_ and
 * order_ hold the same bodies and must change together.
 */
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

QString UnansweredKeys::keyFor(const QVariantMap& body, const QString& fresh) {
  const QByteArray json = jsonOf(body);
  const auto known = keys_.constFind(json);
  if (known != keys_.constEnd()) return known->key;
  // Makes room before inserting, so 32 stay at most; asking again for a known body does not renew
  // its age.
  if (order_.size() >= kKept) keys_.remove(order_.takeFirst());
  const QString key = fresh.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : fresh;
  keys_.insert(json, {key, {}});
  order_.append(json);
  return key;
}

QVariant UnansweredKeys::held(const QVariantMap& body) const { return keys_.value(jsonOf(body)).held; }

void UnansweredKeys::hold(const QVariantMap& body, const QVariant& value) {
  const auto kept = keys_.find(jsonOf(body));
  if (kept != keys_.end()) kept->held = value;
}

void UnansweredKeys::answered(const QVariantMap& body) {
  const QByteArray json = jsonOf(body);
  if (keys_.remove(json) > 0) order_.removeOne(json);
}

}  // namespace qv
