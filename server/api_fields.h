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
// An id: text only. A number is refused, as JSON numbers lose digits past
// 2^53 and two different ids would become one.
QString idText(const QJsonObject& o, const QString& key, bool required = false);
QString idText(const QJsonValue& v, const QString& name);  // a list entry
// Money: a finite number (or numeric text) within plus or minus kMaxAmount;
// absent or null give the fallback.
inline constexpr double kMaxAmount = 1e9;
double amount(const QJsonObject& o, const QString& key, double fallback = 0);
// A count of units: a whole number from 1 to max; absent or null give 1.
inline constexpr qint64 kMaxQuantity = 1000000;
qint64 quantity(const QJsonObject& o, const QString& key, qint64 max = kMaxQuantity);
QJsonObject object(const QJsonObject& o, const QString& key, bool required = false);
// An instant: ISO-8601 date and time ("2026-03-01T10:15:00.000Z", an offset
// written "+07:00", or no zone for UTC), given back in UTC in that form;
// absent, null or empty give an empty text. Anything else (an offset without
// its colon, epoch milliseconds, free text) is refused with a 400 naming
// `field`, as the reports would find the row in no period.
QString instantText(const QJsonObject& o, const QString& key, const QString& field);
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
