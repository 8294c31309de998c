// savePaymentToLocal with 10 items through the binding, with the sync
// worker's own hand-off, beside the same rows inserted with the raw C API in
// one transaction; each at 0, 1,000 and 10,000 entries already queued.
// Prints the medians, their ratio at each size (target: within 3 times) and
// how the save at 10,000 compares with the save at 0 (target: within 1.2).
// Run it from a Release build: cmake --preset release, then build db_bench.
//
// The worker's run is kept off the measured path: before the measurement a
// run is started and held (its read of the current store is left unanswered,
// as a run waiting on a slow network would be), so every save joins it, as
// saves do while a run is going on; it is released, failing, afterwards.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>
#include <sched.h>
#include <sqlite3.h>
#include <vector>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "payment_sample.h"
#include "bench_await.h"
#include "quorvane/channel.h"

namespace {

const int kQueueSizes[] = {0, 1000, 10000};
constexpr int kIterations = 200;
const QString kBrand = QStringLiteral("brand-1");

QString queuePayloadText(const dbtest::SamplePayment& p) {
  const QVariantMap payload{
      {"newOrderData", p.order}, {"itemsToSave", p.items}, {"paiOrderData", p.payment}, {"syncPayload", p.sync}};
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact));
}

// The secure store the worker reads the current store from. While held, its
// reads wait; release() fails them.
class HeldSecureStore {
 public:
  HeldSecureStore() {
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/secure_storage",
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
          if (method != QLatin1String("read")) return result->success();
          if (held) {
            waiting.push_back(std::move(result));
            return;
          }
          const QString key = args.toMap().value("key").toString();
          return key == QLatin1String("saved_brand_id") ? result->success(kBrand) : result->success();
        });
  }
  ~HeldSecureStore() { quorvane::Messenger::instance().setMethodHandler("quorvane/secure_storage", {}); }
  void release() {
    held = false;
    for (auto& r : waiting) r->error("held", "released after the measurement");
    waiting.clear();
  }
  bool held = false;
  std::vector<std::shared_ptr<quorvane::MethodResult>> waiting;
};

HeldSecureStore* g_secure = nullptr;

// Empties the queue and fills it with n pending payments of the store.
void fillQueue(int n) {
  auto db = awaitTask(qv::DatabaseHelper::instance().database());
  const QString payload = queuePayloadText(dbtest::samplePayment(QStringLiteral("queued"), 10, kBrand));
  awaitTask([](std::shared_ptr<qv::db::Database> d, int count, QString text) -> QCoro::Task<> {
    auto fill = d->transaction([count, text](qv::db::Connection& c) {
      c.execute(QStringLiteral("DELETE FROM sync_queue"));
      for (int i = 0; i < count; ++i)
        c.execute(QStringLiteral("INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')"),
                  {text});
    });
    co_await std::move(fill);
  }(db, n, payload));
}

void BM_SavePaymentThroughBinding(benchmark::State& state) {
  const int queued = int(state.range(0));
  qv::PaymentRepository repo(qv::DatabaseHelper::instance());
  fillQueue(queued);
  // The pending count is known before the first save, as it is once the
  // program has started its auto-sync.
  if (awaitTask(qv::SyncManager::updatePendingCount()) != queued) state.SkipWithError("pending count is wrong");
  g_secure->held = true;
  [](qv::SyncManager manager) -> QCoro::Task<> {
    try {
      auto run = manager.runSyncWorker();
      co_await std::move(run);
    } catch (...) {
      // Released by failing its read, after the measurement.
    }
  }(qv::SyncManager(qv::DatabaseHelper::instance()));
  while (g_secure->waiting.empty()) QCoreApplication::processEvents();

  int n = 0;
  for (auto _ : state) {
    const dbtest::SamplePayment p = dbtest::samplePayment(QStringLiteral("bench-%1-%2").arg(queued).arg(n++), 10);
    awaitTask(repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync));
  }

  if (qv::SyncManager::pendingCountNotifier().value() != queued + n) state.SkipWithError("saves were not counted");
  g_secure->release();
  while (qv::SyncManager::isRunActive()) QCoreApplication::processEvents();
}

// The same five writes, hand-written against the C API on a file with the
// same tables and as many rows queued.
void bindText(sqlite3_stmt* st, int i, const QString& s) {
  const QByteArray b = s.toUtf8();
  sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void BM_SameRowsRawCApi(benchmark::State& state) {
  const int queued = int(state.range(0));
  const QString path = QDir::temp().filePath("qv-bench-raw.db");
  for (const char* s : {"", "-wal", "-shm"}) QFile::remove(path + s);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
               "CREATE TABLE orders (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, table_label TEXT, status TEXT, "
               "total_price REAL, type TEXT, payment_id TEXT, created_at TEXT);"
               "CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, product_id TEXT, "
               "product_name TEXT, quantity INTEGER, price REAL, original_price REAL, discount REAL, "
               "toppings_snapshot TEXT, promotion_snapshot TEXT, status TEXT, created_at TEXT);"
               "CREATE TABLE pai_orders (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, brand_id TEXT NOT NULL, "
               "total_amount REAL, subtotal_before_vat REAL, vat_rate REAL, vat_mode TEXT, vat_amount REAL, "
               "total_with_vat REAL, vat_snapshot TEXT, received_amount REAL, change_amount REAL, "
               "payment_method TEXT, cashier_id TEXT, created_at TEXT);"
               "CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL, payload TEXT, "
               "status TEXT DEFAULT 'pending');",
               nullptr, nullptr, nullptr);
  {
    const QByteArray text = queuePayloadText(dbtest::samplePayment(QStringLiteral("queued"), 10, kBrand)).toUtf8();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')", -1, &st,
                       nullptr);
    for (int i = 0; i < queued; ++i) {
      sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  int n = 0;
  for (auto _ : state) {
    const dbtest::SamplePayment p = dbtest::samplePayment(QStringLiteral("raw-%1").arg(n++), 10);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO orders (id, brand_id, table_label, status, total_price, type, "
                       "payment_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    int i = 1;
    for (const char* k : {"id", "brand_id", "table_label", "status"}) bindText(st, i++, p.order[k].toString());
    sqlite3_bind_double(st, i++, p.order["total_price"].toDouble());
    for (const char* k : {"type", "payment_id", "created_at"}) bindText(st, i++, p.order[k].toString());
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO order_items (id, order_id, product_id, product_name, quantity, price, "
                       "original_price, discount, toppings_snapshot, promotion_snapshot, status, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (const QVariant& v : p.items) {
      const QVariantMap it = v.toMap();
      int j = 1;
      for (const char* k : {"id", "order_id", "product_id", "product_name"}) bindText(st, j++, it[k].toString());
      sqlite3_bind_int64(st, j++, it["quantity"].toLongLong());
      for (const char* k : {"price", "original_price", "discount"}) sqlite3_bind_double(st, j++, it[k].toDouble());
      bindText(st, j++,
               QString::fromUtf8(QJsonDocument::fromVariant(it["toppings_snapshot"]).toJson(QJsonDocument::Compact)));
      sqlite3_bind_null(st, j++);
      bindText(st, j++, it["status"].toString());
      bindText(st, j++, it["created_at"].toString());
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO pai_orders (id, order_id, brand_id, total_amount, subtotal_before_vat, "
                       "vat_rate, vat_mode, vat_amount, total_with_vat, vat_snapshot, received_amount, "
                       "change_amount, payment_method, cashier_id, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    int j = 1;
    for (const char* k : {"id", "order_id", "brand_id"}) bindText(st, j++, p.payment[k].toString());
    for (const char* k : {"total_amount", "subtotal_before_vat", "vat_rate"})
      sqlite3_bind_double(st, j++, p.payment[k].toDouble());
    bindText(st, j++, p.payment["vat_mode"].toString());
    for (const char* k : {"vat_amount", "total_with_vat"}) sqlite3_bind_double(st, j++, p.payment[k].toDouble());
    bindText(st, j++, p.payment["vat_snapshot"].toString());
    for (const char* k : {"received_amount", "change_amount"}) sqlite3_bind_double(st, j++, p.payment[k].toDouble());
    for (const char* k : {"payment_method", "cashier_id", "created_at"}) bindText(st, j++, p.payment[k].toString());
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')", -1, &st,
                       nullptr);
    bindText(st, 1, queuePayloadText(p));
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  for (const char* s : {"", "-wal", "-shm"}) QFile::remove(path + s);
}

void queueSizes(benchmark::internal::Benchmark* b) {
  for (int n : kQueueSizes) b->Arg(n);
}

BENCHMARK(BM_SavePaymentThroughBinding)
    ->Apply(queueSizes)
    ->Iterations(kIterations)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameRowsRawCApi)
    ->Apply(queueSizes)
    ->Iterations(kIterations)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Keeps the median of each benchmark and size to print the ratios at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double median(const std::string& name, int queued) const {
    const auto it = medians.find(name + "/" + std::to_string(queued));
    return it == medians.end() ? 0 : it->second;
  }
  std::map<std::string, double> medians;
};

// Each save crosses from this thread to the database's worker and back, at
// a wake-up each way; on one core that is a switch, on two a hand-off
// between cores, so the ratio depends on it. Prints the CPUs this process
// may use and the CPU each of its threads last ran on.
void printCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
  std::printf("\nCPUs this process may use: %d%s\nthreads (name: CPU last run on):", allowed,
              allowed == 1 ? " (its threads share one core)" : "");
  for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid)),
        stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
    // The processor is the 39th field; the name in parentheses may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const int cpu = fields.size() > 36 ? fields[36].toInt() : -1;
    std::printf(" %s: %d;", comm.readAll().trimmed().constData(), cpu);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-bench");
  HeldSecureStore secure;
  g_secure = &secure;
  // Repetitions of the sizes and of both forms are interleaved, so a change
  // of the machine's load meanwhile does not fall on one side of a ratio.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nmedian per save (10 items), in us:\n%10s %12s %12s %8s\n", "queued", "binding", "raw C API", "ratio");
  bool ok = true;
  for (int n : kQueueSizes) {
    const double ours = reporter.median("BM_SavePaymentThroughBinding", n);
    const double raw = reporter.median("BM_SameRowsRawCApi", n);
    if (ours <= 0 || raw <= 0) continue;
    std::printf("%10d %12.1f %12.1f %8.2f\n", n, ours, raw, ours / raw);
    ok = ok && ours / raw <= 3;
  }
  const double first = reporter.median("BM_SavePaymentThroughBinding", kQueueSizes[0]);
  const double last = reporter.median("BM_SavePaymentThroughBinding", kQueueSizes[2]);
  if (first > 0 && last > 0) {
    std::printf("save at %d queued / save at %d queued: %.2f (target <= 1.2)\n", kQueueSizes[2], kQueueSizes[0],
                last / first);
    ok = ok && last / first <= 1.2;
  }
  std::printf("targets: %s\n", ok ? "met" : "NOT met");
  printCores();
  benchmark::Shutdown();
  return 0;
}
