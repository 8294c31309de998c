// The order-alert sound player: one sound at a time under one device alias,
// driven by multimedia command strings. In a Windows build the strings go to
// the system's multimedia command interface (winmm.dll, bound in
// windows/mci_binding); in every other build, this machine's included, our
// own small interpreter of the same strings (MultimediaCommands) plays them
// on the desktop's sound server (alert_sound_output). The program is built and tested here on Linux only: the
// Windows binding is compiled against the Windows headers by the host tests'
// mingw-w64 check, and never runs here.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv {

// What the command interpreter drives: one opened sound.
class AlertSoundDevice {
 public:
  virtual ~AlertSoundDevice() = default;
  // Loads the file; false when it cannot be opened.
  virtual bool open(const QString& path) = 0;
  // Plays from the given position in milliseconds.
  virtual void playFrom(qint64 positionMs) = 0;
  virtual void stop() = 0;
};

// Our stand-in for the multimedia command-string interface: understands the
// four commands the player sends, on one alias at a time. Results follow the
// command interface's convention: 0 is success, anything else an error code.
class MultimediaCommands {
 public:
  enum Result : unsigned { Ok = 0, InvalidDevice = 263, UnrecognisedCommand = 261, CannotOpen = 275 };
  using DeviceFactory = std::function<std::unique_ptr<AlertSoundDevice>()>;

  static MultimediaCommands& instance();
  unsigned send(const QString& command);

  // Replaces what plays the sounds (tests); nullptr restores the sound server.
  void setDeviceFactory(DeviceFactory factory);
  // The alias that is open, or empty.
  QString openAlias() const { return alias_; }

 private:
  MultimediaCommands() = default;
  DeviceFactory factory_;
  std::unique_ptr<AlertSoundDevice> device_;
  QString alias_;
};

class WindowsAudioPlayer {
 public:
  static constexpr const char* kAlias = "pos_alert";

  // Plays a sound file from its start; returns once the play command is
  // sent: true when the file was opened and the play command taken.
  static bool playFile(const QString& path);
  // Plays one of the application's own sounds, found by name; false when it
  // is not found or cannot be played.
  static bool playAsset(const QString& name);
  // Stops and releases the current sound.
  static void stop();

  // The result of the command, or -1 when no command interface is bound.
  static int send(const QString& command);

  // Folders searched for assets, in order, after the name itself; exposed so
  // tests can see the search.
  static QStringList assetCandidates(const QString& name);
  // Where copies of bundled sounds are written (the per-user cache folder).
  static QString cacheFolder();
  // Sees every command sent with its result (tests, diagnostics).
  using CommandObserver = std::function<void(const QString& command, int result)>;
  static void setCommandObserver(CommandObserver observer);

 private:
  static void init();
};

}  // namespace qv
