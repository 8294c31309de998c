/*
 * Lets the user pick one day from a month grid and type a time of day, then hands both back as a
 * single date-time. Two dates drive the dialog, the picked day and the first day of the shown
 * month. Changing either rebuilds the grid, while picking a day or editing the time refreshes the
 * summary, the error line and the OK button. The time has no member of its own: it is parsed from
 * the text field whenever it is needed. Confirming finishes the surrounding modal with a value,
 * cancelling finishes it without one, and the coroutine at the end passes that result to its
 * caller.
 */
#include "ui/widgets/thai_date_time_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/thai_date_range_picker_state.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui {

namespace {

constexpr QRgb kDayInk = colors::kSlate900;

// Months are stored and compared by their first day, so 15 March and 31 March both become 1 March
// and plain date comparison works on whole months.
QDate firstDayOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// One day of the month: dark when picked, ringed when today, greyed and
// refused outside the range.
class DayButton : public QPushButton {
 public:
  // The state is fixed at construction, so a new selection is shown by replacing the buttons, not
  // by updating them.
  DayButton(const QDate& day, bool selected, bool today, bool enabled) : day_(day), selected_(selected), today_(today) {
    setObjectName(QStringLiteral("day_%1").arg(day.toString(Qt::ISODate)));
    // A disabled button emits no clicked signal, which is what keeps days outside the range from
    // being picked.
    setEnabled(enabled);
    setFlat(true);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumSize(32, 36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::number(day.day()));
  }
  QSize sizeHint() const override { return {40, 36}; }

 protected:
  // Paints everything itself, without the base class. The order of the branches sets the
  // precedence: picked beats today, today beats hover, and a disabled day gets neither ring nor
  // hover fill.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The square comes from the shorter side and is centred: a 60 by 36 cell gives a 34 px square
    // at x 13, y 1.
    const double side = qMin(width(), height()) - 2;
    const QRectF r(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
    if (selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kDayInk));
      p.drawRoundedRect(r, 9, 9);
    } else if (today_ && isEnabled()) {
      p.setPen(QPen(QColor::fromRgba(kDayInk), 1.2));
      p.setBrush(Qt::NoBrush);
      // A pen straddles its path, so the ring is drawn half a pixel further in to end up about as
      // large as the filled square.
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    } else if (underMouse() && isEnabled()) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(colors::kSlate100));
      p.drawRoundedRect(r, 9, 9);
    }
    p.setFont(appFont(14, selected_ || today_ ? QFont::Bold : QFont::Normal, QStringLiteral("Kanit")));
    p.setPen(selected_     ? QColor(Qt::white)
             : isEnabled() ? QColor::fromRgba(kDayInk)
                           : QColor::fromRgba(ui::scale::kSlate300));
    p.drawText(rect(), Qt::AlignCenter, QString::number(day_.day()));
  }

 private:
  QDate day_;
  bool selected_;
  bool today_;
};

// The button is returned without a parent; the layout it is added to gives it one. It shows only
// an icon, so the tip also serves as its accessible name.
QPushButton* stepButton(Glyph glyph, bool twice, const QString& name, const QString& tip) {
  auto* b = new QPushButton;
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setFixedSize(twice ? 40 : 34, 34);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:17px;}"
                                  "QPushButton:disabled{background:%2;}")
                       .arg(css(colors::kSlate100), css(ui::scale::kSlate50)));
  if (twice) {
    // Two chevrons side by side: a year at a time.
    QPixmap pm(QSize(28, 16) * 2);
    // The pixmap has 56 by 32 real pixels; with ratio 2 the painting below works in 28 by 16
    // units. The two glyph boxes overlap on purpose, spanning 0 to 16 and 9 to 25.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintGlyph(p, QRectF(0, 0, 16, 16), glyph, QColor::fromRgba(kDayInk));
    paintGlyph(p, QRectF(9, 0, 16, 16), glyph, QColor::fromRgba(kDayInk));
    p.end();
    b->setIcon(QIcon(pm));
    b->setIconSize(QSize(28, 16));
  } else {
    b->setIcon(glyphIcon(glyph, QColor::fromRgba(kDayInk)));
    b->setIconSize(QSize(18, 18));
  }
  return b;
}

}  // namespace

QString ThaiDateTimePickerDialog::monthTitle(const QDate& month) {
  return ThaiDateRangePickerDialogState::monthTitle(month);
}

std::optional<QTime> ThaiDateTimePickerDialog::parseTime(const QString& typed) {
  // Minutes need two digits after a separator, so "9:3" is refused. Without the Unicode option \d
  // matches ASCII digits only, so Thai digits are refused too.
  static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[:.](\\d{2})$"));
  static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
  const QString t = typed.trimmed();
  // Text that matches neither pattern leaves both at -1 and is turned away by the same range check
  // that refuses "24" or "960".
  int h = -1;
  int m = -1;
  if (const auto s = separated.match(t); s.hasMatch()) {
    h = s.captured(1).toInt();
    m = s.captured(2).toInt();
  } else if (digits.match(t).hasMatch()) {
    // One or two digits are a full hour. With more, the last two are the minutes: "930" splits
    // into 9 and 30, "0930" into 09 and 30.
    if (t.size() <= 2) {
      h = t.toInt();
      m = 0;
    } else {
      h = t.left(t.size() - 2).toInt();
      m = t.right(2).toInt();
    }
  }
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return QTime(h, m);
}

ThaiDateTimePickerDialog::ThaiDateTimePickerDialog(ThaiDateTimePickerParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("thai_date_time_picker"));
  // A QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#thai_date_time_picker{background:white;border:1px solid %1;border-radius:24px;}")
                    .arg(css(ui::scale::kSlate200)));
  // An invalid initial date falls back to the first day. For a range of 5 to 20 March, the 25th
  // becomes the 20th and the 2nd becomes the 5th.
  QDate open = params_.initialDate.isValid() ? params_.initialDate : params_.firstDate;
  if (open > params_.lastDate) open = params_.lastDate;
  if (open < params_.firstDate) open = params_.firstDate;
  selected_ = open;
  month_ = firstDayOfMonth(open);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 18, 20, 18);
  col->setSpacing(10);
  auto* title = form::label(params_.title, {18, 800, kDayInk}, this, form::Fit::Wrap);
  title->setObjectName(QStringLiteral("dialog_title"));
  col->addWidget(title);
  summary_ = form::label(QString(), {13, QFont::Medium, colors::kSlate500}, this, form::Fit::Wrap);
  summary_->setObjectName(QStringLiteral("picker_summary"));
  col->addWidget(summary_);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  prevYear_ = stepButton(Glyph::ChevronLeft, true, QStringLiteral("year_previous"), QStringLiteral("ปีก่อนหน้า"));
  prevMonth_ = stepButton(Glyph::ChevronLeft, false, QStringLiteral("month_previous"), QStringLiteral("เดือนก่อนหน้า"));
  nextMonth_ = stepButton(Glyph::ChevronRight, false, QStringLiteral("month_next"), QStringLiteral("เดือนถัดไป"));
  nextYear_ = stepButton(Glyph::ChevronRight, true, QStringLiteral("year_next"), QStringLiteral("ปีถัดไป"));
  monthTitle_ = form::label(QString(), {16, QFont::Bold, kDayInk}, this);
  monthTitle_->setObjectName(QStringLiteral("month_title"));
  monthTitle_->setAlignment(Qt::AlignCenter);
  connect(prevYear_, &QPushButton::clicked, this, [this] { stepMonths(-12); });
  connect(prevMonth_, &QPushButton::clicked, this, [this] { stepMonths(-1); });
  connect(nextMonth_, &QPushButton::clicked, this, [this] { stepMonths(1); });
  connect(nextYear_, &QPushButton::clicked, this, [this] { stepMonths(12); });
  head->addWidget(prevYear_);
  head->addWidget(prevMonth_);
  head->addWidget(monthTitle_, 1);
  head->addWidget(nextMonth_);
  head->addWidget(nextYear_);
  col->addLayout(head);

  auto* weekdays = new QHBoxLayout;
  weekdays->setSpacing(0);
  for (const QString& d : ThaiDateRangePickerDialogState::weekdayLabels()) {
    auto* l = form::label(d, {12, QFont::DemiBold, colors::kSlate500}, this);
    l->setObjectName(QStringLiteral("weekday"));
    l->setAlignment(Qt::AlignCenter);
    weekdays->addWidget(l, 1);
  }
  col->addLayout(weekdays);
  grid_ = new QWidget(this);
  grid_->setObjectName(QStringLiteral("month_grid"));
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setSpacing(2);
  for (int c = 0; c < 7; ++c) gridLayout_->setColumnStretch(c, 1);
  col->addWidget(grid_);

  auto* timeRow = new QHBoxLayout;
  timeRow->setSpacing(10);
  auto* timeCaption = form::label(QStringLiteral("เวลา"), {14, QFont::DemiBold, kDayInk}, this);
  time_ = form::lineField(QStringLiteral("ชช:นน"), {}, QString(), QStringLiteral("น."), this);
  time_->setObjectName(QStringLiteral("picker_time"));
  time_->setMaxLength(5);
  time_->setInputMethodHints(Qt::ImhPreferNumbers);
  time_->setText(params_.initialTime.isValid() ? params_.initialTime.toString(QStringLiteral("HH:mm"))
                                               : QStringLiteral("00:00"));
  time_->setFixedWidth(130);
  timeRow->addWidget(timeCaption);
  timeRow->addWidget(time_);
  auto* hint = form::label(QStringLiteral("พิมพ์เวลาได้ เช่น 0930 หรือ 9:30"), {12, QFont::Normal, colors::kSlate500}, this,
                           form::Fit::Wrap);
  timeRow->addWidget(hint, 1);
  col->addLayout(timeRow);
  timeError_ = form::label(QStringLiteral("เวลาไม่ถูกต้อง กรุณาพิมพ์ 00:00 ถึง 23:59"), {12, QFont::Medium, colors::kError},
                           this, form::Fit::Wrap);
  timeError_->setObjectName(QStringLiteral("picker_time_error"));
  timeError_->hide();
  col->addWidget(timeError_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* cancel = form::button(QStringLiteral("ยกเลิก"), form::outlined(kDayInk), this);
  cancel->setObjectName(QStringLiteral("picker_cancel"));
  ok_ = form::button(QStringLiteral("ตกลง"), form::filled(kDayInk), this);
  ok_->setObjectName(QStringLiteral("picker_ok"));
  connect(cancel, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this); });
  connect(ok_, &QPushButton::clicked, this, [this] { apply(); });
  buttons->addWidget(cancel, 1);
  buttons->addWidget(ok_, 2);
  col->addLayout(buttons);

  // Connected after the field got its first text, so refreshSummary() first runs at the end of the
  // constructor, when the labels and the button it touches exist.
  connect(time_, &QLineEdit::textChanged, this, [this] { refreshSummary(); });
  // Normalises the text once editing ends, so "930" becomes "09:30". Text that is not a time stays
  // as typed for the user to correct.
  connect(time_, &QLineEdit::editingFinished, this, [this] {
    if (const auto t = typedTime()) time_->setText(t->toString(QStringLiteral("HH:mm")));
  });
  connect(time_, &QLineEdit::returnPressed, this, [this] { apply(); });
  rebuildMonth();
  refreshSummary();
}

std::optional<QTime> ThaiDateTimePickerDialog::typedTime() const { return parseTime(time_->text()); }

// The shown month follows the picked day, so a day of another month can be passed in as well.
void ThaiDateTimePickerDialog::selectDate(const QDate& day) {
  if (!day.isValid() || day < params_.firstDate || day > params_.lastDate) return;
  selected_ = day;
  month_ = firstDayOfMonth(day);
  rebuildMonth();
  refreshSummary();
}

// Moves only the shown month; the picked day stays. A step past the range is shortened: with
// November 2026 as the last month, twelve months on from June 2026 lands on November 2026.
void ThaiDateTimePickerDialog::stepMonths(int months) {
  QDate to = month_.addMonths(months);
  if (to < firstDayOfMonth(params_.firstDate)) to = firstDayOfMonth(params_.firstDate);
  if (to > firstDayOfMonth(params_.lastDate)) to = firstDayOfMonth(params_.lastDate);
  if (to == month_) return;
  month_ = to;
  rebuildMonth();
}

// Enter in the time field calls this even while the OK button is disabled, so the time has to be
// checked here again.
void ThaiDateTimePickerDialog::apply() {
  const auto t = typedTime();
  if (!t) return;
  ResponsiveModal::finish(this, QDateTime(selected_, QTime(t->hour(), t->minute(), 0)));
}

void ThaiDateTimePickerDialog::rebuildMonth() {
  monthTitle_->setText(monthTitle(month_));
  const QDate first = firstDayOfMonth(params_.firstDate);
  const QDate last = firstDayOfMonth(params_.lastDate);
  // Month and year arrows share one test because stepMonths() shortens a step that is too long; a
  // year arrow works even with less than a year left.
  prevMonth_->setEnabled(month_ > first);
  prevYear_->setEnabled(month_ > first);
  nextMonth_->setEnabled(month_ < last);
  nextYear_->setEnabled(month_ < last);
  clearLayout(gridLayout_);
  // Today is read once per rebuild, so the ring does not move at midnight until the grid is built
  // again.
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs()).date();
  // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0, the first column.
  const int offset = month_.dayOfWeek() % 7;  // Sunday first
  const int days = month_.daysInMonth();
  // Rounds up to whole weeks. December 2026 starts on a Tuesday: offset 2, 31 days, 39 / 7 gives 5
  // rows. February 2026 starts on a Sunday and needs only 4.
  const int rows = (offset + days + 6) / 7;
  for (int i = 0; i < rows * 7; ++i) {
    const int day = i - offset + 1;
    QWidget* cell;
    if (day >= 1 && day <= days) {
      const QDate d(month_.year(), month_.month(), day);
      auto* b = new DayButton(d, d == selected_, d == today, d >= params_.firstDate && d <= params_.lastDate);
      connect(b, &QPushButton::clicked, this, [this, d] { selectDate(d); });
      cell = b;
    } else {
      cell = new QWidget;
      cell->setFixedHeight(36);
    }
    gridLayout_->addWidget(cell, i / 7, i % 7);
  }
}

void ThaiDateTimePickerDialog::refreshSummary() {
  const auto t = typedTime();
  // An empty field disables OK but shows no error, since nothing wrong has been typed yet; "25"
  // does both.
  timeError_->setVisible(!t && !time_->text().trimmed().isEmpty());
  ok_->setEnabled(t.has_value());
  // The list of names is counted from 0, hence the minus one. The Buddhist era runs 543 years
  // ahead, so 2026 is written 2569.
  const QString day = QStringLiteral("%1 %2 %3")
                          .arg(selected_.day())
                          .arg(ThaiDateRangePickerDialogState::monthNames().at(selected_.month() - 1))
                          .arg(selected_.year() + 543);
  summary_->setText(t ? QStringLiteral("%1 เวลา %2 น.").arg(day, t->toString(QStringLiteral("HH:mm"))) : day);
}

QCoro::Task<std::optional<QDateTime>> showThaiDateTimePicker(QWidget* context, ThaiDateTimePickerParams params) {
  ResponsiveModalOptions options;
  options.asDialog = true;
  options.dialogInsets = QMargins(16, 24, 16, 24);
  // The factory holds its own copy of the parameters, so creating the dialog does not depend on
  // the caller's object still being there.
  auto shown = showResponsiveModalAs<QDateTime>(
      context, [params] { return new ThaiDateTimePickerDialog(params); }, 420, options);
  co_return co_await std::move(shown);
}

}  // namespace qv::ui
