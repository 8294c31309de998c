// A working day in the program's own window against the local server, and
// the process's memory after each part of it. The real root (the shell with
// its route table, drawer and services) opens on a signed-in owner and the
// POS; each round then rings up sales through the widgets (tiles tapped, the
// pay button, the cash dialog with the exact amount or a note and its
// change, the receipt printed on the fake receipt printer and closed), pays
// table bills that customers ordered on the server, and opens the menu,
// stock, dashboard and settings screens from the drawer and goes back to the
// POS the same way. After each round the deferred deletions run and the
// resident size, the allocator's memory in use and held from the system,
// and the widgets alive are printed.
//
// Goal: from the second round on each round grows the resident size by at
// most 10 %, and the day ends at most 1.3 times the size after sign-in.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target workday_memory_bench -- -j3
//   QT_QPA_PLATFORM=offscreen build/release/bench/workday_memory_bench [rounds] [sales] [table bills] [screen opens]
// (10 rounds; per day 200 sales, 20 table bills, each screen opened 20 times)
// A heap profile of a shorter day: heaptrack build/release/bench/workday_memory_bench 4 60 8 8
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <malloc.h>

#include "bench_await.h"
#include "checkout/widgets/cash_modal.h"
#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "data/database_helper.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/cart_panel.h"
#include "pos/widgets/product_grid.h"
#include "printing/network_printer_transport.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "shell/main.h"
#include "shell/quorvane_app.h"
#include "shell/widgets/app_sidebar.h"
#include "support/app_against_server.h"
#include "support/local_server.h"
#include "ui/bundled_fonts.h"
#include "ui/navigator.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"

namespace {

using qvtest::LocalServer;

bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000) { return bench::waitFor(pred, timeoutMs, 5); }

// Runs the event loop for a stretch: what a screen starts on opening (its
// loads, its first frames) gets its turn before the next step.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void flushDeletions() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// A figure of /proc/self/status in MiB ("VmRSS", "RssAnon", "RssFile").
double statusMiB(const QByteArray& key = "VmRSS") {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}
double residentMiB() { return statusMiB(); }
// Of the resident size: anonymous memory, and pages of files (libraries, fonts).
QString residentParts() {
  return QStringLiteral("anon %1, files %2").arg(statusMiB("RssAnon"), 0, 'f', 1).arg(statusMiB("RssFile"), 0, 'f', 1);
}

double heapInUseMiB() { return double(mallinfo2().uordblks + mallinfo2().hblkhd) / (1024.0 * 1024.0); }
// What the allocator holds from the system: in use, and freed but kept.
double heapHeldMiB() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.arena + m.hblkhd) / (1024.0 * 1024.0);
}

// The fake ESC/POS receipt printer on a free loopback port.
class FakePrinter {
 public:
  ~FakePrinter() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(3000);
    }
  }
  bool start() {
    process_.setProgram(QStringLiteral(QV_FAKE_PRINTER_PROGRAM));
    process_.setArguments({"--out", dir_.path(), "--port", "0"});
    process_.start();
    static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    return waitFor(
               [&] {
                 read();
                 const auto m = ready.match(output_);
                 if (m.hasMatch()) port_ = quint16(m.captured(1).toUInt());
                 return port_ != 0 || process_.state() == QProcess::NotRunning;
               },
               10000) &&
           port_ != 0;
  }
  quint16 port() const { return port_; }
  QString output() {
    read();
    return output_;
  }
  int jobs() {
    read();
    static const QRegularExpression job(QStringLiteral("^job \\d+:"), QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = job.globalMatch(output_); it.hasNext(); it.next()) ++n;
    return n;
  }

 private:
  void read() {
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    output_ += QString::fromUtf8(process_.readAllStandardError());
  }
  QTemporaryDir dir_;
  QProcess process_;
  QString output_;
  quint16 port_ = 0;
};

class Day {
 public:
  Day(LocalServer& server, FakePrinter& printer, qv::QuorvaneApp& app)
      : server_(server), printer_(printer), app_(app) {}

  bool posReady() {
    return waitFor(
        [&] {
          qv::PosScreen* pos = app_.findChild<qv::PosScreen*>();
          if (!pos || !pos->isVisible() || app_.navigator()->transitionRunning()) return false;
          auto* grid = pos->view()->productGrid();
          return grid && !grid->builtCards().isEmpty() && pos->state()->mounted();
        },
        60000);
  }
  qv::PosScreen* pos() const { return app_.findChild<qv::PosScreen*>(); }

  template <typename T>
  T* shown() const {
    for (T* w : app_.window()->findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  static bool press(QWidget* in, const char* name) {
    if (!in) return false;
    auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!b || !b->isEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }

  // The receipt's backdrop stays until its closing has played.
  bool receiptOverlayShown() const {
    for (QWidget* w : app_.window()->findChildren<QWidget*>(QStringLiteral("completed-receipt-overlay")))
      if (w->isVisible()) return true;
    return false;
  }

  // One tap on a product tile as the window gets it: the tile of the index,
  // or the next one that nothing (a toast, say) lies over.
  bool tapTile(int index) {
    QElapsedTimer waited;
    waited.start();
    while (!tapTileOnce(index)) {
      if (waited.elapsed() > 20000) return false;
      settle(50);
    }
    return true;
  }
  bool tapTileOnce(int index) {
    const QList<qv::ui::ProductCard*> cards = pos()->view()->productGrid()->builtCards();
    QWidget* top = app_.window();
    for (int i = 0; i < cards.size(); ++i) {
      qv::ui::ProductCard* card = cards[(index + i) % cards.size()];
      if (!card->isVisible()) continue;
      const QPoint at = card->mapTo(top, card->rect().center());
      QWidget* hit = top->childAt(at);
      if (hit != card && !card->isAncestorOf(hit)) {
        if (hit) lastHit_ = QString::fromLatin1(hit->metaObject()->className()) + " " + hit->objectName();
        if (auto* host = qobject_cast<qv::ui::OverlayHost*>(hit))
          for (QWidget* e : host->entries())
            if (e->isVisibleTo(host))
              lastHit_ += QStringLiteral(" [%1 %2 %3,%4 %5x%6 transparent %7]")
                              .arg(QString::fromLatin1(e->metaObject()->className()), e->objectName())
                              .arg(e->x())
                              .arg(e->y())
                              .arg(e->width())
                              .arg(e->height())
                              .arg(e->testAttribute(Qt::WA_TransparentForMouseEvents));
        continue;
      }
      QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
      // The tile takes its next press once its pressed look has gone.
      settle(int(qv::ui::ProductCard::kPressResetMs) + 10);
      return true;
    }
    return false;
  }

  // The bill on the screen paid in cash through the dialogs, its receipt
  // printed and closed.
  bool payOnScreen() {
    qv::PosScreen* screen = pos();
    if (!press(screen->view()->cartPanel(), "cart_pay")) return fail("the pay button");
    qv::CashModal* cash = nullptr;
    if (!waitFor([&] { return (cash = shown<qv::CashModal>()) != nullptr; })) return fail("the cash dialog");
    // Every other bill with change: a note tapped and confirmed.
    if (cashWithChange_ = !cashWithChange_; cashWithChange_) {
      if (!press(cash, "cash-quick-1000") || !press(cash, "cash-confirm")) return fail("the cash note");
    } else if (!press(cash, "cash-exact")) {
      return fail("the exact amount");
    }
    qv::CompletedReceiptDialog* receipt = nullptr;
    if (!waitFor([&] { return (receipt = qv::CompletedReceiptModal::current(pos())) != nullptr; }))
      return fail("the receipt");
    const int before = printer_.jobs();
    if (!waitFor([&] { return press(receipt, "receipt-print"); })) return fail("the print button");
    if (!waitFor([&] { return printer_.jobs() > before; })) return fail("the printed receipt");
    // The print ends (its watch, the screen's turn) before the receipt closes.
    if (!waitFor([&] {
          qv::CompletedReceiptDialog* d = qv::CompletedReceiptModal::current(pos());
          return d && !d->state()->printBusy;
        }))
      return fail("the print's end");
    if (!waitFor([&] {
          qv::CompletedReceiptDialog* d = qv::CompletedReceiptModal::current(pos());
          return d && press(d, "receipt-done");
        }))
      return fail("the receipt's done");
    return waitFor([&] {
             qv::PosScreen* p = pos();
             return p && p->state()->bill.cartLines.isEmpty() && !p->state()->bill.selectedTableOrder &&
                    !qv::CompletedReceiptModal::current(p) && !receiptOverlayShown();
           }) ||
           fail("the cleared bill");
  }

  // A tile tapped and its line on the bill; a product with sizes or options
  // opens its choices first, taken as they come.
  bool addLine(int index) {
    const auto lines = [&] {
      qsizetype n = 0;
      for (const QVariantMap& l : pos()->state()->bill.cartLines) n += l.value("qty", 1).toInt();
      return n;
    };
    const qsizetype before = lines();
    if (!tapTile(index)) return fail(qPrintable("a tile; the tap reached " + lastHit_));
    QWidget* choices = nullptr;
    if (!waitFor([&] {
          for (QWidget* w : app_.window()->findChildren<QWidget*>(QStringLiteral("product_customisation_dialog")))
            if (w->isVisible()) choices = w;
          return choices || lines() > before;
        }))
      return fail("the bill's line");
    if (!choices) return true;
    const auto sizes = choices->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^size_chip_")));
    if (!sizes.isEmpty()) QTest::mouseClick(sizes.first(), Qt::LeftButton);
    if (!waitFor([&] { return press(choices, "customisation_confirm"); })) return fail("the choices' confirm");
    return waitFor([&] { return lines() > before; }) || fail("the line with its choices");
  }

  bool sale(int n) {
    if (!addLine(n) || !addLine(n + 3)) return false;
    return payOnScreen();
  }

  bool tableBill(int n) {
    const QList<QVariantMap> tables =
        server_.rows("SELECT label, access_token FROM tables WHERE brand_id = ? AND is_active = 1 ORDER BY sort_order",
                     {LocalServer::demoBrandId()});
    const QList<QVariantMap> products =
        server_.rows("SELECT id FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order, name",
                     {LocalServer::demoBrandId()});
    if (tables.isEmpty() || products.isEmpty()) return fail("the demo tables");
    const QVariantMap table = tables[n % tables.size()];
    const QString label = table.value("label").toString();
    const auto r = server_.customerOrder(
        table.value("access_token").toString(),
        QJsonArray{
            QJsonObject{{"product_id", products[n % products.size()].value("id").toString()}, {"quantity", 2}},
            QJsonObject{{"product_id", products[(n + 5) % products.size()].value("id").toString()}, {"quantity", 1}}});
    if (r.status != 201) return fail("the customer's order");
    // The open screen hears of it and lists the table's bill; the cashier
    // picks it.
    std::optional<QVariantMap> bill;
    if (!waitFor(
            [&] {
              for (const QVariantMap& g : pos()->state()->tables.unpaidTableOrders())
                if (g.value("table_label").toString() == label) bill = g;
              return bill.has_value();
            },
            30000))
      return fail("the table's bill on the screen");
    auto state = pos()->sharedState();
    state->setState([&] { state->bill.selectedTableOrder = bill; });
    settle(20);
    return payOnScreen();
  }

  // A screen opened from the drawer, left to load, and the POS opened again
  // from the drawer.
  bool visit(const char* entry, const char* screenClass) {
    qv::AppSidebar* drawer = qv::AppSidebar::open(QStringLiteral("pos"), LocalServer::demoBrandId());
    if (!drawer) return fail("the drawer");
    // The drawer lists what the profile permits once the profile is read.
    QPushButton* item = nullptr;
    if (!waitFor([&] {
          return (item = drawer->findChild<QPushButton*>(QStringLiteral("entry_") + QString::fromLatin1(entry)));
        }))
      return fail(entry);
    QWidget* before = app_.navigator()->currentScreen();
    item->click();
    if (!waitFor([&] {
          QWidget* s = app_.navigator()->currentScreen();
          return s && s != before && !app_.navigator()->transitionRunning() &&
                 s->findChild<QWidget*>(QString(), Qt::FindChildrenRecursively) != nullptr;
        })) {
      QWidget* s = app_.navigator()->currentScreen();
      const QString where = QStringLiteral("%1: on %2 (%3, depth %4, moving %5, was %6)")
                                .arg(QString::fromLatin1(screenClass), app_.navigator()->currentName(),
                                     QString::fromLatin1(s ? s->metaObject()->className() : "none"))
                                .arg(app_.navigator()->depth())
                                .arg(app_.navigator()->transitionRunning())
                                .arg(QString::fromLatin1(before ? before->metaObject()->className() : "none"));
      return fail(qPrintable(where));
    }
    if (!named_.contains(QString::fromLatin1(entry))) {
      named_.insert(QString::fromLatin1(entry));
      QWidget* s = app_.navigator()->currentScreen();
      std::printf("  %s opens %s\n", entry, s->metaObject()->className());
    }
    settle(400);  // its loads answer and it paints
    drawer = qv::AppSidebar::open(QString::fromLatin1(entry), LocalServer::demoBrandId());
    if (!drawer) return fail("the drawer again");
    QPushButton* back = nullptr;
    if (!waitFor([&] { return (back = drawer->findChild<QPushButton*>(QStringLiteral("entry_pos"))); }))
      return fail("the POS entry");
    back->click();
    return posReady() || fail("the POS again");
  }

  bool fail(const char* what) {
    QString told;
    if (qv::PosScreen* p = pos())
      if (auto* card = qobject_cast<qv::ui::OverlayCard*>(p->state()->topNotificationEntry.data())) told = card->text();
    std::fprintf(stderr, "workday_memory_bench: stopped at %s (the screen says: %s)\nthe printer: %s\n", what,
                 qPrintable(told), qPrintable(printer_.output().right(600)));
    return false;
  }

 private:
  LocalServer& server_;
  FakePrinter& printer_;
  qv::QuorvaneApp& app_;
  QSet<QString> named_;
  bool cashWithChange_ = false;
  QString lastHit_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("CUPS_SERVER", "/nonexistent/qv-bench-cups.sock");
  qv::tuneAllocator();  // as the program's entry does
  QApplication application(argc, argv);
  const auto arg = [&](int i, int fallback) {
    return argc > i ? qMax(1, QString::fromLocal8Bit(argv[i]).toInt()) : fallback;
  };
  const int rounds = arg(1, 10);
  const int sales = arg(2, 200);
  const int tableBills = arg(3, 20);
  const int opens = arg(4, 20);
  qv::registerBundledFonts(qvtest::sourceDir() + QStringLiteral("/app/assets/fonts"));

  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  LocalServer server;
  if (!server.start()) {
    std::fprintf(stderr, "workday_memory_bench: the local server did not start\n%s\n", qPrintable(server.serverLog()));
    return 1;
  }
  qvtest::pointAppAt(server);
  qvtest::registerSecureStorageFileBackend();
  FakePrinter printer;
  if (!printer.start()) {
    std::fprintf(stderr, "workday_memory_bench: the fake printer did not start\n");
    return 1;
  }
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  qv::PreferenceStore::instance().setString("printer_ip_" + LocalServer::demoBrandId(), "127.0.0.1");
  qv::PreferenceStore::instance().setString("printer_paper_size_" + LocalServer::demoBrandId(), "80mm");

  const double beforeSignIn = residentMiB();
  // The owner's session and store, saved as the sign-in page saves them.
  const auto reply = server.loginReply(LocalServer::ownerEmail(), server.passwords().owner);
  if (reply.status != 200) return 1;
  awaitTask(qv::StorageService::saveSession(reply.json.value("session").toObject().toVariantMap()));
  awaitTask(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));

  auto* app = new qv::QuorvaneApp;
  app->resize(1280, 720);
  app->show();
  Day day(server, printer, *app);
  if (!day.posReady()) return day.fail("the first POS") ? 0 : 1;
  settle(1000);
  flushDeletions();
  const double start = residentMiB();
  std::printf(
      "workday_memory_bench: %d rounds; a day of %d sales with prints, %d table bills, "
      "menu, stock, dashboard and settings opened %d times each\n",
      rounds, sales, tableBills, opens);
  std::printf(
      "before the window %.1f MiB; signed in on the POS %.1f MiB (%s; heap %.1f MiB, held %.1f MiB, %lld widgets)\n",
      beforeSignIn, start, qPrintable(residentParts()), heapInUseMiB(), heapHeldMiB(),
      qlonglong(QApplication::allWidgets().size()));

  struct Visit {
    const char* entry;
    const char* screen;
  };
  const Visit visits[] = {{"menu_management", "MenuManagement"},
                          {"inventory", "Inventory"},
                          {"dashboard", "Dashboard"},
                          {"settings", "Settings"}};
  double previous = start, afterFirst = start;
  bool growthHeld = true;
  int sale = 0, bill = 0;
  QElapsedTimer wall;
  wall.start();
  for (int round = 1; round <= rounds; ++round) {
    const int salesTo = sales * round / rounds, billsTo = tableBills * round / rounds;
    const int opensNow = opens * round / rounds - opens * (round - 1) / rounds;
    while (sale < salesTo)
      if (!day.sale(sale++)) return 1;
    while (bill < billsTo)
      if (!day.tableBill(bill++)) return 1;
    for (int i = 0; i < opensNow; ++i)
      for (const Visit& v : visits)
        if (!day.visit(v.entry, v.screen)) return 1;
    // The window rests at the round's end, as the counter does between
    // customers: long enough for what the program does when idle.
    settle(qv::QuorvaneApp::kReleaseMemoryAfterMs + 500);
    flushDeletions();
    const double now = residentMiB();
    const double growth = now / previous - 1.0;
    if (round > 1 && growth > 0.10) growthHeld = false;
    if (round == 1) afterFirst = now;
    std::printf(
        "round %2d: %3d sales, %2d table bills: RSS %.1f MiB (%s; %+.1f %%, %.2fx start), heap %.1f MiB, "
        "held %.1f MiB, %lld widgets, %.0f s\n",
        round, sale, bill, now, qPrintable(residentParts()), growth * 100.0, now / start, heapInUseMiB(), heapHeldMiB(),
        qlonglong(QApplication::allWidgets().size()), wall.elapsed() / 1000.0);
    std::fflush(stdout);
    previous = now;
  }
  const double end = residentMiB();
  const bool endHeld = end <= 1.3 * start;
  std::printf(
      "goal: after the first round each round <= +10 %%: %s; the end <= 1.3x the start (%.2fx): %s "
      "(%.2fx the first round's end, where every screen has been opened once)\n",
      growthHeld ? "met" : "MISSED", end / start, endHeld ? "met" : "MISSED", end / afterFirst);
  delete app;
  flushDeletions();
  return 0;
}
