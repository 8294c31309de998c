// The order-alert sound on the desktop's sound server without a media
// framework. A worker thread decodes the file as it plays (libsndfile: MP3,
// WAV, Ogg, FLAC) and writes the 16-bit samples through the server's simple
// client interface (libpulse-simple). Both libraries are opened at the first
// sound, so a run that plays no alert never loads them, and nothing of a
// sound is kept once it has played. A file the decoder cannot read (AAC,
// M4A) goes to the audio plug-in's player instead. Without a server in sight
// (no socket, no address named) nothing is loaded; without the libraries or
// an answering server nothing plays. Either is logged once.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace qv {

// Where the samples of a sound go: the sound server, or a recorder in tests.
// Used from the worker thread only.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  // Interleaved signed 16-bit samples at the rate; false when there is
  // nothing to play on.
  virtual bool open(int rate, int channels) = 0;
  // Blocks while the server's buffer is full; false when the server is gone.
  virtual bool write(const qint16* samples, qint64 frames) = 0;
  // Waits until what was written has been heard.
  virtual void drain() = 0;
  // Drops what was written and not yet heard.
  virtual void flush() = 0;
};

class AlertSoundOutput {
 public:
  static constexpr const char* kAudioChannel = "quorvane/audio";
  // How much the server holds ahead of what is heard: a stop is heard within
  // about this long.
  static constexpr int kServerBufferMs = 100;

  // Starts the file from the position, ending the sound before; the play's
  // number, for stop.
  static quint64 play(const QString& path, qint64 fromMs);
  // Ends that play if it is still the one sounding.
  static void stop(quint64 play);
  // True while the worker still writes a sound.
  static bool busy();

  // Replaces the sound server (tests); nullptr restores it.
  using SinkFactory = std::function<std::unique_ptr<PcmSink>()>;
  static void setSinkFactory(SinkFactory factory);
  // Forgets the audio plug-in's player (tests).
  static void resetForTest();
};

}  // namespace qv
