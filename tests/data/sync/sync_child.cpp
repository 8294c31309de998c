// A child process for the kill test: the app's sync worker against the local
// server, in a HOME of its own.
//   sync_child queue N   stores N payments, then drains the queue, printing
//                        "queued <payment id>" and "progress <done>/<total>"
//   sync_child drain     runs the worker until the queue is empty, prints "empty"
// The session comes from QV_TEST_TOKEN and QV_TEST_BRAND.
#include <QCoreApplication>
#include <cstdio>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "quorvane/channel.h"
#include "sync_forms.h"

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QCoro::Task<int> queuedCount() {
  auto db = co_await qv::DatabaseHelper::instance().database();
  auto q = db->query(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue"));
  const auto rows = co_await std::move(q);
  co_return rows.value(0).value(QStringLiteral("n")).toInt();
}

QCoro::Task<> drain() {
  for (int round = 0; round < 20; ++round) {
    try {
      qv::SyncManager manager(qv::DatabaseHelper::instance());
      auto run = manager.runSyncWorker(
          [](int done, int total) { say(QStringLiteral("progress %1/%2").arg(done).arg(total)); });
      co_await std::move(run);
    } catch (const std::exception& e) {
      say(QStringLiteral("run failed: %1").arg(QString::fromUtf8(e.what())));
    }
    auto count = queuedCount();
    if (co_await std::move(count) == 0) {
      say(QStringLiteral("empty"));
      QCoreApplication::exit(0);
      co_return;
    }
  }
  QCoreApplication::exit(3);
}

QCoro::Task<> queueThenDrain(int n) {
  qv::PaymentRepository repo(qv::DatabaseHelper::instance());
  for (int i = 0; i < n; ++i) {
    const synctest::Payment p = synctest::payment(qEnvironmentVariable("QV_TEST_BRAND"));
    auto save = repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync);
    co_await std::move(save);
    say(QStringLiteral("queued %1").arg(p.payId));
  }
  auto run = drain();
  co_await std::move(run);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-sync-child");
  synctest::MemorySecureStore secure;
  secure.values.insert(QStringLiteral("access_token"), qEnvironmentVariable("QV_TEST_TOKEN"));
  secure.values.insert(QStringLiteral("saved_brand_id"), qEnvironmentVariable("QV_TEST_BRAND"));
  qv::PaymentRepository::setSyncHandOff([] {});
  const QStringList args = app.arguments();
  const QString mode = args.value(1);
  QCoro::Task<> job;
  if (mode == QLatin1String("queue")) {
    job = queueThenDrain(args.value(2).toInt());
  } else if (mode == QLatin1String("drain")) {
    job = drain();
  } else {
    std::fprintf(stderr, "usage: sync_child queue N | drain\n");
    return 2;
  }
  return app.exec();
}
