// qvtest::OwnerOnServerTest: a local-server suite whose every case starts
// with a user of the demo store signed in (the session and the store saved
// through the app's own secure store), a fresh local database and an empty
// sync queue, and ends with the sync worker stopped.
//
//   class StockOnServer : public qvtest::OwnerOnServerTest {};
//   TEST_F(StockOnServer, ...) { server->get("/api/stock/list", token, brand()); }
//
// A case that counts or lists rows of the server sees the rows of the cases
// before it (one server per suite): such a suite resets the server's data
// for each case (`resetServerData = true` in its constructor) or each case
// makes its own records and looks only at them.
//
// Tests that include this link the data and session folders and
// secure_storage_plugin.
#pragma once

#include <QJsonObject>
#include <QUuid>

#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "session/storage_service.h"
#include "support/app_against_server.h"

namespace qvtest {

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class OwnerOnServerTest : public AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    if (resetServerData) {
      ASSERT_TRUE(server->resetData()) << server->serverLog().toStdString();
    } else if (!server->isRunning()) {
      ASSERT_TRUE(server->start()) << server->serverLog().toStdString();
    }
    qv::SyncManager::resetForTests();
    await(qv::DatabaseHelper::instance().deleteLocalDatabase());
    signInAs(LocalServer::ownerEmail(), server->passwords().owner);
  }
  void TearDown() override {
    qv::SyncManager::stopGlobalAutoSync();
    waitUntil([] { return !qv::SyncManager::isRunActive(); }, 30000);
  }

  // Signs in over the server's own sign-in and saves the session and the
  // store as the sign-in page does; `token` is the new access token.
  void signInAs(const QString& email, const QString& password, const QString& brandId = LocalServer::demoBrandId()) {
    const auto reply = server->loginReply(email, password);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    session = reply.json.value("session").toObject();
    token = session.value("access_token").toString();
    await(qv::StorageService::saveSession(session.toVariantMap()));
    await(qv::StorageService::saveBrandId(brandId));
  }
  static QString brand() { return LocalServer::demoBrandId(); }

  bool resetServerData = false;
  QString token;
  QJsonObject session;
};

}  // namespace qvtest
