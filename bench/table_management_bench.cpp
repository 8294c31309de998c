// The owner's table screen with a large dining room: the demo store grown to
// 500 tables in 12 zones on the local server. Measures
//   (a) TableManagementScreenState::fetchTablesData end to end over loopback
//       HTTPS with its mirror write and natural sort, beside a floor made of
//       the same body fetched by a plain HTTPS GET plus a raw SQLite insert
//       of its 500 rows in one transaction (target: at most 2x the floor);
//   (b) a search keystroke on the open screen: filter, chips and the grid
//       laid out and drawn (target: p99 at most 16 ms);
//   (c) a live drag move: the visible subset merged into the whole order,
//       renumbered, laid out and drawn (target: p99 at most 16 ms);
//   (d) a batch of 100 new tables saved end to end, the reload included
//       (target: at most 1 s).
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target table_management_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/table_management_bench [samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "bench_await.h"
#include "bench_figures.h"
#include "core/clock.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "tables/table_management_screen_state.h"
#include "tables/widgets/table_management_screen.h"
#include "ui/overlay_host.h"
#include "bench_fonts.h"

namespace {

using qvtest::LocalServer;
using State = qv::tables::TableManagementScreenState;

constexpr int kTables = 500;
constexpr int kZones = 12;
constexpr int kBatch = 100;

bool growTables(const LocalServer& server) {
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, is_active, "
      "sort_order, created_at) VALUES(?1, ?2, ?3, ?4, 4, 'available', ?5, 1, ?6, '2026-01-01T00:00:00Z')",
      -1, &st, nullptr);
  for (int i = 0; ok && i < kTables - 10; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray label = QStringLiteral("T-%1").arg(i + 1).toUtf8();
    const QByteArray zone = QStringLiteral("โซน %1").arg(i % kZones + 1).toUtf8();
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
    sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, label.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, zone.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, token.constData(), -1, SQLITE_TRANSIENT);
    // Half without a manual order, so the natural sort of labels works too.
    if (i % 2)
      sqlite3_bind_int(st, 6, 10 + i);
    else
      sqlite3_bind_int(st, 6, 0);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

double median(const std::vector<double>& v) { return bench::figuresOf(v).median; }
double p99(const std::vector<double>& v) { return bench::figuresOf(v).p99; }

double floorMs(const LocalServer& server, const QString& token, const QString& dbPath) {
  QNetworkAccessManager nam;
  QElapsedTimer t;
  t.start();
  QNetworkRequest req(QUrl(server.apiBase() + QStringLiteral("/tables")));
  req.setSslConfiguration(server.sslConfiguration());
  req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  req.setRawHeader("x-brand-id", LocalServer::demoBrandId().toUtf8());
  req.setRawHeader("Content-Type", "application/json");
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  const QJsonArray rows = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
  sqlite3* db = nullptr;
  QFile::remove(dbPath);
  sqlite3_open(dbPath.toUtf8().constData(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE t(id TEXT PRIMARY KEY, brand_id TEXT, label TEXT, zone TEXT, "
               "access_token TEXT, sort_order INTEGER)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &st, nullptr);
  for (const QJsonValue& v : rows) {
    const QJsonObject o = v.toObject();
    const QByteArray id = o.value("id").toString().toUtf8(), label = o.value("label").toString().toUtf8(),
                     zone = o.value("zone").toString().toUtf8(), token = o.value("access_token").toString().toUtf8();
    sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "b", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, label.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, zone.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, token.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 6, o.value("sort_order").toInt());
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  const int samples = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

  LocalServer server;
  if (!server.start()) return std::fprintf(stderr, "server did not start\n"), 1;
  server.stop();
  if (!growTables(server)) return std::fprintf(stderr, "could not grow the tables\n"), 1;
  // Room for the batches beyond a store's default bound, as an operator may
  // allow.
  if (!server.setLimits({QStringLiteral("tables=2000")})) return std::fprintf(stderr, "limits not set\n"), 1;
  if (!server.start()) return std::fprintf(stderr, "server did not start again\n"), 1;
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());
  const QString token = server.login(LocalServer::ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return std::fprintf(stderr, "no sign-in\n"), 1;

  // (a) the load with its mirror, and its floor, interleaved.
  std::vector<double> loads, floors;
  auto state = State::create();
  state->brandId = LocalServer::demoBrandId();
  state->authToken = token;
  for (int i = 0; i < samples; ++i) {
    QElapsedTimer t;
    t.start();
    awaitTask(state->fetchTablesData());
    loads.push_back(double(t.nsecsElapsed()) / 1e6);
    floors.push_back(floorMs(server, token, home.path() + "/floor.db"));
  }
  if (state->tables.size() != kTables) return std::fprintf(stderr, "loaded %d tables\n", int(state->tables.size())), 1;
  const double loadMs = median(loads), floor = median(floors);
  std::printf(
      "(a) fetchTablesData with the mirror and natural sort: median %.1f ms; floor (plain GET + raw insert): "
      "median %.1f ms; ratio %.2f (target <= 2)\n",
      loadMs, floor, loadMs / floor);

  // The open screen with the loaded tables.
  QWidget window;
  window.resize(1280, 720);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  qvtest::FakeTimeSource clock;
  qv::setTimeSource(&clock);
  auto* screen = new qv::tables::TableManagementScreen(&window);
  screen->resize(window.size());
  screen->show();
  for (int i = 0; i < 20; ++i) app.processEvents();
  State& s = screen->state();
  s.brandId = LocalServer::demoBrandId();
  s.authToken = token;
  s.errorText.clear();
  s.isLoading = false;
  s.tables = state->tables;
  s.zoneOrder = state->zoneOrder;
  screen->rebuild();
  app.processEvents();

  // (b) keystrokes: a text typed and taken back, each step drawn.
  const QStringList typed{"t", "t-", "t-1", "t-12", "t-1", "t-", "t", "", "a", "a1", "a", "", "4", "45", "4", ""};
  std::vector<double> keys;
  for (int round = 0; round < samples; ++round)
    for (const QString& text : typed) {
      QElapsedTimer t;
      t.start();
      screen->searchField()->setText(text);
      screen->rebuild();
      window.repaint();
      app.processEvents();
      // The program's event loop deletes the tiles the filter took away;
      // this loop has none running, so it hands them over as that loop would.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  std::printf("(b) search keystroke: p50 %.2f ms, p99 %.2f ms over %d (target p99 <= 16)\n", median(keys), p99(keys),
              int(keys.size()));

  // (c) live moves of one table under a zone filter.
  s.selectZone(QStringLiteral("โซน 3"));
  screen->rebuild();
  app.processEvents();
  std::vector<double> moves;
  const QList<QVariantMap> shown = s.visibleTables();
  const QString dragged = shown.value(0).value("id").toString();
  s.beginDrag(dragged);
  screen->rebuild();
  app.processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (int i = 0; i < samples * 20; ++i) {
    clock.advance(200);
    const QString target = shown[1 + (i % std::min<int>(30, int(shown.size()) - 1))].value("id").toString();
    QElapsedTimer t;
    t.start();
    if (s.liveReorderTable(dragged, target, screen->canvas()->visible())) screen->canvas()->relayout(true);
    window.repaint();
    app.processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    moves.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  s.draggingTableId.reset();
  s.hasPendingReorder = false;
  s.pendingReorderItems.reset();
  std::printf("(c) live drag move (%d tables shown): p50 %.2f ms, p99 %.2f ms over %d (target p99 <= 16)\n",
              int(shown.size()), median(moves), p99(moves), int(moves.size()));
  qv::setTimeSource(nullptr);
  delete screen;

  // (d) a batch of 100 tables saved, the reload included.
  std::vector<double> batches;
  for (int round = 0; round < std::min(samples, 5); ++round) {
    QList<QVariantMap> entries;
    for (int i = 0; i < kBatch; ++i)
      entries << QVariantMap{{"label", QStringLiteral("N%1-%2").arg(round).arg(i + 1)},
                             {"access_token", state->generatePasscode()},
                             {"zone", QStringLiteral("โซนใหม่")}};
    QElapsedTimer t;
    t.start();
    awaitTask(state->saveBatchTables(entries, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    batches.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  if (state->tables.size() != kTables + kBatch * int(batches.size()))
    return std::fprintf(stderr, "after the batches: %d tables\n", int(state->tables.size())), 1;
  std::printf("(d) batch of %d tables saved end to end: median %.1f ms, worst %.1f ms (target <= 1000)\n", kBatch,
              median(batches), bench::figuresOf(batches).max);
  return 0;
}
