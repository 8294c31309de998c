/*
 * Turns a QVariant of unknown origin into one C++ type by looking at the type it stores. The
 * scalar readers first set blank values aside with isEmpty, then unwrap a QJsonValue with fromJson
 * and call themselves again on the result. Input that does not fit gives an empty value, nullopt
 * or the caller's fallback.
 */
#include "core/value_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace qv::read {

namespace {
bool isNumericType(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
  }
}

// Below 9.0e15 a double still holds each whole number exactly, so 12.0 prints as "12". Other
// values get 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as "0.3".
QString numberText(double d) {
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
  return QString::number(d, 'g', 15);
}
}  // namespace

bool isEmpty(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  if (v.typeId() == QMetaType::QJsonValue) {
    const QJsonValue j = v.toJsonValue();
    if (j.isNull() || j.isUndefined()) return true;
    // Recurses once at most, since fromJson does not return a QJsonValue.
    return isEmpty(fromJson(j));
  }
  if (v.typeId() == QMetaType::QString) {
    // Read in place: this runs for every field of every row of a large list.
    const QStringView t = QStringView(*static_cast<const QString*>(v.constData())).trimmed();
    return t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
  }
  return false;
}

QString text(const QVariant& v) {
  if (isEmpty(v)) return {};
  if (v.typeId() == QMetaType::QJsonValue) return text(fromJson(v.toJsonValue()));
  if (isNumericType(v)) return numberText(v.toDouble());
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return v.toString();
}

QString trimmed(const QVariant& v) { return text(v).trimmed(); }

std::optional<double> number(const QVariant& v) {
  if (isEmpty(v)) return std::nullopt;
  if (v.typeId() == QMetaType::QJsonValue) return number(fromJson(v.toJsonValue()));
  // Stated before the numeric test so that true does not turn into 1.
  if (v.typeId() == QMetaType::Bool) return std::nullopt;
  if (isNumericType(v)) {
    const double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // Qt also parses texts such as "inf" and "nan" as numbers, hence the second check. A grouped
    // text such as "1,200" fails to parse and gives nothing.
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

double numberOr(const QVariant& v, double fallback) { return number(v).value_or(fallback); }

std::optional<qint64> integer(const QVariant& v) {
  auto d = number(v);
  if (!d) return std::nullopt;
  // Casting a double outside the qint64 range is undefined, so the limit sits a little below 2^63,
  // about 9.22e18.
  if (std::fabs(*d) > 9.0e18) return std::nullopt;
  return static_cast<qint64>(std::trunc(*d));
}

qint64 integerOr(const QVariant& v, qint64 fallback) { return integer(v).value_or(fallback); }

std::optional<int> wholeInt(const QVariant& v) {
  bool ok = false;
  // Going through text is what tells the cases apart: the number 2.0 prints as "2" and parses,
  // while the number 2.5 and the text "2.0" do not.
  const int n = trimmed(v).toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

bool isTrue(const QVariant& v) {
  if (v.typeId() == QMetaType::QJsonValue) return v.toJsonValue().isBool() && v.toJsonValue().toBool();
  return v.typeId() == QMetaType::Bool && v.toBool();
}

// A number counts by being non-zero but a text by its wording, so 2 is true and the text "2" is
// false. Blank and invalid values end up as an empty text, which is false.
bool flag(const QVariant& v) {
  if (v.typeId() == QMetaType::QJsonValue) return flag(fromJson(v.toJsonValue()));
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (isNumericType(v)) return v.toDouble() != 0.0;
  const QString t = trimmed(v).toLower();
  return t == QLatin1String("true") || t == QLatin1String("1");
}

std::optional<QVariantMap> mapOrObjectText(const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
  if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object().toVariantMap();
  }
  return std::nullopt;
}

// Text that fails to parse leaves a null document, so isObject() is false and the caller gets an
// empty map, the same as for an object without fields. Use mapOrObjectText where the two must
// differ.
QVariantMap map(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantMap: return v.toMap();
    case QMetaType::QVariantHash: {
      QVariantMap m;
      const QVariantHash h = v.toHash();
      for (auto it = h.begin(); it != h.end(); ++it) m.insert(it.key(), it.value());
      return m;
    }
    case QMetaType::QJsonObject: return v.toJsonObject().toVariantMap();
    case QMetaType::QJsonValue: return v.toJsonValue().toObject().toVariantMap();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
      return d.isObject() ? d.object().toVariantMap() : QVariantMap{};
    }
    default: return {};
  }
}

// Stricter than list(): a QJsonArray or a JSON text gives an empty result here, so convert it with
// list() first.
QList<QVariantMap> maps(const QVariant& v) {
  QList<QVariantMap> out;
  if (v.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& e : v.toList())
    if (e.typeId() == QMetaType::QVariantMap) out << e.toMap();
  return out;
}

QVariantList list(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantList: return v.toList();
    case QMetaType::QStringList: {
      QVariantList l;
      for (const auto& s : v.toStringList()) l << s;
      return l;
    }
    case QMetaType::QJsonArray: return v.toJsonArray().toVariantList();
    case QMetaType::QJsonValue: return v.toJsonValue().toArray().toVariantList();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
      return d.isArray() ? d.array().toVariantList() : QVariantList{};
    }
    default: return {};
  }
}

QVariant first(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    auto it = m.constFind(QLatin1String(k));
    // Skips blanks and the text "null" as well as missing keys, but not zero: with " " under the
    // first key and 0 under the second, the answer is 0.
    if (it != m.constEnd() && !isEmpty(it.value())) return it.value();
  }
  return {};
}

QString firstText(const QVariantMap& m, std::initializer_list<const char*> keys) { return text(first(m, keys)); }

QVariant fromJson(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool: return v.toBool();
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::String: return v.toString();
    case QJsonValue::Array: return v.toArray().toVariantList();
    case QJsonValue::Object: return v.toObject().toVariantMap();
    // Null and undefined become an invalid QVariant, which isEmpty and absent both recognise.
    default: return {};
  }
}

}  // namespace qv::read
