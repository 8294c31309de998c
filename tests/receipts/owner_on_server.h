// The fixture of the receipt history's cases on the local server: the
// owner signed in on the demo store, a fresh local database and queue.
#pragma once

#include <QJsonObject>
#include <QUuid>

#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "session/storage_service.h"
#include "support/app_against_server.h"

namespace receiptstest {

inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class OwnerOnServer : public qvtest::AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (!server->isRunning()) {
      ASSERT_TRUE(server->start());
    }
    qv::SyncManager::resetForTests();
    qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
    const auto reply = server->loginReply(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject session = reply.json.value("session").toObject();
    token = session.value("access_token").toString();
    qvtest::await(qv::StorageService::saveSession(session.toVariantMap()));
    qvtest::await(qv::StorageService::saveBrandId(qvtest::LocalServer::demoBrandId()));
  }
  void TearDown() override {
    qv::SyncManager::stopGlobalAutoSync();
    qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 30000);
  }

  QString token;
};

}  // namespace receiptstest
