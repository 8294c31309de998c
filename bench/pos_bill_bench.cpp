// From a product tap (and from a scanned code) to the bill state and the
// bill column brought up to date, on the real sales screen under the
// offscreen platform: 5,000 products in the catalogue, 30 lines on the bill;
// then taps on products not on the bill yet, a new line each (30 -> 230).
// Each sample starts the add and runs the event loop until the screen's
// coalesced rebuild has run and the frame with the changes has painted. Printed next to
// a bare Qt widget update (a label's text set and painted) in the same run.
// Target: p99 at most 16 ms in a Release build.
// Run: build/release/bench/pos_bill_bench [samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/cart_panel.h"
#include "ui/bundled_fonts.h"
#include "bench_figures.h"
#include "bench_await.h"

namespace {

using bench::Figures;
using bench::figuresOf;

void report(const char* what, const Figures& f) { bench::print(what, f); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nowhere to reach: the screen's refresh fails at once on loopback port 9.
  qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  qputenv("QV_PULSE_BASE", "https://127.0.0.1:9");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // The screens' own fonts, as the program registers them at start.
  if (qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts")) == 0)
    std::fprintf(stderr, "the bundled fonts were not found: Thai text falls back to system fonts\n");
  const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 400;
  awaitTask(qv::DatabaseHelper::instance().deleteLocalDatabase());

  qv::PosScreen screen(QStringLiteral("bench-brand"));
  screen.resize(1366, 800);
  screen.show();
  qv::PosScreenState* s = screen.state();
  qv::PosScreenView* view = screen.view();
  // Let the start-up's cache load and failed refresh settle.
  for (int i = 0; i < 50; ++i) app.processEvents();

  QList<QVariantMap> products;
  for (int i = 0; i < 5000; ++i)
    products << QVariantMap{{"id", QStringLiteral("p%1").arg(i)},
                            {"name", QStringLiteral("สินค้าทดสอบหมายเลข %1").arg(i)},
                            {"price", 20 + i % 180},
                            {"barcode", QStringLiteral("885%1").arg(i, 6, 10, QLatin1Char('0'))},
                            {"category_id", QStringLiteral("c%1").arg(i % 12)},
                            {"sort_order", i}};
  s->setState([&] {
    s->catalogue.categoryList = {QVariantMap{{"id", "ALL"}, {"name", "ทั้งหมด"}}};
    s->catalogue.productList = products;
  });
  for (int i = 0; i < 10; ++i) app.processEvents();
  for (int i = 0; i < 30; ++i) awaitTask(s->handleProductClick(products[i]));
  for (int i = 0; i < 50; ++i) app.processEvents();
  std::printf("bill lines %lld, products %lld, panel cards %d\n", qlonglong(s->bill.cartLines.size()),
              qlonglong(s->catalogue.productList.size()), view->cartPanel()->cardCount());

  // The frame: what changed is painted (the window's pending update, as
  // the event loop would paint it next).
  auto paintPending = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  };
  auto untilRebuilt = [&](int before) {
    while (view->rebuildCount() == before) app.processEvents(QEventLoop::AllEvents);
    paintPending();
  };
  QElapsedTimer t;
  std::vector<double> tap, scan, bare;
  for (int i = 0; i < samples; ++i) {
    const int before = view->rebuildCount();
    t.start();
    qv::startDetached(s->handleProductClick(products[i % 30]));
    untilRebuilt(before);
    tap.push_back(double(t.nsecsElapsed()) / 1e6);
    // The draft writes go on between samples, as between a cashier's taps.
    app.processEvents();
  }
  for (int i = 0; i < samples; ++i) {
    const int before = view->rebuildCount();
    t.start();
    s->handleBarcodeScan(products[i % 30].value("barcode").toString());
    untilRebuilt(before);
    scan.push_back(double(t.nsecsElapsed()) / 1e6);
    app.processEvents();
  }
  // Where the time of a tap goes: the add itself, the page rebuild, the
  // frame's paint; and, for scale, a full repaint of the bill column.
  std::vector<double> add, rebuild, paint, full;
  for (int i = 0; i < samples / 2; ++i) {
    t.start();
    qv::startDetached(s->handleProductClick(products[i % 30]));
    add.push_back(double(t.nsecsElapsed()) / 1e6);
    t.start();
    view->rebuild();
    rebuild.push_back(double(t.nsecsElapsed()) / 1e6);
    t.start();
    paintPending();
    paint.push_back(double(t.nsecsElapsed()) / 1e6);
    t.start();
    view->cartPanel()->repaint();
    full.push_back(double(t.nsecsElapsed()) / 1e6);
    app.processEvents();
  }
  // Taps on products not on the bill yet: a new line each time, from 30 to
  // 230 lines (after the figures above, which keep their 30 lines).
  constexpr int kNewLines = 200;
  std::vector<double> newLine;
  const qsizetype linesBefore = s->bill.cartLines.size();
  for (int i = 0; i < kNewLines; ++i) {
    const int before = view->rebuildCount();
    t.start();
    qv::startDetached(s->handleProductClick(products[30 + i]));
    untilRebuilt(before);
    newLine.push_back(double(t.nsecsElapsed()) / 1e6);
    app.processEvents();
  }
  const qsizetype linesAfter = s->bill.cartLines.size();
  QLabel label;
  label.resize(300, 40);
  label.show();
  app.processEvents();
  for (int i = 0; i < samples; ++i) {
    t.start();
    label.setText(QStringLiteral("฿%1").arg(i));
    label.repaint();
    bare.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("samples %d, lines on the bill %lld\n", samples, qlonglong(linesBefore));
  report("product tap -> bill + panel", figuresOf(tap));
  report("scanned code -> bill + panel", figuresOf(scan));
  report("bare QLabel setText + repaint", figuresOf(bare));
  report("  of a tap: the add", figuresOf(add));
  report("  of a tap: the page rebuild", figuresOf(rebuild));
  report("  of a tap: the frame's paint", figuresOf(paint));
  report("  (a full repaint of the column)", figuresOf(full));
  std::printf("new lines: %d taps on products not on the bill, %lld -> %lld lines\n", kNewLines, qlonglong(linesBefore),
              qlonglong(linesAfter));
  report("product tap -> new line + panel", figuresOf(newLine));
  while (s->pendingDraftWrites() > 0) app.processEvents();
  return 0;
}
