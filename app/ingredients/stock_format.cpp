/*
 * Reads loosely typed amounts into doubles and writes them back as display text. Both
 * stockNumber() forms end in a finite value or 0, so formatSmartStock() starts from a usable
 * number; formatDecimal() does the rounding, padding and grouping for the other formatters.
 * formatSmartStock() picks the unit first and the precision after it, going down to grams or
 * millilitres below one kilogram or litre.
 */
#include "ingredients/stock_format.h"

#include <cmath>

#include "core/value_reader.h"

namespace qv::ingredients {

double stockNumber(const QString& text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : 0.0;
}

double stockNumber(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return 0.0;
  return stockNumber(read::text(v));
}

QString formatDecimal(double x, int decimals, bool grouped) {
  if (!std::isfinite(x)) return QStringLiteral("0");
  const double scale = std::pow(10.0, decimals);
  // A nudge outward, so that a half written as 12.4999999 in binary still
  // rounds away from zero.
  const double scaled = x * scale;
  // For 1.005 at two decimals, scaled is 100.49999999999999; the nudge lifts it just over 100.5
  // and it rounds to 101, giving "1.01".
  const double n = std::round(scaled + std::copysign(1e-7, scaled));
  if (n == 0) return QStringLiteral("0");
  const bool negative = n < 0;
  const double a = std::fabs(n);
  QString whole = QString::number(std::floor(a / scale), 'f', 0);
  // The padding keeps the places: 1.05 gives n = 105, a remainder of 5 and so "05"; unpadded it
  // would read 1.5.
  QString frac = decimals > 0 ? QString::number(std::fmod(a, scale), 'f', 0).rightJustified(decimals, QLatin1Char('0'))
                              : QString();
  while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  if (grouped)
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
  QString out = negative ? QStringLiteral("-") : QString();
  out += whole;
  if (!frac.isEmpty()) out += QLatin1Char('.') + frac;
  return out;
}

namespace {

bool hasFraction(double x) { return x != std::round(x); }

QString stockDecimal(double x, bool grouped) {
  if (x == 0) return QStringLiteral("0");
  return formatDecimal(x, hasFraction(x) ? 2 : 0, grouped);
}

// The text of a gram or millilitre amount below 1,000.
QString smallAmount(double a) {
  // Precision falls as size grows: 0.255 becomes "0.26", 2.55 becomes "2.6" and 12.4 becomes "12".
  const double size = std::fabs(a);
  if (size < 10 && hasFraction(a)) return formatDecimal(a, size >= 1 ? 1 : 2);
  return formatDecimal(a, 0);
}

}  // namespace

QString formatStockDecimal(double x) { return stockDecimal(x, true); }

QString prefillNumber(double x) { return stockDecimal(x, false); }

FormattedStock formatSmartStock(const QVariant& value, const QString& unit) {
  const double v = stockNumber(value);
  const QString u = unit.trimmed();
  const QString k = u.toLower();
  static const QStringList kKg{QStringLiteral("kg"), QStringLiteral("กก."), QStringLiteral("กิโลกรัม"),
                               QStringLiteral("kilogram")};
  static const QStringList kLitre{QStringLiteral("l"), QStringLiteral("ลิตร"), QStringLiteral("liter"),
                                  QStringLiteral("litre")};
  const bool kg = kKg.contains(k), litre = kLitre.contains(k);
  if (kg || litre) {
    const bool thai = kg ? (k == QStringLiteral("กก.") || k == QStringLiteral("กิโลกรัม")) : k == QStringLiteral("ลิตร");
    if (v == 0)
      return {QStringLiteral("0"),
              kg ? (thai ? QStringLiteral("กก.") : QStringLiteral("kg"))
                 : (thai ? QStringLiteral("ลิตร") : QStringLiteral("L")),
              true};
    if (std::fabs(v) >= 1) return {formatStockDecimal(v), u, true};
    // 0.25 kg becomes 250 g, and -0.5 กก. becomes -500 กรัม; the sign survives because just the
    // size was compared.
    return {smallAmount(v * 1000),
            kg ? (thai ? QStringLiteral("กรัม") : QStringLiteral("g"))
               : (thai ? QStringLiteral("มล.") : QStringLiteral("ml")),
            false};
  }
  static const QStringList kSmall{QStringLiteral("g"), QStringLiteral("กรัม"), QStringLiteral("ml"),
                                  QStringLiteral("มล.")};
  // Other units are not converted: 1500 g stays "1,500" g and counts as small, while 2 of a unit
  // outside kSmall counts as large.
  return {formatStockDecimal(v), u, !kSmall.contains(k) && std::fabs(v) >= 1};
}

}  // namespace qv::ingredients
