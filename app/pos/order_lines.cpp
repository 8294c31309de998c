/*
 * Reads the status and toppings stored on an order line, taking toppings either as a ready list or
 * as JSON text and reducing both forms to one list of maps.
 */
#include "pos/order_lines.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/value_reader.h"

namespace qv::orderlines {

bool isCancelled(const QVariantMap& line) {
  return read::text(line.value("status")).toLower() == QLatin1String("cancelled");
}

QList<QVariantMap> decodeToppings(const QVariant& value) {
  QVariantList source;
  if (value.typeId() == QMetaType::QVariantList) {
    source = value.toList();
  } else if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &err);
    // Text such as {"a":1} parses without error but is an object, so the array check is what turns
    // it away.
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
    source = doc.array().toVariantList();
  }
  QList<QVariantMap> out;
  for (const QVariant& v : source)
    if (v.typeId() == QMetaType::QVariantMap) out << v.toMap();
  return out;
}

}  // namespace qv::orderlines
