// For tests that run the app's services against the local server: the real
// secure-storage plug-in on its file backend (test machines have no Secret
// Service), and the app's deployment settings pointed at the server.
// Tests that include this link secure_storage_plugin.
#pragma once

#include <QFile>
#include <QVariantMap>

#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/local_server_test.h"
#include "support/test_support.h"

namespace qvtest {

inline void registerSecureStorageFileBackend() {
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
}

// The secure store's channel without a handler for a scope: every read of
// the stored sign-in fails, as with a secure store that cannot be reached.
// The plug-in is registered again when the scope ends.
class SecureStoreAway {
 public:
  SecureStoreAway() { quorvane::Messenger::instance().setMethodHandler(QStringLiteral("quorvane/secure_storage"), {}); }
  ~SecureStoreAway() { registerSecureStorageFileBackend(); }
  SecureStoreAway(const SecureStoreAway&) = delete;
  SecureStoreAway& operator=(const SecureStoreAway&) = delete;
};

// A local-server suite whose tests each start signed out: the secure store
// (the real plug-in) emptied and no preference file.
class AppAgainstServerTest : public LocalServerTest {
 public:
  static void SetUpTestSuite() {
    registerSecureStorageFileBackend();
    LocalServerTest::SetUpTestSuite();
  }

 protected:
  void SetUp() override {
    ASSERT_EQ(secure("deleteAll").kind, quorvane::MethodReply::Kind::Success);
    qv::PreferenceStore::instance().close();
    for (const QString& f : qv::StorageService::preferenceFileCandidates()) QFile::remove(f);
  }

  static quorvane::MethodReply secure(const QString& method, QVariantMap args = {}) {
    return await(quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/secure_storage"), method, args));
  }
  static QString stored(const QString& key) { return secure("read", {{"key", key}}).value.toString(); }
};

}  // namespace qvtest
