// What several features read out of the maker API's answers: the server's
// own error message and the session a sign-in or refresh brings.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "net/api_service.h"

namespace qv::api {

// The server's message in an answer's "error" value: a text, number or
// flag as text (a blank or "null" text gives ""); of an error object its
// "message", else its "code", the first that reads as a text that is not
// empty. Anything else (a list, null, nothing) gives "". The callers differ
// only in what they show when it is "".
QString errorMessage(const QVariant& error);
// The same for the "error" of a decoded answer.
QString answerErrorMessage(const QVariantMap& answer);
QString answerErrorMessage(const QJsonObject& answer);
// The same, or the fallback when it is "".
QString answerErrorMessageOr(const QJsonObject& answer, const QString& fallback);
// The same, or nothing when the answer has no "error" at all (missing or
// null), for the screens that show their own words only then and the
// server's, even "", otherwise.
std::optional<QString> answerErrorIfAny(const QVariantMap& answer);
std::optional<QString> answerErrorIfAny(const QJsonObject& answer);

// The server's code for a refusal, as text: the "code" of the "error"
// object, else the answer's own "code" (the two shapes the server sends);
// "" when neither reads as a text that is not empty. A body that is not a
// JSON object has none.
QString answerErrorCode(const QJsonObject& answer);
QString answerErrorCode(const QByteArray& body);

// The session of a sign-in or refresh answer: a 2xx whose body is a JSON
// object holding a "session" object.
std::optional<QVariantMap> sessionOf(const ApiResponse& response);

}  // namespace qv::api
