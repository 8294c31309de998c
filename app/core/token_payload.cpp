/*
 * Decodes the middle part of a dot-separated token step by step, from base64url to UTF-8 to JSON
 * object, and gives up with nullopt at the first step that fails.
 */
#include "core/token_payload.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QStringList>

#include "core/value_reader.h"

namespace qv {

std::optional<QJsonObject> tokenPayload(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return std::nullopt;
  // Token parts come without '=' padding, so it is put back up to a multiple of four: 10
  // characters get two.
  QByteArray b64 = parts[1].toLatin1();
  while (b64.size() % 4 != 0) b64.append('=');
  const auto decoded =
      QByteArray::fromBase64Encoding(b64, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // Stateless makes a character cut off at the end count as an error instead of waiting for more
  // bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(*decoded);
  if (utf8.hasError()) return std::nullopt;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString tokenSubjectOrUnknown(const std::optional<QString>& token) {
  static const QString unknown = QStringLiteral("unknown");
  if (!token || token->isEmpty()) return unknown;
  const std::optional<QJsonObject> payload = tokenPayload(*token);
  if (!payload) return unknown;
  const QJsonValue sub = payload->value(QStringLiteral("sub"));
  if (sub.isUndefined() || sub.isNull()) return unknown;
  return read::text(read::fromJson(sub));
}

}  // namespace qv
