// qvtest::LocalServerTest: the fixture of tests that run against the local
// stand-in server (support/local_server.h). One server per test suite: it
// starts on a free loopback port with a fresh data folder and the demo store
// before the suite's first test, the app's deployment settings are pointed at
// it, and it stops after the suite's last test.
//
//   class PosOnServer : public qvtest::LocalServerTest {};
//   TEST_F(PosOnServer, ...) { server->login(...); }
//
// A suite that needs something done first (a plug-in registered, another
// setting) hides SetUpTestSuite and calls this one:
//
//   static void SetUpTestSuite() {
//     registerSomething();
//     LocalServerTest::SetUpTestSuite();
//     if (HasFatalFailure()) return;
//     ...
//   }
#pragma once

#include <gtest/gtest.h>

#include "support/local_server.h"

namespace qvtest {

// The maker API, the presence service, the hosted backend with its anonymous
// key, the image host, and the CA to trust, all on the local server.
inline void pointAppAt(const LocalServer& server) {
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_IMAGE_HOST_BASE", server.imageBase().toUtf8());
  qputenv("QV_PULSE_BASE", server.baseUrl().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_BACKEND_ANON_KEY", server.anonKey().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());
}

class LocalServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    server = new LocalServer();
    ASSERT_TRUE(server->start()) << server->serverLog().toStdString();
    pointAppAt(*server);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

 protected:
  // The suite's server (suites run one after another, never interleaved).
  static inline LocalServer* server = nullptr;
};

}  // namespace qvtest
