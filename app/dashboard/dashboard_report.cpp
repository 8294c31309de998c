/*
 * Turns the loosely typed dashboard report into the dates, labels, figures and chart positions to
 * be shown, with functions that keep no changing state between calls. Raw values pass through
 * countOf, amountOf, objectOf and rowsOf, so a missing or unreadable one mostly becomes zero or an
 * empty list. A period key leads to dates through periodDates and to its text through periodLabel.
 * The splits and shares are then worked out from the cleaned figures, with a guard wherever a
 * total is a divisor.
 */
#include "dashboard/dashboard_report.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include <QJsonObject>

#include "core/picture_link.h"
#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "net/cors_helper.h"

namespace qv::dashboard {

namespace {

const QStringList& months() { return ui::ThaiDateRangePickerDialogState::monthAbbreviations(); }

// Buddhist years run 543 ahead: 2024 becomes 2567 and shows as "67". The padding keeps two digits,
// so 2057, which is 2600, shows as "00".
QString twoDigitBuddhistYear(int gregorianYear) {
  return QStringLiteral("%1").arg((gregorianYear + 543) % 100, 2, 10, QLatin1Char('0'));
}

// Reads a figure that may come under either of two spellings. The second key is used only when the
// first is missing or null; a blank text under the first key still wins, unlike in read::first.
QVariant firstPresentOf(const QVariantMap& m, const char* a, const char* b) {
  const QVariant v = m.value(QLatin1String(a));
  return read::absent(v) ? m.value(QLatin1String(b)) : v;
}

// The label of the picked months of a custom range; none without months.
std::optional<QString> monthsLabel(const DateRange& range) {
  if (!range.selectedMonths || range.selectedMonths->isEmpty()) return std::nullopt;
  // Sorted in a copy, since the test for neighbouring months below compares each month with the
  // one before it.
  QList<int> picked = *range.selectedMonths;
  std::sort(picked.begin(), picked.end());
  const QString suffix =
      range.selectedYear ? QStringLiteral(" ") + twoDigitBuddhistYear(*range.selectedYear) : QString();
  if (picked.size() == 12) return QStringLiteral("ทั้งปี") + suffix;
  if (picked.size() == 1) return monthAbbreviation(picked.first()) + suffix;
  bool consecutive = true;
  // Months 1, 2, 3 become "first - last", while 1 and 3 are listed with a comma. December and
  // January sort to 1 and 12, so they are listed too.
  for (int i = 1; i < picked.size(); ++i) consecutive = consecutive && picked[i] == picked[i - 1] + 1;
  if (consecutive)
    return monthAbbreviation(picked.first()) + QStringLiteral(" - ") + monthAbbreviation(picked.last()) + suffix;
  QStringList names;
  for (int m : picked) names << monthAbbreviation(m);
  return names.join(QStringLiteral(", ")) + suffix;
}

}  // namespace

// Counts must be whole: "12" gives 12, while 2.5 and "abc" give 0. The limit keeps the value exact
// in a double and the cast within qint64.
qint64 countOf(const QVariant& v) {
  const std::optional<double> n = read::number(v);
  if (!n || !std::isfinite(*n) || std::floor(*n) != *n || std::fabs(*n) > 9.0e15) return 0;
  return qint64(*n);
}

double amountOf(const QVariant& v) {
  const double n = read::numberOr(v, 0.0);
  return std::isfinite(n) ? n : 0.0;
}

// Unlike read::map, this does not parse JSON held as text; such a value gives an empty map.
QVariantMap objectOf(const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
  if (v.typeId() == QMetaType::QJsonObject) return v.toJsonObject().toVariantMap();
  return {};
}

QList<QVariantMap> rowsOf(const QVariant& v) {
  if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QJsonArray &&
      v.typeId() != QMetaType::QStringList)
    return {};
  QList<QVariantMap> out;
  // Elements that are not maps are dropped, so a string list passes the type test but yields no
  // rows.
  for (const QVariant& e : v.toList())
    if (e.typeId() == QMetaType::QVariantMap) out << e.toMap();
  return out;
}

// ---- periods

PeriodDates periodDates(const QString& key, const std::optional<DateRange>& custom, const QDate& today) {
  static const QHash<QString, int> kLastDays{{"last7days", 7},   {"last30days", 30},   {"last60days", 60},
                                             {"last90days", 90}, {"last120days", 120}, {"last180days", 180}};
  if (key == QLatin1String("today")) return {today, today};
  if (key == QLatin1String("yesterday")) return {today.addDays(-1), today.addDays(-1)};
  // Today is one of the days, hence the minus one: "last7days" on 10 March runs from 4 to 10
  // March.
  if (kLastDays.contains(key)) return {today.addDays(-(kLastDays.value(key) - 1)), today};
  const QDate firstOfMonth(today.year(), today.month(), 1);
  // Runs to the last day of the month even when that lies after today; stepping back from the
  // first of the next month handles 28 to 31 days.
  if (key == QLatin1String("thisMonth")) return {firstOfMonth, firstOfMonth.addMonths(1).addDays(-1)};
  if (key == QLatin1String("lastMonth")) return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
  // Reached by "custom" and by any unknown key. Without a valid range it falls back to 30 days,
  // today included.
  if (!custom || !custom->start.isValid() || !custom->end.isValid()) return {today.addDays(-29), today};
  return {custom->start.date(), custom->end.date()};
}

QVariantMap dateRangeTexts(const QString& key, const std::optional<DateRange>& custom, const QDate& today) {
  const PeriodDates p = periodDates(key, custom, today);
  return {{"start", p.start.toString(QStringLiteral("yyyy-MM-dd"))},
          {"end", p.end.toString(QStringLiteral("yyyy-MM-dd"))}};
}

QString periodLabel(const QString& key, const std::optional<DateRange>& custom) {
  static const QHash<QString, QString> kFixed{{"today", QStringLiteral("วันนี้")},
                                              {"yesterday", QStringLiteral("เมื่อวาน")},
                                              {"last7days", QStringLiteral("7 วันล่าสุด")},
                                              {"last30days", QStringLiteral("30 วันล่าสุด")},
                                              {"last60days", QStringLiteral("60 วันล่าสุด")},
                                              {"last90days", QStringLiteral("90 วันล่าสุด")},
                                              {"last120days", QStringLiteral("120 วันล่าสุด")},
                                              {"last180days", QStringLiteral("180 วันล่าสุด")},
                                              {"thisMonth", QStringLiteral("เดือนนี้")},
                                              {"lastMonth", QStringLiteral("เดือนที่แล้ว")}};
  // A fixed key decides the label even when a custom range is passed along.
  if (kFixed.contains(key)) return kFixed.value(key);
  if (!custom || !custom->start.isValid() || !custom->end.isValid()) return kThisPeriodLabel;
  if (const std::optional<QString> m = monthsLabel(*custom)) return *m;
  const QDate s = custom->start.date(), e = custom->end.date();
  // A single day shows its Buddhist year, a span shows days and months without one.
  if (s == e)
    return QStringLiteral("%1 %2 %3").arg(s.day()).arg(monthAbbreviation(s.month()), twoDigitBuddhistYear(s.year()));
  return QStringLiteral("%1 %2 - %3 %4")
      .arg(s.day())
      .arg(monthAbbreviation(s.month()))
      .arg(e.day())
      .arg(monthAbbreviation(e.month()));
}

// Maps the picker's spellings, such as "7days" and "this_month", to the keys that periodDates and
// periodLabel know. "custom" and unknown presets give nothing, so the caller has to treat the
// range as a custom one.
std::optional<QString> presetKeyOf(const DateRange& result) {
  static const QHash<QString, QString> kKeys{
      {"7days", "last7days"},         {"last7days", "last7days"},   {"30days", "last30days"},
      {"last30days", "last30days"},   {"60days", "last60days"},     {"last60days", "last60days"},
      {"90days", "last90days"},       {"last90days", "last90days"}, {"120days", "last120days"},
      {"last120days", "last120days"}, {"180days", "last180days"},   {"last180days", "last180days"},
      {"this_month", "thisMonth"},    {"thisMonth", "thisMonth"},   {"last_month", "lastMonth"},
      {"lastMonth", "lastMonth"},     {"today", "today"},           {"yesterday", "yesterday"}};
  if (result.preset == QLatin1String("custom") || !kKeys.contains(result.preset)) return std::nullopt;
  return kKeys.value(result.preset);
}

QList<QVariantMap> filterChartRows(const QList<QVariantMap>& rows, const QString& key,
                                   const std::optional<DateRange>& custom) {
  // Picked months may have gaps that a start and an end date cannot express: with months 1 and 3
  // picked, a row dated 2024-02-10 is left out. Other periods pass through unchanged.
  if (key != QLatin1String("custom") || !custom || !custom->selectedMonths || custom->selectedMonths->isEmpty())
    return rows;
  QList<QVariantMap> out;
  for (const QVariantMap& row : rows) {
    const QString text = read::text(firstPresentOf(row, "report_date", "date"));
    // The first ten characters drop a time part, so "2024-03-05T00:00:00" still reads as a date.
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (text.isEmpty() || !d.isValid()) {
      // A row whose date cannot be read is kept, so its figures do not silently vanish.
      out << row;
      continue;
    }
    if (custom->selectedYear && d.year() != *custom->selectedYear) continue;
    if (custom->selectedMonths->contains(d.month())) out << row;
  }
  return out;
}

ui::DailyRevenue buildDailyRevenueMap(const QList<QVariantMap>& chartRows) {
  ui::DailyRevenue out;
  for (const QVariantMap& row : chartRows) {
    const QVariant date = firstPresentOf(row, "report_date", "date");
    const QString text = read::text(date);
    if (read::absent(date) || text.isEmpty()) continue;
    // Rows with the same date text add up. The whole text is the key, not its first ten
    // characters, so a date with a time part gets an entry of its own.
    out[text] += amountOf(firstPresentOf(row, "total_revenue", "revenue"));
  }
  return out;
}

// ---- short texts

QString monthAbbreviation(int month) { return month >= 1 && month <= 12 ? months().at(month - 1) : QString(); }

QString formatNumber(const QVariant& v) {
  const qint64 n = countOf(v);
  QString digits = QString::number(n < 0 ? -n : n);
  // Works from the right so that earlier positions stay valid: "1234567" gets a comma at 4, then
  // at 1, and becomes "1,234,567".
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return n < 0 ? QStringLiteral("-") + digits : digits;
}

// 1500000 gives "฿1.5M" and 1500 gives "฿1.5k". Negative amounts pass both tests by and are
// written in full, -2500 as "฿-2500".
QString formatShortCurrency(double amount) {
  if (amount >= 1'000'000)
    return QStringLiteral("฿") + QString::number(amount / 1'000'000, 'f', 1) + QStringLiteral("M");
  if (amount >= 1'000) return QStringLiteral("฿") + QString::number(amount / 1'000, 'f', 1) + QStringLiteral("k");
  return QStringLiteral("฿") + QString::number(qint64(std::round(amount)));
}

QString formatHourText(const QVariant& hour) {
  const QString text = read::absent(hour) ? QString() : read::text(hour).trimmed();
  if (text.isEmpty()) return QStringLiteral("00:00 น.");
  bool ok = false;
  // Only the part before the colon counts: 9 gives "09:00 น." and "21:30" gives "21:00 น.". Text
  // that starts with no whole number is kept and just gets the suffix.
  const int h = text.section(QLatin1Char(':'), 0, 0).toInt(&ok);
  if (ok) return QStringLiteral("%1:00 น.").arg(h, 2, 10, QLatin1Char('0'));
  return text + QStringLiteral(" น.");
}

QString formatShortThaiDate(const QString& date) {
  const QStringList parts = date.split(QLatin1Char('-'));
  // Anything that is not three parts with a numeric day and a month from 1 to 12 is returned as it
  // came, including a date followed by a time.
  if (parts.size() != 3) return date;
  bool dayOk = false, monthOk = false;
  const int day = parts[2].toInt(&dayOk);
  const int month = parts[1].toInt(&monthOk);
  if (!dayOk || !monthOk || month < 1 || month > 12) return date;
  return QStringLiteral("%1 %2").arg(day).arg(monthAbbreviation(month));
}

QString resolveImageUrl(const QVariant& value) {
  const QString link = pictureLink(value);
  return link.isEmpty() ? QString() : wrapWebCorsProxy(link);
}

QString pictureOf(const QVariantMap& row) {
  for (const char* key : {"image_url", "image_name", "image"}) {
    const QVariant v = row.value(QLatin1String(key));
    // The first key that is present decides, even when its text is blank: an empty "image_url"
    // hides a filled "image". hasPicture must use the same order and rule, or the two would
    // disagree about a row.
    if (!read::absent(v)) return read::text(v);
  }
  return {};
}

bool hasPicture(const QVariantMap& row) {
  for (const char* key : {"image_url", "image_name", "image"}) {
    const QVariant v = row.value(QLatin1String(key));
    if (!read::absent(v)) return !read::text(v).trimmed().isEmpty();
  }
  return false;
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }
// Takes a fraction, not a percentage: 0.256 gives "26".
QString wholePercent(double share) { return QString::number(qint64(std::round(share * 100.0))); }

// ---- figures

SummaryFigures summaryFigures(const QVariantMap& summary) {
  SummaryFigures f;
  f.totalSales = amountOf(summary.value("totalRevenue"));
  f.bills = countOf(summary.value("totalOrders"));
  f.averagePerBill = f.bills >= 1 ? f.totalSales / double(f.bills) : 0.0;
  f.vat = amountOf(firstPresentOf(summary, "vatAmount", "vat_amount"));
  const QVariant pre = firstPresentOf(summary, "subtotalBeforeVat", "subtotal_before_vat");
  // Three cases: a missing figure gives 0, a readable number is taken as it is, and a value that
  // is present but unreadable is replaced by sales less VAT.
  if (read::absent(pre))
    f.preVat = 0;
  else if (const std::optional<double> n = read::number(pre))
    f.preVat = *n;
  else
    f.preVat = f.vat > 0 ? f.totalSales - f.vat : f.totalSales;
  const QVariant bearing = firstPresentOf(summary, "vatBearingRevenue", "vat_bearing_revenue");
  // Stays unset unless a finite number was reported, which tells vatSplit to estimate it from the
  // VAT.
  if (!read::absent(bearing))
    if (const std::optional<double> n = read::number(bearing); n && std::isfinite(*n)) f.vatBearing = *n;
  return f;
}

double totalRevenueOf(const QVariantMap& summary) {
  return amountOf(firstPresentOf(summary, "totalRevenue", "total_revenue"));
}

VatSplit vatSplit(double totalSales, double vat, double preVat, qint64 bills,
                  std::optional<double> reportedVatBearing) {
  VatSplit s;
  s.vatOn = vat > 0;
  if (s.vatOn) {
    // With 7 percent VAT inside the price, sales are VAT times 107/7: 7 of VAT means 107 of sales.
    // Out of total sales of 207 that leaves 100 without VAT. The cap keeps an estimate from
    // exceeding the total.
    s.vatBearing = std::min(reportedVatBearing ? *reportedVatBearing : vat * 107.0 / 7.0, totalSales);
    s.nonVat = std::clamp(totalSales - s.vatBearing, 0.0, std::max(totalSales, 0.0));
    // Each bill's VAT is rounded to the satang: up to half a satang of VAT,
    // grossed up, per bill.
    const double rounding = reportedVatBearing ? 0.0 : double(std::max<qint64>(bills, 0)) * 0.005 * 107.0 / 7.0;
    // For 10 bills the tolerance is about 0.76, so a leftover of 0.50 is folded back into the
    // VAT-bearing part and the view becomes AllVat. A reported figure has no such tolerance, and
    // just leftovers below 0.01 are folded.
    if (s.nonVat < 0.01 || s.nonVat <= rounding) {
      if (s.nonVat > 0) s.vatBearing = std::max(totalSales, 0.0);
      s.nonVat = 0;
    }
    s.view = s.nonVat > 0.01 ? VatSplit::View::Split : VatSplit::View::AllVat;
    // Must follow the folding above, since it uses the final VAT-bearing sum.
    s.preVatOfVatBearing = s.vatBearing - vat;
  } else {
    s.nonVat = totalSales;
    s.view = VatSplit::View::NoVat;
  }
  if (totalSales > 0) {
    s.vatBearingShare = s.vatBearing / totalSales * 100.0;
    s.nonVatShare = s.nonVat / totalSales * 100.0;
    s.vatShare = vat / totalSales * 100.0;
    s.preVatShare = preVat / totalSales * 100.0;
  }
  return s;
}

VatSplit vatSplit(const SummaryFigures& f) { return vatSplit(f.totalSales, f.vat, f.preVat, f.bills, f.vatBearing); }

// A share that rounds to 0 still weighs 1, so 0.3 percent does not disappear.
int barWeight(double percent) { return int(std::clamp<double>(std::round(percent), 1, 100)); }

CancellationFigures cancellationFigures(const QVariantMap& cancellationStats, const QVariantMap& summary,
                                        double totalSales) {
  // The cancellation block is asked first and the summary second;
  // TodaySalesSummaryData::fromDashboardData asks in the opposite order.
  const auto value = [&](const char* key) {
    const QVariant v = cancellationStats.value(QLatin1String(key));
    return read::absent(v) ? summary.value(QLatin1String(key)) : v;
  };
  CancellationFigures c;
  c.bills = countOf(value("cancelledBillsCount"));
  c.billsAmount = amountOf(value("cancelledBillsAmount"));
  c.items = countOf(value("cancelledItemsCount"));
  c.itemsAmount = amountOf(value("cancelledItemsAmount"));
  const QVariant total = value("totalCancelledAmount");
  if (read::absent(total))
    c.total = 0;
  else if (const std::optional<double> n = read::number(total))
    c.total = *n;
  else
    c.total = c.billsAmount + c.itemsAmount;
  c.any = c.bills >= 1 || c.items >= 1 || c.total > 0;
  // The loss is measured against sales and cancellations together: 900 sold and 100 cancelled give
  // a base of 1000, 10 percent lost and 90 kept.
  const double base = totalSales + c.total;
  c.lossPercent = base > 0 ? c.total / base * 100.0 : 0.0;
  c.keptPercent = 100.0 - c.lossPercent;
  c.showLossPart = c.any && c.lossPercent > 0.05;
  return c;
}

bool isCounterRow(const QVariantMap& row) {
  const QString table = read::text(row.value("table")).toLower().trimmed();
  const QString type = read::text(row.value("type")).toLower().trimmed();
  // The walk-in table names must match whole, the other markers may appear anywhere. A row of type
  // "takeaway" counts as counter whatever its table is called.
  return table == QLatin1String("walk-in") || table == QLatin1String("walkin") ||
         table.contains(QStringLiteral("หน้าร้าน")) || table.contains(QStringLiteral("กลับบ้าน")) ||
         type.contains(QLatin1String("takeaway")) || type.contains(QLatin1String("walkin"));
}

namespace {
void shareOut(TwoWaySplit& s) {
  const double sum = s.firstSales + s.secondSales + s.otherSales;
  // The base of 1 avoids dividing by zero. Other sales belong to the sum, so the two shares need
  // not add up to 1: 50, 30 and 20 give 0.5 and 0.3.
  const double base = sum > 0 ? sum : 1.0;
  s.firstShare = std::clamp(s.firstSales / base, 0.0, 1.0);
  s.secondShare = std::clamp(s.secondSales / base, 0.0, 1.0);
}
}  // namespace

// First stands for the counter and second for the tables.
TwoWaySplit diningSplit(const QList<QVariantMap>& tableStats, double totalSales, qint64 bills) {
  TwoWaySplit s;
  for (const QVariantMap& row : tableStats) {
    const double revenue = amountOf(row.value("revenue"));
    const qint64 orders = countOf(row.value("orders"));
    if (isCounterRow(row)) {
      s.firstSales += revenue;
      s.firstBills += orders;
    } else {
      s.secondSales += revenue;
      s.secondBills += orders;
    }
  }
  // When no row carries revenue but there were sales, the whole amount and all bills go to the
  // counter, so the split still matches the total.
  if (s.firstSales == 0 && s.secondSales == 0 && totalSales > 0) {
    s.firstSales = totalSales;
    s.firstBills = bills;
  }
  shareOut(s);
  return s;
}

TwoWaySplit paymentSplit(const QList<QVariantMap>& paymentStats, const QVariantMap& summary) {
  TwoWaySplit s;
  for (const QVariantMap& row : paymentStats) {
    const QString method = read::text(row.value("method")).toLower();
    const double revenue = amountOf(row.value("revenue"));
    const qint64 orders = countOf(row.value("orders"));
    // Cash is tested first, so a method text that names both cash and QR counts as cash.
    if (method.contains(QLatin1String("cash")) || method.contains(QStringLiteral("เงินสด"))) {
      s.firstSales += revenue;
      s.firstBills += orders;
    } else if (method.contains(QLatin1String("promptpay")) || method.contains(QLatin1String("qr")) ||
               method.contains(QStringLiteral("โอน")) || method.contains(QLatin1String("transfer")) ||
               method.contains(QStringLiteral("พร้อมเพย์"))) {
      s.secondSales += revenue;
      s.secondBills += orders;
    } else {
      s.otherSales += revenue;
    }
  }
  // With no revenue in the rows the summary's totals fill in; the bill counts stay as the rows
  // left them.
  if (s.firstSales == 0 && s.secondSales == 0 && s.otherSales == 0) {
    s.firstSales = amountOf(summary.value("totalCash"));
    s.secondSales = amountOf(summary.value("totalTransfer"));
  }
  shareOut(s);
  return s;
}

qint64 itemsSold(const QVariantMap& summary, const QList<QVariantMap>& allProducts) {
  const QVariant reported = firstPresentOf(summary, "totalItemsSold", "total_items_sold");
  // A reported 0 is accepted as an answer; a missing or unreadable figure leads to adding up the
  // rows.
  if (!read::absent(reported) && read::number(reported)) return countOf(reported);
  qint64 n = 0;
  for (const QVariantMap& row : allProducts) n += countOf(row.value("qty"));
  return n;
}

qint64 soldItemCount(const QVariantMap& summary, const char* key, const char* snakeKey, qsizetype rowsHeld) {
  const QVariant reported = firstPresentOf(summary, key, snakeKey);
  if (!read::absent(reported) && read::number(reported)) return countOf(reported);
  return rowsHeld;
}

// ---- geometry

double chartScaleMax(const QList<double>& revenues) {
  double top = 0;
  for (double r : revenues) top = std::max(top, r);
  // Without a positive revenue the scale is 100, so chartPoint has a usable divisor and zero
  // values lie on the base line.
  return top > 0 ? top : 100.0;
}

// Screen y grows downwards, hence 1 - v: the highest revenue sits at kPlotTop and zero at the
// bottom of the band. With 5 points over a width of 400, index 2 lies at x = 200.
QPointF chartPoint(int index, int count, double revenue, double scaleMax, double width, double height) {
  const double band = height - kPlotTop - kPlotBottomGap;
  const double x = count > 1 ? index * width / (count - 1) : 0.0;
  const double v = std::clamp(scaleMax > 0 ? revenue / scaleMax : 0.0, 0.0, 1.0);
  return {x, kPlotTop + (1.0 - v) * band};
}

std::optional<int> hoverIndexFor(int count, double x, double width) {
  if (count < 2 || width <= 0) return std::nullopt;
  const double spacing = width / (count - 1);
  // Reverses the x of chartPoint: 5 points over 400 are 100 apart, so a pointer at 260 rounds to
  // index 3. Positions outside the plot are clamped to the first or last point.
  const double raw = std::round(x / spacing);
  return int(std::clamp(raw, 0.0, double(count - 1)));
}

QList<RingArc> ringArcs(double firstShare, double secondShare) {
  QList<RingArc> arcs;
  if (firstShare > 0) arcs << RingArc{0, firstShare * 360.0};
  // The second arc starts where the first ends: shares 0.5 and 0.3 give 0 with a sweep of 180,
  // then 180 with a sweep of 108. The rest of the ring stays without an arc.
  if (secondShare > 0) arcs << RingArc{firstShare > 0 ? firstShare * 360.0 : 0.0, secondShare * 360.0};
  return arcs;
}

// ---- sections

int productSharePercent(double revenue, double shownSum) {
  if (shownSum <= 0) return 0;
  // Each share is rounded by itself, so the shown numbers need not add up to 100: three equal
  // products give 33 each.
  return int(std::floor(std::clamp(revenue / shownSum, 0.0, 1.0) * 100.0 + 0.5));
}

QList<QVariantMap> sortedHours(const QList<QVariantMap>& rows, const QString& mode) {
  QList<QVariantMap> out = rows;
  if (mode == QLatin1String("time")) {
    // Minutes into the day: 9 and "09:00" before 21; a value that reads as
    // no hour counts as midnight, as its label does.
    const auto minuteOf = [](const QVariantMap& r) {
      const QVariant h = r.value("hour");
      if (read::absent(h)) return 0;
      const QString t = read::text(h).trimmed();
      bool hourOk = false, minuteOk = false;
      const double hour = t.section(QLatin1Char(':'), 0, 0).toDouble(&hourOk);
      const int minute = t.contains(QLatin1Char(':')) ? t.section(QLatin1Char(':'), 1, 1).toInt(&minuteOk) : 0;
      if (!hourOk || !std::isfinite(hour)) return 0;
      // "09:30" becomes 570. An unreadable minute counts as 0 and leaves the hour in force.
      return int(std::floor(hour)) * 60 + (minuteOk ? minute : 0);
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const QVariantMap& a, const QVariantMap& b) { return minuteOf(a) < minuteOf(b); });
  } else {
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
      const double ra = amountOf(a.value("revenue")), rb = amountOf(b.value("revenue"));
      // Equal revenue is decided by the number of orders; rows equal in both keep their incoming
      // order because the sort is stable.
      if (ra != rb) return ra > rb;
      return countOf(a.value("orders")) > countOf(b.value("orders"));
    });
  }
  return out;
}

QString hourlyInsight(const QList<QVariantMap>& rows) {
  const QVariantMap* best = nullptr;
  for (const QVariantMap& r : rows)
    if (amountOf(r.value("revenue")) > 0 && (!best || amountOf(r.value("revenue")) > amountOf(best->value("revenue"))))
      best = &r;
  if (!best) return QStringLiteral("ยังไม่มียอดขายรายชั่วโมงในช่วงเวลานี้");
  return QStringLiteral("ช่วงเวลาขายดีที่สุด: ") + formatHourText(best->value("hour")) + QStringLiteral(" (") +
         CurrencyHelper::format(amountOf(best->value("revenue"))) + QStringLiteral(")");
}

qint64 averagePerBillWhole(const QList<QVariantMap>& rows) {
  double revenue = 0;
  qint64 bills = 0;
  for (const QVariantMap& r : rows) {
    revenue += amountOf(r.value("revenue"));
    bills += countOf(r.value("orders"));
  }
  // Divides the sums instead of averaging each row's average: 100 from 1 bill and 500 from 4 give
  // 600 / 5 = 120, not 112.5.
  return bills >= 1 ? qint64(std::round(revenue / double(bills))) : 0;
}

// ---- tables

bool isTakeawayType(const QVariantMap& row) {
  return read::text(row.value("type")).toLower().trimmed().contains(QLatin1String("takeaway"));
}

SalesChannel salesChannelOf(const QVariantMap& row) {
  // The type separates take-away from walk-in only after isCounterRow has claimed the row.
  if (!isCounterRow(row)) return SalesChannel::Table;
  return isTakeawayType(row) ? SalesChannel::Takeaway : SalesChannel::WalkIn;
}

QList<QVariantMap> filterAndSortTables(const QList<QVariantMap>& rows, const QString& filterType,
                                       const QString& searchQuery, const QString& sortBy) {
  const QString q = searchQuery.trimmed().toLower();
  QList<QVariantMap> out;
  for (const QVariantMap& row : rows) {
    // The counter (walk-in and take-away) is the "takeaway" filter's; the
    // tables are "dine_in".
    const SalesChannel channel = salesChannelOf(row);
    const bool counter = channel != SalesChannel::Table;
    // A filter type other than these two keeps both kinds of rows.
    if (filterType == QLatin1String("takeaway") && !counter) continue;
    if (filterType == QLatin1String("dine_in") && counter) continue;
    if (!q.isEmpty()) {
      const QString table = read::text(row.value("table")).toLower();
      const QString type = read::text(row.value("type")).toLower();
      // The label adds words that the row itself may lack, so searching for "กลับบ้าน" finds
      // take-away rows whose data only says "takeaway".
      const QString label = channel == SalesChannel::Table ? QStringLiteral("โต๊ะ ") + table + QStringLiteral(" ทานที่ร้าน")
                            : channel == SalesChannel::Takeaway ? QStringLiteral("ซื้อกลับบ้าน takeaway")
                                                                : QStringLiteral("หน้าร้าน walk-in");
      if (!table.contains(q) && !type.contains(q) && !label.toLower().contains(q)) continue;
    }
    out << row;
  }
  const bool byOrders = sortBy == QLatin1String("orders");
  std::stable_sort(out.begin(), out.end(), [byOrders](const QVariantMap& a, const QVariantMap& b) {
    const double ra = amountOf(a.value("revenue")), rb = amountOf(b.value("revenue"));
    const qint64 oa = countOf(a.value("orders")), ob = countOf(b.value("orders"));
    // Each sort order uses the other figure to settle ties.
    if (byOrders) return oa != ob ? oa > ob : ra > rb;
    return ra != rb ? ra > rb : oa > ob;
  });
  return out;
}

// The result is above zero in each case, so callers can divide by it.
double tableShareBase(const QList<QVariantMap>& rows, double totalRevenue) {
  if (totalRevenue > 0) return totalRevenue;
  double t = 0;
  for (const QVariantMap& r : rows) t += amountOf(r.value("revenue"));
  return t > 0 ? t : 1.0;
}

// ---- today's summary

TodaySalesSummaryData TodaySalesSummaryData::fromDashboardData(const QVariantMap& data) {
  const QVariantMap summary = objectOf(data.value("summary"));
  QVariantMap cancellation = objectOf(data.value("cancellationStats"));
  // Falls back to the copy inside the summary when the report has no such block of its own. An
  // empty QVariantMap there counts as an answer and is kept.
  if (cancellation.isEmpty() && data.value("cancellationStats").typeId() != QMetaType::QVariantMap)
    cancellation = objectOf(summary.value("cancellationStats"));
  TodaySalesSummaryData d;
  d.totalRevenue = amountOf(firstPresentOf(summary, "totalRevenue", "total_revenue"));
  d.totalOrders = countOf(firstPresentOf(summary, "totalOrders", "total_orders"));
  d.averagePerBill = d.totalOrders >= 1 ? d.totalRevenue / double(d.totalOrders) : 0.0;
  d.totalCash = amountOf(firstPresentOf(summary, "totalCash", "total_cash"));
  d.totalTransfer = amountOf(firstPresentOf(summary, "totalTransfer", "total_transfer"));
  d.vatAmount = amountOf(firstPresentOf(summary, "vatAmount", "vat_amount"));
  const QVariant pre = firstPresentOf(summary, "subtotalBeforeVat", "subtotal_before_vat");
  d.subtotalBeforeVat =
      read::absent(pre) ? (d.vatAmount > 0 ? d.totalRevenue - d.vatAmount : d.totalRevenue) : amountOf(pre);
  const auto either = [&](const char* key) {
    const QVariant v = summary.value(QLatin1String(key));
    return read::absent(v) ? cancellation.value(QLatin1String(key)) : v;
  };
  d.totalCancelledAmount = amountOf(either("totalCancelledAmount"));
  d.cancelledBillsCount = countOf(either("cancelledBillsCount"));
  d.paymentStats = rowsOf(data.value("paymentStats"));
  d.topProducts = rowsOf(data.value("topProducts"));
  return d;
}

}  // namespace qv::dashboard
