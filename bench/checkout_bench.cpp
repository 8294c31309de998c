// From "ยืนยัน" in the cash dialog to the completed receipt on the screen,
// on the road the program takes: the cash dialog's result, the checkout's
// records, the local save of the paid order, its items, the payment and its
// queue entry, the sync hand-off the program makes after every save (the
// queued row counted and a sync run started against the local server on
// loopback, signed in as the demo store's owner), the paper size through
// the program's printer path (the printer settings and the print queues of
// a private CUPS scheduler with one receipt queue, when `cupsd` is there),
// the processing card, the receipt dialog opening and the first frame with
// it finished: painted, flushed to the window system and, on X, taken by
// the display (a round trip after the flush).
// Between checkouts the sync run and the screen's refresh after the bill is
// closed are waited for, as a cashier's next sale comes seconds later; every
// payment must reach the server.
// Floors measured in the same run: the same rows written with the raw
// SQLite C API in one transaction, and one frame of the POS window painted
// and flushed with nothing changed. Prints median and p99 of each, and the
// checkout's figures as ratios to the floors.
// Target: p99 of the checkout (to the receipt shown) within 50 ms in a
// Release build (cmake --preset release, then build checkout_bench), on xcb
// (under Xvfb) and offscreen.
//
// Run: [QT_QPA_PLATFORM=xcb] build/release/bench/checkout_bench [iterations] [lines per bill]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

#include "bench_await.h"
#include "bench_on_screen.h"
#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "core/start_detached.h"
#include "checkout/payment_records.h"
#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/pay_flow.h"
#include "checkout/receipt_preview.h"
#include "checkout/widgets/cash_modal.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "pos/pos_screen.h"
#include "printing/slip_font.h"
#include "private_cupsd.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "ui/bundled_fonts.h"
#include "ui/overlay_host.h"
#include "support/local_server.h"

namespace {

struct Figures {
  double median = 0, p99 = 0;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  return f;
}

using bench::untilOnScreen;

// The program's event delivery, watched: the frames the window paints while
// a checkout runs, and the end of the first frame that holds the receipt
// dialog (its paint comes inside the window's update, which ends with the
// frame written out).
class WatchedApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool watching = false;
  int frames = 0;
  double frameMs = 0;
  std::function<void()> receiptFramed;

  bool notify(QObject* receiver, QEvent* e) override {
    // Other threads' events (the database worker's) are not watched.
    if (!watching || QThread::currentThread() != thread()) return QApplication::notify(receiver, e);
    // A window's update may also come from inside another event's handling.
    const bool frame = !inFrame_ && e->type() == QEvent::UpdateRequest && receiver->isWidgetType() &&
                       static_cast<QWidget*>(receiver)->isWindow();
    if (e->type() == QEvent::Paint && qobject_cast<qv::CompletedReceiptDialog*>(receiver)) receiptPainted_ = true;
    if (!frame) return QApplication::notify(receiver, e);
    QElapsedTimer t;
    t.start();
    inFrame_ = true;
    receiptPainted_ = false;
    const bool handled = QApplication::notify(receiver, e);
    inFrame_ = false;
    if (receiptPainted_) untilOnScreen();
    ++frames;
    frameMs += double(t.nsecsElapsed()) / 1e6;
    if (receiptPainted_ && receiptFramed) receiptFramed();
    return handled;
  }

 private:
  bool inFrame_ = false;
  bool receiptPainted_ = false;
};

void spin(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A product of the raw floor's rows.
QVariantMap product(int i) {
  return {{"id", QStringLiteral("bench-product-%1").arg(i)},
          {"name", QStringLiteral("เมนูทดสอบ %1").arg(i)},
          {"price", 45.0 + i * 5}};
}

// The bill as product taps leave it: lines in memory and draft rows stored,
// of the store's own products (the server books them when the sale syncs).
void fillBill(qv::PosScreenState& s, int lines) {
  qv::cart::WalkInBill bill;
  qv::cart::WalkInDraftStore store(s.brandId());
  const QList<QVariantMap>& products = s.catalogue.productList;
  for (int i = 0; i < lines; ++i) {
    const QVariantMap p = products.at(i % products.size());
    const QVariantMap price{{"final", p.value("price")}, {"original", p.value("price")}, {"discount", 0.0}};
    const qv::cart::AddResult r = qv::cart::addProductToWalkIn(bill, p, price);
    awaitTask(store.persistWalkInCartItem(qv::cart::isoNowUtc(), r.draftOrderId, r.orderItemId, price, p, r.quantity,
                                          {}, 0.0));
  }
  // On screen as the taps leave it: the bill's column shows the lines.
  s.setState([&] {
    s.bill.cartLines = bill.cartLines;
    s.bill.walkInDraftOrderId = bill.walkInDraftOrderId;
  });
}

const char* const kSchema[] = {
    "CREATE TABLE orders (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, table_label TEXT, table_id TEXT, "
    "table_access_token TEXT, channel TEXT, status TEXT, total_price REAL, type TEXT, payment_id TEXT, "
    "cancelled_at TEXT, cancelled_by TEXT, cancel_reason TEXT, staff_id TEXT, created_at TEXT, updated_at TEXT)",
    "CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, product_id TEXT, product_name TEXT, "
    "quantity INTEGER, price REAL, original_price REAL, discount REAL, variant TEXT, note TEXT, "
    "toppings_snapshot TEXT, promotion_snapshot TEXT, status TEXT, cancelled_at TEXT, cancelled_by TEXT, "
    "cancel_reason TEXT, staff_id TEXT, created_at TEXT, updated_at TEXT)",
    "CREATE TABLE pai_orders (id TEXT PRIMARY KEY, order_id TEXT NOT NULL, brand_id TEXT NOT NULL, "
    "total_amount REAL, subtotal_before_vat REAL, vat_rate REAL, vat_mode TEXT, vat_amount REAL, "
    "total_with_vat REAL, vat_snapshot TEXT, received_amount REAL, change_amount REAL, payment_method TEXT, "
    "cashier_id TEXT, created_at TEXT)",
    ("CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT NOT NULL, payload TEXT, "
     "status TEXT DEFAULT 'pending')"),
};

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void bindAll(sqlite3_stmt* st, const QVariantList& values) {
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values[i];
    if (!v.isValid() || v.isNull())
      sqlite3_bind_null(st, i + 1);
    else if (v.typeId() == QMetaType::Double)
      sqlite3_bind_double(st, i + 1, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
      sqlite3_bind_int64(st, i + 1, v.toLongLong());
    else {
      const QByteArray t = v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap
                               ? QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact)
                               : v.toString().toUtf8();
      sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
  }
}

void insertMap(sqlite3* db, const char* table, const QVariantMap& row) {
  QStringList cols, marks;
  QVariantList values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    cols << it.key();
    marks << QStringLiteral("?");
    values << it.value();
  }
  const QByteArray sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                             .arg(QLatin1String(table), cols.join(','), marks.join(','))
                             .toUtf8();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
  bindAll(st, values);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A private home, so nothing of the user's is read or changed; the secure
  // store on its file backend (no Secret Service here).
  QTemporaryDir home;
  for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(xdg).toLower();
    QDir().mkpath(dir);
    qputenv(xdg, dir.toUtf8());
  }
  qputenv("HOME", home.path().toUtf8());
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  WatchedApp app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvaneapp"));
  const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
  const int lines = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

  // The local server on loopback, the program pointed at it as the walks
  // do, and the demo store's owner signed in as the sign-in page leaves it.
  qvtest::LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "the local server did not start:\n%s\n", qPrintable(server.serverLog()));
    return 2;
  }
  qputenv("QV_API_BASE", server.apiBase().toUtf8());
  qputenv("QV_PULSE_BASE", server.baseUrl().toUtf8());
  qputenv("QV_BACKEND_BASE", server.baseUrl().toUtf8());
  qputenv("QV_IMAGE_HOST_BASE", server.imageBase().toUtf8());
  qputenv("QV_BACKEND_ANON_KEY", server.anonKey().toUtf8());
  qputenv("QV_CA_FILE", server.caFile().toUtf8());
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  const auto login = server.loginReply(qvtest::LocalServer::ownerEmail(), server.passwords().owner);
  if (login.status != 200) {
    std::fprintf(stderr, "sign-in failed: %d\n", login.status);
    return 2;
  }
  awaitTask(qv::StorageService::saveSession(login.json.value("session").toObject().toVariantMap()));
  const QString brand = qvtest::LocalServer::demoBrandId();
  awaitTask(qv::StorageService::saveBrandId(brand));
  const auto serverPayments = [&server] {
    return server.scalar(QStringLiteral("SELECT COUNT(*) FROM pai_orders")).toLongLong();
  };
  const qint64 paymentsBefore = serverPayments();

  // The program's fonts, as it registers them at start.
  if (qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts")) == 0)
    std::fprintf(stderr, "the bundled fonts were not found: Thai text falls back to system fonts\n");
  qv::printing::ensureSlipFonts();
  // A shop's print system: one receipt queue, the default.
  printtest::PrivateCupsd cups;
  const bool printSystem = cups.start() && cups.addRawQueue("POS-80", "socket://127.0.0.1:9");
  if (printSystem)
    cups.setDefault("POS-80");
  else
    std::fprintf(stderr, "no private CUPS scheduler (%s): lpstat finds no print system\n", qPrintable(cups.error()));

  qv::installProgramHooks();
  // The program's sync: the hand-off after every save is its own, and
  // auto-sync runs as after a sign-in.
  qv::SyncManager::startGlobalAutoSync();
  QWidget window;
  window.resize(1280, 800);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  auto* screen = new qv::PosScreen(brand, &window);
  screen->resize(window.size());
  screen->show();
  auto state = screen->sharedState();
  // The screen settled: the store's catalogue loaded, no refresh or sync
  // run going on.
  const auto settle = [&](const char* what) {
    QElapsedTimer waited;
    waited.start();
    do {
      spin(1);
      if (waited.elapsed() > 30000) {
        std::fprintf(stderr, "%s: the screen did not settle within 30 s\n", what);
        std::exit(1);
      }
    } while (state->isFetchingPosData || state->catalogue.productList.isEmpty() || qv::SyncManager::isRunActive());
    spin();
  };
  settle("start");

  // The receipt opened and the first frame with it are the ends of the
  // measured path.
  QElapsedTimer clock;
  std::vector<double> opened, shown, dialog, frames, frameMs;
  const auto realReceipt = qv::checkout::receiptPreviewOpener();
  bool framed = false;
  qv::checkout::receiptPreviewOpener() = [&](QWidget* context, qv::ReceiptRequest r) {
    const qint64 before = clock.nsecsElapsed();
    realReceipt(context, std::move(r));
    opened.push_back(double(clock.nsecsElapsed()) / 1e6);
    dialog.push_back(double(clock.nsecsElapsed() - before) / 1e6);
  };
  app.receiptFramed = [&] {
    if (framed) return;
    framed = true;
    shown.push_back(double(clock.nsecsElapsed()) / 1e6);
  };

  for (int i = 0; i < iterations + 5; ++i) {
    fillBill(*state, lines);
    spin();
    framed = false;
    qv::startDetached(qv::PayFlow::onMainPaymentClick(state));
    qv::CashModal* cash = nullptr;
    while (!cash) {
      spin(1);
      cash = window.findChild<qv::CashModal*>();
    }
    spin();
    auto* exact = cash->findChild<QPushButton*>(QStringLiteral("cash-exact"));
    app.frames = 0;
    app.frameMs = 0;
    app.watching = true;
    clock.start();
    exact->click();
    QElapsedTimer waited;
    waited.start();
    while (!framed) {
      spin(1);
      if (waited.elapsed() > 10000) {
        std::fprintf(stderr, "no frame with the receipt dialog within 10 s\n");
        return 1;
      }
    }
    app.watching = false;
    frames.push_back(app.frames);
    frameMs.push_back(app.frameMs);
    if (i < 5) {  // warm-up
      opened.pop_back();
      shown.pop_back();
      dialog.pop_back();
      frames.pop_back();
      frameMs.pop_back();
    }
    // The cashier closes the receipt: the bill is cleared.
    qv::CompletedReceiptDialog* d = qv::CompletedReceiptModal::current(screen);
    while (d && d->state()->previewLoading) spin(1);
    if (d) d->findChild<QPushButton*>(QStringLiteral("receipt-done"))->click();
    // Gone before the next checkout (and before the frame floor below).
    while (!window.findChildren<qv::CompletedReceiptDialog*>().isEmpty()) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      spin(1);
    }
    settle("after a checkout");
  }
  const qint64 synced = serverPayments() - paymentsBefore;

  // Floor: one frame of the window, nothing changed.
  std::vector<double> frame;
  for (int i = 0; i < iterations + 5; ++i) {
    QElapsedTimer t;
    t.start();
    window.repaint();
    untilOnScreen();
    if (i >= 5) frame.push_back(double(t.nsecsElapsed()) / 1e6);
    spin(1);
  }

  // The same rows with the raw C API in one transaction.
  std::vector<double> raw;
  {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.filePath("raw.db").toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    for (const char* s : kSchema) exec(db, s);
    for (int i = 0; i < iterations + 5; ++i) {
      qv::checkout::CheckoutInput in;
      in.brandId = "bench-brand";
      in.now = qv::cart::isoNowUtc();
      in.paymentId = qv::cart::newUuid();
      in.paymentMethod = "cash";
      in.amountHanded = 1000;
      in.totals.payableAmount = 300;
      in.walkInOrderId = qv::cart::newUuid();
      in.newUuid = [] { return qv::cart::newUuid(); };
      in.generateToken = [] { return QStringLiteral("TOKEN1"); };
      qv::cart::WalkInBill bill;
      for (int k = 0; k < lines; ++k)
        qv::cart::addProductToWalkIn(bill, product(k), {{"final", 50.0}, {"original", 50.0}, {"discount", 0.0}});
      in.cartLines = bill.cartLines;
      const qv::checkout::CheckoutRecords r = qv::checkout::buildCheckoutRecords(in);
      const QVariantMap queue{{"newOrderData", r.orderRow},
                              {"itemsToSave", r.items},
                              {"paiOrderData", r.paymentRow},
                              {"syncPayload", r.syncPayload}};
      QElapsedTimer t;
      t.start();
      exec(db, "BEGIN");
      insertMap(db, "orders", r.orderRow);
      for (const QVariant& item : r.items) insertMap(db, "order_items", item.toMap());
      insertMap(db, "pai_orders", r.paymentRow);
      insertMap(db, "sync_queue",
                {{"type", "PAYMENT"},
                 {"payload",
                  QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(queue)).toJson(QJsonDocument::Compact))},
                 {"status", "pending"}});
      exec(db, "COMMIT");
      if (i >= 5) raw.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
  }

  const Figures o = figures(opened), c = figures(shown), d = figures(dialog), w = figures(raw), f = figures(frame),
                n = figures(frames), p = figures(frameMs);
  std::printf("checkout_bench: %d checkouts of %d lines on %s, print system: %s\n", int(shown.size()), lines,
              qPrintable(QGuiApplication::platformName()), printSystem ? "private CUPS, one receipt queue" : "none");
  QFile loadAvg(QStringLiteral("/proc/loadavg"));
  std::printf("  load average: %s\n",
              loadAvg.open(QIODevice::ReadOnly) ? loadAvg.readAll().trimmed().constData() : "unknown");
  std::printf("  payments booked by the server through the sync: %lld of %d\n", synced, iterations + 5);
  std::printf("  confirm -> receipt shown  : median %7.3f ms   p99 %7.3f ms   (target p99 <= 50 ms)\n", c.median,
              c.p99);
  std::printf("  confirm -> receipt opened : median %7.3f ms   p99 %7.3f ms\n", o.median, o.p99);
  std::printf("  of which the dialog built : median %7.3f ms   p99 %7.3f ms\n", d.median, d.p99);
  std::printf(
      "  frames painted, the last with the receipt: median %.0f, p99 %.0f; their time: median %7.3f ms   p99 "
      "%7.3f ms\n",
      n.median, n.p99, p.median, p.p99);
  std::printf("  floor: one window frame   : median %7.3f ms   p99 %7.3f ms\n", f.median, f.p99);
  std::printf("  floor: raw SQLite write   : median %7.3f ms   p99 %7.3f ms\n", w.median, w.p99);
  std::printf("  receipt shown / one frame : median %5.1fx   p99 %5.1fx\n", c.median / f.median, c.p99 / f.p99);
  std::printf("  %s\n", c.p99 <= 50.0 ? "within target" : "ABOVE TARGET");
  qv::SyncManager::stopGlobalAutoSync();
  delete screen;
  qv::ui::OverlayHost::setGlobal(nullptr);
  if (synced != iterations + 5) {
    std::fprintf(stderr, "not every payment reached the server: the sync road was not the program's\n");
    return 1;
  }
  return 0;
}
