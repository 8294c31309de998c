/*
 * Checks how a window width, with optional page settings, turns into content width, padding and
 * layout switches, probing both sides of most thresholds.
 */
#include <gtest/gtest.h>

#include "widgets/responsive_rules.h"

using namespace qv::ui;

namespace {

TEST(ResponsiveRules, PageShellWidthAndPadding) {
  struct Case {
    double w;
    PageShellOptions opt;
    double width;
    QMarginsF padding;
  };
  PageShellOptions maxFlag;
  maxFlag.useMaxWidth = true;
  // Copied from maxFlag, so it carries the max-width flag as well as its own side padding.
  PageShellOptions dash = maxFlag;
  dash.narrowHorizontalPadding = 10;
  PageShellOptions given;
  // Four different margins, so that swapped sides would fail the comparison.
  given.padding = QMarginsF(1, 2, 3, 4);
  // Without options, 1200 gives 1200 * 0.85 = 1020, while 2000 would give 1700 and is held at
  // 1440.
  const Case cases[] = {
      {1000, {}, 1000, {16, 0, 16, 0}},
      {1200, {}, 1020, {16, 0, 16, 0}},
      {1440, {}, 1224, {16, 0, 16, 0}},
      {1441, {}, 1441 * 0.85, {}},
      {2000, {}, 1440, {}},
      {999, {}, 999, {16, 0, 16, 0}},
      {500, dash, 500, {10, 0, 10, 0}},
      {1300, maxFlag, 1300, {24, 16, 24, 24}},
      {1400, maxFlag, 1366, {24, 16, 24, 24}},
      {700, dash, 700, {10, 0, 10, 0}},
      {1200, given, 1020, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const ResponsiveRules r = responsiveRules(c.w, c.opt);
    EXPECT_DOUBLE_EQ(r.pageContentWidth, c.width) << c.w;
    EXPECT_EQ(r.pagePadding, c.padding) << c.w;
  }
}

// 700, 768 and 1000 already belong to the larger layout, but desktop starts only above 1024.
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
