/*
 * Checks the static PosSoundService in two ways: the clip generators are compared with header
 * values and formulas worked out here, and playback is watched through fakes. The PosSoundPlay
 * fixture hands the service a preference map and a haptic list, puts a fake clock in place and
 * records what goes out on the audio channel. Cases that expect sound let the preparation finish
 * first, then trigger clips and move the clock by hand to land inside or outside the service's
 * time windows. The service keeps its state statically, so the fixture resets it before and after
 * each case.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

#include "alert_fakes.h"
#include "alerts/pos_sound_service.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using qv::PosSoundService;

namespace {

quint32 u32(const QByteArray& b, int off) { return qFromLittleEndian<quint32>(b.constData() + off); }
quint16 u16(const QByteArray& b, int off) { return qFromLittleEndian<quint16>(b.constData() + off); }
// Samples follow the 44-byte header at 2 bytes each, so sample 1000 is read at byte 2044. The
// index must stay below the clip's sample count.
qint16 sample(const QByteArray& b, int i) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * i); }

TEST(PosSoundClips, HeadersSizesAndSamplesFollowTheFormulas) {
  // Size and sample count are tied together: 44 + 2 * 1544 = 3132 bytes for the click. Change one
  // and the other must follow.
  struct Case {
    const char* name;
    QByteArray bytes;
    int size;
    int samples;
    int probe;
    double expected;  // the probe sample's value before scaling
  };
  const double t1000 = 1000.0 / 44100;
  const Case cases[] = {
      {.name = "click",
       .bytes = PosSoundService::generateTapSound(),
       .size = 3132,
       .samples = 1544,
       .probe = 1000,
       .expected =
           [&] {
             // At sample 1000 the click is p = 0.648 of the way through, so the fade is 0.352 /
             // 0.4 = 0.88 and the falling pitch term is 1400 * 0.676 = 947.
             const double p = 1000.0 / 1544;
             return 0.9 * ((1 - p) / 0.4) * std::sin(2 * M_PI * 1400 * (1 - 0.5 * p) * t1000);
           }()},
      {.name = "beep",
       .bytes = PosSoundService::generateScanBeepSound(),
       .size = 7100,
       .samples = 3528,
       .probe = 1000,
       .expected = 0.95 * std::sin(2 * M_PI * 2400 * t1000)},
      {.name = "pop",
       .bytes = PosSoundService::generateAddToCartSound(),
       .size = 10628,
       .samples = 5292,
       .probe = 1000,
       .expected =
           [&] {
             // Sample 1000 lies at m = 22.7 ms, where both parts of the pop sound: the first spans
             // 35 ms, the second starts at 20 ms, so s is about 0.0027 s.
             const double m = 1000 * t1000, s = (m - 20) / 1000;
             return 0.7 * std::sin(M_PI * m / 35) * std::sin(2 * M_PI * 1174 * t1000) +
                    0.95 * std::exp(-30 * s) * (std::sin(2 * M_PI * 2093 * s) + 0.3 * std::sin(2 * M_PI * 3135 * s));
           }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray& b = c.bytes;
    // Fatal on a mismatch, because the reads below use fixed offsets and would run past a shorter
    // clip.
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(b.left(4), "RIFF");
    // The RIFF length leaves out the first 8 bytes of the file: for the click 3132 - 8 = 3124 = 36
    // + 2 * 1544.
    EXPECT_EQ(u32(b, 4), 36u + 2 * c.samples);
    EXPECT_EQ(b.mid(8, 4), "WAVE");
    EXPECT_EQ(b.mid(12, 4), "fmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);
    EXPECT_EQ(u16(b, 22), 1);
    EXPECT_EQ(u32(b, 24), 44100u);
    EXPECT_EQ(u32(b, 28), 88200u);
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(u32(b, 40), 2u * c.samples);
    EXPECT_EQ(sample(b, 0), 0);
    const double scaled = std::clamp(c.expected * 32767.0, -32768.0, 32767.0);
    // Scaling cuts toward zero instead of rounding: 100.7 gives 100 and -100.7 gives -100.
    EXPECT_EQ(sample(b, c.probe), static_cast<qint16>(std::trunc(scaled)));
  }
  // Where the pop's two parts overlap the sum is clamped, never wrapped.
  const QByteArray pop = PosSoundService::generateAddToCartSound();
  int peak = 0;
  // The overlap runs from 20 ms (20 * 44.1 = 882) to 35 ms (35 * 44.1 = 1543.5, so 1543 is the
  // last sample). Widening to int before abs keeps -32768 representable as 32768.
  for (int i = 882; i < 1544; ++i) peak = std::max(peak, std::abs(int(sample(pop, i))));
  EXPECT_GE(peak, 32767);
}

// The hooks given to the service capture this fixture, so they must not be used once the case is
// over. scope refers to clock and is declared after it, which makes it end first.
class PosSoundPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    PosSoundService::resetForTest();
    PosSoundService::setPreferenceStore([this](const QString& k) { return prefs.value(k); },
                                        [this](const QString& k, const QVariant& v) { prefs.insert(k, v); });
    PosSoundService::setHapticSink([this](const QString& kind) { haptics << kind; });
  }
  void TearDown() override { PosSoundService::resetForTest(); }

  // Writes the switch straight into the map instead of calling setEnabled, so the one preparation
  // under test is the one awaited here.
  void enableAndPrepare() {
    prefs.insert("pos_sound_feedback_enabled", true);
    qvtest::await(PosSoundService::initialize());
  }
  // The players that were asked to play, in order.
  QStringList played() {
    // Events are processed first so that play calls still queued are in the record. The list
    // covers the whole case, not just the time since the last call.
    qvtest::processEvents();
    QStringList out;
    for (const auto& c : audio.named("play")) out << c.args.value("player_id").toString();
    return out;
  }

  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  alerts::ChannelRecorder audio{"quorvane/audio"};
  QVariantMap prefs;
  QStringList haptics;
};

// The pools hold 3 + 2 + 2 = 7 players. A second initialize() must leave the count of create calls
// at 7.
TEST_F(PosSoundPlay, PreparesFilesAndPoolsOnceWhenSwitchedOn) {
  enableAndPrepare();
  ASSERT_TRUE(PosSoundService::isInitialized());
  EXPECT_EQ(PosSoundService::cartPlayers().size(), 3);
  EXPECT_EQ(PosSoundService::scanPlayers().size(), 2);
  EXPECT_EQ(PosSoundService::tapPlayers().size(), 2);
  struct SoundFile {
    QString path;
    QByteArray bytes;
  };
  const SoundFile files[] = {{.path = PosSoundService::cartFile(), .bytes = PosSoundService::generateAddToCartSound()},
                             {.path = PosSoundService::scanFile(), .bytes = PosSoundService::generateScanBeepSound()},
                             {.path = PosSoundService::tapFile(), .bytes = PosSoundService::generateTapSound()}};
  for (const auto& [path, bytes] : files) {
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CACHE_HOME"))) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(f.readAll(), bytes);
  }
  qvtest::await(PosSoundService::initialize());
  EXPECT_EQ(audio.named("create").size(), 7u);
}

// Taps fall at 0, 20 and 40 ms. The one at 20 is dropped and must not restart the window: counted
// from it, the tap at 40 would be only 20 ms away and dropped too.
TEST_F(PosSoundPlay, ClicksCloserThan35MsPlayOnceFartherOnDifferentPlayers) {
  enableAndPrepare();
  PosSoundService::playTapSound();
  clock.advance(20);
  PosSoundService::playTapSound();
  EXPECT_EQ(played().size(), 1);
  clock.advance(20);  // 40 ms after the first
  PosSoundService::playTapSound();
  const QStringList p = played();
  ASSERT_EQ(p.size(), 2);
  EXPECT_NE(p[0], p[1]);
  const auto plays = audio.named("play");
  EXPECT_EQ(plays[0].args.value("source").toString(), PosSoundService::tapFile());
  EXPECT_DOUBLE_EQ(plays[0].args.value("volume").toDouble(), 0.9);
  // Two entries for three taps: the dropped tap gives no haptic either.
  EXPECT_EQ(haptics, (QStringList{"selection", "selection"}));
}

// The beep sounds at 0 and holds back the pop at 300 ms. At exactly 700 ms the window is over, so
// the limit itself no longer blocks.
TEST_F(PosSoundPlay, BeepThenPopWithin700MsSoundsTheBeepOnly) {
  enableAndPrepare();
  PosSoundService::playScanBeep();
  clock.advance(300);
  PosSoundService::playAddToCartSound();
  ASSERT_EQ(played().size(), 1);
  EXPECT_EQ(audio.named("play")[0].args.value("source").toString(), PosSoundService::scanFile());
  // The skipped pop did not take its own last time: right after the beep's
  // window it plays, although only 400 ms passed since the skipped one.
  clock.advance(400);
  PosSoundService::playAddToCartSound();
  ASSERT_EQ(played().size(), 2);
  EXPECT_EQ(audio.named("play")[1].args.value("source").toString(), PosSoundService::cartFile());
  EXPECT_EQ(haptics, (QStringList{"medium", "light"}));
}

TEST_F(PosSoundPlay, SwitchedOffPlaysNothingAndRequestsNoHaptic) {
  qvtest::await(PosSoundService::initialize());
  EXPECT_FALSE(PosSoundService::isInitialized());
  PosSoundService::playTapSound();
  PosSoundService::playScanBeep();
  PosSoundService::playAddToCartSound();
  EXPECT_TRUE(played().isEmpty());
  EXPECT_TRUE(haptics.isEmpty());
  EXPECT_TRUE(audio.calls.empty());

  // Switching on stores the switch and prepares everything.
  PosSoundService::setEnabled(true);
  EXPECT_EQ(prefs.value("pos_sound_feedback_enabled"), QVariant(true));
  // setEnabled returns before the players exist, so the case waits for the tap pool to fill.
  ASSERT_TRUE(qvtest::waitUntil([] { return PosSoundService::tapPlayers().size() == 2; }));
  PosSoundService::playTapSound();
  EXPECT_EQ(played().size(), 1);
  PosSoundService::setEnabled(false);
  // 100 ms is well past the 35 ms tap window, so the silence that follows can only come from the
  // switch.
  clock.advance(100);
  PosSoundService::playTapSound();
  EXPECT_EQ(played().size(), 1);
}

// A clip whose file cannot be written plays from its bytes in memory.
TEST_F(PosSoundPlay, ClipsThatCannotBeWrittenPlayFromMemory) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/sounds";
  // An earlier case may have left the real folder here. It has to go, and its parent has to exist,
  // before a plain file can take its name.
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
  {
    QFile blocker(folder);  // a file where the folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  enableAndPrepare();
  ASSERT_TRUE(PosSoundService::isInitialized());
  EXPECT_TRUE(PosSoundService::cartFile().isEmpty());
  EXPECT_TRUE(PosSoundService::scanFile().isEmpty());
  EXPECT_TRUE(PosSoundService::tapFile().isEmpty());

  PosSoundService::playTapSound();
  // A second between sounds keeps the 700 ms rule after a beep from swallowing the pop.
  clock.advance(1000);
  PosSoundService::playScanBeep();
  clock.advance(1000);
  PosSoundService::playAddToCartSound();
  qvtest::processEvents();
  const auto plays = audio.named("playBytes");
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].args.value("bytes").toByteArray(), PosSoundService::generateTapSound());
  EXPECT_DOUBLE_EQ(plays[0].args.value("volume").toDouble(), 0.9);
  EXPECT_EQ(plays[1].args.value("bytes").toByteArray(), PosSoundService::generateScanBeepSound());
  EXPECT_EQ(plays[2].args.value("bytes").toByteArray(), PosSoundService::generateAddToCartSound());
  EXPECT_TRUE(PosSoundService::tapPlayers().contains(plays[0].args.value("player_id").toString()));
  EXPECT_TRUE(audio.named("play").empty());
  // Frees the name again so that a later case can create the folder.
  QFile::remove(folder);
}

}  // namespace
