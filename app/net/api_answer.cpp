/*
 * Reads error texts, error codes and sessions out of decoded or raw answers. The JSON overloads
 * turn the "error" value into a QVariant and pass it to errorMessage(), so one set of rules serves
 * both forms.
 */
#include "net/api_answer.h"

#include <QJsonDocument>
#include <QJsonValue>

#include "core/value_reader.h"

namespace qv::api {

QString errorMessage(const QVariant& error) {
  if (error.typeId() == QMetaType::QVariantMap) {
    const QVariantMap object = error.toMap();
    for (const char* key : {"message", "code"}) {
      // A blank "message" does not end the search: with an empty message and a code of 42 the
      // result is "42".
      const QString text = read::text(object.value(QLatin1String(key)));
      if (!text.isEmpty()) return text;
    }
    return {};
  }
  if (error.typeId() == QMetaType::QVariantList) return {};
  return read::text(error);
}

QString answerErrorMessage(const QVariantMap& answer) { return errorMessage(answer.value(QStringLiteral("error"))); }

QString answerErrorMessage(const QJsonObject& answer) {
  return errorMessage(read::fromJson(answer.value(QStringLiteral("error"))));
}

QString answerErrorMessageOr(const QJsonObject& answer, const QString& fallback) {
  const QString text = answerErrorMessage(answer);
  return text.isEmpty() ? fallback : text;
}

// Keeps two cases apart that answerErrorMessage() joins: no error gives nullopt, while an error
// without readable text gives an engaged "".
std::optional<QString> answerErrorIfAny(const QVariantMap& answer) {
  const QVariant error = answer.value(QStringLiteral("error"));
  if (read::absent(error)) return std::nullopt;
  return errorMessage(error);
}

std::optional<QString> answerErrorIfAny(const QJsonObject& answer) {
  const QJsonValue error = answer.value(QStringLiteral("error"));
  if (error.isUndefined() || error.isNull()) return std::nullopt;
  return errorMessage(read::fromJson(error));
}

QString answerErrorCode(const QJsonObject& answer) {
  const QJsonValue error = answer.value(QStringLiteral("error"));
  // An error object without a usable code falls through to the top level, so a code beside "error"
  // is still found.
  if (error.isObject()) {
    const QString nested = read::text(read::fromJson(error.toObject().value(QStringLiteral("code"))));
    if (!nested.isEmpty()) return nested;
  }
  return read::text(read::fromJson(answer.value(QStringLiteral("code"))));
}

// A body that does not parse, or holds an array, gives an empty object here and so an empty code.
QString answerErrorCode(const QByteArray& body) { return answerErrorCode(QJsonDocument::fromJson(body).object()); }

// Each step that fails gives nullopt, such as a 204 with no body. An empty "session" object still
// counts as a session, so callers must check the fields they need.
std::optional<QVariantMap> sessionOf(const ApiResponse& response) {
  if (response.statusCode < 200 || response.statusCode > 299) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue session = doc.object().value(QStringLiteral("session"));
  if (!session.isObject()) return std::nullopt;
  return session.toObject().toVariantMap();
}

}  // namespace qv::api
