// The table picker under the offscreen platform with 200 tables in 6 zones
// and 150 unpaid orders: from the call that opens it to its first painted
// card; a new snapshot published while it is open, to the grid painted again;
// and a live table move with the whole list renumbered, to the grid painted
// again. Printed next to a floor measured in the same run: a bare widget grid
// of 200 labels given new texts and painted.
// Targets: open at most 100 ms; p99 of both updates at most 16 ms and at most
// 3 times the floor's p99.
// Run: build/release/bench/table_picker_bench [samples]
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "core/start_detached.h"
#include "pos/pos_tables_state.h"
#include "tables/widgets/table_selector_modal.h"
#include "ui/bundled_fonts.h"
#include "bench_figures.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"

namespace {

using bench::Figures;
using bench::figuresOf;

void report(const char* what, const Figures& f) { bench::print(what, f, 40); }

// A clock the bench moves itself, so that every live move is past the 160 ms
// gap of the one before; its timers run in real time (the dots pulse).
class StepClock final : public qv::TimeSource {
 public:
  qint64 nowMs() const override { return now; }
  qint64 monotonicMs() const override { return now; }
  quint64 schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override {
    auto* t = new QTimer(context ? context : QCoreApplication::instance());
    t->setSingleShot(true);
    const quint64 id = ++ids;
    QObject::connect(t, &QTimer::timeout, t, [this, t, id, fn] {
      timers.remove(id);
      t->deleteLater();
      fn();
    });
    timers.insert(id, t);
    t->start(int(std::max<qint64>(0, delayMs)));
    return id;
  }
  void cancel(quint64 id) override {
    if (QPointer<QTimer> t = timers.take(id)) {
      t->stop();
      t->deleteLater();
    }
  }
  qint64 now = 1'780'000'000'000;
  quint64 ids = 0;
  QHash<quint64, QPointer<QTimer>> timers;
};

// Counts paint events of the picker's cards.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->objectName().startsWith(QLatin1String("modal_table_target_"))) ++cards;
    return false;
  }
  int cards = 0;
};

qv::TableSelectorData snapshot(int orderShift) {
  qv::TableSelectorData d;
  d.loading = false;
  const QStringList zones{"ในร้าน", "สวน", "ชั้น 2", "ริมน้ำ", "ห้องแอร์", "ทั่วไป"};
  d.zoneOrder = zones;
  for (int i = 0; i < 200; ++i)
    d.tables << QVariantMap{{"id", QStringLiteral("table-%1").arg(i)},
                            {"label", QStringLiteral("%1%2").arg(QChar(u'A' + i % 6)).arg(i / 6 + 1)},
                            {"zone", zones[i % 6]},
                            {"sort_order", i}};
  for (int i = 0; i < 150; ++i)
    d.orders << QVariantMap{{"id", QStringLiteral("order-%1").arg(i)},
                            {"table_id", QStringLiteral("table-%1").arg((i + orderShift) % 200)}};
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  if (qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts")) == 0)
    std::fprintf(stderr, "the bundled fonts were not found: Thai text falls back to system fonts\n");
  const int samples = argc > 1 ? std::max(20, atoi(argv[1])) : 300;
  StepClock clock;
  qv::setTimeSource(&clock);

  QWidget window;
  window.resize(1366, 860);
  window.show();
  for (int i = 0; i < 20; ++i) app.processEvents();

  // ---- the floor: 200 labels in a grid, new texts, painted -------------
  std::vector<double> floor;
  {
    QWidget bare;
    bare.resize(960, 660);
    auto* grid = new QGridLayout(&bare);
    QList<QLabel*> labels;
    for (int i = 0; i < 200; ++i) {
      labels << new QLabel(QStringLiteral("A%1").arg(i));
      grid->addWidget(labels.last(), i / 6, i % 6);
    }
    bare.show();
    for (int i = 0; i < 20; ++i) app.processEvents();
    for (int s = 0; s < samples; ++s) {
      QElapsedTimer t;
      t.start();
      for (int i = 0; i < labels.size(); ++i)
        labels[i]->setText(QStringLiteral("%1 %2").arg(QChar(u'A' + i % 6)).arg(s + i));
      bare.repaint();
      floor.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }

  // ---- open to the first painted card --------------------------------------
  qv::SafeValueNotifier<qv::TableSelectorData> notifier{snapshot(0)};
  std::vector<double> opens;
  qv::tables::TableSelectorGridContent* grid = nullptr;
  for (int round = 0; round < 11; ++round) {
    PaintWatch watch;
    app.installEventFilter(&watch);
    qv::tables::TablePickerRequest request;
    request.data = &notifier;
    request.withActions = true;
    QElapsedTimer t;
    t.start();
    auto open = [](QWidget* w, qv::tables::TablePickerRequest r) -> QCoro::Task<> {
      auto showing = qv::tables::TableSelectorModal::show(w, r);
      co_await std::move(showing);
    };
    qv::startDetached(open(&window, request));
    while (watch.cards == 0 && t.elapsed() < 5000) app.processEvents();
    opens.push_back(double(t.nsecsElapsed()) / 1e6);
    app.removeEventFilter(&watch);
    grid = nullptr;
    for (auto* g : window.findChildren<qv::tables::TableSelectorGridContent*>())
      if (g->isVisible()) grid = g;
    if (round < 10) {
      // Closed with its own button, ready for the next opening.
      if (grid)
        if (auto* close = grid->parentWidget()->findChild<QAbstractButton*>(QStringLiteral("table_selector_close")))
          close->click();
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 400) app.processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  if (!grid) {
    std::fprintf(stderr, "the picker did not open\n");
    return 1;
  }
  for (int i = 0; i < 20; ++i) app.processEvents();
  const QList<qv::tables::TableCard*> shown = grid->shownCards();
  std::printf(
      "cards shown: %lld of 200 tables, %d with an order\n", static_cast<long long>(shown.size()),
      int(std::count_if(shown.begin(), shown.end(), [](qv::tables::TableCard* c) { return c->params().hasOrder; })));

  // ---- a snapshot while open -------------------------------------------
  std::vector<double> snapshots;
  for (int s = 0; s < samples; ++s) {
    qv::TableSelectorData next = snapshot(s + 1);
    QElapsedTimer t;
    t.start();
    notifier.setValue(std::move(next));
    grid->repaint();
    snapshots.push_back(double(t.nsecsElapsed()) / 1e6);
  }

  // ---- live table moves with renumbering ---------------------------------
  std::vector<double> moves;
  qv::ui::ReorderDragController* drag = grid->tableDrag();
  grid->state().startTableDrag(QStringLiteral("table-0"));
  for (int s = 0; s < samples; ++s) {
    clock.now += 200;
    const QString target = QStringLiteral("table-%1").arg(1 + (s * 37) % 199);
    QElapsedTimer t;
    t.start();
    emit drag->hovered(QStringLiteral("table-0"), target);
    grid->repaint();
    moves.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  grid->finalizeTableReorder();
  qv::setTimeSource(nullptr);

  const Figures fl = figuresOf(floor), op = figuresOf(opens), sn = figuresOf(snapshots), mv = figuresOf(moves);
  report("floor: 200 labels updated and painted", fl);
  report("picker open to first painted card", op);
  // The first opening of a fresh process also loads the fonts and caches
  // every later one shares; shown apart so the figure above can be read.
  std::printf("  (first opening %.3f ms)\n", opens.front());
  report("snapshot redrawn while open", sn);
  report("live table move with renumbering", mv);
  const bool ok = op.p99 <= 100 && sn.p99 <= 16 && mv.p99 <= 16 && sn.p99 <= 3 * fl.p99 && mv.p99 <= 3 * fl.p99;
  std::printf("targets (open <= 100 ms; updates p99 <= 16 ms and <= 3x floor %.3f ms): %s\n", 3 * fl.p99,
              ok ? "met" : "NOT met");
  return 0;
}
