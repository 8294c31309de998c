// The stock sections and their pieces, drawn as real widgets under the
// offscreen platform: the pager, the KPI strip's arrangements and carousel,
// the searchable list's steps, the paging clamp across reports, the
// quantity texts and the daily bars, the empty and loading states, and
// today's summary dialog's figures, and the best sellers' and toppings'
// full lists' periods, labels, filters and bars.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "dashboard/inventory_figures.h"
#include "dashboard/widgets/stock_kpi_strip.h"
#include "dashboard/widgets/stock_list_sheet.h"
#include "dashboard/widgets/inventory_sections.h"
#include "dashboard/widgets/revenue_trend_chart.h"
#include "dashboard/top_items_list_state.h"
#include "dashboard/widgets/today_sales_summary_modal.h"
#include "support/test_support.h"
#include "ui/cors_safe_network_image.h"

using namespace qv::dashboard;

namespace {

// Rows numbered from 1 whose two figures run opposite ways: quantity falls from 99 while revenue
// climbs from 10. The rows thus already lie in falling order of quantity, and 99 is the quantity
// of a full bar. An n of 0 gives an empty list.
QList<QVariantMap> numbered(int n, const char* key = "name", const QString& prefix = QStringLiteral("สินค้า ")) {
  QList<QVariantMap> rows;
  for (int i = 1; i <= n; ++i)
    rows.append(
        QVariantMap{{QLatin1String(key), prefix + QString::number(i)}, {"quantity", 100 - i}, {"revenue", 10 * i}});
  return rows;
}

// Hidden labels are left out. isHidden() reads the label's own flag, so this also works on
// sections the tests do not show, where isVisible() would be false for the children too.
QStringList labelTexts(const QWidget* root, const QString& name) {
  QStringList out;
  for (const QLabel* l : root->findChildren<QLabel*>(name))
    if (!l->isHidden()) out << l->text();
  return out;
}

TEST(InventoryPager, FiveHidesSixPages) {
  QWidget* five = buildPaginationBar(0xFF000000, 0, {}, 5);
  EXPECT_EQ(five->size(), QSize(0, 0));
  EXPECT_EQ(five->findChild<QLabel*>("pager-page"), nullptr);
  delete five;

  struct Case {
    int page;
    const char* pageText;
    const char* range;
    bool previous, next;
  };
  // Pages count from 0 inside and from 1 in the text. With six rows at five a page, page 1 starts
  // at 1 * 5 + 1 = 6 and ends at the smaller of 10 and 6, hence "6-6".
  const Case cases[] = {{0, "หน้า 1 / 2", "(1-5 จาก 6)", false, true}, {1, "หน้า 2 / 2", "(6-6 จาก 6)", true, false}};
  for (const Case& c : cases) {
    int asked = -1;
    QWidget* bar = buildPaginationBar(
        0xFF000000, c.page, [&](int p) { asked = p; }, 6);
    EXPECT_EQ(bar->findChild<QLabel*>("pager-page")->text(), QString::fromUtf8(c.pageText));
    EXPECT_EQ(bar->findChild<QLabel*>("pager-range")->text(), QString::fromUtf8(c.range));
    auto* previous = bar->findChild<QPushButton*>("pager-previous");
    auto* next = bar->findChild<QPushButton*>("pager-next");
    EXPECT_EQ(previous->isEnabled(), c.previous);
    EXPECT_EQ(next->isEnabled(), c.next);
    (c.next ? next : previous)->click();
    // The callback gets the page to go to, not the current one: 1 from page 0, and 0 from page 1.
    EXPECT_EQ(asked, c.next ? c.page + 1 : c.page - 1);
    delete bar;
  }
}

TEST(InventoryKpiStrip, ArrangementByWidth) {
  using L = AdaptiveKpiSection::Layout;
  struct Case {
    int width;
    bool wide;
    L layout;
  };
  // 599 and 600 straddle the step from carousel to two columns, 899 and 900 the step from two to
  // three. The two cases at 599 show that the wide flag rules the carousel out: the same width
  // gives two columns with it and a carousel without.
  const Case cases[] = {{599, false, L::Carousel},    {600, false, L::TwoColumns}, {899, true, L::TwoColumns},
                        {900, true, L::ThreeColumns}, {599, true, L::TwoColumns},  {320, false, L::Carousel}};
  for (const Case& c : cases) EXPECT_EQ(AdaptiveKpiSection::layoutFor(6, c.wide, c.width), c.layout) << c.width;
  EXPECT_EQ(AdaptiveKpiSection::layoutFor(0, true, 1200), L::Empty);
  EXPECT_DOUBLE_EQ(AdaptiveKpiSection::cellAspect(false), 1.55);
  EXPECT_DOUBLE_EQ(AdaptiveKpiSection::cellAspect(true), 1.9);
}

// A grid cell is as tall as its content: the value sits under the title,
// with no tall empty middle, at every width of the grid.
TEST(InventoryKpiStrip, GridCellsHoldTheirContentWithoutAnEmptyMiddle) {
  QList<KpiCardData> cards;
  for (int i = 1; i <= 6; ++i)
    cards.append(
        {QStringLiteral("การ์ด %1").arg(i), QStringLiteral("฿%1").arg(i * 1000), QStringLiteral("คำอธิบาย"), "📦"});
  for (const int width : {600, 900, 1400}) {
    int index = 0;
    AdaptiveKpiSection grid(cards, true, width, &index);
    grid.resize(width, 800);
    grid.show();
    qvtest::processEvents(4);
    const QList<QWidget*> cells = grid.findChildren<QWidget*>("kpi-card");
    ASSERT_EQ(cells.size(), 6) << width;
    for (QWidget* cell : cells) {
      auto* title = cell->findChild<QWidget*>("kpi-title");
      auto* value = cell->findChild<QWidget*>("kpi-value");
      ASSERT_TRUE(title && value);
      // Both positions are mapped into the cell, since title and value may sit in different child
      // widgets. The gap runs from the title's lower edge to the value's upper edge: a title at y
      // 12 and 20 high ends at 32, so a value at y 50 gives 18, within the 24 allowed.
      const int gap = value->mapTo(cell, QPoint(0, 0)).y() - title->mapTo(cell, QPoint(0, title->height())).y();
      EXPECT_LE(gap, 24) << width << " px: the value " << gap << " px under the title";
      EXPECT_GE(cell->height(), cell->sizeHint().height()) << "nothing cut";
    }
  }
}

// A period of one day (today's chart): its level is drawn across the whole
// chart, not as a slope from its point down to the far corner.
TEST(RevenueChart, OneDayIsALevelLine) {
  RevenueTrendLinePainter line;
  line.points = {ChartPoint{100, "2026-01-05", "5 ม.ค.", 3}};
  line.scaleMax = 200;
  line.lineColour = QColor(255, 0, 0);
  QImage img(400, 200, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    line.paint(p, img.size());
  }
  // The expected row comes from the chart's own placing function, for point 0 of 1, so the test
  // holds no copy of how a value becomes a height.
  const int y = int(std::round(chartPoint(0, 1, 100, 200, 400, 200).y()));
  // Six pixels from either side and the middle of the image. The white ground has a red of 255
  // too, so it is the low green that proves the line is there; the red check rules out a dark
  // pixel.
  for (const int x : {6, 200, 394}) {
    const QColor c = img.pixelColor(x, y);
    EXPECT_GT(c.red(), 200) << x;
    EXPECT_LT(c.green(), 80) << x << ": the line runs level through x " << x;
  }
}

TEST(InventoryKpiStrip, CarouselControlsFollowTheCard) {
  QList<KpiCardData> cards;
  for (int i = 1; i <= 6; ++i) cards.append({QStringLiteral("การ์ด %1").arg(i), QString::number(i), {}, "•"});
  // The strip is handed a pointer to this int and keeps the current card in it. It is declared
  // before the strip so that it is still alive when the strip is destroyed.
  int index = 0;
  AdaptiveKpiSection strip(cards, false, 420, &index);
  strip.resize(420, 200);
  strip.show();
  ASSERT_EQ(strip.layout(), AdaptiveKpiSection::Layout::Carousel);
  EXPECT_FALSE(strip.previousEnabled());
  EXPECT_TRUE(strip.nextEnabled());
  // The move is waited for, as the new index need not be in place when goTo() returns. Previous is
  // off at the first card and next at the last, so the strip does not wrap around.
  strip.goTo(2);
  ASSERT_TRUE(qvtest::waitUntil([&] { return strip.currentIndex() == 2; }, 3000));
  EXPECT_EQ(strip.pillText(), QStringLiteral("3/6 • การ์ด 3"));
  EXPECT_EQ(strip.findChild<QLabel*>("kpi-pill")->text(), strip.pillText());
  strip.goTo(5);
  ASSERT_TRUE(qvtest::waitUntil([&] { return strip.currentIndex() == 5; }, 3000));
  EXPECT_FALSE(strip.nextEnabled());
  EXPECT_TRUE(strip.previousEnabled());
  EXPECT_EQ(index, 5) << "the index outlives the strip";
  EXPECT_DOUBLE_EQ(KpiCarouselStrip::opacityAt(0), 1.0);
  EXPECT_NEAR(KpiCarouselStrip::opacityAt(1), 0.85, 1e-9);
  EXPECT_NEAR(KpiCarouselStrip::scaleAt(3), 0.95, 1e-9);
}

TEST(InventoryList, RevealsTwentyAtATimeAndSearchResets) {
  SearchableListModal::Params p;
  // 45 rows make two full steps of twenty and a last one of five, so the count goes 20, 40, 45.
  // The prefix is in Latin letters to let the queries below differ in case.
  p.items = numbered(45, "name", QStringLiteral("abc item "));
  p.searchText = [](const QVariantMap& m) { return m.value("name").toString(); };
  p.rowBuilder = [](const QVariantMap& m, int position) {
    auto* l = new QLabel(QString::number(position) + ":" + m.value("name").toString());
    l->setObjectName("row");
    return l;
  };
  p.subtitle = "ทั้งหมด";
  SearchableListModal list(p);
  list.resize(400, 600);
  list.show();
  EXPECT_TRUE(list.hasSearchField());
  EXPECT_EQ(list.shownCount(), 20);
  EXPECT_EQ(list.countLine(), QStringLiteral("ทั้งหมด (แสดง 20 จาก 45 รายการ)"));
  EXPECT_FALSE(list.findChild<QWidget*>("list-loading-more")->isHidden());
  for (int expected : {40, 45}) {
    list.loadMore();
    // If this second call counted too, the first pass would go from 20 to 45 instead of stopping
    // at 40. It is ignored because the first call is still loading.
    list.loadMore();  // one step at a time
    EXPECT_TRUE(list.loadingMore());
    ASSERT_TRUE(qvtest::waitUntil([&] { return !list.loadingMore(); }, 3000));
    EXPECT_EQ(list.shownCount(), expected);
    EXPECT_EQ(list.findChildren<QLabel*>("row").size(), expected);
  }
  EXPECT_EQ(list.countLine(), QStringLiteral("ทั้งหมด (45 รายการ)"));
  EXPECT_TRUE(list.findChild<QWidget*>("list-loading-more")->isHidden());
  list.loadMore();
  EXPECT_FALSE(list.loadingMore()) << "nothing more to show";

  struct Case {
    const char* query;
    int matches;
    int shown;
  };
  // The first query matches all 45 rows, yet 20 are shown although 45 were out before: a new query
  // starts the reveal over. Queries are trimmed and compared without case, so "  ABC ITEM 4 "
  // finds item 4 and items 40 to 45, seven in all; item 14 has a 1 after the space and does not
  // match. Blanks alone count as no query.
  const Case cases[] = {{"a", 45, 20}, {"  ABC ITEM 4 ", 7, 7}, {"   ", 45, 20}, {"xyz", 0, 0}, {"ITEM 45", 1, 1}};
  for (const Case& c : cases) {
    list.findChild<QLineEdit*>("list-search")->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(list.matchCount(), c.matches) << c.query;
    EXPECT_EQ(list.shownCount(), c.shown) << c.query;
    // Counted right after setText(), with no events run. Rows merely hidden or marked by
    // deleteLater() would still be found here, so the old rows have to leave the widget tree at
    // once.
    EXPECT_EQ(list.findChildren<QLabel*>("row").size(), c.shown) << c.query;
  }
  list.findChild<QLineEdit*>("list-search")->setText("xyz");
  EXPECT_FALSE(list.findChild<QLabel*>("list-empty")->isHidden());
  EXPECT_EQ(list.findChild<QLabel*>("list-empty")->text(), QStringLiteral("ไม่พบรายการที่ค้นหา \"xyz\""));
  // The numbering follows the filtered list.
  list.findChild<QLineEdit*>("list-search")->setText("item 45");
  EXPECT_EQ(list.findChild<QLabel*>("row")->text(), QStringLiteral("0:abc item 45"));

  for (int n : {5, 6}) {
    SearchableListModal::Params q = p;
    q.items = numbered(n);
    SearchableListModal small(q);
    EXPECT_EQ(small.hasSearchField(), n == 6) << n;
  }
}

// A search refills the rows on show: each reads as a row built afresh for
// its product and rank, and a row whose picture differs is built again.
TEST(InventoryList, RefilledRowsReadAsFreshOnes) {
  // Gathers what a row shows as plain texts. The tooltip is taken along with the text because a
  // label may show a shortened name while the tooltip keeps the full one.
  const auto parts = [](QWidget* row) {
    QStringList out;
    for (const char* name : {"rank-badge", "row-name", "row-quantity", "row-sales"})
      out << row->findChild<QLabel*>(name)->toolTip() + "|" + row->findChild<QLabel*>(name)->text();
    out << QString::number(row->findChild<QWidget*>("row-bar")->property("share").toDouble());
    return out;
  };
  const QVariantMap plain{{"name", "ข้าวผัด"}, {"quantity", 40}, {"revenue", 1200}, {"current_stock", 3}};
  const QVariantMap other{{"name", "ต้มยำ"}, {"quantity", "10.0"}, {"revenue", 50.5}, {"current_stock", 0}};
  const QVariantMap pictured{{"name", "ชาเย็น"}, {"quantity", 5}, {"image_url", "https://127.0.0.1:9/a.png"}};
  struct Case {
    int fromRank;
    QVariantMap to;
    int toRank;
    bool reused;
  };
  // Ranks count from 0 and move both down and up the list, so the badge is checked in both
  // directions. The last case goes from no picture to a picture: the refill answers false, and the
  // caller has to build a new row.
  const Case cases[] = {{0, other, 7, true}, {4, other, 1, true}, {1, plain, 0, true}, {0, pictured, 2, false}};
  for (const Case& c : cases) {
    std::unique_ptr<QWidget> row(DashboardProductsSection::buildTopProductRow(c.fromRank, plain, 40));
    ASSERT_EQ(DashboardProductsSection::refillTopProductRow(row.get(), c.toRank, c.to, 40), c.reused) << c.toRank;
    if (!c.reused) continue;
    std::unique_ptr<QWidget> fresh(DashboardProductsSection::buildTopProductRow(c.toRank, c.to, 40));
    EXPECT_EQ(parts(row.get()), parts(fresh.get())) << c.toRank;
    EXPECT_EQ(row->findChild<QLabel*>("rank-badge")->grab().toImage(),
              fresh->findChild<QLabel*>("rank-badge")->grab().toImage())
        << "the badge's tone follows the rank";
  }

  SearchableListModal::Params p;
  p.items = numbered(30);
  p.searchText = [](const QVariantMap& m) { return m.value("name").toString(); };
  p.rowBuilder = [](const QVariantMap& m, int position) {
    // 99 is the largest quantity numbered() gives, so the first row has a full bar. The refill has
    // to be given the same figure, or a refilled row would scale its bar differently.
    return DashboardProductsSection::buildTopProductRow(position, m, 99);
  };
  p.refill = [](QWidget* row, const QVariantMap& m, int position) {
    return DashboardProductsSection::refillTopProductRow(row, position, m, 99);
  };
  SearchableListModal list(p);
  list.resize(400, 600);
  list.show();
  const auto shown = [&] {
    QStringList out;
    for (QLabel* l : list.findChildren<QLabel*>("row-name")) out << l->toolTip();
    return out;
  };
  // The twenty rows on show before the query. Later they are compared as pointers and not used,
  // since nine of them are no longer in the list by then.
  const QList<QWidget*> before = list.findChildren<QWidget*>("top-product-row");
  ASSERT_EQ(before.size(), 20);
  // Item 2 and items 20 to 29 contain the query, eleven of thirty. Item 12 does not, as the space
  // before the 2 is part of the query.
  list.setQuery("สินค้า 2");
  EXPECT_EQ(shown(), (QStringList{"สินค้า 2", "สินค้า 20", "สินค้า 21", "สินค้า 22", "สินค้า 23", "สินค้า 24", "สินค้า 25", "สินค้า 26",
                                  "สินค้า 27", "สินค้า 28", "สินค้า 29"}));
  EXPECT_EQ(labelTexts(&list, "rank-badge").last(), "11") << "numbered in the filtered list";
  const QList<QWidget*> after = list.findChildren<QWidget*>("top-product-row");
  EXPECT_EQ(after.size(), 11);
  for (QWidget* w : after) EXPECT_TRUE(before.contains(w)) << "the rows were refilled, not built";
  list.setQuery("");
  EXPECT_EQ(shown().size(), 20);
  EXPECT_EQ(shown().at(19), "สินค้า 20");
  // The count line follows the list through a resize (it was cut from the
  // text it was made with, which was empty).
  list.resize(420, 600);
  qvtest::processEvents(2);
  EXPECT_EQ(list.findChild<QLabel*>("list-count")->text(), list.countLine());
}

TEST(InventoryFigures, QuantitiesBarsAndClamp) {
  struct Num {
    double v;
    const char* text;
  };
  // At most two decimals, rounded, with trailing zeros dropped and no thousands separator: 0.126
  // becomes 0.13, 2.50 becomes 2.5, and 0.004 rounds down to a plain 0.
  for (const Num& n : {Num{3, "3"}, Num{2.50, "2.5"}, Num{0.126, "0.13"}, Num{12345.678, "12345.68"}, Num{1500, "1500"},
                       Num{0.333, "0.33"}, Num{0.004, "0"}, Num{1234.5, "1234.5"}})
    EXPECT_EQ(DashboardIngredientsSection::formatNumber(n.v), QString::fromUtf8(n.text)) << n.v;

  struct Bars {
    QList<double> values;
    QList<double> heights;
  };
  // The full height is 75 and the scale is at least 1. A lone 0.5 is therefore half of 1 and gets
  // 37.5 instead of filling the chart; with 40 and 10 the scale is 40, and 10 / 40 * 75 = 18.75. A
  // day of 0 still gets a stub of 6.
  const Bars bars[] = {{{0, 0, 0}, {6, 6, 6}}, {{0.5}, {37.5}}, {{40, 10}, {75, 18.75}}};
  for (const Bars& b : bars) {
    QList<QVariantMap> days;
    for (double v : b.values) days.append({{"consumed_qty", v}});
    const double scale = inventory::scaleMax(days, "consumed_qty");
    for (int i = 0; i < b.values.size(); ++i)
      EXPECT_DOUBLE_EQ(dailyBarHeight(b.values[i], scale, DashboardIngredientsSection::kBarFull), b.heights[i]);
  }
  // A day without the figure counts 1 in the scale, not 0.
  EXPECT_DOUBLE_EQ(inventory::scaleMax({QVariantMap{}, QVariantMap{{"sold_qty", 0.5}}}, "sold_qty"), 1);

  struct Clamp {
    int stored, count, shown;
  };
  // Twelve rows at five a page make pages 0 to 2, so a stored 5 is drawn as 2. Four rows make one
  // page and send a stored 2 to 0. A negative page and an empty list both give 0.
  for (const Clamp& c : {Clamp{2, 12, 2}, Clamp{2, 4, 0}, Clamp{5, 12, 2}, Clamp{-1, 12, 0}, Clamp{3, 0, 0}})
    EXPECT_EQ(inventory::shownPage(c.stored, c.count), c.shown) << c.stored << "/" << c.count;
  struct Whole {
    QVariant v;
    qint64 n;
  };
  // Fractions are cut off, not rounded, so 2.9 gives 2. Numbers may arrive as text; text that is
  // no number and a missing value give 0.
  for (const Whole& w : {Whole{2.9, 2}, Whole{"3.0", 3}, Whole{"12", 12}, Whole{"x", 0}, Whole{QVariant(), 0}})
    EXPECT_EQ(inventory::wholeOf(w.v), w.n) << w.v.toString().toStdString();
  EXPECT_EQ(inventory::dayLabel("2025-01-05"), QStringLiteral("5 ม.ค."));
  EXPECT_EQ(inventory::dayLabel("2025-03-09T10:00:00Z"), QStringLiteral("9 มี.ค."));
  EXPECT_EQ(inventory::dayLabel("เมื่อวาน"), QStringLiteral("เมื่อวาน"));
  EXPECT_TRUE(inventory::pictureAddress("NULL").isEmpty());
  EXPECT_TRUE(inventory::pictureAddress("  ").isEmpty());
  EXPECT_EQ(inventory::pictureAddress("https://x.test/a.png"), QStringLiteral("https://x.test/a.png"));
  const QString joined = inventory::pictureAddress("/goods/a.png");
  EXPECT_TRUE(joined.endsWith("/goods/a.png"));
  EXPECT_FALSE(joined.contains("//goods")) << joined.toStdString();
}

TEST(InventoryProducts, PagesSurviveANewReport) {
  // The state belongs to the caller and is passed by pointer, so the page outlives the section
  // that set it. It has to live longer than the sections built on it, and is therefore declared
  // first.
  ProductsSectionState state;
  const auto section = [&](int sellers) {
    QVariantMap report{{"summary", QVariantMap{}}, {"top_selling_products", QVariantList()}};
    QVariantList rows;
    for (const QVariantMap& r : numbered(sellers)) rows.append(r);
    report.insert("top_selling_products", rows);
    auto* s = new DashboardProductsSection(report, true, false, "7 วันล่าสุด", 1000, &state);
    s->resize(1000, 1600);
    return s;
  };
  std::unique_ptr<DashboardProductsSection> s(section(12));
  EXPECT_EQ(labelTexts(s.get(), "rank-badge"), (QStringList{"1", "2", "3", "4", "5"}));
  for (int i = 0; i < 2; ++i) {
    // The button is looked up again in each pass, as a page change may rebuild the pager.
    s->findChild<QPushButton*>("pager-next")->click();
    qvtest::processEvents(2);
  }
  EXPECT_EQ(state.topPage, 2);
  EXPECT_EQ(labelTexts(s.get(), "rank-badge"), (QStringList{"11", "12"}));
  // The new section is built before reset() deletes the old one, so for a moment both hold the
  // same state. Neither may write the page: the stored 2 is drawn as 0 for four rows, and twelve
  // rows bring page 2 back.
  s.reset(section(4));
  EXPECT_EQ(labelTexts(s.get(), "rank-badge"), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(s->findChild<QLabel*>("pager-page"), nullptr);
  EXPECT_EQ(state.topPage, 2) << "the stored page is not rewritten";
  s.reset(section(12));
  EXPECT_EQ(labelTexts(s.get(), "rank-badge"), (QStringList{"11", "12"}));
  // Bars: the largest quantity is full, a quantity 0 empty.
  QWidget* full = DashboardProductsSection::buildTopProductRow(0, {{"quantity", 40}}, 40);
  QWidget* none = DashboardProductsSection::buildTopProductRow(1, {{"quantity", 0}}, 40);
  EXPECT_DOUBLE_EQ(full->findChild<QWidget*>("row-bar")->property("share").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(none->findChild<QWidget*>("row-bar")->property("share").toDouble(), 0.0);
  delete full;
  delete none;
}

TEST(InventoryProducts, EmptyLoadingAndLowStockRows) {
  ProductsSectionState state;
  {
    DashboardProductsSection loading({}, true, true, "วันนี้", 1000, &state);
    EXPECT_NE(loading.findChild<QWidget*>("section-loading"), nullptr);
    EXPECT_EQ(loading.findChild<QWidget*>("section-banner"), nullptr);
  }
  DashboardProductsSection empty({}, true, false, "วันนี้", 1000, &state);
  EXPECT_EQ(empty.findChild<QWidget*>("section-loading"), nullptr);
  EXPECT_EQ(labelTexts(&empty, "kpi-value"), (QStringList{"0 ชิ้น", "0 ชิ้น", "฿0", "฿0", "0 รายการ", "0 รายการ"}));
  EXPECT_EQ(empty.findChildren<QWidget*>("empty-section-card").size(), 2);
  EXPECT_EQ(empty.findChild<QWidget*>("product-low-card"), nullptr);
  EXPECT_EQ(empty.findChild<QLabel*>("banner-badge")->text(), QStringLiteral("📦 วันนี้"));

  struct Row {
    QVariantMap entry;
    const char* badge;
    const char* minimum;
    bool red;
    bool picture;
  };
  // In these rows red goes with a stock of 0: 3 against a minimum of 5 is low but not red. The
  // third row gives its stock as text, its minimum under the other key, min_stock, and NULL as its
  // picture, which counts as none. The fourth has a path that still needs the host.
  const Row rows[] = {
      {{{"name", "น้ำดื่ม"}, {"current_stock", 0}, {"minimum_stock", 5}}, "0 ชิ้น", "เกณฑ์ขั้นต่ำ: 5 ชิ้น", true, false},
      {{{"current_stock", 3}, {"minimum_stock", 5}, {"image_url", "https://127.0.0.1:9/a.png"}},
       "3 ชิ้น",
       "เกณฑ์ขั้นต่ำ: 5 ชิ้น",
       false,
       true},
      {{{"current_stock", "2"}, {"min_stock", 7}, {"image_url", "NULL"}}, "2 ชิ้น", "เกณฑ์ขั้นต่ำ: 7 ชิ้น", false, false},
      {{{"current_stock", 1}, {"minimum_stock", 5}, {"image_url", "/goods/a.png"}},
       "1 ชิ้น",
       "เกณฑ์ขั้นต่ำ: 5 ชิ้น",
       false,
       true}};
  // A relative picture is joined to the image host with one "/", on a
  // best seller's row as on a low-stock one.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images/");
  for (const Row& r : rows) {
    std::unique_ptr<QWidget> w(DashboardProductsSection::buildProductLowStockRow(r.entry));
    std::unique_ptr<QWidget> seller(DashboardProductsSection::buildTopProductRow(0, r.entry, 10));
    for (QWidget* row : {w.get(), seller.get()}) {
      auto* picture = row->findChild<qv::ui::CorsSafeNetworkImage*>("thumb-picture");
      ASSERT_EQ(picture != nullptr, r.picture) << r.badge;
      if (!picture) continue;
      EXPECT_EQ(picture->url(), inventory::pictureAddress(r.entry.value("image_url"))) << r.badge;
      EXPECT_TRUE(picture->url().startsWith("https://127.0.0.1:9/")) << picture->url().toStdString();
      EXPECT_FALSE(picture->url().mid(8).contains("//")) << picture->url().toStdString();
    }
    auto* badge = w->findChild<QLabel*>("stock-badge");
    EXPECT_EQ(badge->text(), QString::fromUtf8(r.badge));
    EXPECT_EQ(w->findChild<QLabel*>("row-minimum")->text(), QString::fromUtf8(r.minimum));
    EXPECT_EQ(badge->palette().color(QPalette::WindowText) == QColor(0xDC, 0x26, 0x26), r.red) << r.badge;
  }
  // The variable belongs to the whole process, so it is cleared to keep this base from reaching
  // later tests.
  qunsetenv("QV_IMAGE_HOST_BASE");
}

// A new report on a built section: the same widgets show what a section
// built from that report shows; a card whose shape changed is built again.
TEST(InventorySections, NewReportInPlaceReadsAsFresh) {
  // Turns a section into one text of what it shows, so that two sections can be compared in a
  // single check and a mismatch prints readable lines. What is not text is written down as well:
  // badge colours, the bars' shares and the day columns' minimum width.
  const auto texts = [](const QWidget* root) {
    QStringList out;
    for (const char* name : {"banner-subtitle", "banner-badge", "kpi-value", "rank-badge", "row-name", "row-quantity",
                             "row-sales", "row-minimum", "stock-badge", "pager-page", "pager-range", "waste-quantity",
                             "waste-reasons", "recipe-sold", "line-amount", "empty-title"}) {
      // A cut line by its full text: the cut follows the width it was laid out at.
      QStringList shown;
      for (const QLabel* l : root->findChildren<QLabel*>(name))
        if (!l->isHidden()) shown << (dynamic_cast<const qv::ui::form::ElidingLabel*>(l) ? l->toolTip() : l->text());
      out << QString::fromUtf8(name) + ": " + shown.join(" | ");
    }
    for (const QPushButton* b : root->findChildren<QPushButton*>()) out << b->objectName() + ": " + b->text();
    // A badge's tone: its ink and the ground it paints.
    for (QLabel* l : root->findChildren<QLabel*>("stock-badge")) {
      const QImage shot = l->grab().toImage();
      out << l->palette().color(QPalette::WindowText).name() + " on " + shot.pixelColor(3, shot.height() / 2).name();
    }
    for (const QWidget* w : root->findChildren<QWidget*>("row-bar"))
      out << QString::number(w->property("share").toDouble());
    for (const QWidget* w : root->findChildren<QWidget*>("day-columns")) out << QString::number(w->minimumWidth());
    return out.join('\n').toStdString();
  };
  // k scales the figures while names and list lengths stay, so another k changes numbers but not
  // the shape of the cards; sellers changes the shape. The low stocks are (i + k) % 3: with k 1
  // the second item is at 0, with k 3 the third, so the badge tone has to move between rows.
  const auto products = [](int sellers, int k) {
    QVariantList top, low, days;
    for (int i = 1; i <= sellers; ++i)
      top.append(QVariantMap{{"name", QStringLiteral("สินค้า %1").arg(i)},
                             {"quantity", (100 - i) * k},
                             {"revenue", 10 * i * k},
                             {"current_stock", i % 3}});
    for (int i = 1; i <= 7; ++i)
      low.append(
          QVariantMap{{"name", QStringLiteral("ของ %1").arg(i)}, {"current_stock", (i + k) % 3}, {"minimum_stock", 5}});
    for (int i = 0; i < 3; ++i)
      days.append(QVariantMap{{"date", QStringLiteral("2025-01-0%1").arg(i + 1)}, {"sold_qty", i * 100 * k}});
    return QVariantMap{{"summary", QVariantMap{{"total_sold_units", 12 * k}}},
                       {"top_selling_products", top},
                       {"low_stock_alerts", low},
                       {"daily_sales_trend", days}};
  };
  ProductsSectionState ps, fresh;
  DashboardProductsSection shown(products(12, 1), true, false, "7 วันล่าสุด", 1000, &ps);
  shown.resize(1000, 1800);
  shown.findChild<QPushButton*>("pager-next")->click();
  // The comparison sections get a state of their own, set to the page the click led to, so they
  // open where the section under test stands without sharing its state.
  fresh.topPage = ps.topPage;
  QWidget* banner = shown.findChild<QWidget*>("section-banner");
  QWidget* topCard = shown.findChild<QWidget*>("product-top-card");
  QWidget* firstRow = shown.findChild<QWidget*>("top-product-row");
  shown.setReport(products(12, 3), false, "30 วันล่าสุด");
  qvtest::processEvents(2);
  {
    DashboardProductsSection built(products(12, 3), true, false, "30 วันล่าสุด", 1000, &fresh);
    EXPECT_EQ(texts(&shown), texts(&built));
  }
  EXPECT_EQ(shown.findChild<QWidget*>("section-banner"), banner);
  EXPECT_EQ(shown.findChild<QWidget*>("product-top-card"), topCard);
  EXPECT_EQ(shown.findChild<QWidget*>("top-product-row"), firstRow) << "the rows are refilled";
  EXPECT_EQ(ps.topPage, 1);
  // Twelve sellers to four: one page, its card built again without a pager.
  shown.setReport(products(4, 2), false, "30 วันล่าสุด");
  qvtest::processEvents(2);
  {
    // fresh still holds page 1 here, and both sections must fall back to the first page because
    // four sellers fill no second one.
    DashboardProductsSection built(products(4, 2), true, false, "30 วันล่าสุด", 1000, &fresh);
    EXPECT_EQ(texts(&shown), texts(&built));
  }
  EXPECT_EQ(shown.findChild<QWidget*>("section-banner"), banner);
  shown.setReport(products(0, 2), false, "30 วันล่าสุด");
  qvtest::processEvents(2);
  {
    DashboardProductsSection built(products(0, 2), true, false, "30 วันล่าสุด", 1000, &fresh);
    EXPECT_EQ(texts(&shown), texts(&built));
  }

  // Item 2 costs nothing and item 3 has no reasons, so the waste rows include one without a cost
  // and one without a reason. The stocks (i + k) % 4 move with k: item 3 is at 0 for k 1, item 2
  // for k 2. With waste false the waste list is empty and the rest unchanged.
  const auto ingredients = [](int k, bool waste) {
    QVariantList entries, wasted, byProduct;
    for (int i = 1; i <= 6; ++i) {
      const QVariantMap e{{"name", QStringLiteral("วัตถุดิบ %1").arg(i)},
                          {"base_unit", "กรัม"},
                          {"quantity", (10 - i) * k},
                          {"current_stock", (i + k) % 4},
                          {"minimum_stock", 10},
                          {"cost_value", i == 2 ? 0 : 5 * k}};
      entries.append(e);
      QVariantMap w = e;
      w.insert("reasons", i == 3 ? QVariantList{} : QVariantList{"หมดอายุ"});
      if (waste) wasted.append(w);
      byProduct.append(QVariantMap{{"product_name", QStringLiteral("เมนู %1").arg(i)},
                                   {"sold_qty", i * k},
                                   {"ingredients", QVariantList{QVariantMap{{"ingredient_name", e.value("name")},
                                                                            {"total_used", 1.5 * i * k}}}}});
    }
    return QVariantMap{{"summary", QVariantMap{{"total_consumed_qty", 3.5 * k}}},
                       {"low_stock_alerts", entries},
                       {"top_consumed_ingredients", entries},
                       {"waste_breakdown", wasted},
                       {"product_ingredient_usage", QVariantMap{{"by_product", byProduct}}}};
  };
  for (bool wide : {true, false}) {
    IngredientsSectionState is, fresh2;
    DashboardIngredientsSection section(ingredients(1, true), wide, false, "วันนี้", wide ? 1000 : 500, &is);
    section.resize(wide ? 1000 : 500, 2400);
    QWidget* usage = section.findChild<QWidget*>("usage-card");
    // The waste goes from present to gone and back while k changes at each step, on a section
    // already in use. In the narrow arrangement an empty waste list means no card at all; in the
    // wide one an empty card stands in its place.
    for (auto [k, waste] : {std::pair{2, true}, std::pair{3, false}, std::pair{4, true}}) {
      section.setReport(ingredients(k, waste), false, "เมื่อวาน");
      qvtest::processEvents(2);
      DashboardIngredientsSection built(ingredients(k, waste), wide, false, "เมื่อวาน", wide ? 1000 : 500, &fresh2);
      EXPECT_EQ(texts(&section), texts(&built)) << wide << " " << k;
      EXPECT_EQ(section.findChild<QWidget*>("usage-card") != nullptr, true);
      if (wide) EXPECT_EQ(section.findChild<QWidget*>("usage-card"), usage) << "kept through the waste card's change";
    }
  }
}

TEST(InventoryIngredients, ArrangementsAndUsageViews) {
  IngredientsSectionState state;
  struct Case {
    bool wide;
    int emptyCards;  // usage, top consumed, (waste in the wide one), daily
  };
  for (const Case& c : {Case{true, 4}, Case{false, 3}}) {
    DashboardIngredientsSection s({}, c.wide, false, "7 วันล่าสุด", c.wide ? 1000 : 420, &state);
    EXPECT_EQ(s.findChildren<QWidget*>("empty-section-card").size(), c.emptyCards) << c.wide;
    EXPECT_EQ(s.findChild<QWidget*>("ingredient-low-card"), nullptr);
    EXPECT_EQ(s.findChild<AdaptiveKpiSection*>()->layout(),
              c.wide ? AdaptiveKpiSection::Layout::ThreeColumns : AdaptiveKpiSection::Layout::Carousel);
  }
  DashboardIngredientsSection zero({}, true, false, "7 วันล่าสุด", 1000, &state);
  EXPECT_EQ(labelTexts(&zero, "kpi-value"), (QStringList{"฿0", "0 รายการ", "0", "0 (฿0)", "0 รายการ", "0"}));
  // Quantities of several units are shown per unit, never summed into one
  // figure (the waste's value first); a report with the lists and none in
  // them reads 0.
  const QVariantList grams{QVariantMap{{"base_unit", "กรัม"}, {"quantity", 2500}},
                           QVariantMap{{"base_unit", "ชิ้น"}, {"quantity", 12.5}}};
  DashboardIngredientsSection units(
      QVariantMap{{"summary",
                   QVariantMap{{"total_ingredient_value", 1234.5},
                               {"total_received_qty", 2512.5},
                               {"received_by_unit", grams},
                               {"total_consumed_qty", 40},
                               {"consumed_by_unit", QVariantList{QVariantMap{{"base_unit", "มล."}, {"quantity", 40}}}},
                               {"total_waste_qty", 0},
                               {"total_waste_cost", 10},
                               {"waste_by_unit", QVariantList{}}}}},
      true, false, "7 วันล่าสุด", 1400, &state);
  // The received total 2512.5 does not appear: 2500 grams and 12.5 pieces stand side by side,
  // joined by a dot. The waste card gives its cost with the quantity in brackets, 0 as its unit
  // list is empty. Money gets thousands separators, quantities do not.
  EXPECT_EQ(labelTexts(&units, "kpi-value"),
            (QStringList{"฿1,234.50", "0 รายการ", "40 มล.", "฿10 (0)", "0 รายการ", "2500 กรัม • 12.5 ชิ้น"}));

  QVariantList byIngredient;
  for (int i = 0; i < 3; ++i)
    byIngredient.append(
        QVariantMap{{"ingredient_name", QStringLiteral("ไข่ %1").arg(i)},
                    {"base_unit", "ฟอง"},
                    {"total_used", 2.5},
                    {"top_products", QVariantList{QVariantMap{{"product_name", "ข้าวผัด"}, {"quantity", 2}}}}});
  // by_product is empty and by_ingredient has three entries, so the counts on the two buttons tell
  // which list each one reads, and switching the view takes the card from no entries to three.
  const QVariantMap report{
      {"summary", QVariantMap{{"total_ingredients", 9}, {"low_stock_count", "2"}}},
      {"product_ingredient_usage", QVariantMap{{"by_product", QVariantList{}}, {"by_ingredient", byIngredient}}},
      {"waste_breakdown",
       QVariantList{QVariantMap{{"name", "ไข่"}, {"quantity", 3}, {"base_unit", "ฟอง"}, {"cost_value", 0}}}}};
  DashboardIngredientsSection s(report, false, false, "7 วันล่าสุด", 420, &state);
  EXPECT_EQ(s.findChild<QPushButton*>("usage-by_product")->text(), QStringLiteral("ดูตามเมนูสินค้า (0)"));
  EXPECT_EQ(s.findChild<QPushButton*>("usage-by_ingredient")->text(), QStringLiteral("ดูตามวัตถุดิบ (3)"));
  EXPECT_TRUE(s.findChildren<QWidget*>("recipe-ingredient-card").isEmpty());
  EXPECT_EQ(s.findChild<QWidget*>("usage-card")->findChild<QPushButton*>("view-all")->text(),
            QStringLiteral("ดูทั้งหมด (0)  ›"));
  s.findChild<QPushButton*>("usage-by_ingredient")->click();
  qvtest::processEvents(2);
  EXPECT_EQ(state.usageView, "by_ingredient");
  EXPECT_EQ(s.findChildren<QWidget*>("recipe-ingredient-card").size(), 3);
  // The narrow page shows waste only when there is some; its row has no
  // money line at cost 0 and no reason line without reasons.
  auto* waste = s.findChild<QWidget*>("waste-row");
  ASSERT_NE(waste, nullptr);
  EXPECT_EQ(waste->findChild<QLabel*>("waste-quantity")->text(), QStringLiteral("-3 ฟอง"));
  EXPECT_EQ(waste->findChild<QLabel*>("waste-cost"), nullptr);
  EXPECT_EQ(waste->findChild<QLabel*>("waste-reasons"), nullptr);

  struct Low {
    QVariantMap entry;
    const char* badge;
  };
  // A stock below 0 reads as 0, and an entry without a unit gets a general word for one. The word
  // before the number appears for a stock above 0 and is dropped at 0.
  for (const Low& l :
       {Low{{{"current_stock", 0}, {"base_unit", "กก."}}, "0 กก."}, Low{{{"current_stock", -1}}, "0 หน่วย"},
        Low{{{"current_stock", 2.5}, {"base_unit", "กก."}}, "เหลือ 2.5 กก."}}) {
    std::unique_ptr<QWidget> w(DashboardIngredientsSection::buildIngredientLowStockItem(l.entry));
    EXPECT_EQ(w->findChild<QLabel*>("stock-badge")->text(), QString::fromUtf8(l.badge));
  }
  std::unique_ptr<QWidget> card(DashboardIngredientsSection::buildRecipeProductCard({{"sold_qty", 2.9}}));
  EXPECT_EQ(card->findChild<QLabel*>("recipe-sold")->text(), QStringLiteral("ขายได้ 2 จาน"));
  EXPECT_EQ(card->findChild<QLabel*>("recipe-lines-heading")->text(), QStringLiteral("วัตถุดิบที่ใช้ไปทั้งหมดในเมนูนี้ (0 ชนิด):"));
}

TEST(TodaySummary, DateWidthChannelsAndFigures) {
  // Years are in the Buddhist calendar, 543 ahead: 2026 gives 2569.
  EXPECT_EQ(TodaySalesSummaryModal::formatTodayThai(QDate(2026, 1, 5)), QStringLiteral("5 ม.ค. 2569"));
  EXPECT_EQ(TodaySalesSummaryModal::formatTodayThai(QDate(2025, 12, 31)), QStringLiteral("31 ธ.ค. 2568"));
  // The width stops at 440, which a window of 520 already reaches; at 400 it stays 28 pixels
  // narrower than the window.
  EXPECT_EQ(TodaySalesSummaryModal::widthFor(400), 372);
  EXPECT_EQ(TodaySalesSummaryModal::widthFor(1280), 440);
  EXPECT_EQ(TodaySalesSummaryModal::widthFor(520), 440);

  const QList<QVariantMap> stats{{{"method", "Cash"}, {"revenue", 100}},     {{"method", "QR"}, {"revenue", "50"}},
                                 {{"method", "PromptPay"}, {"revenue", 30}}, {{"method", "card"}, {"revenue", "12.5"}},
                                 {{"method", "TRANSFER"}, {"revenue", 9}},   {{"revenue", 7}}};
  // Cash, QR, PromptPay and TRANSFER stay out of the sum. What remains is the card's 12.5, given
  // as text, and 7 from an entry that names no method: 19.5.
  EXPECT_DOUBLE_EQ(TodaySalesSummaryModal::otherChannelsRevenue(stats), 19.5);

  struct Case {
    QVariantMap data;
    qint64 bills;
    double average, preVat, cancelled;
    qint64 cancelledBills;
  };
  // First case: 300 over 3 bills is 100 each, and without a pre-VAT figure it is 300 - 21 = 279.
  // Second: no bills give an average of 0, and the cancellation figures are found beside the
  // summary. Third: a given pre-VAT 80 is taken as it is, and the cancellation figures are found
  // inside the summary. A cancellation figure that is absent reads 0.
  const Case cases[] = {
      {{{"summary", QVariantMap{{"totalRevenue", "300"}, {"totalOrders", "3.0"}, {"vat_amount", 21}}}},
       3,
       100,
       279,
       0,
       0},
      {{{"summary", QVariantMap{{"total_revenue", 0}, {"totalOrders", 0}}},
        {"cancellationStats", QVariantMap{{"totalCancelledAmount", 40}}}},
       0,
       0,
       0,
       40,
       0},
      {{{"summary", QVariantMap{{"totalRevenue", 90},
                                {"totalOrders", 2},
                                {"subtotalBeforeVat", "80"},
                                {"cancellationStats", QVariantMap{{"cancelledBillsCount", "2"}}}}}},
       2,
       45,
       80,
       0,
       2}};
  for (const Case& c : cases) {
    const TodaySalesSummaryData d = TodaySalesSummaryData::fromDashboardData(c.data);
    EXPECT_EQ(d.totalOrders, c.bills);
    EXPECT_DOUBLE_EQ(d.averagePerBill, c.average);
    EXPECT_DOUBLE_EQ(d.subtotalBeforeVat, c.preVat);
    EXPECT_DOUBLE_EQ(d.totalCancelledAmount, c.cancelled);
    EXPECT_EQ(d.cancelledBillsCount, c.cancelledBills);
  }
}

// Builds a range of whole days: the end is the last second of day b, so that day is included.
// Months and year are given for a range picked by month and stay nullopt for plain dates.
DateRange listRange(QDate a, QDate b, std::optional<QList<int>> months = std::nullopt,
                    std::optional<int> year = std::nullopt) {
  DateRange r;
  r.start = QDateTime(a, QTime(0, 0));
  r.end = QDateTime(b, QTime(23, 59, 59));
  r.preset = QStringLiteral("custom");
  r.selectedMonths = std::move(months);
  r.selectedYear = year;
  return r;
}

TEST(TopLists, PeriodDatesAtMonthEnds) {
  struct Case {
    QDate today;
    const char* mode;
    const char* start;
    const char* end;
  };
  // Spans include today: from 3 March 2026, last7days counts 25 to 28 February and 1 to 3 March,
  // and last30days takes 27 days of February and 3 of March. thisMonth runs to the month's last
  // day even past today, and lastMonth in January goes back to December of the year before.
  // last90days gives the same dates as last7days.
  const Case cases[] = {{{2026, 3, 14}, "thisMonth", "2026-03-01", "2026-03-31"},
                        {{2026, 1, 20}, "lastMonth", "2025-12-01", "2025-12-31"},
                        {{2024, 3, 1}, "yesterday", "2024-02-29", "2024-02-29"},
                        {{2024, 2, 10}, "thisMonth", "2024-02-01", "2024-02-29"},
                        {{2024, 3, 31}, "lastMonth", "2024-02-01", "2024-02-29"},
                        {{2026, 3, 3}, "last7days", "2026-02-25", "2026-03-03"},
                        {{2026, 3, 3}, "last30days", "2026-02-02", "2026-03-03"},
                        {{2026, 3, 3}, "today", "2026-03-03", "2026-03-03"},
                        {{2026, 3, 3}, "last90days", "2026-02-25", "2026-03-03"}};
  for (const Case& c : cases) {
    const QVariantMap d = TopItemsListState::calculateDateRange(c.mode, std::nullopt, c.today);
    EXPECT_EQ(d.value("start").toString(), c.start) << c.mode;
    EXPECT_EQ(d.value("end").toString(), c.end) << c.mode;
  }
  const QVariantMap custom =
      TopItemsListState::calculateDateRange("custom", listRange({2026, 1, 5}, {2026, 1, 9}), QDate(2026, 3, 3));
  EXPECT_EQ(custom.value("start").toString(), "2026-01-05");
  EXPECT_EQ(custom.value("end").toString(), "2026-01-09");
}

TEST(TopLists, BothLabelRules) {
  using K = TopItemsListState::Kind;
  QList<int> all;
  for (int m = 1; m <= 12; ++m) all << m;
  struct Case {
    const char* mode;
    std::optional<DateRange> range;
    const char* products;
    const char* toppings;
  };
  // A single day gives products one date with a two-digit year, toppings both ends with the full
  // year, 2569 for 2026; last90days gets a different fallback text in each list. Month picks read
  // alike in both: twelve months become the whole year, 4, 1, 2 are sorted and named one by one
  // because March is missing, and 1, 2, 3 join into a span.
  const Case cases[] = {{"yesterday", std::nullopt, "เมื่อวาน", "เมื่อวาน"},
                        {"last90days", std::nullopt, "ช่วงเวลานี้", "เลือกช่วงเวลา"},
                        {"custom", listRange({2026, 1, 5}, {2026, 1, 5}), "5 ม.ค. 69", "5 ม.ค. - 5 ม.ค. 2569"},
                        {"custom", listRange({2026, 1, 5}, {2026, 2, 9}), "5 ม.ค. - 9 ก.พ.", "5 ม.ค. - 9 ก.พ. 2569"},
                        {"custom", listRange({2026, 1, 1}, {2026, 12, 31}, all, 2026), "ทั้งปี 69", "ทั้งปี 69"},
                        {"custom", listRange({2026, 1, 1}, {2026, 4, 30}, QList<int>{4, 1, 2}, 2026),
                         "ม.ค., ก.พ., เม.ย. 69", "ม.ค., ก.พ., เม.ย. 69"},
                        {"custom", listRange({2026, 1, 1}, {2026, 3, 31}, QList<int>{1, 2, 3}, 2026), "ม.ค. - มี.ค. 69",
                         "ม.ค. - มี.ค. 69"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TopItemsListState::formatDateShort(K::Products, c.mode, c.range), QString::fromUtf8(c.products));
    EXPECT_EQ(TopItemsListState::formatDateShort(K::Toppings, c.mode, c.range), QString::fromUtf8(c.toppings));
  }
}

TEST(TopLists, SearchSortSharesAndBars) {
  // The rows mix numbers with numbers as text, and the last has no name. Quantities read 3, 5, 0
  // and 1: the text "2.5" counts as 0, not as 2, which puts Mocha last by quantity although it
  // leads by revenue.
  const QList<QVariantMap> rows{{{"name", "Latte"}, {"qty", "3.0"}, {"revenue", 150}, {"groupName", "กาแฟ"}},
                                {{"name", "ชาไทย"}, {"qty", 5}, {"revenue", "100"}, {"groupName", "ชา"}},
                                {{"name", "Mocha"}, {"qty", "2.5"}, {"revenue", 250}},
                                {{"qty", 1}, {"revenue", 0}}};
  TopItemsListState products(TopItemsListState::Kind::Products, {rows, 1000, {}, "last7days", std::nullopt, {}});
  const auto names = [](const QList<QVariantMap>& list) {
    QStringList out;
    for (const QVariantMap& r : list) out << r.value("name").toString();
    return out;
  };
  EXPECT_EQ(names(products.getFilteredAndSortedList()), (QStringList{"ชาไทย", "Latte", "", "Mocha"}));
  EXPECT_EQ(products.totalQuantity(), 9) << "3.0 is 3, 2.5 is 0";
  products.setSortBy("revenue");
  EXPECT_EQ(names(products.getFilteredAndSortedList()).first(), "Mocha");
  products.setSearchQuery("LAT");
  EXPECT_EQ(names(products.getFilteredAndSortedList()), QStringList{"Latte"});
  // This is Latte's group and no product's name. The toppings list below does find Latte by it,
  // since that list searches groups too.
  products.setSearchQuery("กาแฟ");
  EXPECT_TRUE(products.getFilteredAndSortedList().isEmpty()) << "products search names only";
  EXPECT_DOUBLE_EQ(products.shareOf(rows[0]), 15.0);

  TopItemsListState toppings(TopItemsListState::Kind::Toppings, {rows, 0, {}, "last7days", std::nullopt, {}});
  toppings.setSearchQuery("  กาแฟ ");
  EXPECT_EQ(names(toppings.getFilteredAndSortedList()), QStringList{"Latte"});
  toppings.setSearchQuery("   ");
  EXPECT_EQ(toppings.getFilteredAndSortedList().size(), 4);
  // With a total of 0 the toppings list falls back on the sum of its rows, 150 + 100 + 250 + 0 =
  // 500, so Mocha's 250 is 50 percent.
  EXPECT_DOUBLE_EQ(toppings.revenueBase(), 500);
  EXPECT_DOUBLE_EQ(toppings.shareOf(rows[2]), 50);
  TopItemsListState none(TopItemsListState::Kind::Products, {rows, 0, {}, "last7days", std::nullopt, {}});
  // The products list has no such fallback: a total of 0 gives a share of 0.
  EXPECT_DOUBLE_EQ(none.shareOf(rows[0]), 0);

  // The fill is the row's figure over that of the first row: 3 / 5 = 0.6. It has a floor of 0.04,
  // so a row at 0 still shows a sliver, and a first row of 0 gives the floor as well.
  EXPECT_DOUBLE_EQ(TopItemsListState::barFill(rows[1], rows[1], "qty"), 1.0);
  EXPECT_DOUBLE_EQ(TopItemsListState::barFill(rows[0], rows[1], "qty"), 0.6);
  EXPECT_DOUBLE_EQ(TopItemsListState::barFill(rows[3], rows[1], "revenue"), 0.04);
  EXPECT_DOUBLE_EQ(TopItemsListState::barFill(rows[1], rows[3], "revenue"), 0.04) << "a first row of 0";
}

}  // namespace
