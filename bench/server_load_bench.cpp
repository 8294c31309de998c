// Load on the local server over loopback: requests per second on
// "/api/profile" from keep-alive clients, alone and while two clients send
// wrong passwords (every attempt checked, and under the sign-in limits), and
// the time of "/pos/init" with a fresh store and with 42,000 paid orders in
// its history. A timed tool, not part of the tests; run it against a
// Release build:
//   cmake --preset release && cmake --build --preset release --target quorvane_server server_load_bench
//   build/release/bench/server_load_bench [seconds per phase]     (default 5)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

#include "bench_await.h"
#include "raw_client.h"
#include "support/local_server.h"

namespace {

using qvtest::LocalServer;
using qvtest::RawAnswer;
using qvtest::RawClient;

// Also the dividing index in measureProfile: loops below it fetch profiles, the rest send wrong
// passwords.
constexpr int kProfileClients = 4;
constexpr int kInitSamples = 200;
constexpr int kHistoryOrders = 42000;

// A client that sends its next request as soon as the answer to the last
// one is in, counting answers by status while counting is on.
struct Loop {
  std::unique_ptr<RawClient> client = std::make_unique<RawClient>();
  QByteArray request;
  bool counting = false;
  QHash<int, qint64> statuses;

  // The callback captures this, so a started Loop must not be copied, moved or reallocated;
  // measureProfile sizes its vector once and never grows it. The first send only primes the cycle,
  // and from then on each answer triggers the next request, so one client has one request in
  // flight at a time.
  bool start(const LocalServer& server, const QString& from) {
    if (!client->connectTo(server.port(), server.sslConfiguration(), QHostAddress(from))) return false;
    client->onAnswer = [this](const RawAnswer& a) {
      if (counting) ++statuses[a.status];
      // Empties the list on each answer, so it doesn't grow with every request of the run.
      client->answers.clear();
      client->send(request);
    };
    client->send(request);
    return true;
  }
  qint64 total() const {
    qint64 n = 0;
    for (qint64 v : statuses) n += v;
    return n;
  }
};

// The clients send and count in callbacks on this thread, and main runs no event loop of its own,
// so the load depends on those callbacks being delivered during this wait. The length is narrowed
// to int, so it must fit in one.
void spin(qint64 ms) { bench::sleepFor(int(ms)); }

// Rates per status in ascending order, sorted because QHash iterates in no fixed order. With 1500
// answers of status 200 and 10 of 429 over 5.0 s it gives "200: 300.0/s, 429: 2.0/s"; with no
// answers it gives an empty string.
QString statusText(const QHash<int, qint64>& statuses, double secs) {
  QStringList parts;
  QList<int> keys = statuses.keys();
  std::sort(keys.begin(), keys.end());
  for (int k : keys) parts << QStringLiteral("%1: %2/s").arg(k).arg(double(statuses.value(k)) / secs, 0, 'f', 1);
  return parts.join(QStringLiteral(", "));
}

// Profile clients (and, when `attack`, two wrong-password clients from two
// addresses of their own) for `secs` seconds after a second of warm-up.
void measureProfile(const LocalServer& server, const QString& token, bool attack, int secs, const char* name) {
  std::vector<Loop> loops(kProfileClients + (attack ? 2 : 0));
  const QByteArray profile =
      RawClient::request("GET", "/api/profile", {}, {{"Authorization", "Bearer " + token.toLatin1()}});
  const QByteArray wrong =
      RawClient::request("POST", "/api/login",
                         QJsonDocument(QJsonObject{{"email", server.ownerEmail()}, {"password", "wrong-password"}})
                             .toJson(QJsonDocument::Compact),
                         {{"Content-Type", "application/json"}});
  for (size_t i = 0; i < loops.size(); ++i) {
    const bool attacker = i >= size_t(kProfileClients);
    loops[i].request = attacker ? wrong : profile;
    const QString from = attacker ? QStringLiteral("127.0.0.%1").arg(10 + i) : QStringLiteral("127.0.0.1");
    if (!loops[i].start(server, from)) {
      std::printf("%s: cannot connect\n", name);
      // Ends this phase only; main carries on with the next one.
      return;
    }
  }
  // Connection set-up and first answers fall in this second, while counting is still off.
  spin(1000);
  for (Loop& l : loops) l.counting = true;
  QElapsedTimer t;
  t.start();
  spin(qint64(secs) * 1000);
  // The rates divide by the time actually measured, since the wait can run longer than asked.
  const double elapsed = double(t.elapsed()) / 1000.0;
  for (Loop& l : loops) l.counting = false;
  QHash<int, qint64> profiles, logins;
  for (size_t i = 0; i < loops.size(); ++i)
    for (auto it = loops[i].statuses.begin(); it != loops[i].statuses.end(); ++it)
      (i >= size_t(kProfileClients) ? logins : profiles)[it.key()] += it.value();
  qint64 profileCount = 0;
  for (qint64 v : profiles) profileCount += v;
  // The req/s figure adds up answers of every status, so the breakdown in brackets is needed to
  // see how many were successes.
  std::printf("%-52s /api/profile %8.0f req/s (%s)", name, double(profileCount) / elapsed,
              qPrintable(statusText(profiles, elapsed)));
  if (attack) std::printf("; wrong-password answers %s", qPrintable(statusText(logins, elapsed)));
  std::printf("\n");
  std::fflush(stdout);
}

// Mean milliseconds per request, sent strictly one after another on one connection, or -1 if
// connecting, the warm-up or an answer fails.
double posInitMs(const LocalServer& server, const QString& token) {
  RawClient c;
  if (!c.connectTo(server.port(), server.sslConfiguration())) return -1;
  const QByteArray req = RawClient::request(
      "GET", "/api/pos/init", {},
      {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", LocalServer::demoBrandId().toLatin1()}});
  c.send(req);
  if (!c.waitForAnswers(1) || c.answers[0].status != 200) return -1;  // warm-up
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < kInitSamples; ++i) {
    c.send(req);
    // The answers are never cleared here, so the wait is for a running total: the warm-up was
    // answer 1, sample 0 waits for 2 and sample 199 for 201.
    if (!c.waitForAnswers(i + 2)) return -1;
  }
  return double(t.nsecsElapsed()) / 1e6 / kInitSamples;
}

// Paid orders of the demo store with two items each, written straight into
// the server's database while it is stopped.
bool addHistory(const LocalServer& server, int orders) {
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  // One transaction around all 126,000 inserts (42,000 orders and 84,000 items) avoids a commit
  // per row.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* order = nullptr;
  sqlite3_stmt* item = nullptr;
  // The fixed total of 110 matches the two items of 55 each inserted below.
  sqlite3_prepare_v2(db,
                     "INSERT INTO orders(id, brand_id, table_label, channel, status, total_price, type, payment_id, "
                     "created_at, updated_at) VALUES(?, ?, 'Walk-in', 'pos', 'paid', 110, 'walk_in', ?, ?, ?)",
                     -1, &order, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO order_items(id, order_id, brand_id, product_name, quantity, price, status, "
                     "toppings_snapshot, created_at, updated_at) VALUES(?, ?, ?, 'ลาเต้', 1, 55, 'served', '[]', ?, ?)",
                     -1, &item, nullptr);
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  // A statement that failed to prepare stays null; both loops are then skipped, and finalizing
  // null does nothing.
  bool ok = order && item;
  for (int i = 0; ok && i < orders; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray pay = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Days stop at 28 so that every month has them. Order 0 gets 2025-01-01 and order 13 gets
    // 2025-02-14; the pairs repeat after 84 orders, so 42,000 orders put 500 on each of 84 dates.
    const QByteArray at = QStringLiteral("2025-%1-%2T10:00:00.000Z")
                              .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                              .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                              .toUtf8();
    const QByteArray o[] = {id, brand, pay, at, at};
    // SQLite numbers parameters from 1, hence k + 1. The array's order must match the placeholders
    // of the INSERT.
    for (int k = 0; k < 5; ++k) sqlite3_bind_text(order, k + 1, o[k].constData(), int(o[k].size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(order) == SQLITE_DONE;
    // A stepped statement has to be reset before it can take new bindings in the next round.
    sqlite3_reset(order);
    for (int n = 0; ok && n < 2; ++n) {
      const QByteArray iid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
      const QByteArray v[] = {iid, id, brand, at, at};
      for (int k = 0; k < 5; ++k) sqlite3_bind_text(item, k + 1, v[k].constData(), int(v[k].size()), SQLITE_TRANSIENT);
      ok = sqlite3_step(item) == SQLITE_DONE;
      sqlite3_reset(item);
    }
  }
  sqlite3_finalize(order);
  sqlite3_finalize(item);
  // Commits only if every insert succeeded; otherwise closing the connection rolls the open
  // transaction back, leaving no partial history. The statements are finalized first because
  // sqlite3_close refuses while any remain.
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// Stores the limits by running the server program's admin command on the same data directory, then
// restarts the server. The result tells only whether the restart worked: refused limits print a
// note and the next phase still runs.
bool setLimits(LocalServer& server, const QStringList& pairs) {
  QProcess p;
  p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{"--data-dir", server.dataDir(), "admin", "limits"} + pairs);
  const bool stored = p.waitForFinished(30000) && p.exitCode() == 0;
  if (!stored) std::printf("(this server takes no limits: %s)\n", p.readAllStandardError().trimmed().constData());
  server.stop();
  return server.start();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Zero, a negative number or text that isn't a number becomes 1 second.
  const int secs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "server_load_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  std::printf("quorvane_server: %s\n%d profile clients, %d s per phase\n", QV_SERVER_PROGRAM, kProfileClients, secs);
  // This one token serves all phases, across every restart below, so it must stay valid when the
  // server stops and starts.
  const QString token = server.login(server.ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return 1;

  measureProfile(server, token, false, secs, "alone");
  if (!setLimits(server, {"signin-failures=1000000000"})) return 1;
  measureProfile(server, token, true, secs, "2 wrong-password clients, every attempt checked");
  if (!setLimits(server, {"signin-failures=5"})) return 1;
  measureProfile(server, token, true, secs, "2 wrong-password clients, sign-in limits on");

  // Has to come before addHistory, which fills the same database.
  const double fresh = posInitMs(server, token);
  server.stop();
  if (!addHistory(server, kHistoryOrders) || !server.start()) return 1;
  const double withHistory = posInitMs(server, token);
  std::printf("/pos/init: %.2f ms fresh, %.2f ms with %d paid orders (mean of %d)\n", fresh, withHistory,
              kHistoryOrders, kInitSamples);
  return 0;
}
