#include "staff/account_session.h"

#include <QDateTime>
#include <QFile>
#include <memory>
#include <qcoro/qcorosignal.h>

#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "net/api_service.h"
#include "session/quorvane_app_services.h"
#include "session/storage_service.h"
#include "session/stored_token_read.h"
#include "staff/staff_log.h"

namespace qv {

namespace {

QCoro::Task<> tellServerSignedOut(QString token) {
  try {
    const HttpHeaders headers{{QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()}};
    auto job =
        ApiService::send(QByteArrayLiteral("POST"), ApiService::logout(), headers, {}, AccountSession::kLogoutCallMs);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCDebug(lcStaff).noquote() << "[Profile] remote sign-out skipped:" << e.what();
  }
}

}  // namespace

QCoro::Task<int> AccountSession::syncThenCountUnsent() {
  try {
    SyncManager sync(DatabaseHelper::instance());
    auto run = sync.runSyncWorker();
    co_await std::move(run);
  } catch (const std::exception& e) {
    qCDebug(lcStaff).noquote() << "[Profile] sync before re-login:" << e.what();
  }
  auto dbJob = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto q = database->query(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE status IS NULL OR status <> ?"),
                           {QStringLiteral("done")});
  const db::Rows rows = co_await std::move(q);
  co_return rows.isEmpty() ? 0 : rows.first().value("n").toInt();
}

QCoro::Task<QString> AccountSession::keepLocalDatabaseAside() {
  const QString copy = DatabaseHelper::databasePath() + QStringLiteral(".kept-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
  auto dbJob = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  // One consistent file, whatever the write-ahead log still holds.
  auto job = database->execute(QStringLiteral("VACUUM INTO ?"), {copy});
  co_await std::move(job);
  if (!QFile::exists(copy)) throw std::runtime_error("the local database copy was not written");
  qCInfo(lcStaff).noquote() << "[Profile] local database kept at" << copy;
  co_return copy;
}

QCoro::Task<> AccountSession::endForReLogin(bool keepCopy) {
  if (keepCopy) {
    auto keep = keepLocalDatabaseAside();
    co_await std::move(keep);
  }
  auto del = DatabaseHelper::instance().deleteLocalDatabase();
  co_await std::move(del);
  auto clear = StorageService::clearAll();
  co_await std::move(clear);
  shellServices().autoPrintStop();
  shellServices().stopGlobalAutoSync();
  CurrentAccess::clear();
}

QCoro::Task<SignOutOutcome> AccountSession::signOut() {
  SignOutOutcome outcome;
  auto reading = storedAccessTokenWithin(kTokenReadMs);
  const QString token = co_await std::move(reading);

  // Each clean-up on its own: one that fails leaves the others to run.
  try {
    auto job = shellServices().removePreferences(legacySessionKeys());
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCDebug(lcStaff).noquote() << "[Profile] legacy keys not removed:" << e.what();
  }
  try {
    auto job = StorageService::clearAll();
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcStaff).noquote() << "[Profile] session clean-up:" << e.what();
  }
  try {
    auto job = ProfileCacheService::clear();
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCDebug(lcStaff).noquote() << "[Profile] profile cache not cleared:" << e.what();
  }
  // Whether the token really went: a store that cannot be read may still hold it.
  try {
    auto job = StorageService::getStoredAccessToken();
    const std::optional<QString> left = co_await std::move(job);
    outcome.tokensRemoved = !left || left->isEmpty();
  } catch (...) {
    outcome.tokensRemoved = false;
  }

  if (!token.isEmpty()) startDetached(tellServerSignedOut(token));
  // The Google sign-in facility has no desktop side: nothing to sign out of.
  shellServices().autoPrintStop();
  shellServices().stopGlobalAutoSync();
  CurrentAccess::clear();
  co_return outcome;
}

}  // namespace qv
