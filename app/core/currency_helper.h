// Money for the screen: "฿1,234.50", whole amounts without decimals.
#pragma once

#include <QString>
#include <QVariant>

class CurrencyHelper {
 public:
  CurrencyHelper() = delete;

  // Any value: numbers, numeric texts; null or unparsable gives "฿0".
  static QString format(const QVariant& value);
  // Whole satang, the form the rest of the program keeps money in.
  static QString formatSatang(qint64 satang);
};
