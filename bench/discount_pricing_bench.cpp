// Discounts at the sales screen's scale: 5,000 products and 200 discounts
// each naming 100 of them. One pass prices every tile of the POS grid the
// way the grid does (a new discount list read once, then each product priced
// for its tile), beside the same pass with no discounts (the floor, same
// run). Then the discount screen's search with 1,000 discounts: each
// keystroke's filter, grid rebuild and window paint.
// Targets: the grid pass at most 50 ms, a keystroke's p99 at most 16 ms, in a
// Release build.
// Run: build/release/bench/discount_pricing_bench [samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "cart/line_pricing.h"
#include "retail/widgets/discount_screen.h"
#include "ui/bundled_fonts.h"

namespace {

struct Figures {
  double median = 0, p99 = 0, max = 0;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  f.max = ms.back();
  return f;
}

void print(const char* what, const Figures& f) {
  std::printf("%-44s median %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, f.median, f.p99, f.max);
}

QList<QVariantMap> products(int n) {
  QList<QVariantMap> out;
  for (int i = 0; i < n; ++i)
    out << QVariantMap{{"id", QStringLiteral("p-%1").arg(i)},
                       {"name", QStringLiteral("สินค้า %1").arg(i)},
                       {"price", 40 + i % 60},
                       {"price_special", 50 + i % 60},
                       {"price_jumbo", 60 + i % 60}};
  return out;
}

// As /pos/init serves them: flags 1 or 0, dates as local wall time, product
// ids as text.
QList<QVariantMap> discounts(int n, int perDiscount, int productCount) {
  QList<QVariantMap> out;
  for (int d = 0; d < n; ++d) {
    QVariantList links;
    for (int k = 0; k < perDiscount; ++k)
      links << QVariantMap{{"product_id", QStringLiteral("p-%1").arg((d * 37 + k * 53) % productCount)}};
    out << QVariantMap{{"id", QStringLiteral("d-%1").arg(d)},
                       {"type", d % 2 ? "fixed" : "percentage"},
                       {"value", 5 + d % 10},
                       {"apply_to", "specific"},
                       {"apply_normal", 1},
                       {"apply_special", d % 3 ? 1 : 0},
                       {"apply_jumbo", 1},
                       {"start_date", "2020-01-01T00:00:00.000"},
                       {"end_date", d % 5 ? QVariant("2030-01-01T00:00:00.000") : QVariant()},
                       {"discount_products", links}};
  }
  return out;
}

// Every tile of the grid priced, as the grid asks for each tile's price,
// from a list just replaced (a refresh): a copy of its own each pass.
double gridPass(const QList<QVariantMap>& products, const QList<QVariantMap>& list) {
  const QList<QVariantMap> discounts(list.begin(), list.end());
  QElapsedTimer t;
  t.start();
  const QDateTime now = qv::nowUtc().toLocalTime();
  double sum = 0;
  for (const QVariantMap& p : products)
    sum += qv::cart::calculatePrice(p, QStringLiteral("normal"), discounts, now).value("final").toDouble();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (sum < 0) std::printf("impossible\n");
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  if (qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts")) == 0)
    std::fprintf(stderr, "the bundled fonts were not found: Thai text falls back to system fonts\n");
  const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 60;

  const QList<QVariantMap> catalogue = products(5000);
  const QList<QVariantMap> list = discounts(200, 100, 5000);
  std::vector<double> with, without;
  for (int i = 0; i < samples; ++i) {
    with.push_back(gridPass(catalogue, list));
    without.push_back(gridPass(catalogue, {}));
  }
  std::printf("5,000 products, 200 discounts of 100 products each (%d passes)\n", samples);
  print("grid priced, 200 discounts (target <= 50 ms)", figuresOf(with));
  print("grid priced, no discounts (floor)", figuresOf(without));

  QWidget window;
  window.resize(1280, 720);
  auto* screen = new qv::retail::DiscountScreen(&window);
  screen->resize(window.size());
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (screen->state()->loading() && settle.elapsed() < 5000) QApplication::processEvents();
  QVariantList many;
  for (int i = 0; i < 1000; ++i)
    many << QVariantMap{{"id", QStringLiteral("d-%1").arg(i)},
                        {"name", QStringLiteral("โปรโมชันที่ %1").arg(i)},
                        {"type", i % 2 ? "fixed" : "percentage"},
                        {"value", 5 + i % 20},
                        {"apply_to", i % 3 ? "all" : "specific"},
                        {"start_date", "2026-01-01T00:00:00.000"},
                        {"end_date", i % 4 ? QVariant("2026-12-31T23:59:00.000") : QVariant()}};
  screen->state()->applyLoaded(many, {}, {});
  QApplication::processEvents();
  window.repaint();
  auto* search = screen->findChild<QLineEdit*>("discount_search");
  const QStringList typed{"โ", "โป", "โปร", "โปรโ", "โปรโม", "fix", "fi", "f", "", "1", "12", "123", "1", ""};
  std::vector<double> keys;
  for (int i = 0; i < samples * 4; ++i) {
    QElapsedTimer t;
    t.start();
    search->setText(typed[i % typed.size()]);
    window.repaint();
    keys.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("the discount screen with 1,000 discounts (%d keystrokes)\n", int(keys.size()));
  print("search keystroke to painted grid (p99 <= 16)", figuresOf(keys));
  return 0;
}
