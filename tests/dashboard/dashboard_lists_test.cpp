// The best sellers' and toppings' full lists as real widgets with a signed-in
// store and its local database: thousands of rows painted, not built (a
// keystroke and a load touch no widget per row), the painted rows' ranks and
// figures after a search and a sort, the summary's two widths, the toppings
// sheet's ×, and missing pictures filled from the local catalogue. Then the
// demo store's dashboard: every character its cards draw is in the
// program's fonts, and the ingredient report's values and per-unit
// quantities against sums over the server's own movements.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QMouseEvent>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "dashboard/dashboard_screen_state.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "dashboard/widgets/top_items_list_screen.h"
#include "data/database_helper.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/owner_on_server.h"
#include "ui/bundled_fonts.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::dashboard;

namespace {

// Fixture for the list tests. It adds a visible navigator and its overlay host, both registered
// globally, to the signed-in store that the base class sets up. Tests call open() to get a settled
// screen and then read either its widgets or its state.
class TopListsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // A fatal failure inside the base set-up returns from that function alone, so it has to be asked
  // for here before going on. On that path nav stays null, and the delete in TearDown, which gtest
  // still runs, does nothing.
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    nav = new qv::Navigator;
    nav->resize(900, 800);
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(nav));
    nav->show();
  }
  // The reverse order of SetUp: both globals are cleared before the navigator is deleted, so that
  // neither points at a destroyed object, and the base class is taken down last, once no screen
  // here can still use its store.
  void TearDown() override {
    qv::ui::OverlayHost::setGlobal(nullptr);
    qv::Navigator::setGlobal(nullptr);
    delete nav;
    OwnerOnServerTest::TearDown();
  }
  // Opens a list screen of either kind on a window resized beforehand, so the first layout already
  // has the wanted width. It returns after the push transition and a few event rounds. The view
  // mode handed over is "last7days", which the sheet test later expects to find unchanged.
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
// that no outside request is made, or with none (the local catalogue,
// empty here, is looked up).
QList<QVariantMap> manyRows(int n, bool pictures = true) {
  // The figures follow from the index, so expected values can be worked out without the screen.
  // With 3000 rows each quantity from 0 to 999 occurs three times (rows 27, 1027 and 2027 share
  // 999), while the revenues are all different: the highest, 4999, belongs to row 283 alone, as
  // 283 * 53 = 14999.
  QList<QVariantMap> rows;
  for (int i = 0; i < n; ++i)
    rows.append({{"id", QString::number(i)},
                 {"name", QStringLiteral("เมนูทดสอบ %1").arg(i)},
                 {"qty", (i * 37) % 1000},
                 {"revenue", double((i * 53) % 5000)},
                 {"groupName", i % 2 ? QStringLiteral("ท็อปปิ้งชา") : QStringLiteral("ไข่มุก")}});
  if (pictures)
    for (QVariantMap& r : rows) r.insert("image_url", "http://127.0.0.1:9/p.png");
  return rows;
}

TEST_F(TopListsOnServer, ThousandsOfRowsArePaintedNotBuilt) {
  // No pictures: every row draws its symbol, whenever it is drawn.
  auto* screen = open<TopProductsListScreen>(manyRows(3000, false), 90000);
  QListView* view = screen->listView();
  ASSERT_NE(view, nullptr);
  // The model knows the full number of rows although the widget count below stays small; the two
  // checks together show that rows are model entries and not widgets.
  ASSERT_EQ(view->model()->rowCount(), 3000);
  // Every row painted, none built: the screen's widgets stay the same few
  // whatever the number of rows.
  const int widgets = int(screen->findChildren<QWidget*>().size());
  EXPECT_LT(widgets, 120);

  // The first rows as painted: ranked by quantity, the first three on the
  // podium, the share of the handed total.
  const QStringList first = screen->shownTexts(0);
  // The texts of a painted row, by position: 0 is the rank, 1 the name, 3 the formatted revenue
  // and 4 the quantity with its unit word.
  ASSERT_EQ(first.size(), 5);
  EXPECT_EQ(first[0], "1");
  // The expected name comes from the state's own sorted list, because three rows tie at the top
  // quantity and the figures alone don't decide which comes first. The check is that the painting
  // agrees with the state.
  const QList<QVariantMap> sorted = screen->state()->getFilteredAndSortedList();
  EXPECT_EQ(first[1], sorted[0].value("name").toString());
  EXPECT_EQ(first[4], QString::number(sorted[0].value("qty").toInt()) + " ชิ้น");

  // A search: the list follows each keystroke, ranks restart at 1, the
  // summary does not follow, and still no widget per row.
  auto* search = screen->findChild<QLineEdit*>("top-list-search");
  auto* qty = screen->findChild<QLabel*>("sum-qty");
  const QString qtyBefore = qty->text();
  const QString typed = QStringLiteral("เมนูทดสอบ 12");
  // Each prefix is set in turn to stand for a keystroke. No events are processed before the row
  // count is read, so the filter has to take effect within the text change itself.
  for (int i = 1; i <= typed.size(); ++i) search->setText(typed.left(i));
  int matches = 0;
  // Counted from fresh rows, independently of the screen's filter. The number directly follows the
  // space, so the matches are 12, 120 to 129 and 1200 to 1299: 1 + 10 + 100 = 111.
  for (const QVariantMap& r : manyRows(3000)) matches += r.value("name").toString().contains("เมนูทดสอบ 12");
  EXPECT_EQ(view->model()->rowCount(), matches);
  EXPECT_EQ(screen->shownTexts(0)[0], "1");
  EXPECT_TRUE(screen->shownTexts(0)[1].contains("เมนูทดสอบ 12"));
  qvtest::processEvents(4);
  // Looking the label up again and comparing pointers tells a label that was kept from a new one
  // showing the same text.
  EXPECT_EQ(screen->findChild<QLabel*>("sum-qty"), qty) << "the summary was not built again";
  EXPECT_EQ(qty->text(), qtyBefore);
  EXPECT_LT(int(screen->findChildren<QWidget*>().size()), widgets + 5);

  // Nothing matches: the empty card in place of the list.
  search->setText("ไม่มีเมนูนี้");
  // The search below has to be cleared before the sort is tested, since an empty list has no first
  // row to read.
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(screen->findChild<QLabel*>("top-list-empty")->isVisible());
  search->clear();
  // The sort by revenue reorders the painted rows.
  screen->findChild<QPushButton*>("top-list-sort-revenue")->click();
  // The click is followed by a wait on the state and then by event rounds, so that the painted
  // rows are read after the new order has reached the view.
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->sortBy == "revenue"; }));
  qvtest::processEvents(4);
  EXPECT_EQ(screen->shownTexts(0)[1], screen->state()->getFilteredAndSortedList()[0].value("name").toString());
  double best = 0;
  // The highest revenue is found without the state's sort, so this also checks the direction: row
  // 283 with 4999 has to come first.
  for (const QVariantMap& r : manyRows(3000)) best = std::max(best, r.value("revenue").toDouble());
  EXPECT_EQ(screen->shownTexts(0)[3], CurrencyHelper::format(QVariant(best)));

  // Rows are drawn from pictures kept per row: a new list with other
  // figures is drawn anew, and drawing the first list again gives the
  // first rows' pixels back.
  const auto drawn = [&] {
    // Pending updates are handled before the grab; otherwise the image could still show the
    // previous rows.
    qvtest::processEvents(4);
    return view->viewport()->grab().toImage();
  };
  const QImage before = drawn();
  QList<QVariantMap> other = manyRows(3000, false);
  // Adding 1 to every revenue leaves the order, names, ranks by revenue and quantities as they
  // were. A row picture reused from the old list would therefore show up as an old amount.
  for (QVariantMap& r : other) r["revenue"] = r.value("revenue").toDouble() + 1;
  // The list is kept as the state holds it, so that exactly the same rows can be put back for the
  // last comparison.
  const QList<QVariantMap> first3000 = screen->state()->rows;
  // The rows are assigned directly to the state, and the sort is then switched to quantity and
  // back. This passes the new rows through the sort and ends in the same order as the first image,
  // which makes the two images comparable.
  screen->state()->rows = other;
  screen->state()->setSortBy("qty");
  screen->state()->setSortBy("revenue");
  EXPECT_NE(drawn(), before) << "new amounts";
  screen->state()->rows = first3000;
  screen->state()->setSortBy("qty");
  screen->state()->setSortBy("revenue");
  EXPECT_EQ(drawn(), before);
}

TEST_F(TopListsOnServer, SummaryNarrowUnder420AndToppingsSheetCloses) {
  struct Case {
    int width;
    bool narrow;
    const char* qtyCaption;
  };
  // One width on each side of the limit, with the quantity caption each form uses. The caption for
  // the number of products belongs to the narrow form alone, so its presence has to equal the
  // narrow flag.
  const Case cases[] = {{900, false, "จำนวนที่ขายได้รวม"}, {400, true, "ขายได้รวม"}};
  for (const Case& c : cases) {
    auto* screen = open<TopProductsListScreen>(manyRows(12), 500, c.width);
    EXPECT_EQ(screen->narrowSummary(), c.narrow) << c.width;
    QStringList captions;
    for (QLabel* l : screen->findChild<QWidget*>("top-list-summary")->findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains(QString::fromUtf8(c.qtyCaption))) << captions.join("|").toStdString();
    EXPECT_EQ(captions.contains("จำนวนรายการสินค้าทั้งหมด"), c.narrow);
    EXPECT_EQ(screen->findChild<QLabel*>("sum-rows")->text(), "12 รายการ");
    // The screen is popped and its transition awaited before the next case resizes the window, so
    // that the cases don't overlap.
    nav->pop();
    qvtest::waitUntil([&] { return !nav->transitionRunning(); });
  }
  // A window widened past the rule: the wide form again.
  auto* screen = open<TopProductsListScreen>(manyRows(12), 500, 400);
  // The screen was built at 400 and is resized while open, which shows that the form follows the
  // current width and is not settled once at construction.
  nav->resize(900, 800);
  qvtest::processEvents(4);
  EXPECT_FALSE(screen->narrowSummary());

  // The toppings' date sheet: its × only closes it.
  auto* toppings = open<TopToppingsListScreen>(manyRows(5));
  // Started without being awaited, because the test itself has to press the × that ends the sheet;
  // waiting for the result here would leave nobody to press it.
  qv::startDetached(toppings->showDateSelectionSheet());
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<QPushButton*>("top-list-sheet-close") != nullptr; }));
  // A guarded pointer, since closing may destroy the sheet. The wait after the click accepts
  // either outcome, a null pointer or a hidden widget.
  QPointer<QWidget> sheet = nav->findChild<QWidget*>("top-list-period-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* modal = qv::ui::ResponsiveModal::of(sheet);
  ASSERT_NE(modal, nullptr);
  ASSERT_TRUE(modal->isOpen());
  nav->findChild<QPushButton*>("top-list-sheet-close")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !sheet || !sheet->isVisible(); }));
  // These three values together show that closing chose nothing: the period is the one handed to
  // open(), no load is running and the load counter is still at 0.
  EXPECT_EQ(toppings->state()->viewMode, "last7days");
  EXPECT_FALSE(toppings->state()->isLoading);
  EXPECT_EQ(toppings->state()->loadNumber, 0u) << "no period was loaded";
}

TEST_F(TopListsOnServer, MissingPicturesComeFromTheLocalCatalogue) {
  // The catalogue is filled before the screen is opened, so the products are already there when
  // the screen looks for pictures.
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  qvtest::await(db->execute(
      QStringLiteral("INSERT INTO products (id, brand_id, name, image_url) VALUES ('p-id', '%1', 'ชื่ออื่น', "
                     "'https://img/by-id.png'), "
                     "('p-name', '%1', 'Latte Hot', 'https://img/by-name.png'), ('p-other', 'another-store', 'Mocha', "
                     "'https://img/other.png')")
          .arg(brand())));
  // One row for each way through the lookup. The first matches by id although its name differs.
  // The second has an unknown product_id and falls back to its name, "  latte hot " against "Latte
  // Hot". The third has a name that exists for another store alone. The fourth already has a
  // picture under "image".
  const QList<QVariantMap> rows{{{"id", "p-id"}, {"name", "ข้าวผัด"}, {"qty", 3}},
                                {{"product_id", "p-none"}, {"name", "  latte hot "}, {"qty", 2}},
                                {{"name", "Mocha"}, {"qty", 1}},
                                {{"name", "มีรูปแล้ว"}, {"image", "keep.png"}, {"qty", 1}}};
  auto* screen = open<TopProductsListScreen>(rows, 100);
  // The lookup finishes some time after the screen is open, so the first row's new key is the sign
  // that its results have been written into the state.
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->rows[0].contains("image_url"); }));
  const QList<QVariantMap>& got = screen->state()->rows;
  EXPECT_EQ(got[0].value("image_url"), "https://img/by-id.png");
  EXPECT_EQ(got[1].value("image_url"), "https://img/by-name.png") << "by the trimmed lower-cased name";
  EXPECT_FALSE(got[2].contains("image_url")) << "another store's picture";
  EXPECT_FALSE(got[3].contains("image_url"));
  // The toppings' list looks nothing up.
  auto* toppings = open<TopToppingsListScreen>(rows);
  // Something that should not happen can't be waited for, so a few event rounds give a lookup the
  // chance to run before the rows are checked.
  qvtest::processEvents(8);
  EXPECT_FALSE(toppings->state()->rows[0].contains("image_url"));
}

// The demo store with its bills and ingredients.
class DemoDashboard : public TopListsOnServer {
 public:
  // Runs once for the suite. The base suite has to come first, because the demo command needs the
  // data directory of its server. The command then fills that store with bills before the first
  // test starts.
  static void SetUpTestSuite() {
    TopListsOnServer::SetUpTestSuite();
    if (HasFatalFailure()) return;
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server->dataDir(), "admin", "demo-bills"});
    // False when the program can't be started or takes more than two minutes; the exit code then
    // tells whether the command itself succeeded.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
};

// Characters that select a presentation or join others: no glyph of their own.
bool drawsNothing(char32_t c) {
  // The variation selectors, the zero-width joiner and the zero-width space are skipped along with
  // white space and control characters. In a heart followed by U+FE0F, for example, the heart is
  // looked up in the fonts and the selector is not.
  return c == 0xFE0F || c == 0xFE0E || c == 0x200D || c == 0x200B || QChar::isSpace(c) ||
         QChar::category(c) == QChar::Other_Control;
}

TEST_F(DemoDashboard, EveryCharacterOfTheCardsIsInTheProgramsFonts) {
  // Registration has to precede the font requests below, or the bundled families can't be found by
  // name.
  ASSERT_TRUE(qv::registerBundledFontsOnce());
  // The program's families: the bundled Kanit and Sarabun, and the colour
  // emoji font the set-up installs.
  QList<QRawFont> fonts;
  for (const char* family : {"Kanit", "Sarabun", "Noto Color Emoji"}) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(f);
    // Qt silently substitutes another family when the requested one is absent. Without comparing
    // the names, the characters would be checked against whatever font the machine happens to
    // offer.
    ASSERT_EQ(raw.familyName(), QString::fromLatin1(family)) << "the font is not installed";
    fonts.append(raw);
  }
  const auto missingIn = [&](const QString& text) {
    QString missing;
    // Goes by whole code points, since an emoji beyond U+FFFF takes two UTF-16 units, neither of
    // which is a character that a font could be asked for. One of the three fonts having the
    // character is enough.
    for (const char32_t c : text.toUcs4()) {
      if (drawsNothing(c)) continue;
      bool found = false;
      for (const QRawFont& f : fonts) found = found || f.supportsCharacter(c);
      if (!found) missing += QString::fromUcs4(&c, 1);
    }
    return missing;
  };
  // Checks the labels and button texts under a root and returns how many it looked at, so that the
  // caller can demand a minimum and an empty screen doesn't pass.
  const auto check = [&](QWidget* root, const char* where) {
    int texts = 0;
    for (QLabel* l : root->findChildren<QLabel*>()) {
      // Visibility is judged relative to the root: parts hidden within it are left out, while a
      // root that is itself not on display doesn't exclude its contents.
      if (!l->isVisibleTo(root) || l->text().isEmpty()) continue;
      ++texts;
      const QString gone = missingIn(l->text());
      EXPECT_TRUE(gone.isEmpty()) << where << ": " << gone.toStdString() << " in \"" << l->text().toStdString() << "\"";
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
      if (!b->isVisibleTo(root) || b->text().isEmpty()) continue;
      ++texts;
      const QString gone = missingIn(b->text());
      EXPECT_TRUE(gone.isEmpty()) << where << ": " << gone.toStdString() << " in \"" << b->text().toStdString() << "\"";
    }
    return texts;
  };

  nav->resize(1280, 860);
  auto* screen = new DashboardScreen;
  nav->replaceAll(screen, "/dashboard");
  // The first load has to end before the period is changed, so that the second wait is about the
  // new period's load.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 30000));
  screen->state()->selectPeriod("last30days");
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 30000));
  qvtest::processEvents(8);
  // The cards of the period, the VAT card's help and the cancellations among them.
  auto* content = screen->findChild<QWidget*>("dashboard-content");
  ASSERT_NE(content, nullptr);
  // The VAT and cancellation cards must be present, otherwise the character check would pass
  // without having seen their texts.
  ASSERT_NE(screen->findChild<QWidget*>("vat-link"), nullptr);
  ASSERT_NE(screen->findChild<QWidget*>("cancel-total"), nullptr);
  EXPECT_GT(check(content, "dashboard"), 50);
  // The VAT explanation dialog its help opens.
  auto* help = screen->findChild<QPushButton*>("card-badge-action");
  ASSERT_NE(help, nullptr);
  help->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<QWidget*>("vat-dialog") != nullptr; }));
  qvtest::processEvents(4);
  EXPECT_GT(check(nav->findChild<QWidget*>("vat-dialog"), "VAT dialog"), 10);
}

qvtest::LocalServer::Reply ingredientsOfPeriod(const qvtest::LocalServer& s, const QString& token, const QDate& from,
                                               const QDate& to) {
  // Asks for a custom period with ISO dates, so the caller decides the range and doesn't depend on
  // a named period.
  QUrlQuery q;
  q.addQueryItem("type", "ingredients");
  q.addQueryItem("view_mode", "custom");
  q.addQueryItem("start_date", from.toString("yyyy-MM-dd"));
  q.addQueryItem("end_date", to.toString("yyyy-MM-dd"));
  return s.get("/api/inventory/dashboard?" + q.toString(QUrl::FullyEncoded), token, qvtest::LocalServer::demoBrandId());
}

TEST_F(DemoDashboard, IngredientValuesFromReceiptCostsAndQuantitiesPerUnit) {
  const QString store = brand();
  // The unit is the symbol, or the name where the symbol is empty or null. Ordering by name fixes
  // which two ingredients the receipt below uses.
  const auto ingredients = server->rows(
      "SELECT i.id, COALESCE(NULLIF(mu.symbol, ''), mu.name) AS unit FROM ingredients i JOIN measurement_units mu ON "
      "mu.id = i.base_unit_id WHERE i.brand_id = ? AND i.deleted_at IS NULL ORDER BY i.name",
      {store});
  ASSERT_GE(ingredients.size(), 2);
  // A receipt: two purchase units of 1,000 base units at ฿300 each, and a
  // line with no price.
  const QString priced = ingredients[0].value("id").toString(), unpriced = ingredients[1].value("id").toString();
  // Posted through the server, so that the conversion is its own work: 2 purchase units of 1,000
  // add 2,000 base units, and ฿300 per purchase unit becomes 300 / 1000 = 0.3 per base unit.
  const auto receipt = server->post("/api/ingredients",
                                    QJsonObject{{"action", "receive_batch"},
                                                {"brand_id", store},
                                                {"items", QJsonArray{QJsonObject{{"ingredient_id", priced},
                                                                                 {"unit_id", QJsonValue()},
                                                                                 {"purchase_quantity", 2},
                                                                                 {"conversion_to_base", 1000},
                                                                                 {"unit_cost", 300}},
                                                                     QJsonObject{{"ingredient_id", unpriced},
                                                                                 {"unit_id", QJsonValue()},
                                                                                 {"purchase_quantity", 5},
                                                                                 {"conversion_to_base", 1},
                                                                                 {"unit_cost", QJsonValue()}}}}},
                                    token, store);
  ASSERT_EQ(receipt.status, 200) << receipt.body.toStdString();
  // The cost on an ingredient's newest receipt. The demo data has receipts too, and rowid decides
  // between movements that carry the same time.
  const auto latest = [&](const QString& id) {
    return server
        ->rows(
            "SELECT unit_cost FROM ingredient_movements WHERE ingredient_id = ? AND movement_type = "
            "'RECEIVE' ORDER BY created_at DESC, rowid DESC LIMIT 1",
            {id})
        .value(0)
        .value("unit_cost");
  };
  EXPECT_DOUBLE_EQ(latest(priced).toDouble(), 0.3) << "kept per base unit";
  // A line without a price keeps a null cost and not 0, since a zero would count as a price and
  // pull the average down.
  EXPECT_TRUE(latest(unpriced).isNull());

  // Every movement of the store lies in these days (to tomorrow, whatever
  // the store's day is by now).
  const QDate today = QDate::currentDate();
  const auto r = ingredientsOfPeriod(*server, token, today.addDays(-89), today.addDays(1));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QJsonObject summary = r.json.value("summary").toObject();

  // Independent sums: each ingredient's cost is its priced receipts' average.
  QHash<QString, double> cost;
  // A weighted average: 2,000 units at 0.3 and 1,000 at 0.6 would give (600 + 600) / 3000 = 0.4.
  // Unpriced receipts enter neither sum, and taking positive quantities alone keeps the divisor
  // above zero.
  for (const QVariantMap& m : server->rows(
           "SELECT ingredient_id AS id, SUM(quantity_delta * unit_cost) AS paid, SUM(quantity_delta) AS q FROM "
           "ingredient_movements WHERE brand_id = ? AND movement_type = 'RECEIVE' AND quantity_delta > 0 AND unit_cost "
           "IS NOT NULL GROUP BY 1",
           {store}))
    cost.insert(m.value("id").toString(), m.value("paid").toDouble() / m.value("q").toDouble());
  EXPECT_GT(cost.value(priced), 0);
  double value = 0;
  // Stock below zero counts as zero, so that it doesn't reduce the total. An ingredient with no
  // priced receipt isn't in the cost table, where the lookup gives 0, and adds nothing.
  for (const QVariantMap& i :
       server->rows("SELECT id, quantity_on_hand FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL", {store}))
    value += std::max(i.value("quantity_on_hand").toDouble(), 0.0) * cost.value(i.value("id").toString());
  EXPECT_GT(value, 0);
  EXPECT_NEAR(summary.value("total_ingredient_value").toDouble(), value, 0.05);

  double wasteCost = 0;
  QMap<QString, double> received, wasted;
  QHash<QString, QString> unitOf;
  for (const QVariantMap& i : ingredients) unitOf.insert(i.value("id").toString(), i.value("unit").toString());
  // The join leaves out movements of deleted ingredients, to match the list from which unitOf was
  // filled.
  for (const QVariantMap& m : server->rows(
           "SELECT m.ingredient_id AS id, m.movement_type AS t, m.quantity_delta AS d FROM ingredient_movements m JOIN "
           "ingredients i ON i.id = m.ingredient_id AND i.deleted_at IS NULL WHERE m.brand_id = ?",
           {store})) {
    const QString id = m.value("id").toString(), type = m.value("t").toString();
    const double d = m.value("d").toDouble();
    if (type == "WASTE") {
      // Waste is stored as a negative change, so the sign is turned: a change of -5 at a cost of
      // 0.3 adds 1.5 to the cost and 5 to the unit's quantity.
      wasteCost += -d * cost.value(id);
      wasted[unitOf.value(id)] += -d;
    }
    // Unpriced receipts count here, unlike in the average cost. Ingredients that share a unit are
    // added together under it.
    if (type == "RECEIVE" && d > 0) received[unitOf.value(id)] += d;
  }
  EXPECT_GT(wasteCost, 0);
  EXPECT_NEAR(summary.value("total_waste_cost").toDouble(), wasteCost, 0.05);
  const auto perUnit = [&](const char* key) {
    // A QMap keeps its keys sorted, so the comparison of units below doesn't depend on the order
    // of the server's array.
    QMap<QString, double> out;
    for (const QJsonValue& v : summary.value(QLatin1String(key)).toArray())
      out.insert(v.toObject().value("base_unit").toString(), v.toObject().value("quantity").toDouble());
    return out;
  };
  EXPECT_GE(received.size(), 2) << "the demo receives in more than one unit";
  for (const auto& [unitMap, key] : {std::pair{received, "received_by_unit"}, std::pair{wasted, "waste_by_unit"}}) {
    const QMap<QString, double> got = perUnit(key);
    // The units are compared as well as the quantities, which catches a unit the server reports in
    // excess; the loop below goes through the expected ones alone.
    EXPECT_EQ(got.keys(), unitMap.keys()) << key;
    for (auto it = unitMap.cbegin(); it != unitMap.cend(); ++it) EXPECT_NEAR(got.value(it.key()), *it, 0.01) << key;
  }
  // The rows carry their values too.
  for (const QJsonValue& v : r.json.value("waste_breakdown").toArray()) {
    const QJsonObject o = v.toObject();
    EXPECT_NEAR(o.value("cost_value").toDouble(),
                o.value("quantity").toDouble() * cost.value(o.value("ingredient_id").toString()), 0.05);
  }
}

DashboardScreen* openDashboard(qv::Navigator* nav, int width) {
  nav->resize(width, 860);
  auto* screen = new DashboardScreen;
  nav->replaceAll(screen, "/dashboard");
  // An EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
  // function that returns the screen.
  EXPECT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 30000));
  qvtest::processEvents(8);
  return screen;
}

void send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  // The event goes straight to the given widget, whatever lies under the point. As Qt does for
  // real moves, a move names no button of its own and reports the pressed ones in held, which
  // describes the buttons after the event: none for a release.
  QMouseEvent e(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QCoreApplication::sendEvent(to, &e);
}

TEST_F(DemoDashboard, RankedRowsOpenTheirListsAndTheHourlyStripDrags) {
  DashboardScreen* screen = openDashboard(nav, 1280);
  struct Case {
    const char* row;
    std::function<bool()> opened;
  };
  const Case cases[] = {{"product-row", [&] { return nav->findChild<TopProductsListScreen*>() != nullptr; }},
                        {"topping-row", [&] { return nav->findChild<TopToppingsListScreen*>() != nullptr; }}};
  for (const Case& c : cases) {
    QWidget* row = screen->findChild<QWidget*>(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    ASSERT_TRUE(qvtest::waitUntil(c.opened)) << c.row;
    nav->pop();
    // The same dashboard has to be back on top with no transition running before the next row is
    // clicked, as the rows are looked up in it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentScreen() == screen && !nav->transitionRunning(); }));
    qvtest::processEvents(4);
  }

  // Narrow, the hourly strip is wider than its card: a mouse drag moves it.
  screen = openDashboard(nav, 500);
  auto* strip = screen->findChild<QScrollArea*>("hourly-strip");
  ASSERT_NE(strip, nullptr);
  QScrollBar* bar = strip->horizontalScrollBar();
  // The drag below covers 120 pixels, so the bar needs at least that range; with less, it would
  // stop at its end and the distance couldn't be measured.
  ASSERT_GE(bar->maximum(), 120);
  ASSERT_EQ(bar->value(), 0);
  QWidget* viewport = strip->viewport();
  // From x = 300 to 180 the pointer goes 120 to the left, and the content follows it, which raises
  // the scroll value from 0 to 120. A drag that outlived the release would add up to 80 more with
  // the last move to 100.
  send(viewport, QEvent::MouseButtonPress, {300, 100}, Qt::LeftButton);
  send(viewport, QEvent::MouseMove, {240, 100}, Qt::LeftButton);
  send(viewport, QEvent::MouseMove, {180, 100}, Qt::LeftButton);
  EXPECT_EQ(bar->value(), 120);
  send(viewport, QEvent::MouseButtonRelease, {180, 100}, Qt::NoButton);
  send(viewport, QEvent::MouseMove, {100, 100}, Qt::NoButton);
  EXPECT_EQ(bar->value(), 120) << "a move without the button held moves nothing";
}

TEST_F(DemoDashboard, TheMetricStripMovesBetweenPagesWithoutJumping) {
  DashboardScreen* screen = openDashboard(nav, 500);
  // The clock is replaced after the dashboard has loaded, and from then on the pump advances the
  // animations in 16 ms steps. Locals are destroyed in reverse order, so the scope ends before the
  // clock it refers to.
  qvtest::FakeTimeSource clock(qv::nowUtc().toMSecsSinceEpoch());
  qvtest::FakeTimeScope scope(clock);
  qvtest::ClockPump pump{clock, {.stepMs = 16, .rounds = 1}};
  // Changing the page replaces the strip. A guarded pointer becomes null when the old one is
  // destroyed, so a new strip that happens to get the same address still counts as different.
  QPointer<MetricStrip> first = screen->findChild<MetricStrip*>("metric-strip");
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->controllerPosition(), 0);
  // The current page has full size; its neighbours are drawn at 0.94 of it with an opacity of
  // 0.85.
  EXPECT_DOUBLE_EQ(first->scaleOf(0), 1);
  EXPECT_NEAR(first->scaleOf(1), 0.94, 1e-9);
  EXPECT_NEAR(first->opacityOf(1), 0.85, 1e-9);

  // The chevron: the new strip starts where the last one showed its pages
  // and eases over to the next page.
  screen->findChild<QPushButton*>("metric-next")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] {
    auto* s = screen->findChild<MetricStrip*>("metric-strip");
    return s && s != first && s->isVisible();
  }));
  MetricStrip* strip = screen->findChild<MetricStrip*>("metric-strip");
  EXPECT_NEAR(strip->controllerPosition(), 0, 0.02) << "no jump to the next page";
  EXPECT_TRUE(strip->moving());
  // The labels cross over: the old one still shows, the new one comes in.
  auto* leaving = screen->findChild<QLabel*>("metric-page-label-leaving");
  ASSERT_NE(leaving, nullptr);
  EXPECT_EQ(leaving->text(), DashboardScreen::metricPageLabel(0));
  EXPECT_TRUE(leaving->isVisible());
  auto* coming = screen->findChild<QLabel*>("metric-page-label");
  // The position before time advances, kept to show that the label moves up; its graphics effect
  // is present for as long as it is fading in.
  const int startY = coming->y();
  ASSERT_NE(coming->graphicsEffect(), nullptr);
  // The bounds are wide on purpose: after 100 ms the strip must be under way but not there yet,
  // whatever the exact easing. The further 400 ms bring it to rest.
  pump.advance(100);
  const double halfway = strip->controllerPosition();
  EXPECT_GT(halfway, 0.1);
  EXPECT_LT(halfway, 0.99);
  EXPECT_GT(strip->scaleOf(1), 0.94);
  EXPECT_LT(strip->scaleOf(1), 1);
  EXPECT_LT(coming->y(), startY) << "the new label rises into place";
  pump.advance(400);
  EXPECT_FALSE(leaving->isVisible());
  EXPECT_EQ(coming->graphicsEffect(), nullptr) << "fully shown";
  EXPECT_FALSE(strip->moving());
  EXPECT_NEAR(strip->controllerPosition(), 1, 1e-9);
  EXPECT_DOUBLE_EQ(strip->scaleOf(1), 1);
  EXPECT_NEAR(strip->scaleOf(0), 0.94, 1e-9);
  EXPECT_NEAR(strip->opacityOf(2), 0.85, 1e-9);
  EXPECT_EQ(screen->findChild<QLabel*>("metric-page-label")->text(), DashboardScreen::metricPageLabel(1));
  // The current page's dot is the wide one, 28 against 8, so the indicator has to change along
  // with the strip.
  EXPECT_EQ(screen->findChild<QPushButton*>("metric-dot-1")->width(), 28);
  EXPECT_EQ(screen->findChild<QPushButton*>("metric-dot-0")->width(), 8);

  // A mouse swipe to the left: the page follows the pointer and the next
  // strip goes on from where it was let go.
  QPointer<MetricStrip> swiped = strip;
  send(strip, QEvent::MouseButtonPress, {400, 100}, Qt::LeftButton);
  send(strip, QEvent::MouseMove, {300, 100}, Qt::LeftButton);
  send(strip, QEvent::MouseMove, {200, 100}, Qt::LeftButton);
  const double dragged = strip->controllerPosition();
  // A page takes 0.9 of the strip's width, so 200 pixels to the left add 200 / (0.9 * width) to
  // page 1. On a strip 400 wide that would be 1 + 200 / 360, about 1.56.
  EXPECT_NEAR(dragged, 1 + 200.0 / (strip->width() * 0.9), 0.02);
  send(strip, QEvent::MouseButtonRelease, {200, 100}, Qt::NoButton);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    auto* s = screen->findChild<MetricStrip*>("metric-strip");
    return s && s != swiped && s->isVisible();
  }));
  // The release brought yet another strip, so the pointer is taken anew. It has to begin where the
  // drag ended and then settle on page 2, neither falling back to 1 nor starting from a whole
  // page.
  strip = screen->findChild<MetricStrip*>("metric-strip");
  EXPECT_NEAR(strip->controllerPosition(), dragged, 0.02);
  pump.advance(500);
  EXPECT_NEAR(strip->controllerPosition(), 2, 1e-9);
  EXPECT_EQ(screen->metricPage(), 2);
  EXPECT_EQ(screen->findChild<QLabel*>("metric-page-label")->text(), DashboardScreen::metricPageLabel(2));
}

}  // namespace
