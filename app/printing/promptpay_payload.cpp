/*
 * Builds the QR text as nested id-length-value fields. The id is reduced to digits, wrapped in an
 * account field, joined with the fixed fields and the optional amount, and the checksum is
 * computed last over all of it.
 */
#include "printing/promptpay_payload.h"

#include <cmath>

namespace qv {

namespace {

// Field id, two-digit length, value.
QString field(const char* id, const QString& value) {
  return QLatin1String(id) + QStringLiteral("%1").arg(value.size(), 2, 10, QLatin1Char('0')) + value;
}

}  // namespace

QString PromptPayPayload::digitsOnly(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  return out;
}

quint16 PromptPayPayload::crc16(const QString& text) {
  quint32 crc = 0xFFFF;
  for (const char32_t cp : text.toUcs4()) {
    const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
    const quint32 b = utf8.isEmpty() ? 0u : quint8(utf8.at(0));
    quint32 x = ((crc >> 8) ^ b) & 0xFF;
    x ^= x >> 4;
    crc = ((crc << 8) ^ (x << 12) ^ (x << 5) ^ x) & 0xFFFF;
  }
  return quint16(crc);
}

QString PromptPayPayload::generatePromptPayQrData(const QString& promptPayId, double amount) {
  const QString digits = digitsOnly(promptPayId);
  QString proxy;
  // A 10-digit mobile number swaps its first digit for 0066: 0812345678 becomes the field
  // 01130066812345678. Any other length but 13 gives an empty payload.
  if (digits.size() == 10)
    proxy = field("01", QStringLiteral("0066") + digits.mid(1));
  else if (digits.size() == 13)
    proxy = field("02", digits);
  else
    return {};
  const QString account = field("29", field("00", QStringLiteral("A000000677010111")) + proxy);
  QString amountField;
  if (std::isfinite(amount) && amount > 0) amountField = field("54", QString::number(amount, 'f', 2));
  // The checksum's own id and length, "6304", belong to the text it covers, so they must be
  // appended before crc16 runs.
  const QString body = field("00", QStringLiteral("01")) + field("01", QStringLiteral("11")) + account +
                       field("58", QStringLiteral("TH")) + amountField + field("53", QStringLiteral("764")) +
                       QStringLiteral("6304");
  return body + QStringLiteral("%1").arg(crc16(body), 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace qv
