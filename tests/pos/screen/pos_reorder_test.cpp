// The live-move rules of a product drag on the screen state, and what a drag
// keeps: nothing for a drag that moved nothing, once for a drop reported
// twice, everything back for a cancel. Requests go to a closed port here;
// what they carry is checked against the local server elsewhere.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "pos_fixture.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"

namespace {

QVariantMap product(const QString& id, const QString& type = "food") {
  return {{"id", id}, {"name", id}, {"item_type", type}, {"price", 10.0}};
}

QStringList ids(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("id").toString();
  return out;
}

class PosReorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { postest::pointAwayFromAnyServer(); }
  void SetUp() override {
    f = std::make_unique<postest::PosFixture>();
    f->open(QStringLiteral("brand-1"));
    s = f->state.get();
    bool started = false;
    QObject::connect(s, &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(
        qvtest::ClockPump(f->clock, {.stepMs = 10, .ioSliceMs = 5}).advanceUntil([&] { return started; }, 4'000));
    // The periodic refresh would bring back the (empty) stored catalogue.
    if (s->refreshTimer) s->refreshTimer->stop();
    s->setState([&] {
      s->catalogue.productList = {product("A"), product("B"), product("C"), product("D", "retail")};
      s->catalogue.productOrder.clear();
    });
    pump();
  }
  void TearDown() override { f.reset(); }
  void pump(int rounds = 20) { f->pump.flush(rounds); }
  QStringList order() const { return ids(s->catalogue.productList); }
  std::optional<QStringList> kept() {
    return qv::PreferenceStore::instance().getStringList(QStringLiteral("cached_pos_product_order_brand-1"));
  }

  std::unique_ptr<postest::PosFixture> f;
  qv::PosScreenState* s = nullptr;
};

TEST_F(PosReorder, LiveMovesKeepTheGapAndTheLastTarget) {
  s->startPosDrag("A");
  EXPECT_EQ(s->catalogue.draggingProductId, QString("A"));
  struct Step {
    qint64 waitMs;
    const char* dragged;
    const char* target;
    bool moves;
    QStringList after;
  };
  const QList<Step> steps{
      {.waitMs = 0,
       .dragged = "A",
       .target = "C",
       .moves = true,
       .after = {"B", "C", "A", "D"}},  // first move at once: the gap starts at the epoch
      {.waitMs = 69, .dragged = "A", .target = "B", .moves = false, .after = {"B", "C", "A", "D"}},  // within 70 ms
      {.waitMs = 1, .dragged = "A", .target = "B", .moves = true, .after = {"A", "B", "C", "D"}},    // at 70 ms
      {.waitMs = 100,
       .dragged = "A",
       .target = "B",
       .moves = false,
       .after = {"A", "B", "C", "D"}},  // the same target again in a row
      {.waitMs = 100, .dragged = "A", .target = "A", .moves = false, .after = {"A", "B", "C", "D"}},  // onto itself
      {.waitMs = 100, .dragged = "", .target = "B", .moves = false, .after = {"A", "B", "C", "D"}},   // no dragged id
      {.waitMs = 100,
       .dragged = "A",
       .target = "topping:x",
       .moves = false,
       .after = {"A", "B", "C", "D"}},  // a topping tile is not in the list
      {.waitMs = 100,
       .dragged = "A",
       .target = "D",
       .moves = true,
       .after = {"B", "C", "D", "A"}},  // a retail tile takes a food one's place
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.dragged) + "->" + st.target);
    f->clock.advance(st.waitMs);
    EXPECT_EQ(s->liveReorderPosProduct(st.dragged, st.target), st.moves);
    EXPECT_EQ(order(), st.after);
  }
  // Every product is renumbered by its place, and the order follows the list.
  for (int i = 0; i < s->catalogue.productList.size(); ++i)
    EXPECT_EQ(s->catalogue.productList[i].value("sort_order").toInt(), i);
  EXPECT_EQ(s->catalogue.productOrder, order());
  EXPECT_TRUE(s->catalogue.reorderChanged);
}

TEST_F(PosReorder, ADragIsKeptOnceAndOnlyWhenSomethingMoved) {
  // Lifted and dropped without a move: nothing kept.
  s->startPosDrag("B");
  qvtest::await(s->finalizePosDragReorder());
  EXPECT_FALSE(kept().has_value());
  EXPECT_FALSE(s->catalogue.draggingProductId.has_value());
  // Away and back to where it started: a move happened, so it is kept.
  f->clock.advance(1000);
  s->startPosDrag("B");
  ASSERT_TRUE(s->liveReorderPosProduct("B", "C"));
  f->clock.advance(70);
  ASSERT_TRUE(s->liveReorderPosProduct("B", "D"));
  f->clock.advance(70);
  ASSERT_TRUE(s->liveReorderPosProduct("B", "C"));
  EXPECT_EQ(order(), (QStringList{"A", "B", "C", "D"}));
  qvtest::await(s->finalizePosDragReorder());
  EXPECT_EQ(kept(), (QStringList{"A", "B", "C", "D"}));
  // The second report of the same drop only clears the dragged id.
  qv::PreferenceStore::instance().remove(QStringLiteral("cached_pos_product_order_brand-1"));
  qvtest::await(s->finalizePosDragReorder());
  EXPECT_FALSE(kept().has_value());
  // Sent to a closed port: both kinds are kept for later, menu and retail.
  const QVariantMap pending =
      qv::PreferenceStore::instance().value(QStringLiteral("pending_pos_reorders_brand-1")).toMap();
  EXPECT_EQ(pending.keys(), (QStringList{"/master-products", "/products"}));
  const QVariantList menu = pending.value("/products").toMap().value("items").toList();
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[1].toMap(), (QVariantMap{{"id", "B"}, {"sort_order", 1}}));
  EXPECT_EQ(pending.value("/products").toMap().value("brand_id").toString(), "brand-1");
  EXPECT_EQ(pending.value("/master-products").toMap().value("items").toList().size(), 1);
}

TEST_F(PosReorder, ACancelledDragPutsTheOrderBackAndKeepsNothing) {
  s->setState([&] { s->catalogue.productOrder = {"A", "B", "C", "D"}; });
  s->startPosDrag("A");
  ASSERT_TRUE(s->liveReorderPosProduct("A", "D"));
  ASSERT_EQ(order(), (QStringList{"B", "C", "D", "A"}));
  s->cancelPosDrag();
  pump();
  EXPECT_EQ(order(), (QStringList{"A", "B", "C", "D"}));
  EXPECT_EQ(s->catalogue.productOrder, (QStringList{"A", "B", "C", "D"}));
  EXPECT_FALSE(s->catalogue.productList[0].contains("sort_order"));
  EXPECT_FALSE(s->catalogue.draggingProductId.has_value());
  // The drag's end that follows the cancel has nothing to keep.
  qvtest::await(s->finalizePosDragReorder());
  EXPECT_FALSE(kept().has_value());
  EXPECT_FALSE(qv::PreferenceStore::instance().contains(QStringLiteral("pending_pos_reorders_brand-1")));
}

TEST_F(PosReorder, ANewerOrderReplacesTheOneKeptForLater) {
  s->startPosDrag("A");
  ASSERT_TRUE(s->liveReorderPosProduct("A", "B"));
  qvtest::await(s->finalizePosDragReorder());
  f->clock.advance(1000);
  s->startPosDrag("C");
  ASSERT_TRUE(s->liveReorderPosProduct("C", "B"));
  qvtest::await(s->finalizePosDragReorder());
  const QVariantList items = qv::PreferenceStore::instance()
                                 .value(QStringLiteral("pending_pos_reorders_brand-1"))
                                 .toMap()
                                 .value("/products")
                                 .toMap()
                                 .value("items")
                                 .toList();
  QStringList sent;
  for (const QVariant& i : items) sent << i.toMap().value("id").toString();
  EXPECT_EQ(sent, (QStringList{"C", "B", "A"}));
}

}  // namespace
