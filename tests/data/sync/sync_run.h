// Runs the sync worker once over the test's database and waits for it: the
// error text, or "" when it succeeded. A progress callback makes the run a
// manual one, as the sync dialog's button does.
#pragma once

#include <QString>
#include <exception>

#include <qcoro/qcorotask.h>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "support/test_support.h"

namespace synctest {

inline QString runWorker(qv::SyncManager::ProgressCallback progress) {
  auto wrapped = [](qv::SyncManager::ProgressCallback cb) -> QCoro::Task<QString> {
    try {
      qv::SyncManager manager(qv::DatabaseHelper::instance());
      auto job = manager.runSyncWorker(std::move(cb));
      co_await std::move(job);
      co_return QString();
    } catch (const std::exception& e) {
      co_return qv::exceptionText(e);
    }
  };
  return qvtest::await(wrapped(std::move(progress)), 120000);
}

}  // namespace synctest
