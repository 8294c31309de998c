// The largest store the per-store limits allow, and what its loads cost the
// other stores: the store is filled to every bound (each list at its count,
// each entry at its size, Thai texts), then its "/pos/init" is timed alone
// and with another store's small requests sent beside it, one after the
// other (5 ms apart) on a connection of their own: that store's "/api/profile" (answered
// on the event thread) and its own "/pos/init" (a small store's load, on the
// load workers). The floor is the same small requests before the store was
// filled, in the same run. Also the size and time of the large store's other
// load paths. A timed tool, not part of the tests; run it against a Release
// build:
//   cmake --preset release && cmake --build --preset release -- -j3 store_load_bench
//   build/release/bench/store_load_bench [rounds]     (default 10)
// On a machine busy with other work, a higher priority (nice -n -15) keeps
// its figures from being the scheduler's. It exits 2 when the largest load
// took 1 s or more, or a small request beside it 50 ms or more.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_await.h"
#include "bench_figures.h"
#include "largest_store.h"
#include "raw_client.h"
#include "support/local_server.h"

namespace {

using qvtest::LocalServer;
using qvtest::RawAnswer;
using qvtest::RawClient;

constexpr int kFloorSamples = 200;
constexpr double kInitBoundMs = 1000;
constexpr double kBesideBoundMs = 50;
constexpr qint64 kBesidePauseMs = 5;

QByteArray getRequest(const QByteArray& path, const QString& token, const QString& brand) {
  return RawClient::request("GET", path, {},
                            {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", brand.toLatin1()}});
}

struct Timed {
  double ms = -1;
  double firstByteMs = -1;  // until the first bytes of the answer came
  RawAnswer answer;
};

Timed timedGet(RawClient& c, const QByteArray& request) {
  const int before = int(c.answers.size());
  QElapsedTimer t;
  Timed out;
  const auto first = QObject::connect(&c.socket(), &QSslSocket::readyRead, &c, [&] {
    if (out.firstByteMs < 0) out.firstByteMs = double(t.nsecsElapsed()) / 1e6;
  });
  t.start();
  c.send(request);
  const bool answered = c.waitForAnswers(before + 1, 60000);
  QObject::disconnect(first);
  if (!answered) return out;
  out.ms = double(t.nsecsElapsed()) / 1e6;
  out.answer = c.answers.last();
  c.answers.clear();
  return out;
}

std::vector<double> samples(RawClient& c, const QByteArray& request, int n, std::vector<double>* firstBytes = nullptr) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const Timed t = timedGet(c, request);
    if (t.ms < 0 || t.answer.status != 200) return {};
    ms.push_back(t.ms);
    if (firstBytes) firstBytes->push_back(t.firstByteMs);
  }
  return ms;
}

// Large "/pos/init"s, one after the other, on a thread of their own (so
// that taking in their 14 MB holds up no measurement here), while this
// thread sends the small requests, a few milliseconds apart; a small answer
// that came while a large one was under way counts as beside it.
struct LargeLoads : QThread {
  int port = 0;
  QSslConfiguration ssl;
  QByteArray request;
  int count = 0;
  std::atomic<bool> inFlight{false};
  std::vector<double> ms;  // each one's time, read once the thread ended
  bool failed = false;

  void run() override {
    RawClient c;
    if (!c.connectTo(port, ssl)) {
      failed = true;
      return;
    }
    for (int i = 0; i < count && !failed; ++i) {
      QElapsedTimer t;
      inFlight = true;
      t.start();
      c.send(request);
      failed = !c.waitForAnswers(1, 60000) || c.answers.first().status != 200;
      inFlight = false;
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
      c.answers.clear();
      QThread::msleep(20);
    }
  }
};

bool besideLoads(const LocalServer& server, const QByteArray& bigRequest, int count, RawClient& small,
                 const QByteArray& smallRequest, std::vector<double>& big, std::vector<double>& beside) {
  LargeLoads loads;
  loads.port = server.port();
  loads.ssl = server.sslConfiguration();
  loads.request = bigRequest;
  loads.count = count;
  loads.start();
  while (!loads.isFinished()) {
    bench::sleepFor(kBesidePauseMs);
    const bool during = loads.inFlight;
    const Timed s = timedGet(small, smallRequest);
    if (s.ms < 0 || s.answer.status != 200) {
      loads.wait();
      return false;
    }
    if (during && loads.inFlight) beside.push_back(s.ms);
  }
  loads.wait();
  big.insert(big.end(), loads.ms.begin(), loads.ms.end());
  return !loads.failed;
}

void printFigures(const char* what, const std::vector<double>& ms) {
  if (ms.empty()) {
    std::printf("%-58s no samples\n", what);
    return;
  }
  bench::print(what, bench::figuresOf(ms), 58);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "store_load_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  const QString demo = LocalServer::demoBrandId(), second = LocalServer::otherBrandId();
  QString owner = server.login(server.ownerEmail(), server.passwords().owner);
  QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  if (owner.isEmpty() || other.isEmpty()) return 1;
  // The tables the server makes at their first use.
  server.get("/api/pos/init", owner, demo);
  server.get("/api/master-products", owner, demo);

  const QByteArray profile =
      RawClient::request("GET", "/api/profile", {}, {{"Authorization", "Bearer " + other.toLatin1()}});
  const QByteArray otherInit = getRequest("/api/pos/init", other, second);
  RawClient small;
  if (!small.connectTo(server.port(), server.sslConfiguration())) return 1;
  samples(small, profile, 20);  // warm-up
  const std::vector<double> floorProfile = samples(small, profile, kFloorSamples);
  const std::vector<double> floorInit = samples(small, otherInit, kFloorSamples);

  server.stop();
  qvtest::LargestStore made;
  QString error;
  QElapsedTimer fill;
  fill.start();
  if (!qvtest::fillLargestStore(server.dataDir() + QStringLiteral("/server.db"), demo, qvs::Limits(), &made, &error)) {
    std::fprintf(stderr, "store_load_bench: the store was not filled: %s\n", qPrintable(error));
    return 1;
  }
  const qint64 fillMs = fill.elapsed();
  if (!server.start()) return 1;
  owner = server.login(server.ownerEmail(), server.passwords().owner);
  other = server.login(server.otherOwnerEmail(), server.passwords().other);
  const QByteArray profile2 =
      RawClient::request("GET", "/api/profile", {}, {{"Authorization", "Bearer " + other.toLatin1()}});
  const QByteArray otherInit2 = getRequest("/api/pos/init", other, second);
  const QByteArray bigInit = getRequest("/api/pos/init", owner, demo);

  std::printf("quorvane_server: %s\n", QV_SERVER_PROGRAM);
  std::printf(
      "largest store (written in %lld ms): %d menu products, %d retail goods, %d discounts naming %d "
      "products, %d topping groups, %d food and %d retail categories, %d banners, %d tables with %d QR "
      "tickets\n",
      fillMs, made.menuProducts, made.retailProducts, made.discounts, made.discountLinks, made.toppingGroups,
      made.categories, made.masterCategories, made.banners, made.tables, made.tableTickets);

  RawClient big;
  RawClient small2;
  if (!big.connectTo(server.port(), server.sslConfiguration()) ||
      !small2.connectTo(server.port(), server.sslConfiguration(), QHostAddress(QStringLiteral("127.0.0.2"))))
    return 1;
  samples(small2, profile2, 20);  // warm-up
  const Timed first = timedGet(big, bigInit);
  if (first.answer.status != 200) {
    std::fprintf(stderr, "store_load_bench: /pos/init answered %d\n", first.answer.status);
    return 1;
  }
  const QJsonObject init = QJsonDocument::fromJson(first.answer.body).object();
  const double mib = double(first.answer.body.size()) / (1 << 20);
  std::printf(
      "/pos/init of the largest store: %lld bytes (%.1f MiB, %.0f %% of the program's 32 MiB answer cap), "
      "%lld products\n",
      qint64(first.answer.body.size()), mib, 100.0 * mib / 32, qint64(init.value("products").toArray().size()));

  std::vector<double> aloneFirstByte;
  const std::vector<double> alone = samples(big, bigInit, rounds, &aloneFirstByte);
  std::vector<double> bigBeside, profileBeside, initBeside;
  if (!besideLoads(server, bigInit, rounds, small2, profile2, bigBeside, profileBeside) ||
      !besideLoads(server, bigInit, rounds, small2, otherInit2, bigBeside, initBeside)) {
    std::fprintf(stderr, "store_load_bench: a large load or a small request failed\n");
    return 1;
  }

  std::printf("\n");
  printFigures("floor: other store's /api/profile, alone", floorProfile);
  printFigures("floor: other store's /pos/init, alone", floorInit);
  printFigures("largest store's /pos/init, alone", alone);
  printFigures("  of it, until its first bytes came (built)", aloneFirstByte);
  printFigures("largest store's /pos/init, small requests beside it", bigBeside);
  printFigures("other store's /api/profile while it runs", profileBeside);
  printFigures("other store's /pos/init while it runs", initBeside);
  if (!floorProfile.empty() && !profileBeside.empty() && !floorInit.empty() && !initBeside.empty()) {
    const double pRatio = bench::median(profileBeside) / bench::median(floorProfile);
    const double iRatio = bench::median(initBeside) / bench::median(floorInit);
    std::printf(
        "beside / floor (medians): /api/profile %.2fx, /pos/init %.2fx (%zu and %zu small answers while a "
        "large load was under way)\n",
        pRatio, iRatio, profileBeside.size(), initBeside.size());
    const auto past = [](const std::vector<double>& v) {
      return std::count_if(v.begin(), v.end(), [](double ms) { return ms >= kBesideBoundMs; });
    };
    std::printf("small answers beside it past %.0f ms: %td of %zu (/api/profile), %td of %zu (/pos/init)\n",
                kBesideBoundMs, past(profileBeside), profileBeside.size(), past(initBeside), initBeside.size());
  }

  // The store's other load paths.
  std::printf("\n");
  const struct {
    const char* path;
  } paths[] = {{"/api/products"}, {"/api/master-products"}, {"/api/discounts"},  {"/api/toppings"}, {"/api/banners"},
               {"/api/settings"}, {"/api/tables"},          {"/api/categories"}, {"/api/profile"}};
  for (const auto& p : paths) {
    const QByteArray req = getRequest(p.path, owner, demo);
    const Timed one = timedGet(big, req);
    const std::vector<double> ms = samples(big, req, 5);
    if (one.answer.status != 200 || ms.empty()) {
      std::printf("%-24s answered %d\n", p.path, one.answer.status);
      continue;
    }
    std::printf("%-24s %9lld bytes  median %8.2f ms  max %8.2f ms\n", p.path, qint64(one.answer.body.size()),
                bench::median(ms), bench::figuresOf(ms).max);
  }

  const double worstInit = bigBeside.empty() ? 0 : bench::figuresOf(bigBeside).max;
  const double worstSmall = std::max(profileBeside.empty() ? 0 : bench::figuresOf(profileBeside).max,
                                     initBeside.empty() ? 0 : bench::figuresOf(initBeside).max);
  const double worstAlone = alone.empty() ? 0 : bench::figuresOf(alone).max;
  const bool ok = std::max(worstAlone, worstInit) < kInitBoundMs && worstSmall < kBesideBoundMs;
  std::printf(
      "\nlargest /pos/init at most %.0f ms (bound %.0f ms); a small request beside it at most %.1f ms (bound "
      "%.0f ms): %s\n",
      std::max(worstAlone, worstInit), kInitBoundMs, worstSmall, kBesideBoundMs, ok ? "within" : "PAST");
  return ok ? 0 : 2;
}
