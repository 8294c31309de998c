// The order a live drag on the food menu keeps between its steps: where a
// step puts the dragged product, which products it renumbers, when it sorts
// afresh, and when the order may stand as the catalogue order.
#include <gtest/gtest.h>

#include <QList>
#include <QVariantMap>
#include <vector>

#include "menu/menu_catalogue_order.h"
#include "menu/menu_live_order.h"

using qv::menu::MenuLiveOrder;

namespace {

QVariantMap product(const char* id, int sortOrder) { return {{"id", id}, {"sort_order", sortOrder}}; }

QList<int> sortOrders(const QList<QVariantMap>& products) {
  QList<int> out;
  for (const QVariantMap& p : products) out << p.value("sort_order").toInt();
  return out;
}

TEST(MenuLiveOrder, EachStepMovesTheDraggedProductOntoTheTargetsPlace) {
  struct Step {
    const char *dragged, *target;
    bool moved;
  };
  const struct {
    const char* what;
    QList<QVariantMap> products;
    std::vector<Step> steps;
    // Each product's sort_order afterwards, in the list's own order.
    QList<int> after;
    bool exact;
    // The catalogue order as positions in the list (exact orders only).
    std::vector<int> positions;
  } cases[] = {
      {"down, then another up",
       {product("a", 0), product("b", 1), product("c", 2), product("d", 3)},
       {{"a", "c", true}, {"d", "b", true}},
       {3, 1, 2, 0},
       true,
       {3, 1, 2, 0}},
      {"a list not held in its order",
       {product("c", 2), product("a", 0), product("b", 1)},
       {{"a", "c", true}},
       {1, 2, 0},
       true,
       {2, 0, 1}},
      {"an unknown product or one place changes nothing",
       {product("a", 0), product("b", 1)},
       {{"a", "x", false}, {"x", "a", false}, {"a", "a", false}},
       {0, 1},
       true,
       {0, 1}},
      {"a second product of one id keeps its number",
       {product("a", 0), product("b", 1), product("a", 5)},
       {{"b", "a", true}},
       {1, 0, 5},
       false,
       {}},
      {"a product without an id keeps its number",
       {product("a", 0), product("", 7), product("b", 2)},
       {{"b", "a", true}},
       {1, 7, 0},
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QList<QVariantMap> products = c.products;
    MenuLiveOrder order;
    int sorts = 0;
    const auto sorted = [&] {
      ++sorts;
      return qv::menu::sortedMenuProducts(products);
    };
    for (const Step& s : c.steps) EXPECT_EQ(order.move(products, s.dragged, s.target, sorted), s.moved) << s.target;
    EXPECT_EQ(sortOrders(products), c.after);
    // The whole order is sorted once per drag.
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(order.exact(), c.exact);
    if (!c.exact) continue;
    std::vector<int> positions(size_t(products.size()), -1);
    order.positionsInto(positions);
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(positions, qv::menu::menuOrderPositions(products, true));
  }
}

// A reload that lands during a drag brings another list: the next step sorts
// it afresh and numbers every product by its new place, and a new drag
// (clear) does too.
TEST(MenuLiveOrder, AListChangedUnderTheDragIsSortedAfresh) {
  QList<QVariantMap> products{product("a", 0), product("b", 1), product("c", 2)};
  MenuLiveOrder order;
  int sorts = 0;
  const auto sorted = [&] {
    ++sorts;
    return qv::menu::sortedMenuProducts(products);
  };
  ASSERT_TRUE(order.move(products, "a", "b", sorted));
  products = {product("x", 4), product("c", 9), product("b", 3), product("a", 8)};
  ASSERT_TRUE(order.move(products, "x", "b", sorted));
  EXPECT_EQ(sorts, 2);
  // Catalogue order before the step: b, x, a, c; x then moved onto b.
  EXPECT_EQ(sortOrders(products), (QList<int>{0, 3, 1, 2}));
  order.clear();
  ASSERT_TRUE(order.move(products, "c", "x", sorted));
  EXPECT_EQ(sorts, 3);
  EXPECT_EQ(sortOrders(products), (QList<int>{1, 0, 2, 3}));
}

}  // namespace
