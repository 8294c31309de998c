// The editors' glide to the end of their form once a group or line is added.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

#include "menu/editor_parts.h"
#include "support/fake_time_source.h"

namespace {

// A 200-pixel window on a form of the given height.
struct Form {
  explicit Form(int height) {
    area = std::make_unique<QScrollArea>();
    area->resize(240, 200);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body = new QWidget;
    body->setFixedSize(200, height);
    area->setWidget(body);
  }
  QScrollBar* bar() const { return area->verticalScrollBar(); }
  std::unique_ptr<QScrollArea> area;
  QWidget* body = nullptr;
};

TEST(EditorParts, GlideToEndReachesTheEndEvenWhenTheFormGrowsOnTheWay) {
  struct Case {
    const char* name;
    bool shown;
    int grownTo;  // the form's height halfway through, 0 for no change
  };
  const Case cases[] = {
      {"a form that keeps its size", true, 0},
      {"a form that grows by more than the glide's lead", true, 1600},
      {"a hidden form stays where it is", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::FakeTimeSource clock;
    qvtest::FakeTimeScope scope{clock};
    Form form(1000);
    if (c.shown) form.area->show();
    QApplication::processEvents();
    form.bar()->setValue(100);
    qv::menu::glideToEnd(form.area.get());
    QApplication::processEvents();  // the glide starts on the next turn
    clock.advance(150);
    if (c.shown) {
      EXPECT_GT(form.bar()->value(), 100);
    }
    if (c.grownTo) {
      form.body->setFixedSize(200, c.grownTo);
      QApplication::processEvents();
    }
    clock.advance(400);
    if (c.shown) {
      EXPECT_GT(form.bar()->maximum(), 0);
      EXPECT_EQ(form.bar()->value(), form.bar()->maximum());
    } else {
      EXPECT_EQ(form.bar()->value(), 100);
    }
  }
}

TEST(EditorParts, GlideToEndOfAFormGoneBeforeTheNextTurnDoesNothing) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  auto form = std::make_unique<Form>(1000);
  form->area->show();
  QApplication::processEvents();
  qv::menu::glideToEnd(form->area.get());
  form.reset();
  QApplication::processEvents();
  clock.advance(400);
  EXPECT_EQ(clock.pendingCount(), 0);
  qv::menu::glideToEnd(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(clock.pendingCount(), 0);
}

}  // namespace
