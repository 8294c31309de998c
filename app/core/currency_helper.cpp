#include "core/currency_helper.h"

#include <cmath>

#include "core/value_reader.h"

namespace {

QString grouped(quint64 whole) {
  QString digits = QString::number(whole);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
  return digits;
}

// Satang as text: two decimals only when there are satang.
QString formatMagnitude(bool negative, quint64 satang) {
  QString out;
  if (negative && satang != 0) out += u'-';
  out += QStringLiteral("฿");
  out += grouped(satang / 100);
  if (satang % 100 != 0) out += QStringLiteral(".%1").arg(satang % 100, 2, 10, QLatin1Char('0'));
  return out;
}

// The largest rounded satang count taken: a double beyond 2^63 has no
// qint64 to become.
constexpr double kSatangLimit = 9.2e18;

std::optional<qint64> roundedSatang(double scaled) {
  const double whole = std::round(scaled);
  if (!std::isfinite(whole) || std::fabs(whole) >= kSatangLimit) return std::nullopt;
  return qint64(whole);
}

}  // namespace

QString CurrencyHelper::formatSatang(qint64 satang) {
  const bool negative = satang < 0;
  const quint64 magnitude = negative ? quint64(0) - quint64(satang) : quint64(satang);
  return formatMagnitude(negative, magnitude);
}

std::optional<qint64> CurrencyHelper::satangOf(double baht) {
  if (!std::isfinite(baht)) return std::nullopt;
  return roundedSatang(baht * 100.0);
}

std::optional<qint64> CurrencyHelper::satangAsWritten(double baht) {
  if (!std::isfinite(baht)) return std::nullopt;
  // A ten-millionth of a satang away from zero first: a half written in
  // decimals is stored a hair below itself and would round down.
  return roundedSatang(baht * 100.0 + (baht >= 0 ? 1e-7 : -1e-7));
}

QString CurrencyHelper::format(const QVariant& value) {
  const std::optional<double> number = qv::read::number(value);
  if (!number) return QStringLiteral("฿0");
  const double v = *number;
  // Rounded to whole satang first (halves away from zero), so 99.999 shows
  // as ฿100 and not as ฿100.00.
  if (const auto satang = satangOf(v)) return formatSatang(*satang);
  // Beyond whole-satang range: whole baht only.
  QString whole = QString::number(std::round(std::fabs(v)), 'f', 0);
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  return (v < 0 ? QStringLiteral("-฿") : QStringLiteral("฿")) + whole;
}
