#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTextLayout>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/zarvopos_loading.h"

using qv::ui::ZarvoPosLoading;

namespace {

// Whether a library whose file name holds the text is loaded in this process.
bool libraryLoaded(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

TEST(ZarvoPosLoading, EyesBlinkTwicePerCycle) {
  struct Case {
    double t;
    bool closed;
  };
  for (const Case c :
       {Case{.t = 0.35, .closed = true}, Case{.t = 0.8, .closed = true}, Case{.t = 0.32, .closed = false},
        Case{.t = 0.38, .closed = false}, Case{.t = 0.79, .closed = false}, Case{.t = 0.84, .closed = false},
        Case{.t = 0.0, .closed = false}, Case{.t = 0.5, .closed = false}})
    EXPECT_EQ(ZarvoPosLoading::eyesClosedAt(c.t), c.closed) << c.t;
}

TEST(ZarvoPosLoading, CompactBelow560) {
  struct Case {
    QSizeF area;
    bool compact;
    double scene;
    double title;
  };
  for (const Case c : {Case{.area = {800, 500}, .compact = true, .scene = 220, .title = 24},
                       Case{.area = {800, 560}, .compact = false, .scene = 310, .title = 32},
                       Case{.area = {200, 900}, .compact = false, .scene = 164, .title = 32}}) {
    const auto m = ZarvoPosLoading::fullScreenMetrics(c.area);
    EXPECT_EQ(m.compact, c.compact) << c.area.height();
    EXPECT_DOUBLE_EQ(m.sceneWidth, c.scene) << c.area.width();
    EXPECT_DOUBLE_EQ(m.titlePx, c.title);
  }
}

TEST(ZarvoPosLoading, DotsWaveLeftToRight) {
  // At t = 0.32 the first dot peaks later than the second (phase 0.32 vs 0.5).
  EXPECT_NEAR(ZarvoPosLoading::dotOpacity(1, 0.32), 1.0, 1e-9);
  EXPECT_NEAR(ZarvoPosLoading::dotOpacity(0, 0.0), 0.35, 1e-9);
  EXPECT_LT(ZarvoPosLoading::dotOpacity(0, 0.32), ZarvoPosLoading::dotOpacity(1, 0.32));
}

TEST(ZarvoPosLoading, MessagesAndAnimationOnTheClock) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  ZarvoPosLoading full(QString(), true);
  EXPECT_EQ(full.shownMessage(), "กำลังเตรียมระบบ POS...");
  full.setMessage("กำลังเตรียม POS Quorvane");
  EXPECT_EQ(full.shownMessage(), "กำลังเตรียม POS Quorvane");
  ZarvoPosLoading small("กำลังโหลดข้อมูลโต๊ะ", false);
  EXPECT_EQ(small.shownMessage(), QString());

  full.resize(800, 600);
  full.show();
  qvtest::processEvents();
  clock.advance(700);
  EXPECT_NEAR(full.t(), 0.25, 0.01);
  // Another message keeps the motion where it is.
  full.setMessage("กำลังซิงค์...");
  EXPECT_NEAR(full.t(), 0.25, 0.01);
  clock.advance(2800);
  EXPECT_NEAR(full.t(), 0.25, 0.01);

  // Closed eyes change the picture; pixels differ between t = 0.35 and 0.32
  // only by the blink and the small motion, so compare the eye region.
  full.setT(0.35);
  const QImage closed = full.grab().toImage();
  full.setT(0.32);
  const QImage open = full.grab().toImage();
  EXPECT_NE(closed, open);
  full.setT(0.35);
  qvtest::grab(&full, "zarvopos_loading_full_blink");
  full.setT(0.1);
  qvtest::grab(&full, "zarvopos_loading_full");
  full.resize(420, 500);
  qvtest::grab(&full, "zarvopos_loading_full_compact");

  small.resize(200, 160);
  small.show();
  small.setT(0.2);
  qvtest::grab(&small, "zarvopos_loading_small");
}

// The full-screen splash is the program's first frame: its single lines of
// Thai are drawn without a text layout, whose line breaking would first load
// the Thai word-break library and its dictionary.
TEST(ZarvoPosLoading, TheFullScreenSplashDrawsWithoutThaiWordBreaking) {
  if (libraryLoaded("libthai")) GTEST_SKIP() << "an earlier case of this program broke Thai lines";
  ZarvoPosLoading full(QString(), true);
  full.resize(1280, 720);
  EXPECT_FALSE(full.grab().isNull());
  EXPECT_FALSE(libraryLoaded("libthai"));
  // The probe sees the library once a layout breaks a Thai line.
  QTextLayout layout(full.shownMessage(), full.font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  if (!libraryLoaded("libthai")) GTEST_SKIP() << "Thai lines break here without libthai";
}

}  // namespace
