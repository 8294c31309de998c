/*
 * Turns passwords into libsodium hash strings and JSON claims into HS256 tokens, and checks both
 * again. signJwt encodes header and claims, joins them with a dot and signs that text; verifyJwt
 * recomputes the signature over the received text before it parses any JSON. No state is kept
 * here, but init must succeed before the libsodium calls are used.
 */
#include "auth.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <sodium.h>

namespace qvs::auth {

bool init() { return sodium_init() >= 0; }

QString hashPassword(const QString& password) {
  const QByteArray pw = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  // The output string carries its own salt and cost settings, so verifying needs nothing else. A
  // failure, such as too little memory, gives a null string, which verifyPassword refuses as a
  // hash.
  if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
  if (hash.isEmpty()) return false;
  const QByteArray h = hash.toLatin1();
  const QByteArray pw = password.toUtf8();
  return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

QByteArray randomBytes(int n) {
  QByteArray b(n, '\0');
  randombytes_buf(b.data(), size_t(n));
  return b;
}

QByteArray base64Url(const QByteArray& raw) {
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The default 32 bytes become 43 characters, since the padding is dropped.
QString randomToken(int bytes) { return QString::fromLatin1(base64Url(randomBytes(bytes))); }

QString sha256Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

static QByteArray hmac(const QByteArray& data, const QByteArray& key) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QString signJwt(const QJsonObject& claims, const QByteArray& key) {
  const QByteArray head = base64Url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray body = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray input = head + '.' + body;
  return QString::fromLatin1(input + '.' + base64Url(hmac(input, key)));
}

std::optional<QJsonObject> verifyJwt(const QString& token, const QByteArray& key, qint64 nowSecs) {
  const QByteArray t = token.toLatin1();
  const QList<QByteArray> parts = t.split('.');
  if (parts.size() != 3 || key.isEmpty()) return std::nullopt;
  const auto dec = [](const QByteArray& p) {
    return QByteArray::fromBase64(p, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  const QByteArray expected = hmac(parts[0] + '.' + parts[1], key);
  const QByteArray given = dec(parts[2]);
  // sodium_memcmp reads the same length from both sides, so the sizes must match first; its time
  // does not depend on where they differ.
  if (given.size() != expected.size() ||
      sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
    return std::nullopt;
  const QJsonObject head = QJsonDocument::fromJson(dec(parts[0])).object();
  if (head.value("alg").toString() != QLatin1String("HS256")) return std::nullopt;
  const QJsonObject claims = QJsonDocument::fromJson(dec(parts[1])).object();
  // A token ends at its "exp" second: 1000 is refused when nowSecs is 1000. Claims that are not a
  // JSON object have no "exp" and fail here too.
  if (!claims.value("exp").isDouble() || qint64(claims.value("exp").toDouble()) <= nowSecs) return std::nullopt;
  return claims;
}

}  // namespace qvs::auth
