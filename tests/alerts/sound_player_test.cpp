#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "alert_fakes.h"
#include "alerts/windows_alert_sound_player.h"
#include "support/test_support.h"

using qv::WindowsAudioPlayer;

namespace {

QString soundSource(const QString& name) { return qvtest::sourceDir() + "/app/assets/sounds/" + name; }

TEST(AlertSoundPlayer, SecondPlayClosesTheFirstAndStartsItsOwnFromTheStart) {
  alerts::PlayerScope scope;
  QTemporaryDir dir;
  const QString a = dir.filePath("a.mp3"), b = dir.filePath("b.mp3");
  WindowsAudioPlayer::playFile(a);
  WindowsAudioPlayer::playFile(b);

  auto win = [](QString p) { return p.replace('/', '\\'); };
  EXPECT_EQ(scope.commands,
            (QStringList{"close pos_alert", "open \"" + win(a) + "\" type mpegvideo alias pos_alert",
                         "play pos_alert from 0", "close pos_alert",
                         "open \"" + win(b) + "\" type mpegvideo alias pos_alert", "play pos_alert from 0"}));
  // The first close finds nothing open; the rest succeed.
  EXPECT_EQ(scope.results, (std::vector<int>{263, 0, 0, 0, 0, 0}));
  // The interpreter opened the native path and the first device was closed
  // before the second was opened and played from 0.
  QStringList seq;
  for (const auto& e : scope.log->entries) seq << QString::number(e.device) + ":" + e.what;
  EXPECT_EQ(seq, (QStringList{"1:open " + a, "1:play 0", "1:stop", "1:destroyed", "2:open " + b, "2:play 0"}));
  EXPECT_EQ(qv::MultimediaCommands::instance().openAlias(), "pos_alert");
  WindowsAudioPlayer::stop();
}

TEST(AlertSoundPlayer, StopWithNothingOpenSendsBothCommandsHarmlessly) {
  alerts::PlayerScope scope;
  WindowsAudioPlayer::stop();
  EXPECT_EQ(scope.commands, (QStringList{"stop pos_alert", "close pos_alert"}));
  EXPECT_EQ(scope.results, (std::vector<int>{263, 263}));
  EXPECT_TRUE(scope.log->entries.empty());
  // And stop after a play releases the sound.
  WindowsAudioPlayer::playFile("/tmp/x.mp3");
  WindowsAudioPlayer::stop();
  EXPECT_EQ(scope.log->of("stop").size(), 2);  // the stop command, then the close
  EXPECT_TRUE(qv::MultimediaCommands::instance().openAlias().isEmpty());
}

TEST(AlertSoundPlayer, CommandsTheInterpreterDoesNotKnowAreRefused) {
  alerts::PlayerScope scope;
  for (const char* c : {"", "play", "open nothing", "seek pos_alert to 0", "play other from 0"}) {
    EXPECT_NE(WindowsAudioPlayer::send(c), 0) << c;
  }
  EXPECT_TRUE(scope.log->entries.empty());
}

TEST(AlertSoundPlayer, AssetsAreFoundOnDiskFirstThenInTheBundle) {
  alerts::PlayerScope scope;
  QTemporaryDir dir;
  // A name with folders that exists as given is played unchanged.
  const QString onDisk = dir.filePath("mine.mp3");
  QFile f(onDisk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  WindowsAudioPlayer::playAsset(onDisk);
  ASSERT_EQ(scope.log->of("open").size(), 1);
  EXPECT_EQ(scope.log->of("open").last(), "1:open " + onDisk);

  // Reduced to its file name and looked up; not on disk here, so the bundled
  // copy is written to the per-user cache folder and played from there.
  for (const QString& name :
       {QString("lib/assets/notify-6.mp3"), QString("C:\\sounds\\notify-6.mp3"), QString("notify-6.mp3")}) {
    WindowsAudioPlayer::playAsset(name);
    const QString expected = WindowsAudioPlayer::cacheFolder() + "/quorvane_notify-6.mp3";
    EXPECT_TRUE(scope.log->of("open").last().endsWith("open " + expected)) << name.toStdString();
    QFile copy(expected), original(soundSource("notify-6.mp3"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
  }
  EXPECT_TRUE(WindowsAudioPlayer::cacheFolder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
}

TEST(AlertSoundPlayer, MissingAssetPlaysNothingAndLeavesTheSoundBefore) {
  alerts::PlayerScope scope;
  WindowsAudioPlayer::playFile("/tmp/before.mp3");
  const int before = scope.commands.size();
  WindowsAudioPlayer::playAsset("no-such-sound.mp3");
  WindowsAudioPlayer::playAsset("");
  EXPECT_EQ(scope.commands.size(), before);
  EXPECT_TRUE(scope.log->of("destroyed").isEmpty());
  EXPECT_EQ(qv::MultimediaCommands::instance().openAlias(), "pos_alert");
  WindowsAudioPlayer::stop();
}

}  // namespace
