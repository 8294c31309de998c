// Seams shared by the alert tests: a sound device that records what the
// command interpreter asks of it, recorders on the audio and speech
// channels, and the real preference and secure stores emptied per test.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "alerts/windows_alert_sound_player.h"
#include "support/test_support.h"
#include "core/clock.h"

namespace alerts {

struct DeviceLog {
  struct Entry {
    int device;    // which device (creation order)
    QString what;  // "open <path>", "play <pos>", "stop", "destroyed"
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

// The real secure-storage plug-in (its file form, under the test's own
// home folder), registered once per program.
inline void useSecureStoragePlugin() {
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  static const bool registered = [] {
    SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    return true;
  }();
  (void)registered;
}

// An empty preference file and secure store for one test.
inline void freshStores() {
  qv::PreferenceStore::instance().close();
  for (const QString& f : qv::StorageService::preferenceFileCandidates()) QFile::remove(f);
  qv::PreferenceStore::instance().close();
  auto wipe = quorvane::Messenger::instance().invokeMethod("quorvane/secure_storage", "deleteAll", QVariant());
  qvtest::await(std::move(wipe));
}

}  // namespace alerts
