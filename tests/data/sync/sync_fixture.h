// What the sync tests share: the local server over real HTTPS, the real
// local database, an in-memory secure store on the plug-in's channel holding
// a signed-in session of the demo store, a fake connectivity plug-in and a
// fake clock that starts at the real time (the server's tokens are dated by
// it).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "data/sync/sync_run.h"
#include "quorvane/channel.h"
#include "sync_forms.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "support/test_support.h"

namespace synctest {

inline QString json(const QVariantMap& m) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
}

class SyncTest : public qvtest::LocalServerTest {
 public:
  // The suite's server is a new one, also on each repeat of the suite: a
  // token of an earlier server would be refused.
  static void SetUpTestSuite() {
    token.clear();
    LocalServerTest::SetUpTestSuite();
  }

 protected:
  void SetUp() override {
    qv::PreferenceStore::instance().close();
    for (const QString& f : qv::StorageService::preferenceFileCandidates()) QFile::remove(f);
    qv::ErrorLoggerService::instance().resetForTests();
    qv::SyncManager::resetForTests();
    qv::PaymentRepository::setSyncHandOff([] {});  // runs are started by the tests
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/connectivity",
        [this](const QString& method, const QVariant&, std::shared_ptr<quorvane::MethodResult> result) {
          if (method == "check") return result->success(connectivity);
          result->notImplemented();
        });
    signIn();
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    for (const char* table : {"sync_queue", "orders", "order_items", "pai_orders"})
      qvtest::await(db->execute(QStringLiteral("DELETE FROM ") + table));
  }
  void TearDown() override {
    qv::SyncManager::stopGlobalAutoSync();
    qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 30000);
    qvtest::waitUntil([] { return qv::ErrorLoggerService::instance().isIdle(); }, 10000);
    qv::PaymentRepository::setSyncHandOff(nullptr);
    quorvane::Messenger::instance().setMethodHandler("quorvane/connectivity", {});
  }

  void signIn() {
    if (token.isEmpty()) token = server->login(server->ownerEmail(), server->passwords().owner);
    ASSERT_FALSE(token.isEmpty());
    secure.values.insert("access_token", token);
    secure.values.insert("saved_brand_id", brand());
  }

  // ---- Local database.
  std::shared_ptr<qv::db::Database> db() { return qvtest::await(qv::DatabaseHelper::instance().database()); }
  qv::db::Rows local(const QString& sql, const QVariantList& args = {}) {
    return qvtest::await(db()->query(sql, args));
  }
  qint64 localCount(const QString& sql, const QVariantList& args = {}) {
    return local(sql, args).value(0).first().toLongLong();
  }
  // A raw queue row; returns its id.
  qint64 queueRow(const QString& type, const QString& payloadText, std::optional<qint64> id = std::nullopt) {
    if (id)
      qvtest::await(db()->execute("INSERT INTO sync_queue (id, type, payload, status) VALUES (?, ?, ?, 'pending')",
                                  {*id, type, payloadText}));
    else
      qvtest::await(db()->execute("INSERT INTO sync_queue (type, payload, status) VALUES (?, ?, 'pending')",
                                  {type, payloadText}));
    return local("SELECT MAX(id) AS id FROM sync_queue").value(0).value("id").toLongLong();
  }
  void savePayment(const Payment& p) {
    qv::PaymentRepository repo(qv::DatabaseHelper::instance());
    qvtest::await(repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync));
  }

  // ---- Running the worker; the error text, or "" when it succeeded.
  QString run(qv::SyncManager::ProgressCallback progress = {}) { return synctest::runWorker(std::move(progress)); }
  QString manualRun() {
    return run([](int, int) {});
  }

  // ---- The server's side.
  qint64 serverCount(const QString& sql, const QVariantList& args = {}) {
    return server->scalar(sql, args).toLongLong();
  }

  static inline QString token;  // signed in once per suite
  qvtest::FakeTimeSource clock{QDateTime::currentMSecsSinceEpoch()};
  qvtest::FakeTimeScope scope{clock};
  MemorySecureStore secure;
  QVariantList connectivity{"wifi"};
};

}  // namespace synctest
