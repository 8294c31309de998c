// The sales report's reading rules and the figures the dashboard, its lists
// and today's summary derive from it: the period keys and their dates, the
// period labels, the short number and date texts, and the splits the cards
// show (VAT, cancellations, counter against tables, cash against transfer).
// No widgets and no requests here.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "ui/thai_date_range_picker_state.h"

namespace qv::dashboard {

// A custom period: a plain range (preset "custom", no months) or what the
// date range picker gave back.
using DateRange = ui::ThaiDateRangeWithPreset;

// ---- reading
// Counts: a whole-valued number or numeric text as that number ("12.0" is
// 12), anything else 0.
qint64 countOf(const QVariant& v);
// Amounts: a number or numeric text, else 0.
double amountOf(const QVariant& v);
// A part of the report: an object as a map, a list's object elements.
QVariantMap objectOf(const QVariant& v);
QList<QVariantMap> rowsOf(const QVariant& v);

// ---- periods
inline const QStringList kPeriodKeys{"today",      "yesterday",  "last7days",   "last30days",
                                     "last60days", "last90days", "last120days", "last180days",
                                     "thisMonth",  "lastMonth",  "custom"};
struct PeriodDates {
  QDate start;
  QDate end;
};
// The one table of period dates: the 10 presets, and any other key the
// custom range (the last 30 days, today included, without one).
PeriodDates periodDates(const QString& key, const std::optional<DateRange>& custom, const QDate& today);
// {"start", "end"} as "yyyy-MM-dd".
QVariantMap dateRangeTexts(const QString& key, const std::optional<DateRange>& custom, const QDate& today);
// The one period label ("7 วันล่าสุด", "1 มี.ค. - 15 มี.ค.", "ม.ค. - มี.ค. 68"...).
QString periodLabel(const QString& key, const std::optional<DateRange>& custom);
inline const QString kThisPeriodLabel = QStringLiteral("ช่วงเวลานี้");
// A picker result: the preset key it stands for, or none for a custom range.
std::optional<QString> presetKeyOf(const DateRange& result);
// The chart rows of a month-picked custom range: rows of other months (and
// of another year, when the range has one) go; rows without a readable date
// stay.
QList<QVariantMap> filterChartRows(const QList<QVariantMap>& rows, const QString& key,
                                   const std::optional<DateRange>& custom);
// Revenue per date text of the chart rows, same dates summed.
ui::DailyRevenue buildDailyRevenueMap(const QList<QVariantMap>& chartRows);

// ---- short texts
QString formatNumber(const QVariant& v);           // "1,234,567"
QString formatShortCurrency(double amount);        // "฿999", "฿12.3k", "฿2.5M"
QString formatHourText(const QVariant& hour);      // "09:00 น."
QString formatShortThaiDate(const QString& date);  // "5 ม.ค."
QString monthAbbreviation(int month);              // 1..12
// A stored picture value as a URL, or empty.
QString resolveImageUrl(const QVariant& value);
QString pictureOf(const QVariantMap& row);  // image_url, else image_name, else image
bool hasPicture(const QVariantMap& row);
// One decimal ("71.3"), as the percentages of the VAT and cancellation cards.
QString oneDecimal(double v);
// A share printed whole and rounded ("60").
QString wholePercent(double share);

// ---- figures of the summary
struct SummaryFigures {
  double totalSales = 0;
  qint64 bills = 0;
  double averagePerBill = 0;
  double vat = 0;
  double preVat = 0;
  // The sales of the bills that carry VAT, when the report gives them
  // (vatBearingRevenue, else vat_bearing_revenue).
  std::optional<double> vatBearing;
};
SummaryFigures summaryFigures(const QVariantMap& summary);
// The period's sales as the lists are handed them: totalRevenue, else
// total_revenue.
double totalRevenueOf(const QVariantMap& summary);

struct VatSplit {
  enum class View { AllVat, Split, NoVat };
  View view = View::NoVat;
  bool vatOn = false;
  double vatBearing = 0;
  double nonVat = 0;
  double vatBearingShare = 0;  // percent
  double nonVatShare = 100;
  double vatShare = 0;
  double preVatShare = 100;
  double preVatOfVatBearing = 0;
};
// VAT-bearing sales are the report's own sum when it gives one, else the VAT
// grossed up (VAT x 107 / 7), which falls short of the sales by up to half a
// satang of VAT per bill, as VAT is rounded per bill: a remainder within that
// (or, with the report's sum, within a satang) is no non-VAT part.
VatSplit vatSplit(double totalSales, double vat, double preVat, qint64 bills = 0,
                  std::optional<double> reportedVatBearing = std::nullopt);
VatSplit vatSplit(const SummaryFigures& f);
// A bar part's weight: a percent rounded (halves away from zero), 1..100.
int barWeight(double percent);

struct CancellationFigures {
  qint64 bills = 0;
  double billsAmount = 0;
  qint64 items = 0;
  double itemsAmount = 0;
  double total = 0;
  bool any = false;
  double lossPercent = 0;
  double keptPercent = 100;
  bool showLossPart = false;
};
CancellationFigures cancellationFigures(const QVariantMap& cancellationStats, const QVariantMap& summary,
                                        double totalSales);

struct TwoWaySplit {
  double firstSales = 0;
  qint64 firstBills = 0;
  double secondSales = 0;
  qint64 secondBills = 0;
  double otherSales = 0;
  double firstShare = 0;  // 0..1
  double secondShare = 0;
};
// Counter (first) against tables (second).
TwoWaySplit diningSplit(const QList<QVariantMap>& tableStats, double totalSales, qint64 bills);
// The one counter rule of the tables card, the dining card and the table
// list: the table "walk-in" or "walkin", a table name with "หน้าร้าน" or
// "กลับบ้าน", or a type with "takeaway" or "walkin" (case and blanks around
// them aside). Every other row is a table's (dine-in).
bool isCounterRow(const QVariantMap& row);
// Cash (first) against transfer and QR (second).
TwoWaySplit paymentSplit(const QList<QVariantMap>& paymentStats, const QVariantMap& summary);
// Dishes sold in the period: the report's own count of every item sold
// (totalItemsSold, else total_items_sold), else the quantities of the full
// item list.
qint64 itemsSold(const QVariantMap& summary, const QList<QVariantMap>& allProducts);
// How many items (or toppings) the period sold: the report's count under
// `key` (as "productCount", its snake-case twin too), else the rows held.
qint64 soldItemCount(const QVariantMap& summary, const char* key, const char* snakeKey, qsizetype rowsHeld);

// ---- chart and ring geometry
inline constexpr double kPlotTop = 14;
inline constexpr double kPlotBottomGap = 10;
double chartScaleMax(const QList<double>& revenues);
QPointF chartPoint(int index, int count, double revenue, double scaleMax, double width, double height);
// The pointer's point, or none with fewer than 2 points.
std::optional<int> hoverIndexFor(int count, double x, double width);
struct RingArc {
  double startDegrees;  // clockwise from 12 o'clock
  double sweepDegrees;  // clockwise
};
QList<RingArc> ringArcs(double firstShare, double secondShare);

// ---- sections
// Top products card: the shown rows' shares, percent rounded (halves up).
int productSharePercent(double revenue, double shownSum);
// The hourly strip's orders: "time" by the hour of day (a count, "HH" or
// "HH:mm"), else by sales.
QList<QVariantMap> sortedHours(const QList<QVariantMap>& rows, const QString& mode);
// "ช่วงเวลาขายดีที่สุด: ..." or the empty text.
QString hourlyInsight(const QList<QVariantMap>& rows);
// Sum of revenue over sum of bills, rounded whole; 0 below one bill.
qint64 averagePerBillWhole(const QList<QVariantMap>& rows);

// ---- the table and channel list
// A row of type take-away ("takeaway" in its type).
bool isTakeawayType(const QVariantMap& row);
// What a row is by the counter rule: a table's, the counter's take-away, or
// the counter's walk-in sales.
enum class SalesChannel { Table, Takeaway, WalkIn };
SalesChannel salesChannelOf(const QVariantMap& row);
QList<QVariantMap> filterAndSortTables(const QList<QVariantMap>& rows, const QString& filterType,
                                       const QString& searchQuery, const QString& sortBy);
double tableShareBase(const QList<QVariantMap>& rows, double totalRevenue);

// ---- today's summary
struct TodaySalesSummaryData {
  double totalRevenue = 0;
  qint64 totalOrders = 0;
  double averagePerBill = 0;
  double totalCash = 0;
  double totalTransfer = 0;
  double vatAmount = 0;
  double subtotalBeforeVat = 0;
  double totalCancelledAmount = 0;
  qint64 cancelledBillsCount = 0;
  QList<QVariantMap> paymentStats;
  QList<QVariantMap> topProducts;

  static TodaySalesSummaryData fromDashboardData(const QVariantMap& data);
};

}  // namespace qv::dashboard
