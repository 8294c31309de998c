// Drains queued payments with the sync worker against the local server on
// loopback, beside a plain HTTPS POST loop of the same bodies to "/pos/sync"
// (fresh ids, so both are real bookings). Prints entries per second and the
// time per entry of both and their ratio (target: the worker within 1.5
// times the plain loop). A timed tool, not part of the tests:
//   build/dev/bench/sync_bench [entries]     (default 1000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "support/local_server.h"
#include "sync_forms.h"
#include "bench_await.h"

namespace {

qvtest::LocalServer* server = nullptr;
QString token;

QCoro::Task<bool> queuePayments(int n) {
  qv::PaymentRepository repo(qv::DatabaseHelper::instance());
  for (int i = 0; i < n; ++i) {
    const synctest::Payment p = synctest::payment(synctest::brand());
    auto save = repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync);
    co_await std::move(save);
  }
  co_return true;
}

QCoro::Task<qint64> queuedCount() {
  auto db = co_await qv::DatabaseHelper::instance().database();
  auto q = db->query(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue"));
  const auto rows = co_await std::move(q);
  co_return rows.value(0).value(QStringLiteral("n")).toLongLong();
}

// The bodies the worker would send for n fresh payments: stored through the
// repository, read back and repaired as the worker does, then taken out of
// the local queue again so only the plain loop sends them.
QCoro::Task<QList<QByteArray>> plainBodies(int n) {
  auto queue = queuePayments(n);
  co_await std::move(queue);
  auto db = co_await qv::DatabaseHelper::instance().database();
  auto q = db->query(QStringLiteral("SELECT payload FROM sync_queue ORDER BY id ASC"));
  const auto rows = co_await std::move(q);
  QList<QByteArray> bodies;
  for (const auto& row : rows) {
    QJsonObject payload = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object();
    qv::SyncManager::repairPayload(payload);
    bodies << QJsonDocument(payload).toJson(QJsonDocument::Compact);
  }
  for (const char* table : {"sync_queue", "orders", "order_items", "pai_orders"}) {
    auto del = db->execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    co_await std::move(del);
  }
  co_return bodies;
}

QCoro::Task<QString> drainWithWorker() {
  try {
    qv::SyncManager manager(qv::DatabaseHelper::instance());
    auto run = manager.runSyncWorker([](int, int) {});  // a manual run: no back-off
    co_await std::move(run);
    co_return QString();
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
}

// Sends every body once; the number that were not accepted.
int plainLoop(const QList<QByteArray>& bodies) {
  int refused = 0;
  for (const QByteArray& body : bodies) {
    const auto r = server->request("POST", QStringLiteral("/api/pos/sync"), body, token, synctest::brand());
    if ((r.status != 200 && r.status != 201) || r.json.value(QStringLiteral("success")) != QJsonValue(true)) ++refused;
  }
  return refused;
}

qint64 serverPayments() { return server->scalar(QStringLiteral("SELECT COUNT(*) FROM pai_orders")).toLongLong(); }
qint64 serverDuplicates() {
  return server->scalar(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT id) FROM pai_orders")).toLongLong();
}

void print(const char* what, int n, qint64 ns) {
  const double ms = ns / 1e6;
  std::printf("%-28s %5d entries in %9.1f ms: %8.1f entries/s, %7.3f ms/entry\n", what, n, ms, n / (ms / 1000.0),
              ms / n);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-sync-bench");
  const int n = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

  qvtest::LocalServer local;
  server = &local;
  if (!local.start()) {
    std::fprintf(stderr, "the local server did not start:\n%s\n", local.serverLog().toUtf8().constData());
    return 2;
  }
  qputenv("QV_API_BASE", local.apiBase().toUtf8());
  qputenv("QV_PULSE_BASE", local.baseUrl().toUtf8());
  qputenv("QV_CA_FILE", local.caFile().toUtf8());
  token = local.login(local.ownerEmail(), local.passwords().owner);
  if (token.isEmpty()) {
    std::fprintf(stderr, "could not sign in to the local server\n");
    return 2;
  }
  synctest::MemorySecureStore secure;
  secure.values.insert(QStringLiteral("access_token"), token);
  secure.values.insert(QStringLiteral("saved_brand_id"), synctest::brand());
  qv::PaymentRepository::setSyncHandOff([] {});  // runs are started here

  // Warm-up: connections, TLS sessions, the local database and its statements.
  const int warm = std::min(n, 20);
  awaitTask(queuePayments(warm));
  if (const QString e = awaitTask(drainWithWorker()); !e.isEmpty()) {
    std::fprintf(stderr, "warm-up run failed: %s\n", e.toUtf8().constData());
    return 1;
  }
  if (plainLoop(awaitTask(plainBodies(warm))) != 0) {
    std::fprintf(stderr, "warm-up plain loop was refused\n");
    return 1;
  }

  // The plain loop.
  const QList<QByteArray> bodies = awaitTask(plainBodies(n));
  qint64 before = serverPayments();
  QElapsedTimer t;
  t.start();
  const int refused = plainLoop(bodies);
  const qint64 plainNs = t.nsecsElapsed();
  const qint64 plainBooked = serverPayments() - before;

  // The worker draining the same number of queued payments.
  awaitTask(queuePayments(n));
  const qint64 queued = awaitTask(queuedCount());
  before = serverPayments();
  t.restart();
  const QString runError = awaitTask(drainWithWorker());
  const qint64 workerNs = t.nsecsElapsed();
  const qint64 workerBooked = serverPayments() - before;
  const qint64 left = awaitTask(queuedCount());

  std::printf("\n");
  print("plain HTTPS POST loop", int(bodies.size()), plainNs);
  print("sync worker drain", int(queued), workerNs);
  const double ratio = (double(workerNs) / double(queued)) / (double(plainNs) / double(bodies.size()));
  std::printf("ratio worker/plain per entry: %.2f (target <= 1.5)%s\n", ratio, ratio <= 1.5 ? "" : "  MISSED");

  bool ok = true;
  if (refused != 0 || plainBooked != bodies.size()) {
    std::printf("plain loop: %d refused, %lld booked of %lld\n", refused, plainBooked, qint64(bodies.size()));
    ok = false;
  }
  if (!runError.isEmpty() || left != 0 || workerBooked != queued) {
    std::printf("worker: error \"%s\", %lld left in the queue, %lld booked of %lld\n", runError.toUtf8().constData(),
                left, workerBooked, queued);
    ok = false;
  }
  if (const qint64 dup = serverDuplicates(); dup != 0) {
    std::printf("the server holds %lld duplicate payments\n", dup);
    ok = false;
  }
  return ok ? 0 : 1;
}
