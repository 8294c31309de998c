/*
 * Plays one alert sound at a time on a worker thread and falls back to the audio plug-in for files
 * that cannot be decoded. Each play gets a number from one atomic counter, and a newer play or a
 * stop raises that counter; the worker compares it between chunks, which is how a sound is cut
 * short without killing the thread. The worker decodes a chunk, writes it to a sink and repeats
 * until the file or the play ends. Undecodable files are posted to the application's thread, where
 * the plug-in player's state lives without a lock. The system libraries are bound at run time
 * through tables of function pointers.
 */
#include "alerts/alert_sound_output.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>
#include <thread>
#include <vector>

#include "alerts/alerts_log.h"
#include "core/value_reader.h"
#include "quorvane/channel.h"

namespace qv {

namespace {

// Binds the named calls of a system library opened at first use; false
// (logged) when the library or a call is missing.
template <typename Bind>
bool openLibrary(const char* file, const char* what, Bind bind) {
  // The handle is not closed, so the bound pointers stay valid for the run. RTLD_NOW makes an
  // unresolved symbol fail here and not in the middle of a sound.
  void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    qCWarning(qv::lcAlerts).noquote() << "[AlertSound]" << what << "could not be loaded:" << dlerror();
    return false;
  }
  bool all = true;
  bind([&](auto& fn, const char* name) {
    // The cast takes its type from the field passed in, so the compiler cannot check that field
    // and name belong together; keep each pair matched by hand.
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (!fn) {
      qCWarning(qv::lcAlerts).noquote() << "[AlertSound]" << what << "lacks" << name;
      // The binding goes on after a missing name, so the log lists each one that is lacking.
      all = false;
    }
  });
  return all;
}

// decltype takes the signatures from the library's header without creating a link-time dependency
// on it.
struct DecoderCalls {
  decltype(&::sf_open) open = nullptr;
  decltype(&::sf_command) command = nullptr;
  decltype(&::sf_seek) seek = nullptr;
  decltype(&::sf_readf_short) read = nullptr;
  decltype(&::sf_close) close = nullptr;
  bool loaded = false;
};

const DecoderCalls* decoder() {
  static DecoderCalls calls;
  static std::once_flag once;
  // The first attempt decides for the whole run: a library that failed to load is not tried again,
  // and callers keep getting null.
  std::call_once(once, [] {
    calls.loaded = openLibrary("libsndfile.so.1", "the sound decoder", [](auto bind) {
      bind(calls.open, "sf_open");
      bind(calls.command, "sf_command");
      bind(calls.seek, "sf_seek");
      bind(calls.read, "sf_readf_short");
      bind(calls.close, "sf_close");
    });
  });
  return calls.loaded ? &calls : nullptr;
}

struct ServerCalls {
  decltype(&::pa_simple_new) connect = nullptr;
  decltype(&::pa_simple_write) write = nullptr;
  decltype(&::pa_simple_drain) drain = nullptr;
  decltype(&::pa_simple_flush) flush = nullptr;
  decltype(&::pa_simple_free) free = nullptr;
  decltype(&::pa_strerror) error = nullptr;
  bool loaded = false;
};

const ServerCalls* server() {
  static ServerCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    calls.loaded = openLibrary("libpulse-simple.so.0", "the sound server's client", [](auto bind) {
      bind(calls.connect, "pa_simple_new");
      bind(calls.write, "pa_simple_write");
      bind(calls.drain, "pa_simple_drain");
      bind(calls.flush, "pa_simple_flush");
      bind(calls.free, "pa_simple_free");
      bind(calls.error, "pa_strerror");  // of the client library it brings
    });
  });
  return calls.loaded ? &calls : nullptr;
}

// Whether a sound server could answer: the address the environment names,
// or the socket a running server leaves in the user's runtime folder or the
// system's. Without one the client library (and the dozen it brings) is not
// loaded at all.
bool serverInSight() {
  // A named address is not checked here; whether anything answers there shows only when the stream
  // is opened.
  if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
  QStringList sockets{QStringLiteral("/run/pulse/native"), QStringLiteral("/var/run/pulse/native")};
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) sockets.prepend(runtime + QStringLiteral("/pulse/native"));
  for (const QString& socket : sockets)
    if (QFileInfo::exists(socket)) return true;
  return false;
}

// One playback stream on the desktop's sound server.
class ServerSink final : public PcmSink {
 public:
  ~ServerSink() override {
    if (stream_) calls_->free(stream_);
  }
  bool open(int rate, int channels) override {
    calls_ = server();
    // Checked before the count is narrowed to 8 bits, where 257 channels would turn into 1.
    if (!calls_ || channels > int(PA_CHANNELS_MAX)) return false;
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = quint32(rate);
    spec.channels = quint8(channels);
    // Two bytes a sample, so a stereo frame takes 4 bytes; write uses this to turn frames into
    // bytes.
    frameBytes_ = 2 * channels;
    // A short buffer, so each write waits for the sound to be heard and a
    // stop drops little; the server picks the rest.
    pa_buffer_attr attr;
    attr.maxlength = quint32(-1);
    // At 44100 Hz stereo this is 44100 * 100 / 1000 = 4410 frames, times 4 = 17640 bytes. Dividing
    // before the multiplication by the frame size keeps it a whole number of frames.
    attr.tlength = quint32(qint64(rate) * AlertSoundOutput::kServerBufferMs / 1000 * frameBytes_);
    attr.prebuf = quint32(-1);
    attr.minreq = quint32(-1);
    attr.fragsize = quint32(-1);
    int error = 0;
    stream_ = calls_->connect(nullptr, "POS Quorvane", PA_STREAM_PLAYBACK, nullptr, "order alert", &spec, nullptr,
                              &attr, &error);
    if (!stream_) {
      // Shared by all sinks, so repeated alerts without a server log this once.
      static std::atomic<bool> told{false};
      if (!told.exchange(true))
        qCWarning(qv::lcAlerts).noquote() << "[AlertSound] no sound server:" << calls_->error(error);
    }
    return stream_ != nullptr;
  }
  bool write(const qint16* samples, qint64 frames) override {
    int error = 0;
    return calls_->write(stream_, samples, size_t(frames * frameBytes_), &error) == 0;
  }
  void drain() override {
    int error = 0;
    calls_->drain(stream_, &error);
  }
  void flush() override {
    int error = 0;
    calls_->flush(stream_, &error);
  }

 private:
  const ServerCalls* calls_ = nullptr;
  pa_simple* stream_ = nullptr;
  int frameBytes_ = 2;
};

void playThroughPlugin(quint64 play, const QString& path);

struct Job {
  quint64 play = 0;
  QString path;
  qint64 fromMs = 0;
};

// The one thread that writes sounds, started at the first and kept for the
// run; a new play or a stop is seen between two writes.
class Worker {
 public:
  static Worker& instance() {
    static Worker w;
    return w;
  }
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      // Makes a running write leave its loop at the next chunk, so the join does not wait for the
      // whole sound.
      ++current_;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  quint64 play(const QString& path, qint64 fromMs) {
    std::lock_guard lock(mutex_);
    const quint64 play = ++current_;
    // Replaces a job the worker has not picked up yet, so only the newest play waits and there is
    // no queue.
    pending_ = Job{play, path, fromMs};
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
    return play;
  }
  void stop(quint64 play) {
    std::lock_guard lock(mutex_);
    // A late stop must not end a newer sound. If play 5 is stopped the counter becomes 6 and the
    // next play is 7; another stop of 5 then does nothing.
    if (current_ != play) return;
    ++current_;
    pending_.reset();
  }
  // Reads the atomic without the lock, so the worker can ask before each chunk.
  bool current(quint64 play) const { return current_ == play; }
  bool busy() {
    std::lock_guard lock(mutex_);
    // A job not yet picked up counts as busy too, so there is no gap between play and the first
    // write.
    return pending_ || writing_;
  }
  void setSinkFactory(AlertSoundOutput::SinkFactory factory) {
    std::lock_guard lock(mutex_);
    factory_ = std::move(factory);
  }

 private:
  void run() {
    for (;;) {
      Job job;
      AlertSoundOutput::SinkFactory factory;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || pending_; });
        if (quit_) return;
        job = std::move(*pending_);
        pending_.reset();
        // Copied under the lock, so a factory set during a sound takes effect with the next job.
        factory = factory_;
        // Set in the same locked section that empties pending_, otherwise busy could briefly
        // report false between the two.
        writing_ = true;
      }
      // Runs without the lock, so play and stop do not block while a sound is being written.
      write(job, factory);
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
  }

  void write(const Job& job, const AlertSoundOutput::SinkFactory& factory) {
    // With a factory set the search for a server is skipped, so a replacement sink works on a
    // machine without one.
    if (!factory && !serverInSight()) {
      static std::atomic<bool> told{false};
      if (!told.exchange(true)) qCInfo(qv::lcAlerts).noquote() << "[AlertSound] no sound server: alerts play silently";
      return;
    }
    const DecoderCalls* d = decoder();
    SF_INFO info{};
    SNDFILE* file = d ? d->open(QFile::encodeName(job.path).constData(), SFM_READ, &info) : nullptr;
    // A decoder library that could not be loaded ends up here as well, so its files also go to the
    // plug-in.
    if (!file) {
      handOver(job);
      return;
    }
    const auto closing = qScopeGuard([&] { d->close(file); });
    if (info.samplerate <= 0 || info.channels <= 0) return;
    // Float files read at full scale, not clipped to ±1 of 32767.
    d->command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    // The position becomes frames: 1500 ms at 44100 Hz is frame 66150. A failed seek, for instance
    // past the end, plays nothing.
    if (job.fromMs > 0 && d->seek(file, sf_count_t(job.fromMs * info.samplerate / 1000), SEEK_SET) < 0) return;
    std::unique_ptr<PcmSink> sink = factory ? factory() : std::make_unique<ServerSink>();
    if (!sink || !sink->open(info.samplerate, info.channels)) return;
    // About 20 ms of sound: 882 frames at 44100 Hz, or 1764 samples in stereo. This sets how often
    // a stop is noticed; the floor of 64 frames matters only below 3200 Hz.
    const sf_count_t chunk = std::max(64, info.samplerate / 50);
    std::vector<qint16> samples(size_t(chunk * info.channels));
    bool ended = true;
    for (;;) {
      if (!current(job.play)) {
        ended = false;
        break;
      }
      const sf_count_t frames = d->read(file, samples.data(), chunk);
      if (frames <= 0) break;
      // The sink has failed, so neither drain nor flush is tried; its destructor frees the stream.
      if (!sink->write(samples.data(), frames)) return;
    }
    // A sound that reached its end waits until its buffered tail is heard, while an interrupted
    // one drops the tail so that it falls silent at once.
    if (ended)
      sink->drain();
    else
      sink->flush();
  }

  // What the decoder cannot read goes to the plug-in's player, on the
  // application's thread.
  static void handOver(const Job& job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Path and number are copied because the job is gone by the time the queued call runs.
    QMetaObject::invokeMethod(
        app, [play = job.play, path = job.path] { playThroughPlugin(play, path); }, Qt::QueuedConnection);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::optional<Job> pending_;
  std::atomic<quint64> current_{0};
  bool writing_ = false;
  bool quit_ = false;
  AlertSoundOutput::SinkFactory factory_;
};

// The audio plug-in's player for files the decoder cannot read: created at
// the first such file and kept. Used on the application's thread only.
struct PluginPlayer {
  QString id;
  bool creating = false;
  // Only the newest play is remembered while the player is being created.
  quint64 waitingPlay = 0;
  QString waitingPath;
  // 0 means none, since play numbers start at 1.
  quint64 playing = 0;
};

PluginPlayer& pluginPlayer() {
  static PluginPlayer p;
  return p;
}

void playThroughPlugin(quint64 play, const QString& path) {
  // The call was queued, or waited for the player, so the play may have been stopped or replaced
  // since.
  if (!Worker::instance().current(play)) return;
  PluginPlayer& p = pluginPlayer();
  auto& messenger = quorvane::Messenger::instance();
  const QString channel = QString::fromLatin1(AlertSoundOutput::kAudioChannel);
  if (p.id.isEmpty()) {
    p.waitingPlay = play;
    p.waitingPath = path;
    // The creation under way will pick up the values just stored. If play 4 asked for the player
    // and play 5 arrives before the reply, the reply starts 5.
    if (p.creating) return;
    p.creating = true;
    messenger.invokeMethod(channel, QStringLiteral("create"), QVariant(), [](quorvane::MethodReply r) {
      PluginPlayer& p = pluginPlayer();
      // Cleared on failure too, so the next such file asks for a player again.
      p.creating = false;
      if (r.ok()) p.id = read::text(read::map(r.value).value(QStringLiteral("player_id")));
      if (p.id.isEmpty()) {
        qCWarning(qv::lcAlerts).noquote() << "[AlertSound] the audio plug-in has no player:" << quorvane::describe(r);
        return;
      }
      // Comes back with the id now set, and checks again that the waiting play is still wanted.
      playThroughPlugin(p.waitingPlay, p.waitingPath);
    });
    return;
  }
  p.playing = play;
  messenger.invokeMethod(
      channel, QStringLiteral("play"),
      QVariantMap{
          {QStringLiteral("player_id"), p.id}, {QStringLiteral("source"), path}, {QStringLiteral("volume"), 1.0}},
      [path](quorvane::MethodReply r) {
        if (!r.ok())
          qCWarning(qv::lcAlerts).noquote()
              << "[AlertSound] the audio plug-in did not play" << path << quorvane::describe(r);
      });
}

}  // namespace

quint64 AlertSoundOutput::play(const QString& path, qint64 fromMs) { return Worker::instance().play(path, fromMs); }

// Call this on the application's thread, because it touches the plug-in player's state. The worker
// is told first, which also makes a hand-over still in the queue give up.
void AlertSoundOutput::stop(quint64 play) {
  Worker::instance().stop(play);
  PluginPlayer& p = pluginPlayer();
  // The plug-in is left alone unless this very play was given to it.
  if (p.playing != play || p.id.isEmpty()) return;
  p.playing = 0;
  quorvane::Messenger::instance().invokeMethod(QString::fromLatin1(kAudioChannel), QStringLiteral("stop"),
                                               QVariantMap{{QStringLiteral("player_id"), p.id}},
                                               [](quorvane::MethodReply) {});
}

bool AlertSoundOutput::busy() { return Worker::instance().busy(); }

void AlertSoundOutput::setSinkFactory(SinkFactory factory) { Worker::instance().setSinkFactory(std::move(factory)); }

// The worker, its play numbers and the sink factory stay as they are; the next undecodable file
// creates a new player.
void AlertSoundOutput::resetForTest() { pluginPlayer() = PluginPlayer{}; }

}  // namespace qv
