// What the session tests share: a fake clock, a scripted HTTPS server the app
// is pointed at, an in-memory secure store on the plug-in's channel, and a
// fresh preference file and logger for each test.
#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

#include "quorvane/channel.h"
#include "scripted_server.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

namespace qvtest {

// The secure store's channel contract, backed by a map.
class MemorySecureStore {
 public:
  MemorySecureStore() {
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/secure_storage",
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
          const QString key = args.toMap().value("key").toString();
          if (failAll) return result->error("io", "secure store unavailable");
          if (method == "read") {
            ++reads;
            return values.contains(key) ? result->success(values.value(key)) : result->success();
          }
          if (method == "write") {
            values.insert(key, args.toMap().value("value").toString());
            return result->success();
          }
          if (method == "delete") {
            values.remove(key);
            return result->success();
          }
          if (method == "containsKey") return result->success(values.contains(key));
          result->notImplemented();
        });
  }
  ~MemorySecureStore() { quorvane::Messenger::instance().setMethodHandler("quorvane/secure_storage", {}); }

  QHash<QString, QString> values;
  bool failAll = false;
  int reads = 0;
};

// A three-part token with the given payload (the signature is not checked
// by anyone).
inline QString makeJwt(const QJsonObject& payload) {
  const auto enc = [](const QByteArray& b) {
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(enc(R"({"alg":"HS256","typ":"JWT"})") + "." +
                             enc(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + "." + enc("sig"));
}

inline QJsonObject sessionBody(const QString& access, const QString& refresh, const QString& userId) {
  return {{"session",
           QJsonObject{{"access_token", access}, {"refresh_token", refresh}, {"user", QJsonObject{{"id", userId}}}}}};
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.useForApp();
    qv::PreferenceStore::instance().close();
    for (const QString& f : qv::StorageService::preferenceFileCandidates()) QFile::remove(f);
    qv::ErrorLoggerService::instance().resetForTests();
    qv::AppPresenceService::instance().stop();
    // Unscripted error uploads are answered 404 and stay queued; most tests
    // accept them.
    server.reply("/api/log-error", ScriptedReply::json(200, {{"success", true}}));
  }
  void TearDown() override {
    // Background uploads of this test end before the next test starts.
    waitUntil([] { return qv::ErrorLoggerService::instance().isIdle(); }, 5000);
    processEvents();
    qv::AppPresenceService::instance().stop();
  }

  qint64 nowSeconds() const { return clock.nowMs() / 1000; }
  // A token that expires `secondsAhead` from now, for user "u1".
  QString tokenExpiringIn(qint64 secondsAhead) const {
    return makeJwt({{"sub", "u1"}, {"exp", double(nowSeconds() + secondsAhead)}});
  }
  void signIn(const QString& token, const QString& brand = "b1") {
    secure.values.insert("access_token", token);
    if (!brand.isEmpty()) secure.values.insert("saved_brand_id", brand);
  }
  QStringList queuedLogs() {
    return qv::PreferenceStore::instance()
        .getStringList(qv::ErrorLoggerService::kPendingLogsKey)
        .value_or(QStringList());
  }

  FakeTimeSource clock;
  FakeTimeScope scope{clock};
  ScriptedServer server;
  MemorySecureStore secure;
};

}  // namespace qvtest
