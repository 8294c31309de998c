// The best sellers' full list with a big period: 5,000 product rows (and the
// toppings' list with as many), as real widgets painted at their size under
// the platform the program runs on.
//
// (a) Opening: the screen built over the rows, laid out and painted.
//     Target <= 150 ms. Its floor, in the same run: a bare QListView over a
//     string model of as many names, built, laid out and painted.
// (b) A typed character in the search field (the matches, the list's model
//     and its paint), a text typed and taken back. Target p99 <= 16 ms. Its
//     floor: the same field's text set and a label's text and paint.
// (c) Beside them, a repaint of the open screen with nothing changed: what
//     of (b) is the drawing alone.
// Each figure is printed with its ratio to its floor, so that a slower
// machine reads the same.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target top_items_list_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/top_items_list_bench [samples] [rows]   (20, 5000)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "dashboard/widgets/top_items_list_screen.h"
#include "ui/bundled_fonts.h"
#include "bench_fonts.h"

namespace {

using bench::median;
using bench::percentile;

using bench::msSince;
using bench::settle;

// Rows as the server sends a long period: names, quantities as numbers,
// revenue, a topping group, a picture on a loopback address nothing answers
// (so no lookup of the local catalogue and no outside request).
QList<QVariantMap> rowsOf(int n) {
  QList<QVariantMap> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i)
    rows.append({{"id", QString::number(i)},
                 {"name", QStringLiteral("เมนูตัวอย่าง %1 ข้าวผัดกะเพรา").arg(i + 1)},
                 {"qty", (n - i) * 3 % 997},
                 {"revenue", (n - i) * 45.25},
                 {"groupName", QStringLiteral("กลุ่ม %1").arg(i % 17)},
                 {"image_url", "http://127.0.0.1:9/p.png"}});
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  const int samples = argc > 1 ? std::max(5, atoi(argv[1])) : 20;
  const int n = argc > 2 ? std::max(100, atoi(argv[2])) : 5000;
  using namespace qv::dashboard;
  const QList<QVariantMap> rows = rowsOf(n);
  QStringList names;
  for (const QVariantMap& r : rows) names << r.value("name").toString();
  const QStringList typed{"เ",    "เม",  "เมน", "เมนู", "เมนูต", "เมนูตัวอย่าง 1", "เมนูตัวอย่าง 12", "เมนูตัวอย่าง 1",
                          "เมนูต", "เมนู", "เม",  "เ",   "",     "ข",           "ข้าว",          "ข้าวผัด",
                          "ข",    "",    "9",   "49"};

  struct Figures {
    std::vector<double> opens, keys, paints;
  };
  const auto run = [&](TopItemsListState::Kind kind) {
    Figures f;
    for (int s = 0; s < samples; ++s) {
      QElapsedTimer t;
      t.start();
      TopItemsListState::Params p{rows, n * 100.0, "180 วันล่าสุด", "last180days", std::nullopt, {}};
      std::unique_ptr<TopItemsListScreen> screen;
      if (kind == TopItemsListState::Kind::Products)
        screen = std::make_unique<TopProductsListScreen>(std::move(p));
      else
        screen = std::make_unique<TopToppingsListScreen>(std::move(p));
      screen->resize(900, 800);
      screen->show();
      screen->repaint();
      f.opens.push_back(msSince(t));
      settle();
      auto* search = screen->findChild<QLineEdit*>("top-list-search");
      for (int i = 0; i < 20; ++i) {
        QElapsedTimer k;
        k.start();
        screen->repaint();
        f.paints.push_back(msSince(k));
      }
      settle();
      for (const QString& q : typed) {
        QElapsedTimer k;
        k.start();
        search->setText(q);
        screen->repaint();
        f.keys.push_back(msSince(k));
        settle();
      }
    }
    return f;
  };

  // Floors: a bare list view over as many names; a field's text and a label.
  std::vector<double> openFloor, keyFloor;
  for (int s = 0; s < samples; ++s) {
    QElapsedTimer t;
    t.start();
    auto view = std::make_unique<QListView>();
    auto* model = new QStringListModel(names, view.get());
    view->setModel(model);
    view->setUniformItemSizes(true);
    view->resize(900, 800);
    view->show();
    view->repaint();
    openFloor.push_back(msSince(t));
    settle();
  }
  {
    QWidget host;
    auto* field = new QLineEdit(&host);
    auto* label = new QLabel(&host);
    field->setGeometry(0, 0, 400, 38);
    label->setGeometry(0, 40, 400, 30);
    host.resize(400, 80);
    host.show();
    settle();
    for (int s = 0; s < samples; ++s)
      for (const QString& q : typed) {
        QElapsedTimer k;
        k.start();
        field->setText(q);
        label->setText(q);
        host.repaint();
        keyFloor.push_back(msSince(k));
        settle();
      }
  }

  const Figures products = run(TopItemsListState::Kind::Products);
  const Figures toppings = run(TopItemsListState::Kind::Toppings);
  const double of = median(openFloor), kf = percentile(keyFloor, 0.99);
  std::printf(
      "floor: a bare list view over %d names: open p50 %.2f ms; a field and a label: p50 %.3f ms, p99 %.3f ms\n", n, of,
      median(keyFloor), kf);
  const auto report = [&](const char* what, const Figures& f) {
    std::printf(
        "(a, b) %s, %d rows: open p50 %.1f ms, max %.1f ms (target <= 150), %.1fx the floor; typed character p50 "
        "%.2f ms, p99 %.2f ms over %d (target p99 <= 16), p99 %.1fx the floor\n",
        what, n, median(f.opens), percentile(f.opens, 1.0), median(f.opens) / of, median(f.keys),
        percentile(f.keys, 0.99), int(f.keys.size()), percentile(f.keys, 0.99) / kf);
    std::printf("(c) %s: a repaint with nothing changed p50 %.2f ms, p99 %.2f ms\n", what, median(f.paints),
                percentile(f.paints, 0.99));
  };
  report("best sellers", products);
  report("toppings", toppings);
  return 0;
}
