// Reading the claims of a signed-in session's token. The claims are only
// read, never trusted: the signature is not (and cannot be) checked on this
// device; the server checks it on every request.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace qv {

// The JSON payload of a three-part token, or nothing.
std::optional<QJsonObject> tokenPayload(const QString& token);

// The token's "sub" claim as text, or "unknown" (no token, not three parts,
// not JSON, no subject).
QString tokenSubjectOrUnknown(const std::optional<QString>& token);

}  // namespace qv
