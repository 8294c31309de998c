/*
 * Carries out the steps around a forced re-login: a last sync and a count of unsent bills, then an
 * optional database copy, the deletion and the session's end. The count comes from a separate
 * call, so that the caller can act on it before calling endForReLogin.
 */
#include "staff/account_session.h"

#include <QDateTime>
#include <QFile>
#include <memory>
#include <stdexcept>

#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "session/shell_services.h"
#include "staff/staff_log.h"

namespace qv {

QCoro::Task<UnsentLocalBills> AccountSession::syncThenCountUnsent() {
  try {
    SyncManager sync(DatabaseHelper::instance());
    auto run = sync.runSyncWorker();
    co_await std::move(run);
  } catch (const std::exception& e) {
    // A failed sync must not prevent the count, which matters most just then: what could not be
    // sent is still in the local database.
    qCWarning(lcStaff).noquote() << "[Profile] sync before re-login:" << e.what();
  }
  auto counting = UnsentLocalBills::count();
  const UnsentLocalBills unsent = co_await std::move(counting);
  co_return unsent;
}

QCoro::Task<QString> AccountSession::keepLocalDatabaseAside() {
  const QString copy = DatabaseHelper::databasePath() + QStringLiteral(".kept-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
  // The shared pointer stays in this coroutine's frame, so the database object lives until the
  // copy has been awaited.
  auto dbJob = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  // One consistent file, whatever the write-ahead log still holds.
  auto job = database->execute(QStringLiteral("VACUUM INTO ?"), {copy});
  co_await std::move(job);
  if (!QFile::exists(copy)) throw std::runtime_error("the local database copy was not written");
  qCInfo(lcStaff).noquote() << "[Profile] local database kept at" << copy;
  co_return copy;
}

QCoro::Task<SessionEndReport> AccountSession::endForReLogin(bool keepCopy) {
  // Nothing may write to or send from the database while it goes.
  shellServices().stopGlobalAutoSync();
  shellServices().autoPrintStop();
  // The copy must be complete before the deletion starts. If keeping it throws, the coroutine ends
  // here with the database and the session still in place.
  if (keepCopy) {
    auto keep = keepLocalDatabaseAside();
    co_await std::move(keep);
  }
  auto del = DatabaseHelper::instance().deleteLocalDatabase();
  co_await std::move(del);
  auto end = SessionLifecycle::end(kLogoutCallMs);
  const SessionEndReport report = co_await std::move(end);
  co_return report;
}

}  // namespace qv
