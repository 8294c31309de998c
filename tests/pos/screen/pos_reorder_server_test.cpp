// The cashier's own order of the sales screen against the local server: a
// product dragged with the mouse over another tile moves there on screen, in
// the local tables and on the server; Escape puts everything back; offline
// the order is kept on this device and sent once the network is back.
#define QTEST_QPA_MOUSE_HANDLING
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/product_grid.h"
#include "pos_fixture.h"
#include "session/preference_store.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"
#include "pos/widgets/category_list.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"

using qvtest::LocalServer;

// Id lists print as text when a check fails.
void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(", ").toStdString(); }

namespace {

// Runs product drags through mouse events on the open sales screen and compares the order in four
// places: the tiles, the preference store, the local tables and the server. SetUp signs in, opens
// the screen and waits for the catalogue; liftAndMove then lifts a tile and carries it over
// another, and each drag test ends the drag itself with a release or Escape. The chip test skips
// the mouse and awaits the state's save directly. Time passes on the fixture's clock, so waits go
// through advance or advanceUntil.
class PosReorderOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // The screen's fixture empties the stores and the database: it comes
    // before the sign-in.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it has to be asked
    // for here before the screen is opened.
    if (HasFatalFailure()) return;
    screen = f->open(brand());
    bool started = false;
    QObject::connect(screen->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
    // A finished startup is not enough: the tests read before[0] to before[3], so four tiles must
    // be there.
    ASSERT_TRUE(advanceUntil([&] { return shownIds().size() >= 4; }));
  }
  void TearDown() override {
    // The offline test stops the server and may fail before it starts it again; the base teardown
    // must find it running.
    if (!server->isRunning()) server->start();
    OwnerOnServerTest::TearDown();
    f.reset();
  }

  void advance(qint64 ms) { f->advance(ms); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }

  qv::ui::ProductGrid* grid() const { return screen->view()->productGrid(); }
  // Walks the grid by index until no card is left, so the list has the grid's order. A tile hidden
  // during its drag still counts.
  QStringList shownIds() const {
    QStringList out;
    for (int i = 0;; ++i) {
      qv::ui::ProductCard* c = grid()->cardAt(i);
      if (!c) break;
      out << c->product().value("id").toString();
    }
    return out;
  }
  qv::ui::ProductCard* card(const QString& id) const {
    for (qv::ui::ProductCard* c : grid()->builtCards())
      if (c->product().value("id").toString() == id) return c;
    return nullptr;
  }
  // The store's products by sort_order on the server and in this device's tables.
  QStringList serverOrder() const {
    QStringList ids;
    for (const QVariantMap& r :
         server->rows("SELECT id FROM products WHERE brand_id = ? ORDER BY sort_order, id", {brand()}))
      ids << r.value("id").toString();
    return ids;
  }
  // Rows with an equal sort_order fall back to rowid here and to id in serverOrder, so the two
  // lists are sure to agree only when the numbers differ, as after a renumbering of the whole
  // list.
  QStringList localOrder() const {
    auto database = qvtest::await(qv::DatabaseHelper::instance().database());
    QStringList ids;
    for (const QVariantMap& r : qvtest::await(database->query(
             QStringLiteral("SELECT id FROM products WHERE brand_id = ? ORDER BY sort_order, rowid"), {brand()})))
      ids << r.value("id").toString();
    return ids;
  }
  // A missing key reads as an empty list, so the Escape test can compare before and after even
  // when no order was ever stored.
  QStringList keptOrder() const {
    return qv::PreferenceStore::instance()
        .getStringList(QStringLiteral("cached_pos_product_order_") + brand())
        .value_or(QStringList());
  }
  // Presses a card, holds it until it lifts and moves the pointer over another.
  void liftAndMove(const QString& from, const QString& over) {
    qv::ui::ProductCard* a = card(from);
    qv::ui::ProductCard* c = card(over);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    QTest::mousePress(a, Qt::LeftButton, {}, a->rect().center());
    // The lift depends on time, so the clock goes 50 ms past the long-press limit before the
    // pointer moves.
    advance(qv::ui::ProductGrid::kLongPressMs + 50);
    ASSERT_TRUE(grid()->dragController()->isDragging());
    ASSERT_EQ(screen->state()->catalogue.draggingProductId, from);
    QTest::mouseMove(c, c->rect().center());
    advance(100);
  }
  // The item ends at index to, counted after it was taken out: moving 1 to 3 in a, b, c, d gives
  // a, c, d, b.
  static QStringList moved(const QStringList& ids, int from, int to) {
    QStringList out = ids;
    out.move(from, to);
    return out;
  }

  std::unique_ptr<postest::PosFixture> f;
  qv::PosScreen* screen = nullptr;
};

TEST_F(PosReorderOnServer, DraggingAOverCGivesBCADOnScreenLocallyAndOnTheServer) {
  const QStringList before = shownIds();
  const QString a = before[0], b = before[1], c = before[2], d = before[3];
  ASSERT_EQ(serverOrder().mid(0, 4), before.mid(0, 4));
  // A leaves index 0 and takes C's index 2, so a, b, c, d reads b, c, a, d before the button is
  // released.
  liftAndMove(a, c);
  // The tiles moved live; the dragged one's place is an empty gap.
  EXPECT_EQ(shownIds().mid(0, 4), (QStringList{b, c, a, d}));
  EXPECT_FALSE(card(a)->isVisible());
  qvtest::grab(&f->window, "pos_product_drag_live");
  QTest::mouseRelease(card(c), Qt::LeftButton, {}, card(c)->rect().center());
  // Only the server's order is waited for. The kept and local orders are checked straight after,
  // so they must be written by the time the server has the new one.
  ASSERT_TRUE(advanceUntil([&] { return serverOrder().mid(0, 4) == QStringList{b, c, a, d}; }));
  EXPECT_FALSE(screen->state()->catalogue.draggingProductId.has_value());
  EXPECT_TRUE(card(a)->isVisible());
  EXPECT_EQ(shownIds().mid(0, 4), (QStringList{b, c, a, d}));
  EXPECT_EQ(keptOrder().mid(0, 4), (QStringList{b, c, a, d}));
  EXPECT_EQ(localOrder().mid(0, 4), (QStringList{b, c, a, d}));
  // The whole list was renumbered and sent, not only the moved tiles.
  EXPECT_EQ(serverOrder(), localOrder());
  // A refresh from the server keeps the order.
  qvtest::await(screen->state()->fetchPosData(true));
  advance(100);
  EXPECT_EQ(shownIds().mid(0, 4), (QStringList{b, c, a, d}));
}

TEST_F(PosReorderOnServer, EscapeDuringADragChangesNothingAnywhere) {
  const QStringList before = shownIds();
  const QStringList server0 = serverOrder(), local0 = localOrder(), kept0 = keptOrder();
  liftAndMove(before[0], before[2]);
  // Escape needs something to undo, so the live move is proven first.
  ASSERT_EQ(shownIds().mid(0, 3), (QStringList{before[1], before[2], before[0]}));
  ASSERT_NE(QWidget::keyboardGrabber(), nullptr);
  // The drag holds the keyboard, so the key goes to whichever widget has grabbed it.
  QTest::keyClick(QWidget::keyboardGrabber(), Qt::Key_Escape);
  advance(300);
  EXPECT_FALSE(grid()->dragController()->isDragging());
  // The button is still down after Escape; letting it go must not count as a drop.
  QTest::mouseRelease(card(before[2]), Qt::LeftButton, {}, card(before[2])->rect().center());
  // A full second gives a late write or request the chance to show up in the checks below.
  advance(1000);
  EXPECT_EQ(shownIds(), before);
  EXPECT_FALSE(screen->state()->catalogue.draggingProductId.has_value());
  EXPECT_EQ(serverOrder(), server0);
  EXPECT_EQ(localOrder(), local0);
  EXPECT_EQ(keptOrder(), kept0);
}

TEST_F(PosReorderOnServer, OfflineTheOrderIsKeptLocallyAndSentOnceTheNetworkIsBack) {
  const QStringList before = shownIds();
  const QStringList server0 = serverOrder();
  const QString pendingKey = QStringLiteral("pending_pos_reorders_") + brand();
  server->stop();
  screen->state()->onConnectivityChanged({QStringLiteral("none")});
  liftAndMove(before[1], before[3]);
  QTest::mouseRelease(card(before[3]), Qt::LeftButton, {}, card(before[3])->rect().center());
  const QStringList expected = moved(before, 1, 3);
  // The pending entry appears once the drop could not be sent, so it marks the moment when the
  // other orders can be read.
  ASSERT_TRUE(advanceUntil([&] { return qv::PreferenceStore::instance().contains(pendingKey); }));
  EXPECT_EQ(shownIds(), expected);
  EXPECT_EQ(keptOrder().mid(0, expected.size()), expected);
  EXPECT_EQ(localOrder().mid(0, expected.size()), expected);
  // The rows are read while the server is stopped, so this check does not need it running.
  EXPECT_EQ(serverOrder(), server0);  // nothing reached it

  // Back online: the kept order goes out, then the refresh reads it back.
  ASSERT_TRUE(server->start());
  // The server must be up before the state hears of the network, because that news is what sends
  // the kept order.
  screen->state()->onConnectivityChanged({QStringLiteral("wifi")});
  ASSERT_TRUE(advanceUntil([&] { return serverOrder().mid(0, expected.size()) == expected; }));
  // The entry is waited for apart from the rows, since it may go a little after the server has
  // changed them.
  ASSERT_TRUE(advanceUntil([&] { return !qv::PreferenceStore::instance().contains(pendingKey); }));
  advance(500);
  EXPECT_EQ(shownIds(), expected);
  EXPECT_EQ(localOrder().mid(0, expected.size()), expected);
}

TEST_F(PosReorderOnServer, ACategoryChipOrderIsKeptAndSentWithoutThePseudoChips) {
  qv::PosScreenState* s = screen->state();
  QList<QVariantMap> chips =
      qv::PosScreenView::categoryChips(s->catalogue.categoryList, s->catalogue.masterCategoryList, {}, true);
  ASSERT_GE(chips.size(), 4);
  ASSERT_EQ(chips.first().value("id").toString(), "ALL");
  ASSERT_EQ(chips.last().value("id").toString(), "topping_cat");
  // Index 0 is ALL, so index 1 is the first chip with a category behind it.
  chips.move(1, 3);
  QStringList ids;
  for (const QVariantMap& c : chips) ids << c.value("id").toString();
  // The rows are read right after this wait, so the save must not end before the server and the
  // local table have the order.
  qvtest::await(s->savePosCategoriesOrder(chips));
  EXPECT_EQ(s->catalogue.categoryOrder, ids);
  EXPECT_EQ(
      qv::PreferenceStore::instance().getStringList("cached_pos_category_order_" + brand()).value_or(QStringList()),
      ids);
  // Cuts off the first and last ids, ALL and topping_cat: six ids leave mid(1, 4). The exact
  // comparisons below would fail if either were stored as a category.
  QStringList real = ids.mid(1, ids.size() - 2);
  QStringList onServer;
  for (const QVariantMap& r :
       server->rows("SELECT id FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()}))
    onServer << r.value("id").toString();
  EXPECT_EQ(onServer, real);
  auto database = qvtest::await(qv::DatabaseHelper::instance().database());
  QStringList local;
  for (const QVariantMap& r : qvtest::await(database->query(
           QStringLiteral("SELECT id FROM categories WHERE brand_id = ? ORDER BY sort_order"), {brand()})))
    local << r.value("id").toString();
  EXPECT_EQ(local, real);
  advance(200);
  QStringList shownChips = grid()->categoryList()->shownIds();
  // The last id, the topping chip, is left out of the comparison.
  EXPECT_EQ(shownChips.mid(0, ids.size() - 1), ids.mid(0, ids.size() - 1));
}

}  // namespace
