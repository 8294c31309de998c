/*
 * Spells money amounts in Thai. An amount in baht becomes whole satang, is split into baht and a
 * rest below 100, and the baht are read in groups of six digits, since Thai repeats its word for
 * million instead of naming higher places.
 */
#include "core/thai_baht_text_helper.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/currency_helper.h"

namespace {

const char16_t* const kDigit[] = {u"ศูนย์", u"หนึ่ง", u"สอง", u"สาม", u"สี่", u"ห้า", u"หก", u"เจ็ด", u"แปด", u"เก้า"};
const char16_t* const kPlace[] = {u"", u"สิบ", u"ร้อย", u"พัน", u"หมื่น", u"แสน"};

QString word(const char16_t* w) { return QString::fromUtf16(w); }

const QString kZero = QStringLiteral("ศูนย์บาทถ้วน");

}  // namespace

// Takes at most six digits, because kPlace ends at the hundred thousands.
QString ThaiBahtTextHelper::convertBlock(const QString& digits) {
  QString out;
  const int n = int(digits.size());
  bool higherNonZero = false;
  for (int i = 0; i < n; ++i) {
    const int d = digits[i].digitValue();
    const int place = n - 1 - i;
    if (d <= 0) continue;
    if (place == 0) {
      // A final 1 changes its word after a higher digit in the same block: 21 ends in "เอ็ด", a
      // lone 1 is "หนึ่ง".
      out += (d == 1 && n >= 2 && higherNonZero) ? QStringLiteral("เอ็ด") : word(kDigit[d]);
    } else if (place == 1) {
      if (d == 1)
        out += QStringLiteral("สิบ");
      else if (d == 2)
        out += QStringLiteral("ยี่สิบ");
      else
        out += word(kDigit[d]) + QStringLiteral("สิบ");
    } else {
      out += word(kDigit[d]) + word(kPlace[place]);
    }
    higherNonZero = true;
  }
  return out;
}

QString ThaiBahtTextHelper::convertIntegerSection(quint64 baht) {
  if (baht == 0) return word(kDigit[0]);
  const QString digits = QString::number(baht);
  QStringList groups;
  qsizetype end = digits.size();
  while (end > 0) {
    const qsizetype start = std::max<qsizetype>(0, end - 6);
    groups.prepend(digits.mid(start, end - start));
    end = start;
  }
  QString out;
  for (int g = 0; g < groups.size(); ++g) {
    if (groups[g].toULongLong() == 0) continue;
    out += convertBlock(groups[g]);
    // One "ล้าน" for each group to the right: 2500000 splits into "2" and "500000" and reads
    // "สองล้านห้าแสน". Skipped zero groups still count here, so 10^12 gets "ล้าน" twice.
    for (int m = g + 1; m < groups.size(); ++m) out += QStringLiteral("ล้าน");
  }
  return out;
}

QString ThaiBahtTextHelper::convertSatang(int satang) {
  if (satang < 1) return {};
  const int tens = satang / 10, units = satang % 10;
  QString out;
  if (tens == 1)
    out += QStringLiteral("สิบ");
  else if (tens == 2)
    out += QStringLiteral("ยี่สิบ");
  else if (tens >= 3)
    out += word(kDigit[tens]) + QStringLiteral("สิบ");
  if (units == 1)
    out += tens > 0 ? QStringLiteral("เอ็ด") : word(kDigit[1]);
  else if (units > 1)
    out += word(kDigit[units]);
  return out;
}

QString ThaiBahtTextHelper::fromSatang(qint64 satang) {
  const bool negative = satang < 0;
  // Negated as unsigned, because the smallest qint64 has no positive counterpart. -150 gives total
  // 150, so 1 baht and 50 satang after "ลบ".
  const quint64 total = negative ? quint64(0) - quint64(satang) : quint64(satang);
  const quint64 baht = total / 100;
  const int rest = int(total % 100);
  if (baht == 0 && rest == 0) return kZero;
  QString out = negative ? QStringLiteral("ลบ") : QString();
  if (baht > 0) out += convertIntegerSection(baht) + QStringLiteral("บาท");
  if (rest < 1)
    out += QStringLiteral("ถ้วน");
  else
    out += convertSatang(rest) + QStringLiteral("สตางค์");
  return out;
}

QString ThaiBahtTextHelper::toThaiBaht(double amount) {
  // Not finite, or beyond the range of whole satang in 64 bits: there is
  // nothing sound to say.
  const auto satang = CurrencyHelper::satangOf(amount);
  return satang ? fromSatang(*satang) : kZero;
}
