/*
 * Holds the choices behind a date range picker and turns them into one period of whole days.
 * Presets, taps on days and ticked months all write the same startDate and endDate, while
 * isMonthMode decides whether the summary, the day badge, canApply and result go by the ticked
 * months or by the plain dates. Methods that change the choice call notify afterwards. Moving to
 * another month also starts a background load, which merges daily revenue into revenueMap.
 */
#include "ui/thai_date_range_picker_state.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/start_detached.h"

namespace qv::ui {

const QString ThaiDateRangePickerDialogState::kNotYetDay = QStringLiteral("ยังไม่ถึงวันดังกล่าว");
const QString ThaiDateRangePickerDialogState::kOutOfRange = QStringLiteral("อยู่นอกช่วงวันที่สามารถเลือกได้");
const QString ThaiDateRangePickerDialogState::kNotYetMonth = QStringLiteral("ยังไม่ถึงเดือนดังกล่าว");
const QString ThaiDateRangePickerDialogState::kNotYetMonths = QStringLiteral("ยังไม่ถึงช่วงเดือนดังกล่าว");
const QString ThaiDateRangePickerDialogState::kPickOneMonth = QStringLiteral("กรุณาเลือกอย่างน้อย 1 เดือน");

namespace {

const QString kCustom = QStringLiteral("custom");
const QString kPickOnCalendar = QStringLiteral("เลือกวันบนปฏิทิน");

// The preset ids with the synonym callers may use instead.
const QList<std::pair<QString, QString>>& synonyms() {
  static const QList<std::pair<QString, QString>> kPairs = {
      {QStringLiteral("last7days"), QStringLiteral("7days")},
      {QStringLiteral("last30days"), QStringLiteral("30days")},
      {QStringLiteral("last60days"), QStringLiteral("60days")},
      {QStringLiteral("last90days"), QStringLiteral("90days")},
      {QStringLiteral("last120days"), QStringLiteral("120days")},
      {QStringLiteral("last180days"), QStringLiteral("180days")},
      {QStringLiteral("thisMonth"), QStringLiteral("this_month")},
      {QStringLiteral("lastMonth"), QStringLiteral("last_month")},
  };
  return kPairs;
}

// "7days" becomes "last7days"; an id without a synonym comes back unchanged, so presetRange has to
// handle only one spelling.
QString canonical(const QString& id) {
  for (const auto& [name, other] : synonyms())
    if (id == other) return name;
  return id;
}

QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }
QDate lastOfMonth(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }
int buddhistYear(int year) { return year + 543; }
// Drops the first two digits, which counts on a four-digit Buddhist year: 2024 is 2567, shown as
// 67.
QString shortBuddhistYear(int year) { return QString::number(buddhistYear(year)).mid(2); }

}  // namespace

const QStringList& ThaiDateRangePickerDialogState::monthAbbreviations() {
  static const QStringList kList = {QStringLiteral("ม.ค."),  QStringLiteral("ก.พ."), QStringLiteral("มี.ค."),
                                    QStringLiteral("เม.ย."), QStringLiteral("พ.ค."), QStringLiteral("มิ.ย."),
                                    QStringLiteral("ก.ค."),  QStringLiteral("ส.ค."), QStringLiteral("ก.ย."),
                                    QStringLiteral("ต.ค."),  QStringLiteral("พ.ย."), QStringLiteral("ธ.ค.")};
  return kList;
}

const QStringList& ThaiDateRangePickerDialogState::monthNames() {
  static const QStringList kList = {QStringLiteral("มกราคม"),  QStringLiteral("กุมภาพันธ์"),  QStringLiteral("มีนาคม"),
                                    QStringLiteral("เมษายน"),  QStringLiteral("พฤษภาคม"),  QStringLiteral("มิถุนายน"),
                                    QStringLiteral("กรกฎาคม"), QStringLiteral("สิงหาคม"),   QStringLiteral("กันยายน"),
                                    QStringLiteral("ตุลาคม"),   QStringLiteral("พฤศจิกายน"), QStringLiteral("ธันวาคม")};
  return kList;
}

// Sunday comes first, matching the columns of monthGrid; reordering one without the other would
// put the days under wrong labels.
const QStringList& ThaiDateRangePickerDialogState::weekdayLabels() {
  static const QStringList kList = {QStringLiteral("อา"), QStringLiteral("จ"), QStringLiteral("อ"), QStringLiteral("พ"),
                                    QStringLiteral("พฤ"), QStringLiteral("ศ"), QStringLiteral("ส")};
  return kList;
}

ThaiDateRangePickerDialogState::ThaiDateRangePickerDialogState(ThaiDateRangePickerParams params, QObject* parent)
    : QObject(parent), params_(std::move(params)) {
  activePreset = params_.initialPreset.value_or(kCustom);
  // isMonthMode takes tab 1 for the month chooser on a narrow dialog, so without a preset the
  // dialog opens there.
  mobileTab = *activePreset == kCustom ? 1 : 0;
  rightPanelMode = QStringLiteral("month");
  revenueMap = params_.dailyRevenueMap.value_or(DailyRevenue());

  // The order of these checks matters: missing dates are filled in first, then the start is raised
  // to firstDate, and last the end is raised to the start, so it can't come before it. With
  // firstDate 5 March, a range of 1 to 3 March becomes 5 March alone.
  const QDate F = params_.firstDate;
  QDate start = params_.initialDateRange.start.date();
  QDate end = params_.initialDateRange.end.date();
  if (!start.isValid()) start = params_.lastDate;
  if (!end.isValid()) end = start;
  if (start < F) start = F;
  if (end < start) end = start;
  startDate = start;
  endDate = end;
  displayedMonth = firstOfMonth(end);
  selectedYear = end.year();

  const ThaiDateRangeWithPreset& initial = params_.initialDateRange;
  if (initial.selectedMonths && !initial.selectedMonths->isEmpty()) {
    for (int m : *initial.selectedMonths)
      if (m >= 1 && m <= 12) selectedMonths.insert(m);
    if (initial.selectedYear) selectedYear = *initial.selectedYear;
  } else {
    tickMonthsOf(start, end);
  }
  // Comes after the lines above because a preset with known dates is worked out anew from lastDate
  // and overrides the dates, the year and the ticked months.
  if (params_.initialPreset && *params_.initialPreset != kCustom) applyPresetDates(*params_.initialPreset);
  startDetached(loadMonthRevenue(displayedMonth));
}

QString ThaiDateRangePickerDialogState::safeActivePreset() const {
  if (activePreset) return *activePreset;
  return params_.initialPreset.value_or(kCustom);
}

int ThaiDateRangePickerDialogState::safeMobileTab() const {
  if (mobileTab) return *mobileTab;
  return safeActivePreset() == kCustom ? 1 : 0;
}

void ThaiDateRangePickerDialogState::setWide(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  notify();
}

bool ThaiDateRangePickerDialogState::isMonthMode() const {
  return wide_ ? rightPanelMode == QLatin1String("month") : safeMobileTab() == 1;
}

// ------------------------------------------------------------------ presets

std::optional<std::pair<QDate, QDate>> ThaiDateRangePickerDialogState::presetRange(const QString& id) const {
  // Presets count back from lastDate, not from the clock, and both ends are included: with
  // lastDate 10 March, "last7days" goes back 6 days to 4 March. The range isn't clipped to
  // firstDate here; applyPresetDates does that.
  const QDate L = params_.lastDate;
  const QString c = canonical(id);
  if (c == QLatin1String("today")) return std::pair{L, L};
  if (c == QLatin1String("yesterday")) return std::pair{L.addDays(-1), L.addDays(-1)};
  static const QList<std::pair<QString, int>> kBack = {
      {QStringLiteral("last7days"), 6},   {QStringLiteral("last30days"), 29},   {QStringLiteral("last60days"), 59},
      {QStringLiteral("last90days"), 89}, {QStringLiteral("last120days"), 119}, {QStringLiteral("last180days"), 179}};
  for (const auto& [name, days] : kBack)
    if (c == name) return std::pair{L.addDays(-days), L};
  if (c == QLatin1String("thisMonth")) return std::pair{firstOfMonth(L), L};
  if (c == QLatin1String("lastMonth")) {
    const QDate prev = firstOfMonth(L).addMonths(-1);
    return std::pair{prev, lastOfMonth(prev)};
  }
  return std::nullopt;
}

// The ticks belong to one year, and callers set selectedYear to the year of the end. A range that
// crosses New Year therefore ticks only its last month: 20 December to 10 January leaves just
// month 1.
void ThaiDateRangePickerDialogState::tickMonthsOf(const QDate& start, const QDate& end) {
  selectedMonths.clear();
  if (start.year() == end.year()) {
    for (int m = start.month(); m <= end.month(); ++m) selectedMonths.insert(m);
  } else {
    selectedMonths.insert(end.month());
  }
}

void ThaiDateRangePickerDialogState::setDates(const QDate& start, const QDate& end) {
  startDate = start;
  endDate = end;
}

// An id without dates leaves the state as it was and sends no notification. Otherwise the dates,
// displayed month, year and ticks move together, so both choosers show the same period.
void ThaiDateRangePickerDialogState::applyPresetDates(const QString& id) {
  const auto range = presetRange(id);
  if (!range) return;
  QDate start = range->first;
  QDate end = range->second;
  if (start < params_.firstDate) start = params_.firstDate;
  // A preset that ends before the first selectable day would give a period
  // ending before it starts; it becomes that first day alone.
  if (end < start) end = start;
  setDates(start, end);
  displayedMonth = firstOfMonth(end);
  selectedYear = end.year();
  tickMonthsOf(start, end);
  notify();
}

void ThaiDateRangePickerDialogState::onPresetSelected(const QString& id) {
  if (id == kCustom) {
    activePreset = kCustom;
    warningMessage.reset();
    mobileTab = 1;
    notify();
    return;
  }
  activePreset = id;
  applyPresetDates(id);
  warningMessage.reset();
  // Needed besides the call in applyPresetDates, which ran before the warning was cleared and is
  // not reached for an id without dates.
  notify();
  startDetached(loadMonthRevenue(displayedMonth));
}

bool ThaiDateRangePickerDialogState::isPresetActive(const QString& id) const {
  const QString active = safeActivePreset();
  if (active == id) return true;
  for (const auto& [name, other] : synonyms())
    if ((active == name && id == other) || (active == other && id == name)) return true;
  return false;
}

QString ThaiDateRangePickerDialogState::formatPresetRange(const QString& id) const {
  const auto range = presetRange(id);
  if (!range) return kPickOnCalendar;
  const QString c = canonical(id);
  if (c == QLatin1String("today") || c == QLatin1String("yesterday")) return formatShortDate(range->first);
  return formatDateSpan(range->first, range->second);
}

QList<DatePresetEntry> ThaiDateRangePickerDialogState::getPresetsList() const {
  struct Row {
    const char* id;
    const char* title;
    const char* icon;
  };
  static const Row kRows[] = {
      {"today", "วันนี้", "sun"},
      {"yesterday", "เมื่อวาน", "history"},
      {"last7days", "7 วันล่าสุด", "date_range"},
      {"last30days", "30 วันล่าสุด", "calendar_week"},
      {"last60days", "60 วันล่าสุด", "date_range"},
      {"last90days", "90 วันล่าสุด", "calendar_month"},
      {"last120days", "120 วันล่าสุด", "timeline"},
      {"last180days", "180 วันล่าสุด", "infinity"},
      {"thisMonth", "เดือนนี้", "calendar_today"},
      {"lastMonth", "เดือนที่แล้ว", "sparkles"},
      {"custom", "กำหนดเอง", "edit_calendar"},
  };
  QList<DatePresetEntry> out;
  for (const Row& r : kRows) {
    const QString id = QString::fromLatin1(r.id);
    out.append({id, QString::fromUtf8(r.title), id == kCustom ? kPickOnCalendar : formatPresetRange(id),
                QString::fromLatin1(r.icon)});
  }
  return out;
}

// -------------------------------------------------------------------- texts

QString ThaiDateRangePickerDialogState::formatThaiDate(const QDate& d) {
  return QStringLiteral("%1 %2 %3")
      .arg(d.day())
      .arg(monthAbbreviations().at(d.month() - 1))
      .arg(buddhistYear(d.year()));
}

QString ThaiDateRangePickerDialogState::formatShortDate(const QDate& d) {
  return QStringLiteral("%1 %2 %3")
      .arg(d.day())
      .arg(monthAbbreviations().at(d.month() - 1), shortBuddhistYear(d.year()));
}

// Leaves out what both ends share: 4 to 10 March 2024 gives "4 - 10 มี.ค. 67", and 20 February to
// 5 March gives "20 ก.พ. - 5 มี.ค. 67". Different years write both dates in full.
QString ThaiDateRangePickerDialogState::formatDateSpan(const QDate& a, const QDate& b) {
  if (a.year() != b.year()) return formatShortDate(a) + QStringLiteral(" - ") + formatShortDate(b);
  const QString year = shortBuddhistYear(a.year());
  if (a.month() == b.month()) {
    if (a.day() == b.day()) return formatShortDate(a);
    return QStringLiteral("%1 - %2 %3 %4").arg(a.day()).arg(b.day()).arg(monthAbbreviations().at(a.month() - 1), year);
  }
  return QStringLiteral("%1 %2 - %3 %4 %5")
      .arg(a.day())
      .arg(monthAbbreviations().at(a.month() - 1))
      .arg(b.day())
      .arg(monthAbbreviations().at(b.month() - 1), year);
}

// The largest bound is tested first: 1,500,000 gives ฿1.5M, 12,600 gives ฿13k, 1,500 gives ฿1.5k,
// 2,000 gives ฿2k and 999.9 gives ฿999.
QString ThaiDateRangePickerDialogState::formatCellRevenue(double x) {
  const QString baht = QStringLiteral("฿");
  // Written as a negation so that NaN is left blank as well as zero and negative amounts.
  if (!(x > 0)) return {};
  if (x >= 1000000) return baht + QString::number(x / 1000000, 'f', 1) + QLatin1Char('M');
  if (x >= 10000) return baht + QString::number(qint64(std::round(x / 1000))) + QLatin1Char('k');
  if (x >= 1000) {
    QString t = QString::number(x / 1000, 'f', 1);
    if (t.endsWith(QLatin1String(".0"))) t.chop(2);
    return baht + t + QLatin1Char('k');
  }
  return baht + QString::number(qint64(std::floor(x)));
}

QString ThaiDateRangePickerDialogState::monthTitle(const QDate& month) {
  return monthNames().at(month.month() - 1) + QLatin1Char(' ') + QString::number(buddhistYear(month.year()));
}

QString ThaiDateRangePickerDialogState::yearTitle(int year) {
  return QStringLiteral("ปี พ.ศ. %1  (ค.ศ. %2)").arg(buddhistYear(year)).arg(year);
}

// Revenue is looked up by this text, so a loader's answer must use the same form for its keys,
// such as 2024-03-05.
QString ThaiDateRangePickerDialogState::dateKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString ThaiDateRangePickerDialogState::formatSelectedMonthsSummary() const {
  // A set has no order, and both the quarter comparison and the test for consecutive months need
  // ascending numbers.
  QList<int> months(selectedMonths.begin(), selectedMonths.end());
  std::sort(months.begin(), months.end());
  const QString be = QString::number(buddhistYear(selectedYear));
  if (months.isEmpty()) return QStringLiteral("กรุณาแตะเลือกเดือนที่ต้องการดูข้อมูล");
  if (months.size() == 12) return QStringLiteral("ทั้งปี พ.ศ. %1 (12 เดือน)").arg(be);
  // Quarters are tested before the general forms, or {1, 2, 3} would come out as a plain span. {2,
  // 3, 4} is a span with its count, and {1, 3} is listed month by month.
  static const QList<std::pair<QList<int>, QString>> kQuarters = {
      {{1, 2, 3}, QStringLiteral("ไตรมาส 1 (ม.ค. - มี.ค. %1)")},
      {{4, 5, 6}, QStringLiteral("ไตรมาส 2 (เม.ย. - มิ.ย. %1)")},
      {{7, 8, 9}, QStringLiteral("ไตรมาส 3 (ก.ค. - ก.ย. %1)")},
      {{10, 11, 12}, QStringLiteral("ไตรมาส 4 (ต.ค. - ธ.ค. %1)")}};
  for (const auto& [quarter, text] : kQuarters)
    if (months == quarter) return text.arg(be);
  const QStringList& abbr = monthAbbreviations();
  if (months.size() == 1) return monthNames().at(months.first() - 1) + QStringLiteral(" พ.ศ. ") + be;
  bool consecutive = true;
  for (int i = 1; i < months.size(); ++i)
    if (months[i] != months[i - 1] + 1) consecutive = false;
  const QString count = QStringLiteral(" (%1 เดือน)").arg(months.size());
  if (consecutive)
    return abbr.at(months.first() - 1) + QStringLiteral(" – ") + abbr.at(months.last() - 1) + QLatin1Char(' ') + be +
           count;
  QStringList names;
  for (int m : months) names << abbr.at(m - 1);
  return names.join(QStringLiteral(", ")) + QLatin1Char(' ') + be + count;
}

// Adds up the ticked months alone, each clipped to the selectable days: with lastDate 10 March
// 2024, months 2 and 3 give 29 + 10 = 39. Months left out between ticked ones aren't counted,
// although the dates set by applySelectedMonths span them.
int ThaiDateRangePickerDialogState::calculateSelectedMonthsDays(const QSet<int>& months, int year) const {
  const QDate F = params_.firstDate;
  const QDate L = params_.lastDate;
  qint64 total = 0;
  for (int m : months) {
    if (m < 1 || m > 12) continue;
    const QDate S(year, m, 1);
    const QDate E = lastOfMonth(S);
    if (S > L || E < F) continue;
    total += std::max(S, F).daysTo(std::min(E, L)) + 1;
  }
  return int(total);
}

QString ThaiDateRangePickerDialogState::summaryText() const {
  if (isMonthMode()) return formatSelectedMonthsSummary();
  if (!startDate) return QStringLiteral("แตะเลือกช่วงเวลาหรือวันบนปฏิทิน");
  if (!endDate || *endDate == *startDate) return formatThaiDate(*startDate);
  return formatThaiDate(*startDate) + QStringLiteral(" – ") + formatThaiDate(*endDate);
}

std::optional<int> ThaiDateRangePickerDialogState::dayCountBadge() const {
  if (isMonthMode()) {
    if (selectedMonths.isEmpty()) return std::nullopt;
    return calculateSelectedMonthsDays(selectedMonths, selectedYear);
  }
  if (!startDate) return std::nullopt;
  if (!endDate) return 1;
  // Both ends count: 4 to 10 March are 6 days apart and give 7.
  return int(startDate->daysTo(*endDate)) + 1;
}

// ------------------------------------------------------------- day calendar

void ThaiDateRangePickerDialogState::onDateTap(const QDate& d) {
  if (d > params_.lastDate) {
    warningMessage = kNotYetDay;
    notify();
    return;
  }
  if (d < params_.firstDate) {
    warningMessage = kOutOfRange;
    notify();
    return;
  }
  activePreset = kCustom;
  warningMessage.reset();
  // The first tap, or one after a finished period, starts a new period with an open end. The next
  // tap closes it, unless it lies before the start, which then moves: taps on 5, 3 and 9 give 3 to
  // 9. Tapping the same day twice gives a single day.
  if (!startDate || endDate) {
    startDate = d;
    endDate.reset();
  } else if (d < *startDate) {
    startDate = d;
  } else {
    endDate = d;
  }
  notify();
}

// Takes the selectable part of the month: with firstDate 10 March and lastDate in April, March
// becomes 10 to 31 March. A month that ends before firstDate only raises the warning and leaves
// the period alone.
void ThaiDateRangePickerDialogState::selectEntireMonth(const QDate& month) {
  QDate S = firstOfMonth(month);
  const QDate E = std::min(lastOfMonth(month), params_.lastDate);
  if (E < params_.firstDate) {
    warningMessage = kOutOfRange;
    notify();
    return;
  }
  if (S < params_.firstDate) S = params_.firstDate;
  setDates(S, E);
  activePreset = kCustom;
  warningMessage.reset();
  notify();
}

// Compares with the same clipped ends that selectEntireMonth sets, so with lastDate 10 March, 1 to
// 10 March counts as the full month.
bool ThaiDateRangePickerDialogState::isMonthFullySelected(const QDate& month) const {
  if (!startDate || !endDate) return false;
  return *startDate == std::max(firstOfMonth(month), params_.firstDate) &&
         *endDate == std::min(lastOfMonth(month), params_.lastDate);
}

bool ThaiDateRangePickerDialogState::monthEndsBeforeFirst(const QDate& month) const {
  return lastOfMonth(month) < params_.firstDate;
}

void ThaiDateRangePickerDialogState::previousMonth() {
  displayedMonth = firstOfMonth(displayedMonth).addMonths(-1);
  warningMessage.reset();
  notify();
  startDetached(loadMonthRevenue(displayedMonth));
}

bool ThaiDateRangePickerDialogState::canGoToNextMonth() const {
  const QDate L = params_.lastDate;
  return !(displayedMonth.year() == L.year() && displayedMonth.month() == L.month());
}

void ThaiDateRangePickerDialogState::nextMonth() {
  if (!canGoToNextMonth()) return;
  displayedMonth = firstOfMonth(displayedMonth).addMonths(1);
  warningMessage.reset();
  notify();
  startDetached(loadMonthRevenue(displayedMonth));
}

// Loaded figures come first, then the map given at the start. A day outside the limits or without
// a figure gives 0, which formatCellRevenue leaves blank.
double ThaiDateRangePickerDialogState::revenueOf(const QDate& d) const {
  if (d > params_.lastDate || d < params_.firstDate) return 0;
  const QString key = dateKey(d);
  if (auto it = revenueMap.constFind(key); it != revenueMap.constEnd()) return it.value();
  if (params_.dailyRevenueMap)
    if (auto it = params_.dailyRevenueMap->constFind(key); it != params_.dailyRevenueMap->constEnd()) return it.value();
  return 0;
}

DayCellState ThaiDateRangePickerDialogState::dayCell(const QDate& d) const {
  DayCellState c;
  c.beforeFirst = d < params_.firstDate;
  c.disabled = d > params_.lastDate || c.beforeFirst;
  c.lastDate = d == params_.lastDate;
  // Disabled days stop here, so they carry no selection marks and no revenue.
  if (c.disabled) return c;
  // A period of one day isn't closed in this sense and shows as single. For 4 to 10 March, day 4
  // is rangeStart, day 10 is rangeEnd and days 5 to 9 are inRange.
  const bool closed = startDate && endDate && *startDate != *endDate;
  c.rangeStart = closed && d == *startDate;
  c.rangeEnd = closed && d == *endDate;
  c.single = startDate && d == *startDate && (!endDate || *endDate == *startDate);
  c.inRange = startDate && endDate && d > *startDate && d < *endDate;
  c.revenue = revenueOf(d);
  return c;
}

QList<QDate> ThaiDateRangePickerDialogState::monthGrid() const {
  const QDate first = firstOfMonth(displayedMonth);
  const int offset = first.dayOfWeek() % 7;  // Sunday 0 ... Saturday 6
  const int days = first.daysInMonth();
  // Rounds up to whole weeks: March 2024 starts on a Friday, so offset 5 plus 31 days needs 6
  // rows.
  const int rows = (offset + days + 6) / 7;
  QList<QDate> cells;
  for (int i = 0; i < rows * 7; ++i) {
    // With offset 5, cell 5 is day 1. Cells outside the month hold an invalid QDate, which keeps
    // the real days under their weekdays.
    const int day = i - offset + 1;
    cells << (day >= 1 && day <= days ? QDate(first.year(), first.month(), day) : QDate());
  }
  return cells;
}

// ------------------------------------------------------- month/year chooser

MonthCardState ThaiDateRangePickerDialogState::monthCard(int month) const {
  MonthCardState c;
  // The month must be 1 to 12 for this date to exist. A month partly inside the limits can still
  // be chosen: with lastDate 10 March 2024, March can be ticked and April is notYet.
  const QDate S(selectedYear, month, 1);
  c.ticked = selectedMonths.contains(month);
  c.endsBeforeFirst = lastOfMonth(S) < params_.firstDate;
  c.notYet = S > params_.lastDate;
  c.current = selectedYear == params_.lastDate.year() && month == params_.lastDate.month();
  return c;
}

void ThaiDateRangePickerDialogState::onMonthCardTapped(int month) {
  const MonthCardState c = monthCard(month);
  if (c.notYet) {
    warningMessage = kNotYetMonth;
    notify();
    return;
  }
  if (c.endsBeforeFirst) {
    warningMessage = kOutOfRange;
    notify();
    return;
  }
  warningMessage.reset();
  // remove returns false when the month wasn't ticked, which makes this a toggle. Unticking the
  // last month leaves an empty set for applySelectedMonths to deal with.
  if (!selectedMonths.remove(month)) selectedMonths.insert(month);
  applySelectedMonths();
}

void ThaiDateRangePickerDialogState::selectSpecificMonths(const QList<int>& months) {
  bool anyNotYet = false;
  QList<int> selectable;
  // Months outside the limits are dropped without refusing the whole group: with lastDate 10 May,
  // months 4 to 6 give 4 and 5.
  for (int m : months) {
    const MonthCardState c = monthCard(m);
    if (c.notYet)
      anyNotYet = true;
    else if (!c.endsBeforeFirst)
      selectable << m;
  }
  if (selectable.isEmpty()) {
    warningMessage = anyNotYet ? kNotYetMonths : kOutOfRange;
    notify();
    return;
  }
  const QSet<int> wanted(selectable.begin(), selectable.end());
  // Choosing a group that is already ticked exactly unticks it.
  if (selectedMonths == wanted)
    selectedMonths.clear();
  else
    selectedMonths = wanted;
  warningMessage.reset();
  applySelectedMonths();
}

bool ThaiDateRangePickerDialogState::isShortcutActive(const QList<int>& months) const {
  return selectedMonths == QSet<int>(months.begin(), months.end());
}

bool ThaiDateRangePickerDialogState::canGoToPreviousYear() const {
  return selectedYear - 1 >= params_.firstDate.year();
}

bool ThaiDateRangePickerDialogState::canGoToNextYear() const { return selectedYear < params_.lastDate.year(); }

void ThaiDateRangePickerDialogState::previousYear() {
  if (!canGoToPreviousYear()) return;
  --selectedYear;
  validateAndApplyYearChange();
}

void ThaiDateRangePickerDialogState::nextYear() {
  if (!canGoToNextYear()) return;
  ++selectedYear;
  validateAndApplyYearChange();
}

// Keeps the ticked months that can still be chosen in the new year, else falls back to the latest
// one that can. Going from November 2023 to 2024 with lastDate 10 March 2024 ticks March.
void ThaiDateRangePickerDialogState::validateAndApplyYearChange() {
  const auto selectable = [&](int m) {
    const QDate S(selectedYear, m, 1);
    return S <= params_.lastDate && lastOfMonth(S) >= params_.firstDate;
  };
  QList<int> ticked(selectedMonths.begin(), selectedMonths.end());
  std::sort(ticked.begin(), ticked.end());
  QSet<int> found;
  for (int m : ticked)
    if (selectable(m)) found.insert(m);
  if (found.isEmpty())
    for (int m = 12; m >= 1; --m)
      if (selectable(m)) {
        found.insert(m);
        break;
      }
  if (!found.isEmpty()) {
    selectedMonths = found;
    warningMessage.reset();
    applySelectedMonths();
    return;
  }
  selectedMonths.clear();
  warningMessage = kOutOfRange;
  notify();
}

// Turns the ticks into dates, from the first ticked month to the last, clipped to the limits:
// months 2 and 3 of 2024 with lastDate 10 March give 1 February to 10 March. A gap between months
// shows only in selectedMonths.
void ThaiDateRangePickerDialogState::applySelectedMonths() {
  if (selectedMonths.isEmpty()) {
    // Clearing the dates too keeps the period of the months just unticked from being applied.
    startDate.reset();
    endDate.reset();
    warningMessage = kPickOneMonth;
    notify();
    return;
  }
  const int first = *std::min_element(selectedMonths.begin(), selectedMonths.end());
  const int last = *std::max_element(selectedMonths.begin(), selectedMonths.end());
  const QDate start = std::max(QDate(selectedYear, first, 1), params_.firstDate);
  const QDate end = std::min(lastOfMonth(QDate(selectedYear, last, 1)), params_.lastDate);
  setDates(start, end);
  activePreset = kCustom;
  displayedMonth = QDate(selectedYear, first, 1);
  warningMessage.reset();
  notify();
  startDetached(loadMonthRevenue(displayedMonth));
}

// -------------------------------------------------------------------- apply

bool ThaiDateRangePickerDialogState::canApply() const {
  // Day mode needs only a start, because result uses it for a missing end.
  if (isMonthMode()) return !selectedMonths.isEmpty() && startDate.has_value();
  return startDate && *startDate >= params_.firstDate;
}

// A start without an end gives one whole day, 00:00:00 to 23:59:59. The preset keeps the spelling
// it was chosen with. In month mode the sorted months and the year go along, since two dates can't
// show a gap between months.
ThaiDateRangeWithPreset ThaiDateRangePickerDialogState::result() const {
  ThaiDateRangeWithPreset r;
  const QDate start = startDate.value_or(params_.lastDate);
  const QDate end = endDate.value_or(start);
  r.start = QDateTime(start, QTime(0, 0, 0));
  r.end = QDateTime(end, QTime(23, 59, 59));
  r.preset = safeActivePreset();
  if (isMonthMode()) {
    QList<int> months(selectedMonths.begin(), selectedMonths.end());
    std::sort(months.begin(), months.end());
    r.selectedMonths = months;
    r.selectedYear = selectedYear;
  }
  return r;
}

// Runs detached, so this object may be gone when the answer arrives. The month is taken by value
// because displayedMonth can change during the wait.
QCoro::Task<> ThaiDateRangePickerDialogState::loadMonthRevenue(QDate month) {
  if (!params_.onFetchMonthRevenue) co_return;
  QPointer<ThaiDateRangePickerDialogState> self(this);
  // The copy lives in the coroutine, so the loader stays valid even if this object and its params_
  // go during the wait.
  MonthRevenueLoader loader = params_.onFetchMonthRevenue;
  DailyRevenue answer;
  try {
    auto task = loader(month);
    answer = co_await std::move(task);
  } catch (...) {
    co_return;  // a failing loader is ignored
  }
  // Must come before members are touched again; an empty answer changes nothing and sends no
  // signal.
  if (!self || answer.isEmpty()) co_return;
  // Merges day by day, so months loaded earlier stay and answers for different months can arrive
  // in any order.
  for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) self->revenueMap.insert(it.key(), it.value());
  Q_EMIT self->changed();
}

}  // namespace qv::ui
