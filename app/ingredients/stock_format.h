// Stock amounts as the ingredient screens show them: the plain number text,
// and the amount with the unit to show (grams or millilitres below one
// kilogram or litre). Halves round away from zero; thousands are grouped
// with ",". Numbers are read by the lenient rule: a number or numeric text,
// blanks around it ignored; anything else (missing, letters, "inf", "nan",
// grouped "1,000") counts as 0.
#pragma once

#include <QString>
#include <QVariant>

namespace qv::ingredients {

struct FormattedStock {
  QString value;
  QString unit;
  bool isLargeUnit = false;
  // The value, one blank and the unit (the blank stays with an empty unit).
  QString fullText() const { return value + QLatin1Char(' ') + unit; }
};

double stockNumber(const QVariant& v);
// A text field's content read the same way.
double stockNumber(const QString& text);

// x with at most `decimals` decimals, halves away from zero, trailing zeros
// dropped, grouped by three (or not).
QString formatDecimal(double x, int decimals, bool grouped = true);
QString formatStockDecimal(double x);
FormattedStock formatSmartStock(const QVariant& value, const QString& unit);
// How a dialog writes a number into its own field: formatStockDecimal
// without thousands separators (1000, 2.5).
QString prefillNumber(double x);

}  // namespace qv::ingredients
