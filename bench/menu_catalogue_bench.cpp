// The food menu screen with a large menu: the demo store grown to 5,000 menu
// products in 40 categories on the local server. Measures
//   (a) MenuManagementScreenState::fetchMenuData end to end over loopback
//       HTTPS with its write of this device's copy, beside a floor made of
//       the same body fetched by a plain HTTPS GET plus a raw SQLite insert
//       of 5,000 rows in one transaction (target: at most 1.5x the floor).
//       The floor is stricter than the copy's work: its rows carry 5 of the
//       copy's 17 columns, into a new file, with no categories and no old
//       copy to replace;
//   (b) a search keystroke on the open screen: filter, chip counts and the
//       grid laid out and drawn (target: p99 at most 16 ms);
//   (c) a live drag move: the 5,000 products renumbered, the grid laid out
//       and drawn (target: p99 at most 16 ms);
//   (d) the whole grid scrolled through: the program's peak resident memory
//       (target: at most 300 MB);
//   (e) the drawer's "เมนูอาหาร" clicked to the grid on screen: the program's
//       window (the shell with its route table, drawer and services) signed
//       in as the owner on the POS, the screen opened as the drawer opens it
//       and loading as it does when it opens (session, request, this
//       device's copy written, then the grid), ended at the first frame that
//       painted its grid tiles, flushed (on X, taken by the display); beside
//       a floor of a bare window that puts a list of the 5,000 names in
//       place on a click, to its first frame with the list (target: at most
//       300 ms).
// The products name no pictures, so (d) counts tiles, not decoded pictures
// (the picture cache has its own bound). A timed tool, not part of the
// tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target menu_catalogue_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/menu_catalogue_bench [samples] [a]
// A second argument "a" stops after (a), for a profile of the load alone.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QSslConfiguration>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

#include "bench_await.h"
#include "bench_on_screen.h"
#include "bench_figures.h"
#include "core/clock.h"
#include "data/database_helper.h"
#include "menu/menu_management_screen_state.h"
#include "menu/widgets/menu_management_screen.h"
#include "pos/pos_screen.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "shell/widgets/app_sidebar.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/local_server_test.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "bench_fonts.h"
#include "quorvane/engine.h"

namespace {

using bench::median;
using bench::peakRssKiB;
using bench::percentile;
using qvtest::LocalServer;
using MenuState = qv::menu::MenuManagementScreenState;

using bench::untilOnScreen;

// The program's event delivery, watched for the end of the first frame that
// paints a widget `wanted` takes (a widget's paint comes inside its window's
// update, which ends with the frame written out).
class FrameWatch : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<bool(QWidget*)> wanted;
  std::function<void()> framed;

  bool notify(QObject* receiver, QEvent* e) override {
    // Other threads' events (the database worker's) are not watched.
    if (!wanted || QThread::currentThread() != thread()) return QApplication::notify(receiver, e);
    if (inFrame_ && e->type() == QEvent::Paint && receiver->isWidgetType() && wanted(static_cast<QWidget*>(receiver)))
      hit_ = true;
    const bool frame = !inFrame_ && e->type() == QEvent::UpdateRequest && receiver->isWidgetType() &&
                       static_cast<QWidget*>(receiver)->isWindow();
    if (!frame) return QApplication::notify(receiver, e);
    inFrame_ = true;
    hit_ = false;
    const bool handled = QApplication::notify(receiver, e);
    inFrame_ = false;
    if (hit_) {
      untilOnScreen();
      wanted = {};
      if (framed) framed();
    }
    return handled;
  }

 private:
  bool inFrame_ = false;
  bool hit_ = false;
};

using bench::waitFor;

// The time from `start` to the end of the first frame that paints a widget
// `wanted` takes; negative when none came within 20 s.
double untilPainted(FrameWatch& app, const std::function<bool(QWidget*)>& wanted, const std::function<void()>& start) {
  QElapsedTimer t;
  double ms = -1;
  app.framed = [&] { ms = double(t.nsecsElapsed()) / 1e6; };
  app.wanted = wanted;
  t.start();
  start();
  waitFor([&] { return ms >= 0; }, 20000);
  app.wanted = {};
  app.framed = {};
  return ms;
}

// The floor of (e): a bare window whose button puts a list of the texts in
// place, to its first frame with the list.
double bareListMs(FrameWatch& app, const QStringList& texts) {
  QWidget window;
  window.resize(1280, 720);
  auto* column = new QVBoxLayout(&window);
  auto* button = new QPushButton(QStringLiteral("เมนูอาหาร"));
  column->addWidget(button);
  QListWidget* list = nullptr;
  QObject::connect(button, &QPushButton::clicked, &window, [&] {
    list = new QListWidget;
    list->addItems(texts);
    column->addWidget(list, 1);
  });
  window.show();
  waitFor([&] { return window.isVisible(); });
  bench::settle();
  const double ms = untilPainted(
      app, [&](QWidget* w) { return list && w == list->viewport(); }, [&] { button->click(); });
  return ms;
}

constexpr int kProducts = 5000;
constexpr int kCategories = 40;

bool growMenu(const LocalServer& server) {
  sqlite3* db = nullptr;
  const QByteArray path = (server.dataDir() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open(path.constData(), &db) != SQLITE_OK) return false;
  const QByteArray brand = LocalServer::demoBrandId().toUtf8();
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* del = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM products WHERE brand_id = ?1; ", -1, &del, nullptr);
  sqlite3_bind_text(del, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  ok = ok && sqlite3_step(del) == SQLITE_DONE;
  sqlite3_finalize(del);
  sqlite3_prepare_v2(db, "DELETE FROM categories WHERE brand_id = ?1", -1, &del, nullptr);
  sqlite3_bind_text(del, 1, brand.constData(), -1, SQLITE_TRANSIENT);
  ok = ok && sqlite3_step(del) == SQLITE_DONE;
  sqlite3_finalize(del);
  sqlite3_stmt* cat = nullptr;
  sqlite3_stmt* prod = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO categories(id, brand_id, name, sort_order, created_at) VALUES(?1, ?2, ?3, ?4, ?5)",
                     -1, &cat, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO products(id, brand_id, category_id, name, price, price_special, price_jumbo, "
                     "options, is_available, is_recommended, item_type, sort_order, created_at) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, '[]', 1, ?8, 'food', ?9, ?10)",
                     -1, &prod, nullptr);
  QList<QByteArray> cats;
  for (int c = 0; ok && c < kCategories; ++c) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    cats << id;
    const QByteArray name = QStringLiteral("หมวดที่ %1").arg(c + 1).toUtf8();
    sqlite3_bind_text(cat, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(cat, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(cat, 3, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(cat, 4, c);
    sqlite3_bind_text(cat, 5, "2026-01-01T00:00:00Z", -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(cat) == SQLITE_DONE;
    sqlite3_reset(cat);
  }
  static const char* kWords[] = {"ข้าวผัด", "กะเพรา", "ต้มยำ", "ชาเย็น", "กาแฟ", "ผัดไทย", "ลาเต้", "ขนมปัง"};
  for (int i = 0; ok && i < kProducts; ++i) {
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray name = QStringLiteral("%1 สูตร %2").arg(QString::fromUtf8(kWords[i % 8])).arg(i + 1).toUtf8();
    const QByteArray at = QStringLiteral("2026-01-01T00:%1:%2Z")
                              .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(i % 60, 2, 10, QLatin1Char('0'))
                              .toUtf8();
    sqlite3_bind_text(prod, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 2, brand.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 3, cats[i % kCategories].constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(prod, 4, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(prod, 5, 40 + i % 50);
    sqlite3_bind_double(prod, 6, 50 + i % 50);
    sqlite3_bind_double(prod, 7, 60 + i % 50);
    sqlite3_bind_int(prod, 8, i % 17 == 0 ? 1 : 0);
    sqlite3_bind_int(prod, 9, i);
    sqlite3_bind_text(prod, 10, at.constData(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(prod) == SQLITE_DONE;
    sqlite3_reset(prod);
  }
  sqlite3_finalize(cat);
  sqlite3_finalize(prod);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The floor of (a): the same GET by a plain client, then the body's products
// inserted raw, one transaction.
double floorMs(const LocalServer& server, const QString& token, const QString& dbPath) {
  QNetworkAccessManager nam;
  QElapsedTimer t;
  t.start();
  QNetworkRequest req(QUrl(server.apiBase() + QStringLiteral("/products")));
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
  const QJsonArray products = QJsonDocument::fromJson(body).object().value(QStringLiteral("products")).toArray();
  sqlite3* db = nullptr;
  QFile::remove(dbPath);
  sqlite3_open(dbPath.toUtf8().constData(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE p(id TEXT PRIMARY KEY, brand_id TEXT, name TEXT, price REAL, "
               "sort_order INTEGER)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO p VALUES(?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
  for (const QJsonValue& v : products) {
    const QJsonObject o = v.toObject();
    const QByteArray id = o.value("id").toString().toUtf8(), name = o.value("name").toString().toUtf8();
    sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "b", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, o.value("price").toDouble());
    sqlite3_bind_int(st, 5, o.value("sort_order").toInt());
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
  qputenv("HOME", home.path().toUtf8());
  FrameWatch app(argc, argv);
  qvbench::useBundledFonts();
  const int samples = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

  LocalServer server;
  if (!server.start()) return std::fprintf(stderr, "server did not start\n"), 1;
  server.stop();
  if (!growMenu(server)) return std::fprintf(stderr, "could not grow the menu\n"), 1;
  if (!server.start()) return std::fprintf(stderr, "server did not start again\n"), 1;
  qvtest::pointAppAt(server);
  const QString token = server.login(LocalServer::ownerEmail(), server.passwords().owner);
  if (token.isEmpty()) return std::fprintf(stderr, "no sign-in\n"), 1;

  // (a) the load with its copy, and its floor, interleaved.
  std::vector<double> loads, floors;
  auto state = MenuState::create();
  state->brandId = LocalServer::demoBrandId();
  state->token = token;
  for (int i = 0; i < samples; ++i) {
    QElapsedTimer t;
    t.start();
    awaitTask(state->fetchMenuData());
    loads.push_back(double(t.nsecsElapsed()) / 1e6);
    floors.push_back(floorMs(server, token, home.path() + "/floor.db"));
  }
  if (state->products.size() != kProducts)
    return std::fprintf(stderr, "loaded %d products\n", int(state->products.size())), 1;
  const double loadMs = median(loads), floor = median(floors);
  std::printf(
      "(a) fetchMenuData with the copy: median %.1f ms; floor (plain GET + raw insert): median %.1f ms; "
      "ratio %.2f (target <= 1.5)\n",
      loadMs, floor, loadMs / floor);
  if (argc > 2 && QByteArray(argv[2]) == "a") return 0;

  // The open screen with the loaded menu.
  QWidget window;
  window.resize(1280, 720);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  qvtest::FakeTimeSource clock;
  qv::setTimeSource(&clock);
  auto* screen = new qv::menu::MenuManagementScreen(&window);
  screen->resize(window.size());
  screen->show();
  for (int i = 0; i < 20; ++i) app.processEvents();
  MenuState& s = screen->state();
  s.brandId = LocalServer::demoBrandId();
  s.token = token;
  s.errorMessage.clear();
  s.isLoading = false;
  s.products = state->products;
  s.categories = state->categories;
  screen->rebuild();
  app.processEvents();

  // (b) keystrokes: a text typed and taken back, each step drawn.
  const QStringList typed{"ข",   "ข้",  "ข้า", "ข้าว", "ข้าวผ", "ข้าวผั", "ข้าวผัด", "ข้าวผั", "ข้าวผ",
                          "ข้าว", "ข้า", "ข้",  "ข",   "",     "1",    "12",    "1",    ""};
  std::vector<double> keys;
  for (int round = 0; round < samples; ++round)
    for (const QString& text : typed) {
      QElapsedTimer t;
      t.start();
      // The field's change signal filters and redraws, as a typed key does.
      screen->searchField()->setText(text);
      app.processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      window.repaint();
      keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  std::printf("(b) search keystroke: p50 %.2f ms, p99 %.2f ms over %d (target p99 <= 16)\n", median(keys),
              percentile(keys, 0.99), int(keys.size()));

  // (c) live moves of one product across the first rows.
  std::vector<double> moves;
  const QList<QVariantMap> all = s.sortedAllProducts();
  s.beginDrag(all[0]);
  screen->rebuild();
  app.processEvents();
  for (int i = 0; i < samples * 20; ++i) {
    clock.advance(200);
    const QString target = all[1 + (i % 30)].value("id").toString();
    QElapsedTimer t;
    t.start();
    if (s.liveReorderProduct(all[0].value("id").toString(), target)) screen->canvas()->relayout(true);
    window.repaint();
    app.processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    moves.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  s.draggedProduct.reset();
  s.hasPendingDragOrder = false;
  std::printf("(c) live drag move: p50 %.2f ms, p99 %.2f ms over %d (target p99 <= 16)\n", median(moves),
              percentile(moves, 0.99), int(moves.size()));

  // (d) the whole grid scrolled, a screen at a time.
  screen->rebuild();
  app.processEvents();
  QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
  const int page = std::max(1, screen->scrollArea()->viewport()->height());
  int steps = 0;
  for (int y = 0; y <= bar->maximum(); y += page / 2, ++steps) {
    bar->setValue(y);
    window.repaint();
    app.processEvents();
    // The program's event loop deletes the tiles that scrolled away; this
    // loop has none running, so it hands them over as that loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf(
      "(d) grid scrolled through (%d steps, %d tiles alive at the end): peak resident %.1f MB (target <= 300)\n", steps,
      int(screen->canvas()->tiles().size()), double(peakRssKiB()) / 1024.0);
  qv::setTimeSource(nullptr);
  delete screen;
  window.hide();
  bench::settle();

  // (e) the program's window on the POS, the owner signed in as the sign-in
  // page leaves it; the drawer's entry clicked, and back to the POS after.
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  const auto login = server.loginReply(LocalServer::ownerEmail(), server.passwords().owner);
  if (login.status != 200) return std::fprintf(stderr, "sign-in failed: %d\n", login.status), 1;
  awaitTask(qv::StorageService::saveSession(login.json.value("session").toObject().toVariantMap()));
  awaitTask(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));
  QStringList names;
  for (const QVariantMap& p : state->products) names << p.value("name").toString();
  auto* program = new qv::QuorvaneApp;
  program->resize(1280, 720);
  program->show();
  const auto onPos = [&] {
    return waitFor(
        [&] {
          auto* pos = program->findChild<qv::PosScreen*>();
          return pos && pos->isVisible() && !program->navigator()->transitionRunning() && pos->state()->mounted() &&
                 !pos->state()->isFetchingPosData && !pos->state()->catalogue.productList.isEmpty();
        },
        60000);
  };
  // The drawer opened from `from`, its entries listed (they follow the
  // profile), and its entry `to`.
  const auto entry = [&](const QString& from, const QString& to) -> QAbstractButton* {
    qv::AppSidebar* drawer = qv::AppSidebar::open(from, LocalServer::demoBrandId());
    QAbstractButton* b = nullptr;
    if (!drawer || !waitFor([&] { return (b = drawer->findChild<QPushButton*>("entry_" + to)); })) return nullptr;
    bench::settle();
    return b;
  };
  if (!onPos()) return std::fprintf(stderr, "the POS did not open\n"), 1;
  std::vector<double> opens, floorsE, builtAt, loadedAt;
  for (int i = 0; i < samples + 1; ++i) {
    QAbstractButton* menu = entry(QStringLiteral("pos"), QStringLiteral("menu_management"));
    if (!menu) return std::fprintf(stderr, "no menu entry in the drawer\n"), 1;
    QElapsedTimer t;
    double built = -1, loaded = -1;
    const double ms = untilPainted(
        app,
        [](QWidget* w) {
          return w->objectName() == QLatin1String("menu_grid_tile") && w->isVisible() &&
                 qobject_cast<qv::menu::MenuManagementScreen*>(qv::Navigator::global()->currentScreen());
        },
        [&] {
          t.start();
          menu->click();
          built = double(t.nsecsElapsed()) / 1e6;
          if (auto* opened = qobject_cast<qv::menu::MenuManagementScreen*>(program->navigator()->currentScreen())) {
            const auto* s = &opened->state();
            QObject::connect(s, &MenuState::changed, opened, [s, &t, &loaded] {
              if (loaded < 0 && !s->isLoading && s->products.size() == kProducts)
                loaded = double(t.nsecsElapsed()) / 1e6;
            });
          }
        });
    if (ms < 0) return std::fprintf(stderr, "no frame with the menu grid within 20 s\n"), 1;
    // The first opening loads what later ones find loaded (fonts, the
    // screen's code); it is left out.
    if (i > 0) {
      opens.push_back(ms);
      builtAt.push_back(built);
      loadedAt.push_back(loaded);
      floorsE.push_back(bareListMs(app, names));
    }
    waitFor([&] { return !program->navigator()->transitionRunning(); });
    QAbstractButton* back = entry(QStringLiteral("menu_management"), QStringLiteral("pos"));
    if (!back) return std::fprintf(stderr, "no POS entry in the drawer\n"), 1;
    back->click();
    if (!onPos()) return std::fprintf(stderr, "the POS did not open again\n"), 1;
    bench::settle();
  }
  const double openMs = median(opens), floorE = median(floorsE);
  std::printf(
      "(e) drawer click to the menu grid on screen: median %.1f ms (max %.1f; screen built %.1f ms, menu loaded "
      "%.1f ms); floor (a bare window's list of %d names): median %.1f ms; ratio %.2f (target <= 300 ms)\n",
      openMs, *std::max_element(opens.begin(), opens.end()), median(builtAt), median(loadedAt), int(names.size()),
      floorE, openMs / floorE);
  delete program;
  bench::settle();
  return 0;
}
