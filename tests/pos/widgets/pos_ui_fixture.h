// A real sales screen under the offscreen platform, on the fake clock, filled
// by hand through setState.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "data/database_helper.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "support/app_against_server.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

namespace posui {

class PosScreenFixture : public ::testing::Test {
 protected:
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  std::unique_ptr<qv::PosScreen> screen;

  // Each case starts on an empty local database: a walk-in draft an earlier
  // case left would come back as this case's bill.
  void SetUp() override { qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase()); }

  void open(int width, int height) {
    // The screen's start-up and the error log read the secure store.
    qvtest::registerSecureStorageFileBackend();
    screen = std::make_unique<qv::PosScreen>(QStringLiteral("brand-1"));
    qv::ui::OverlayHost::install(screen.get());
    screen->resize(width, height);
    screen->show();
    opened.push_back(state()->weak_from_this());
    // The state is mounted from here; its start-up goes on in the background.
    ASSERT_TRUE(state()->mounted());
    pump();
  }
  void resize(int width, int height) {
    screen->resize(width, height);
    pump();
  }
  // Zero-delay work (the coalesced rebuild) runs on the fake clock.
  void pump() { qvtest::ClockPump(clock, {.rounds = 0}).flush(4); }
  void fill(const std::function<void()>& change) {
    state()->setState(change);
    pump();
  }
  void click(QWidget* w, QPoint at = {}) {
    ASSERT_NE(w, nullptr);
    if (at.isNull()) at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    pump();
  }
  qv::PosScreenState* state() const { return screen->state(); }
  qv::PosScreenView* view() const { return screen->view(); }
  // Closes the screen and waits until the work of every screen the case
  // opened has ended: a state outlives its screen while its writes finish
  // (the walk-in draft). They end here, not after the next case (or the
  // next round of this one) deleted the database, where they would bring a
  // bill back or wait on a database that is gone.
  bool closeScreen() {
    screen.reset();
    pump();
    return qvtest::waitUntil([&] {
      clock.advance(0);
      for (const auto& s : opened)
        if (!s.expired()) return false;
      return true;
    });
  }
  void TearDown() override { EXPECT_TRUE(closeScreen()) << "a sales screen's work was still running after the case"; }
  std::vector<std::weak_ptr<qv::PosScreenState>> opened;
};

}  // namespace posui
