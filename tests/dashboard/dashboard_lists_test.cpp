// The best sellers' and toppings' full lists as real widgets with a signed-in
// store and its local database: thousands of rows painted, not built (a
// keystroke and a load touch no widget per row), the painted rows' ranks and
// figures after a search and a sort, the summary's two widths, the toppings
// sheet's ×, and missing pictures filled from the local catalogue.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "dashboard/widgets/top_items_list_screen.h"
#include "data/database_helper.h"
#include "support/owner_on_server.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::dashboard;

namespace {

class TopListsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    nav = new qv::Navigator;
    nav->resize(900, 800);
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(nav));
    nav->show();
  }
  void TearDown() override {
    qv::ui::OverlayHost::setGlobal(nullptr);
    qv::Navigator::setGlobal(nullptr);
    delete nav;
    OwnerOnServerTest::TearDown();
  }
  template <typename Screen>
  Screen* open(QList<QVariantMap> rows, double total = 0, int width = 900) {
    nav->resize(width, 800);
    auto* s = new Screen(TopItemsListState::Params{std::move(rows), total, "7 วันล่าสุด", "last7days", std::nullopt, {}});
    nav->push(s, "list");
    qvtest::waitUntil([&] { return !nav->transitionRunning(); });
    qvtest::processEvents(4);
    return s;
  }
  qv::Navigator* nav = nullptr;
};

// Rows with their pictures given (a loopback address nothing answers), so
// that no lookup or outside request is made.
QList<QVariantMap> manyRows(int n) {
  QList<QVariantMap> rows;
  for (int i = 0; i < n; ++i)
    rows.append({{"id", QString::number(i)},
                 {"name", QStringLiteral("เมนูทดสอบ %1").arg(i)},
                 {"qty", (i * 37) % 1000},
                 {"revenue", double((i * 53) % 5000)},
                 {"groupName", i % 2 ? QStringLiteral("ท็อปปิ้งชา") : QStringLiteral("ไข่มุก")},
                 {"image_url", "http://127.0.0.1:9/p.png"}});
  return rows;
}

TEST_F(TopListsOnServer, ThousandsOfRowsArePaintedNotBuilt) {
  auto* screen = open<TopProductsListScreen>(manyRows(3000), 90000);
  QListView* view = screen->listView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->model()->rowCount(), 3000);
  // Every row painted, none built: the screen's widgets stay the same few
  // whatever the number of rows.
  const int widgets = int(screen->findChildren<QWidget*>().size());
  EXPECT_LT(widgets, 120);

  // The first rows as painted: ranked by quantity, the first three on the
  // podium, the share of the handed total.
  const QStringList first = screen->shownTexts(0);
  ASSERT_EQ(first.size(), 5);
  EXPECT_EQ(first[0], "1");
  const QList<QVariantMap> sorted = screen->state()->getFilteredAndSortedList();
  EXPECT_EQ(first[1], sorted[0].value("name").toString());
  EXPECT_EQ(first[4], QString::number(sorted[0].value("qty").toInt()) + " ชิ้น");

  // A search: the list follows each keystroke, ranks restart at 1, the
  // summary does not follow, and still no widget per row.
  auto* search = screen->findChild<QLineEdit*>("top-list-search");
  auto* qty = screen->findChild<QLabel*>("sum-qty");
  const QString qtyBefore = qty->text();
  const QString typed = QStringLiteral("เมนูทดสอบ 12");
  for (int i = 1; i <= typed.size(); ++i) search->setText(typed.left(i));
  int matches = 0;
  for (const QVariantMap& r : manyRows(3000)) matches += r.value("name").toString().contains("เมนูทดสอบ 12");
  EXPECT_EQ(view->model()->rowCount(), matches);
  EXPECT_EQ(screen->shownTexts(0)[0], "1");
  EXPECT_TRUE(screen->shownTexts(0)[1].contains("เมนูทดสอบ 12"));
  qvtest::processEvents(4);
  EXPECT_EQ(screen->findChild<QLabel*>("sum-qty"), qty) << "the summary was not built again";
  EXPECT_EQ(qty->text(), qtyBefore);
  EXPECT_LT(int(screen->findChildren<QWidget*>().size()), widgets + 5);

  // Nothing matches: the empty card in place of the list.
  search->setText("ไม่มีเมนูนี้");
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(screen->findChild<QLabel*>("top-list-empty")->isVisible());
  search->clear();
  // The sort by revenue reorders the painted rows.
  screen->findChild<QPushButton*>("top-list-sort-revenue")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->sortBy == "revenue"; }));
  qvtest::processEvents(4);
  EXPECT_EQ(screen->shownTexts(0)[1], screen->state()->getFilteredAndSortedList()[0].value("name").toString());
  double best = 0;
  for (const QVariantMap& r : manyRows(3000)) best = std::max(best, r.value("revenue").toDouble());
  EXPECT_EQ(screen->shownTexts(0)[3], CurrencyHelper::format(QVariant(best)));
}

TEST_F(TopListsOnServer, SummaryNarrowUnder420AndToppingsSheetCloses) {
  struct Case {
    int width;
    bool narrow;
    const char* qtyCaption;
  };
  const Case cases[] = {{900, false, "จำนวนที่ขายได้รวม"}, {400, true, "ขายได้รวม"}};
  for (const Case& c : cases) {
    auto* screen = open<TopProductsListScreen>(manyRows(12), 500, c.width);
    EXPECT_EQ(screen->narrowSummary(), c.narrow) << c.width;
    QStringList captions;
    for (QLabel* l : screen->findChild<QWidget*>("top-list-summary")->findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains(QString::fromUtf8(c.qtyCaption))) << captions.join("|").toStdString();
    EXPECT_EQ(captions.contains("จำนวนรายการสินค้าทั้งหมด"), c.narrow);
    EXPECT_EQ(screen->findChild<QLabel*>("sum-rows")->text(), "12 รายการ");
    nav->pop();
    qvtest::waitUntil([&] { return !nav->transitionRunning(); });
  }
  // A window widened past the rule: the wide form again.
  auto* screen = open<TopProductsListScreen>(manyRows(12), 500, 400);
  nav->resize(900, 800);
  qvtest::processEvents(4);
  EXPECT_FALSE(screen->narrowSummary());

  // The toppings' date sheet: its × only closes it.
  auto* toppings = open<TopToppingsListScreen>(manyRows(5));
  qv::startDetached(toppings->showDateSelectionSheet());
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<QPushButton*>("top-list-sheet-close") != nullptr; }));
  QPointer<QWidget> sheet = nav->findChild<QWidget*>("top-list-period-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* modal = qv::ui::ResponsiveModal::of(sheet);
  ASSERT_NE(modal, nullptr);
  ASSERT_TRUE(modal->isOpen());
  nav->findChild<QPushButton*>("top-list-sheet-close")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  EXPECT_EQ(toppings->state()->viewMode, "last7days");
  EXPECT_FALSE(toppings->state()->isLoading);
  EXPECT_EQ(toppings->state()->loadNumber, 0u) << "no period was loaded";
}

TEST_F(TopListsOnServer, MissingPicturesComeFromTheLocalCatalogue) {
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  qvtest::await(db->execute(QStringLiteral(
      "INSERT INTO products (id, brand_id, name, image_url) VALUES ('p-id', '%1', 'ชื่ออื่น', 'https://img/by-id.png'), "
      "('p-name', '%1', 'Latte Hot', 'https://img/by-name.png'), ('p-other', 'another-store', 'Mocha', "
      "'https://img/other.png')")
                                .arg(brand())));
  const QList<QVariantMap> rows{{{"id", "p-id"}, {"name", "ข้าวผัด"}, {"qty", 3}},
                                {{"product_id", "p-none"}, {"name", "  latte hot "}, {"qty", 2}},
                                {{"name", "Mocha"}, {"qty", 1}},
                                {{"name", "มีรูปแล้ว"}, {"image", "keep.png"}, {"qty", 1}}};
  auto* screen = open<TopProductsListScreen>(rows, 100);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->rows[0].contains("image_url"); }));
  const QList<QVariantMap>& got = screen->state()->rows;
  EXPECT_EQ(got[0].value("image_url"), "https://img/by-id.png");
  EXPECT_EQ(got[1].value("image_url"), "https://img/by-name.png") << "by the trimmed lower-cased name";
  EXPECT_FALSE(got[2].contains("image_url")) << "another store's picture";
  EXPECT_FALSE(got[3].contains("image_url"));
  // The toppings' list looks nothing up.
  auto* toppings = open<TopToppingsListScreen>(rows);
  qvtest::processEvents(8);
  EXPECT_FALSE(toppings->state()->rows[0].contains("image_url"));
}

}  // namespace
