// The product stock screens with a large store: 5,000 barcode goods on the
// local server, pulled into this device's products table as the POS refresh
// does, and 200 goods-in drafts waiting on the device. Measures
//   (a) the goods-in screen ("/receive", the real ReceiveStockScreen): from
//       a code's Enter in its search field, through the lookup, the quantity
//       dialog (answered at once), the merge written and the drafts read
//       back, to the card with the confirmed quantity in the drafts list and
//       the window painted (target: p99 at most 16 ms); beside the floor, a
//       raw SQLite lookup by the same statement and a draft update in one
//       transaction on the same file (reported as a ratio);
//   (b) the balance screen over the 5,000 rows: from the screen made to its
//       first painted frame with rows (both GETs over loopback HTTPS
//       included; target: at most 300 ms), beside a plain HTTPS GET of
//       "/stock/list"; and a search keystroke, filtered, laid out and painted
//       (target: p99 at most 16 ms).
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target stock_scan_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/stock_scan_bench [scans] [goods] [drafts] [scan]   (200, 5000, 200)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

#include "bench_await.h"
#include "bench_figures.h"
#include "data/catalogue_reads.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/product_sync_service.h"
#include "session/storage_service.h"
#include "stock/stock_draft_store.h"
#include "stock/widgets/stock_draft_screen.h"
#include "stock/widgets/stock_report_screens.h"
#include "support/local_server.h"
#include "ui/bundled_fonts.h"
#include "ui/overlay_host.h"

namespace qvtest {
QString sourceDir();
}

namespace {

using bench::figuresOf;
using qvtest::LocalServer;

const char* const kWords[] = {"น้ำดื่ม", "กาแฟ", "ขนม", "สบู่", "ยาสีฟัน", "ทิชชู่", "นม", "ถ่าน"};

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

QString barcodeOf(int i) { return QStringLiteral("8850%1").arg(i, 9, 10, QLatin1Char('0')); }

// The store's barcode goods replaced by `goods` of them, with stock from 0 to
// 39 (so some are out and some low), written into the server's file.
bool growStore(const LocalServer& server, int goods) {
  sqlite3* db = nullptr;
  if (sqlite3_open((server.dataDir() + QStringLiteral("/server.db")).toUtf8().constData(), &db) != SQLITE_OK)
    return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  bool ok = run(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  for (const char* sql :
       {"DELETE FROM retail_details WHERE product_id IN (SELECT id FROM products WHERE brand_id = ?1 AND "
        "item_type = 'retail')",
        "DELETE FROM products WHERE brand_id = ?1 AND item_type = 'retail'"}) {
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
  }
  sqlite3_stmt* prod = nullptr;
  sqlite3_stmt* details = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, options, is_available, "
      "item_type, sort_order, created_at) VALUES(?1, ?2, NULL, ?3, ?4, ?5, ?6, '[]', 1, 'retail', ?7, ?8)",
      -1, &prod, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO retail_details(product_id, cost_price, stock, description) VALUES(?1, ?2, ?3, NULL)",
                     -1, &details, nullptr);
  for (int i = 0; ok && i < goods; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray name = QStringLiteral("%1 รุ่น %2").arg(QString::fromUtf8(kWords[i % 8])).arg(i + 1).toUtf8();
    const QByteArray sku = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
    const QByteArray code = barcodeOf(i).toUtf8();
    sqlite3_bind_text(prod, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 3, code.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 4, sku.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 5, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(prod, 6, 10 + i % 90);
    sqlite3_bind_int(prod, 7, i);
    sqlite3_bind_text(prod, 8, "2026-01-01T00:00:00Z", -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(prod) == SQLITE_DONE;
    sqlite3_reset(prod);
    sqlite3_bind_text(details, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(details, 2, 5 + i % 50);
    sqlite3_bind_int(details, 3, i % 40);
    ok = ok && sqlite3_step(details) == SQLITE_DONE;
    sqlite3_reset(details);
  }
  sqlite3_finalize(prod);
  sqlite3_finalize(details);
  ok = ok && run(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The device's goods-in drafts: the first `drafts` goods, 1 to 9 pieces each.
bool writeDrafts(const QString& file, int drafts) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
  bool ok = run(db, "BEGIN") && run(db, "DELETE FROM stock_drafts");
  sqlite3_stmt* code = nullptr;
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, name FROM products WHERE barcode = ?1", -1, &code, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO stock_drafts(id, product_id, barcode, name, qty) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
                     &ins, nullptr);
  for (int i = 0; ok && i < drafts; ++i) {
    const QByteArray bc = barcodeOf(i).toUtf8();
    sqlite3_bind_text(code, 1, bc.constData(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(code) == SQLITE_ROW;
    if (!ok) break;
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    sqlite3_bind_text(ins, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, reinterpret_cast<const char*>(sqlite3_column_text(code, 0)), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, bc.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, reinterpret_cast<const char*>(sqlite3_column_text(code, 1)), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 5, 1 + i % 9);
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
    sqlite3_reset(code);
  }
  sqlite3_finalize(code);
  sqlite3_finalize(ins);
  ok = ok && run(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The floor of (a): the screen's exact barcode lookup (what a scanned code
// finds) with its values bound, then
// the draft's quantity read and written back, in one transaction, with the
// program's own settings for the file.
struct RawScan {
  sqlite3* db = nullptr;
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  bool open(const QString& file) {
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    run(db, "PRAGMA synchronous = NORMAL");
    const QByteArray sql = qv::CatalogueReads::findBarcodeSql(true).toUtf8();
    return sqlite3_prepare_v2(db, sql.constData(), -1, &find, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "SELECT qty FROM stock_drafts WHERE product_id = ?1 ORDER BY rowid LIMIT 1", -1,
                              &read, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, "UPDATE stock_drafts SET qty = ?1 WHERE product_id = ?2", -1, &write, nullptr) ==
               SQLITE_OK;
  }
  ~RawScan() {
    sqlite3_finalize(find);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
  }
  // One scan of code, adding nothing (the row is written with what it holds),
  // so the screen's drafts stay as it read them.
  double once(const QByteArray& brand, const QString& code) {
    const QByteArray c = code.toUtf8();
    QElapsedTimer t;
    t.start();
    run(db, "BEGIN IMMEDIATE");
    sqlite3_bind_text(find, 1, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 2, c.constData(), -1, SQLITE_TRANSIENT);
    QByteArray product;
    if (sqlite3_step(find) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(find); ++i)
        if (qstrcmp(sqlite3_column_name(find, i), "id") == 0)
          product = reinterpret_cast<const char*>(sqlite3_column_text(find, i));
    sqlite3_reset(find);
    bool ok = !product.isEmpty();
    sqlite3_bind_text(read, 1, product.constData(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(read) == SQLITE_ROW;
    const qint64 qty = ok ? sqlite3_column_int64(read, 0) : 0;
    sqlite3_reset(read);
    sqlite3_bind_int64(write, 1, qty);
    sqlite3_bind_text(write, 2, product.constData(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(write) == SQLITE_DONE;
    sqlite3_reset(write);
    ok = run(db, "COMMIT") && ok;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return ok ? ms : -1;
  }
};

// What the event loop runs between two frames; processEvents() alone leaves
// the widgets given to deleteLater() alive.
void settle() {
  for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The frame the event loop would paint next: what changed, painted now.
void paintPending() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

template <typename F>
bool spinUntil(F done, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

// The drafts list's card of the draft of productId shows qty.
bool cardShows(const qv::stock::StockDraftScreen* screen, const QString& productId, qint64 qty) {
  QString id;
  for (const QVariantMap& d : screen->state()->drafts)
    if (qv::read::text(d.value("product_id")) == productId && d.value("qty").toLongLong() == qty)
      id = qv::read::text(d.value("id"));
  if (id.isEmpty()) return false;
  for (const QWidget* card : screen->cardsOfDraft(id))
    if (card->property("draft_id").toString() == id && card->property("draft_qty").toLongLong() == qty) return true;
  return false;
}

double plainGetMs(const LocalServer& server, const QString& token) {
  QNetworkAccessManager nam;
  QElapsedTimer t;
  t.start();
  QNetworkRequest req(QUrl(server.apiBase() + QStringLiteral("/stock/list?brand_id=") + LocalServer::demoBrandId()));
  req.setSslConfiguration(server.sslConfiguration());
  req.setRawHeader("x-pos-token", token.toUtf8());
  req.setRawHeader("x-brand-id", LocalServer::demoBrandId().toUtf8());
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const bool ok = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
  reply->deleteLater();
  return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  for (const char* key : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    qputenv(key, (home.path() + "/" + key).toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  QApplication app(argc, argv);
  const int scans = argc > 1 ? std::max(20, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
  const int goods = argc > 2 ? std::max(400, QString::fromLocal8Bit(argv[2]).toInt()) : 5000;
  const int draftCount = argc > 3 ? std::clamp(QString::fromLocal8Bit(argv[3]).toInt(), 10, goods / 2) : 200;
  // The screens' own fonts, as the program registers them at start.
  if (qv::registerBundledFonts(qvtest::sourceDir() + QStringLiteral("/app/assets/fonts")) == 0)
    std::fprintf(stderr, "the bundled fonts were not found: Thai text falls back to system fonts\n");

  LocalServer server;
  if (!server.start() || !server.seedRetailDemo()) return std::fprintf(stderr, "the server did not start\n"), 1;
  server.stop();
  if (!growStore(server, goods)) return std::fprintf(stderr, "could not grow the store\n"), 1;
  if (!server.start()) return std::fprintf(stderr, "the server did not start again\n"), 1;
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_PULSE_BASE", server.baseUrl().toUtf8());
  qputenv("QV_IMAGE_HOST_BASE", server.imageBase().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());

  // Signed in as the store's owner, the products pulled as the POS does.
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  const auto login = server.loginReply(LocalServer::ownerEmail(), server.passwords().owner);
  if (login.status != 200) return std::fprintf(stderr, "sign-in failed: %d\n", login.status), 1;
  const QString token = login.json.value("session").toObject().value("access_token").toString();
  awaitTask(qv::StorageService::saveSession(login.json.value("session").toObject().toVariantMap()));
  awaitTask(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));
  if (!awaitTask(qv::ProductSyncService::syncProductsFromCloud(LocalServer::demoBrandId())))
    return std::fprintf(stderr, "the products were not pulled\n"), 1;
  const QString file = qv::DatabaseHelper::databasePath();
  // The folder's tables exist once the store has been used.
  awaitTask(qv::stock::StockDraftStore::loadDrafts(qv::stock::StockKind::Receive));
  if (!writeDrafts(file, draftCount)) return std::fprintf(stderr, "the drafts were not written\n"), 1;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  qint64 localProducts = 0;
  {
    auto d = awaitTask(qv::DatabaseHelper::instance().database());
    localProducts =
        awaitTask(d->query(QStringLiteral("SELECT COUNT(*) AS n FROM products"))).value(0).value("n").toLongLong();
  }

  QWidget window;
  window.resize(1280, 860);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));

  // (a) scans on the goods-in screen. Three of four are goods with a draft
  // (a merge), every fourth a good without one (a new draft).
  auto* screen = new qv::stock::ReceiveStockScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  if (!spinUntil([&] { return screen->state()->loadsFinished() > 0 && !qv::ProductSyncService::isSyncing(); }))
    return std::fprintf(stderr, "the goods-in screen did not load\n"), 1;
  for (int i = 0; i < 20; ++i) app.processEvents();
  if (screen->state()->drafts.size() != draftCount)
    return std::fprintf(stderr, "the screen read %d drafts\n", int(screen->state()->drafts.size())), 1;
  RawScan raw;
  if (!raw.open(file)) return std::fprintf(stderr, "no raw connection: %s\n", sqlite3_errmsg(raw.db)), 1;
  QLineEdit* search = screen->searchField();
  std::vector<double> total, toDialog, fromOk, floor;
  int merges = 0, added = 0;
  for (int i = 0; i <= scans; ++i) {
    const bool fresh = i % 4 == 3;
    // The floor's row is the last draft, which the screen never scans.
    const int good = fresh ? draftCount + added : (i % (draftCount - 1));
    const QString code = barcodeOf(good);
    qint64 before = 0;
    QString productId;
    for (const QVariantMap& d : screen->state()->drafts)
      if (d.value("barcode").toString() == code) {
        before = d.value("qty").toLongLong();
        productId = qv::read::text(d.value("product_id"));
      }
    search->setFocus();
    search->setText(code);
    app.processEvents();
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &press);
    QApplication::sendEvent(search, &release);
    qv::stock::StockEntryDialog entry;
    if (!spinUntil([&] { return (entry = qv::stock::openStockEntry(&window)).ok != nullptr; }))
      return std::fprintf(stderr, "no quantity dialog for %s\n", qPrintable(code)), 1;
    paintPending();
    const double dialogMs = double(t.nsecsElapsed()) / 1e6;
    QElapsedTimer ok;
    ok.start();
    entry.quantity->setText(QStringLiteral("3"));
    entry.ok->click();
    if (fresh && !spinUntil([&] {
          for (const QVariantMap& d : screen->state()->drafts)
            if (d.value("barcode").toString() == code) productId = qv::read::text(d.value("product_id"));
          return !productId.isEmpty();
        }))
      return std::fprintf(stderr, "no draft for %s\n", qPrintable(code)), 1;
    if (!spinUntil([&] { return cardShows(screen, productId, before + 3); }))
      return std::fprintf(stderr, "the drafts list never showed %s at %lld\n", qPrintable(code), before + 3), 1;
    paintPending();
    const double okMs = double(ok.nsecsElapsed()) / 1e6, all = double(t.nsecsElapsed()) / 1e6;
    // Whatever the screen left queued runs before the floor and the next scan.
    settle();
    const double f = raw.once(brand, barcodeOf(draftCount - 1));
    if (f < 0) return std::fprintf(stderr, "the raw scan failed: %s\n", sqlite3_errmsg(raw.db)), 1;
    if (i == 0) continue;  // warms up
    (fresh ? added : merges)++;
    total.push_back(all);
    toDialog.push_back(dialogMs);
    fromOk.push_back(okMs);
    floor.push_back(f);
  }
  const bench::Figures scan = figuresOf(total), rawF = figuresOf(floor);
  std::printf("(a) goods-in: %lld local products, %d drafts at the start, %d after; %d merges, %d new drafts\n",
              qlonglong(localProducts), draftCount, int(screen->state()->drafts.size()), merges, added);
  bench::print("  Enter -> confirmed qty painted", scan, 40);
  bench::print("    of it: Enter -> qty dialog painted", figuresOf(toDialog), 40);
  bench::print("    of it: OK -> drafts list painted", figuresOf(fromOk), 40);
  bench::print("  floor: raw lookup + draft update", rawF, 40);
  // Where the way to the dialog goes: the store id read, the local lookup.
  std::vector<double> brandRead, lookup;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    const QString b = awaitTask(qv::StorageService::getBrandId());
    brandRead.push_back(double(t.nsecsElapsed()) / 1e6);
    t.start();
    const auto found = awaitTask(qv::stock::StockDraftStore::findProduct(b, barcodeOf(i * 37 % goods)));
    lookup.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!found) return std::fprintf(stderr, "the lookup found nothing\n"), 1;
  }
  bench::print("    the store id read (secure store)", figuresOf(brandRead), 40);
  bench::print("    the product lookup (database thread)", figuresOf(lookup), 40);
  const bool scanMet = scan.p99 <= 16;
  std::printf("  ratio to the floor: median %.1f, p99 %.1f; target p99 <= 16 ms %s\n", scan.median / rawF.median,
              scan.p99 / rawF.p99, scanMet ? "met" : "NOT MET");
  delete screen;
  settle();
  // "scan" as a fourth argument stops here (for a profile of the scan alone).
  if (argc > 4 && qstrcmp(argv[4], "scan") == 0) {
    qv::ui::OverlayHost::setGlobal(nullptr);
    return scanMet ? 0 : 2;
  }

  // (b) the balance screen: first paints, then keystrokes on the last one.
  std::vector<double> firstPaint, gets;
  qv::stock::StockBalanceScreen* balance = nullptr;
  constexpr int kOpenings = 8;
  for (int i = 0; i <= kOpenings; ++i) {
    delete balance;
    settle();
    QElapsedTimer t;
    t.start();
    balance = new qv::stock::StockBalanceScreen(QStringLiteral("all"), &window);
    balance->setGeometry(window.rect());
    balance->show();
    if (!spinUntil([&] { return balance->state()->loadsFinished() > 0; }))
      return std::fprintf(stderr, "the balance did not load\n"), 1;
    paintPending();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (balance->state()->allItems.size() != goods || balance->rowList()->rowCount() == 0)
      return std::fprintf(stderr, "the balance shows %d of %d rows\n", int(balance->state()->allItems.size()), goods),
             1;
    const double g = plainGetMs(server, token);
    if (i == 0) continue;
    firstPaint.push_back(ms);
    gets.push_back(g);
  }
  const bench::Figures first = figuresOf(firstPaint);
  std::printf("(b) balance: %d rows, %d openings\n", goods, kOpenings);
  bench::print("  made -> first paint with rows", first, 40);
  bench::print("  beside: plain HTTPS GET /stock/list", figuresOf(gets), 40);
  const bool firstMet = first.max <= 300;
  std::printf("  target first paint <= 300 ms (the slowest) %s\n", firstMet ? "met" : "NOT MET");
  const QStringList typed{"น",         "น้",        "น้ำ",    "น้ำด", "น้ำดื่ม", "น้ำดื่ม ร", "น้ำดื่ม รุ่น 1", "น้ำดื่ม รุ่น 12",
                          "น้ำดื่ม รุ่น 1", "น้ำดื่ม ร",   "น้ำดื่ม",  "น้ำ",  "น",    "",       "s",         "sk",
                          "sku-0",     "sku-01",   "sku-0", "sk",  "s",    "",       "8",         "885",
                          "8850",      "88500000", "8850",  "8",   "",     "zz",     ""};
  std::vector<double> keys;
  QLineEdit* field = balance->searchField();
  field->setFocus();
  for (int round = 0; round < 10; ++round)
    for (const QString& text : typed) {
      QElapsedTimer t;
      t.start();
      field->setText(text);
      app.processEvents();
      paintPending();
      keys.push_back(double(t.nsecsElapsed()) / 1e6);
      settle();
    }
  const bench::Figures key = figuresOf(keys);
  bench::print("  search keystroke -> list painted", key, 40);
  const bool keyMet = key.p99 <= 16;
  std::printf("  target keystroke p99 <= 16 ms %s (over %d)\n", keyMet ? "met" : "NOT MET", int(keys.size()));
  std::printf("peak resident %.1f MB\n", double(bench::peakRssKiB()) / 1024.0);
  delete balance;
  qv::ui::OverlayHost::setGlobal(nullptr);
  return scanMet && firstMet && keyMet ? 0 : 2;
}
