// Mouse input goes through the window system, so presses reach the widget
// under the pointer and a mouse grab routes the rest, as with a real mouse.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "core/reorder_helper.h"
#include "ui/app_icons.h"
#include "ui/bouncing_card.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"

using namespace qv::ui;

namespace {

// Same two keys that result() hands back in positions, so a saved entry can be compared with a map
// written out in full.
QVariantMap row(const QString& id, int order) { return {{"id", id}, {"sort_order", order}}; }

QStringList idsOf(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("id").toString();
  return out;
}

// Plain text is forced so that a label is never read as markup. The caller passes the result to a
// widget that shows it, so there is no parent here.
QLabel* tile(const QString& text, const QString& bg) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setAutoFillBackground(true);
  l->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:16px;").arg(bg));
  return l;
}

// A list screen in miniature: rows A..D, 60 high, each in a slide wrapper at
// its layout place, re-placed whenever the controller moves the rows.
struct ListFixture {
  static constexpr int kRowH = 60;
  QWidget window;
  QWidget* list;
  ReorderDragController* drag;
  QMap<QString, IosSlideAnimationItem*> items;
  QList<int> clicks;  // index of the row a plain tap landed on

  // Builds the widgets before the window is shown. Each item is attached under the same id that
  // its row map carries, since place() finds the item through that id. The handler captures this,
  // so a fixture must stay where it was constructed.
  ListFixture() {
    window.resize(360, 320);
    list = new QWidget(&window);
    list->setGeometry(20, 20, 320, 4 * kRowH);
    drag = new ReorderDragController(list);
    const QStringList colours{"#2563EB", "#16A34A", "#D97706", "#DC2626"};
    QList<QVariantMap> rows;
    int i = 0;
    for (const QString& id : QStringList{"A", "B", "C", "D"}) {
      auto* item = new IosSlideAnimationItem(tile("สินค้า " + id, colours[i]), list);
      // Four pixels short of the row pitch, so neighbours are separated by a thin strip: row 1
      // covers y 60 to 115 and row 2 starts at 120.
      item->resize(320, kRowH - 4);
      item->setLayoutOffset({0, double(i * kRowH)});
      items[id] = item;
      drag->attach(item, id);
      rows << row(id, i);
      ++i;
    }
    drag->setRows(rows);
    // The controller changes the order of the rows and this handler moves the widgets to match.
    // Without it the items would stay put while rows() changed, as happens in the drop test, where
    // the rows are cleared.
    QObject::connect(drag, &ReorderDragController::rowsMoved, list, [this] { place(true); });
    window.show();
    qvtest::processEvents();
  }
  // Lays the items out in the controller's current order. With B, C, A, D the offsets become 0,
  // 60, 120 and 180. Each id in rows() must be a key of items, because operator[] would insert a
  // null pointer for an unknown one.
  void place(bool animate) {
    int i = 0;
    for (const QVariantMap& r : drag->rows())
      items[r.value("id").toString()]->setLayoutOffset({0, double(i++ * kRowH)}, animate);
  }
  // A point in the middle of the row at index in list coordinates.
  QPoint rowCentre(int index) const { return {160, index * kRowH + kRowH / 2}; }
};

// Brackets the limit from both sides: with 450 ms set, 449 must not lift and 450 must. The clock
// and its scope are declared before the fixture, so they outlive it and the controller in it.
TEST(ReorderDragController, LongPressOfTheSetTimeLiftsAShorterOneDoesNot) {
  struct Case {
    qint64 holdMs;
    bool lifts;
  };
  for (const Case c :
       {Case{.holdMs = 449, .lifts = false}, Case{.holdMs = 450, .lifts = true}, Case{.holdMs = 900, .lifts = true}}) {
    SCOPED_TRACE(c.holdMs);
    qvtest::FakeTimeSource clock;
    qvtest::FakeTimeScope scope(clock);
    ListFixture f;
    // Set before the press, so the hold about to start is measured against 450 and not the
    // default.
    f.drag->setLongPressMs(450);
    QSignalSpy started(f.drag, &ReorderDragController::dragStarted);
    QSignalSpy ended(f.drag, &ReorderDragController::dragEnded);
    QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(1));
    EXPECT_TRUE(f.drag->isPressPending());
    clock.advance(c.holdMs);
    // Time passes only through advance(), so the lift has already happened, or not, when the call
    // returns; no event loop has to spin in between.
    EXPECT_EQ(f.drag->isDragging(), c.lifts);
    EXPECT_EQ(started.count(), c.lifts ? 1 : 0);
    // A lift has several effects at once: the signal names the row, the list takes the mouse so
    // that later moves reach it wherever the pointer is, the item is hidden, and the card takes
    // its place under the pointer.
    if (c.lifts) {
      EXPECT_EQ(started.at(0).at(0).toString(), "B");
      EXPECT_EQ(QWidget::mouseGrabber(), f.list);
      EXPECT_FALSE(f.items["B"]->isVisible());  // its place is an empty gap
      ASSERT_NE(f.drag->feedbackCard(), nullptr);
      EXPECT_TRUE(f.drag->feedbackCard()->isVisible());
    }
    QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(1));
    // In the 449 ms case this takes the clock well past 450 ms since the press, so a hold that was
    // still counting would lift here.
    clock.advance(1000);  // a released press never lifts later
    EXPECT_FALSE(f.drag->isDragging());
    // A press that never lifted ends without dragEnded; the signal is paired with dragStarted, one
    // for one.
    EXPECT_EQ(ended.count(), c.lifts ? 1 : 0);
    EXPECT_EQ(started.count(), c.lifts ? 1 : 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  }
}

// Movement decides between a scroll or swipe and a long press. A move of 25 pixels gives the press
// up for good, while (10, 10), about 14 pixels in a straight line, leaves it pending.
TEST(ReorderDragController, PressThatMovesBeforeTheTimeIsNoLongPress) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  ListFixture f;
  QSignalSpy started(f.drag, &ReorderDragController::dragStarted);
  QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(0));
  clock.advance(200);
  QTest::mouseMove(f.list, f.rowCentre(0) + QPoint(0, 25));  // beyond the slop
  // Far beyond the default hold time, and the pointer is still down: staying still afterwards does
  // not revive the press.
  clock.advance(1000);
  EXPECT_EQ(started.count(), 0);
  // Ends the first press, so the second half starts from a fresh one.
  QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(0) + QPoint(0, 25));
  // A move within the slop keeps the long press.
  QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(0));
  QTest::mouseMove(f.list, f.rowCentre(0) + QPoint(10, 10));
  clock.advance(ReorderDragController::kDefaultLongPressMs);
  EXPECT_EQ(started.count(), 1);
  QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(0) + QPoint(10, 10));
}

// Follows one whole drag with the rows held by the controller: lift, two moves, the slide of the
// displaced items, release and the order to save. Each step depends on the state left by the one
// before.
TEST(ReorderDragController, DraggingAOverCMovesItAfterCAndReleaseEndsTheDrag) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  ListFixture f;
  QSignalSpy hovered(f.drag, &ReorderDragController::hovered);
  QSignalSpy moved(f.drag, &ReorderDragController::rowsMoved);
  QSignalSpy dropped(f.drag, &ReorderDragController::dropped);
  QSignalSpy ended(f.drag, &ReorderDragController::dragEnded);

  // Grabs A at (60, 30), away from its centre, so the check of the card's position below can tell
  // a kept grab point from a card centred on the pointer.
  QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(0) + QPoint(-100, 0));
  clock.advance(ReorderDragController::kDefaultLongPressMs);
  ASSERT_TRUE(f.drag->isDragging());
  // Over B first (A goes after B), then over C.
  QTest::mouseMove(f.list, f.rowCentre(1) + QPoint(-100, 0));
  // The pointer is now at (60, 160), inside C's slot, which begins at y 120. A is already at index
  // 1 from the move over B, hence the indexes 1 and 2 in the second signal.
  QTest::mouseMove(f.list, f.rowCentre(2) + QPoint(-100, 10));
  ASSERT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.at(0), (QVariantList{"A", "B", 0, 1}));
  EXPECT_EQ(moved.at(1), (QVariantList{"A", "C", 1, 2}));
  // A took C's place and C moved up, so a row dragged downwards ends after the one it was dragged
  // over.
  EXPECT_EQ(idsOf(f.drag->rows()), (QStringList{"B", "C", "A", "D"}));
  EXPECT_TRUE(f.drag->orderChanged());
  // The lifted card follows the pointer, holding its grab point.
  IosDragFeedbackCard* card = f.drag->feedbackCard();
  ASSERT_NE(card, nullptr);
  // The card widget is larger than the box it draws, leaving room for the shadow, so boxOrigin()
  // has to be added to get the box's own corner.
  const QPoint boxAt = card->geometry().topLeft() + card->boxOrigin();
  // Pointer (60, 160) less the grab point (60, 30) gives (0, 130) in the list, which is 2 * 60 +
  // 10. It is mapped to the window because the card's geometry is compared in window coordinates.
  EXPECT_EQ(boxAt, f.list->mapTo(&f.window, QPoint(0, 2 * ListFixture::kRowH + 10)));
  // Further moves over A's own gap move nothing more.
  QTest::mouseMove(f.list, f.rowCentre(2) + QPoint(-100, 12));
  // A's hidden item now has the slot at 120, so the pointer is over the dragged row itself.
  // Without this rule the rows could keep swapping under a pointer that barely moves.
  EXPECT_EQ(moved.count(), 2);
  // B and C slide up from where they were drawn.
  EXPECT_EQ(f.items["C"]->layoutOffset(), QPointF(0, 60));
  // layoutOffset() is the target and changes at once, while y() is where the item is drawn and
  // still has to travel from 120 to 60.
  EXPECT_GT(f.items["C"]->y(), 60);
  clock.advance(120);
  qvtest::grab(&f.window, "reorder_drag_in_progress");
  clock.advance(200);
  // The slide has had 320 ms in total and must have landed exactly on its target.
  EXPECT_EQ(f.items["C"]->y(), 60);
  EXPECT_GE(hovered.count(), 2);

  QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(2) + QPoint(-100, 12));
  EXPECT_FALSE(f.drag->isDragging());
  EXPECT_EQ(f.drag->feedbackCard(), nullptr);
  EXPECT_TRUE(f.items["A"]->isVisible());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(dropped.count(), 0);  // released over its own place, not on another row
  ASSERT_EQ(ended.count(), 1);
  // The second argument tells whether the drag was cancelled: false for a release, true for Escape
  // in the next test.
  EXPECT_EQ(ended.at(0), (QVariantList{"A", false}));
  const ReorderResult saved = f.drag->result();
  ASSERT_EQ(saved.positions.size(), 4);
  // The order is B, C, A, D, so A is saved with index 2. The result can still be read after the
  // drag has ended.
  EXPECT_EQ(saved.positions[2], (QVariantMap{{"id", "A"}, {"sort_order", 2}}));
  clock.advance(300);
  qvtest::grab(&f.window, "reorder_drag_after_drop");
}

// Covers the other way to use the controller: it holds no rows, so nothing slides under the
// pointer, and the release lands on a different row from the dragged one.
TEST(ReorderDragController, DropOnAnotherRowAndEscapeCancel) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  ListFixture f;
  // Makes hovered report entering a row instead of each move over it.
  f.drag->setReportEveryMove(false);
  QSignalSpy hovered(f.drag, &ReorderDragController::hovered);
  QSignalSpy dropped(f.drag, &ReorderDragController::dropped);
  QSignalSpy ended(f.drag, &ReorderDragController::dragEnded);
  // A screen that keeps the order itself only listens; a drop on a row
  // names that row.
  f.drag->setRows({});
  QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(3));
  clock.advance(ReorderDragController::kDefaultLongPressMs);
  QTest::mouseMove(f.list, f.rowCentre(1) + QPoint(0, -20));
  // Both points, y 70 and y 72, lie in B, so the second adds no signal.
  QTest::mouseMove(f.list, f.rowCentre(1) + QPoint(0, -18));
  EXPECT_EQ(hovered.count(), 1);  // entering only
  QTest::mouseMove(f.list, f.rowCentre(0));
  EXPECT_EQ(hovered.count(), 2);
  // A is still at the top, since no rows were moved, so the drop names it as the target. In the
  // previous test the dragged row's own gap was under the pointer and no drop was reported.
  QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(0));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0), (QVariantList{"D", "A"}));
  EXPECT_EQ(ended.count(), 1);

  // Escape ends a drag as cancelled, without a drop.
  QTest::mousePress(f.list, Qt::LeftButton, {}, f.rowCentre(2));
  clock.advance(ReorderDragController::kDefaultLongPressMs);
  ASSERT_TRUE(f.drag->isDragging());
  // The mouse button is still down here, so the cancel has to release the grab and end the drag
  // without waiting for the button.
  QTest::keyClick(f.list, Qt::Key_Escape);
  EXPECT_FALSE(f.drag->isDragging());
  ASSERT_EQ(ended.count(), 2);
  EXPECT_EQ(ended.at(1), (QVariantList{"C", true}));
  EXPECT_EQ(dropped.count(), 1);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  // The button finally comes up after the cancel. It must not end the drag a second time.
  QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.rowCentre(2));
  EXPECT_EQ(ended.count(), 2);
}

// The attached item handles its own clicks, so a press is shared: the card sees it as a possible
// tap, the controller as a possible long press. Once the lift wins, the tap has to be withdrawn.
TEST(ReorderDragController, TapsStillReachTheItemAndALiftCancelsTheTap) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget list;
  list.resize(200, 200);
  int taps = 0;
  auto* card = new BouncingCard(
      tile("โต๊ะ 1", "#0F172A"), [&] { ++taps; }, QColor(0xF9, 0x73, 0x16), &list);
  card->setGeometry(10, 10, 120, 80);
  // Declared after the list, so it is destroyed before the list and the card it watches.
  ReorderDragController drag(&list);
  drag.attach(card, "t1");
  list.show();
  qvtest::processEvents();
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(taps, 1);
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_TRUE(card->isPressed());
  clock.advance(ReorderDragController::kDefaultLongPressMs);
  ASSERT_TRUE(drag.isDragging());
  EXPECT_FALSE(card->isPressed());
  // With the card at (10, 10), this is the card's own point (60, 40), just where it was pressed.
  // The count stays at 1 because the lift cancelled the press, not because the release missed.
  QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(70, 50));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(drag.isDragging());
  EXPECT_TRUE(card->isVisible());
}

// Checks the card by sampling pixels in its rendered image. The child is one flat colour, so a
// sample either is the child or is not.
TEST(IosDragFeedbackCard, LiftedScaledShadowedAndClipped) {
  auto* child = new QWidget;
  child->setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(0x25, 0x63, 0xEB));
  child->setPalette(pal);
  IosDragFeedbackCard card(child, 200, 100);
  // The card lies under the pointer during a drag, so it must let mouse events through to what is
  // beneath.
  EXPECT_TRUE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(card.boxSize(), QSizeF(200, 100));
  card.show();
  qvtest::processEvents();
  // ARGB32 keeps the alpha channel, which the shadow checks read.
  const QImage img = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  qvtest::grab(&card, "ios_drag_feedback_card");
  const QPoint o = card.boxOrigin();
  const qreal dpr = img.devicePixelRatio();
  // Takes a point relative to the unscaled box's corner, adds the margin around the box and scales
  // to device pixels, so the samples hold on high-density screens too.
  auto px = [&](double x, double y) { return img.pixelColor(int((o.x() + x) * dpr), int((o.y() + y) * dpr)); };
  EXPECT_EQ(px(100, 50).rgb(), QColor(0x25, 0x63, 0xEB).rgb());
  // 4 % larger: 2 % of the width shows beyond each side of the box.
  EXPECT_EQ(px(-3, 50).rgb(), QColor(0x25, 0x63, 0xEB).rgb());
  // Two per cent of 200 is 4 pixels, so the child reaches x = -4: the sample at -3 was inside and
  // this one is outside.
  EXPECT_NE(px(-6, 50).rgb(), QColor(0x25, 0x63, 0xEB).rgb());
  // Rounded corner: the box's very corner is not the child.
  EXPECT_NE(px(-1, -1).rgb(), QColor(0x25, 0x63, 0xEB).rgb());
  // Shadow below, more than above; none far away.
  EXPECT_GT(px(100, 110).alpha(), px(100, -10).alpha());
  // The enlarged box ends at y 102 and starts at y -2, so the samples at 110 and -10 are each 8
  // pixels away from it and can be compared fairly.
  EXPECT_GT(px(100, 110).alpha(), 0);
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
}

// Runs three presses on one card, each starting from rest: a plain tap, a press dragged away, and
// a release outside. The last two must not add a tap.
TEST(BouncingCard, PressShrinksAndGlowsReleaseTapsDragAwayCancels) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget host;
  host.resize(400, 180);
  host.setStyleSheet("background:white");
  int taps = 0;
  auto* card = new BouncingCard(
      tile("โปรโมชั่น", "#16A34A"), [&] { ++taps; }, QColor(0x16, 0xA3, 0x4A), &host);
  card->setGeometry(40, 40, 160, 100);
  host.show();
  qvtest::processEvents();
  // The untouched picture, against which the pressed one is compared pixel by pixel.
  const QImage rest = host.grab().toImage();

  struct Case {
    QPoint releaseAt;
    bool dragAway;
    int taps;
  };
  // The expected taps are a running total over the loop: the first case raises it to 1 and the
  // others leave it there.
  for (const Case c : {Case{.releaseAt = {80, 50}, .dragAway = false, .taps = 1},
                       Case{.releaseAt = {80, 50}, .dragAway = true, .taps = 1},
                       Case{.releaseAt = {300, 50}, .dragAway = false, .taps = 1}}) {
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(80, 50));
    EXPECT_TRUE(card->isPressed());
    clock.advance(48);
    // At 48 ms the shrink must be part way, strictly between the two scales, which rules out a
    // jump. After 64 ms more it must have arrived.
    EXPECT_LT(card->scale(), 1.0);
    EXPECT_GT(card->scale(), BouncingCard::kPressedScale);
    clock.advance(64);
    EXPECT_DOUBLE_EQ(card->scale(), BouncingCard::kPressedScale);
    // True in the first case alone, before any tap is counted, so the picture is taken once.
    if (c.releaseAt == QPoint(80, 50) && !c.dragAway && taps == 0) {
      const QImage pressed = host.grab().toImage();
      qvtest::grab(&host, "bouncing_card_pressed");
      // The glow tints the white around the box; the shrunk card shows white
      // where its edge was.
      const qreal d = pressed.devicePixelRatio();
      // The card's left edge is at x = 40 in the host: 36 is just outside it, where the glow
      // falls, and 42 just inside, where the shrunk card has drawn back.
      EXPECT_NE(pressed.pixelColor(int(36 * d), int(90 * d)), rest.pixelColor(int(36 * d), int(90 * d)));
      EXPECT_NE(pressed.pixelColor(int(42 * d), int(90 * d)), rest.pixelColor(int(42 * d), int(90 * d)));
    }
    if (c.dragAway) {
      // The point (80, 80) is still inside the 160 by 100 card, so it is the distance moved that
      // cancels the press, not leaving the card. The release back at the starting point then
      // counts for nothing.
      QTest::mouseMove(card, QPoint(80, 50 + 30));
      EXPECT_FALSE(card->isPressed());
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, c.releaseAt);
    EXPECT_FALSE(card->isPressed());
    EXPECT_EQ(taps, c.taps);
    // The card must be back at full size before the next case, whose shrink is measured from 1.0.
    clock.advance(120);
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
  }
  qvtest::grab(&host, "bouncing_card_rest");
}

TEST(ReorderModeBanner, SaveAndCancelAndTheSavingState) {
  int saves = 0;
  int cancels = 0;
  const QString title = QStringLiteral("จัดเรียงลำดับสินค้าหลัก (") + QString::number(12) + QStringLiteral(" รายการ)");
  ReorderModeBanner banner(
      title, QStringLiteral("ลากปุ่ม ≡ เพื่อสลับตำแหน่ง แล้วกดบันทึก"), false, [&] { ++cancels; }, [&] { ++saves; });
  banner.resize(640, banner.sizeHint().height());
  banner.show();
  qvtest::processEvents();
  EXPECT_EQ(banner.saveButton()->text(), QStringLiteral("บันทึก"));
  EXPECT_EQ(banner.cancelButton()->text(), QStringLiteral("ยกเลิก"));
  qvtest::grab(&banner, "reorder_mode_banner");
  QTest::mouseClick(banner.saveButton(), Qt::LeftButton);
  QTest::mouseClick(banner.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(cancels, 1);
  banner.setSaving(true);
  qvtest::processEvents();
  EXPECT_EQ(banner.saveButton()->text(), QStringLiteral("กำลังบันทึก..."));
  EXPECT_FALSE(banner.saveButton()->isEnabled());
  EXPECT_FALSE(banner.cancelButton()->isEnabled());
  // Clicks sent to the disabled buttons must leave both counters as they were, which keeps a save
  // in progress from being started again or cancelled.
  QTest::mouseClick(banner.saveButton(), Qt::LeftButton);
  QTest::mouseClick(banner.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(cancels, 1);
  qvtest::grab(&banner, "reorder_mode_banner_saving");
  banner.setSaving(false);
  EXPECT_TRUE(banner.saveButton()->isEnabled());
}

// Takes one widget through closed, open and selection states. Parts that a state does not show are
// reported as null, so the pointers are fetched again after each change.
TEST(FloatingToolsAndAddFab, ThreeStatesAndTheirCallbacks) {
  QWidget screen;
  screen.resize(420, 420);
  screen.setStyleSheet("background:#F4F6F8");
  int adds = 0, toggles = 0, deletes = 0, imports = 0, reorders = 0;
  FloatingToolsAndAddFab::Config cfg;
  cfg.addTag = "add_master_product";
  cfg.deleteTag = "delete_selected_master";
  cfg.toolsTag = "tools_master_products";
  cfg.onAdd = [&] { ++adds; };
  cfg.onDeleteSelected = [&] { ++deletes; };
  // Declared ahead of the callback that captures it by reference. The callback runs on a click, by
  // which time the pointer has been assigned.
  FloatingToolsAndAddFab* fab = nullptr;
  cfg.onToggleTools = [&] {
    ++toggles;
    // The owner's callback supplies the new state: it negates the toolsOpen value the widget
    // currently holds, with no selection and a count of 0.
    fab->setState(!fab->config().toolsOpen, false, 0);
  };
  cfg.actions = {{QStringLiteral("นำเข้าสินค้า"), glyphIcon(Glyph::Copy), QColor(0x25, 0x63, 0xEB), [&] { ++imports; }},
                 {QStringLiteral("จัดเรียงลำดับ"), glyphIcon(Glyph::Swap), QColor(0x16, 0xA3, 0x4A), [&] { ++reorders; }}};
  fab = new FloatingToolsAndAddFab(cfg, &screen);
  // Keeps the widget 16 pixels from the bottom right corner. Its size depends on the state, so
  // this is called again after each change.
  auto place = [&] {
    fab->adjustSize();
    fab->move(screen.width() - fab->width() - 16, screen.height() - fab->height() - 16);
  };
  place();
  screen.show();
  qvtest::processEvents();

  ASSERT_NE(fab->addButton(), nullptr);
  EXPECT_EQ(fab->addButton()->objectName(), "add_master_product");
  EXPECT_EQ(fab->toolsButton()->objectName(), "tools_master_products");
  EXPECT_EQ(fab->deleteButton(), nullptr);
  EXPECT_EQ(fab->toolsCard(), nullptr);
  qvtest::grab(&screen, "floating_tools_closed");
  QTest::mouseClick(fab->addButton(), Qt::LeftButton);
  EXPECT_EQ(adds, 1);

  QTest::mouseClick(fab->toolsButton(), Qt::LeftButton);
  qvtest::processEvents();
  EXPECT_EQ(toggles, 1);
  ASSERT_NE(fab->toolsCard(), nullptr);
  place();
  qvtest::processEvents();
  // The entries come in the order of cfg.actions, so index 1 is the reorder action and clicking it
  // must leave imports at 0.
  const QList<QAbstractButton*> entries = fab->actionEntries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1]->text(), QStringLiteral("จัดเรียงลำดับ"));
  // The card is right-aligned over the button row.
  EXPECT_EQ(fab->toolsCard()->mapTo(fab, fab->toolsCard()->rect().topRight()).x(), fab->width() - 1);
  qvtest::grab(&screen, "floating_tools_open");
  QTest::mouseClick(entries[1], Qt::LeftButton);
  EXPECT_EQ(reorders, 1);
  EXPECT_EQ(imports, 0);

  // With a selection the delete button replaces the add and tools buttons, and its text is the
  // count passed here.
  fab->setState(false, true, 3);
  place();
  qvtest::processEvents();
  ASSERT_NE(fab->deleteButton(), nullptr);
  EXPECT_EQ(fab->deleteButton()->objectName(), "delete_selected_master");
  EXPECT_EQ(fab->deleteButton()->text(), "3");
  EXPECT_EQ(fab->addButton(), nullptr);
  EXPECT_EQ(fab->toolsButton(), nullptr);
  qvtest::grab(&screen, "floating_tools_selection");
  QTest::mouseClick(fab->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(adds, 1);
}

// Checks the curve and the end points of the glide when the insets change, and the way back when
// they are cleared.
TEST(ResponsiveModalInset, GlidesOverAHundredMillisecondsDecelerating) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget window;
  window.resize(1000, 800);
  window.show();
  qvtest::processEvents();
  auto task = showResponsiveModal(
      &window,
      [] {
        auto* w = new QWidget;
        w->setStyleSheet("background:white");
        w->setMinimumHeight(300);
        return w;
      },
      460);
  qvtest::processEvents();
  auto* modal = window.findChild<ResponsiveModal*>();
  ASSERT_NE(modal, nullptr);
  const int restY = modal->frame()->geometry().center().y();
  EXPECT_NEAR(restY, 400, 1);
  // A keyboard covering 300 at the bottom: the dialog centres in 24..476.
  modal->setViewInsets(QMargins(0, 0, 0, 300));
  // Setting the insets starts the movement but does not move the frame in the same call.
  EXPECT_NEAR(modal->frame()->geometry().center().y(), restY, 1);
  clock.advance(48);  // on a frame
  const int midY = modal->frame()->geometry().center().y();
  // The free area runs from 24 to 800 - 324 = 476, so its centre is 250. From 400 that is 150 up,
  // and at 48 ms about 73 % of it is done, near 291.
  const int endY = (24 + (800 - 324)) / 2;
  // Decelerating: 1 - (1 - 0.48)^2 = 73 % of the way at 48 % of the time.
  EXPECT_NEAR(midY, restY + (endY - restY) * (1 - 0.52 * 0.52), 1.5);
  // The total of 112 ms is past the 100 ms duration, so the frame must be at rest.
  clock.advance(64);
  EXPECT_NEAR(modal->frame()->geometry().center().y(), endY, 1);
  // The bottom padding is the usual 24 plus the 300 that are covered.
  EXPECT_EQ(modal->currentPadding(), QMarginsF(24, 24, 24, 324));
  qvtest::grab(&window, "responsive_modal_keyboard_inset");
  modal->setViewInsets({});
  clock.advance(112);
  EXPECT_NEAR(modal->frame()->geometry().center().y(), restY, 1);
  // Closes the modal with an empty result, which lets the waiting task finish; the await below
  // would otherwise have nothing to return.
  modal->done({});
  EXPECT_FALSE(qvtest::await(std::move(task)).isValid());
}

}  // namespace
