// The dashboard's stock sections and their full-list sheet, as real widgets
// painted at their size under the platform the program runs on.
//
// (a) The searchable sheet over 5,000 product rows: its opening (build, lay
//     out, paint), a typed character (the matches, the first 20 rows, the
//     paint) and, beside them in the same run, a bare widget update (one
//     label's text and paint), the floor. Targets: open <= 100 ms, a typed
//     character p99 <= 16 ms.
// (b) A page step of a section's card (the pager's click to the repainted
//     section). Target <= 16 ms.
// (c) A new report (other figures on the same goods) for both sections,
//     every list 500 rows, shown by the sections the first report built
//     (setReport, as the dashboard does), laid out and painted. Target
//     <= 50 ms. The first build of both is printed beside it.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target dashboard_inventory_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/dashboard_inventory_bench [samples]   (30)
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "dashboard/widgets/stock_kpi_strip.h"
#include "dashboard/widgets/stock_list_sheet.h"
#include "dashboard/widgets/inventory_sections.h"
#include "ui/bundled_fonts.h"
#include "bench_fonts.h"

namespace {

using bench::median;
using bench::percentile;

using bench::msSince;
using bench::settle;

// k scales the amounts: each new report shows other figures on the same
// goods, as a sync after a few sales does.
QList<QVariantMap> productRows(int n, int k = 1) {
  QList<QVariantMap> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i)
    rows.append(QVariantMap{{"name", QStringLiteral("สินค้าตัวอย่าง %1 รหัส SKU-%2").arg(i + 1).arg(i * 7 % 10000)},
                            {"quantity", (n - i) * k},
                            {"revenue", (n - i) * 35.5 * k},
                            {"current_stock", (i + k) % 40}});
  return rows;
}

QVariantMap productReport(int n, int k) {
  QVariantList top, low, days;
  for (const QVariantMap& r : productRows(n, k)) top.append(r);
  for (int i = 0; i < n; ++i)
    low.append(QVariantMap{
        {"name", QStringLiteral("ของใกล้หมด %1").arg(i)}, {"current_stock", (i + k) % 5}, {"minimum_stock", 5}});
  for (int i = 0; i < 30; ++i)
    days.append(QVariantMap{{"date", QDate(2026, 1, 1).addDays(i).toString("yyyy-MM-dd")},
                            {"sold_qty", i * 3 * k},
                            {"revenue", i * 100 * k}});
  return {{"summary", QVariantMap{{"total_inventory_items", 1200 + k}, {"total_inventory_value", 45000.5 * k}}},
          {"top_selling_products", top},
          {"low_stock_alerts", low},
          {"daily_sales_trend", days}};
}

QVariantMap ingredientReport(int n, int k) {
  QVariantList entries, waste, byProduct, byIngredient, days;
  for (int i = 0; i < n; ++i) {
    const QVariantMap e{{"name", QStringLiteral("วัตถุดิบ %1").arg(i)},
                        {"base_unit", "กรัม"},
                        {"quantity", (n - i) * k},
                        {"current_stock", (i + k) % 7},
                        {"minimum_stock", 10},
                        {"category", "ผัก"},
                        {"total_used", (n - i) * 0.5 * k}};
    entries.append(e);
    QVariantMap w = e;
    w.insert("reasons", QVariantList{"ของหมดอายุ"});
    waste.append(w);
    byProduct.append(QVariantMap{{"product_name", QStringLiteral("เมนู %1").arg(i)},
                                 {"sold_qty", 3 * k},
                                 {"ingredients", QVariantList{e, e, e}}});
    byIngredient.append(
        QVariantMap{{"ingredient_name", e.value("name")},
                    {"total_used", 12.5 * k},
                    {"top_products", QVariantList{QVariantMap{{"product_name", "ข้าวผัด"}, {"quantity", 2}}}}});
  }
  for (int i = 0; i < 30; ++i)
    days.append(
        QVariantMap{{"date", QDate(2026, 1, 1).addDays(i).toString("yyyy-MM-dd")}, {"consumed_qty", i * 1.5 * k}});
  return {{"summary", QVariantMap{{"total_ingredients_count", n}, {"total_consumed_qty", 900.5 * k}}},
          {"low_stock_alerts", entries},
          {"top_consumed_ingredients", entries},
          {"waste_breakdown", waste},
          {"daily_consumption_trend", days},
          {"product_ingredient_usage", QVariantMap{{"by_product", byProduct}, {"by_ingredient", byIngredient}}}};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program's fonts and its font list, as it sets them at start: Thai
  // text measured in a system font that lacks it goes through the font
  // fallback for every character, which the program never does.
  qvbench::useBundledFonts();
  const int samples = argc > 1 ? std::max(5, atoi(argv[1])) : 30;
  using namespace qv::dashboard;

  // Floor: one label's text and its paint.
  QLabel bare;
  bare.resize(300, 40);
  bare.show();
  settle();
  std::vector<double> floor;
  for (int i = 0; i < samples * 4; ++i) {
    QElapsedTimer t;
    t.start();
    bare.setText(QString::number(i));
    bare.repaint();
    floor.push_back(msSince(t));
  }

  // (a) the sheet over 5,000 rows.
  const QList<QVariantMap> rows = productRows(5000);
  std::vector<double> opens, keys;
  for (int s = 0; s < samples; ++s) {
    SearchableListModal::Params p;
    p.icon = "🏆";
    p.items = rows;
    p.searchText = [](const QVariantMap& m) { return m.value("name").toString(); };
    p.rowBuilder = [](const QVariantMap& m, int position) {
      return DashboardProductsSection::buildTopProductRow(position, m, 5000);
    };
    p.refill = [](QWidget* row, const QVariantMap& m, int position) {
      return DashboardProductsSection::refillTopProductRow(row, position, m, 5000);
    };
    p.subtitle = "เรียงตามยอดขาย";
    p.title = "อันดับสินค้าขายดีทั้งหมด";
    QElapsedTimer t;
    t.start();
    auto sheet = std::make_unique<SearchableListModal>(std::move(p));
    sheet->resize(720, 760);
    sheet->show();
    sheet->repaint();
    opens.push_back(msSince(t));
    settle();
    const QStringList typed{"ส", "สิ",     "สินค",   "สินค้า", "สินค้าตัวอย่าง 1", "สินค้าตัวอย่าง 12", "สินค้าตัวอย่าง 1",
                            "",  "sku-7", "SKU-70"};
    for (const QString& q : typed) {
      QElapsedTimer k;
      k.start();
      sheet->setQuery(q);
      sheet->repaint();
      keys.push_back(msSince(k));
      settle();
    }
  }

  // (b) a page step and (c) a new report, both sections at 1200 wide: the
  // first report builds them, as the dashboard does when it opens; each
  // sample's new report (other figures) is shown by the same sections.
  ProductsSectionState ps;
  IngredientsSectionState is;
  QWidget host;
  host.resize(1200, 900);
  host.show();
  std::vector<double> builds, reports, steps;
  for (int s = 0; s < samples; ++s) {
    QVariantMap firstProducts = productReport(500, 1), firstIngredients = ingredientReport(500, 1);
    QElapsedTimer t;
    t.start();
    auto* products = new DashboardProductsSection(std::move(firstProducts), true, false, "30 วันล่าสุด", 1200, &ps, &host);
    auto* ingredients =
        new DashboardIngredientsSection(std::move(firstIngredients), true, false, "30 วันล่าสุด", 1200, &is, &host);
    products->setGeometry(0, 0, 1200, products->sizeHint().height());
    ingredients->setGeometry(0, 0, 1200, ingredients->sizeHint().height());
    products->show();
    ingredients->show();
    products->repaint();
    ingredients->repaint();
    builds.push_back(msSince(t));
    settle();
    for (int k = 2; k <= 4; ++k) {
      QVariantMap pr = productReport(500, k), ir = ingredientReport(500, k);
      QElapsedTimer r;
      r.start();
      products->setReport(std::move(pr), false, "30 วันล่าสุด");
      ingredients->setReport(std::move(ir), false, "30 วันล่าสุด");
      products->setGeometry(0, 0, 1200, products->sizeHint().height());
      ingredients->setGeometry(0, 0, 1200, ingredients->sizeHint().height());
      products->repaint();
      ingredients->repaint();
      reports.push_back(msSince(r));
      settle();
    }
    ingredients->hide();
    settle();
    for (int i = 0; i < 4; ++i) {
      QPushButton* next = nullptr;
      for (QPushButton* b : products->findChildren<QPushButton*>("pager-next"))
        if (b->isEnabled() && b->isVisibleTo(products)) next = b;
      if (!next) break;
      QElapsedTimer k;
      k.start();
      next->click();
      products->repaint();
      steps.push_back(msSince(k));
      settle();
    }
    delete products;
    delete ingredients;
    settle();
  }

  std::printf("floor: a bare label update: p50 %.3f ms, p99 %.3f ms\n", median(floor), percentile(floor, 0.99));
  std::printf(
      "(a) sheet over 5,000 rows: open p50 %.1f ms, max %.1f ms (target <= 100); typed character p50 %.2f ms, "
      "p99 %.2f ms over %d (target p99 <= 16)\n",
      median(opens), percentile(opens, 1.0), median(keys), percentile(keys, 0.99), int(keys.size()));
  std::printf("(b) section page step: p50 %.2f ms, p99 %.2f ms over %d (target <= 16)\n", median(steps),
              percentile(steps, 0.99), int(steps.size()));
  std::printf(
      "(c) new report, both sections, 500 rows a list: p50 %.1f ms, p99 %.1f ms over %d (target <= 50); "
      "first build p50 %.1f ms, p99 %.1f ms\n",
      median(reports), percentile(reports, 0.99), int(reports.size()), median(builds), percentile(builds, 0.99));
  return 0;
}
