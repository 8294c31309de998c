// Short feedback sounds for the POS screens: a click on a tap, a beep on a
// barcode scan and a pop when a line goes into the cart. The clips are
// synthesised here, cached as WAV files and played through the audio
// plug-in from small player pools, so quick repeats overlap.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

class PosSoundService {
 public:
  static constexpr const char* kPreferenceKey = "pos_sound_feedback_enabled";
  static constexpr const char* kAudioChannel = "quorvane/audio";

  // Reads the switch and, when on, prepares clips, files and players once.
  static QCoro::Task<> initialize();
  // Sets the switch, stores it, and prepares everything on first switch-on.
  static void setEnabled(bool enabled);
  static bool isEnabled();
  static bool isInitialized();

  static void playTapSound();
  static void playScanBeep();
  static void playAddToCartSound();

  static QByteArray generateTapSound();
  static QByteArray generateScanBeepSound();
  static QByteArray generateAddToCartSound();

  // Where the preference lives. Until the shared preference store is wired
  // in, the service reads and writes through these functions.
  using PrefRead = std::function<QVariant(const QString& key)>;
  using PrefWrite = std::function<void(const QString& key, const QVariant& value)>;
  static void setPreferenceStore(PrefRead read, PrefWrite write);
  // Haptic requests ("selection", "medium", "light"); nothing on a desktop.
  static void setHapticSink(std::function<void(const QString& kind)> sink);

  // The cached files (empty until written) and the player ids of each pool.
  static QString cartFile();
  static QString scanFile();
  static QString tapFile();
  static QStringList cartPlayers();
  static QStringList scanPlayers();
  static QStringList tapPlayers();

  // Back to the state of a fresh run (tests).
  static void resetForTest();
};

}  // namespace qv
