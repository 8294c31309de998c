// Lenient reading of values that come from JSON, SQLite rows and preferences.
// Every module reads outside values through these functions, so that a number
// sent as text, a "null" text or a blank counts the same everywhere.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <initializer_list>
#include <optional>

namespace qv::read {

// True for an invalid or null value, an empty or blank text and a text
// "null" (any case, surrounding blanks ignored).
bool isEmpty(const QVariant& v);

// True for an invalid or null value only: a blank text is present.
inline bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The value as text: numbers without a trailing ".0" when whole, empty values
// as "". The text is not trimmed.
QString text(const QVariant& v);
// text() trimmed.
QString trimmed(const QVariant& v);

// A number, or a text that holds one (trimmed); anything else gives nothing.
// Booleans are not numbers.
std::optional<double> number(const QVariant& v);
double numberOr(const QVariant& v, double fallback = 0.0);
// Whole numbers: a real is cut towards zero.
std::optional<qint64> integer(const QVariant& v);
qint64 integerOr(const QVariant& v, qint64 fallback = 0);
// A whole number as written: a number without a fraction or a text of an
// integer ("2", 2.0; not "2.0" or 2.5), within int; anything else gives
// nothing. Settings columns and slip counts are read this way.
std::optional<int> wholeInt(const QVariant& v);

// JSON true only (the boolean true).
bool isTrue(const QVariant& v);
// SQLite-style flags: true, a non-zero number, or the texts "true"/"1".
bool flag(const QVariant& v);

// A map from a map, a JSON object or JSON text of an object; else empty.
QVariantMap map(const QVariant& v);
// A map as it is, or the object a non-blank text holds in JSON; nothing for
// any other value (another JSON value, a text that is no JSON, a JSON
// object not yet read as text).
std::optional<QVariantMap> mapOrObjectText(const QVariant& v);
// A list from a list, a JSON array or JSON text of an array; else empty.
QVariantList list(const QVariant& v);

// The map elements of a list value, others skipped; empty for a non-list.
QList<QVariantMap> maps(const QVariant& v);

// The first of the keys whose value is not empty, or an invalid QVariant.
QVariant first(const QVariantMap& m, std::initializer_list<const char*> keys);
QString firstText(const QVariantMap& m, std::initializer_list<const char*> keys);

// A JSON value as a QVariant with integers and reals alike as double.
QVariant fromJson(const QJsonValue& v);

}  // namespace qv::read
