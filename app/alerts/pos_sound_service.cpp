/*
 * Synthesises three short sounds as WAV data and plays them through the audio channel, each with
 * its own pool of players and a haptic signal. initialize() reads the preference, builds the
 * clips, writes them to the cache folder and then creates the players one after another. play()
 * does the common work of the three public play calls: it limits the rate, sends the haptic and
 * picks the next player. All of them share the one SoundState, which has no lock, so they belong
 * on one thread.
 */
#include "alerts/pos_sound_service.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <limits>

#include "quorvane/channel.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "alerts/alerts_log.h"

namespace qv {

namespace {

constexpr int kRate = 44100;

// One sound with its fixed settings and what initialize() prepares. clip stays in memory as the
// fallback when file is empty; players may hold fewer than poolSize ids if some could not be
// created.
struct Sound {
  const char* operation;
  const char* fileName;
  const char* haptic;
  int poolSize;
  double volume;
  QByteArray clip;
  QString file;
  QStringList players;
  int counter = 0;
  // Long ago, so the first play of each sound passes its interval test.
  qint64 last = std::numeric_limits<qint64>::min() / 2;
};

struct SoundState {
  bool enabled = false;
  bool initialized = false;
  Sound cart{"playAddToCartSound", "pos_cart_pop.wav", "light", 3, 1.0, {}, {}, {}};
  Sound scan{"playScanBeep", "pos_scan_beep.wav", "medium", 2, 1.0, {}, {}, {}};
  Sound tap{"playTapSound", "pos_tap_click.wav", "selection", 2, 0.9, {}, {}, {}};
  PosSoundService::PrefRead read;
  PosSoundService::PrefWrite write;
  std::function<void(const QString&)> haptic;
  // Bumped by resetForTest so a preparation still running is abandoned.
  int generation = 0;
};

SoundState& soundState() {
  static SoundState s;
  return s;
}

// The store set by setPreferenceStore() takes the place of QSettings; reading and writing fall
// back separately.
QVariant readPref(const QString& key) {
  if (soundState().read) return soundState().read(key);
  return QSettings().value(key);
}

void writePref(const QString& key, const QVariant& value) {
  if (soundState().write) {
    soundState().write(key, value);
    return;
  }
  QSettings().setValue(key, value);
}

qint16 toSample(double v) {
  double s = v * 32767.0;
  if (std::isnan(s)) s = 32767.0;
  s = std::clamp(s, -32768.0, 32767.0);
  return static_cast<qint16>(std::trunc(s));
}

// Builds a mono 16-bit PCM file: a 44-byte header, then n samples of two bytes, little-endian. For
// n = 3528 the data is 7056 bytes, the size in the RIFF header 7092 and the whole array 7100.
// value(i) gives sample i, nominally from -1 to 1.
template <typename F>
QByteArray makeWav(int n, F value) {
  QByteArray out(44 + 2 * n, '\0');
  char* d = out.data();
  auto put32 = [&](int off, quint32 v) { qToLittleEndian<quint32>(v, d + off); };
  auto put16 = [&](int off, quint16 v) { qToLittleEndian<quint16>(v, d + off); };
  memcpy(d, "RIFF", 4);
  put32(4, 36 + 2 * n);
  memcpy(d + 8, "WAVE", 4);
  memcpy(d + 12, "fmt ", 4);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, kRate);
  put32(28, kRate * 2);
  put16(32, 2);
  put16(34, 16);
  memcpy(d + 36, "data", 4);
  put32(40, 2 * n);
  for (int i = 0; i < n; ++i) qToLittleEndian<qint16>(toSample(value(i)), d + 44 + 2 * i);
  return out;
}

void haptic(const Sound& s) {
  if (soundState().haptic) soundState().haptic(QString::fromLatin1(s.haptic));
}

// Gives an empty id when the call fails; initialize() leaves such ids out of the pool.
QCoro::Task<QString> createPlayer() {
  const auto reply = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(PosSoundService::kAudioChannel), QStringLiteral("create"));
  if (!reply.ok()) {
    qCWarning(qv::lcAlerts).noquote() << "PosSoundService.initialize failed:" << quorvane::describe(reply);
    co_return QString();
  }
  co_return read::text(read::map(reply.value).value(QStringLiteral("player_id")));
}

void play(Sound& s) {
  SoundState& state = soundState();
  if (!state.enabled) return;
  const qint64 now = nowMs();
  // A cart sound is dropped within 700 ms of a scan beep or 60 ms of the last cart sound. A scan
  // beep needs 600 ms since the last one, a tap 35 ms. A call at exactly the limit plays.
  if (&s == &state.cart) {
    if (now - state.scan.last < 700 || now - s.last < 60) return;
  } else if (now - s.last < (&s == &state.scan ? 600 : 35)) {
    return;
  }
  // Set before it is known whether a player is ready, so the haptic keeps to the same intervals
  // and is felt even when no audio follows.
  s.last = now;
  haptic(s);
  if (!state.initialized || s.clip.isEmpty()) PosSoundService::initialize();
  if (s.players.isEmpty()) return;  // preparation still running
  // Takes the players in turn, so that a new sound need not cut off the one before: with three
  // players the order is 0, 1, 2, 0.
  const QString player = s.players.at(s.counter % s.players.size());
  ++s.counter;
  // The cached file when it was written, else the clip from memory.
  QVariantMap args{{QStringLiteral("player_id"), player}, {QStringLiteral("volume"), s.volume}};
  QString method;
  if (!s.file.isEmpty()) {
    method = QStringLiteral("play");
    args.insert(QStringLiteral("source"), s.file);
  } else if (!s.clip.isEmpty()) {
    method = QStringLiteral("playBytes");
    args.insert(QStringLiteral("bytes"), s.clip);
  } else {
    return;
  }
  const QString op = QString::fromLatin1(s.operation);
  quorvane::Messenger::instance().invokeMethod(
      QString::fromLatin1(PosSoundService::kAudioChannel), method, args, [op](quorvane::MethodReply r) {
        if (!r.ok()) qCWarning(qv::lcAlerts).noquote() << "PosSoundService." + op + " error:" << quorvane::describe(r);
      });
}

// QSaveFile replaces the target only on commit(), so a failed write leaves an earlier file whole.
bool writeClip(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

}  // namespace

QByteArray PosSoundService::generateTapSound() {
  const int n = static_cast<int>(std::lround(0.035 * kRate));
  return makeWav(n, [n](int i) {
    const double t = double(i) / kRate;
    const double p = double(i) / n;
    double e = p < 0.1 ? p / 0.1 : 1.0;
    if (p > 0.6) e = (1.0 - p) / 0.4;
    return 0.9 * e * std::sin(2 * M_PI * 1400.0 * (1.0 - 0.5 * p) * t);
  });
}

// A steady 2400 Hz tone of 80 ms. The ramps over the first 8 % and last 25 % avoid a click at
// either end; at p = 0.04 and p = 0.875 the level is half.
QByteArray PosSoundService::generateScanBeepSound() {
  const int n = static_cast<int>(std::lround(0.08 * kRate));
  return makeWav(n, [n](int i) {
    const double t = double(i) / kRate;
    const double p = double(i) / n;
    double e = p < 0.08 ? p / 0.08 : 1.0;
    if (p > 0.75) e = (1.0 - p) / 0.25;
    return 0.95 * e * std::sin(2 * M_PI * 2400.0 * t);
  });
}

// Two notes that overlap from 20 to 35 ms: a short one at 1174 Hz, then a higher one with an
// overtone. The second counts its time s from its own start, so its sines begin at zero without a
// jump. It has decayed to about 5 % by 120 ms. Sums above 1 are cut in toSample().
QByteArray PosSoundService::generateAddToCartSound() {
  const int n = static_cast<int>(std::lround(0.12 * kRate));
  return makeWav(n, [](int i) {
    const double t = double(i) / kRate;
    const double m = 1000.0 * t;
    double v = 0.0;
    if (m < 35) v = 0.7 * std::sin(M_PI * m / 35.0) * std::sin(2 * M_PI * 1174.0 * t);
    if (m >= 20) {
      const double s = (m - 20.0) / 1000.0;
      v += 0.95 * std::exp(-30.0 * s) * (std::sin(2 * M_PI * 2093.0 * s) + 0.3 * std::sin(2 * M_PI * 3135.0 * s));
    }
    return v;
  });
}

QCoro::Task<> PosSoundService::initialize() {
  SoundState& state = soundState();
  // Accepts a true value as well as the text "true", as a settings store may hand a boolean back
  // as text.
  state.enabled = read::isTrue(readPref(QString::fromLatin1(kPreferenceKey))) ||
                  read::text(readPref(QString::fromLatin1(kPreferenceKey))) == QLatin1String("true");
  if (!state.enabled || state.initialized) co_return;
  // Set before the first co_await, so a second call during preparation returns and does not create
  // another set of players.
  state.initialized = true;
  const int generation = state.generation;

  state.cart.clip = generateAddToCartSound();
  state.scan.clip = generateScanBeepSound();
  state.tap.clip = generateTapSound();

  // The clips go to the per-user cache folder, rewritten at each run.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/sounds");
  QDir().mkpath(folder);
  for (Sound* s : {&state.cart, &state.scan, &state.tap}) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(s->fileName);
    if (!writeClip(path, s->clip)) {
      qCWarning(qv::lcAlerts).noquote() << "PosSoundService file cache error: cannot write" << path;
      // After one failed write the remaining clips are not tried; sounds without a file are played
      // from memory.
      break;
    }
    s->file = path;
  }

  for (Sound* s : {&state.cart, &state.scan, &state.tap}) {
    QStringList ids;
    for (int i = 0; i < s->poolSize; ++i) {
      const QString id = co_await createPlayer();
      // resetForTest() may have replaced the state during the wait; the ids gathered so far must
      // not go into the new one.
      if (generation != soundState().generation) co_return;
      if (!id.isEmpty()) ids << id;
    }
    // The pool is handed over whole, so a sound has no audio until its own players are done. If
    // none could be created it stays without audio, as initialize() does not run through again.
    s->players = ids;
  }
}

// Switching off keeps the clips and players, so switching on again needs no new preparation. The
// preparation is not awaited.
void PosSoundService::setEnabled(bool enabled) {
  soundState().enabled = enabled;
  writePref(QString::fromLatin1(kPreferenceKey), enabled);
  if (enabled && !soundState().initialized) initialize();
}

bool PosSoundService::isEnabled() { return soundState().enabled; }
bool PosSoundService::isInitialized() { return soundState().initialized; }
void PosSoundService::playTapSound() { play(soundState().tap); }
void PosSoundService::playScanBeep() { play(soundState().scan); }
void PosSoundService::playAddToCartSound() { play(soundState().cart); }

void PosSoundService::setPreferenceStore(PrefRead r, PrefWrite w) {
  soundState().read = std::move(r);
  soundState().write = std::move(w);
}
void PosSoundService::setHapticSink(std::function<void(const QString&)> sink) { soundState().haptic = std::move(sink); }

QString PosSoundService::cartFile() { return soundState().cart.file; }
QString PosSoundService::scanFile() { return soundState().scan.file; }
QString PosSoundService::tapFile() { return soundState().tap.file; }
QStringList PosSoundService::cartPlayers() { return soundState().cart.players; }
QStringList PosSoundService::scanPlayers() { return soundState().scan.players; }
QStringList PosSoundService::tapPlayers() { return soundState().tap.players; }

// Also drops the preference store and haptic sink. The raised generation is carried over because a
// fresh state starts at 0, which a preparation begun at 0 would take for its own.
void PosSoundService::resetForTest() {
  SoundState& s = soundState();
  const int gen = s.generation + 1;
  s = SoundState{};
  s.generation = gen;
}

}  // namespace qv
