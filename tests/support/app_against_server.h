// For tests that run the app's services against the local server: the real
// secure-storage plug-in on its file backend (test machines have no Secret
// Service), and the app's deployment settings pointed at the server.
// Tests that include this link secure_storage_plugin.
#pragma once

#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "support/local_server.h"

namespace qvtest {

inline void registerSecureStorageFileBackend() {
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
}

inline void pointAppAt(const LocalServer& server) {
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_PULSE_BASE", server.baseUrl().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_BACKEND_ANON_KEY", server.anonKey().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());
}

}  // namespace qvtest
