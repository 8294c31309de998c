// The product grid's long-press drag on its own: which cards lift and take a
// drop, what it reports, and the slide of the cards a move displaces.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>
#include <gtest/gtest.h>

#include "pos/widgets/product_grid.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"

using qv::ui::ProductCard;
using qv::ui::ProductGrid;

namespace {

class GridDrag : public ::testing::Test {
 protected:
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
  ProductGrid* grid = nullptr;
  QStringList started, finished, cancelled;
  QList<QStringList> moves;
  QList<QVariantMap> products;

  void SetUp() override {
    window.resize(900, 700);
    grid = new ProductGrid(&window);
    grid->resize(window.size());
    for (const char* id : {"A", "B", "C", "D", ""})
      products << QVariantMap{{"id", id}, {"name", QStringLiteral("เมนู ") + id}};
    build(std::nullopt);
    window.show();
    pump();
  }
  void build(std::optional<QString> dragging) {
    ProductGrid::Params p;
    p.products = products;
    p.showImages = false;
    p.draggingProductId = dragging;
    p.onDragStarted = [this](const QString& id) {
      started << id;
      build(id);  // as the screen does: the dragged id comes back in the params
    };
    p.onLiveReorder = [this](const QString& d, const QString& t) {
      moves << QStringList{d, t};
      // The screen's move: dragged to the target's place.
      qsizetype from = -1, to = -1;
      for (qsizetype i = 0; i < products.size(); ++i) {
        if (products[i].value("id").toString() == d) from = i;
        if (products[i].value("id").toString() == t) to = i;
      }
      if (from >= 0 && to >= 0) products.move(from, to);
      build(d);
    };
    p.onReorderFinished = [this] { finished << "end"; };
    p.onReorderCancelled = [this] { cancelled << "cancel"; };
    p.screenWidth = 900;
    grid->setParams(p);
  }
  void pump() { qvtest::ClockPump(clock).flush(4); }
  ProductCard* card(const QString& id) const {
    for (ProductCard* c : grid->builtCards())
      if (c->product().value("id").toString() == id) return c;
    return nullptr;
  }
  void press(const QString& id) { QTest::mousePress(card(id), Qt::LeftButton, {}, card(id)->rect().center()); }
};

TEST_F(GridDrag, AHeldCardLiftsAtItsTimeAndACardWithoutIdNever) {
  press("B");
  clock.advance(ProductGrid::kLongPressMs - 1);
  EXPECT_TRUE(started.isEmpty());
  clock.advance(1);
  ASSERT_EQ(started, QStringList{"B"});
  QTest::mouseRelease(card("B"), Qt::LeftButton, {}, card("B")->rect().center());
  pump();
  EXPECT_EQ(finished.size(), 1);  // released over its own place: the end only
  EXPECT_TRUE(moves.isEmpty());
  // The card without id: a long press lifts nothing, a tap still works.
  press("");
  clock.advance(1000);
  EXPECT_EQ(started.size(), 1);
  QTest::mouseRelease(card(""), Qt::LeftButton, {}, card("")->rect().center());
}

TEST_F(GridDrag, OverAnotherCardTheMoveIsReportedAndTheDisplacedCardsSlide) {
  press("A");
  clock.advance(ProductGrid::kLongPressMs);
  ASSERT_EQ(started, QStringList{"A"});
  ProductCard* c = card("C");
  const QPoint cRest = c->parentWidget()->pos();
  QTest::mouseMove(c, c->rect().center());
  pump();
  ASSERT_FALSE(moves.isEmpty());
  EXPECT_EQ(moves.first(), (QStringList{"A", "C"}));
  // B and C glide to their new places: mid-slide C is still short of B's old place.
  auto* slideC = qobject_cast<qv::ui::IosSlideAnimationItem*>(card("C")->parentWidget());
  ASSERT_NE(slideC, nullptr);
  EXPECT_EQ(slideC->layoutOffset().toPoint(), grid->layoutPlace(1).toPoint());
  EXPECT_NE(slideC->pos(), grid->layoutPlace(1).toPoint());
  clock.advance(qv::ui::IosSlideAnimationItem::kSlideMs + 10);
  EXPECT_EQ(slideC->pos(), grid->layoutPlace(1).toPoint());
  EXPECT_NE(slideC->pos(), cRest);
  // The lifted card's place stays an empty gap while it is dragged.
  EXPECT_FALSE(card("A")->isVisible());
  QTest::mouseRelease(card("C"), Qt::LeftButton, {}, card("C")->rect().center());
  pump();
  EXPECT_TRUE(card("A")->isVisible());
  EXPECT_GE(finished.size(), 1);
  EXPECT_TRUE(cancelled.isEmpty());
}

TEST_F(GridDrag, EscapeReportsACancelNotAnEnd) {
  press("D");
  clock.advance(ProductGrid::kLongPressMs);
  ASSERT_EQ(started, QStringList{"D"});
  ASSERT_NE(QWidget::keyboardGrabber(), nullptr);
  QTest::keyClick(QWidget::keyboardGrabber(), Qt::Key_Escape);
  pump();
  EXPECT_EQ(cancelled.size(), 1);
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_FALSE(grid->dragController()->isDragging());
  QTest::mouseRelease(card("D"), Qt::LeftButton, {}, card("D")->rect().center());
}

}  // namespace
