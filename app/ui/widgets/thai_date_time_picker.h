// A day and a time of day, picked in Thai on a card of the kit: the month
// by its Thai name and Buddhist-era year as the date-range picker writes it
// (ธันวาคม 2569), weeks from Sunday ("อา" … "ส"), and a typed time ("0930",
// "9:30", "9.30" or "9") that the dialog reads as it is typed.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

struct ThaiDateTimePickerParams {
  QString title;
  QDate firstDate;    // the first day that can be picked
  QDate lastDate;     // the last day that can be picked
  QDate initialDate;  // raised or lowered into the range
  QTime initialTime;
};

class ThaiDateTimePickerDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ThaiDateTimePickerDialog(ThaiDateTimePickerParams params, QWidget* parent = nullptr);

  QDate selectedDate() const { return selected_; }
  QDate displayedMonth() const { return month_; }
  // The time as typed; none while it is not a time of day.
  std::optional<QTime> typedTime() const;
  QLineEdit* timeField() const { return time_; }

  // Picks the day (a day outside the range is refused) and shows its month.
  void selectDate(const QDate& day);
  // Steps the shown month (months) or year (12 months), kept in the range.
  void stepMonths(int months);
  // Closes with the day and the typed time; nothing while the time is not
  // one.
  void apply();

  // A typed time of day: "0930", "930", "09:30", "9:30", "9.30", "9" (the
  // full hour); blanks around it do not count. None for anything else.
  static std::optional<QTime> parseTime(const QString& typed);
  // The month's title: its Thai name and Buddhist-era year.
  static QString monthTitle(const QDate& month);

 private:
  void rebuildMonth();
  void refreshSummary();

  ThaiDateTimePickerParams params_;
  QDate selected_;
  QDate month_;
  QLabel* summary_;
  QLabel* monthTitle_;
  QPushButton* prevYear_;
  QPushButton* prevMonth_;
  QPushButton* nextMonth_;
  QPushButton* nextYear_;
  QWidget* grid_ = nullptr;
  QGridLayout* gridLayout_ = nullptr;
  QLineEdit* time_;
  QLabel* timeError_;
  QPushButton* ok_;
};

// Opens the picker over the context's window; the local date-time of the
// picked day at the typed hour and minute (seconds zero), none when
// cancelled or dismissed.
QCoro::Task<std::optional<QDateTime>> showThaiDateTimePicker(QWidget* context, ThaiDateTimePickerParams params);

}  // namespace qv::ui
