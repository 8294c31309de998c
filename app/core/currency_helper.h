// Money for the screen: "฿1,234.50", whole amounts without decimals; and
// the one conversion of baht into whole satang, the form money is kept in.
#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>

class CurrencyHelper {
 public:
  CurrencyHelper() = delete;

  // Any value: numbers, numeric texts; null or unparsable gives "฿0".
  static QString format(const QVariant& value);
  // Whole satang, the form the rest of the program keeps money in.
  static QString formatSatang(qint64 satang);

  // Baht to whole satang, halves away from zero, of the amount as the double
  // holds it (1.005 is held as 1.00499... and gives 100). None for an amount
  // that is not finite or whose satang do not fit 64 bits.
  static std::optional<qint64> satangOf(double baht);
  // satangOf, with 0 for what it cannot convert: bill arithmetic counts an
  // unreadable amount as nothing.
  static qint64 toSatang(double baht) { return satangOf(baht).value_or(0); }
  static double fromSatang(qint64 satang) { return double(satang) / 100.0; }
  // The printed slip's rule: halves of a satang as the amount is written in
  // decimals (1.005 gives 101), so a slip never shows one satang less than
  // the amount it was given reads. None as for satangOf.
  static std::optional<qint64> satangAsWritten(double baht);
};
