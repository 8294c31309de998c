// The sales dashboard with a year of sales: 100,000 orders of the demo store
// over the last 365 days (two lines each, some toppings, cash and PromptPay,
// tables, counter and take-away, three cashiers, about 3 % cancelled and some
// lines voided), written straight into the local server's database.
//
// Server: GET "/api/dashboard" for 30 and 180 days over loopback, against a
// raw SQLite aggregate of the same sums (the sales grouped by day, hour,
// method, table and cashier; the products; the toppings; the cancelled bills
// and lines) run on the server's file in this process. The target: the GET
// in at most twice the raw aggregate's time.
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
#include <sqlite3.h>
#include <vector>

#include "dashboard/dashboard_screen_state.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "raw_client.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "ui/bundled_fonts.h"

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
  sqlite3_prepare_v2(db,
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
      text(item, 9,
           topping ? QByteArray(R"([{"name":"ไข่มุก","price":10,"qty":1,"group_name":"ท็อปปิ้ง"}])") : "[]");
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

// The same sums, straight from the file: the sales' totals and their splits
// by day, hour, method, table and cashier, the products, the toppings, the
// voided lines and the cancelled bills.
double rawAggregateMs(const QString& file, qint64 fromMs, qint64 toMs, qint64* sales) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  const char* at = "CAST(ROUND((julianday(p.created_at) - 2440587.5) * 86400000) AS INTEGER)";
  const QString sold = QStringLiteral(
                           "WITH sold AS (SELECT p.order_id, p.total_amount AS amount, p.payment_method AS method, "
                           "json_extract(p.vat_snapshot, '$.vat_amount') AS vat, %1 AS ms, o.table_label, o.type, "
                           "o.staff_id FROM pai_orders p JOIN orders o ON o.id = p.order_id WHERE p.brand_id = ?1 AND "
                           "%1 >= ?2 AND %1 < ?3 AND p.status <> 'cancelled' AND o.status <> 'cancelled') ")
                           .arg(QLatin1String(at));
  const QStringList statements{
      sold + "SELECT COUNT(*), SUM(amount), SUM(vat), SUM(CASE WHEN method = 'CASH' THEN amount END) FROM sold",
      sold + "SELECT ms / 86400000, COUNT(*), SUM(amount) FROM sold GROUP BY 1",
      sold + "SELECT (ms / 3600000) % 24, COUNT(*), SUM(amount) FROM sold GROUP BY 1",
      sold + "SELECT method, COUNT(*), SUM(amount) FROM sold GROUP BY 1",
      sold + "SELECT type, table_label, COUNT(*), SUM(amount) FROM sold GROUP BY 1, 2",
      sold + "SELECT staff_id, COUNT(*), SUM(amount) FROM sold GROUP BY 1",
      sold + "SELECT i.product_id, SUM(i.quantity), SUM(i.quantity * i.price) FROM sold s JOIN order_items i ON "
             "i.order_id = s.order_id WHERE i.status <> 'cancelled' GROUP BY 1",
      sold + "SELECT json_extract(t.value, '$.name'), SUM(json_extract(t.value, '$.qty')), "
             "SUM(json_extract(t.value, '$.price')) FROM sold s JOIN order_items i ON i.order_id = s.order_id, "
             "json_each(i.toppings_snapshot) t WHERE i.status <> 'cancelled' GROUP BY 1",
      sold + "SELECT COUNT(*), SUM(i.quantity * i.price) FROM sold s JOIN order_items i ON i.order_id = s.order_id "
             "WHERE i.status = 'cancelled'",
      QStringLiteral("SELECT COUNT(*), SUM(p.total_amount) FROM pai_orders p JOIN orders o ON o.id = p.order_id WHERE "
                     "p.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 AND (p.status = 'cancelled' OR o.status = "
                     "'cancelled')")
          .arg(QLatin1String(at))};
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  QElapsedTimer t;
  t.start();
  for (int n = 0; n < statements.size(); ++n) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = statements[n].toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw aggregate: %s\n", sqlite3_errmsg(db));
      sqlite3_close(db);
      return -1;
    }
    sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, fromMs);
    sqlite3_bind_int64(st, 3, toMs);
    qint64 count = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      if (n == 0) count += sqlite3_column_int64(st, 0);
    if (n == 0 && sales) *sales = count;
    sqlite3_finalize(st);
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  sqlite3_close(db);
  return ms;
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

// The GUI thread's own CPU time: on a shared machine the wall time also
// holds the waits for a core.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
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
  qv::registerBundledFontsOnce();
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
    std::vector<double> get, raw;
    qint64 rawSales = 0;
    for (int i = 0; i <= samples; ++i) {  // the first of each warms up
      QElapsedTimer t;
      t.start();
      c.send(req);
      if (!c.waitForAnswers(int(c.answers.size()) + 1, 600000) || c.answers.last().status != 200) {
        std::fprintf(stderr, "dashboard_bench: GET failed\n");
        return 1;
      }
      const double ms = double(t.nsecsElapsed()) / 1e6;
      const double r = rawAggregateMs(server.dataDir() + "/server.db",
                                      QDateTime(first, QTime(0, 0)).toMSecsSinceEpoch(),
                                      QDateTime(last.addDays(1), QTime(0, 0)).toMSecsSinceEpoch(), &rawSales);
      if (i == 0) continue;
      get.push_back(ms);
      raw.push_back(r);
    }
    const QJsonObject summary =
        QJsonDocument::fromJson(c.answers.last().body).object().value("data").toObject().value("summary").toObject();
    if (days == 180) reply180 = c.answers.last().body;
    const double g = median(get), r = median(raw);
    const bool met = g <= 2 * r;
    allMet = allMet && met;
    std::printf("GET /dashboard %3d days: median %8.2f ms; raw SQLite aggregate %8.2f ms; ratio %.2f (floor 2.00) %s"
                "   [%d bills, raw %lld]\n",
                days, g, r, g / r, met ? "met" : "NOT MET", summary.value("totalOrders").toInt(), rawSales);
  }

  // The client: the reply's bytes to the painted dashboard.
  qvtest::pointAppAt(server);
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new qv::dashboard::DashboardScreen(&window);
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (screen->state()->isLoading && settle.elapsed() < 30000) app.processEvents(QEventLoop::AllEvents, 50);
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
  std::printf("reply to painted dashboard (%d chart points, 1280x860): median %.2f ms, max %.2f ms (floor 100 ms) %s"
              "   [this thread's CPU: median %.2f ms, max %.2f ms]\n",
              points, m, *std::max_element(client.begin(), client.end()), m <= 100 ? "met" : "NOT MET",
              median(clientCpu), *std::max_element(clientCpu.begin(), clientCpu.end()));
  return allMet ? 0 : 2;
}
