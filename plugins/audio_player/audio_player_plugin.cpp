// Audio playback on "quorvane/audio" with events on "quorvane/audio/events".
// Methods: create; play (an absolute file path); playBytes (the bytes of a
// sound, such as a WAV clip); stop; dispose.
#include <QAudioOutput>
#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include "quorvane/engine.h"

// Plays sounds for callers that hold player ids. Each create makes a QMediaPlayer under a fresh
// UUID, and the other methods find it by that id in players_; buffers_ keeps the in-memory sound,
// if there is one, under the same id. A play call answers as soon as the request is handed to the
// player, while the end of the sound and playback errors follow as events that carry the id.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "audio_player/audio_player_plugin.h"

namespace {

const QString kChannel = QStringLiteral("quorvane/audio");
const QString kEvents = QStringLiteral("quorvane/audio/events");

void publish(const QString& id, const QString& event, const QString& message = {}) {
  QVariantMap e{{QStringLiteral("player_id"), id}, {QStringLiteral("event"), event}};
  // The "message" key is left out, not sent empty, when there is nothing to say.
  if (!message.isEmpty()) e.insert(QStringLiteral("message"), message);
  quorvane::Messenger::instance().publishEvent(kEvents, e);
}

class AudioPlayers : public QObject {
 public:
  explicit AudioPlayers(QObject* parent) : QObject(parent) {}

  void handle(const QString& method, const QVariantMap& args, const std::shared_ptr<quorvane::MethodResult>& result) {
    if (method == QLatin1String("create")) {
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // Object parents do the cleanup: the output belongs to the player, and the player to this
      // object.
      auto* player = new QMediaPlayer(this);
      auto* output = new QAudioOutput(player);
      player->setAudioOutput(output);
      // With the player as context, the connection ends when the player does. The id is captured
      // by value because the local is gone by the time the signal comes.
      connect(player, &QMediaPlayer::mediaStatusChanged, player, [id](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) publish(id, QStringLiteral("completed"));
        if (s == QMediaPlayer::InvalidMedia)
          publish(id, QStringLiteral("error"), QStringLiteral("The sound cannot be played"));
      });
      connect(player, &QMediaPlayer::errorOccurred, player,
              [id](QMediaPlayer::Error, const QString& text) { publish(id, QStringLiteral("error"), text); });
      players_.insert(id, player);
      result->success(QVariantMap{{QStringLiteral("player_id"), id}});
      return;
    }
    const QString id = args.value(QStringLiteral("player_id")).toString();
    // The lookup gives null both for an id never issued and for a player already deleted. It
    // precedes the remaining method names, so an unknown method without a valid id is answered
    // with unknown_player, not notImplemented.
    QPointer<QMediaPlayer> player = players_.value(id);
    if (!player) {
      result->error(QStringLiteral("unknown_player"), QStringLiteral("No player with this id"));
      return;
    }
    if (method == QLatin1String("play")) {
      const QString source = args.value(QStringLiteral("source")).toString();
      const QFileInfo file(source);
      // The checks come before the player is touched, so a refused request lets the current sound
      // play on.
      if (source.isEmpty() || !file.isAbsolute() || !file.isFile() || !file.isReadable()) {
        result->error(QStringLiteral("invalid_source"), QStringLiteral("The sound file does not exist"));
        return;
      }
      setVolume(player, args);
      player->stop();
      player->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
      // The buffer of an earlier playBytes may go only now: until setSource the player could still
      // read from it.
      if (QPointer<QBuffer> previous = buffers_.take(id)) previous->deleteLater();
      player->play();
      result->success(true);
    } else if (method == QLatin1String("playBytes")) {
      const QByteArray bytes = args.value(QStringLiteral("bytes")).toByteArray();
      if (bytes.isEmpty()) {
        result->error(QStringLiteral("invalid_source"), QStringLiteral("The sound has no bytes"));
        return;
      }
      setVolume(player, args);
      player->stop();
      // The player reads the sound from a buffer it owns; the one of an
      // earlier sound goes once it is no longer the source.
      auto* buffer = new QBuffer(player);
      buffer->setData(bytes);
      buffer->open(QIODevice::ReadOnly);
      // Fetched before the insert below overwrites the entry.
      QPointer<QBuffer> previous = buffers_.value(id);
      // The URL is not opened; it only hints at the kind of data in the buffer.
      player->setSourceDevice(buffer, QUrl(QStringLiteral("clip.wav")));
      buffers_.insert(id, buffer);
      if (previous) previous->deleteLater();
      player->play();
      result->success(true);
    } else if (method == QLatin1String("stop")) {
      player->stop();
      result->success(true);
    } else if (method == QLatin1String("dispose")) {
      // Forgetting the id first means that later calls with it get unknown_player. The buffer is a
      // child of the player and is deleted with it.
      players_.remove(id);
      buffers_.remove(id);
      player->stop();
      player->deleteLater();
      result->success(true);
    } else {
      result->notImplemented();
    }
  }

 private:
  static void setVolume(QMediaPlayer* player, const QVariantMap& args) {
    bool ok = false;
    // Each play sets the volume anew: a missing or non-numeric value gives 1.0, while 1.7 is cut
    // to 1.0 and -0.5 to 0.0.
    const double volume = args.value(QStringLiteral("volume"), 1.0).toDouble(&ok);
    player->audioOutput()->setVolume(ok ? static_cast<float>(qBound(0.0, volume, 1.0)) : 1.0f);
  }

  QHash<QString, QPointer<QMediaPlayer>> players_;
  QHash<QString, QPointer<QBuffer>> buffers_;
};

}  // namespace

void AudioPlayerPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  // The view is the parent and deletes the object; the handler's QPointer then turns null and
  // calls are refused.
  QPointer<AudioPlayers> plugin = new AudioPlayers(registrar->view());
  registrar->messenger().setMethodHandler(kChannel, [plugin](const QString& method, const QVariant& arguments,
                                                             std::shared_ptr<quorvane::MethodResult> result) {
    if (!plugin) return result->error(QStringLiteral("unavailable"), QStringLiteral("The engine has stopped"));
    plugin->handle(method, arguments.toMap(), result);
  });
}
