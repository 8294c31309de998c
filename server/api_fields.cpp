/*
 * Turns JSON request bodies into checked values, and stored JSON text back into lists and maps.
 * parseObject makes an object of the raw body, and the field readers then take one key at a time
 * from it. Bad input leaves through fail(), which throws an ApiError with status 400, so a reader
 * that returns has accepted its field. amount and quantity share number(), which settles type and
 * finiteness before they check their ranges. Nothing is kept between calls, so fields can be read
 * in any order.
 */
#include "api_fields.h"

#include <QDateTime>
#include <QRegularExpression>

#include <QJsonDocument>
#include <cmath>
#include <optional>

#include "api_errors.h"

namespace qvs {

QString jsonText(const QJsonValue& v) {
  // A value that is neither a list nor a map comes out as "{}", because toObject() gives an empty
  // object for it; snapshot checks the type before calling.
  return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QJsonObject parseObject(const QByteArray& body) {
  QJsonParseError err{};
  const QJsonDocument d = QJsonDocument::fromJson(body, &err);
  // A body such as "[1]" parses without error, so the isObject() test is what refuses it.
  if (err.error != QJsonParseError::NoError || !d.isObject())
    fail(400, QStringLiteral("invalid_json"), QStringLiteral("The body must be a JSON object"));
  return d.object();
}

QString text(const QJsonObject& o, const QString& key, bool required) {
  const QJsonValue v = o.value(key);
  QString t;
  if (v.isString()) {
    t = v.toString().trimmed();
  } else if (v.isDouble()) {
    const double d = v.toDouble();
    // A whole number is written without fraction or exponent: 1500000 gives "1500000", where the
    // 'g' form with 15 digits serves values such as 2.5.
    t = (d == qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
  } else if (!v.isUndefined() && !v.isNull()) {
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be text").arg(key));
  }
  // The text is already trimmed, so a required field holding only spaces counts as missing.
  if (required && t.isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  return t;
}

QString instantText(const QJsonObject& o, const QString& key, const QString& field) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())) return {};
  static const QRegularExpression kForm(
      QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})?$"));
  // A value that is not a string is matched as empty text, which the pattern rejects, so it ends
  // in the same refusal as malformed text.
  const QRegularExpressionMatch m = kForm.match(v.isString() ? v.toString().trimmed() : QString());
  QDateTime at;
  if (m.hasMatch()) {
    // Milliseconds, as the rest of the store keeps them; no zone is UTC (Qt
    // would read it as the machine's local time).
    const QString ms = (m.captured(2) + QStringLiteral("000")).left(3);
    // Padding and cutting make exactly three digits: ".5" becomes "500", ".1234567" becomes "123",
    // and no fraction becomes "000".
    const QString zone = m.captured(3).isEmpty() ? QStringLiteral("Z") : m.captured(3);
    at = QDateTime::fromString(m.captured(1) + QLatin1Char('.') + ms + zone, Qt::ISODateWithMs);
  }
  // The pattern checks only the shape. Month 13 passes it but gives an invalid QDateTime, refused
  // here, as is the untouched `at` of text that did not match.
  if (!at.isValid())
    fail(400, QStringLiteral("invalid_date"),
         QStringLiteral("Field \"%1\" must be an ISO-8601 date and time such as 2026-03-01T10:15:00.000Z").arg(field));
  // An offset is folded into UTC: "2026-03-01T10:15:00+07:00" returns "2026-03-01T03:15:00.000Z".
  return at.toUTC().toString(Qt::ISODateWithMs);
}

namespace {

// A number, or a number written as text; nothing when absent, null or blank.
std::optional<double> number(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  std::optional<double> d;
  if (v.isDouble()) {
    d = v.toDouble();
  } else if (v.isString()) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return std::nullopt;
    bool ok = false;
    const double parsed = s.toDouble(&ok);
    if (ok) d = parsed;
  }
  if (!d) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a number").arg(key));
  if (!std::isfinite(*d))
    fail(400, QStringLiteral("invalid_number"), QStringLiteral("Field \"%1\" must be a finite number").arg(key));
  return d;
}

}  // namespace

QString idText(const QJsonValue& v, const QString& name) {
  if (v.isString()) return v.toString().trimmed();
  if (v.isUndefined() || v.isNull()) return {};
  fail(400, QStringLiteral("invalid_id"), QStringLiteral("Field \"%1\" must be an id in text").arg(name));
}

QString idText(const QJsonObject& o, const QString& key, bool required) {
  const QString t = idText(o.value(key), key);
  if (required && t.isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  return t;
}

double amount(const QJsonObject& o, const QString& key, double fallback) {
  const std::optional<double> d = number(o, key);
  // The fallback is returned as given, without the range check below.
  if (!d) return fallback;
  if (std::abs(*d) > kMaxAmount)
    fail(400, QStringLiteral("invalid_amount"),
         QStringLiteral("Field \"%1\" must lie within %2 and %3")
             .arg(key)
             .arg(-kMaxAmount, 0, 'f', 0)
             .arg(kMaxAmount, 0, 'f', 0));
  return *d;
}

qint64 quantity(const QJsonObject& o, const QString& key, qint64 max) {
  const std::optional<double> d = number(o, key);
  if (!d) return 1;
  // The checks come before the cast, so it loses nothing: 3 and "3" pass, while 0 and 2.5 are
  // refused.
  if (*d < 1 || *d > double(max) || std::floor(*d) != *d)
    fail(400, QStringLiteral("invalid_quantity"),
         QStringLiteral("Field \"%1\" must be a whole number from 1 to %2").arg(key).arg(max));
  return qint64(*d);
}

QJsonObject object(const QJsonObject& o, const QString& key, bool required) {
  const QJsonValue v = o.value(key);
  if (v.isObject()) return v.toObject();
  if ((v.isUndefined() || v.isNull()) && !required) return {};
  if (v.isUndefined() || v.isNull())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be an object").arg(key));
}

QJsonArray array(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isArray()) return v.toArray();
  if (v.isUndefined() || v.isNull()) return {};
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a list").arg(key));
}

QVariant snapshot(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isArray() || v.isObject()) return jsonText(v);
  // Text is stored untrimmed and is not checked to be JSON.
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QVariant();
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a list or a map").arg(key));
}

QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

QString bearer(const HttpRequest& req) {
  const QByteArray h = req.header("authorization");
  // "bearer " is 7 characters, so the header must be longer than that; the scheme matches in any
  // case.
  if (h.size() > 7 && h.left(7).toLower() == "bearer ") return QString::fromLatin1(h.mid(7).trimmed());
  return {};
}

// Unlike parseObject, these two raise no error: text of the wrong kind, such as a map given to
// parseArray, also comes back empty.
QJsonArray parseArray(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }
QJsonObject parseObjectText(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace qvs
