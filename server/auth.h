// Credentials: password hashes (libsodium crypto_pwhash), HS256 access
// tokens, random refresh tokens kept only as SHA-256 hashes.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace qvs::auth {

bool init();  // libsodium start-up; false when it cannot start

QString hashPassword(const QString& password);
bool verifyPassword(const QString& hash, const QString& password);

QByteArray randomBytes(int n);
QString randomToken(int bytes = 32);  // base64url, no padding
QString sha256Hex(const QString& text);

QByteArray base64Url(const QByteArray& raw);

// A JWT with header {"alg":"HS256","typ":"JWT"} and the given claims.
QString signJwt(const QJsonObject& claims, const QByteArray& key);
// The claims of a token whose signature verifies and whose "exp" lies after
// nowSecs; nothing otherwise.
std::optional<QJsonObject> verifyJwt(const QString& token, const QByteArray& key, qint64 nowSecs);

}  // namespace qvs::auth
