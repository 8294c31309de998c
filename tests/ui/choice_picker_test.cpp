// The kit's drop-down as a person meets it: pressed anywhere on the field,
// searched when long, kept inside the window, and its choice reported as
// the toolkit's drop-down reports one.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/choice_picker.h"

using qv::ui::ChoicePicker;

namespace {

// Twenty-seven entries, enough for the picker to offer its search field. Four of them hold "ปลา",
// one at its end (น้ำปลา) and three at the start, so a search that matched beginnings alone would
// miss one.
const QStringList kIngredients{"กระเทียม",   "กะทิ",        "กุ้งสด",   "ข้าวสาร",   "ไข่ไก่",   "ซีอิ๊วขาว", "ตะไคร้",
                               "น้ำตาลทราย", "น้ำปลา",      "น้ำมันพืช", "ใบกะเพรา", "ปลาหมึก", "ปลานิล",  "ปลาแซลมอน",
                               "พริกขี้หนู",    "พริกแกงเขียว", "มะนาว",  "เนื้อหมู",    "หมูสับ",   "ไก่อก",   "ไก่น่อง",
                               "หอมแดง",    "ผักชี",        "ต้นหอม",  "มะเขือเทศ", "แตงกวา", "เส้นใหญ่"};

// Typed as a keyboard types Thai: one key event per letter.
void typeThai(QWidget* w, const QString& text) {
  // Vowel and tone marks are QChars of their own, so they arrive as separate events, and the
  // filter runs on half-typed syllables too.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Each test gets a new window with an overlay host; the fields are its children and go with it.
class ChoicePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1280, 720);
    window.show();
    qv::ui::OverlayHost::install(&window);
  }
  // The id in the item data is the entry's index, so a test can tell that text and data moved
  // together. The field sits at y 600 of a 720 high window, which leaves 80 below it: a long list
  // cannot simply drop down from there.
  ChoicePicker* field(const QStringList& items, bool editable = false) {
    auto* f = new ChoicePicker(QStringLiteral("เลือกวัตถุดิบ"), &window);
    f->setEditable(editable);
    for (int i = 0; i < items.size(); ++i) f->addItem(items[i], QStringLiteral("id-%1").arg(i));
    f->setGeometry(40, 600, 300, 40);
    f->show();
    return f;
  }
  // The open card (a closed one may wait for its deletion).
  QWidget* card() {
    // Returns null when no card is open, which the tests use as the sign that it closed.
    for (QWidget* c : window.findChildren<QWidget*>("choice_picker"))
      if (c->isVisible()) return c;
    return nullptr;
  }
  // Needs an open card, since card() is used unchecked. isVisibleTo asks whether the filter hid a
  // row, so rows merely scrolled out of sight still count.
  QList<QPushButton*> shownRows() {
    QList<QPushButton*> out;
    for (QPushButton* r : card()->findChildren<QPushButton*>("choice_row"))
      if (r->isVisibleTo(card())) out << r;
    return out;
  }
  QRect onWindow(QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

  QWidget window;
};

TEST_F(ChoicePickerTest, ALongListOpensFromTheFieldFitsTheWindowAndIsSearched) {
  ChoicePicker* f = field(kIngredients);
  QSignalSpy activated(f, &QComboBox::activated);
  // A press on the middle of the field, not on its arrow.
  QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(40, 20));
  qvtest::processEvents();
  ASSERT_NE(card(), nullptr);
  EXPECT_TRUE(window.rect().contains(onWindow(card()))) << onWindow(card()).height();
  EXPECT_EQ(shownRows().size(), kIngredients.size());
  auto* search = card()->findChild<QLineEdit*>("choice_search");
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->hasFocus());
  qvtest::grab(&window, "choice_picker_1280x720");
  typeThai(search, "ปลา");
  QStringList shown;
  for (QPushButton* r : shownRows()) shown << r->text();
  EXPECT_EQ(shown, (QStringList{"น้ำปลา", "ปลาหมึก", "ปลานิล", "ปลาแซลมอน"}));
  // Typing adds to the text already there, so the search is now "ปลาทู", which no entry holds.
  typeThai(search, "ทู");
  EXPECT_TRUE(shownRows().isEmpty());
  EXPECT_TRUE(card()->findChild<QWidget*>("choice_empty")->isVisibleTo(card()));
  // Without clearing, the next letters would extend "ปลาทู" and still find nothing.
  search->clear();
  typeThai(search, "นิล");
  QTest::keyClick(search, Qt::Key_Return);  // the first found
  qvtest::processEvents();
  EXPECT_EQ(card(), nullptr);
  ASSERT_EQ(activated.size(), 1);
  // The signal carries the index in the full list, 12 for ปลานิล, not its place 0 among the rows
  // found.
  EXPECT_EQ(activated.first().first().toInt(), kIngredients.indexOf("ปลานิล"));
  EXPECT_EQ(f->currentText(), "ปลานิล");
  EXPECT_EQ(f->currentData().toString(), QStringLiteral("id-%1").arg(kIngredients.indexOf("ปลานิล")));
}

TEST_F(ChoicePickerTest, AShortListHasNoSearchAndADisabledEntryCannotBeChosen) {
  ChoicePicker* f = field({"ไม่ระบุหมวดหมู่", "ผัก", "เนื้อสัตว์"});
  // The combo box's default model is a QStandardItemModel; disabling the item there is what the
  // row's button has to pick up.
  qobject_cast<QStandardItemModel*>(f->model())->item(2)->setEnabled(false);
  QSignalSpy activated(f, &QComboBox::activated);
  f->showPopup();
  qvtest::processEvents();
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->findChild<QLineEdit*>("choice_search"), nullptr);
  ASSERT_EQ(shownRows().size(), 3);
  EXPECT_FALSE(shownRows()[2]->isEnabled());
  QTest::mouseClick(shownRows()[2], Qt::LeftButton);
  qvtest::processEvents();
  // A press on the disabled row neither chooses nor closes: the card stays open for the Escape
  // below.
  EXPECT_NE(card(), nullptr);
  EXPECT_TRUE(activated.isEmpty());
  // Escape closes it with nothing chosen.
  QTest::keyClick(card(), Qt::Key_Escape);
  qvtest::processEvents();
  EXPECT_EQ(card(), nullptr);
  EXPECT_TRUE(activated.isEmpty());
  EXPECT_EQ(f->currentIndex(), 0);
}

TEST_F(ChoicePickerTest, AnEditableFieldOpensFromItsText) {
  ChoicePicker* f = field({"เครื่องดื่ม", "ข้าว", "ของทานเล่น"}, true);
  // The line edit covers the text area and takes the press itself, so the field's own mouse
  // handling is not what opens the card here.
  QTest::mouseClick(f->lineEdit(), Qt::LeftButton, {}, QPoint(20, 10));
  qvtest::processEvents();
  ASSERT_NE(card(), nullptr);
  // Watched from after the opening, so the one signal counted below belongs to the choice.
  QSignalSpy activated(f, &QComboBox::activated);
  QTest::mouseClick(shownRows()[1], Qt::LeftButton);
  qvtest::processEvents();
  EXPECT_EQ(card(), nullptr);
  ASSERT_EQ(activated.size(), 1);
  EXPECT_EQ(f->lineEdit()->text(), "ข้าว");
}

TEST_F(ChoicePickerTest, OnANarrowWindowTheListIsASheetInsideIt) {
  // Resized before the field is made and pressed, so the card is laid out for 480 x 800 from the
  // start.
  window.resize(480, 800);
  ChoicePicker* f = field(kIngredients);
  f->setGeometry(16, 300, 300, 40);
  QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(40, 20));
  qvtest::processEvents();
  ASSERT_NE(card(), nullptr);
  EXPECT_FALSE(qv::ui::ResponsiveModal::of(card())->isDialog());
  const QRect r = onWindow(card());
  EXPECT_TRUE(window.rect().contains(r));
  // Four fifths of 800 is 640; the 1 allows for rounding.
  EXPECT_LE(r.height(), 800 * 0.8 + 1);
  // The sheet rests on the window's lower edge. Both sides use QRect::bottom(), here 799, so its
  // off-by-one cancels out.
  EXPECT_EQ(r.bottom(), window.rect().bottom());
  qvtest::grab(&window, "choice_picker_480x800");
  QTest::keyClick(card(), Qt::Key_Escape);
  qvtest::processEvents();
}

}  // namespace
