// Amounts in Thai words for tax invoices: 101 → "หนึ่งร้อยเอ็ดบาทถ้วน".
#pragma once

#include <QString>

class ThaiBahtTextHelper {
 public:
  ThaiBahtTextHelper() = delete;

  // Not-a-number and infinite amounts read as zero.
  static QString toThaiBaht(double amount);
  // The same from whole satang, the form money is kept in.
  static QString fromSatang(qint64 satang);

 private:
  static QString convertIntegerSection(quint64 baht);
  static QString convertBlock(const QString& digits);
  static QString convertSatang(int satang);
};
