#include <gtest/gtest.h>

#include <QLabel>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/reorder_ui_widgets.h"

using namespace qv::ui;

namespace {

TEST(IosSlideAnimationItem, SlidesFromWhereItIsDrawn) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget list;
  list.resize(300, 400);
  auto* item = new IosSlideAnimationItem(new QLabel("โต๊ะ 1"), &list);
  item->resize(300, 50);
  item->setLayoutOffset({0, 0});
  list.show();
  EXPECT_EQ(item->pos(), QPoint(0, 0));
  item->setLayoutOffset({0, 100});
  EXPECT_EQ(item->pos(), QPoint(0, 0));  // starts where it was drawn
  clock.advance(120);
  const int mid = item->y();
  EXPECT_GT(mid, 50);  // ease-out: past half way at half time
  EXPECT_LT(mid, 100);
  // A second change mid-slide continues from the drawn place.
  item->setLayoutOffset({0, 200});
  EXPECT_NEAR(item->y(), mid, 1);
  clock.advance(240);
  EXPECT_EQ(item->pos(), QPoint(0, 200));
  EXPECT_EQ(item->currentShift(), QPointF());
  // Without animation it jumps.
  item->setLayoutOffset({0, 20}, false);
  EXPECT_EQ(item->pos(), QPoint(0, 20));
}

TEST(SortOrderRankBadge, ShowsHashNumber) {
  SortOrderRankBadge badge(3);
  EXPECT_EQ(badge.text(), "#3");
  badge.resize(badge.sizeHint());
  badge.show();
  qvtest::grab(&badge, "sort_order_rank_badge");
  EXPECT_GT(badge.width(), 16);
}

}  // namespace
