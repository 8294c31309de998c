// The ingredient movement history with 20,000 movements of the demo café,
// written straight into the local server's database.
//
// Server: GET "/api/ingredients?view=history" of the page at offset 19,980
// over loopback, against the raw SQLite query of that page (the same join
// and order) on the server's file in this process. The target: the GET in at
// most twice the raw query's time.
//
// Client: 1,000 movements loaded (the first 50 pages of the server's
// answers) in the history screen at 1280 by 860, with the app's fonts; a
// chip tap (the filter set, the list rebuilt, its layout settled and the
// whole window repainted into its backing store, more than a tap dirties)
// beside a bare widget update of the same size (a plain label of 1280 by
// 860 given a new text and repainted the same way). The target: p99 of the
// tap at most 16 ms. Both paint into their window's own buffer: a grab
// makes a fresh 4 MB pixmap each time, and on a loaded machine that timed
// the allocator's page faults more than the screen.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target ingredient_history_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/ingredient_history_bench [movements] [samples]   (20000, 40; ten
//   times as many taps)
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "ingredients/ingredient_history_state.h"
#include "ingredients/widgets/ingredient_history_screen.h"
#include "raw_client.h"
#include "support/local_server.h"
#include "ui/bundled_fonts.h"

namespace qvtest {
QString sourceDir();  // source_dir.cpp
}

namespace {

using qvtest::LocalServer;
using qvtest::RawClient;

const char kPageSql[] =
    "SELECT m.id, m.movement_type, m.quantity_delta, m.note, m.created_at, m.order_id, i.name, i.image_url, "
    "c.name AS category, COALESCE(NULLIF(mu.symbol, ''), mu.name) AS base_unit FROM ingredient_movements m JOIN "
    "ingredients i ON i.id = m.ingredient_id LEFT JOIN ingredient_categories c ON c.id = i.category_id LEFT JOIN "
    "measurement_units mu ON mu.id = i.base_unit_id WHERE m.brand_id = ?1 ORDER BY m.created_at DESC, m.rowid DESC "
    "LIMIT ?2 OFFSET ?3";

bool addMovements(const LocalServer& server, int total) {
  sqlite3* db = nullptr;
  if (sqlite3_open((server.dataDir() + "/server.db").toUtf8().constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  std::vector<QByteArray> ingredients;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM ingredients WHERE brand_id = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    ingredients.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ingredient_movements WHERE brand_id = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_step(st);
  const int have = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (ingredients.empty()) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(
      db,
      "INSERT INTO ingredient_movements(id, brand_id, ingredient_id, movement_type, quantity_delta, note, "
      "order_id, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      -1, &st, nullptr);
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
  QByteArray order;
  bool ok = true;
  static const char* kTypes[] = {"SALE_CONSUMPTION", "SALE_CONSUMPTION", "SALE_CONSUMPTION", "RECEIVE", "WASTE",
                                 "ADJUST_OUT"};
  for (int i = have; i < total; ++i) {
    const char* type = kTypes[i % 6];
    if (i % 3 == 0) order = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray at = start.addSecs(qint64(i) * 1700).toString(Qt::ISODateWithMs).toUtf8();
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, ingredients[size_t(i) % ingredients.size()].constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, type, -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 5, type[0] == 'R' ? 10 : -1.5);
    sqlite3_bind_text(st, 6, "Auto deduct from recipe", -1, SQLITE_STATIC);
    if (type[0] == 'S')
      sqlite3_bind_text(st, 7, order.constData(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(st, 7);
    sqlite3_bind_text(st, 8, at.constData(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

double rawPageMs(const QString& file, int offset) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kPageSql, -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, 20);
  sqlite3_bind_int(st, 3, offset);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) ++rows;
  sqlite3_finalize(st);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  sqlite3_close(db);
  return rows > 0 ? ms : -1;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return -1;
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  for (const char* key : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(key, (home.path() + "/" + key).toUtf8());
  QApplication app(argc, argv);
  const int total = argc > 1 ? qMax(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
  const int samples = argc > 2 ? qMax(5, QString::fromLocal8Bit(argv[2]).toInt()) : 40;
  // The bundled faces and the family list the app's theme sets: Thai text
  // and the emoji in the headings cost here what they cost in the app.
  if (qv::registerBundledFonts(qvtest::sourceDir() + "/app/assets/fonts") == 0) {
    std::fprintf(stderr, "ingredient_history_bench: the bundled fonts were not found (scripts/fetch_fonts.sh)\n");
    return 1;
  }
  QFont appFont = QApplication::font();
  appFont.setFamilies({"Kanit", "Sarabun", "Apple Color Emoji", "Noto Color Emoji", "Segoe UI Emoji", "sans-serif"});
  QApplication::setFont(appFont);
  LocalServer server;
  if (!server.start()) return 1;
  const QString token = server.login(server.ownerEmail(), server.passwords().owner);
  server.stop();
  if (token.isEmpty() || !addMovements(server, total) || !server.start()) {
    std::fprintf(stderr, "ingredient_history_bench: the movements were not written\n");
    return 1;
  }
  RawClient c;
  if (!c.connectTo(server.port(), server.sslConfiguration())) return 1;
  const auto page = [&](int offset) -> QByteArray {
    c.send(RawClient::request(
        "GET",
        "/api/ingredients?view=history&limit=20&offset=" + QByteArray::number(offset) +
            "&brand_id=" + LocalServer::demoBrandId().toLatin1(),
        {}, {{"x-pos-token", token.toLatin1()}, {"x-brand-id", LocalServer::demoBrandId().toLatin1()}}));
    if (!c.waitForAnswers(int(c.answers.size()) + 1, 600000) || c.answers.last().status != 200) return {};
    return c.answers.last().body;
  };
  const int offset = total - 20;
  std::vector<double> get, raw;
  for (int i = 0; i <= samples; ++i) {
    QElapsedTimer t;
    t.start();
    if (page(offset).isEmpty()) {
      std::fprintf(stderr, "ingredient_history_bench: GET failed\n");
      return 1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double r = rawPageMs(server.dataDir() + "/server.db", offset);
    if (i == 0) continue;  // warms up
    get.push_back(ms);
    raw.push_back(r);
  }
  const double g = percentile(get, 0.5), r = percentile(raw, 0.5);
  const bool serverMet = g <= 2 * r;
  std::printf(
      "%d movements; GET page at offset %d: median %.2f ms; raw SQLite page %.2f ms; ratio %.2f (floor 2.00) %s\n",
      total, offset, g, r, g / r, serverMet ? "met" : "NOT MET");

  // The client: 1,000 movements loaded, then chip taps.
  QList<QVariantMap> loaded;
  for (int p = 0; p < 50; ++p)
    for (const QJsonValue& v : QJsonDocument::fromJson(page(p * 20)).object().value("movements").toArray())
      loaded.append(v.toObject().toVariantMap());
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new qv::ingredients::IngredientHistoryScreen(&window, false);
  screen->setGeometry(window.rect());
  window.show();
  auto* state = screen->state();
  state->movements = loaded;
  state->isLoading = false;
  state->hasMore = true;
  emit state->changed();
  for (int i = 0; i < 5; ++i) app.processEvents();
  static const QStringList kKeys{"SALE_CONSUMPTION", "RECEIVE", "WASTE", "ADJUST", "ALL"};
  QLabel bare;
  bare.setAutoFillBackground(true);
  bare.resize(window.size());
  bare.show();
  for (int i = 0; i < 5; ++i) app.processEvents();
  // Ten taps a sample of the server's: a p99 of 40 taps would be their largest.
  const int tapSamples = samples * 10;
  std::vector<double> taps, floor;
  for (int i = 0; i <= tapSamples; ++i) {
    QElapsedTimer t;
    t.start();
    state->setFilter(kKeys.at(i % kKeys.size()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (screen->state()->filterKey != kKeys.at(i % kKeys.size()) || screen->list()->paintedRows() == 0) {
      std::fprintf(stderr, "ingredient_history_bench: the tap did not show the filtered list\n");
      return 1;
    }
    app.processEvents();
    QElapsedTimer b;
    b.start();
    bare.setText(QString::number(i));
    bare.repaint();
    const double bms = double(b.nsecsElapsed()) / 1e6;
    app.processEvents();
    if (i == 0) continue;  // warms up
    taps.push_back(ms);
    floor.push_back(bms);
  }
  const double p99 = percentile(taps, 0.99);
  const bool clientMet = p99 <= 16;
  std::printf(
      "%lld movements loaded: chip tap to repainted window p99 %.2f ms (median %.2f); bare widget update "
      "%dx%d p99 %.2f ms (median %.2f); target p99 <= 16 ms %s\n",
      qlonglong(loaded.size()), p99, percentile(taps, 0.5), bare.width(), bare.height(), percentile(floor, 0.99),
      percentile(floor, 0.5), clientMet ? "met" : "NOT MET");
  return serverMet && clientMet ? 0 : 2;
}
