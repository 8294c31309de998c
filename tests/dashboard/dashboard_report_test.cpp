// The sales report's rules: period dates and labels, the short texts, the
// card splits, the chart and ring geometry, the table list's filter and
// today's summary, each as a table of cases.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "core/currency_helper.h"
#include "dashboard/dashboard_report.h"
#include "ui/widgets/form_kit.h"
#include "dashboard/widgets/revenue_trend_chart.h"

using namespace qv::dashboard;

namespace {

// Builds a range of whole days: it starts at 00:00:00 and ends at 23:59:59, so both the first and
// the last day lie inside it. Months and year stay empty unless a case is about picked months.
DateRange range(QDate a, QDate b, QString preset = QStringLiteral("custom"),
                std::optional<QList<int>> months = std::nullopt, std::optional<int> year = std::nullopt) {
  DateRange r;
  r.start = QDateTime(a, QTime(0, 0));
  r.end = QDateTime(b, QTime(23, 59, 59));
  r.preset = std::move(preset);
  r.selectedMonths = std::move(months);
  r.selectedYear = year;
  return r;
}

TEST(DashboardPeriods, DatesOfEveryKey) {
  struct Case {
    QDate today;
    const char* key;
    const char* start;
    const char* end;
  };
  // 1 March 2024 follows a leap day, so "yesterday" must give 29 February. From 31 January 2025,
  // "lastMonth" must step back into December of the year before.
  const QDate march1(2024, 3, 1), jan31(2025, 1, 31);
  // Rolling periods count today as one of their days: last7days from 1 March is 24 to 29 February,
  // six days, plus 1 March. thisMonth runs to the end of the month, past today. "custom" without a
  // range gives the same dates as last30days.
  const Case cases[] = {
      {march1, "today", "2024-03-01", "2024-03-01"},       {march1, "yesterday", "2024-02-29", "2024-02-29"},
      {march1, "last7days", "2024-02-24", "2024-03-01"},   {march1, "last30days", "2024-02-01", "2024-03-01"},
      {march1, "last60days", "2024-01-02", "2024-03-01"},  {march1, "last90days", "2023-12-03", "2024-03-01"},
      {march1, "last120days", "2023-11-03", "2024-03-01"}, {march1, "last180days", "2023-09-04", "2024-03-01"},
      {march1, "thisMonth", "2024-03-01", "2024-03-31"},   {march1, "lastMonth", "2024-02-01", "2024-02-29"},
      {march1, "custom", "2024-02-01", "2024-03-01"},      {jan31, "lastMonth", "2024-12-01", "2024-12-31"},
      {jan31, "thisMonth", "2025-01-01", "2025-01-31"},    {jan31, "yesterday", "2025-01-30", "2025-01-30"},
  };
  for (const Case& c : cases) {
    const QVariantMap d = dateRangeTexts(QString::fromLatin1(c.key), std::nullopt, c.today);
    EXPECT_EQ(d.value("start").toString(), QLatin1String(c.start)) << c.key;
    EXPECT_EQ(d.value("end").toString(), QLatin1String(c.end)) << c.key;
  }
  // A custom range sends its own days; an unknown key reads it as custom.
  const auto r = range(QDate(2025, 3, 1), QDate(2025, 3, 15));
  // Today is still 1 March 2024 here, so a 2025 date can only have come from the range passed in.
  EXPECT_EQ(dateRangeTexts("custom", r, march1).value("start").toString(), "2025-03-01");
  EXPECT_EQ(dateRangeTexts("whatever", r, march1).value("end").toString(), "2025-03-15");
}

TEST(DashboardPeriods, Labels) {
  const QDate mar1(2025, 3, 1), mar15(2025, 3, 15);
  struct Case {
    QString key;
    std::optional<DateRange> range;
    QString label;
  };
  // Years show as two Buddhist-era digits: 2025 + 543 = 2568, hence 68. Picked months win over the
  // start and end days. A run of months is joined by a dash, months with a gap by a comma and in
  // calendar order whatever the order picked, and all twelve become the whole year. A single day
  // shows its year; a span of days does not, even across New Year.
  const QList<Case> cases{
      {"last7days", std::nullopt, "7 วันล่าสุด"},
      {"last120days", std::nullopt, "120 วันล่าสุด"},
      {"lastMonth", std::nullopt, "เดือนที่แล้ว"},
      {"custom", std::nullopt, "ช่วงเวลานี้"},
      {"custom", range(mar1, mar15), "1 มี.ค. - 15 มี.ค."},
      {"custom", range(QDate(2025, 1, 5), QDate(2025, 1, 5)), "5 ม.ค. 68"},
      {"custom", range(QDate(2024, 12, 28), QDate(2025, 1, 3)), "28 ธ.ค. - 3 ม.ค."},
      {"custom", range(mar1, mar15, "custom", QList<int>{1, 2, 3}, 2025), "ม.ค. - มี.ค. 68"},
      {"custom", range(mar1, mar15, "custom", QList<int>{1, 3}, 2025), "ม.ค., มี.ค. 68"},
      {"custom", range(mar1, mar15, "custom", QList<int>{3, 1}, 2025), "ม.ค., มี.ค. 68"},
      {"custom", range(mar1, mar15, "custom", QList<int>{3}, 2025), "มี.ค. 68"},
      {"custom", range(mar1, mar15, "custom", QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2025), "ทั้งปี 68"},
      {"custom", range(mar1, mar15, "custom", QList<int>{4, 5}), "เม.ย. - พ.ค."},
  };
  for (const Case& c : cases) EXPECT_EQ(periodLabel(c.key, c.range), c.label) << c.key.toStdString();
}

TEST(DashboardPeriods, PickerPresetsMapToKeys) {
  // The picker has its own spellings beside the period keys, and both must map to the same key.
  // "custom" and an unknown preset give no key at all, so a caller has to handle the empty result.
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"7days", "last7days"},      {"last30days", "last30days"}, {"60days", "last60days"},
      {"90days", "last90days"},    {"120days", "last120days"},   {"180days", "last180days"},
      {"this_month", "thisMonth"}, {"lastMonth", "lastMonth"},   {"today", "today"},
      {"yesterday", "yesterday"},  {"custom", std::nullopt},     {"fortnight", std::nullopt},
  };
  // The two days are the same for each case, so the expected key has to come from the preset text.
  for (const auto& [preset, key] : cases)
    EXPECT_EQ(presetKeyOf(range(QDate(2025, 3, 1), QDate(2025, 3, 2), preset)), key) << preset;
}

TEST(DashboardPeriods, MonthPickedChartRowsAndDailyMap) {
  // The rows differ in one respect each: a picked month and year, the same month a year earlier,
  // the other key names with a May date, and no date at all.
  const QList<QVariantMap> rows{{{"report_date", "2025-03-10"}, {"total_revenue", 10}},
                                {{"report_date", "2024-03-10"}, {"total_revenue", 20}},
                                {{"date", "2025-05-01"}, {"revenue", 30}},
                                {{"total_revenue", 40}}};
  const auto picked = range(QDate(2025, 3, 1), QDate(2025, 4, 30), "custom", QList<int>{3, 4}, 2025);
  // The March 2024 row must go although March is picked, because the year counts as well as the
  // month.
  const QList<QVariantMap> kept = filterChartRows(rows, "custom", picked);
  // Stops the test here when the size is wrong, since the next lines index into the list.
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].value("report_date").toString(), "2025-03-10");
  EXPECT_FALSE(kept[1].contains("report_date"));
  // The same range with a key other than custom filters nothing: its picked months are ignored and
  // the four rows come back.
  EXPECT_EQ(filterChartRows(rows, "last7days", picked).size(), 4);

  // Two rows of one day add up, 100 + 50.5 = 150.5, with the amount read under either key and from
  // a number or a text. The row without a date adds no entry, which is why the map holds one day.
  const QList<QVariantMap> sameDay{{{"report_date", "2024-02-03"}, {"total_revenue", 100}},
                                   {{"report_date", "2024-02-03"}, {"revenue", "50.5"}},
                                   {{"revenue", 9}}};
  const auto map = buildDailyRevenueMap(sameDay);
  EXPECT_EQ(map.size(), 1);
  EXPECT_DOUBLE_EQ(map.value("2024-02-03"), 150.5);
}

TEST(DashboardTexts, NumbersMoneyHoursDates) {
  EXPECT_EQ(formatNumber(1234567), "1,234,567");
  EXPECT_EQ(formatNumber(0), "0");
  // A whole number written with a decimal part loses it, and text that is no number counts as 0.
  EXPECT_EQ(formatNumber("12.0"), "12");
  EXPECT_EQ(formatNumber("abc"), "0");

  // The unit is chosen before rounding. 999.6 is below 1000, so it gets no "k" and rounds to 1000;
  // 999999 is below a million, so it stays in thousands and rounds to 1000.0k.
  const std::pair<double, const char*> money[] = {{999, "฿999"},        {999.6, "฿1000"},   {12345, "฿12.3k"},
                                                  {999999, "฿1000.0k"}, {2500000, "฿2.5M"}, {0, "฿0"}};
  for (const auto& [v, text] : money) EXPECT_EQ(formatShortCurrency(v), QString::fromUtf8(text)) << v;

  // The minutes are dropped, so 14:30 belongs to the 14:00 hour. Blanks around a number are
  // ignored, a null value reads as midnight, and text without an hour keeps its own words before
  // the suffix.
  const std::pair<QVariant, const char*> hours[] = {
      {9, "09:00 น."}, {"14:30", "14:00 น."}, {"บ่าย", "บ่าย น."}, {QVariant(), "00:00 น."}, {" 7 ", "07:00 น."}};
  for (const auto& [v, text] : hours)
    EXPECT_EQ(formatHourText(v), QString::fromUtf8(text)) << v.toString().toStdString();

  // Text that is not year-month-day, or that names a month 13, comes back unchanged instead of
  // blank.
  const std::pair<const char*, const char*> dates[] = {
      {"2025-01-05", "5 ม.ค."}, {"2025-12-31", "31 ธ.ค."}, {"31/12/2025", "31/12/2025"}, {"2025-13-01", "2025-13-01"}};
  for (const auto& [in, out] : dates) EXPECT_EQ(formatShortThaiDate(in), QString::fromUtf8(out)) << in;
}

TEST(DashboardTexts, CountsTakeWholeValuedNumbersAndTexts) {
  // A fraction is refused, not cut: 12.5 gives 0, not 12. A bool gives 0 too, although QVariant
  // itself would convert true to 1.
  const std::pair<QVariant, qint64> cases[] = {{12, 12},  {12.0, 12}, {"12.0", 12},    {" 7 ", 7},
                                               {12.5, 0}, {"abc", 0}, {QVariant(), 0}, {true, 0}};
  for (const auto& [v, n] : cases) EXPECT_EQ(countOf(v), n) << v.toString().toStdString();
}

TEST(DashboardTexts, PictureUrls) {
  EXPECT_TRUE(resolveImageUrl("").isEmpty());
  // The word "null" in any letter case, with blanks around it, counts as having no picture.
  EXPECT_TRUE(resolveImageUrl("  NuLL ").isEmpty());
  EXPECT_TRUE(resolveImageUrl(QVariant()).isEmpty());
  EXPECT_EQ(resolveImageUrl("https://cdn.test/x.png"), "https://cdn.test/x.png");
  // Only the tail of a built address is compared, so the test does not depend on the host in front
  // of it. A full https address passes through untouched.
  EXPECT_TRUE(resolveImageUrl("menu/x.png").endsWith("/images/menu/x.png"));
  EXPECT_TRUE(resolveImageUrl("x.png").endsWith("/storage/v1/object/public/images/x.png"));
}

TEST(DashboardSummary, FiguresWithTheirFallbacks) {
  // The report's values arrive in mixed form: numbers as text, a count as "12.0", and snake_case
  // keys beside camelCase ones.
  const SummaryFigures f = summaryFigures(
      {{"totalRevenue", "1070"}, {"totalOrders", "12.0"}, {"vat_amount", 70}, {"subtotalBeforeVat", "abc"}});
  EXPECT_DOUBLE_EQ(f.totalSales, 1070);
  EXPECT_EQ(f.bills, 12);
  EXPECT_NEAR(f.averagePerBill, 1070.0 / 12, 1e-9);
  EXPECT_DOUBLE_EQ(f.vat, 70);
  EXPECT_DOUBLE_EQ(f.preVat, 1000);  // present but unreadable: sales minus VAT
  // A missing pre-VAT key gives 0, unlike the key that is present but unreadable above.
  EXPECT_DOUBLE_EQ(summaryFigures({{"totalRevenue", 500}}).preVat, 0);
  // With zero bills the average is 0, so there is no division by the bill count.
  EXPECT_DOUBLE_EQ(summaryFigures({{"totalRevenue", 500}, {"totalOrders", 0}}).averagePerBill, 0);
}

TEST(DashboardSummary, VatSplit) {
  struct Case {
    double total, vat;
    VatSplit::View view;
    double vatBearing, nonVat;
    const char* bearingShare;
    const char* nonVatShare;
  };
  // At 7%, a VAT of 70 grosses up to 70 × 107 / 7 = 1070 of sales. Of 1500 that leaves 430 without
  // VAT, or 28.7%. With sales of only 1000 the VAT-bearing part is capped at the sales, and a
  // leftover of 0.005 is too small to count as a non-VAT part.
  const Case cases[] = {
      {1070, 70, VatSplit::View::AllVat, 1070, 0, "100.0", "0.0"},
      {1500, 70, VatSplit::View::Split, 1070, 430, "71.3", "28.7"},
      {1000, 70, VatSplit::View::AllVat, 1000, 0, "100.0", "0.0"},
      {1070.005, 70, VatSplit::View::AllVat, 1070.005, 0, "100.0", "0.0"},
      {800, 0, VatSplit::View::NoVat, 0, 800, "0.0", "100.0"},
      {0, 0, VatSplit::View::NoVat, 0, 0, "0.0", "100.0"},
  };
  for (const Case& c : cases) {
    // Neither a bill count nor a reported sum is passed, so the split rests on the grossed-up VAT
    // alone.
    const VatSplit v = vatSplit(c.total, c.vat, c.total - c.vat);
    EXPECT_EQ(v.view, c.view) << c.total;
    EXPECT_NEAR(v.vatBearing, c.vatBearing, 1e-9) << c.total;
    EXPECT_NEAR(v.nonVat, c.nonVat, 1e-9) << c.total;
    EXPECT_EQ(oneDecimal(v.vatBearingShare), c.bearingShare) << c.total;
    EXPECT_EQ(oneDecimal(v.nonVatShare), c.nonVatShare) << c.total;
  }
  // VAT is rounded per bill: bills that all carry it, summed here bill by
  // bill, leave the VAT grossed up short of their sales, which is no
  // non-VAT part; a bill without VAT among them is one, to the satang when
  // the report gives its VAT-bearing sales.
  struct Period {
    const char* name;
    QList<std::pair<double, bool>> bills;  // amount, carries VAT
    // Whether the report's own VAT-bearing sales are handed to the split; without them it has the
    // bill count to go by.
    bool withReportedSum;
  };
  QList<std::pair<double, bool>> allVat, mixed;
  // Amounts cycle from 100.00 to 101.50 in steps of 0.25. These steps are exact in binary, so the
  // sums below carry no floating-point error of their own.
  for (int i = 0; i < 454; ++i) allVat.append({100.0 + (i % 7) * 0.25, true});
  mixed = allVat;
  mixed.append({0.5, false});
  // The first period must show no non-VAT part from the bill count alone. Half a satang of
  // rounding on each of 454 bills can hide up to 2.27 of VAT, about 34.7 of sales, so the real
  // remainder of about 7.8 fits within rounding. The 0.50 bill is far smaller than that, so it can
  // be told apart only with the reported sum.
  const Period periods[] = {{"454 bills with VAT", allVat, false},
                            {"454 bills with VAT, the report's sum", allVat, true},
                            {"one 0.50 bill without VAT, the report's sum", mixed, true}};
  for (const Period& p : periods) {
    double sales = 0, vat = 0, bearing = 0;
    for (const auto& [amount, carries] : p.bills) {
      sales += amount;
      if (!carries) continue;
      // Rounds to the satang per bill, as the bills do. A bill of 100.00 carries 6.542, kept as
      // 6.54, which grosses up to about 99.97 instead of 100.
      vat += std::round(amount * 7.0 / 107.0 * 100.0) / 100.0;
      bearing += amount;
    }
    // Guards the premise: if the chosen amounts left no remainder, the checks below would pass
    // without testing the rounding at all.
    ASSERT_GT(sales - vat * 107.0 / 7.0, 0.01) << p.name << ": the rounding leaves a remainder";
    const VatSplit v = vatSplit(sales, vat, sales - vat, qint64(p.bills.size()),
                                p.withReportedSum ? std::optional<double>(bearing) : std::nullopt);
    // Both sums add the same exact amounts, so this is exactly 0 when all bills carry VAT and
    // exactly 0.5 for the mixed period. The comparison with 0 below relies on that.
    const double nonVat = sales - bearing;
    EXPECT_EQ(v.view, nonVat > 0 ? VatSplit::View::Split : VatSplit::View::AllVat) << p.name;
    EXPECT_NEAR(v.nonVat, nonVat, 1e-6) << p.name;
    EXPECT_NEAR(v.vatBearing, bearing, 1e-6) << p.name;
  }
  // The figures read the report's sum under either key.
  EXPECT_EQ(summaryFigures({{"vat_bearing_revenue", "1500.5"}}).vatBearing, 1500.5);
  // An unreadable sum must be empty, not 0, because a 0 would claim that no sale carried VAT.
  EXPECT_FALSE(summaryFigures({{"vatBearingRevenue", "x"}}).vatBearing.has_value());
  // Without sales the pre-VAT share counts 100 and the VAT share 0.
  EXPECT_DOUBLE_EQ(vatSplit(0, 0, 0).preVatShare, 100);
  EXPECT_DOUBLE_EQ(vatSplit(0, 0, 0).vatShare, 0);
  // Weights are whole numbers held between 1 and 100: 0.4 is lifted to 1, 71.5 rounds up to 72 and
  // 140 is cut to 100.
  EXPECT_EQ(barWeight(0.4), 1);
  EXPECT_EQ(barWeight(71.5), 72);
  EXPECT_EQ(barWeight(140), 100);
}

TEST(DashboardSummary, DishesSoldAreEveryItemsNotTheBestSellers) {
  QList<QVariantMap> every;
  qint64 dishes = 0;
  // Quantities 1 to 15 make 120 dishes in total, while a list cut to its first ten holds 55, so a
  // total taken from a shortened list shows up.
  for (int i = 0; i < 15; ++i) {
    every.append({{"name", QString::number(i)}, {"qty", i + 1}});
    dishes += i + 1;
  }
  EXPECT_EQ(itemsSold({}, every), dishes);
  // The report's own count stands when its full list is cut at its bound.
  EXPECT_EQ(itemsSold({{"totalItemsSold", 7000}}, every.mid(0, 10)), 7000);
  EXPECT_EQ(itemsSold({{"total_items_sold", "12"}}, {}), 12);
  // The reported count of 6000 wins over the 5000 passed as the last argument, which is used only
  // when the summary has neither key.
  EXPECT_EQ(soldItemCount({{"productCount", 6000}}, "productCount", "product_count", 5000), 6000);
  EXPECT_EQ(soldItemCount({}, "productCount", "product_count", 15), 15);
}

TEST(DashboardSummary, CancellationPercentsAndWeights) {
  struct Case {
    QVariantMap stats, summary;
    double sales;
    bool any;
    const char* loss;
    bool lossPart;
    int keptWeight;
  };
  // The loss is a share of sales and cancellations together: 1000 / (9000 + 1000) = 10%. A loss of
  // 4 beside 9996 is 0.04%, which shows as 0.0, so its part of the bar is left out. With no sales
  // the kept share is 0, yet its weight is still 1. A count without an amount is enough to set
  // "any".
  const Case cases[] = {
      {{}, {}, 5000, false, "0.0", false, 100},
      {{{"totalCancelledAmount", 1000}, {"cancelledBillsCount", 2}}, {}, 9000, true, "10.0", true, 90},
      {{{"totalCancelledAmount", 50}}, {}, 0, true, "100.0", true, 1},
      {{{"totalCancelledAmount", 4}}, {}, 9996, true, "0.0", false, 100},
      // The count is taken from the summary when the stats lack it.
      {{{"cancelledItemsCount", 1}}, {{"cancelledBillsCount", 3}}, 100, true, "0.0", false, 100},
      // A total that does not parse is the two amounts together.
      {{{"totalCancelledAmount", "x"}, {"cancelledBillsAmount", 60}, {"cancelledItemsAmount", 40}},
       {},
       900,
       true,
       "10.0",
       true,
       90},
  };
  for (const Case& c : cases) {
    const CancellationFigures f = cancellationFigures(c.stats, c.summary, c.sales);
    EXPECT_EQ(f.any, c.any);
    EXPECT_EQ(oneDecimal(f.lossPercent), c.loss);
    EXPECT_EQ(f.showLossPart, c.lossPart);
    EXPECT_EQ(barWeight(f.keptPercent), c.keptWeight);
  }
  // The stats hold a count of items but not of bills, so the bill count is taken from the summary
  // on its own.
  EXPECT_EQ(cancellationFigures({{"cancelledItemsCount", 1}}, {{"cancelledBillsCount", 3}}, 100).bills, 3);
}

TEST(DashboardSummary, CounterAgainstTablesAndCashAgainstTransfer) {
  // No table rows: the whole sales count as the counter's.
  TwoWaySplit d = diningSplit({}, 5000, 40);
  EXPECT_DOUBLE_EQ(d.firstShare, 1.0);
  EXPECT_EQ(d.firstBills, 40);
  EXPECT_EQ(wholePercent(d.secondShare), "0");
  // A row belongs to the counter by its table name, whatever its case and blanks, or by its type:
  // table 5 is take-away, so it joins the walk-in row. That gives 100 + 100 = 200 in sales and 2 +
  // 12 = 14 bills, half of the 400.
  d = diningSplit({{{"table", " Walk-In "}, {"revenue", 100}, {"orders", 2}},
                   {{"table", "5"}, {"type", "takeaway"}, {"revenue", 100}, {"orders", "12.0"}},
                   {{"table", "A1"}, {"type", "dine_in"}, {"revenue", 200}, {"orders", 3}}},
                  400, 17);
  EXPECT_DOUBLE_EQ(d.firstSales, 200);
  EXPECT_EQ(d.firstBills, 14);
  EXPECT_DOUBLE_EQ(d.secondShare, 0.5);
  // With no sales the counter's share is 0, not the 1.0 it gets when there are sales but no table
  // rows.
  EXPECT_EQ(diningSplit({}, 0, 0).firstShare, 0.0);

  // Method names are matched without regard to case, and a PromptPay QR payment counts on the
  // transfer side.
  TwoWaySplit p =
      paymentSplit({{{"method", "Cash"}, {"revenue", 600}}, {{"method", "PromptPay QR"}, {"revenue", 400}}}, {});
  EXPECT_EQ(wholePercent(p.firstShare), "60");
  EXPECT_EQ(wholePercent(p.secondShare), "40");
  // Credit belongs to neither side but stays in the total: the transfer share is 300 / 1000 = 30%,
  // while the two sides add up to 900.
  p = paymentSplit({{{"method", "cash"}, {"revenue", 600}},
                    {{"method", "transfer"}, {"revenue", 300}},
                    {{"method", "credit"}, {"revenue", 100}}},
                   {});
  EXPECT_EQ(wholePercent(p.secondShare), "30");
  EXPECT_DOUBLE_EQ(p.firstSales + p.secondSales, 900);
  // Without payment rows the amounts come from the summary's totals, which carry no bill counts,
  // so the bills stay 0.
  p = paymentSplit({}, {{"totalCash", 700}, {"totalTransfer", 300}});
  EXPECT_EQ(wholePercent(p.firstShare), "70");
  EXPECT_EQ(p.firstBills, 0);
}

TEST(DashboardGeometry, ChartPointsHoverAndRing) {
  // Width 300, four points: 100 apart.
  const std::pair<double, int> hover[] = {{149, 1}, {150, 2}, {-20, 0}, {320, 3}, {0, 0}};
  for (const auto& [x, i] : hover) EXPECT_EQ(hoverIndexFor(4, x, 300), i) << x;
  // A single point leaves no gap to divide the width by, so there is no hover index.
  EXPECT_FALSE(hoverIndexFor(1, 10, 300).has_value());
  // In a height of 124 the plot band runs from y = 14 for the maximum to y = 114 for zero, so 50
  // of 100 lies at 64. A lone point sits at x = 0.
  EXPECT_EQ(chartPoint(3, 4, 50, 100, 300, 124), QPointF(300, 14 + 50));
  EXPECT_EQ(chartPoint(0, 1, 0, 100, 300, 124), QPointF(0, 114));
  // A series of zeros still gets a scale of 100, so dividing a value by the maximum stays defined.
  EXPECT_DOUBLE_EQ(chartScaleMax({0, 0}), 100);
  EXPECT_DOUBLE_EQ(chartScaleMax({10, 250}), 250);

  // Each arc starts where the one before ends: 0.6 × 360 = 216 degrees, then 0.4 × 360 = 144 from
  // there.
  QList<RingArc> arcs = ringArcs(0.6, 0.4);
  ASSERT_EQ(arcs.size(), 2);
  EXPECT_DOUBLE_EQ(arcs[0].startDegrees, 0);
  EXPECT_DOUBLE_EQ(arcs[0].sweepDegrees, 216);
  EXPECT_DOUBLE_EQ(arcs[1].startDegrees, 216);
  EXPECT_DOUBLE_EQ(arcs[1].sweepDegrees, 144);
  // A zero share yields no arc, so the list can hold two, one or none, and the remaining arc
  // starts at the top.
  arcs = ringArcs(0, 1);
  ASSERT_EQ(arcs.size(), 1);
  EXPECT_DOUBLE_EQ(arcs[0].startDegrees, 0);
  EXPECT_TRUE(ringArcs(0, 0).isEmpty());
}

TEST(DashboardGeometry, TheRingIsDrawnClockwiseFromTheTop) {
  QImage img(74, 74, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter p(&img);
    CircularRatioPainter{0.6, 0.4, Qt::red, Qt::blue, Qt::gray, 9}.paint(p, img.size());
  }
  const auto colourAt = [&](int x, int y) { return img.pixelColor(x, y); };
  // Right of the centre (3 o'clock, 90° clockwise) lies in the first arc;
  // left (9 o'clock, 270°) in the second.
  EXPECT_GT(colourAt(70, 37).red(), 200);
  // The colour limits are loose so that smoothed edges do not fail the test.
  EXPECT_LT(colourAt(70, 37).blue(), 80);
  EXPECT_GT(colourAt(4, 37).blue(), 200);
  EXPECT_LT(colourAt(4, 37).red(), 80);
}

TEST(DashboardGeometry, TheLineSelectsTheLastPointAndRepaints) {
  QImage img(300, 124, QImage::Format_ARGB32);
  img.fill(Qt::white);
  RevenueTrendLinePainter painter;
  // The values 0 and 100 against a scale of 100 put the first point at the bottom of the band and
  // the selected last one at the top right corner.
  painter.points = chartPointsOf(
      {{{"report_date", "2025-01-01"}, {"total_revenue", 0}}, {{"report_date", "2025-01-02"}, {"total_revenue", 100}}});
  painter.scaleMax = 100;
  painter.selectedIndex = 1;
  painter.lineColour = Qt::green;
  {
    QPainter p(&img);
    painter.paint(p, img.size());
  }
  // The marker's white centre sits on the last point, at the top of the band.
  EXPECT_EQ(img.pixelColor(297, 14), QColor(Qt::white));
  EXPECT_GT(img.pixelColor(294, 14).green(), 150);
  // A copy with equal fields must not ask for a repaint; changing the selected index alone must,
  // or the marker would stay at its old point.
  RevenueTrendLinePainter same = painter;
  EXPECT_FALSE(same.shouldRepaint(painter));
  same.selectedIndex = 0;
  EXPECT_TRUE(same.shouldRepaint(painter));
}

TEST(DashboardSections, SharesHoursAndAverages) {
  EXPECT_EQ(productSharePercent(500, 1000), 50);
  EXPECT_EQ(productSharePercent(0, 1000), 0);
  // A base of zero gives 0 percent instead of a division by zero.
  EXPECT_EQ(productSharePercent(5, 0), 0);
  // Hours 11 and 12 tie on revenue but differ in orders, which separates the two rules below: the
  // peak sort breaks the tie by orders, so 12 with 9 comes before 11 with 5, while the insight
  // names 11, the earlier row of the two.
  const QList<QVariantMap> hours{{{"hour", 10}, {"revenue", 800}, {"orders", 4}},
                                 {{"hour", 11}, {"revenue", 1500}, {"orders", 5}},
                                 {{"hour", 12}, {"revenue", 1500}, {"orders", 9}},
                                 {{"hour", 9}, {"revenue", 100}, {"orders", 1}}};
  const QList<QVariantMap> peak = sortedHours(hours, "peak");
  EXPECT_EQ(peak[0].value("hour").toInt(), 12);
  EXPECT_EQ(peak[1].value("hour").toInt(), 11);
  // By the hour of day, whether it comes as a number or as text.
  const QList<QVariantMap> day{{{"hour", 21}},   {{"hour", "07:30"}}, {{"hour", 9}},
                               {{"hour", "10"}}, {{"hour", 8}},       {{"hour", "07:00"}}};
  QStringList byTime;
  for (const QVariantMap& r : sortedHours(day, "time")) byTime << r.value("hour").toString();
  // Sorting as text would put 10 and 21 before 8 and 9. The minutes count as well: 07:00 comes
  // before 07:30 although it was given later.
  EXPECT_EQ(byTime.join(','), "07:00,07:30,8,9,10,21");
  EXPECT_EQ(hourlyInsight(hours), "ช่วงเวลาขายดีที่สุด: 11:00 น. (฿1,500)");
  // A best hour without revenue is no best hour, so the text says there are no hourly sales yet.
  EXPECT_EQ(hourlyInsight({{{"hour", 1}, {"revenue", 0}}}), "ยังไม่มียอดขายรายชั่วโมงในช่วงเวลานี้");
  EXPECT_EQ(averagePerBillWhole({{{"revenue", 10000}, {"orders", 0}}}), 0);
  // 1000 / 3 = 333.3 is given as a whole 333.
  EXPECT_EQ(averagePerBillWhole({{{"revenue", 1000}, {"orders", 3}}}), 333);
}

TEST(DashboardTables, FilterSearchAndSort) {
  // The rows cover an upper-case type, a row without a type, and two rows that tie on orders.
  const QList<QVariantMap> rows{{{"table", "A1"}, {"type", "dine_in"}, {"revenue", 300}, {"orders", 5}},
                                {{"table", "x"}, {"type", "TAKEAWAY"}, {"revenue", 900}, {"orders", 3}},
                                {{"table", "B2"}, {"revenue", 500}, {"orders", 5}},
                                {{"table", "walk-in"}, {"type", "walkin"}, {"revenue", 100}, {"orders", 1}}};
  const auto names = [](const QList<QVariantMap>& list) {
    QStringList out;
    for (const QVariantMap& r : list) out << r.value("table").toString();
    return out.join(',');
  };
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "", "revenue")), "x,B2,A1,walk-in");
  // A1 and B2 both have 5 orders; B2 comes first because its revenue of 500 beats 300, not because
  // of its place in the input.
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "", "orders")), "B2,A1,x,walk-in");
  // The counter (take-away and walk-in) is not dine-in, by the cards' rule.
  EXPECT_EQ(names(filterAndSortTables(rows, "takeaway", "", "revenue")), "x,walk-in");
  EXPECT_EQ(names(filterAndSortTables(rows, "dine_in", "", "revenue")), "B2,A1");
  // The search ignores case and looks beyond the name: "x" has no "a" in it and matches through
  // its take-away type.
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "a", "revenue")), "x,A1,walk-in");
  // A search for the Thai name of a channel finds its rows although none of them contains that
  // text, B2 without a type included.
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "ทานที่ร้าน", "revenue")), "B2,A1");
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "หน้าร้าน", "revenue")), "walk-in");
  EXPECT_EQ(names(filterAndSortTables(rows, "all", "   ", "revenue")), "x,B2,A1,walk-in");
  // The name alone can mark a walk-in, even with a number after it, and a type of take-away is
  // enough whatever the table is called. A row with neither sign counts as a table.
  const std::pair<QVariantMap, SalesChannel> channels[] = {
      {{{"table", "walk-in"}, {"type", "walkin"}}, SalesChannel::WalkIn},
      {{{"table", " Walk-In "}}, SalesChannel::WalkIn},
      {{{"table", "หน้าร้าน 2"}}, SalesChannel::WalkIn},
      {{{"table", "กลับบ้าน"}, {"type", "takeaway"}}, SalesChannel::Takeaway},
      {{{"table", "5"}, {"type", " TakeAway "}}, SalesChannel::Takeaway},
      {{{"table", "A1"}, {"type", "dine_in"}}, SalesChannel::Table},
      {{{"table", "B2"}}, SalesChannel::Table}};
  for (const auto& [row, channel] : channels)
    EXPECT_EQ(salesChannelOf(row), channel) << row.value("table").toString().toStdString();
  // Without a sales total the base is the sum of the rows, 300 + 900 + 500 + 100 = 1800. With no
  // rows either it is 1, so a share can still be divided by it. A given total wins even when the
  // rows add up to more.
  EXPECT_DOUBLE_EQ(tableShareBase(rows, 0), 1800);
  EXPECT_DOUBLE_EQ(tableShareBase({}, 0), 1);
  EXPECT_DOUBLE_EQ(tableShareBase(rows, 1000), 1000);
}

TEST(DashboardToday, SummaryFromTheReport) {
  struct Case {
    QVariantMap data;
    double revenue, average, preVat;
    qint64 orders, cancelledBills;
  };
  // The pre-VAT fallback is the reverse of summaryFigures: a missing subtotal gives sales minus
  // VAT, 1070 - 70 = 1000, while one that is present but unreadable gives 0. The cancelled bill
  // count comes from the summary first, then from the stats beside it or nested inside it, so 4
  // wins over 2.
  const Case cases[] = {
      {{{"summary", QVariantMap{{"totalRevenue", 1070}, {"vatAmount", 70}}}}, 1070, 0, 1000, 0, 0},
      {{{"summary", QVariantMap{{"totalRevenue", 1070}, {"vatAmount", 70}, {"subtotal_before_vat", "abc"}}}},
       1070,
       0,
       0,
       0,
       0},
      {{{"summary", QVariantMap{{"totalRevenue", 1070}, {"vatAmount", 0}}}}, 1070, 0, 1070, 0, 0},
      {{{"summary", QVariantMap{{"totalRevenue", 500}, {"totalOrders", 0}}}}, 500, 0, 500, 0, 0},
      {{{"summary", QVariantMap{{"totalRevenue", 300}, {"totalOrders", "3.0"}}}}, 300, 100, 300, 3, 0},
      {{{"summary", QVariantMap{{"total_revenue", 250.5}}}}, 250.5, 0, 250.5, 0, 0},
      {{{"summary", QVariantMap{}}, {"cancellationStats", QVariantMap{{"cancelledBillsCount", 2}}}}, 0, 0, 0, 0, 2},
      {{{"summary", QVariantMap{{"cancelledBillsCount", 4}}},
        {"cancellationStats", QVariantMap{{"cancelledBillsCount", 2}}}},
       0,
       0,
       0,
       0,
       4},
      {{{"summary", QVariantMap{{"cancellationStats", QVariantMap{{"cancelledBillsCount", 5}}}}}}, 0, 0, 0, 0, 5},
  };
  for (const Case& c : cases) {
    const TodaySalesSummaryData d = TodaySalesSummaryData::fromDashboardData(c.data);
    EXPECT_DOUBLE_EQ(d.totalRevenue, c.revenue);
    EXPECT_DOUBLE_EQ(d.averagePerBill, c.average);
    EXPECT_DOUBLE_EQ(d.subtotalBeforeVat, c.preVat);
    EXPECT_EQ(d.totalOrders, c.orders);
    EXPECT_EQ(d.cancelledBillsCount, c.cancelledBills);
  }
  // Entries that are not maps, here 3 and "x", are dropped, so code that reads the rows can count
  // on maps.
  const TodaySalesSummaryData rows = TodaySalesSummaryData::fromDashboardData(
      {{"paymentStats", QVariantList{QVariantMap{{"method", "cash"}}, 3, "x"}}});
  EXPECT_EQ(rows.paymentStats.size(), 1);
}

}  // namespace

// The kit's labels, which the dashboard is built from, share measured sizes:
// each must still get the size a plain label with its text, font and box
// gets, the same text in another font or box included, and a cut line the
// cut of its own width.
TEST(KitLabels, SharedLabelSizesMatchTheirOwnMeasure) {
  struct Case {
    const char* text;
    double px;
    int weight;
    bool tag;
  };
  // The same text recurs in another size, weight or box, so a shared size looked up by the text
  // alone would be wrong for one of the cases.
  const Case cases[] = {{"฿1,234.50", 12, 400, false},
                        {"฿1,234.50", 24, 800, false},
                        {"🧾 จำนวนบิล", 11, 500, false},
                        {"🧾 จำนวนบิล", 11, 800, false},
                        {"🧾 จำนวนบิล", 11, 700, true}};
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // The labels are made without a parent, so the test has to own and delete them. A pill sets
    // its own bold font, so the weight of a tag case appears only in the failure message.
    std::unique_ptr<QLabel> shared(c.tag
                                       ? qv::ui::form::pill(text, 0xff334155, 0xfff1f5f9, nullptr, {c.px, QFont::Bold})
                                       : qv::ui::form::label(text, {c.px, c.weight, 0xff0f172a}));
    // The plain label copies the font, margins and size policy of the kit's label, so any
    // difference in the hints comes from how the size was found.
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(shared->font());
    plain.setContentsMargins(shared->contentsMargins());
    plain.setSizePolicy(shared->sizePolicy());
    EXPECT_EQ(shared->sizeHint(), plain.sizeHint()) << c.text << " " << c.px << " " << c.weight;
    EXPECT_EQ(shared->minimumSizeHint(), plain.minimumSizeHint()) << c.text << " " << c.px << " " << c.weight;
  }
  const QString title = QStringLiteral("ยอดขายรวม (180 วันล่าสุด) ทั้งหมดของร้าน");
  for (int width : {60, 140, 600}) {
    std::unique_ptr<QLabel> line(qv::ui::form::label(title, {13, 700, 0xff0f172a}, nullptr, qv::ui::form::Fit::Elide));
    // Polishing settles the font first, as the expected cut is measured with it. Qt holds back the
    // resize event of a hidden widget until it is shown, so the text is read after show().
    line->ensurePolished();
    line->resize(width, 20);
    line->show();
    EXPECT_EQ(line->text(), QFontMetrics(line->font()).elidedText(title, Qt::ElideRight, width)) << width;
    // The label's own text is the cut one, so the tooltip is where the full title stays readable.
    EXPECT_EQ(line->toolTip(), title);
  }
}
