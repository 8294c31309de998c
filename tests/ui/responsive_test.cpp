/*
 * Checks the layout rules that turn a window width into page, content and modal sizes, first as
 * plain numbers and then on real widgets. The widget tests share one pattern: build a top-level
 * window, show or resize it, run the event loop so that layouts settle, then read geometry or send
 * clicks and keys. Modals are opened through calls that hand back a task, and a test ends the
 * modal by button, barrier, key or direct call before it awaits that task for the answer. The last
 * tests read pixels back from the window's backing store to compare a copied backdrop with the
 * live page, sharp and blurred.
 */
#include <gtest/gtest.h>

#include "ui/responsive_rules.h"

using namespace qv::ui;

namespace {

// The width has three regimes when no option is set: the full window up to 1000, then 85 percent,
// then a cap of 1440. So 1200 gives 1020 and 1440 gives 1224, while 2000 would give 1700 and is
// held at 1440.
TEST(ResponsiveRules, PageShellWidthAndPadding) {
  struct Case {
    double w;
    PageShellOptions opt;
    double width;
    QMarginsF padding;
  };
  // With the max width flag the 85 percent share does not apply: 1300 stays 1300 and 1400 is cut
  // to 1366. The flag also brings its own padding of 24, 16, 24, 24, which the narrow horizontal
  // padding replaces at 500 and 700.
  PageShellOptions maxFlag;
  maxFlag.useMaxWidth = true;
  PageShellOptions dash = maxFlag;
  dash.narrowHorizontalPadding = 10;
  // An explicit padding wins over the computed one but leaves the width alone, so 1200 still gives
  // 1020. Four different numbers are used so that swapped sides would show.
  PageShellOptions given;
  given.padding = QMarginsF(1, 2, 3, 4);
  // The rows 1440 and 1441 stand on both sides of the point where the side padding of 16 drops to
  // nothing. The width runs on smoothly there, from 1224 to 1224.85, so only the padding tells the
  // two apart.
  const Case cases[] = {
      {.w = 1000, .opt = {}, .width = 1000, .padding = {16, 0, 16, 0}},
      {.w = 1200, .opt = {}, .width = 1020, .padding = {16, 0, 16, 0}},
      {.w = 1440, .opt = {}, .width = 1224, .padding = {16, 0, 16, 0}},
      {.w = 1441, .opt = {}, .width = 1441 * 0.85, .padding = {}},
      {.w = 2000, .opt = {}, .width = 1440, .padding = {}},
      {.w = 999, .opt = {}, .width = 999, .padding = {16, 0, 16, 0}},
      {.w = 500, .opt = dash, .width = 500, .padding = {10, 0, 10, 0}},
      {.w = 1300, .opt = maxFlag, .width = 1300, .padding = {24, 16, 24, 24}},
      {.w = 1400, .opt = maxFlag, .width = 1366, .padding = {24, 16, 24, 24}},
      {.w = 700, .opt = dash, .width = 700, .padding = {10, 0, 10, 0}},
      {.w = 1200, .opt = given, .width = 1020, .padding = {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const ResponsiveRules r = responsiveRules(c.w, c.opt);
    EXPECT_DOUBLE_EQ(r.pageContentWidth, c.width) << c.w;
    EXPECT_EQ(r.pagePadding, c.padding) << c.w;
  }
}

// Each breakpoint is probed just below and exactly on its value, which fixes that the value itself
// belongs to the wider form: 700 is already a dialog, 1000 already takes 70 percent, 768 is wide
// and 1025 is desktop. The 699.9 case shows that the width is not rounded up before it is
// compared.
TEST(ResponsiveRules, BreakpointsOfModalContentAndWide) {
  EXPECT_TRUE(responsiveRules(700).modalAsDialog);
  EXPECT_FALSE(responsiveRules(699.9).modalAsDialog);
  EXPECT_DOUBLE_EQ(responsiveRules(999).contentShellFraction, 1.0);
  EXPECT_DOUBLE_EQ(responsiveRules(1000).contentShellFraction, 0.7);
  EXPECT_FALSE(responsiveRules(767).wide);
  EXPECT_TRUE(responsiveRules(768).wide);
  EXPECT_FALSE(responsiveRules(1024).desktop);
  EXPECT_TRUE(responsiveRules(1025).desktop);
}

}  // namespace

// ---- Frames and the modal as real widgets ----
#include <QBackingStore>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/test_support.h"
#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/zarvopos_page_header.h"

namespace {

// Gives the window a fixed colour for the grabbed pictures. The palette is copied, changed and set
// back because widgets hand it out read-only, and autoFillBackground makes Qt paint the Window
// colour before the widget's own painting.
void setBackground(QWidget& w) {
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xF8));
  w.setPalette(pal);
  w.setAutoFillBackground(true);
}

// Returns a label without a parent, so whoever receives it has to put it into a widget tree. Plain
// text format keeps QLabel from guessing that a string is rich text.
QWidget* makeBody(const QString& text) {
  auto* body = new QLabel(text);
  body->setTextFormat(Qt::PlainText);
  body->setAlignment(Qt::AlignCenter);
  body->setStyleSheet("background: #E2E8F0; border-radius: 12px; color: #334155;");
  return body;
}

// One shell lives through the whole series of widths, so the numbers also prove that it lays
// itself out again on a resize and is not just right when first shown.
TEST(ResponsivePageShellWidget, FollowsTheWindowWidth) {
  QWidget window;
  setBackground(window);
  auto* v = new QVBoxLayout(&window);
  v->setContentsMargins(0, 0, 0, 0);
  int taps = 0;
  ResponsivePageShell::Config cfg;
  cfg.title = "เมนูอาหาร";
  cfg.subtitle = "จัดการสินค้า หมวดหมู่ และตัวเลือกเสริมของร้าน";
  cfg.icon = glyphIcon(Glyph::Menu);
  cfg.onIconTap = [&] { ++taps; };
  cfg.trailing = new QPushButton("เพิ่มสินค้า");
  cfg.body = makeBody("รายการสินค้า");
  auto* shell = new ResponsivePageShell(cfg);
  v->addWidget(shell);
  // The column is the centred strip of the page and side is its left inner margin. At 1200 the
  // column is 1020 wide and starts at x 90; at 2000 it is 1440 wide, starts at 280 and has no
  // margin.
  struct Case {
    int w;
    int column;
    int side;
  };
  // The widths go up and then down again, so a column that could grow but not shrink back would
  // fail at 1000 or 600.
  for (const Case c : {Case{.w = 1200, .column = 1020, .side = 16}, Case{.w = 2000, .column = 1440, .side = 0},
                       Case{.w = 1000, .column = 1000, .side = 16}, Case{.w = 600, .column = 600, .side = 16}}) {
    window.resize(c.w, 640);
    window.show();
    qvtest::processEvents();
    EXPECT_EQ(shell->column()->width(), c.column) << c.w;
    EXPECT_EQ(shell->column()->x(), (c.w - c.column) / 2) << c.w;
    EXPECT_EQ(shell->column()->layout()->contentsMargins().left(), c.side) << c.w;
    EXPECT_EQ(shell->header()->y(), 16);
    if (c.w == 1200) qvtest::grab(&window, "responsive_page_shell_1200");
  }
  // The tap comes after the last resize, at a width of 600, so the icon must still answer once the
  // shell has been laid out several times.
  QTest::mouseClick(shell->header()->iconTile(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

// Real widgets on both sides of the 1000 breakpoint: at 999 the child fills the window from x 0,
// at 1000 it shrinks to 700 and starts at 150. A new window per width keeps the two cases
// independent.
TEST(ResponsiveContentShellWidget, SeventyPercentFromThousand) {
  for (const auto& [w, expected] : {std::pair{999, 999}, std::pair{1000, 700}}) {
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    v->setContentsMargins(0, 0, 0, 0);
    auto* shell = new ResponsiveContentShell(makeBody("ตั้งค่าร้านค้า"));
    v->addWidget(shell);
    window.resize(w, 400);
    window.show();
    qvtest::processEvents();
    EXPECT_EQ(shell->child()->width(), expected) << w;
    EXPECT_EQ(shell->child()->x(), (w - expected) / 2) << w;
  }
}

TEST(ZarvoPosPageHeaderWidget, LooksAndTaps) {
  QWidget window;
  setBackground(window);
  auto* v = new QVBoxLayout(&window);
  v->setContentsMargins(0, 0, 0, 0);
  int taps = 0;
  auto* header = new ZarvoPosPageHeader(glyphIcon(Glyph::Back), "ตั้งค่าใบเสร็จ",
                                        "หัวกระดาษ ท้ายกระดาษ โลโก้ และขนาดกระดาษของใบเสร็จทุกใบในร้าน", [&] { ++taps; });
  v->addWidget(header);
  // The stretch takes the spare height of the window; without it the layout would offer that
  // height to the header.
  v->addStretch(1);
  window.resize(520, 160);
  window.show();
  qvtest::processEvents();
  QTest::mouseClick(header->iconTile(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  // The subtitle is far longer than a 520 px row can hold, and the icon tile must not give up any
  // of its size to it.
  EXPECT_EQ(header->iconTile()->size(), QSize(42, 42));
  qvtest::grab(&window, "zarvopos_page_header");
}

// Builds the content most of the modal tests use and reports its button through okOut, which may
// be null when the caller has no use for it. The form has no parent; the modal it is given to
// places it in its frame. The pointer is written only when the builder runs, so callers read it
// after the modal has been opened.
QWidget* makeForm(int height, QPushButton** okOut) {
  auto* form = new QWidget;
  form->setObjectName("form");
  // The selector names the form itself, so the white background does not spread to the label, the
  // field and the button inside it.
  form->setStyleSheet("QWidget#form { background: white; }");
  auto* v = new QVBoxLayout(form);
  v->setContentsMargins(24, 24, 24, 24);
  auto* title = new QLabel("เพิ่มส่วนลด");
  title->setTextFormat(Qt::PlainText);
  v->addWidget(title);
  v->addWidget(new QLineEdit);
  // The stretch pushes the button to the bottom edge, which is what makes it the hardest part to
  // reach when the form is taller than its frame.
  v->addStretch(1);
  auto* ok = new QPushButton("บันทึก");
  v->addWidget(ok);
  // A minimum, not a fixed height: the modal may stretch the form but cannot squeeze it, so a
  // large value forces the content to be taller than the window.
  form->setMinimumHeight(height);
  if (okOut) *okOut = ok;
  return form;
}

// The same form is opened one pixel apart, at 700 and 699. The dialog keeps the asked width of 460
// and sits in the middle; the sheet ignores it, spans the window and rests on its bottom edge.
TEST(ResponsiveModalWidget, DialogAtSevenHundredSheetBelow) {
  struct Case {
    int width;
    bool dialog;
  };
  for (const Case c : {Case{.width = 700, .dialog = true}, Case{.width = 699, .dialog = false}}) {
    QWidget window;
    window.resize(c.width, 800);
    window.show();
    qvtest::processEvents();
    QPushButton* ok = nullptr;
    auto task = showResponsiveModal(
        &window, [&] { return makeForm(300, &ok); }, 460);
    qvtest::processEvents();
    auto* modal = window.findChild<ResponsiveModal*>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->isDialog(), c.dialog);
    const QRect frame = modal->frame()->geometry();
    if (c.dialog) {
      EXPECT_EQ(frame.width(), 460);
      // QRect counts its last row as part of the rectangle, so an even height has no middle row
      // and the centre rounds down. A frame 300 high in the 800 px window covers rows 250 to 549,
      // and its centre is reported as 399, not 400.
      EXPECT_EQ(frame.center().y(), 400 - 1 + (frame.height() % 2));
      qvtest::grab(&window, "responsive_modal_dialog");
    } else {
      EXPECT_EQ(frame.width(), 699);
      // QRect::bottom is top plus height minus one, so 799 is the last row of a window 800 high.
      EXPECT_EQ(frame.bottom(), 799);
      qvtest::grab(&window, "responsive_modal_sheet");
    }
    // The button exists only since the builder ran, so it is connected here and not earlier. The
    // modal is named by a widget inside it, and the value passed on becomes the answer of the
    // awaited task.
    QObject::connect(ok, &QPushButton::clicked, ok, [ok] { ResponsiveModal::finish(ok, 42); });
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(qvtest::await(std::move(task)).toInt(), 42);
  }
}

// The asked size, 960 by at least 2000, does not fit a window of 1000 by 600. The height is held
// at 88 percent, which is 528, and the width at 1000 minus 24 on each side.
TEST(ResponsiveModalWidget, BarrierDismissesAndTallContentIsLimited) {
  QWidget window;
  window.resize(1000, 600);
  window.show();
  qvtest::processEvents();
  auto task = showResponsiveModalAs<int>(
      &window, [] { return makeForm(2000, nullptr); }, 960);
  qvtest::processEvents();
  auto* modal = window.findChild<ResponsiveModal*>();
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->frame()->height(), int(600 * 0.88));
  EXPECT_EQ(modal->frame()->width(), 952);  // inset 24 from the window edges
  // Where no entry lies the window is reachable again once the modal is gone.
  QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
  // The typed variant answers with an optional, so a dismissal is an empty value and cannot be
  // mistaken for a result of 0.
  EXPECT_EQ(qvtest::await(std::move(task)), std::nullopt);
  qvtest::processEvents();
  EXPECT_EQ(window.findChild<ResponsiveModal*>(), nullptr);
  EXPECT_FALSE(OverlayHost::of(&window)->isVisible());
}

// A modal whose form follows the window: a dialog on a wide window turns into
// a sheet when the window is made narrow and back when it is widened, each
// time inside the window; content taller than the window scrolls inside it.
TEST(ResponsiveModalWidget, FollowsTheWindowAcrossTheBreakpointAndScrollsTallContent) {
  QWidget window;
  window.resize(800, 700);
  window.show();
  qvtest::processEvents();
  QPushButton* ok = nullptr;
  auto task = showResponsiveModal(
      &window, [&] { return makeForm(1200, &ok); }, 460);
  qvtest::processEvents();
  auto* modal = window.findChild<ResponsiveModal*>();
  ASSERT_NE(modal, nullptr);
  // Collects the form changes as they are signalled. The connection is made after the opening, so
  // only changes caused by the resizes below are recorded.
  QList<bool> told;
  QObject::connect(modal, &ResponsiveModal::formChanged, modal, [&](bool dialog) { told << dialog; });
  struct Step {
    QSize window;
    bool dialog;
  };
  // The first step repeats the size the window already has and so must signal nothing; the next
  // two each cross the breakpoint once. That is why three steps leave just two entries, false and
  // then true.
  for (const Step step : {Step{{800, 700}, true}, Step{{480, 800}, false}, Step{{1280, 720}, true}}) {
    SCOPED_TRACE(step.window.width());
    window.resize(step.window);
    qvtest::processEvents();
    EXPECT_EQ(modal->isDialog(), step.dialog);
    const QRect frame = modal->frame()->geometry();
    // Containment in the window is checked at each step because a frame placed for the former size
    // could hang over the edge after shrinking from 800 to 480.
    EXPECT_TRUE(QRect(QPoint(), step.window).contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width();
    EXPECT_EQ(frame.width(), step.dialog ? 460 : step.window.width());
    // The form is taller than the room: it scrolls, and its last button can
    // be brought into the frame.
    QScrollArea* scroll = modal->scroller();
    ASSERT_NE(scroll, nullptr);
    // The form asks for at least 1200 px and the tallest window here is 800, so a scroll range of
    // zero would mean that content is cut off.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(ok);
    qvtest::processEvents();
    // The button's position is relative to its own parent, which moves with the scrolling. It is
    // mapped into the frame's coordinates so that the two rectangles can be compared.
    const QRect okInFrame(ok->mapTo(modal->frame(), QPoint(0, 0)), ok->size());
    EXPECT_TRUE(modal->frame()->rect().contains(okInFrame));
    qvtest::grab(&window, QStringLiteral("responsive_modal_follows_%1").arg(step.window.width()));
  }
  EXPECT_EQ(told, (QList<bool>{false, true}));
  QObject::connect(ok, &QPushButton::clicked, ok, [ok] { ResponsiveModal::finish(ok, 7); });
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(qvtest::await(std::move(task)).toInt(), 7);
}

// A header whose row has no room for the title and the trailing element
// beside it puts the trailing element below: the title stays whole.
TEST(ZarvoPosPageHeaderWidget, TheTitleStaysWholeOnANarrowWindow) {
  // The trailing element is fixed at 260 px: at 1000 it fits beside the title, at 480 and 360 it
  // has to move below.
  for (const int width : {1000, 480, 360}) {
    SCOPED_TRACE(width);
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    v->setContentsMargins(0, 0, 0, 0);
    auto* trailing = new QWidget;
    trailing->setFixedSize(260, 40);
    auto* header = new ZarvoPosPageHeader(glyphIcon(Glyph::Restaurant), "ระบบจัดการครัว",
                                          "รับออเดอร์และอัปเดตสถานะการทำอาหาร", {}, trailing);
    v->addWidget(header);
    v->addStretch(1);
    window.resize(width, 300);
    window.show();
    qvtest::processEvents();
    form::ElidingLabel* title = nullptr;
    // ElidingLabel has no meta-object of its own: every child is looked at.
    for (auto* w : header->findChildren<QWidget*>())
      if (auto* l = dynamic_cast<form::ElidingLabel*>(w); l && l->fullText() == header->title()) title = l;
    ASSERT_NE(title, nullptr);
    // A label at least as wide as its full text has no need to elide it. The font metrics are
    // asked at run time, so the check holds whichever font the machine supplies.
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->fullText()));
    const QRect inHeader(trailing->mapTo(header, QPoint(0, 0)), trailing->size());
    EXPECT_TRUE(header->rect().contains(inHeader));
    // Only the widest window keeps the trailing element in the title's row, so the expected value
    // is false for 1000 and true for the other two.
    EXPECT_EQ(header->trailingBelow(), width != 1000);
    // The trailing element grows later (its count badges come in): at a
    // width where both still fit it moves below the title then.
    if (width == 1000) {
      trailing->setFixedSize(760, 40);
      qvtest::processEvents();
      EXPECT_TRUE(header->trailingBelow());
      EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->text()));
    }
    qvtest::grab(&window, QStringLiteral("page_header_%1").arg(width));
  }
}

// Content that asks before it closes.
class GuardedForm : public QWidget, public DismissGuard {
 public:
  GuardedForm() { setMinimumSize(300, 300); }
  // Only records the way and does not close anything, so a modal that closes although it has a
  // guard is caught by the test.
  void dismissRequested(DismissWay way) override { told << way; }
  QList<DismissWay> told;
};

// The ways a modal is left from outside: plain content closes by them
// unless its caller said no; content that guards its input is told, and the
// modal stays, whatever the caller said.
TEST(ResponsiveModalWidget, WaysOutFromOutsideCloseItOrAskItsGuard) {
  enum class Way { Beside, AboveSheet, Escape, Back, InsideFrame };
  // The fields are filled by position: guarded chooses the content, closes is the expected end,
  // and told holds what the guard must have heard. It stays empty for plain content, which has no
  // one to tell.
  struct Case {
    const char* what;
    Way way;
    bool guarded, dismissible;
    bool closes;
    std::optional<DismissWay> told;
  };
  // A tap above a sheet is reported to the guard as Beside, the same as a tap next to a dialog.
  // The last row is the telling one: the caller forbade dismissal, plain content would simply
  // stay, yet the guard still hears of the back key.
  for (const Case& c : {
           Case{"a tap beside", Way::Beside, false, true, true, {}},
           Case{"a tap above the sheet", Way::AboveSheet, false, true, true, {}},
           Case{"Escape", Way::Escape, false, true, true, {}},
           Case{"the back key", Way::Back, false, true, true, {}},
           Case{"a tap inside the frame", Way::InsideFrame, false, true, false, {}},
           Case{"a tap beside, not dismissible", Way::Beside, false, false, false, {}},
           Case{"the back key, not dismissible", Way::Back, false, false, false, {}},
           Case{"a guard, a tap beside", Way::Beside, true, true, false, DismissWay::Beside},
           Case{"a guard, a tap above the sheet", Way::AboveSheet, true, true, false, DismissWay::Beside},
           Case{"a guard, Escape", Way::Escape, true, true, false, DismissWay::Escape},
           Case{"a guard, the back key, not dismissible", Way::Back, true, false, false, DismissWay::Back},
       }) {
    SCOPED_TRACE(c.what);
    QWidget window;
    // 600 lies below the 700 breakpoint and gives a sheet; the 1000 px window gives a dialog 460
    // wide with free barrier on both sides for the tap at 5, 5.
    window.resize(c.way == Way::AboveSheet ? 600 : 1000, 800);
    window.show();
    qvtest::processEvents();
    // A guarded pointer, because closing the modal may take its content with it; the cast further
    // down then sees null and skips the check on the guard.
    QPointer<QWidget> content;
    ResponsiveModalOptions o;
    o.barrierDismissible = c.dismissible;
    auto task = showResponsiveModal(
        &window,
        [&]() -> QWidget* {
          content = c.guarded ? static_cast<QWidget*>(new GuardedForm) : makeForm(300, nullptr);
          return content;
        },
        460, o);
    qvtest::processEvents();
    auto* modal = window.findChild<ResponsiveModal*>();
    ASSERT_NE(modal, nullptr);
    const QRect frame = modal->frame()->geometry();
    switch (c.way) {
      case Way::Beside: QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5)); break;
      case Way::AboveSheet:
        ASSERT_FALSE(modal->isDialog());
        // The middle of the strip between the window's top and the sheet, found from the frame
        // because the sheet's height follows its content.
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(300, frame.top() / 2));
        break;
      case Way::Escape: QTest::keyClick(content, Qt::Key_Escape); break;
      case Way::Back: QTest::keyClick(content, Qt::Key_Back); break;
      case Way::InsideFrame: QTest::mouseClick(modal->frame(), Qt::LeftButton, {}, QPoint(10, 10)); break;
    }
    qvtest::processEvents();
    EXPECT_EQ(!modal->isOpen(), c.closes);
    if (auto* guard = dynamic_cast<GuardedForm*>(content.data()))
      EXPECT_EQ(guard->told, c.told ? QList<DismissWay>{*c.told} : QList<DismissWay>{});
    // Rows in which the modal stayed open are ended by hand, or the await would have nothing to
    // wait for. The empty result equals that of a dismissal, so one check serves both outcomes.
    if (modal->isOpen()) modal->done({});
    EXPECT_EQ(qvtest::await(std::move(task)), QVariant());
  }
}

// As it opens the modal takes the keyboard: into the field its builder gave
// the focus, else into its content, so what is typed at once goes there.
TEST(ResponsiveModalWidget, TheFocusGoesWhereTheBuilderPutIt) {
  // With no focus set by the builder the content widget itself must have it, not the first button.
  // The button is added before the field so that picking the first control would be noticed in
  // both rounds.
  for (const bool builderFocuses : {true, false}) {
    SCOPED_TRACE(builderFocuses ? "a field focused by the builder" : "nothing focused");
    QWidget window;
    window.resize(900, 700);
    window.show();
    qvtest::processEvents();
    QWidget* content = nullptr;
    QLineEdit* field = nullptr;
    auto task = showResponsiveModal(
        &window,
        [&]() -> QWidget* {
          content = new QWidget;
          auto* v = new QVBoxLayout(content);
          v->addWidget(new QPushButton(QStringLiteral("ยกเลิก")));
          field = new QLineEdit;
          v->addWidget(field);
          // At this point the content has no window yet. Qt only remembers the wish, and the modal
          // has to honour it when it opens.
          if (builderFocuses) field->setFocus();
          return content;
        },
        400);
    qvtest::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), builderFocuses ? static_cast<QWidget*>(field) : content);
    ResponsiveModal::finish(content);
    qvtest::await(std::move(task));
  }
}

// The caller goes on before the window draws the modal's going, so what it
// shows next is drawn in that same frame, not one frame later.
TEST(ResponsiveModalWidget, TheCallerGoesOnBeforeTheWindowRepaints) {
  QWidget window;
  window.resize(900, 600);
  window.show();
  QPushButton* ok = nullptr;
  bool resumed = false;
  // The coroutine reaches its captures through this closure object, so the lambda is kept in a
  // named variable that outlives the task. Calling a temporary lambda would leave the resumed code
  // with dangling references.
  auto caller = [&]() -> QCoro::Task<> {
    co_await showResponsiveModal(
        &window, [&] { return makeForm(300, &ok); }, 460);
    resumed = true;
  };
  auto task = caller();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  qvtest::processEvents();
  ASSERT_NE(ok, nullptr);
  // Three states matter: no repaint seen, a repaint before the caller resumed, and one after it. A
  // plain bool could not tell the first two apart.
  std::optional<bool> resumedAtRepaint;
  struct Watch : QObject {
    std::function<void()> onUpdate;
    bool eventFilter(QObject*, QEvent* e) override {
      // UpdateRequest is the event on which Qt draws a window's pending updates, so it marks the
      // start of a frame. Returning false lets the window handle it as usual.
      if (e->type() == QEvent::UpdateRequest && onUpdate) onUpdate();
      return false;
    }
  } watch;
  watch.onUpdate = [&] {
    // Only the first repaint counts; later frames come after the caller has resumed and would hide
    // a late start.
    if (!resumedAtRepaint) resumedAtRepaint = resumed;
  };
  window.installEventFilter(&watch);
  ResponsiveModal::finish(ok, 1);
  qvtest::processEvents();
  window.removeEventFilter(&watch);
  EXPECT_TRUE(resumed);
  ASSERT_TRUE(resumedAtRepaint.has_value()) << "the window did not repaint";
  EXPECT_TRUE(*resumedAtRepaint);
}

TEST(ResponsiveModalWidget, ClosingTheWindowAnswersTheCaller) {
  // Allocated on the heap because the test deletes the window while the task is still pending. The
  // task must then finish with an invalid answer, otherwise its caller would wait forever.
  auto* window = new QWidget;
  window->resize(800, 600);
  window->show();
  auto task = showResponsiveModal(
      window, [] { return makeForm(200, nullptr); }, 460);
  qvtest::processEvents();
  delete window;
  EXPECT_FALSE(qvtest::await(std::move(task)).isValid());
}

// A kept modal stays, hidden, on the overlay between openings, with its
// content in place; each opening answers with its own result, the barrier
// too, and a modal opened since lies below it when it opens again.
TEST(ResponsiveModalWidget, KeptModalOpensAgainWithItsContent) {
  QWidget window;
  window.resize(900, 600);
  window.show();
  qvtest::processEvents();
  QPushButton* ok = nullptr;
  QWidget* form = makeForm(300, &ok);
  // Connected once and before the first opening: the form is not rebuilt between openings, so a
  // connection made per opening would pile up and finish several times.
  QObject::connect(ok, &QPushButton::clicked, ok, [ok] { ResponsiveModal::finish(ok, 7); });
  // The pointer turns null if the modal is deleted, which lets the test prove after each closing
  // that it was only hidden.
  QPointer<ResponsiveModal> kept(ResponsiveModal::makeKept(&window, form, 460));
  qvtest::processEvents();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isVisible());
  EXPECT_FALSE(kept->isOpen());
  auto first = kept->open();
  qvtest::processEvents();
  EXPECT_TRUE(kept->isOpen());
  EXPECT_TRUE(ok->isVisible());
  EXPECT_TRUE(kept->isDialog());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(qvtest::await(std::move(first)).toInt(), 7);
  qvtest::processEvents();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isVisible());
  EXPECT_EQ(kept->content(), form);
  EXPECT_TRUE(kept->frame()->isAncestorOf(form));

  auto other = showResponsiveModal(
      &window, [] { return makeForm(200, nullptr); }, 460);
  qvtest::processEvents();
  // The other modal was opened while this one was hidden. Opening the kept one again has to move
  // it to the end of the overlay's entries, which is the top.
  auto second = kept->open();
  qvtest::processEvents();
  const QList<QWidget*> entries = OverlayHost::of(&window)->entries();
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.last(), kept.data());
  EXPECT_GT(form->height(), 0);
  QTest::mouseClick(kept, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(qvtest::await(std::move(second)).isValid());
  qvtest::processEvents();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->isOpen());
  // Below it, the other one is still open: the next tap on the barrier is its.
  QWidget* below = nullptr;
  for (QWidget* e : OverlayHost::of(&window)->entries())
    if (e != kept.data() && e->isVisible()) below = e;
  ASSERT_NE(below, nullptr);
  QTest::mouseClick(below, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(qvtest::await(std::move(other)).isValid());
  // Closing only hides a kept modal, so the test deletes it itself.
  delete kept.data();
}

}  // namespace

namespace {
// What the window shows now: its backing store once the queued frame is drawn.
QImage shownImage(QWidget& window) {
  // The order matters: an UpdateLater event turns into a new update, which can queue an
  // UpdateRequest, and it is the latter that draws into the store.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  const QPaintDevice* device = window.backingStore()->paintDevice();
  // Only a raster store can be read as an image. For another device a null image is returned, and
  // the callers assert against that before they look at pixels.
  if (device->devType() != QInternal::Image) return {};
  // The copy detaches the picture from the store, which the next frame overwrites. The fixed 32
  // bit format is what allows reading rows as QRgb.
  return static_cast<const QImage*>(device)->copy().convertToFormat(QImage::Format_ARGB32);
}

// Returns the largest difference in one colour channel over the whole picture, so a single wrong
// pixel is not averaged away: 200, 10, 10 against 198, 13, 10 gives 3. Alpha is ignored. Both
// images must have the same size and 32 bits per pixel, because the loops follow the first one
// only.
int largestChannelGap(const QImage& a, const QImage& b) {
  int gap = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      gap = std::max({gap, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                      std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
  }
  return gap;
}

// Paint events of the page's widgets since the watched modal showed (the
// page's own going out of focus is drawn before that, into the copy).
struct PaintCount : QObject {
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool modal = qobject_cast<ResponsiveModal*>(watched) != nullptr;
    if (e->type() == QEvent::Paint && !modal) ++paints;
    // Starting over at the modal's Show event drops what the page painted on the way to the
    // opening, so the count covers only painting caused by the shown modal.
    if (e->type() == QEvent::Show && modal) paints = 0;
    return false;
  }
};
}  // namespace

// A modal over a copy of the window's last frame looks as one over the live
// page, and opening it paints nothing of the page; resized, the live page
// shows beneath again.
TEST(ResponsiveModalWidget, BackdropFromTheWindowLooksTheSameAndSparesThePage) {
  QWidget window;
  window.resize(900, 600);
  auto* page = new QWidget(&window);
  page->setObjectName("page");
  page->setStyleSheet("QWidget#page { background: #f1f5f9; } QLineEdit:focus { border: 2px solid #0ea5e9; }");
  page->setGeometry(window.rect());
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel("รายการที่ยิงแล้ว (5 รายการ)"));
  auto* field = new QLineEdit("8850000000001");
  v->addWidget(field);
  v->addStretch(1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  qvtest::processEvents();
  PaintCount count;
  page->installEventFilter(&count);
  for (QWidget* w : page->findChildren<QWidget*>()) w->installEventFilter(&count);

  ResponsiveModalOptions copied;
  // Both modals are forced to be dialogs and differ in the backdrop flag alone, so a difference in
  // the pictures can only come from the backdrop.
  copied.asDialog = true;
  copied.backdropFromWindow = true;
  ResponsiveModalOptions live = copied;
  live.backdropFromWindow = false;
  std::unique_ptr<ResponsiveModal> liveModal(ResponsiveModal::makeKept(&window, makeForm(300, nullptr), 460, live));
  std::unique_ptr<ResponsiveModal> copiedModal(ResponsiveModal::makeKept(&window, makeForm(300, nullptr), 460, copied));
  qvtest::processEvents();
  // The counter has to watch the modals too, since it resets itself on their Show event.
  liveModal->installEventFilter(&count);
  copiedModal->installEventFilter(&count);

  std::vector<QImage> shown;
  std::vector<int> pagePaints;
  for (ResponsiveModal* modal : {liveModal.get(), copiedModal.get()}) {
    // The stylesheet draws a border around the focused field. Setting the focus anew gives both
    // rounds the same starting frame, with the field about to lose the focus to the modal.
    field->setFocus();
    qvtest::processEvents();
    // Draws what is still queued before the counter is cleared; otherwise leftovers of the former
    // round would count as painting by this one.
    shownImage(window);
    count.paints = 0;
    auto task = modal->open();
    qvtest::processEvents();
    shown.push_back(shownImage(window));
    // Read after shownImage, because the frame it forces is the one in which the page would be
    // painted.
    pagePaints.push_back(count.paints);
    EXPECT_EQ(modal->hasBackdrop(), modal == copiedModal.get());
    if (modal == copiedModal.get()) {
      count.paints = 0;
      // A copy taken at 900 px cannot cover a window of 920, so it must be dropped and the page
      // drawn live again.
      window.resize(920, 600);
      qvtest::processEvents();
      shownImage(window);
      EXPECT_FALSE(modal->hasBackdrop());
      EXPECT_GT(count.paints, 0) << "the page was not drawn again after the resize";
      window.resize(900, 600);
      qvtest::processEvents();
    }
    modal->done(1);
    EXPECT_EQ(qvtest::await(std::move(task)).toInt(), 1);
    qvtest::processEvents();
  }
  ASSERT_FALSE(shown[0].isNull());
  ASSERT_EQ(shown[0].size(), shown[1].size());
  EXPECT_LE(largestChannelGap(shown[0], shown[1]), 1);
  EXPECT_GT(pagePaints[0], 0) << "the live barrier paints the page beneath";
  EXPECT_EQ(pagePaints[1], 0) << "the copied backdrop spares the page";
}

// A blurred backdrop: the page's stripes, 16 px each, come out under the
// veil as a soft ripple around their mean (a Gaussian of radius 8 keeps
// about a quarter of a 32 px period's contrast), where the plain copy
// keeps them sharp.
TEST(ResponsiveModalWidget, ABlurredBackdropSoftensThePageBeneath) {
  QWidget window;
  window.resize(900, 600);
  const auto filled = [](QWidget* w, Qt::GlobalColor c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  };
  auto* page = new QWidget(&window);
  page->setGeometry(window.rect());
  filled(page, Qt::white);
  // Stripes of 16 px at steps of 32 leave gaps of equal width, so black and white each take half
  // of the row and the mean is known beforehand.
  for (int x = 0; x < 900; x += 32) {
    auto* stripe = new QWidget(page);
    filled(stripe, Qt::black);
    stripe->setGeometry(x, 0, 16, 600);
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  qvtest::processEvents();
  const QColor veil(0, 0, 0, 178);
  const int dimWhite = qRound(255 * (255 - 178) / 255.0);  // 77
  for (const double radius : {0.0, 8.0}) {
    ResponsiveModalOptions o;
    o.asDialog = true;
    o.barrierColor = veil;
    o.backdropFromWindow = radius == 0;  // the sharp copy, for comparison
    // The second round sets only the radius and leaves the copy flag off, yet a backdrop is
    // expected: a blur alone must be enough to ask for one.
    o.backdropBlurRadius = radius;
    auto task = showResponsiveModal(
        &window, [] { return makeForm(200, nullptr); }, 300, o);
    qvtest::processEvents();
    auto* modal = window.findChild<ResponsiveModal*>();
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->hasBackdrop()) << radius;
    const QImage shown = shownImage(window);
    ASSERT_FALSE(shown.isNull());
    // A row across six stripes at the left, clear of the dialog.
    int low = 255, high = 0, sum = 0;
    // 192 px are six whole periods of 32, so the mean is not skewed by a partial stripe. The
    // dialog is 300 wide in a 900 px window and starts near x 300, well to the right.
    for (int x = 32; x < 224; ++x) {
      const int v = qGreen(shown.pixel(x, 300));
      low = std::min(low, v);
      high = std::max(high, v);
      sum += v;
    }
    const double mean = sum / 192.0;
    EXPECT_NEAR(mean, dimWhite / 2.0, 4) << radius;
    if (radius == 0) {
      EXPECT_NEAR(high - low, dimWhite, 2);
    } else {
      // With dimWhite at 77 the integer divisions give 9 and 38, so the blurred ripple must lie
      // between 10 and 37. A backdrop left sharp would give 77 and one smeared to plain grey
      // nearly 0.
      EXPECT_GT(high - low, dimWhite / 8) << "the stripes are still there";
      EXPECT_LT(high - low, dimWhite / 2) << "but no longer sharp";
    }
    modal->done({});
    qvtest::await(std::move(task));
    // Lets the closed modal go before the next round, where findChild has to find the new one.
    qvtest::processEvents();
  }
}
