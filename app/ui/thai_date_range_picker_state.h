// The date range picker's state and rules: presets, the two-tap day
// selection, whole months, ticked months of one year, the Buddhist-era texts
// and the result. No widgets here; the dialog (ui/widgets/
// thai_date_range_picker.h) draws this state and forwards the user's taps.
//
// Every date is a calendar date (QDate). F is the first selectable date, L
// the last (the callers pass today).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

// What the picker answers: the first day at 00:00:00, the last at 23:59:59,
// the preset that made it and, for whole months, the ticked months and their
// year. Passed back as the next opening's initial range.
struct ThaiDateRangeWithPreset {
  QDateTime start;
  QDateTime end;
  QString preset = QStringLiteral("custom");
  std::optional<QList<int>> selectedMonths;
  std::optional<int> selectedYear;

  bool operator==(const ThaiDateRangeWithPreset&) const = default;
};

struct DatePresetEntry {
  QString id;
  QString title;
  QString rangeText;
  QString icon;  // the glyph name of the entry's mark (ui/app_icons.h)
};

// Revenue per day, keyed "yyyy-MM-dd".
using DailyRevenue = QHash<QString, double>;
// Loads one month's daily revenue; gets the month's 1st.
using MonthRevenueLoader = std::function<QCoro::Task<DailyRevenue>(QDate)>;

struct ThaiDateRangePickerParams {
  QDate firstDate;
  QDate lastDate;
  ThaiDateRangeWithPreset initialDateRange;
  std::optional<QString> initialPreset;
  std::optional<QString> helpText;
  std::optional<DailyRevenue> dailyRevenueMap;
  MonthRevenueLoader onFetchMonthRevenue;
};

// How one day of the displayed month is drawn.
struct DayCellState {
  bool disabled = false;
  bool beforeFirst = false;
  bool rangeStart = false;
  bool rangeEnd = false;
  bool single = false;
  bool inRange = false;
  bool lastDate = false;
  double revenue = 0;  // 0 for disabled days
};

// How one month card of the selected year is drawn.
struct MonthCardState {
  bool ticked = false;
  bool endsBeforeFirst = false;
  bool notYet = false;
  bool current = false;
};

class ThaiDateRangePickerDialogState : public QObject {
  Q_OBJECT
 public:
  // The refusals' texts.
  static const QString kNotYetDay;  // "ยังไม่ถึงวันดังกล่าว"
  static const QString kOutOfRange;  // "อยู่นอกช่วงวันที่สามารถเลือกได้"
  static const QString kNotYetMonth;  // "ยังไม่ถึงเดือนดังกล่าว"
  static const QString kNotYetMonths;  // "ยังไม่ถึงช่วงเดือนดังกล่าว"
  static const QString kPickOneMonth;  // "กรุณาเลือกอย่างน้อย 1 เดือน"

  static const QStringList& monthAbbreviations();  // "ม.ค." ... "ธ.ค."
  static const QStringList& monthNames();          // "มกราคม" ... "ธันวาคม"
  static const QStringList& weekdayLabels();       // "อา" ... "ส", Sunday first

  // Opens with the parameters (steps of the opening, the revenue load of the
  // displayed month included).
  explicit ThaiDateRangePickerDialogState(ThaiDateRangePickerParams params, QObject* parent = nullptr);

  const ThaiDateRangePickerParams& params() const { return params_; }
  QDate firstDate() const { return params_.firstDate; }
  QDate lastDate() const { return params_.lastDate; }

  // State.
  std::optional<QDate> startDate;
  std::optional<QDate> endDate;
  QDate displayedMonth;
  std::optional<QString> activePreset;
  std::optional<QString> warningMessage;
  DailyRevenue revenueMap;
  int selectedYear = 0;
  QSet<int> selectedMonths;
  QString rightPanelMode = QStringLiteral("month");  // wide layout: "month" or "calendar"
  std::optional<int> mobileTab;                      // narrow layout: 0 presets, 1 months, 2 days

  QString safeActivePreset() const;
  int safeMobileTab() const;
  // The layout's width test; decides month mode with the two fields above.
  void setWide(bool wide);
  bool isWide() const { return wide_; }
  bool isMonthMode() const;

  // Presets.
  void applyPresetDates(const QString& id);
  void onPresetSelected(const QString& id);
  bool isPresetActive(const QString& id) const;
  QList<DatePresetEntry> getPresetsList() const;
  QString formatPresetRange(const QString& id) const;
  // The preset's range by the table (not raised to F); none for other ids.
  std::optional<std::pair<QDate, QDate>> presetRange(const QString& id) const;

  // Texts.
  static QString formatThaiDate(const QDate& d);
  static QString formatShortDate(const QDate& d);
  static QString formatDateSpan(const QDate& a, const QDate& b);
  static QString formatCellRevenue(double x);
  static QString monthTitle(const QDate& month);  // "มกราคม 2568"
  static QString yearTitle(int gregorianYear);    // "ปี พ.ศ. 2568  (ค.ศ. 2025)"
  static QString dateKey(const QDate& d);         // "2025-01-05"
  QString formatSelectedMonthsSummary() const;
  int calculateSelectedMonthsDays(const QSet<int>& months, int year) const;
  QString summaryText() const;
  std::optional<int> dayCountBadge() const;

  // The day calendar.
  void onDateTap(const QDate& d);
  void selectEntireMonth(const QDate& month);
  bool isMonthFullySelected(const QDate& month) const;
  bool monthEndsBeforeFirst(const QDate& month) const;
  void previousMonth();
  void nextMonth();
  bool canGoToNextMonth() const;
  DayCellState dayCell(const QDate& d) const;
  double revenueOf(const QDate& d) const;
  // Cells of the grid of displayedMonth, row by row: the day, or an invalid
  // date for an empty cell (4 to 6 rows of 7).
  QList<QDate> monthGrid() const;

  // The month/year chooser.
  MonthCardState monthCard(int month) const;
  void onMonthCardTapped(int month);
  void selectSpecificMonths(const QList<int>& months);
  bool isShortcutActive(const QList<int>& months) const;
  bool canGoToPreviousYear() const;
  bool canGoToNextYear() const;
  void previousYear();
  void nextYear();
  void validateAndApplyYearChange();
  void applySelectedMonths();

  // The apply button.
  bool canApply() const;
  ThaiDateRangeWithPreset result() const;

  // Asks the loader for that month and merges the answer while this state
  // lives; failures are ignored.
  QCoro::Task<> loadMonthRevenue(QDate month);

 signals:
  // Something the dialog shows changed.
  void changed();

 private:
  void setDates(const QDate& start, const QDate& end);
  void tickMonthsOf(const QDate& start, const QDate& end);
  void notify() { Q_EMIT changed(); }

  ThaiDateRangePickerParams params_;
  bool wide_ = true;
};

}  // namespace qv::ui
