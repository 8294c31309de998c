// The kitchen screen on a busy evening: 300 open orders of six lines each on
// the local server (every third already being cooked, so the "รอรับ" tab
// shows 200 cards). Times, against the local server over loopback:
//   - a load to the painted grid: the screen's refresh until its window has
//     painted the new cards, beside a floor measured in the same run: a plain
//     HTTPS GET of the same body plus a bare grid of 300 plain cards painted;
//     the targets are 150 ms or less and at most twice the floor;
//   - a burst of 100 realtime events within one second (50 item cancels and
//     restores sent by one curl at once, each announcing the item and its order): the
//     loads it starts (at most 3) and how late a 2 ms timer of the event loop
//     runs meanwhile (p99 at most 16 ms);
//   - the program's peak memory (at most 200 MB).
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target kitchen_bench
//   build/release/bench/kitchen_bench [orders] [samples]     (defaults 300, 15)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "alerts/pos_realtime_service.h"
#include "bench_await.h"
#include "core/app_config.h"
#include "kitchen/widgets/kitchen_order_card.h"
#include "kitchen/widgets/kitchen_screen.h"
#include "quorvane/channel.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "ui/bundled_fonts.h"

namespace {

using qvtest::LocalServer;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Runs the event loop until done() holds or ms have passed.
bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

qint64 peakRssKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// A card as plain as a card gets: a rounded white box with a border.
class PlainCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xE2, 0xE8, 0xF0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

// The floor's GET: the same request the screen sends, read to its end.
double plainGetMs(QNetworkAccessManager& nam, const LocalServer& server, const QString& token, QByteArray* body) {
  QNetworkRequest req(QUrl(server.apiBase() + QStringLiteral("/kitchen/orders")));
  req.setRawHeader("Content-Type", "application/json");
  req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  req.setRawHeader("x-brand-id", LocalServer::demoBrandId().toUtf8());
  req.setSslConfiguration(server.sslConfiguration());
  QElapsedTimer t;
  t.start();
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  *body = reply->readAll();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  reply->deleteLater();
  return reply->error() == QNetworkReply::NoError ? ms : -1;
}

// The floor's grid: 300 plain cards made, placed and painted in a window.
double bareGridMs(int cards) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  spinUntil([] { return false; }, 50);
  QElapsedTimer t;
  t.start();
  auto* grid = new QWidget(&window);
  grid->setGeometry(window.rect());
  const int columns = 4;
  const double cw = (1280 - 3 * 12) / 4.0;
  for (int i = 0; i < cards; ++i) {
    auto* c = new PlainCard(grid);
    c->setGeometry(int((i % columns) * (cw + 12)), (i / columns) * 272, int(cw), 260);
    c->show();
  }
  grid->show();
  window.repaint();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int orders = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;
  const int samples = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 15;
  qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts"));

  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "kitchen_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  QProcess admin;
  admin.start(QStringLiteral(QV_SERVER_PROGRAM),
              {"--data-dir", server.dataDir(), "admin", "demo-kitchen", QString::number(orders)});
  if (!admin.waitForFinished(120000) || admin.exitCode() != 0) {
    std::fprintf(stderr, "kitchen_bench: demo-kitchen failed: %s\n", admin.readAllStandardError().constData());
    return 1;
  }
  const QString token = server.login(server.ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return 1;
  qvtest::pointAppAt(server);
  // The session the screen reads: the secure store's channel, answered here.
  quorvane::Messenger::instance().setMethodHandler(
      "quorvane/secure_storage",
      [token](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
        const QString key = args.toMap().value("key").toString();
        if (method == "read" && key == QLatin1String("access_token")) return result->success(token);
        if (method == "read" && key == QLatin1String("saved_brand_id"))
          return result->success(LocalServer::demoBrandId());
        if (method == "read" || method == "containsKey") return result->success();
        result->success();
      });
  std::printf("quorvane_server: %s\n%d open orders of 6 lines, %d samples\n", QV_SERVER_PROGRAM, orders, samples);

  // ---- floor
  QNetworkAccessManager nam;
  QByteArray body;
  plainGetMs(nam, server, token, &body);  // warms the connection up
  std::vector<double> gets, grids;
  for (int i = 0; i < samples; ++i) {
    gets.push_back(plainGetMs(nam, server, token, &body));
    grids.push_back(bareGridMs(orders));
  }
  const int listed = int(QJsonDocument::fromJson(body).object().value("data").toArray().size());
  const double floorMs = median(gets) + median(grids);

  // ---- the screen
  QWidget window;
  window.resize(1280, 800);
  window.show();
  auto* screen = new qv::kitchen::KitchenScreen(LocalServer::demoBrandId(), &window);
  screen->setGeometry(window.rect());
  screen->show();
  auto* state = screen->state();
  auto& feed = qv::PosRealtimeService::instance();
  if (!spinUntil([&] { return !state->isLoading && !screen->cards().isEmpty() && feed.isConnected(); }, 60000)) {
    std::fprintf(stderr, "kitchen_bench: the screen did not load\n");
    return 1;
  }
  spinUntil([] { return false; }, 500);
  std::vector<double> loads, answers;
  for (int i = 0; i < samples; ++i) {
    const int version = state->listsVersion;
    QElapsedTimer t;
    t.start();
    auto loading = state->fetchKitchenOrders();
    awaitTask(std::move(loading));
    answers.push_back(double(t.nsecsElapsed()) / 1e6);
    spinUntil(
        [&] {
          return state->listsVersion != version && !screen->cards().isEmpty() && screen->cards().first()->isVisible();
        },
        10000);
    window.repaint();
    loads.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  const double loadMs = median(loads);
  const int cards = int(screen->cards().size());

  // ---- the burst: 50 item toggles from another process within one second
  QStringList items;
  for (const QVariantMap& r : server.rows(
           "SELECT i.id FROM order_items i JOIN kitchen_orders k ON k.order_id = i.order_id WHERE k.state = 'pending' "
           "LIMIT 25"))
    items << r.value("id").toString();
  // One curl sends them all at once, so they reach the server within the second.
  QString config;
  for (int i = 0; i < 50; ++i) {
    const QString body = QStringLiteral("{\\\"itemId\\\":\\\"%1\\\",\\\"status\\\":\\\"%2\\\"}")
                             .arg(items.value(i % items.size()), i < 25 ? "cancelled" : "active");
    if (i) config += QStringLiteral("next\n");
    config += QStringLiteral(
                  "url = \"%1/kitchen/update-item-status\"\ncacert = \"%2\"\noutput = \"/dev/null\"\n"
                  "header = \"Authorization: Bearer %3\"\nheader = \"x-brand-id: %4\"\n"
                  "header = \"Content-Type: application/json\"\ndata = \"%5\"\n")
                  .arg(server.apiBase(), server.caFile(), token, LocalServer::demoBrandId(), body);
  }
  QFile configFile(server.dataDir() + QStringLiteral("/burst.curl"));
  if (!configFile.open(QIODevice::WriteOnly)) return 1;
  configFile.write(config.toUtf8());
  configFile.close();
  std::vector<double> gaps;
  QElapsedTimer tick;
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    gaps.push_back(double(tick.nsecsElapsed()) / 1e6);
    tick.restart();
  });
  const int loadsBefore = state->loadsStarted();
  QProcess burst;
  QElapsedTimer burstClock;
  burstClock.start();
  burst.start(QStringLiteral("curl"), {"-sS", "--parallel", "--parallel-max", "50", "--config", configFile.fileName()});
  tick.start();
  beat.start(2);
  spinUntil([&] { return burst.state() == QProcess::NotRunning; }, 30000);
  const double burstMs = double(burstClock.elapsed());
  spinUntil([&] { return !state->loadRunning() && !state->loadQueued(); }, 30000);
  spinUntil([] { return false; }, 300);
  beat.stop();
  const int burstLoads = state->loadsStarted() - loadsBefore;
  const double p99 = percentile(gaps, 0.99);
  const double maxGap = gaps.empty() ? -1 : *std::max_element(gaps.begin(), gaps.end());
  const qint64 peak = peakRssKiB();

  std::printf("floor: plain GET of %d orders %.2f ms (%d bytes) + bare grid of %d cards %.2f ms = %.2f ms\n", listed,
              median(gets), int(body.size()), orders, median(grids), floorMs);
  std::printf(
      "load to the painted grid (%d cards shown): median %.2f ms (answer applied %.2f ms), max %.2f ms  -> %s "
      "(<= 150 ms and <= %.2f ms)\n",
      cards, loadMs, median(answers), *std::max_element(loads.begin(), loads.end()),
      loadMs <= 150 && loadMs <= 2 * floorMs ? "ok" : "OVER", 2 * floorMs);
  std::printf(
      "burst of 50 item toggles (100 events) sent in %.0f ms: %d loads -> %s; event loop gap p99 %.2f ms, "
      "max %.2f ms -> %s\n",
      burstMs, burstLoads, burstLoads <= 3 ? "ok" : "OVER", p99, maxGap, p99 <= 16 ? "ok" : "OVER");
  std::printf("peak memory %.1f MB -> %s\n", double(peak) / 1024, peak >= 0 && peak <= 200 * 1024 ? "ok" : "OVER");
  delete screen;
  feed.stop();
  return 0;
}
