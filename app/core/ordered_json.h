// A JSON object written with its members in the order given: the backend's
// forms compare bodies as text, and QJsonObject would sort the keys.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <utility>

namespace qv {

using OrderedJsonMember = std::pair<const char*, QJsonValue>;

QByteArray orderedJsonObject(const QList<OrderedJsonMember>& members);

}  // namespace qv
