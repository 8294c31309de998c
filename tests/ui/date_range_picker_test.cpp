// The date range picker: presets, range rules and texts as tables on fixed
// first and last dates (month ends, leap years, the change of year), the
// day, whole-month and month/year selections, and the real dialog on its
// wide and narrow layouts.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"
#include "ui/thai_date_range_picker_state.h"
#include "ui/widgets/thai_date_range_picker.h"

using namespace qv::ui;
using State = ThaiDateRangePickerDialogState;

// Googletest finds PrintTo by argument-dependent lookup, so these overloads must sit in the
// namespace of the Qt types. The macros open that namespace when Qt is built inside one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// ISO form such as 2025-03-15 keeps a failed comparison readable; an invalid date prints as
// nothing, because QDate turns it into an empty string.
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
QT_END_NAMESPACE

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Both ends are set to midnight, and preset, months and year keep their defaults. Expected results
// that end at 23:59:59 therefore show that the state sets the closing time itself.
ThaiDateRangeWithPreset rangeOf(QDate a, QDate b) {
  ThaiDateRangeWithPreset r;
  r.start = QDateTime(a, QTime(0, 0));
  r.end = QDateTime(b, QTime(0, 0));
  return r;
}

// Without an initial range the picker starts on the last date alone, a one-day range that lies
// within the bounds in each test relying on it. Leaving out the preset is a case of its own: the
// opening test expects "custom" to be active then.
std::unique_ptr<State> open(QDate F, QDate L, std::optional<QString> preset = std::nullopt,
                            std::optional<ThaiDateRangeWithPreset> initial = std::nullopt) {
  ThaiDateRangePickerParams p;
  p.firstDate = F;
  p.lastDate = L;
  p.initialDateRange = initial.value_or(rangeOf(L, L));
  p.initialPreset = preset;
  return std::make_unique<State>(p);
}

// QSet has no defined iteration order, so the ticks are sorted before they are compared with a
// list. Expected lists must be written in ascending order.
QList<int> sorted(const QSet<int>& s) {
  QList<int> l(s.begin(), s.end());
  std::sort(l.begin(), l.end());
  return l;
}

// One row of the preset table. The name becomes the suffix of the generated test's name, so it
// must be unique and made of characters googletest accepts, without spaces or dashes.
struct PresetCase {
  const char* name;
  QDate F, L;
  const char* id;
  QDate start, end;
  int year;
  // The months ticked within the row's year. A range that crosses New Year ticks just the month of
  // its end: 17 September 2024 to 15 March 2025 gives {3}, not September to March.
  QList<int> months;
  // The first day of the month that holds the end of the range, so a preset turns the calendar to
  // its last month: 1 February to 1 March 2024 shows March.
  QDate displayed;
  const char* rangeText;
};

class PresetTable : public ::testing::TestWithParam<PresetCase> {};

// Each row gets a fresh state, so no preset inherits dates or ticks from another. The range text
// is asked for by id and not read from the applied dates, which is why the two can differ when the
// first date cuts the range.
TEST_P(PresetTable, AppliesItsRangeTicksItsMonthsAndTellsItsSpan) {
  const PresetCase& c = GetParam();
  auto s = open(c.F, c.L);
  s->applyPresetDates(QString::fromLatin1(c.id));
  EXPECT_EQ(*s->startDate, c.start);
  EXPECT_EQ(*s->endDate, c.end);
  EXPECT_EQ(s->selectedYear, c.year);
  EXPECT_EQ(sorted(s->selectedMonths), c.months);
  EXPECT_EQ(s->displayedMonth, c.displayed);
  EXPECT_EQ(s->formatPresetRange(QString::fromLatin1(c.id)), QString::fromUtf8(c.rangeText));
}

// Lies years before each last date it is paired with, so even the 180-day preset is not cut by the
// lower bound. Tests of that bound pass their own first date.
const QDate kFar = D(2015, 1, 1);
// Day presets count the last date itself, so N days start N - 1 days earlier: last7days on 3
// January 2025 goes back 6 days to 28 December 2024. The rows also pin the synonyms, such as 7days
// and this_month. In the final row 10 January 2020 less 29 days is 12 December 2019; the applied
// start is raised to 1 January 2020 while the text still names December.
INSTANTIATE_TEST_SUITE_P(Presets, PresetTable,
                         ::testing::Values(PresetCase{.name = "LastMonthInJanuary",
                                                      .F = kFar,
                                                      .L = D(2025, 1, 10),
                                                      .id = "lastMonth",
                                                      .start = D(2024, 12, 1),
                                                      .end = D(2024, 12, 31),
                                                      .year = 2024,
                                                      .months = {12},
                                                      .displayed = D(2024, 12, 1),
                                                      .rangeText = "1 - 31 ธ.ค. 67"},
                                           PresetCase{.name = "Last7DaysOverNewYear",
                                                      .F = kFar,
                                                      .L = D(2025, 1, 3),
                                                      .id = "last7days",
                                                      .start = D(2024, 12, 28),
                                                      .end = D(2025, 1, 3),
                                                      .year = 2025,
                                                      .months = {1},
                                                      .displayed = D(2025, 1, 1),
                                                      .rangeText = "28 ธ.ค. 67 - 3 ม.ค. 68"},
                                           PresetCase{.name = "SynonymOf7Days",
                                                      .F = kFar,
                                                      .L = D(2025, 1, 3),
                                                      .id = "7days",
                                                      .start = D(2024, 12, 28),
                                                      .end = D(2025, 1, 3),
                                                      .year = 2025,
                                                      .months = {1},
                                                      .displayed = D(2025, 1, 1),
                                                      .rangeText = "28 ธ.ค. 67 - 3 ม.ค. 68"},
                                           PresetCase{.name = "ThisMonthOnTheFirst",
                                                      .F = kFar,
                                                      .L = D(2024, 3, 1),
                                                      .id = "thisMonth",
                                                      .start = D(2024, 3, 1),
                                                      .end = D(2024, 3, 1),
                                                      .year = 2024,
                                                      .months = {3},
                                                      .displayed = D(2024, 3, 1),
                                                      .rangeText = "1 มี.ค. 67"},
                                           PresetCase{.name = "ThisMonthOnLeapDay",
                                                      .F = kFar,
                                                      .L = D(2024, 2, 29),
                                                      .id = "this_month",
                                                      .start = D(2024, 2, 1),
                                                      .end = D(2024, 2, 29),
                                                      .year = 2024,
                                                      .months = {2},
                                                      .displayed = D(2024, 2, 1),
                                                      .rangeText = "1 - 29 ก.พ. 67"},
                                           PresetCase{.name = "LastMonthIsALeapFebruary",
                                                      .F = kFar,
                                                      .L = D(2024, 3, 31),
                                                      .id = "lastMonth",
                                                      .start = D(2024, 2, 1),
                                                      .end = D(2024, 2, 29),
                                                      .year = 2024,
                                                      .months = {2},
                                                      .displayed = D(2024, 2, 1),
                                                      .rangeText = "1 - 29 ก.พ. 67"},
                                           PresetCase{.name = "LastMonthIsAPlainFebruary",
                                                      .F = kFar,
                                                      .L = D(2023, 3, 31),
                                                      .id = "last_month",
                                                      .start = D(2023, 2, 1),
                                                      .end = D(2023, 2, 28),
                                                      .year = 2023,
                                                      .months = {2},
                                                      .displayed = D(2023, 2, 1),
                                                      .rangeText = "1 - 28 ก.พ. 66"},
                                           PresetCase{.name = "Last30DaysOverLeapDay",
                                                      .F = kFar,
                                                      .L = D(2024, 3, 1),
                                                      .id = "last30days",
                                                      .start = D(2024, 2, 1),
                                                      .end = D(2024, 3, 1),
                                                      .year = 2024,
                                                      .months = {2, 3},
                                                      .displayed = D(2024, 3, 1),
                                                      .rangeText = "1 ก.พ. - 1 มี.ค. 67"},
                                           PresetCase{.name = "Last180DaysAcrossAYear",
                                                      .F = kFar,
                                                      .L = D(2025, 3, 15),
                                                      .id = "180days",
                                                      .start = D(2024, 9, 17),
                                                      .end = D(2025, 3, 15),
                                                      .year = 2025,
                                                      .months = {3},
                                                      .displayed = D(2025, 3, 1),
                                                      .rangeText = "17 ก.ย. 67 - 15 มี.ค. 68"},
                                           PresetCase{.name = "Last90DaysInOneYear",
                                                      .F = kFar,
                                                      .L = D(2025, 12, 31),
                                                      .id = "last90days",
                                                      .start = D(2025, 10, 3),
                                                      .end = D(2025, 12, 31),
                                                      .year = 2025,
                                                      .months = {10, 11, 12},
                                                      .displayed = D(2025, 12, 1),
                                                      .rangeText = "3 ต.ค. - 31 ธ.ค. 68"},
                                           PresetCase{.name = "Yesterday",
                                                      .F = kFar,
                                                      .L = D(2025, 3, 1),
                                                      .id = "yesterday",
                                                      .start = D(2025, 2, 28),
                                                      .end = D(2025, 2, 28),
                                                      .year = 2025,
                                                      .months = {2},
                                                      .displayed = D(2025, 2, 1),
                                                      .rangeText = "28 ก.พ. 68"},
                                           PresetCase{.name = "TodayIsTheLastDate",
                                                      .F = kFar,
                                                      .L = D(2025, 3, 15),
                                                      .id = "today",
                                                      .start = D(2025, 3, 15),
                                                      .end = D(2025, 3, 15),
                                                      .year = 2025,
                                                      .months = {3},
                                                      .displayed = D(2025, 3, 1),
                                                      .rangeText = "15 มี.ค. 68"},
                                           // The applied range starts at F; the range text does not.
                                           PresetCase{.name = "RaisedToTheFirstDate",
                                                      .F = D(2020, 1, 1),
                                                      .L = D(2020, 1, 10),
                                                      .id = "last30days",
                                                      .start = D(2020, 1, 1),
                                                      .end = D(2020, 1, 10),
                                                      .year = 2020,
                                                      .months = {1},
                                                      .displayed = D(2020, 1, 1),
                                                      .rangeText = "12 ธ.ค. 62 - 10 ม.ค. 63"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Buddhist Era years are the Gregorian year plus 543, so 2025 becomes 2568, and the short form
// keeps the last two digits, 68. The formatters are called on the class, with no state behind
// them.
TEST(DateRangeTexts, BuddhistEraDatesSpansAndRevenue) {
  EXPECT_EQ(State::formatThaiDate(D(2025, 1, 5)), "5 ม.ค. 2568");
  EXPECT_EQ(State::formatShortDate(D(2025, 1, 5)), "5 ม.ค. 68");
  // The four spans cover the ways a text is shortened: different years print both dates in full,
  // one day prints once, one month shares its month and year, and two months of one year share the
  // year.
  struct Span {
    QDate a, b;
    const char* text;
  };
  for (const Span& c : {Span{.a = D(2024, 12, 28), .b = D(2025, 1, 3), .text = "28 ธ.ค. 67 - 3 ม.ค. 68"},
                        Span{.a = D(2025, 1, 5), .b = D(2025, 1, 5), .text = "5 ม.ค. 68"},
                        Span{.a = D(2025, 1, 1), .b = D(2025, 1, 7), .text = "1 - 7 ม.ค. 68"},
                        Span{.a = D(2025, 1, 15), .b = D(2025, 2, 13), .text = "15 ม.ค. - 13 ก.พ. 68"}})
    EXPECT_EQ(State::formatDateSpan(c.a, c.b), QString::fromUtf8(c.text));
  // Zero and negative amounts give an empty text. Amounts below a thousand are cut, not rounded,
  // so 999.90 shows 999. Small thousands keep one decimal unless it is zero: 1960 is 1.96k, rounds
  // to 2.0 and shows 2k, while 12345 shows 12k with no decimal.
  struct Money {
    double x;
    const char* text;
  };
  // The unit is chosen before rounding: 999600 is still below a million, so it shows as 1000k and
  // does not move up to 1M. The streamed amount names the row when a check fails, as all rows
  // share one test.
  for (const Money& m :
       {Money{.x = 0, .text = ""}, Money{.x = -5, .text = ""}, Money{.x = 950, .text = "฿950"},
        Money{.x = 999.90, .text = "฿999"}, Money{.x = 1500, .text = "฿1.5k"}, Money{.x = 1960, .text = "฿2k"},
        Money{.x = 2000, .text = "฿2k"}, Money{.x = 12345, .text = "฿12k"}, Money{.x = 999600, .text = "฿1000k"},
        Money{.x = 1340000, .text = "฿1.3M"}})
    EXPECT_EQ(State::formatCellRevenue(m.x), QString::fromUtf8(m.text)) << m.x;
  // Titles use the full month name and the four-digit year; the year title gives both eras, with
  // two spaces between them.
  EXPECT_EQ(State::monthTitle(D(2025, 1, 1)), "มกราคม 2568");
  EXPECT_EQ(State::yearTitle(2025), "ปี พ.ศ. 2568  (ค.ศ. 2025)");
}

// The summary describes the ticks as they are, while the day count stops at the last date. With 15
// March 2025 as the last date, the first quarter still reads January to March but counts 31 + 28 +
// 15 = 74 days.
TEST(DateRangeTexts, MonthSummariesAndTheirDayCounts) {
  auto s = open(kFar, D(2025, 3, 15));
  s->selectedYear = 2025;
  struct Row {
    QSet<int> months;
    int year;
    const char* text;
    int days;
  };
  // The rows cover each wording: nothing ticked, a full quarter, a single month, an unbroken run
  // shown by its two ends, months with gaps listed one by one, and the whole year. April to August
  // 2024 counts 30 + 31 + 30 + 31 + 31 = 153 days; April 2025 lies wholly after the last date and
  // counts 0.
  for (const Row& r : {Row{.months = {}, .year = 2025, .text = "กรุณาแตะเลือกเดือนที่ต้องการดูข้อมูล", .days = 0},
                       Row{.months = {1, 2, 3}, .year = 2025, .text = "ไตรมาส 1 (ม.ค. - มี.ค. 2568)", .days = 74},
                       Row{.months = {3}, .year = 2025, .text = "มีนาคม พ.ศ. 2568", .days = 15},
                       Row{.months = {4, 5, 6, 7, 8}, .year = 2024, .text = "เม.ย. – ส.ค. 2567 (5 เดือน)", .days = 153},
                       Row{.months = {1, 3, 5}, .year = 2024, .text = "ม.ค., มี.ค., พ.ค. 2567 (3 เดือน)", .days = 93},
                       Row{.months = {1, 3}, .year = 2024, .text = "ม.ค., มี.ค. 2567 (2 เดือน)", .days = 62},
                       Row{.months = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                       .year = 2024,
                       .text = "ทั้งปี พ.ศ. 2567 (12 เดือน)",
                       .days = 366},
                       Row{.months = {10, 11, 12}, .year = 2023, .text = "ไตรมาส 4 (ต.ค. - ธ.ค. 2566)", .days = 92},
                       Row{.months = {4}, .year = 2025, .text = "เมษายน พ.ศ. 2568", .days = 0}}) {
    // The fields are set directly, so the tap rules cannot drop the future month of the final row.
    // The summary reads these fields, whereas the day count takes the months and the year as
    // arguments.
    s->selectedMonths = r.months;
    s->selectedYear = r.year;
    EXPECT_EQ(s->formatSelectedMonthsSummary(), QString::fromUtf8(r.text));
    EXPECT_EQ(s->calculateSelectedMonthsDays(r.months, r.year), r.days) << r.text;
  }
}

TEST(DateRangeOpening, InitialPresetRangeAndTickedMonths) {
  // "7days" applies its range and marks the "7 วันล่าสุด" entry.
  auto s = open(kFar, D(2025, 3, 15), QStringLiteral("7days"));
  // Seven days including 15 March start on 9 March; the initial range of 15 March alone gives way
  // to the preset.
  EXPECT_EQ(*s->startDate, D(2025, 3, 9));
  // The list entry is matched through the synonym, yet the result below hands back the caller's
  // own spelling, "7days". Normalising the stored id would break that second check.
  EXPECT_TRUE(s->isPresetActive("last7days"));
  // Page 0 holds the presets and page 1 the months, so a known preset opens the narrow layout on
  // the list where it is marked.
  EXPECT_EQ(s->safeMobileTab(), 0);
  EXPECT_EQ(s->result().preset, "7days");
  // An unknown preset keeps the initial range, marks nothing, is returned.
  auto u = open(kFar, D(2025, 3, 15), QStringLiteral("fortnight"), rangeOf(D(2025, 2, 1), D(2025, 2, 10)));
  EXPECT_EQ(*u->startDate, D(2025, 2, 1));
  for (const DatePresetEntry& e : u->getPresetsList()) EXPECT_FALSE(u->isPresetActive(e.id)) << e.id.toStdString();
  EXPECT_EQ(u->result().preset, "fortnight");
  // No preset: the range raised to F, "custom" active, months page first.
  auto c = open(D(2025, 1, 10), D(2025, 3, 15), std::nullopt, rangeOf(D(2024, 12, 1), D(2025, 2, 3)));
  // The start of 1 December 2024 lies before the first date and is raised to it; the end of 3
  // February is within the bounds and stays.
  EXPECT_EQ(*c->startDate, D(2025, 1, 10));
  EXPECT_TRUE(c->isPresetActive("custom"));
  EXPECT_EQ(c->safeMobileTab(), 1);
  // The ticks follow the raised start. 10 January to 3 February lies in one year and ticks both
  // months; with the December start kept, the range would cross New Year and tick February alone.
  EXPECT_EQ(sorted(c->selectedMonths), (QList<int>{1, 2}));
  // Different years: only the end's month is ticked.
  auto y = open(kFar, D(2025, 3, 15), std::nullopt, rangeOf(D(2024, 11, 5), D(2025, 1, 3)));
  EXPECT_EQ(sorted(y->selectedMonths), QList<int>{1});
  // A returned record's months come back as they were.
  ThaiDateRangeWithPreset back = rangeOf(D(2024, 1, 1), D(2024, 3, 31));
  // January to March as a plain range would tick February too. The gap in this list shows that the
  // months stored in the record win over those worked out from its dates.
  back.selectedMonths = QList<int>{1, 3};
  back.selectedYear = 2024;
  auto r = open(kFar, D(2025, 3, 15), std::nullopt, back);
  EXPECT_EQ(sorted(r->selectedMonths), (QList<int>{1, 3}));
  EXPECT_EQ(r->formatSelectedMonthsSummary(), "ม.ค., มี.ค. 2567 (2 เดือน)");
  // An initial range that ends before it starts is the start day alone.
  auto b = open(kFar, D(2025, 3, 15), std::nullopt, rangeOf(D(2025, 3, 10), D(2025, 3, 2)));
  EXPECT_EQ(*b->endDate, D(2025, 3, 10));
}

// The taps form one sequence on one state, so each check depends on the taps before it; a step
// added in the middle changes what the next tap means.
TEST(DateRangeDays, TwoTapSelectionAndItsRefusals) {
  auto s = open(D(2025, 1, 10), D(2025, 3, 15));
  // The wide layout with the calendar panel is day mode. In month mode the summary and the badge
  // would describe the ticked months and not the tapped days.
  s->setWide(true);
  s->rightPanelMode = "calendar";
  s->onDateTap(D(2025, 3, 3));
  // An empty end marks a range that waits for its second tap; the first tap drops the end the
  // picker opened with.
  EXPECT_FALSE(s->endDate);
  s->onDateTap(D(2025, 3, 3));  // the same day twice: one day
  EXPECT_EQ(*s->endDate, D(2025, 3, 3));
  EXPECT_TRUE(s->dayCell(D(2025, 3, 3)).single);
  EXPECT_EQ(s->summaryText(), "3 มี.ค. 2568");
  EXPECT_EQ(*s->dayCountBadge(), 1);
  s->onDateTap(D(2025, 3, 12));  // a third tap starts afresh
  EXPECT_EQ(*s->startDate, D(2025, 3, 12));
  EXPECT_FALSE(s->endDate);
  s->onDateTap(D(2025, 3, 5));  // earlier than the first: moves it
  EXPECT_EQ(*s->startDate, D(2025, 3, 5));
  EXPECT_FALSE(s->endDate);
  s->onDateTap(D(2025, 3, 16));  // after L: refused, the first day waits
  // A missing warning reads as an empty text here, so the check fails with a message instead of
  // dereferencing an empty optional.
  EXPECT_EQ(s->warningMessage.value_or(""), State::kNotYetDay);
  EXPECT_EQ(*s->startDate, D(2025, 3, 5));
  EXPECT_FALSE(s->endDate);
  s->onDateTap(D(2025, 1, 9));  // before F
  EXPECT_EQ(s->warningMessage.value_or(""), State::kOutOfRange);
  s->onDateTap(D(2025, 3, 11));
  // An accepted tap clears the warning left by the refused one, and it completes the range with
  // the first day that survived both refusals.
  EXPECT_FALSE(s->warningMessage);
  EXPECT_EQ(s->summaryText(), "5 มี.ค. 2568 – 11 มี.ค. 2568");
  // Both ends count: 5 to 11 March is 7 days, not the difference of 6.
  EXPECT_EQ(*s->dayCountBadge(), 7);
  EXPECT_TRUE(s->dayCell(D(2025, 3, 5)).rangeStart);
  EXPECT_TRUE(s->dayCell(D(2025, 3, 8)).inRange);
  EXPECT_TRUE(s->dayCell(D(2025, 3, 11)).rangeEnd);
  // Days before the first date and days after the last date are marked by separate flags of the
  // cell.
  EXPECT_TRUE(s->dayCell(D(2025, 1, 9)).beforeFirst);
  EXPECT_TRUE(s->dayCell(D(2025, 3, 16)).disabled);
  EXPECT_EQ(s->safeActivePreset(), "custom");
  // Only a first day tapped: the result is that day from 00:00:00 to 23:59:59.
  s->onDateTap(D(2025, 2, 20));
  const ThaiDateRangeWithPreset r = s->result();
  EXPECT_EQ(r.start, QDateTime(D(2025, 2, 20), QTime(0, 0, 0)));
  EXPECT_EQ(r.end, QDateTime(D(2025, 2, 20), QTime(23, 59, 59)));
  // Day mode leaves the months out of the result, so a caller can tell chosen days from ticked
  // months.
  EXPECT_FALSE(r.selectedMonths);
}

TEST(DateRangeDays, WholeMonthArrowsGridAndRevenueKeys) {
  ThaiDateRangePickerParams p;
  p.firstDate = D(2025, 1, 10);
  p.lastDate = D(2025, 3, 15);
  p.initialDateRange = rangeOf(p.lastDate, p.lastDate);
  // Keys are ISO dates with leading zeros. The three entries are a usable one, a key without the
  // zeros whose day is also before the first date, and a day after the last date.
  p.dailyRevenueMap = DailyRevenue{{"2025-03-05", 1500}, {"2025-1-5", 99}, {"2025-03-20", 10}};
  State s(p);
  s.selectEntireMonth(D(2025, 3, 1));
  EXPECT_EQ(*s.startDate, D(2025, 3, 1));
  // A whole month is cut at the last date, so March ends on the 15th. It still counts as fully
  // selected just below, since the test is against the part that can be chosen.
  EXPECT_EQ(*s.endDate, D(2025, 3, 15));
  EXPECT_TRUE(s.isMonthFullySelected(D(2025, 3, 1)));
  s.selectEntireMonth(D(2025, 1, 1));  // the month holding F starts at F
  EXPECT_EQ(*s.startDate, D(2025, 1, 10));
  EXPECT_EQ(*s.endDate, D(2025, 1, 31));
  // December ends on 31 December, before the first date of 10 January, so nothing of it can be
  // chosen and the tap is refused with a warning.
  s.selectEntireMonth(D(2024, 12, 1));
  EXPECT_EQ(s.warningMessage.value_or(""), State::kOutOfRange);
  EXPECT_TRUE(s.monthEndsBeforeFirst(D(2024, 12, 1)));
  // Selecting January did not turn the calendar: it still shows March, the month of the last date,
  // so there is no next month to go to.
  EXPECT_FALSE(s.canGoToNextMonth());
  s.previousMonth();
  s.previousMonth();
  s.previousMonth();
  // Three steps back from March reach December 2024, past the month of the first date: the back
  // arrow is not stopped there, and moving clears the earlier warning.
  EXPECT_EQ(s.displayedMonth, D(2024, 12, 1));
  EXPECT_FALSE(s.warningMessage);
  EXPECT_TRUE(s.canGoToNextMonth());
  s.displayedMonth = D(2025, 3, 1);
  EXPECT_EQ(s.monthGrid().size(), 42);  // the 1st a Saturday, 31 days: 6 rows
  // Weeks start on Sunday, so a Saturday the 1st has six cells before it and sits at index 6.
  // Those 6 cells plus 31 days make 37, which fills up to 42.
  EXPECT_EQ(s.monthGrid().at(6), D(2025, 3, 1));
  // Set directly, because the next arrow stops at the month of the last date and could not reach
  // 2026.
  s.displayedMonth = D(2026, 2, 1);
  EXPECT_EQ(s.monthGrid().size(), 28);  // the 1st a Sunday, 28 days: 4 rows
  EXPECT_EQ(s.dayCell(D(2025, 3, 5)).revenue, 1500);
  EXPECT_EQ(s.dayCell(D(2025, 1, 5)).revenue, 0);   // before F, and the key has no leading zeros
  EXPECT_EQ(s.dayCell(D(2025, 3, 20)).revenue, 0);  // after L
}

// Like the day test, this is one sequence: the second tap on the quarter unticks everything
// because the refused quarter between them left the ticks alone.
TEST(DateRangeMonths, ShortcutsCardsAndYearChanges) {
  auto s = open(kFar, D(2025, 2, 15));
  s->setWide(true);  // month mode
  s->selectSpecificMonths({1, 2, 3});
  // March has not begun on 15 February, so it is dropped and the rest of the quarter is kept. The
  // badge below counts 31 + 15 = 46 days.
  EXPECT_EQ(sorted(s->selectedMonths), (QList<int>{1, 2}));
  EXPECT_EQ(*s->startDate, D(2025, 1, 1));
  EXPECT_EQ(*s->endDate, D(2025, 2, 15));
  EXPECT_EQ(s->summaryText(), "ม.ค. – ก.พ. 2568 (2 เดือน)");
  EXPECT_EQ(*s->dayCountBadge(), 46);
  // The shortcut is compared with all three of its months, so it is not active while January and
  // February alone are ticked.
  EXPECT_FALSE(s->isShortcutActive({1, 2, 3}));
  s->selectSpecificMonths({4, 5, 6});
  // The second quarter has no month that has begun, so the whole tap is refused, unlike the first
  // quarter, which was trimmed.
  EXPECT_EQ(s->warningMessage.value_or(""), State::kNotYetMonths);
  s->selectSpecificMonths({1, 2, 3});  // the same chip again unticks everything
  EXPECT_TRUE(s->selectedMonths.isEmpty());
  EXPECT_EQ(s->warningMessage.value_or(""), State::kPickOneMonth);
  // With no month ticked there is no range either, and without one the choice cannot be applied.
  EXPECT_FALSE(s->startDate);
  EXPECT_FALSE(s->canApply());
  s->onMonthCardTapped(3);
  // A future month's card is refused with the singular warning and ticks nothing, so the following
  // tap on February makes it the sole month.
  EXPECT_EQ(s->warningMessage.value_or(""), State::kNotYetMonth);
  s->onMonthCardTapped(2);
  EXPECT_EQ(*s->startDate, D(2025, 2, 1));
  EXPECT_TRUE(s->canApply());
  s->onMonthCardTapped(2);  // unticking the only month
  EXPECT_EQ(s->warningMessage.value_or(""), State::kPickOneMonth);
  EXPECT_FALSE(s->canApply());

  // Year changes keep the ticked months that exist there, else the latest.
  auto y = open(kFar, D(2025, 3, 15));
  y->setWide(true);
  y->selectedMonths = {3};
  y->selectedYear = 2025;
  y->previousYear();
  EXPECT_EQ(y->selectedYear, 2024);
  // March exists in 2024 too, so it stays ticked, and as that year is past the range covers the
  // month to its 31st.
  EXPECT_EQ(sorted(y->selectedMonths), QList<int>{3});
  EXPECT_EQ(*y->startDate, D(2024, 3, 1));
  EXPECT_EQ(*y->endDate, D(2024, 3, 31));
  // November and December 2025 lie after the last date, so going forward leaves neither of them.
  // The tick falls back to March, the latest month begun, and the range ends on the 15th.
  y->selectedMonths = {11, 12};
  y->nextYear();
  EXPECT_EQ(sorted(y->selectedMonths), QList<int>{3});
  EXPECT_EQ(*y->startDate, D(2025, 3, 1));
  EXPECT_EQ(*y->endDate, D(2025, 3, 15));
  EXPECT_FALSE(y->canGoToNextYear());
  // A year whose months all end before F (F on the last day of the year).
  auto f = open(D(2024, 12, 31), D(2025, 3, 15));
  f->selectedYear = 2025;
  f->selectedMonths = {1};
  EXPECT_TRUE(f->canGoToPreviousYear());
  f->previousYear();
  // January to November 2024 end before the first date, and December is left with its one day, the
  // 31st. The ticked January is therefore replaced by December, and the range starts on the first
  // date itself.
  EXPECT_EQ(sorted(f->selectedMonths), QList<int>{12});
  EXPECT_EQ(*f->startDate, D(2024, 12, 31));
  EXPECT_FALSE(f->canGoToPreviousYear());
}

// A preset sets the dates and the ticks together, and the mode decides which of them the summary,
// the badge and the result report.
TEST(DateRangeModes, MonthModeResultCarriesTheMonthsDayModeDoesNot) {
  auto s = open(kFar, D(2025, 3, 15));
  s->setWide(true);
  s->onPresetSelected("last7days");
  EXPECT_EQ(*s->startDate, D(2025, 3, 9));
  EXPECT_EQ(sorted(s->selectedMonths), QList<int>{3});
  EXPECT_EQ(s->summaryText(), "มีนาคม พ.ศ. 2568");
  // Month mode counts March up to the last date, 15 days, although the preset's own range from 9
  // to 15 March has 7. The result below still carries the preset's dates, not 1 March.
  EXPECT_EQ(*s->dayCountBadge(), 15);
  ThaiDateRangeWithPreset r = s->result();
  EXPECT_EQ(r.start, QDateTime(D(2025, 3, 9), QTime(0, 0, 0)));
  EXPECT_EQ(r.end, QDateTime(D(2025, 3, 15), QTime(23, 59, 59)));
  EXPECT_EQ(r.preset, "last7days");
  EXPECT_EQ(r.selectedMonths, QList<int>{3});
  EXPECT_EQ(r.selectedYear, 2025);
  // Changing the panel alone is enough: the dates and the preset stay, but the months and the year
  // drop out of the result and the summary names the days.
  s->rightPanelMode = "calendar";
  r = s->result();
  EXPECT_FALSE(r.selectedMonths);
  EXPECT_FALSE(r.selectedYear);
  EXPECT_EQ(s->summaryText(), "9 มี.ค. 2568 – 15 มี.ค. 2568");
  // Narrow: month mode is the months page.
  s->setWide(false);
  // Page 1 of the narrow layout is month mode and page 2 is not; the panel mode, still set to the
  // calendar here, does not decide it there.
  s->mobileTab = 1;
  EXPECT_TRUE(s->isMonthMode());
  s->mobileTab = 2;
  EXPECT_FALSE(s->isMonthMode());
}

// The counter is declared first so that it outlives the state whose loader refers to it.
TEST(DateRangeRevenue, LoadsMergeInArrivalOrderAndFailuresAreIgnored) {
  int calls = 0;
  ThaiDateRangePickerParams p;
  p.firstDate = kFar;
  p.lastDate = D(2025, 3, 15);
  p.initialDateRange = rangeOf(p.lastDate, p.lastDate);
  p.onFetchMonthRevenue = [&calls](QDate month) -> QCoro::Task<DailyRevenue> {
    // Counted before the failure, so a load that throws is still counted as a call.
    ++calls;
    // Thrown inside a coroutine, so the error is kept in the task and surfaces where the task is
    // awaited, not at the call.
    if (month.month() == 1) throw std::runtime_error("offline");
    // The month arrives as its first day, so the key is the 2nd. The amount is a thousand times
    // the month number, which tells the loads apart: March gives 3000 and February 2000.
    co_return DailyRevenue{{State::dateKey(month.addDays(1)), 1000.0 * month.month()}};
  };
  auto s = std::make_unique<State>(p);
  // The event loop must run before the amounts are read. Opening alone has loaded the displayed
  // month, March.
  qvtest::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s->revenueOf(D(2025, 3, 2)), 3000);
  s->previousMonth();
  s->previousMonth();  // January's loader fails: nothing changes
  qvtest::processEvents();
  // One load for opening and one for each of the two steps back, the failing January included.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(s->revenueOf(D(2025, 2, 2)), 2000);
  // A day without an amount reads as 0, so the failed load looks like a month without data.
  EXPECT_EQ(s->revenueOf(D(2025, 1, 2)), 0);
}

// The real dialog ------------------------------------------------------

class DateRangeDialog : public ::testing::Test {
 protected:
  // The fake clock fixes today at 15 March 2025, which the dialog takes as its last date. The
  // window starts wide enough for the wide layout, and the overlay host is installed before any
  // test opens a picker.
  void SetUp() override {
    clock.setNow(QDateTime(D(2025, 3, 15), QTime(10, 30)).toMSecsSinceEpoch());
    window.resize(1280, 800);
    window.show();
    OverlayHost::install(&window);
  }
  // Looked up anew on each call, as the dialog does not exist until the picker has opened; the
  // result is null when there is none.
  ThaiDateRangePickerDialog* dialog() { return window.findChild<ThaiDateRangePickerDialog*>(); }
  // Returns the first button of that name whose parents up to the dialog are shown too, so buttons
  // on hidden pages are passed over. It returns null without a dialog or a match, hence the
  // ASSERT_NE before some of the clicks.
  QPushButton* button(const QString& name) {
    ThaiDateRangePickerDialog* d = dialog();
    if (!d) return nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>(name))
      if (b->isVisibleTo(d)) return b;
    return nullptr;
  }
  // Unlike button(), this needs an open dialog: it is used without a null check. It still returns
  // null when no widget matches.
  template <typename T>
  T* visible(const QString& name) {
    for (T* w : dialog()->findChildren<T*>(name))
      if (w->isVisibleTo(dialog())) return w;
    return nullptr;
  }
  // Counts the copies of one name that are shown together, which a lookup of the first match could
  // not tell.
  int visibleCount(const QString& name) {
    int n = 0;
    for (QWidget* w : dialog()->findChildren<QWidget*>(name))
      if (w->isVisibleTo(dialog())) ++n;
    return n;
  }
  // Opens on 1 to 10 March 2025, a complete range, so the first day tapped starts a new one. The
  // caller must keep the task, as it delivers the chosen range once the dialog is closed.
  QCoro::Task<std::optional<ThaiDateRangeWithPreset>> openPicker(std::optional<QString> preset = std::nullopt) {
    return showThaiDateRangePicker(&window, QDateTime(D(2020, 1, 1), QTime(0, 0)),
                                   rangeOf(D(2025, 3, 1), D(2025, 3, 10)), std::nullopt, std::nullopt, std::nullopt,
                                   preset);
  }

  // The order matters: members are destroyed in reverse, so the window goes first while the fake
  // time still holds, and the scope ends before the clock it refers to.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
};

TEST_F(DateRangeDialog, WideLayoutPresetApplyReturnsTheMonthsOfMonthMode) {
  auto task = openPicker();
  // Lets the dialog build itself; the lookups below rely on its widgets.
  qvtest::processEvents();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(dialog()->state()->isWide());
  EXPECT_EQ(dialog()->state()->lastDate(), D(2025, 3, 15));  // the program's clock
  EXPECT_NE(button("mode_month"), nullptr);
  EXPECT_EQ(visibleCount("picker_help"), 1);
  EXPECT_NE(visible<QLabel>("picker_help")->text().indexOf("เลือกช่วงเวลาฝั่งซ้าย"), -1);
  ASSERT_NE(button("preset_last7days"), nullptr);
  button("preset_last7days")->click();
  EXPECT_TRUE(button("preset_last7days")->property("active").toBool());
  // The wide layout opens in month mode, so the badge counts March up to the 15th and not the
  // preset's 7 days.
  EXPECT_EQ(visible<QLabel>("picker_badge")->text(), "15 วัน");
  qvtest::grab(dialog(), "date_range_picker_wide");
  // The click comes before the await, because the task finishes when the dialog is answered.
  button("picker_apply")->click();
  const auto result = qvtest::await(std::move(task));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->start, QDateTime(D(2025, 3, 9), QTime(0, 0, 0)));
  EXPECT_EQ(result->preset, "last7days");
  EXPECT_EQ(result->selectedMonths, QList<int>{3});
}

// The wide layout shows the warning in two places, so both copies must appear with a refused tap
// and go with an accepted one.
TEST_F(DateRangeDialog, RefusedTapShowsItsMessageTwiceOnTheWideLayout) {
  auto task = openPicker();
  qvtest::processEvents();
  // The wide layout opens on the months, so the calendar panel has to be chosen before its day
  // buttons can be found.
  button("mode_calendar")->click();
  ASSERT_NE(button("month_next"), nullptr);
  EXPECT_FALSE(button("month_next")->isEnabled());  // the last date's month
  // One day after the fake clock's today, so the tap is refused although the button itself can be
  // clicked.
  button("day_2025-03-16")->click();
  EXPECT_EQ(visibleCount("picker_warning"), 2);
  // The opening range was complete and the refused tap changed nothing, so this tap starts a new
  // range and the next one ends it.
  button("day_2025-03-02")->click();
  button("day_2025-03-04")->click();
  EXPECT_EQ(visibleCount("picker_warning"), 0);
  button("picker_apply")->click();
  const auto result = qvtest::await(std::move(task));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->start.date(), D(2025, 3, 2));
  EXPECT_EQ(result->end, QDateTime(D(2025, 3, 4), QTime(23, 59, 59)));
  EXPECT_FALSE(result->selectedMonths);  // day mode
}

TEST_F(DateRangeDialog, WidthTestAt640AndTheNarrowTabsAndTiles) {
  // One pixel below the limit, and set before opening, so the picker is built narrow from the
  // start.
  window.resize(639, 800);
  auto task = openPicker(QStringLiteral("last30days"));
  qvtest::processEvents();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_FALSE(dialog()->state()->isWide());
  EXPECT_LE(dialog()->width(), 420);
  // The narrow layout names its presets card_ where the wide one uses preset_, so finding this
  // button also shows which layout is up.
  ASSERT_NE(button("card_last30days"), nullptr);
  EXPECT_TRUE(button("card_last30days")->property("active").toBool());
  EXPECT_TRUE(button("tab_0")->property("active").toBool());
  // 14 February to 15 March is 30 days. Month mode would count February and March up to the 15th,
  // 28 + 15 = 43.
  EXPECT_EQ(visible<QLabel>("picker_badge")->text(), "30 วัน");  // day mode on the presets page
  // The tile, the tab and the pager must agree: a click on the tile turns the page and moves the
  // tab's mark along with it.
  button("tile_2")->click();
  EXPECT_TRUE(button("tab_2")->property("active").toBool());
  EXPECT_EQ(visible<QStackedWidget>("picker_pager")->currentIndex(), 2);
  qvtest::grab(&window, "date_range_picker_narrow");
  // The limit itself belongs to the wide layout: 639 is narrow and 640 is wide, and the open
  // dialog changes over without being reopened.
  window.resize(640, 800);  // crossing the line switches at once
  qvtest::processEvents();
  EXPECT_TRUE(dialog()->state()->isWide());
  EXPECT_NE(button("mode_month"), nullptr);
  button("picker_cancel")->click();
  // Cancelling finishes the task with an empty optional, which is how a caller tells it from an
  // applied range.
  EXPECT_FALSE(qvtest::await(std::move(task)));
}

}  // namespace
