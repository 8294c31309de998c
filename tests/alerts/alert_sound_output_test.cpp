/*
 * Plays generated WAV files through AlertSoundOutput into a recording PcmSink and compares the
 * samples and the order of open, drain, flush and closed. The sink runs on the output's worker, so
 * its log is guarded by a mutex, and a count of write permits lets a test hold the worker inside a
 * write while it stops or replaces the sound. SinkScope installs the sink factory and takes it
 * away once the worker is idle. The remaining tests cover the audio channel used for undecodable
 * files, the bundled sounds, and the real device facing a socket without a listener.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "alert_fakes.h"
#include "alerts/alert_sound_output.h"
#include "alerts/windows_alert_sound_player.h"
#include "support/test_support.h"

using qv::AlertSoundOutput;

namespace {

// What the worker wrote, and a gate on its writes: each write takes one
// permit and waits while there is none.
struct SinkLog {
  // Guards the fields below while the worker runs. The tests read samples without it, but only
  // after the sink has logged "closed".
  std::mutex mutex;
  std::condition_variable changed;
  QStringList events;  // "open <rate>x<channels>", "drain", "flush", "closed"
  std::vector<qint16> samples;
  int writes = 0;  // begun, whether or not still waiting
  // Counts down by one per write, so the default is in effect an open gate.
  int permits = INT_MAX;
  // Makes open() return false; the attempt is logged all the same.
  bool refuseOpen = false;

  // Sets the number of permits rather than adding to it, and wakes a write that is already
  // waiting.
  void allow(int n) {
    std::lock_guard lock(mutex);
    permits = n;
    changed.notify_all();
  }
  int writesSoFar() {
    std::lock_guard lock(mutex);
    return writes;
  }
  // Returns a copy, so a test can compare it while the worker goes on appending.
  QStringList eventsSoFar() {
    std::lock_guard lock(mutex);
    return events;
  }
};

// Holds the log by shared pointer because the output owns and destroys the sink; "closed" is
// written by the destructor and so marks the moment the output let go of it.
class RecordingSink final : public qv::PcmSink {
 public:
  explicit RecordingSink(std::shared_ptr<SinkLog> log) : log_(std::move(log)) {}
  ~RecordingSink() override { note("closed"); }
  bool open(int rate, int channels) override {
    // note() locks the same non-recursive mutex, so it has to run before the lock below is taken.
    note(QStringLiteral("open %1x%2").arg(rate).arg(channels));
    std::lock_guard lock(log_->mutex);
    return !log_->refuseOpen;
  }
  bool write(const qint16* samples, qint64 frames) override {
    std::unique_lock lock(log_->mutex);
    // Counted before the wait: with one permit, a count of 2 means the second write has begun and
    // is held here, its samples not yet in the log.
    ++log_->writes;
    log_->changed.wait(lock, [&] { return log_->permits > 0; });
    --log_->permits;
    // A frame holds one sample per channel, so 100 stereo frames are 200 interleaved values.
    log_->samples.insert(log_->samples.end(), samples, samples + frames * channels_);
    return true;
  }
  void drain() override { note("drain"); }
  void flush() override { note("flush"); }

 private:
  void note(const QString& what) {
    std::lock_guard lock(log_->mutex);
    // Takes the channel count from the event text: "open 22050x2" split at the x gives 2, which
    // write() needs to size its copy.
    if (what.startsWith("open")) channels_ = what.section('x', 1).toInt();
    log_->events << what;
  }
  std::shared_ptr<SinkLog> log_;
  int channels_ = 1;
};

// The recording sink in place of the sound server for one test; it waits
// for the worker to finish before the test's files go.
struct SinkScope {
  std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
  SinkScope() {
    auto l = log;
    AlertSoundOutput::setSinkFactory([l] { return std::make_unique<RecordingSink>(l); });
  }
  ~SinkScope() {
    // The gate must open first: a worker held in write() would stay busy and the wait below would
    // run out.
    log->allow(INT_MAX);
    qvtest::waitUntil([] { return !AlertSoundOutput::busy(); });
    AlertSoundOutput::setSinkFactory(nullptr);
  }
  bool finished() {
    // Being idle is not enough, since a sound that never opened a sink also leaves the output
    // idle; "closed" shows that one was opened and released.
    return qvtest::waitUntil([] { return !AlertSoundOutput::busy(); }) && log->eventsSoFar().contains("closed");
  }
};

// A 16-bit PCM WAV file whose sample i of channel c is value(i, c).
QString writeWav(const QString& path, int rate, int channels, int frames, qint16 (*value)(int, int)) {
  // 44 bytes of header, then two bytes per sample. For 8000 mono frames that is 16044 bytes in
  // all, with 16036 in the RIFF size field, which leaves out the first 8 bytes, and 16000 in the
  // data size field.
  QByteArray out(44 + 2 * frames * channels, '\0');
  char* d = out.data();
  memcpy(d, "RIFF", 4);
  qToLittleEndian<quint32>(quint32(out.size() - 8), d + 4);
  memcpy(d + 8, "WAVEfmt ", 8);
  qToLittleEndian<quint32>(16, d + 16);
  qToLittleEndian<quint16>(1, d + 20);
  qToLittleEndian<quint16>(quint16(channels), d + 22);
  qToLittleEndian<quint32>(quint32(rate), d + 24);
  qToLittleEndian<quint32>(quint32(rate * channels * 2), d + 28);
  qToLittleEndian<quint16>(quint16(channels * 2), d + 32);
  qToLittleEndian<quint16>(16, d + 34);
  memcpy(d + 36, "data", 4);
  qToLittleEndian<quint32>(quint32(frames * channels * 2), d + 40);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) qToLittleEndian<qint16>(value(i, c), d + 44 + 2 * (i * channels + c));
  QFile f(path);
  // An empty path stands for a file that could not be opened or was written short.
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) return {};
  return path;
}

// Frame 5 gives 5 on channel 0 and -4 on channel 1, so swapped channels or a start one frame off
// change the result. The remainder keeps values within 16 bits, and channel 0 is never negative,
// which the stop test relies on.
qint16 ramp(int i, int c) { return qint16((i % 20000) * (c ? -1 : 1) + c); }

TEST(AlertSoundOutput, WritesTheFilesSamplesFromThePositionAtItsRateAndChannels) {
  QTemporaryDir dir;
  // firstFrame is rate * fromMs / 1000: 22050 * 100 / 1000 = 2205. The last case starts at frame
  // 8000 of a file with only 800.
  struct Case {
    int rate, channels, frames;
    qint64 fromMs;
    int firstFrame;
  } cases[] = {
      {8000, 1, 8000, 0, 0}, {8000, 1, 8000, 500, 4000}, {22050, 2, 11025, 100, 2205}, {8000, 1, 800, 1000, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 Hz x%2 from %3 ms").arg(c.rate).arg(c.channels).arg(c.fromMs).toStdString());
    SinkScope scope;
    // The three 8000 Hz mono cases share the name ramp80001.wav; each scope has waited for the
    // worker before the next case rewrites the file.
    const QString file = writeWav(dir.filePath(QStringLiteral("ramp%1.wav").arg(c.rate * 10 + c.channels)), c.rate,
                                  c.channels, c.frames, ramp);
    ASSERT_FALSE(file.isEmpty());
    AlertSoundOutput::play(file, c.fromMs);
    if (c.firstFrame >= c.frames) {
      // Past the end: nothing to play, nothing opened.
      ASSERT_TRUE(qvtest::waitUntil([] { return !AlertSoundOutput::busy(); }));
      EXPECT_TRUE(scope.log->eventsSoFar().isEmpty());
      continue;
    }
    ASSERT_TRUE(scope.finished());
    std::vector<qint16> expected;
    for (int i = c.firstFrame; i < c.frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch) expected.push_back(ramp(i, ch));
    EXPECT_EQ(scope.log->samples, expected);
    // A sound that reaches its end is drained, not flushed, so its tail is still heard.
    EXPECT_EQ(scope.log->eventsSoFar(),
              (QStringList{QStringLiteral("open %1x%2").arg(c.rate).arg(c.channels), "drain", "closed"}));
  }
}

TEST(AlertSoundOutput, AStopOrANewPlayDropsTheRestAndTheNewOneStartsFromItsStart) {
  QTemporaryDir dir;
  const QString first = writeWav(dir.filePath("first.wav"), 8000, 1, 8000, ramp);
  // All samples are negative, -1 down to -400, so the point where the second sound begins can be
  // found in the joined log.
  const QString second = writeWav(dir.filePath("second.wav"), 8000, 1, 400, [](int i, int) { return qint16(-1 - i); });
  for (const bool byStop : {true, false}) {
    SCOPED_TRACE(byStop ? "stopped" : "replaced");
    SinkScope scope;
    // Set before play(), or the worker could run through the whole file ungated.
    scope.log->allow(1);
    const quint64 play = AlertSoundOutput::play(first, 0);
    // The first piece written, the second waiting in its write.
    ASSERT_TRUE(qvtest::waitUntil([&] { return scope.log->writesSoFar() == 2; }));
    // A stop of an earlier play changes nothing.
    AlertSoundOutput::stop(play - 1);
    if (byStop)
      AlertSoundOutput::stop(play);
    else
      AlertSoundOutput::play(second, 0);
    // Opened only after the stop or the new play has been asked for, so the waiting write returns
    // to a worker that already has to drop the rest.
    scope.log->allow(INT_MAX);
    ASSERT_TRUE(qvtest::waitUntil([] { return !AlertSoundOutput::busy(); }));
    const QStringList events = scope.log->eventsSoFar();
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.mid(0, 3), (QStringList{"open 8000x1", "flush", "closed"}));
    // The first was cut after the write that was waiting: two of its
    // 20-millisecond pieces, not its whole second.
    const auto firstEnd =
        std::find_if(scope.log->samples.begin(), scope.log->samples.end(), [](qint16 s) { return s < 0; });
    // 8000 / 50 is 160 frames for each 20 ms piece, so 320 samples: the one let through and the
    // one that was waiting.
    EXPECT_EQ(firstEnd - scope.log->samples.begin(), 2 * 8000 / 50);
    if (byStop) {
      EXPECT_EQ(events.size(), 3);
    } else {
      // The replacement gets a sink of its own instead of continuing on the first one.
      EXPECT_EQ(events.mid(3), (QStringList{"open 8000x1", "drain", "closed"}));
      std::vector<qint16> expected;
      for (int i = 0; i < 400; ++i) expected.push_back(qint16(-1 - i));
      EXPECT_EQ(std::vector<qint16>(firstEnd, scope.log->samples.end()), expected);
    }
  }
}

TEST(AlertSoundOutput, WithoutASoundServerNothingIsWrittenAndTheNextSoundTriesAgain) {
  QTemporaryDir dir;
  const QString file = writeWav(dir.filePath("a.wav"), 8000, 1, 800, ramp);
  SinkScope scope;
  scope.log->refuseOpen = true;
  AlertSoundOutput::play(file, 0);
  ASSERT_TRUE(scope.finished());
  AlertSoundOutput::play(file, 0);
  // finished() would be satisfied by the first attempt's "closed", so the second attempt is
  // awaited by the number of events, two for each.
  ASSERT_TRUE(qvtest::waitUntil([&] { return scope.log->eventsSoFar().size() == 4; }));
  EXPECT_EQ(scope.log->eventsSoFar(), (QStringList{"open 8000x1", "closed", "open 8000x1", "closed"}));
  EXPECT_TRUE(scope.log->samples.empty());
}

// The decoder cannot read AAC or M4A; such a file goes to the audio
// plug-in's player, which is created once and stopped with the sound.
TEST(AlertSoundOutput, AFileTheDecoderCannotReadPlaysThroughTheAudioPlugin) {
  QTemporaryDir dir;
  SinkScope scope;
  // The expected calls begin with "create", so no player from an earlier test may be in use.
  AlertSoundOutput::resetForTest();
  alerts::ChannelRecorder audio(AlertSoundOutput::kAudioChannel);
  QStringList files;
  for (const char* name : {"upload.m4a", "other.aac"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    files << f.fileName();
  }
  const quint64 play = AlertSoundOutput::play(files[0], 0);
  // The stop is sent only once the play has reached the channel, which fixes the order compared
  // below.
  ASSERT_TRUE(qvtest::waitUntil([&] { return audio.named("play").size() == 1; }));
  AlertSoundOutput::stop(play);
  AlertSoundOutput::play(files[1], 0);
  ASSERT_TRUE(qvtest::waitUntil([&] { return audio.named("play").size() == 2; }));

  QStringList seen;
  for (const auto& c : audio.calls) seen << c.method + " " + c.args.value("source").toString();
  // Calls without a source leave a trailing space. A single create for two files shows that the
  // player is reused.
  EXPECT_EQ(seen, (QStringList{"create ", "play " + files[0], "stop ", "play " + files[1]}));
  for (const auto& c : audio.calls) {
    if (c.method == "create") continue;
    EXPECT_EQ(c.args.value("player_id").toString(), "p1") << c.method.toStdString();
    if (c.method == "play") EXPECT_EQ(c.args.value("volume").toDouble(), 1.0);
  }
  // The fallback opens no sink at all.
  EXPECT_TRUE(scope.log->eventsSoFar().isEmpty());
}

// Every bundled sound decodes to more than 0.3 s of sound that is not silence.
TEST(AlertSoundOutput, OwnSoundsDecodeToSound) {
  const QString folder = qvtest::sourceDir() + "/app/assets/sounds";
  const QStringList names = QDir(folder).entryList({"*.mp3"});
  // Keeps the loop from passing on an empty folder; the number changes with the set of bundled
  // sounds.
  ASSERT_EQ(names.size(), 11);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    SinkScope scope;
    AlertSoundOutput::play(folder + "/" + name, 0);
    ASSERT_TRUE(scope.finished());
    const QStringList events = scope.log->eventsSoFar();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), "open 44100x1");
    // 44100 * 3 / 10 is 13230 samples, 0.3 s in mono.
    EXPECT_GT(scope.log->samples.size(), 44100 * 3 / 10);
    // Compared by magnitude, so a negative peak counts as well.
    const auto loudest = std::max_element(scope.log->samples.begin(), scope.log->samples.end(),
                                          [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*loudest), 3000);
  }
}

// The real device with the real sound server's client, told of a server
// whose socket nobody listens on: the libraries are opened and bound, the
// connection is refused quietly, and no media framework was loaded.
TEST(AlertSoundOutput, TheRealDeviceReachesTheServersClientWithoutAMediaFramework) {
  QTemporaryDir dir;
  const QByteArray before = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", ("unix:" + dir.filePath("no-server")).toUtf8());
  // Static because the message handler is a plain function pointer and its lambda can capture
  // nothing; locked because messages may come from the worker's thread.
  static std::mutex mutex;
  static QStringList told;
  {
    std::lock_guard lock(mutex);
    told.clear();
  }
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& t) {
    std::lock_guard lock(mutex);
    told << t;
  });
  std::vector<int> results;
  qv::WindowsAudioPlayer::setCommandObserver([&](const QString&, int r) { results.push_back(r); });
  qv::WindowsAudioPlayer::playFile(qvtest::sourceDir() + "/app/assets/sounds/level-up-07.mp3");
  const bool ended = qvtest::waitUntil([] { return !AlertSoundOutput::busy(); });
  qv::WindowsAudioPlayer::stop();
  qv::WindowsAudioPlayer::setCommandObserver(nullptr);
  qInstallMessageHandler(previous);
  // A null value means the variable was not set, which differs from set but empty, so it is
  // removed again rather than set to nothing.
  if (before.isNull())
    qunsetenv("PULSE_SERVER");
  else
    qputenv("PULSE_SERVER", before);
  // Checked only after the handler, the observer and the environment are back in place, since a
  // failed ASSERT leaves the test at once.
  ASSERT_TRUE(ended);
  // The refused connection does not show here: the commands after the first still return 0.
  EXPECT_EQ(results, (std::vector<int>{263, 0, 0, 0, 0}));
  {
    std::lock_guard lock(mutex);
    for (const QString& t : told)
      EXPECT_FALSE(t.contains("lacks") || t.contains("could not be loaded")) << t.toStdString();
  }
  // Lists what is mapped into the whole process, so a library loaded by an earlier test in the
  // same program counts too.
  QFile maps("/proc/self/maps");
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray loaded = maps.readAll();
  EXPECT_TRUE(loaded.contains("libsndfile.so") && loaded.contains("libpulse-simple.so"));
  EXPECT_FALSE(loaded.contains("libgstreamer"));
}

}  // namespace
