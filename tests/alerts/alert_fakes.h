// Seams shared by the alert tests: a sound device that records what the
// command interpreter asks of it, and recorders on the audio and speech
// channels.
#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "quorvane/channel.h"
#include "services/windows_alert_sound_player.h"
#include "utils/clock.h"

namespace alerts {

struct DeviceLog {
  struct Entry {
    int device;     // which device (creation order)
    QString what;   // "open <path>", "play <pos>", "stop", "destroyed"
  };
  std::vector<Entry> entries;
  int created = 0;
  QStringList of(const QString& prefix) const {
    QStringList out;
    for (const auto& e : entries)
      if (e.what.startsWith(prefix)) out << QString::number(e.device) + ":" + e.what;
    return out;
  }
};

class RecordingDevice final : public qv::AlertSoundDevice {
 public:
  RecordingDevice(std::shared_ptr<DeviceLog> log) : log_(std::move(log)), id_(++log_->created) {}
  ~RecordingDevice() override { log_->entries.push_back({id_, "destroyed"}); }
  bool open(const QString& path) override {
    log_->entries.push_back({id_, "open " + path});
    return true;
  }
  void playFrom(qint64 pos) override { log_->entries.push_back({id_, "play " + QString::number(pos)}); }
  void stop() override { log_->entries.push_back({id_, "stop"}); }

 private:
  std::shared_ptr<DeviceLog> log_;
  int id_;
};

// Installs the recording device and a command observer for one test.
struct PlayerScope {
  std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
  QStringList commands;
  std::vector<int> results;
  PlayerScope() {
    auto l = log;
    qv::MultimediaCommands::instance().setDeviceFactory([l] { return std::make_unique<RecordingDevice>(l); });
    qv::WindowsAudioPlayer::setCommandObserver([this](const QString& c, int r) {
      commands << c;
      results.push_back(r);
    });
  }
  ~PlayerScope() {
    qv::WindowsAudioPlayer::setCommandObserver(nullptr);
    qv::MultimediaCommands::instance().setDeviceFactory(nullptr);
  }
};

struct Call {
  QString method;
  QVariantMap args;
  qint64 atMs;
};

// Answers every call on a channel and records it with the clock's time.
struct ChannelRecorder {
  QString channel;
  std::vector<Call> calls;
  int nextPlayer = 1;
  explicit ChannelRecorder(QString ch) : channel(std::move(ch)) {
    quorvane::Messenger::instance().setMethodHandler(
        channel, [this](const QString& m, const QVariant& a, std::shared_ptr<quorvane::MethodResult> r) {
          calls.push_back({m, a.toMap(), qv::nowMs()});
          if (m == "create") {
            r->success(QVariantMap{{"player_id", "p" + QString::number(nextPlayer++)}});
          } else {
            r->success(true);
          }
        });
  }
  ~ChannelRecorder() { quorvane::Messenger::instance().setMethodHandler(channel, nullptr); }
  std::vector<Call> named(const QString& m) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.method == m) out.push_back(c);
    return out;
  }
};

// A loopback HTTP endpoint for "/api/update-fcm" that records each request.
struct LocalHttp {
  struct Request {
    QString path;
    QString authorization;
    bool hasBrandHeader = false;
    QVariantMap body;
  };
  QHttpServer server;
  quint16 port = 0;
  std::vector<Request> requests;
  LocalHttp() {
    server.route("/api/update-fcm", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& req) {
      Request r;
      r.path = req.url().path();
      r.authorization = QString::fromUtf8(req.value("Authorization"));
      r.hasBrandHeader = !req.value("x-brand-id").isEmpty();
      r.body = QJsonDocument::fromJson(req.body()).object().toVariantMap();
      requests.push_back(r);
      return QHttpServerResponse(QJsonObject{{"ok", true}});
    });
    port = server.listen(QHostAddress::LocalHost, 0);
  }
  QString base() const { return "http://127.0.0.1:" + QString::number(port) + "/api"; }
};

}  // namespace alerts
