// savePaymentToLocal with 10 items through the binding, beside the same rows
// inserted with the raw C API in one transaction. Prints both medians and
// their ratio (target: within 3 times).
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "payment_sample.h"
#include "bench_await.h"

namespace {

void BM_SavePaymentThroughBinding(benchmark::State& state) {
  qv::PaymentRepository repo(qv::DatabaseHelper::instance());
  awaitTask([]() -> QCoro::Task<> {
    auto t = qv::DatabaseHelper::instance().database();
    co_await std::move(t);
  }());
  int n = 0;
  for (auto _ : state) {
    const dbtest::SamplePayment p = dbtest::samplePayment(QStringLiteral("bench-%1").arg(n++), 10);
    awaitTask(repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync));
  }
}

// The same five writes, hand-written against the C API on a file with the same schema.
void bindText(sqlite3_stmt* st, int i, const QString& s) {
  const QByteArray b = s.toUtf8();
  sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void BM_SameRowsRawCApi(benchmark::State& state) {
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
    const QVariantMap payload{
        {"newOrderData", p.order}, {"itemsToSave", p.items}, {"paiOrderData", p.payment}, {"syncPayload", p.sync}};
    sqlite3_prepare_v2(db, "INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')", -1, &st,
                       nullptr);
    bindText(st, 1,
             QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact)));
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  for (const char* s : {"", "-wal", "-shm"}) QFile::remove(path + s);
}

BENCHMARK(BM_SavePaymentThroughBinding)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameRowsRawCApi)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Keeps the median of each benchmark to print the ratio at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-bench");
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.medians["BM_SavePaymentThroughBinding"];
  const double raw = reporter.medians["BM_SameRowsRawCApi"];
  if (ours > 0 && raw > 0)
    std::printf(
        "\nmedian savePaymentToLocal (10 items): %.1f us\nmedian raw C API, same rows: %.1f us\n"
        "ratio: %.2f (target <= 3)\n",
        ours, raw, ours / raw);
  benchmark::Shutdown();
  return 0;
}
