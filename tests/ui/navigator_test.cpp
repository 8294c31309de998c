// The navigator's rule for a screen's own way back: only the top page that
// holds the screen goes, and never the last page.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "support/fake_time_source.h"
#include "ui/navigator.h"

namespace {

// Every row gets a fresh navigator and a single call, then checks result, depth and current screen
// together, so a refusal must also leave the pages as they were.
TEST(NavigatorPages, PopPageOfTakesOffOnlyTheTopPageThatHoldsTheWidget) {
  enum class Who { topScreen, insideTopScreen, lowerScreen };
  struct Case {
    const char* name;
    int pages;
    Who who;
    bool popped;
  };
  const Case cases[] = {
      {"the top screen over another page", 2, Who::topScreen, true},
      {"a widget inside the top screen (a screen in a settings page)", 2, Who::insideTopScreen, true},
      {"a screen under the top page", 2, Who::lowerScreen, false},
      {"the only page", 1, Who::topScreen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Locals die in reverse order: the navigator goes first, then the scope, and the clock last.
    qvtest::FakeTimeSource clock;
    qvtest::FakeTimeScope scope{clock};
    auto nav = std::make_unique<qv::Navigator>();
    nav->resize(400, 300);
    auto* lower = new QWidget;
    nav->push(lower, "/lower");
    // With one page, top and lower stay the same widget, so the last check still names the right
    // screen.
    QWidget* top = lower;
    if (c.pages == 2) {
      top = new QWidget;
      nav->push(top, "/top");
    }
    auto* inner = new QWidget(top);
    QWidget* asking = c.who == Who::topScreen ? top : c.who == Who::insideTopScreen ? inner : lower;
    EXPECT_EQ(nav->popPageOf(asking), c.popped);
    // Two pages with a pop leave 1; a refusal leaves 2, or 1 for the only page.
    EXPECT_EQ(nav->depth(), c.popped ? c.pages - 1 : c.pages);
    EXPECT_EQ(nav->currentScreen(), c.popped ? lower : top);
  }
}

}  // namespace
