// The retail goods screen with a large store: the demo store grown to
// 10,000 barcode goods in 3 master categories and a central catalogue of
// 20,000 entries on the local server. Measures
//   (a) MasterProductScreenState::fetchMasterData end to end over loopback
//       HTTPS (load, display order, this device's mirror of the order),
//       beside a floor made of the same body fetched by a plain HTTPS GET
//       plus a raw SQLite batch of 10,000 updates in one transaction
//       (target: at most 2x the floor);
//   (b) a search keystroke on the open screen: filter, chip counts, the grid
//       laid out and drawn (target: p99 at most 16 ms);
//   (c) a search keystroke in the import dialog: filter, pack test, the
//       three counts over 20,000 entries, the list drawn (target: p99 at
//       most 16 ms);
//   (d) the program's peak resident memory after all of it (target: at most
//       300 MB).
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target retail_products_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/retail_products_bench [samples] [goods] [catalogue]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "retail/master_product_screen_state.h"
#include "retail/widgets/admin_import_dialog.h"
#include "retail/widgets/master_product_screen.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "ui/overlay_host.h"
#include "bench_fonts.h"

namespace {

using bench::median;
using bench::peakRssKiB;
using bench::percentile;
using qvtest::LocalServer;
using State = qv::retail::MasterProductScreenState;

// Master category ids that growStore deals the goods over by i % 3. It writes them as category_id
// and makes no category rows for them.
const char* const kShelves[] = {"6a0b7c10-0000-4000-8000-00000000a001", "6a0b7c10-0000-4000-8000-00000000a002",
                                "6a0b7c10-0000-4000-8000-00000000a003"};
// Taken by i % 8, so a change in the number of words needs the same change there. The searches in
// (b) and (c) spell out the first word, which stands in 1,250 of 10,000 goods' names.
const char* const kWords[] = {"น้ำดื่ม", "กาแฟ", "ขนม", "สบู่", "ยาสีฟัน", "ทิชชู่", "นม", "ถ่าน"};

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// 88, the prefix, then i padded with zeros to ten digits: barcodeOf(7, 51) is 88510000000007. The
// store's goods have prefix 51, the catalogue 59 past its first hundred entries; the typed texts
// 8851 and 8859 aim at these.
QByteArray barcodeOf(int i, int prefix) {
  return QStringLiteral("88%1%2").arg(prefix).arg(i, 10, 10, QLatin1Char('0')).toUtf8();
}

// The store's goods and the central catalogue written into the server's file.
bool growStore(const LocalServer& server, int goods, int catalogue) {
  // The server must have made its tables already, since none is created here, and must be stopped
  // while its file is written.
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  // One transaction holds the deletes and inserts, which spares a commit per row. After a failure
  // ok stays false, COMMIT is skipped, and closing the file rolls the whole change back.
  bool ok = run(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  // The details go before the products: the subselect finds them through the product rows, and
  // would come back empty once those were deleted.
  sqlite3_prepare_v2(db,
                     "DELETE FROM retail_details WHERE product_id IN (SELECT id FROM products WHERE brand_id = ?1 AND "
                     "item_type = 'retail')",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  ok = ok && sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "DELETE FROM products WHERE brand_id = ?1 AND item_type = 'retail'", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  ok = ok && sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  sqlite3_stmt* prod = nullptr;
  sqlite3_stmt* details = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, options, is_available, "
      "item_type, sort_order, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, '[]', 1, 'retail', ?8, ?9)",
      -1, &prod, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO retail_details(product_id, cost_price, stock, description) VALUES(?1, ?2, ?3, NULL)",
                     -1, &details, nullptr);
  for (int i = 0; ok && i < goods; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // i = 0 gives "น้ำดื่ม รุ่น 1" and i = 9 gives "กาแฟ รุ่น 10".
    const QByteArray name = QStringLiteral("%1 รุ่น %2").arg(QString::fromUtf8(kWords[i % 8])).arg(i + 1).toUtf8();
    // With 10,000 goods these run from SKU-00000 to SKU-09999: SKU-0 begins all of them, SKU-00
    // the first thousand, so the texts typed in (b) have a wide and a narrower match.
    const QByteArray sku = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
    const QByteArray code = barcodeOf(i, 51);
    sqlite3_bind_text(prod, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    // 3 and 8 share no factor, so from 24 goods up each word turns up on each shelf.
    sqlite3_bind_text(prod, 3, kShelves[i % 3], -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 4, code.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 5, sku.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 6, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(prod, 7, 10 + i % 90);
    sqlite3_bind_int(prod, 8, i);
    sqlite3_bind_text(prod, 9, "2026-01-01T00:00:00Z", -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(prod) == SQLITE_DONE;
    // A reset readies the statement for the next row but keeps the old bindings; the next turn
    // binds each parameter anew.
    sqlite3_reset(prod);
    // The same id as the product just written, which is what ties the two rows together.
    sqlite3_bind_text(details, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(details, 2, 5 + i % 50);
    // Stock runs from 0 to 39, so one good in forty has none.
    sqlite3_bind_int(details, 3, i % 40);
    ok = ok && sqlite3_step(details) == SQLITE_DONE;
    sqlite3_reset(details);
  }
  sqlite3_finalize(prod);
  sqlite3_finalize(details);
  // Emptied first, so that the table ends with exactly as many entries as asked for; main compares
  // that number with what the dialog loaded.
  ok = ok && run(db, "DELETE FROM admin_products");
  sqlite3_stmt* entry = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO admin_products(id, position, name, barcode, sku, description, image_url, price, "
                     "cost_price, is_pack, import_count) VALUES(?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6, ?7, ?8, 0)",
                     -1, &entry, nullptr);
  static const char* const kPack[] = {"%1 แพ็ค 6", "%1 x12", "%1 ยกลัง", "%1 PACK 4"};
  for (int i = 0; ok && i < catalogue; ++i) {
    QString name = QStringLiteral("%1 แคตตาล็อก %2").arg(QString::fromUtf8(kWords[i % 8])).arg(i + 1);
    // Entries 5, 11, 17, 23 and so on get pack wording in their names, the four forms in turn: 5 /
    // 6 = 0 takes the first, 23 / 6 = 3 the last. Their is_pack stays 0, so the name alone marks
    // them.
    if (i % 3 == 2 && (i / 3) % 2) name = QString::fromUtf8(kPack[(i / 6) % 4]).arg(name);
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces), n = name.toUtf8();
    // The first hundred share a barcode with the store's goods.
    const QByteArray code = i < 100 ? barcodeOf(i, 51) : barcodeOf(i, 59);
    sqlite3_bind_text(entry, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(entry, 2, i);
    sqlite3_bind_text(entry, 3, n.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 4, code.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 5, "CTL", -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(entry, 6, 20 + i % 200);
    sqlite3_bind_double(entry, 7, 10 + i % 100);
    // Set for entries 2, 8, 14 and so on, whose names have no pack wording. Of 20,000 entries
    // 3,333 are marked by this flag and another 3,333 by name, a third of the catalogue together.
    sqlite3_bind_int(entry, 8, i % 3 == 2 && (i / 3) % 2 == 0 ? 1 : 0);
    ok = sqlite3_step(entry) == SQLITE_DONE;
    sqlite3_reset(entry);
  }
  sqlite3_finalize(entry);
  ok = ok && run(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The floor of (a): the same GET by a plain client, then one update per
// product in one transaction on a table that holds them.
double floorMs(const LocalServer& server, const QString& token, const QString& dbPath) {
  // A new client for each sample, so the floor includes opening a connection.
  QNetworkAccessManager nam;
  QElapsedTimer t;
  t.start();
  QNetworkRequest req(QUrl(server.apiBase() + QStringLiteral("/master-products")));
  req.setSslConfiguration(server.sslConfiguration());
  req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  req.setRawHeader("x-brand-id", LocalServer::demoBrandId().toUtf8());
  req.setRawHeader("Content-Type", "application/json");
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  // The reply finishes through the event loop, so a connection made after get() still catches the
  // signal.
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  const QJsonArray products = QJsonDocument::fromJson(body).object().value(QStringLiteral("products")).toArray();
  // Covers the request, the body and its parsing. The table is filled after this reading and
  // before the second timer starts, so that work is not in the floor.
  const double fetched = double(t.nsecsElapsed()) / 1e6;
  sqlite3* db = nullptr;
  // The file of the sample before would make CREATE TABLE fail and the inserts clash on the
  // primary key.
  QFile::remove(dbPath);
  sqlite3_open(dbPath.toUtf8().constData(), &db);
  run(db, "PRAGMA journal_mode=WAL; CREATE TABLE p(id TEXT PRIMARY KEY, brand_id TEXT, sort_order INTEGER)");
  run(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO p VALUES(?1, 'b', 0)", -1, &ins, nullptr);
  // The ids come from the answer itself, so each UPDATE below finds its row through the primary
  // key.
  for (const QJsonValue& v : products) {
    const QByteArray id = v.toObject().value("id").toString().toUtf8();
    sqlite3_bind_text(ins, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  run(db, "COMMIT");
  // From here the timer takes in BEGIN, preparing the statement, the updates and the COMMIT.
  QElapsedTimer u;
  u.start();
  run(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "UPDATE p SET sort_order = ?1 WHERE id = ?2 AND brand_id = 'b'", -1, &st, nullptr);
  int i = 0;
  for (const QJsonValue& v : products) {
    const QByteArray id = v.toObject().value("id").toString().toUtf8();
    // The position in the answer becomes the sort order, counted from 0.
    sqlite3_bind_int(st, 1, i++);
    sqlite3_bind_text(st, 2, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  run(db, "COMMIT");
  const double updated = double(u.nsecsElapsed()) / 1e6;
  sqlite3_close(db);
  return fetched + updated;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  // Set before the application is made, so that what is kept under the standard folders lands in
  // the temporary one and the user's own data is left alone.
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  // The platform is chosen when QApplication is constructed, so this has to come first; a value
  // from the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  // Text that is not a number reads as 0 and is raised to the least value: 3 samples, or 10 goods
  // or entries.
  const int samples = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  const int goods = argc > 2 ? std::max(10, QString::fromLocal8Bit(argv[2]).toInt()) : 10000;
  const int catalogue = argc > 3 ? std::max(10, QString::fromLocal8Bit(argv[3]).toInt()) : 20000;

  LocalServer server;
  // The first run is there to leave a database for growStore to fill. The comma makes 1 the exit
  // code once the message is printed.
  if (!server.start()) return std::fprintf(stderr, "server did not start\n"), 1;
  server.stop();
  if (!growStore(server, goods, catalogue)) return std::fprintf(stderr, "could not grow the store\n"), 1;
  if (!server.start()) return std::fprintf(stderr, "server did not start again\n"), 1;
  // Taken after the last start, so they name the server that is measured, and set before the first
  // state is created.
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());
  const QString token = server.login(LocalServer::ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return std::fprintf(stderr, "no sign-in\n"), 1;

  // (a) the load with its mirror, and its floor, interleaved. This device
  // holds the goods already (as after a POS refresh), so every update hits.
  auto state = State::create();
  state->brandId = LocalServer::demoBrandId();
  state->authToken = token;
  // Not timed: this load supplies the products from which the device's own store is filled below.
  awaitTask(state->fetchMasterData());
  {
    qv::db::Rows rows;
    for (const QVariantMap& p : state->products)
      rows << QVariantMap{{"id", p.value("id")},
                          {"brand_id", LocalServer::demoBrandId()},
                          {"name", p.value("name")},
                          {"price", p.value("price")},
                          {"item_type", "retail"}};
    qv::PosStore::CatalogueRows c;
    c.products = rows;
    awaitTask(qv::PosStore(qv::DatabaseHelper::instance()).replaceCatalogue(LocalServer::demoBrandId(), c));
  }
  std::vector<double> loads, floors;
  for (int i = 0; i < samples; ++i) {
    QElapsedTimer t;
    t.start();
    awaitTask(state->fetchMasterData());
    loads.push_back(double(t.nsecsElapsed()) / 1e6);
    // Only the returned sum counts, so filling the floor's table does not lengthen it.
    floors.push_back(floorMs(server, token, home.path() + "/floor.db"));
  }
  // Timings of a partial or failed load would mean nothing, so the run ends here unless the goods
  // are all there.
  if (state->products.size() != goods) return std::fprintf(stderr, "loaded %d goods\n", int(state->products.size())), 1;
  const double loadMs = median(loads), floor = median(floors);
  std::printf(
      "(a) fetchMasterData with the mirror (%d goods): median %.1f ms; floor (plain GET + raw batch of "
      "updates): median %.1f ms; ratio %.2f (target <= 2)\n",
      goods, loadMs, floor, loadMs / floor);

  QWidget window;
  window.resize(1280, 720);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  qvtest::FakeTimeSource clock;
  // The clock is a local of main and is handed over by pointer, so it has to be taken back before
  // main returns.
  qv::setTimeSource(&clock);
  auto* screen = new qv::retail::MasterProductScreen(&window);
  screen->resize(window.size());
  screen->show();
  for (int i = 0; i < 20; ++i) app.processEvents();
  // The screen's own state is overwritten with the goods loaded in (a) and its loading and error
  // marks are cleared, so (b) does not depend on a load of the screen's own.
  State& s = screen->state();
  s.brandId = LocalServer::demoBrandId();
  s.authToken = token;
  s.hasLoadError = false;
  s.isLoading = false;
  s.products = state->products;
  s.categories = state->categories;
  // Shows the full grid once, so the first timed keystroke does not pay for building it.
  screen->rebuild();
  app.processEvents();

  // (b) keystrokes on the screen: a text typed and taken back, each drawn.
  const QStringList typed{"น",  "น้",     "น้ำ",     "น้ำด",   "น้ำดื่ม", "น้ำด", "น้ำ", "น้", "น",   "",     "S",
                          "SK", "SKU-0", "SKU-00", "SKU-0", "SK",   "S",   "",   "8", "885", "8851", ""};
  // The 22 texts end with an empty one, so each round starts from the unfiltered grid. Ten rounds
  // give 220 timings, and p99 then rests on the slowest few.
  std::vector<double> keys;
  for (int round = 0; round < samples; ++round)
    for (const QString& text : typed) {
      QElapsedTimer t;
      t.start();
      screen->searchField()->setText(text);
      screen->rebuild();
      // repaint() draws at once, where update() would only queue it; the events handled next bring
      // in work that was put off, still inside the timing.
      window.repaint();
      app.processEvents();
      keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  std::printf("(b) screen search keystroke: p50 %.2f ms, p99 %.2f ms over %d (target p99 <= 16)\n", median(keys),
              percentile(keys, 0.99), int(keys.size()));

  // (c) keystrokes in the import dialog over the whole catalogue.
  auto* dialog =
      new qv::retail::AdminImportDialog(token, LocalServer::demoBrandId(), s.categories, s.existingBarcodes(), &window);
  dialog->move(400, 50);
  // The qualified name calls QWidget's own show, whatever show the dialog's class declares.
  dialog->QWidget::show();
  bench::waitFor([&] { return !dialog->state().loading; }, 60000);
  // Also catches a wait that ran out, since the catalogue would then be short.
  if (dialog->state().catalogue().size() != catalogue)
    return std::fprintf(stderr, "the dialog loaded %d entries\n", int(dialog->state().catalogue().size())), 1;
  // "น้ำดื่ม แ" runs on into the word that follows in catalogue names, and "pack" is typed in
  // small letters while the names have PACK. The last text is empty, as in (b).
  const QStringList query{"น",  "น้",   "น้ำ",   "น้ำด", "น้ำดื่ม", "น้ำดื่ม แ", "น้ำด", "น้ำ", "น้",  "น",   "",     "8",
                          "88", "885", "8859", "885", "88",   "8",      "",    "p",  "pa", "pac", "pack", ""};
  std::vector<double> dialogKeys;
  for (int round = 0; round < samples; ++round)
    for (const QString& text : query) {
      QElapsedTimer t;
      t.start();
      // No rebuild is called by hand here: what the text change itself sets off is timed, with the
      // drawing and the pending events.
      dialog->searchField()->setText(text);
      window.repaint();
      app.processEvents();
      dialogKeys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  // The last text typed was empty, so both counts are of the unfiltered catalogue.
  std::printf(
      "(c) import dialog keystroke (%d entries; %d single, %d packs with no search): p50 %.2f ms, p99 %.2f ms "
      "over %d (target p99 <= 16)\n",
      catalogue, dialog->state().singleCount, dialog->state().packCount, median(dialogKeys),
      percentile(dialogKeys, 0.99), int(dialogKeys.size()));
  // A peak does not fall again, so one reading at the end covers the loads, the screen and the
  // dialog.
  std::printf("(d) peak resident %.1f MB (target <= 300)\n", double(peakRssKiB()) / 1024.0);
  // The dialog and the screen are children of window, which outlives clock because it was declared
  // earlier. Deleting them here, with the time source reset, keeps them from living on after the
  // clock is gone.
  delete dialog;
  qv::setTimeSource(nullptr);
  delete screen;
  return 0;
}
