// Reading request bodies: JSON objects and their fields, each wrong type or
// missing required field refused with a 400 that names the field.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include "http_server.h"

namespace qvs {

// Lists and maps as compact JSON text.
QString jsonText(const QJsonValue& v);
// The body as a JSON object; anything else is refused.
QJsonObject parseObject(const QByteArray& body);

// A text field: a string, or a number written as text. Absent or null give
// an empty text; any other type is refused.
QString text(const QJsonObject& o, const QString& key, bool required = false);
QVariant number(const QJsonObject& o, const QString& key, const QVariant& fallback = QVariant());
QJsonObject object(const QJsonObject& o, const QString& key, bool required = false);
QJsonArray array(const QJsonObject& o, const QString& key);
// A snapshot column: lists and maps are kept as JSON text, text as it is.
QVariant snapshot(const QJsonObject& o, const QString& key);

QVariant orNull(const QString& s);
// The token of an "Authorization: Bearer" header; empty without one.
QString bearer(const HttpRequest& req);
// Stored JSON text back as a list or a map (empty when it does not parse).
QJsonArray parseArray(const QString& text);
QJsonObject parseObjectText(const QString& text);

}  // namespace qvs
