#include "alerts/windows_alert_sound_player.h"
#include "alerts/alert_sound_output.h"
#include "alerts/alerts_log.h"

#ifdef Q_OS_WIN
#include "alerts/windows/mci_binding.h"
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

// The bundled clips live in a static library: their resources are
// registered on first use, not by the loader.
static void initSoundResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(sounds);
    return true;
  }();
  (void)done;
}

namespace qv {

namespace {

#ifndef Q_OS_WIN
// Plays the opened sound on the desktop's sound server (alert_sound_output):
// the file is checked here and read as it plays.
class ServerAlertSoundDevice final : public AlertSoundDevice {
 public:
  ~ServerAlertSoundDevice() override { stop(); }
  bool open(const QString& path) override {
    if (!QFileInfo(path).isFile()) return false;
    path_ = path;
    return true;
  }
  void playFrom(qint64 positionMs) override {
    stop();
    play_ = AlertSoundOutput::play(path_, positionMs);
  }
  void stop() override {
    if (play_) AlertSoundOutput::stop(play_);
    play_ = 0;
  }

 private:
  QString path_;
  quint64 play_ = 0;
};
#endif

WindowsAudioPlayer::CommandObserver& observer() {
  static WindowsAudioPlayer::CommandObserver o;
  return o;
}

bool g_bound = false;

// The command text uses Windows separators; the stand-in opens native paths.
QString nativePath(QString path) {
#ifndef Q_OS_WIN
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
  return path;
}

}  // namespace

MultimediaCommands& MultimediaCommands::instance() {
  static MultimediaCommands c;
  return c;
}

void MultimediaCommands::setDeviceFactory(DeviceFactory factory) {
  device_.reset();
  alias_.clear();
  factory_ = std::move(factory);
}

unsigned MultimediaCommands::send(const QString& command) {
  static const QRegularExpression openRe(QStringLiteral("^open \"(.*)\" type (\\S+) alias (\\S+)$"));
  static const QRegularExpression simpleRe(QStringLiteral("^(close|stop|play) (\\S+)( from (\\d+))?$"));
  if (const auto m = openRe.match(command); m.hasMatch()) {
    if (!alias_.isEmpty()) return InvalidDevice;  // the alias is still taken
#ifndef Q_OS_WIN
    auto device = factory_ ? factory_() : std::make_unique<ServerAlertSoundDevice>();
#else
    // Windows sends the commands to the system's interface instead.
    auto device = factory_ ? factory_() : nullptr;
#endif
    if (!device || !device->open(nativePath(m.captured(1)))) return CannotOpen;
    device_ = std::move(device);
    alias_ = m.captured(3);
    return Ok;
  }
  const auto m = simpleRe.match(command);
  if (!m.hasMatch()) return UnrecognisedCommand;
  const QString verb = m.captured(1);
  if (m.captured(2) != alias_ || !device_) return InvalidDevice;
  if (verb == QLatin1String("play")) {
    device_->playFrom(m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong());
  } else if (verb == QLatin1String("stop")) {
    device_->stop();
  } else {
    device_->stop();
    device_.reset();
    alias_.clear();
  }
  return Ok;
}

void WindowsAudioPlayer::init() {
#ifdef Q_OS_WIN
  std::string error;
  g_bound = win32::bindMci(&error);
  if (!error.empty()) qCWarning(qv::lcAlerts).noquote() << "[WindowsAudioPlayer] Init error:" << error.c_str();
#else
  // The interpreter is part of the program, so binding cannot fail here.
  g_bound = true;
#endif
}

int WindowsAudioPlayer::send(const QString& command) {
  init();
  if (!g_bound) return -1;
#ifdef Q_OS_WIN
  const int result = win32::sendMciString(command.toStdU16String());
#else
  const int result = static_cast<int>(MultimediaCommands::instance().send(command));
#endif
  if (observer()) observer()(command, result);
  return result;
}

void WindowsAudioPlayer::setCommandObserver(CommandObserver o) { observer() = std::move(o); }

bool WindowsAudioPlayer::playFile(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('/'), QLatin1Char('\\'));
  const QString alias = QLatin1String(kAlias);
  send(QStringLiteral("close ") + alias);
  const int opened = send(QStringLiteral("open \"") + p + QStringLiteral("\" type mpegvideo alias ") + alias);
  const int played = send(QStringLiteral("play ") + alias + QStringLiteral(" from 0"));
  return opened == 0 && played == 0;
}

QString WindowsAudioPlayer::cacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/sounds");
}

static QString fileNameOf(const QString& name) {
  QString f = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  return f.mid(f.lastIndexOf(QLatin1Char('\\')) + 1);
}

QStringList WindowsAudioPlayer::assetCandidates(const QString& name) {
  const QString file = fileNameOf(name);
  const QString appDir = QCoreApplication::applicationDirPath();
  return {
      nativePath(name),
      QStringLiteral("lib/assets/") + file,
      QDir(appDir).filePath(QStringLiteral("data/assets/sounds/") + file),
      QDir::current().filePath(QStringLiteral("assets/sounds/") + file),
  };
}

bool WindowsAudioPlayer::playAsset(const QString& name) {
  const QString file = fileNameOf(name);
  for (const QString& candidate : assetCandidates(name)) {
    const QFileInfo info(candidate);
    if (!file.isEmpty() && info.isFile()) {
      return playFile(info.absoluteFilePath());
    }
  }
  // Not on disk: take the copy bundled in the library and write it out.
  initSoundResources();
  const QString key = QStringLiteral(":/sounds/") + file;
  QFile bundled(key);
  if (file.isEmpty() || !bundled.open(QIODevice::ReadOnly)) {
    qCWarning(qv::lcAlerts).noquote() << "[WindowsAudioPlayer] playAsset error: no asset" << name;
    return false;
  }
  const QByteArray bytes = bundled.readAll();
  if (!QDir().mkpath(cacheFolder())) {
    qCWarning(qv::lcAlerts).noquote() << "[WindowsAudioPlayer] playAsset error: cannot create" << cacheFolder();
    return false;
  }
  const QString target = cacheFolder() + QStringLiteral("/quorvane_") + file;
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    qCWarning(qv::lcAlerts).noquote() << "[WindowsAudioPlayer] playAsset error: cannot write" << target;
    return false;
  }
  return playFile(target);
}

void WindowsAudioPlayer::stop() {
  const QString alias = QLatin1String(kAlias);
  // A stop with nothing open returns an error code; the close still follows,
  // as the command interface's codes are not errors that end the step.
  send(QStringLiteral("stop ") + alias);
  send(QStringLiteral("close ") + alias);
}

}  // namespace qv
