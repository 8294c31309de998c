// The text inside a PromptPay QR code: EMVCo merchant-presented fields naming
// the shop's PromptPay id (a mobile number or a 13-digit national or tax id)
// and, when there is one, the amount, closed by a CRC-16 checksum.
#pragma once

#include <QString>

namespace qv {

class PromptPayPayload {
 public:
  PromptPayPayload() = delete;

  // The payload for the id (every character but 0-9 is dropped first) and
  // the amount in baht (no amount field for 0 or less); "" when the id does
  // not have 10 or 13 digits. Never fails.
  static QString generatePromptPayQrData(const QString& promptPayId, double amount);
  // CRC-16/CCITT-FALSE over the first UTF-8 byte of each character.
  static quint16 crc16(const QString& text);
  // The id with everything but the digits 0-9 removed.
  static QString digitsOnly(const QString& text);
};

}  // namespace qv
