// The receipt history's pages on the local server over loopback, with a
// long history: 100,000 payments (26,000 of their bills cancelled before
// payment as well) spread over a year. Times one page of "/api/receipts"
// for the whole year, for one day, and deep in the year, and how long a
// small request sent beside a page waits for its answer. The target is a
// page in 50 ms or less. A timed tool, not part of the tests; run it from a
// Release build:
//   cmake --preset release && cmake --build --preset release --target receipts_page_bench
//   build/release/bench/receipts_page_bench [payments] [samples]     (defaults 100000, 30)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "raw_client.h"
#include "support/local_server.h"

namespace {

using qvtest::LocalServer;
using qvtest::RawClient;

constexpr int kAnswerWaitMs = 600000;  // the old whole-history reads took minutes

// Paid walk-in bills of the demo store with two lines each, and bills
// cancelled before payment (about one to four), written straight into the
// server's database while it is stopped. Times run through 2025.
bool addHistory(const LocalServer& server, int payments) {
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* order = nullptr;
  sqlite3_stmt* item = nullptr;
  sqlite3_stmt* pay = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO orders(id, brand_id, table_label, channel, status, total_price, type, payment_id, "
                     "cancelled_at, cancel_reason, created_at, updated_at) VALUES(?1, ?2, 'Walk-in', 'pos', ?3, 110, "
                     "'walk_in', CASE WHEN ?3 = 'paid' THEN ?4 END, CASE WHEN ?3 = 'cancelled' THEN ?5 END, CASE WHEN "
                     "?3 = 'cancelled' THEN "
                     "'ลูกค้ายกเลิก' END, ?5, ?5)",
                     -1, &order, nullptr);
  sqlite3_prepare_v2(
      db,
      "INSERT INTO order_items(id, order_id, brand_id, product_name, quantity, price, status, "
      "toppings_snapshot, created_at, updated_at) VALUES(?1, ?2, ?3, 'ลาเต้', 1, 55, 'served', '[]', ?4, ?4)",
      -1, &item, nullptr);
  sqlite3_prepare_v2(
      db,
      "INSERT INTO pai_orders(id, order_id, brand_id, total_amount, payment_method, status, data, "
      "created_at, synced_at) VALUES(?1, ?2, ?3, 110, 'CASH', 'paid', '{\"vat_mode\":\"none\"}', ?4, ?4)",
      -1, &pay, nullptr);
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  const auto bind = [](sqlite3_stmt* st, std::initializer_list<QByteArray> values) {
    int i = 1;
    for (const QByteArray& v : values) sqlite3_bind_text(st, i++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return done;
  };
  const int voided = payments * 26 / 100;
  const qint64 yearStart = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  const qint64 step = qint64(365) * 86400000 / (payments + voided);
  bool ok = order && item && pay;
  for (int i = 0; ok && i < payments + voided; ++i) {
    const qint64 total = payments + voided;
    const bool paid = (qint64(i) + 1) * payments / total != qint64(i) * payments / total;
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray payId = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray at =
        QDateTime::fromMSecsSinceEpoch(yearStart + i * step, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
    ok = bind(order, {id, brand, paid ? "paid" : "cancelled", payId, at});
    for (int n = 0; ok && n < 2; ++n)
      ok = bind(item, {QUuid::createUuid().toByteArray(QUuid::WithoutBraces), id, brand, at});
    if (ok && paid) ok = bind(pay, {payId, id, brand, at});
  }
  sqlite3_finalize(order);
  sqlite3_finalize(item);
  sqlite3_finalize(pay);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

struct Figures {
  double mean = -1, max = -1;
  int rows = 0;
};

Figures timePage(const LocalServer& server, const QString& token, const QByteArray& query, int samples) {
  RawClient c;
  if (!c.connectTo(server.port(), server.sslConfiguration())) return {};
  const QByteArray req = RawClient::request(
      "GET", "/api/receipts?" + query, {},
      {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", LocalServer::demoBrandId().toLatin1()}});
  Figures f;
  std::vector<double> ms;
  for (int i = 0; i <= samples; ++i) {  // the first one warms up
    QElapsedTimer t;
    t.start();
    c.send(req);
    if (!c.waitForAnswers(i + 1, kAnswerWaitMs) || c.answers.last().status != 200) return {};
    if (i > 0) ms.push_back(double(t.nsecsElapsed()) / 1e6);
    f.rows = int(c.answers.last().body.count("\"payment_method\""));
  }
  f.max = *std::max_element(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  f.mean = sum / double(ms.size());
  return f;
}

// How long a small request on a connection of its own waits while a page
// of the whole year is being answered.
double besideMs(const LocalServer& server, const QString& token) {
  RawClient page, small;
  if (!page.connectTo(server.port(), server.sslConfiguration()) ||
      !small.connectTo(server.port(), server.sslConfiguration()))
    return -1;
  page.send(RawClient::request(
      "GET", "/api/receipts?start_date=2025-01-01T00:00:00.000Z&end_date=2025-12-31T23:59:59.999Z&page=1", {},
      {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", LocalServer::demoBrandId().toLatin1()}}));
  page.socket().flush();
  QElapsedTimer t;
  t.start();
  small.send(RawClient::request("GET", "/api/app-version"));
  if (!small.waitForAnswers(1, kAnswerWaitMs)) return -1;
  const double waited = double(t.nsecsElapsed()) / 1e6;
  page.waitForAnswers(1, kAnswerWaitMs);
  return waited;
}

void report(const char* what, const Figures& f) {
  std::printf("%-44s mean %8.2f ms, max %8.2f ms (%d rows)%s\n", what, f.mean, f.max, f.rows,
              f.mean < 0    ? "  FAILED"
              : f.max <= 50 ? ""
                            : "  over 50 ms");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int payments = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
  const int samples = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 30;
  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "receipts_page_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  const QString token = server.login(server.ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return 1;
  server.stop();
  QElapsedTimer writing;
  writing.start();
  if (!addHistory(server, payments) || !server.start()) {
    std::fprintf(stderr, "receipts_page_bench: the history was not written\n");
    return 1;
  }
  std::printf(
      "quorvane_server: %s\n%d payments and %d bills cancelled unpaid over 2025 (written in %.1f s), "
      "%d samples each\n",
      QV_SERVER_PROGRAM, payments, payments * 26 / 100, double(writing.elapsed()) / 1000, samples);
  std::fflush(stdout);
  report("page 1 of the whole year", timePage(server, token,
                                              "start_date=2025-01-01T00:00:00.000Z&end_date=2025-12-31T23:59:59.999Z"
                                              "&page=1",
                                              samples));
  report("page 1 of one day (2025-06-15)", timePage(server, token,
                                                    "start_date=2025-06-15T00:00:00.000Z&end_date=2025-06-15T23:59:59."
                                                    "999Z&page=1",
                                                    samples));
  report("page 50 of the whole year", timePage(server, token,
                                               "start_date=2025-01-01T00:00:00.000Z&end_date=2025-12-31T23:59:59.999Z"
                                               "&page=50",
                                               samples));
  std::printf("%-44s %8.2f ms\n", "a small request beside a page waits", besideMs(server, token));
  return 0;
}
