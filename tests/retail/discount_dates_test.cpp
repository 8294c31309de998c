// The discount editor's start and end as a person picks them: the Thai
// date-and-time card over the editor, clicked and typed into, read back.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "retail/widgets/add_discount_modal.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"
#include "ui/widgets/thai_date_time_picker.h"

using qv::retail::AddDiscountModal;
using qv::ui::ThaiDateTimePickerDialog;

namespace {

// Checks how a typed time is read, then works the discount editor's date-and-time card as a user
// would. Each card test starts pickDateTime(), with true for the start and false for the end, and
// lets events run so the card appears. It then uses the card's widgets by name and closes it with
// OK, Enter or Cancel. Only after that can the pending task be awaited and the editor's state
// read. The current time comes from a fake source, so what the card opens on is known.
TEST(DiscountTimeTyping, TheTimeIsReadAsTyped) {
  struct Case {
    const char* typed;
    QTime time;  // invalid: refused
  };
  // One digit alone is an hour, so 9 is 9:00. In three or four digits the last two are minutes, so
  // 930 is 9:30. A colon or a dot may part them, but the minutes then need two digits, so 12:5 is
  // refused. Blanks around the time are dropped, and 24 hours or 60 minutes are out of range.
  const Case cases[] = {
      {"0930", QTime(9, 30)}, {"930", QTime(9, 30)}, {"09:30", QTime(9, 30)},    {"9:30", QTime(9, 30)},
      {"9.30", QTime(9, 30)}, {"9", QTime(9, 0)},    {" 23:59 ", QTime(23, 59)}, {"0", QTime(0, 0)},
      {"2400", QTime()},      {"12:60", QTime()},    {"12:5", QTime()},          {"ab", QTime()},
      {"", QTime()},          {"12345", QTime()},    {"-1:00", QTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto parsed = ThaiDateTimePickerDialog::parseTime(QString::fromUtf8(c.typed));
    EXPECT_EQ(parsed.has_value(), c.time.isValid());
    if (parsed) EXPECT_EQ(*parsed, c.time);
  }
}

// Puts the editor in a window with an overlay host, at a fixed time of 10:42:13 on 17 December
// 2026. The odd seconds show that a picked time comes back with none.
class DiscountDates : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(10, 42, 13)).toMSecsSinceEpoch());
    window.resize(1280, 720);
    window.show();
    qv::ui::OverlayHost::install(&window);
    editor = new AddDiscountModal([](QVariantMap) {}, {}, {}, &window);
    editor->resize(700, 600);
    editor->show();
  }
  // Looked up afresh on every call and null when no card is open, which is how a test sees whether
  // the card is still there.
  ThaiDateTimePickerDialog* picker() { return window.findChild<ThaiDateTimePickerDialog*>(); }
  template <typename T>
  T* in(const QString& name) {
    return picker() ? picker()->findChild<T*>(name) : nullptr;
  }
  QStringList weekdays() {
    QStringList out;
    for (QLabel* l : picker()->findChildren<QLabel*>("weekday")) out << l->text();
    return out;
  }
  // Empties the field and types by key events, so the card reacts as it would to a person. The
  // card must be open.
  void typeTime(const QString& typed) {
    QLineEdit* field = in<QLineEdit>("picker_time");
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
  }

  // The order of these members matters. The scope refers to the clock, so the clock comes first,
  // and the window is destroyed before both, while the fake time still holds.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
  // A child of the window, which deletes it.
  AddDiscountModal* editor = nullptr;
};

TEST_F(DiscountDates, TheStartIsPickedInThaiOnACardWithATypedTime) {
  auto picking = editor->pickDateTime(true);
  qvtest::processEvents();
  ASSERT_NE(picker(), nullptr);
  // None of the toolkit's English calendar or spin-box time fields.
  EXPECT_EQ(window.findChild<QCalendarWidget*>(), nullptr);
  EXPECT_EQ(window.findChild<QDateTimeEdit*>(), nullptr);
  // Thai years run 543 ahead: 2026 + 543 = 2569.
  EXPECT_EQ(in<QLabel>("month_title")->text(), "ธันวาคม 2569");
  EXPECT_EQ(weekdays(), (QStringList{"อา", "จ", "อ", "พ", "พฤ", "ศ", "ส"}));
  EXPECT_EQ(in<QLineEdit>("picker_time")->text(), "10:42");  // the time of day now
  // The title lies on the white card, not on the dimmed page.
  QLabel* title = in<QLabel>("dialog_title");
  const QImage shot = window.grab().toImage();
  // Six pixels left of the title, at half its height, so the pixel read is background and not a
  // letter. The grabbed image is in device pixels, hence the scaling below.
  const QPoint besideTitle = title->mapTo(&window, QPoint(-6, title->height() / 2));
  EXPECT_EQ(QColor(shot.pixel(besideTitle * shot.devicePixelRatio())), QColor(Qt::white));
  qvtest::grab(&window, "discount_date_picker_1280x720");

  // A year back and forth, then a day and a typed time.
  in<QPushButton>("year_previous")->click();
  EXPECT_EQ(in<QLabel>("month_title")->text(), "ธันวาคม 2568");
  // From December 2568 the next month is January 2569, so the step must carry the year. The two
  // clicks after that lead back to December 2569, where the day is picked.
  in<QPushButton>("month_next")->click();
  EXPECT_EQ(in<QLabel>("month_title")->text(), "มกราคม 2569");
  in<QPushButton>("month_previous")->click();
  in<QPushButton>("year_next")->click();
  in<QPushButton>("day_2026-12-24")->click();
  typeTime("0930");
  EXPECT_EQ(in<QLabel>("picker_summary")->text(), "24 ธันวาคม 2569 เวลา 09:30 น.");
  EXPECT_FALSE(in<QLabel>("picker_time_error")->isVisibleTo(picker()));
  in<QPushButton>("picker_ok")->click();
  qvtest::await(std::move(picking));
  // The typed 09:30 replaces the 10:42 the card opened with, and the seconds are zero.
  EXPECT_EQ(editor->state().start, QDateTime(QDate(2026, 12, 24), QTime(9, 30, 0)));
}

TEST_F(DiscountDates, AWrongTimeHoldsTheCardAndEnterTakesARightOne) {
  auto picking = editor->pickDateTime(false);
  qvtest::processEvents();
  ASSERT_NE(picker(), nullptr);
  // Hour 25 does not exist, so the error shows and OK is off.
  typeTime("2561");
  EXPECT_TRUE(in<QLabel>("picker_time_error")->isVisibleTo(picker()));
  EXPECT_FALSE(in<QPushButton>("picker_ok")->isEnabled());
  // Enter must not get round the disabled OK button.
  QTest::keyClick(in<QLineEdit>("picker_time"), Qt::Key_Return);
  qvtest::processEvents();
  ASSERT_NE(picker(), nullptr);  // still open
  typeTime("18.05");
  EXPECT_TRUE(in<QPushButton>("picker_ok")->isEnabled());
  QTest::keyClick(in<QLineEdit>("picker_time"), Qt::Key_Return);
  qvtest::await(std::move(picking));
  // No day was clicked, so the date is still that of the fake now. The start stays unset because
  // this pick was for the end.
  EXPECT_EQ(editor->state().end, QDateTime(QDate(2026, 12, 17), QTime(18, 5, 0)));
  EXPECT_FALSE(editor->state().start);
}

TEST_F(DiscountDates, ThePickerKeepsToItsYearsAndCancelChangesNothing) {
  // Past the last day the picker opens on it, and cannot step further.
  clock.setNow(QDateTime(QDate(2031, 5, 2), QTime(8, 0)).toMSecsSinceEpoch());
  auto picking = editor->pickDateTime(true);
  qvtest::processEvents();
  ASSERT_NE(picker(), nullptr);
  // May 2031 lies past the last day allowed, so the card opens on 1 January 2030, shown as 2573,
  // and not on today.
  EXPECT_EQ(picker()->selectedDate(), QDate(2030, 1, 1));
  EXPECT_EQ(in<QLabel>("month_title")->text(), "มกราคม 2573");
  EXPECT_FALSE(in<QPushButton>("month_next")->isEnabled());
  EXPECT_FALSE(in<QPushButton>("year_next")->isEnabled());
  // Days after the last one cannot be picked.
  QPushButton* after = in<QPushButton>("day_2030-01-02");
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->isEnabled());
  // Ten steps lead from 2573 to 2563. The eleventh click falls on a disabled button and does
  // nothing.
  for (int i = 0; i < 11; ++i) in<QPushButton>("year_previous")->click();
  EXPECT_EQ(in<QLabel>("month_title")->text(), "มกราคม 2563");
  EXPECT_FALSE(in<QPushButton>("year_previous")->isEnabled());
  // January is the first month of the first year, so a month back is barred as well as a year
  // back.
  EXPECT_FALSE(in<QPushButton>("month_previous")->isEnabled());
  in<QPushButton>("picker_cancel")->click();
  qvtest::await(std::move(picking));
  EXPECT_FALSE(editor->state().start);
  EXPECT_FALSE(editor->state().end);
}

TEST_F(DiscountDates, OnANarrowWindowTheCardFitsInside) {
  window.resize(480, 800);
  editor->resize(480, 800);
  auto picking = editor->pickDateTime(true);
  qvtest::processEvents();
  ASSERT_NE(picker(), nullptr);
  // The card's corner is mapped into the window's coordinates, so the two rectangles can be
  // compared.
  const QRect card(picker()->mapTo(&window, QPoint(0, 0)), picker()->size());
  EXPECT_TRUE(window.rect().contains(card)) << card.x() << "," << card.width();
  // Fitting the card in must not squeeze the days: each stays at least 32 pixels wide to press.
  for (QPushButton* day : picker()->findChildren<QPushButton*>(QRegularExpression("^day_")))
    EXPECT_GE(day->width(), 32) << day->objectName().toStdString();
  qvtest::grab(&window, "discount_date_picker_480x800");
  // The card is closed so that the pending task can end before the fixture goes away.
  in<QPushButton>("picker_cancel")->click();
  qvtest::await(std::move(picking));
}

}  // namespace
