// Idle CPU of the program on the POS page with 1,000 products: the real
// program (quorvaneapp, offscreen) signed in to the local server's demo
// store, whose catalogue is grown to 1,000 products with their pictures (25
// of them missing, answered 404), left alone on the POS page. After a
// settling time (start-up, the first refreshes, the picture downloads) the
// process's CPU time (user + system, all its threads) is read over N seconds
// and given as a share of one core, beside a bare Qt window (a QLabel in a
// shown window) measured over the same seconds. Also counted from the
// server's log: the POS refreshes and the picture requests answered 404 in
// the window. Target: at most 0.5 % of a core. A timed tool, not part of the
// tests; run it from a Release build:
//   cmake --preset release
//   cmake --build --preset release --target pos_idle_bench quorvaneapp app quorvane_server
//   build/release/bench/pos_idle_bench [seconds] [settle seconds]     (defaults 60, 40)
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

#include "bench_await.h"
#include "data/database_helper.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/storage_service.h"
#include "support/local_server.h"

namespace {

using qvtest::LocalServer;

constexpr int kProducts = 1000;
constexpr int kMissingPictures = 25;

// The demo store grown to kProducts products, every one with a picture
// reference on the image host: kMissingPictures of them name a file that is
// not there, the rest a small PNG written into the server's image folder.
// Written straight into the server's database while it is stopped.
bool growCatalogue(const LocalServer& server) {
  const QString images = server.dataDir() + QStringLiteral("/images/bench");
  if (!QDir().mkpath(images)) return false;
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  QList<QByteArray> ids, categories;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, category_id FROM products WHERE brand_id = ?1 ORDER BY sort_order, id", -1, &st,
                     nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), int(brand.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ids << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    categories << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  }
  sqlite3_finalize(st);
  if (ids.isEmpty()) ok = false;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO products(id, brand_id, category_id, barcode, name, price, price_special, "
                     "price_jumbo, options, is_available, item_type, sort_order, created_at) VALUES(?1, ?2, ?3, ?4, "
                     "?5, ?6, ?6 + 10, ?6 + 20, '[]', 1, 'food', ?7, '2025-01-01T00:00:00Z')",
                     -1, &insert, nullptr);
  for (int i = int(ids.size()); ok && i < kProducts; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray category = categories[i % categories.size()];
    const QByteArray barcode = QByteArray("8850000") + QByteArray::number(100000 + i);
    const QByteArray name = QStringLiteral("สินค้าทดสอบ %1").arg(i).toUtf8();
    sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, brand.constData(), int(brand.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, category.constData(), int(category.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, barcode.constData(), int(barcode.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 6, 20 + i % 180);
    sqlite3_bind_int(insert, 7, 100 + i);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    ids << id;
  }
  sqlite3_finalize(insert);
  // Every product's picture on the image host; a few of them missing.
  sqlite3_stmt* picture = nullptr;
  sqlite3_prepare_v2(db, "UPDATE products SET image_url = ?1, image_name = NULL WHERE id = ?2", -1, &picture, nullptr);
  QImage tile(96, 96, QImage::Format_RGB32);
  for (int i = 0; ok && i < int(ids.size()); ++i) {
    const bool missing = i % (kProducts / kMissingPictures) == 7;
    const QString file = QStringLiteral("%1-%2.png").arg(missing ? "missing" : "p").arg(i, 4, 10, QLatin1Char('0'));
    if (!missing) {
      tile.fill(QColor::fromHsv(i * 7 % 360, 160, 220));
      ok = tile.save(images + QLatin1Char('/') + file, "PNG");
    }
    const QByteArray ref = ("bench/" + file).toUtf8();
    sqlite3_bind_text(picture, 1, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(picture, 2, ids[i].constData(), int(ids[i].size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(picture) == SQLITE_DONE;
    sqlite3_reset(picture);
  }
  sqlite3_finalize(picture);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// CPU time (user + system) of a process and all its threads, in ms.
double cpuMs(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  // The fields after the command name, which is in parentheses.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
  return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The products the program keeps for offline use (read-only).
int storedProducts(const QString& path) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM products", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

int count(const QString& log, const QRegularExpression& line) {
  int n = 0;
  for (auto it = line.globalMatch(log); it.hasNext(); it.next()) ++n;
  return n;
}

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("POS Quorvane"));
  label.resize(1280, 720);
  label.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--bare-window") return runBareWindow(argc, argv);
  // The program's folders: a private home, so that nothing of the user's is
  // read or changed. Set before anything asks for a standard path.
  QTemporaryDir home;
  for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(xdg).toLower();
    QDir().mkpath(dir);
    qputenv(xdg, dir.toUtf8());
  }
  qputenv("HOME", home.path().toUtf8());
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The program's own name, so that its per-application folders are the ones written here.
  QCoreApplication::setApplicationName(QStringLiteral("quorvaneapp"));
  const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
  const int settle = argc > 2 ? std::max(5, atoi(argv[2])) : 40;
  const QString program = QStringLiteral(QV_PROGRAM);

  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "the local server did not start\n%s", qPrintable(server.serverLog()));
    return 1;
  }
  server.stop();
  if (!growCatalogue(server)) {
    std::fprintf(stderr, "the catalogue could not be grown\n");
    return 1;
  }
  if (!server.start()) return 1;

  // Signed in as the demo store's owner, as the sign-in page leaves it.
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  const auto login = server.loginReply(LocalServer::ownerEmail(), server.passwords().owner);
  if (login.status != 200) {
    std::fprintf(stderr, "sign-in failed: %d\n", login.status);
    return 1;
  }
  awaitTask(qv::StorageService::saveSession(login.json.value("session").toObject().toVariantMap()));
  awaitTask(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QV_API_BASE"), server.apiBase());
  env.insert(QStringLiteral("QV_PULSE_BASE"), server.baseUrl());
  env.insert(QStringLiteral("QV_BACKEND_BASE"), server.baseUrl());
  env.insert(QStringLiteral("QV_IMAGE_HOST_BASE"), server.imageBase());
  env.insert(QStringLiteral("QV_BACKEND_ANON_KEY"), server.anonKey());
  env.insert(QStringLiteral("QV_CA_FILE"), server.caFile());
  QProcess pos, bare;
  for (QProcess* p : {&pos, &bare}) {
    p->setProcessEnvironment(env);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
  }
  pos.start(program, {});
  bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")});
  if (!pos.waitForStarted() || !bare.waitForStarted()) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(program));
    return 1;
  }
  std::printf("settling %d s (start-up, first refreshes, %d pictures)...\n", settle, kProducts);
  std::fflush(stdout);
  runFor(settle * 1000);

  static const QRegularExpression kRefresh(QStringLiteral("^\\[server\\] GET /api/pos/init 200"),
                                           QRegularExpression::MultilineOption);
  static const QRegularExpression kPicture200(QStringLiteral("^\\[server\\] GET /images/\\S* 200"),
                                              QRegularExpression::MultilineOption);
  static const QRegularExpression kPicture404(QStringLiteral("^\\[server\\] GET /images/\\S* 404"),
                                              QRegularExpression::MultilineOption);
  const QString before = server.serverLog();
  const double posStart = cpuMs(pos.processId()), bareStart = cpuMs(bare.processId());
  QElapsedTimer wall;
  wall.start();
  runFor(seconds * 1000);
  const double posCpu = cpuMs(pos.processId()) - posStart, bareCpu = cpuMs(bare.processId()) - bareStart;
  const double wallMs = double(wall.nsecsElapsed()) / 1e6;
  const QString during = server.serverLog().mid(before.size());
  const bool running = pos.state() == QProcess::Running;
  for (QProcess* p : {&pos, &bare}) {
    p->kill();
    p->waitForFinished();
  }
  if (!running || posStart < 0) {
    std::fprintf(stderr, "the program ended early\n");
    return 1;
  }
  // What the program stored is still the whole catalogue.
  const int stored = storedProducts(qv::DatabaseHelper::databasePath());
  QFile load(QStringLiteral("/proc/loadavg"));
  const QByteArray loadAvg = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
  const int refreshes = count(during, kRefresh);
  std::printf("before the window: %d refreshes, %d pictures fetched, %d pictures answered 404\n",
              count(before, kRefresh), count(before, kPicture200), count(before, kPicture404));
  std::printf("window %.1f s (load average %s)\n", wallMs / 1000, loadAvg.constData());
  std::printf("%-40s %6.3f %% of a core  (%.0f ms CPU; %d refreshes, %.1f ms CPU per refresh period)\n",
              "program on the POS page, 1,000 products", 100.0 * posCpu / wallMs, posCpu, refreshes,
              refreshes > 0 ? posCpu / refreshes : 0.0);
  std::printf("%-40s %6.3f %% of a core  (%.0f ms CPU)\n", "bare Qt window beside it", 100.0 * bareCpu / wallMs,
              bareCpu);
  std::printf("in the window: %d pictures fetched, %d pictures answered 404   (target at most 0.5 %% of a core)\n",
              count(during, kPicture200), count(during, kPicture404));
  std::printf("products the program stored: %d\n", stored);
  if (refreshes == 0) std::fprintf(stderr, "no refresh in the window: the program is not on the POS page\n");
  if (stored != kProducts) std::fprintf(stderr, "the program does not keep the whole catalogue\n");
  return refreshes > 0 && stored == kProducts ? 0 : 2;
}
