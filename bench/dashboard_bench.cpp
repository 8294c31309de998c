// The sales dashboard with a year of sales: 100,000 orders of the demo store
// over the last 365 days (two lines each, some toppings, cash and PromptPay,
// tables, counter and take-away, three cashiers, about 3 % cancelled and some
// lines voided), written straight into the local server's database.
//
// Server: GET "/api/dashboard" for 30 and 180 days over loopback, against a
// floor run on the server's file in this process: one pass over the same
// rows that sums every figure of the report (the sales by day, hour, method,
// table and cashier; the products; the toppings; the cancelled bills and
// lines), its figures held against the reply's. The target: the GET in at
// most 1.3 times the floor's time. Beside it, the CPU time each used (the
// server's process from /proc, the floor's thread): on a shared machine the
// wall times also hold the waits for a core. While a GET runs the client
// sleeps in its event loop: a client polling on the other bench core cost
// the server about a third more processor time for the same report.
//
// Client: from the 180-day reply's bytes to the painted dashboard (decode,
// apply, redraw the screen's body, paint it at 1280 by 860) with its 180
// chart points. Each sample gets its own amounts (the reply's money figures
// scaled), so every report shows figures the screen has not shown before.
// The target: 100 ms.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target dashboard_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/dashboard_bench [orders] [samples]   (100000, 15)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sched.h>
#include <unistd.h>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_await.h"
#include "bench_fonts.h"
#include "dashboard/dashboard_screen_state.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "raw_client.h"
#include "support/local_server.h"
#include "support/local_server_test.h"

namespace {

using qvtest::LocalServer;
using qvtest::RawClient;

QByteArray id() { return QUuid::createUuid().toByteArray(QUuid::WithoutBraces); }

bool addHistory(const LocalServer& server, int orders) {
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  struct Product {
    QByteArray id, name;
    double price;
  };
  std::vector<Product> products;
  std::vector<std::pair<QByteArray, QByteArray>> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, name, price FROM products WHERE brand_id = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    products.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_double(st, 2)});
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT id, label FROM tables WHERE brand_id = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1))});
  sqlite3_finalize(st);
  if (products.empty() || tables.empty()) return false;

  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *order = nullptr, *item = nullptr, *pay = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO orders(id, brand_id, table_id, table_label, channel, status, total_price, type, "
                     "payment_id, staff_id, created_at, updated_at) VALUES(?1, ?2, ?3, ?4, 'pos', ?5, ?6, ?7, ?8, ?9, "
                     "?10, ?10)",
                     -1, &order, nullptr);
  sqlite3_prepare_v2(
      db,
      "INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, price, status, "
      "toppings_snapshot, created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
      -1, &item, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO pai_orders(id, order_id, brand_id, total_amount, payment_method, status, "
                     "vat_snapshot, data, created_at, synced_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                     -1, &pay, nullptr);
  const auto text = [](sqlite3_stmt* s, int i, const QByteArray& v) {
    if (v.isNull())
      sqlite3_bind_null(s, i);
    else
      sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
  };
  const auto step = [](sqlite3_stmt* s) {
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
  };
  const QByteArray cashiers[] = {"a1c0ffee-0000-4000-8000-000000000001", "a1c0ffee-0000-4000-8000-000000000002",
                                 "a1c0ffee-0000-4000-8000-000000000003"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pct(0, 99);
  const qint64 end = QDateTime::currentMSecsSinceEpoch() - 3600000;
  const qint64 span = qint64(365) * 86400000;
  bool ok = order && item && pay;
  for (int i = 0; ok && i < orders; ++i) {
    const QByteArray orderId = id(), payId = id();
    const QByteArray at =
        QDateTime::fromMSecsSinceEpoch(end - span + span * i / orders, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
    const bool cancelled = pct(rng) < 3;
    const int channel = pct(rng);
    const bool atTable = channel < 45, takeaway = channel >= 85;
    const auto& table = tables[size_t(i) % tables.size()];
    double total = 0;
    for (int l = 0; ok && l < 2; ++l) {
      const Product& p = products[size_t(rng() % products.size())];
      const bool topping = pct(rng) < 20;
      const bool voided = !cancelled && l == 1 && pct(rng) < 3;
      if (!voided) total += p.price + (topping ? 10 : 0);
      text(item, 1, id());
      text(item, 2, orderId);
      text(item, 3, brand);
      text(item, 4, p.id);
      text(item, 5, p.name);
      sqlite3_bind_int(item, 6, 1);
      sqlite3_bind_double(item, 7, p.price);
      text(item, 8, voided || cancelled ? "cancelled" : "served");
      text(item, 9, topping ? QByteArray(R"([{"name":"ไข่มุก","price":10,"qty":1,"group_name":"ท็อปปิ้ง"}])") : "[]");
      text(item, 10, at);
      ok = step(item);
    }
    text(order, 1, orderId);
    text(order, 2, brand);
    text(order, 3, atTable ? table.first : QByteArray());
    text(order, 4, atTable ? table.second : QByteArray());
    text(order, 5, cancelled ? "cancelled" : "paid");
    sqlite3_bind_double(order, 6, total);
    text(order, 7, atTable ? "table" : takeaway ? "takeaway" : "walk_in");
    text(order, 8, payId);
    text(order, 9, cashiers[i % 3]);
    text(order, 10, at);
    ok = ok && step(order);
    const double vat = std::round(total * 7.0 / 107.0 * 100) / 100;
    text(pay, 1, payId);
    text(pay, 2, orderId);
    text(pay, 3, brand);
    sqlite3_bind_double(pay, 4, total);
    text(pay, 5, pct(rng) < 55 ? "CASH" : "PROMPTPAY");
    text(pay, 6, cancelled ? "cancelled" : "paid");
    text(pay, 7,
         QStringLiteral(R"({"vat_mode":"included","vat_rate":7,"vat_amount":%1,"subtotal_before_vat":%2})")
             .arg(vat)
             .arg(total - vat)
             .toUtf8());
    text(pay, 8, QByteArray(R"({"cashier_id":")") + cashiers[i % 3] + "\"}");
    text(pay, 9, at);
    ok = ok && step(pay);
  }
  sqlite3_finalize(order);
  sqlite3_finalize(item);
  sqlite3_finalize(pay);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// This thread's own CPU time: on a shared machine the wall time also
// holds the waits for a core.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The floor: every figure of the report from one pass over the same rows,
// straight from the file in this process. One statement reads the period's
// payments in time order, each with its bill and, for a sale, its lines;
// plain C++ sums them as they come (each JSON text parsed once); a second,
// small statement counts the bills cancelled before anyone paid them, and a
// third names the products. No HTTP, no answer built.
struct Sale {
  double revenue = 0;
  qint64 bills = 0;
};
struct Floor {
  double ms = -1, cpuMs = 0;
  // A few of its figures, to hold against the report's.
  qint64 sales = 0, cancelledBills = 0, itemsSold = 0, products = 0, toppings = 0;
  double revenue = 0, vat = 0, cash = 0, transfer = 0, cancelledItems = 0, cancelledItemsAmount = 0;
};

double jsonNumberOr(const QJsonValue& v, double otherwise) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return v.toString().toDouble();
  return v.isNull() || v.isUndefined() ? otherwise : 0;
}

Floor onePassAggregate(const QString& file, qint64 fromMs, qint64 toMs, qint64 offsetMs) {
  Floor f;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return f;
  const char* at = "CAST(ROUND((julianday(p.created_at) - 2440587.5) * 86400000) AS INTEGER)";
  const QByteArray scan =
      QStringLiteral(
          "SELECT p.rowid, %1, p.total_amount, UPPER(p.payment_method), p.status = 'cancelled' OR o.status = "
          "'cancelled', p.vat_snapshot, o.staff_id, o.type, o.table_label, i.rowid, i.product_id, i.product_name, "
          "i.quantity, i.price, i.status = 'cancelled', i.toppings_snapshot FROM pai_orders p LEFT JOIN orders o ON "
          "o.id = p.order_id LEFT JOIN order_items i ON i.order_id = p.order_id AND p.status <> 'cancelled' AND "
          "o.status <> 'cancelled' WHERE p.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 ORDER BY %1, p.id")
          .arg(QLatin1String(at))
          .toUtf8();
  const QByteArray unpaid = QStringLiteral(
                                "SELECT COUNT(*), SUM(o.total_price) FROM orders o WHERE o.brand_id = ?1 AND o.status "
                                "= 'cancelled' AND %1 >= ?2 AND %1 < ?3 AND NOT EXISTS (SELECT 1 FROM pai_orders x "
                                "WHERE x.order_id = o.id)")
                                .arg(QStringLiteral("CAST(ROUND((julianday(o.created_at) - 2440587.5) * 86400000) AS "
                                                    "INTEGER)"))
                                .toUtf8();
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  const auto text = [](sqlite3_stmt* st, int col) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return t ? std::string(t, size_t(sqlite3_column_bytes(st, col))) : std::string();
  };
  QElapsedTimer t;
  t.start();
  const double cpuFrom = threadCpuMs();
  Sale all, cancelled;
  double vat = 0, cash = 0, transfer = 0, cancelledLines = 0, cancelledLinesAmount = 0;
  std::unordered_map<qint64, Sale> byDay, byHour;
  std::unordered_map<std::string, Sale> byMethod, byCashier, byTable;
  struct Item {
    double qty = 0, revenue = 0;
  };
  std::unordered_map<std::string, Item> items, toppings;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, scan.constData(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return f;
  }
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, fromMs);
  sqlite3_bind_int64(st, 3, toMs);
  sqlite3_int64 payment = -1;
  bool sold = false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (sqlite3_column_int64(st, 0) != payment) {
      payment = sqlite3_column_int64(st, 0);
      sold = sqlite3_column_int(st, 4) == 0;
      const double amount = sqlite3_column_double(st, 2);
      Sale& into = sold ? all : cancelled;
      into.revenue += amount;
      ++into.bills;
      if (!sold) continue;
      const QJsonObject snapshot =
          QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 5)))).object();
      vat += jsonNumberOr(snapshot.value("vat_amount"), 0);
      const std::string method = text(st, 3);
      if (method == "CASH") cash += amount;
      if (method == "PROMPTPAY" || method == "QR" || method == "TRANSFER") transfer += amount;
      const std::string type = text(st, 7), label = text(st, 8);
      const qint64 local = sqlite3_column_int64(st, 1) + offsetMs;
      for (Sale* s : {&byMethod[method], &byCashier[text(st, 6)],
                      &byTable[type == "takeaway" ? "takeaway"
                               : type == "table"  ? "table " + label
                                                  : "walk-in"],
                      &byDay[local / 86400000], &byHour[local / 3600000 % 24]}) {
        s->revenue += amount;
        ++s->bills;
      }
    }
    if (!sold || sqlite3_column_type(st, 9) == SQLITE_NULL) continue;
    const double qty = sqlite3_column_double(st, 12), price = sqlite3_column_double(st, 13);
    const std::string list = text(st, 15);
    const QJsonArray lineToppings =
        list.empty() || list == "[]" ? QJsonArray() : QJsonDocument::fromJson(QByteArray::fromStdString(list)).array();
    if (sqlite3_column_int(st, 14) != 0) {
      double value = price;
      for (const QJsonValue& v : lineToppings) value += jsonNumberOr(v["price"], 0) * jsonNumberOr(v["qty"], 1);
      cancelledLines += qty;
      cancelledLinesAmount += qty * value;
      continue;
    }
    Item& item = items[text(st, 10)];
    item.qty += qty;
    item.revenue += qty * price;
    for (const QJsonValue& v : lineToppings) {
      Item& topping = toppings[v["name"].toString().toStdString()];
      topping.qty += jsonNumberOr(v["qty"], 1) * qty;
      topping.revenue += jsonNumberOr(v["price"], 0) * jsonNumberOr(v["qty"], 1) * qty;
    }
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, unpaid.constData(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, fromMs);
    sqlite3_bind_int64(st, 3, toMs);
    if (sqlite3_step(st) == SQLITE_ROW) {
      cancelled.bills += sqlite3_column_int64(st, 0);
      cancelled.revenue += sqlite3_column_double(st, 1);
    }
    sqlite3_finalize(st);
  }
  std::unordered_map<std::string, std::string> names;
  if (sqlite3_prepare_v2(db, "SELECT id, name FROM products WHERE brand_id = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) names[text(st, 0)] = text(st, 1);
    sqlite3_finalize(st);
  }
  // The lists in the report's order, named.
  struct Row {
    std::string name;
    Item sum;
  };
  std::vector<Row> itemRows, toppingRows;
  for (const auto& [id, sum] : items) {
    itemRows.push_back({names[id], sum});
    f.itemsSold += qint64(sum.qty);
  }
  for (const auto& [name, sum] : toppings) toppingRows.push_back({name, sum});
  std::sort(itemRows.begin(), itemRows.end(), [](const Row& a, const Row& b) { return a.sum.revenue > b.sum.revenue; });
  std::sort(toppingRows.begin(), toppingRows.end(), [](const Row& a, const Row& b) { return a.sum.qty > b.sum.qty; });
  f.ms = double(t.nsecsElapsed()) / 1e6;
  f.cpuMs = threadCpuMs() - cpuFrom;
  f.sales = all.bills;
  f.revenue = all.revenue;
  f.vat = vat;
  f.cash = cash;
  f.transfer = transfer;
  f.cancelledItems = cancelledLines;
  f.cancelledItemsAmount = cancelledLinesAmount;
  f.cancelledBills = cancelled.bills;
  f.products = qint64(itemRows.size());
  f.toppings = qint64(toppingRows.size());
  sqlite3_close(db);
  return f;
}

// The CPU time (user and system) the local server's process has used so
// far, from /proc: the GET's own cost, beside its wall time on a shared
// machine. -1 when the process is not found.
// The /proc folder of the server listening on port, empty when none is found.
QString serverProc(int port) {
  const QByteArray wanted = QByteArray("--port\0", 7) + QByteArray::number(port) + '\0';
  for (const QFileInfo& entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    entry.fileName().toInt(&numeric);
    if (!numeric) continue;
    QFile cmdline(entry.filePath() + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted)) return entry.filePath();
  }
  return {};
}

double serverCpuMs(int port) {
  const QString proc = serverProc(port);
  QFile stat(proc + QStringLiteral("/stat"));
  if (proc.isEmpty() || !stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // Fields after the command's closing parenthesis: utime is the 12th, stime the 13th.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Every thread of this process and of the server on the first core this
// process may use. The GET and its floor then run on the same core: on two
// cores of a shared machine one core was at times half again as slow as the
// other, and the ratio measured which process had landed there, not the
// code. The client sleeps while a GET runs, so one core costs the GET no
// time of its own.
int onOneCore(int port) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
  if (core == CPU_SETSIZE) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  const QString server = serverProc(port);
  if (server.isEmpty()) return -1;
  for (const QString& proc : {QStringLiteral("/proc/self"), server})
    for (const QString& task : QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (sched_setaffinity(pid_t(task.toInt()), sizeof one, &one) != 0) return -1;
  return core;
}

// The reply with its money figures (revenues, amounts, VAT) times factor,
// counts kept.
QJsonValue scaled(const QJsonValue& v, double factor, const QString& key = {}) {
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = scaled(it.value(), factor, it.key());
    return o;
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (auto it = a.begin(); it != a.end(); ++it) *it = scaled(*it, factor, key);
    return a;
  }
  const QString k = key.toLower();
  const bool money = k.contains(QLatin1String("revenue")) || k.contains(QLatin1String("amount")) ||
                     k.contains(QLatin1String("sales")) ||
                     (k.contains(QLatin1String("vat")) && !k.contains(QLatin1String("avatar")) &&
                      !k.contains(QLatin1String("mode")) && !k.contains(QLatin1String("rate")));
  if (v.isDouble() && money) return std::round(v.toDouble() * factor * 100) / 100;
  return v;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The screen's own database and preferences go to a folder of this run.
  QTemporaryDir home;
  for (const char* key : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(key, (home.path() + "/" + key).toUtf8());
  QApplication app(argc, argv);
  const int orders = argc > 1 ? qMax(100, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
  const int samples = argc > 2 ? qMax(3, QString::fromLocal8Bit(argv[2]).toInt()) : 15;
  qvbench::useBundledFonts();
  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "dashboard_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  const QString token = server.login(server.ownerEmail(), server.passwords().owner);
  server.stop();
  QElapsedTimer writing;
  writing.start();
  if (token.isEmpty() || !addHistory(server, orders) || !server.start()) {
    std::fprintf(stderr, "dashboard_bench: the history was not written\n");
    return 1;
  }
  std::printf("%d orders over the last 365 days (written in %.1f s), %d samples each\n", orders,
              double(writing.elapsed()) / 1000, samples);

  const int core = onOneCore(server.port());
  if (core < 0) {
    std::fprintf(stderr, "dashboard_bench: could not put the server and the floor on one core\n");
    return 1;
  }
  std::printf("the server and the floor both on core %d\n", core);
  RawClient c;
  if (!c.connectTo(server.port(), server.sslConfiguration())) return 1;
  QByteArray reply180;
  bool allMet = true;
  for (int days : {30, 180}) {
    const QDate last = QDate::currentDate(), first = last.addDays(-(days - 1));
    const QByteArray req = RawClient::request(
        "GET",
        "/api/dashboard?start_date=" + first.toString("yyyy-MM-dd").toLatin1() +
            "&end_date=" + last.toString("yyyy-MM-dd").toLatin1(),
        {}, {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", LocalServer::demoBrandId().toLatin1()}});
    const qint64 fromMs = QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 toMs = QDateTime(last.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 offsetMs = qint64(QDateTime(first, QTime(0, 0)).offsetFromUtc()) * 1000;
    std::vector<double> get, floor, getCpu, floorCpu;
    Floor figures;
    for (int i = 0; i <= samples; ++i) {  // the first of each warms up
      const double serverFrom = serverCpuMs(server.port());
      QElapsedTimer t;
      t.start();
      c.send(req);
      if (!c.waitForAnswers(int(c.answers.size()) + 1, 600000) || c.answers.last().status != 200) {
        std::fprintf(stderr, "dashboard_bench: GET failed\n");
        return 1;
      }
      const double ms = double(t.nsecsElapsed()) / 1e6;
      const double serverCpu = serverCpuMs(server.port()) - serverFrom;
      figures = onePassAggregate(server.dataDir() + "/server.db", fromMs, toMs, offsetMs);
      if (figures.ms < 0) return 1;
      if (i == 0) continue;
      get.push_back(ms);
      floor.push_back(figures.ms);
      getCpu.push_back(serverCpu);
      floorCpu.push_back(figures.cpuMs);
    }
    const QJsonObject summary =
        QJsonDocument::fromJson(c.answers.last().body).object().value("data").toObject().value("summary").toObject();
    if (days == 180) reply180 = c.answers.last().body;
    // The floor must have summed what the report sums.
    const QJsonObject cancels = summary.value("cancellationStats").toObject();
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.05; };
    const bool agree = figures.sales == summary.value("totalOrders").toInteger() &&
                       near(figures.revenue, summary.value("totalRevenue").toDouble()) &&
                       near(figures.vat, summary.value("vatAmount").toDouble()) &&
                       near(figures.cash, summary.value("totalCash").toDouble()) &&
                       near(figures.transfer, summary.value("totalTransfer").toDouble()) &&
                       figures.itemsSold == summary.value("totalItemsSold").toInteger() &&
                       figures.products == summary.value("productCount").toInteger() &&
                       figures.toppings == summary.value("toppingCount").toInteger() &&
                       figures.cancelledBills == cancels.value("cancelledBillsCount").toInteger() &&
                       qint64(figures.cancelledItems) == cancels.value("cancelledItemsCount").toInteger() &&
                       near(figures.cancelledItemsAmount, cancels.value("cancelledItemsAmount").toDouble());
    const double g = median(get), r = median(floor);
    const bool met = agree && g <= 1.3 * r;
    allMet = allMet && met;
    std::printf(
        "GET /dashboard %3d days: median %8.2f ms; one-pass floor %8.2f ms; ratio %.2f (target <= 1.30) %s"
        "   [%lld bills; the floor's figures %s the report's]\n",
        days, g, r, g / r, met ? "met" : "NOT MET", qint64(summary.value("totalOrders").toInteger()),
        agree ? "equal" : "DIFFER FROM");
    std::printf(
        "                         CPU: the server's per GET median %8.2f ms; the floor's %8.2f ms; ratio %.2f\n",
        median(getCpu), median(floorCpu), median(getCpu) / median(floorCpu));
  }

  // The client: the reply's bytes to the painted dashboard.
  qvtest::pointAppAt(server);
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new qv::dashboard::DashboardScreen(&window);
  window.show();
  bench::waitFor([&] { return !screen->state()->isLoading; }, 30000);
  for (int i = 0; i < 10; ++i) app.processEvents();
  std::vector<QByteArray> replies;
  for (int i = 0; i <= samples; ++i)
    replies.push_back(
        QJsonDocument(scaled(QJsonDocument::fromJson(reply180).object(), 1.0 + 0.013 * i).toObject()).toJson());
  std::vector<double> client, clientCpu;
  int points = 0;
  for (int i = 0; i <= samples; ++i) {
    QElapsedTimer t;
    t.start();
    const double cpuFrom = threadCpuMs();
    const QVariantMap data = QJsonDocument::fromJson(replies[size_t(i)]).object().toVariantMap().value("data").toMap();
    screen->state()->applyReport(data, {}, {}, QStringLiteral("last180days"), std::nullopt);
    screen->rebuildNow();
    const QPixmap painted = window.grab();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu = threadCpuMs() - cpuFrom;
    points = int(screen->state()->chartData.size());
    if (painted.isNull()) return 1;
    app.processEvents();
    if (i > 0) {
      client.push_back(ms);
      clientCpu.push_back(cpu);
    }
  }
  const double m = median(client);
  allMet = allMet && m <= 100;
  std::printf(
      "reply to painted dashboard (%d chart points, 1280x860): median %.2f ms, max %.2f ms (floor 100 ms) %s"
      "   [this thread's CPU: median %.2f ms, max %.2f ms]\n",
      points, m, *std::max_element(client.begin(), client.end()), m <= 100 ? "met" : "NOT MET", median(clientCpu),
      *std::max_element(clientCpu.begin(), clientCpu.end()));
  return allMet ? 0 : 2;
}
