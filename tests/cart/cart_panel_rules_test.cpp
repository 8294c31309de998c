// What the bill column shows: the header's actions and menus for each bill
// state and width, the footer's rows and buttons, and how a line reads.
#include <gtest/gtest.h>

#include "cart/cart_panel_rules.h"
#include "core/currency_helper.h"

using namespace qv::cart;

namespace {

// Checks the plain data that decides what the bill column displays, without building any widget.
// Bill state, width and flags for the available callbacks go into cartHeaderLayout and cartFooter,
// which return actions, menus, rows and texts; describeCartLine turns one line's map into figures,
// chips and marks. Other tests cover which lines are listed, which can be selected and how a
// picture's address is built. The table tests name each case in the failure trace.
QString money(double v) { return CurrencyHelper::format(v); }

// Keeps the order of the items, so comparing the result also checks the order in which a menu
// lists them.
QStringList values(const QList<CartMenuItem>& items) {
  QStringList out;
  for (const CartMenuItem& i : items) out << i.value;
  return out;
}

// Each flag says whether the screen supplied that callback, and controls without theirs are left
// out. Cases start from this full set and clear what they need.
CartPanelCallbacks allGiven() {
  CartPanelCallbacks g;
  g.removeSelectedLines = g.cancelTableBill = g.printKitchenTicket = g.cancelWalkInBill = g.splitBill = true;
  g.moveTable = g.mergeTable = g.smartHold = g.parkTableOrder = g.assignToTable = g.switchToWalkIn = g.pay = true;
  return g;
}

using A = CartHeaderAction;

TEST(CartHeader, ActionsPerBillStateAndWidth) {
  CartPanelCallbacks onlyRemoval;
  onlyRemoval.removeSelectedLines = true;
  CartPanelCallbacks noTableCancel = allGiven();
  // A table bill's delete menu depends on this flag, so clearing it removes the whole menu even
  // though removeSelectedLines is still set. A walk-in bill differs: with removal alone it keeps a
  // delete menu with one entry.
  noTableCancel.cancelTableBill = false;
  struct Case {
    const char* name;
    // Lines and held bills together decide the hold control on a wide walk-in header: both give a
    // menu, lines alone a plain hold button, held bills alone a recall button, and neither gives
    // nothing.
    bool table, lines, paused, sheet;
    // 429 gives the compact header and 500 the wide one. In the bottom sheet the width does not
    // matter: 900 is still compact.
    double width;
    CartPanelCallbacks given;
    QList<A> actions;
    // In the compact header, split, assign, hold and the table actions move into the "more" menu,
    // while print and delete stay outside. The hold values 1 and 2 then appear as smart_hold_1 and
    // smart_hold_2, and recalling on an empty bill is smart_hold_0. A menu whose button is not
    // shown is expected to be empty.
    QStringList deleteMenu, holdMenu, moreMenu;
  } cases[] = {
      {.name = "walk-in, lines, held bills, wide",
       .table = false,
       .lines = true,
       .paused = true,
       .sheet = false,
       .width = 500,
       .given = allGiven(),
       .actions = {A::print, A::split, A::deleteMenu, A::holdMenu, A::assign},
       .deleteMenu = {"clear_all", "select_remove"},
       .holdMenu = {"1", "2"},
       .moreMenu = {}},
      {.name = "walk-in, lines, held bills, compact",
       .table = false,
       .lines = true,
       .paused = true,
       .sheet = false,
       .width = 429,
       .given = allGiven(),
       .actions = {A::print, A::deleteMenu, A::moreMenu},
       .deleteMenu = {"clear_all", "select_remove"},
       .holdMenu = {},
       .moreMenu = {"split_bill", "assign_table", "smart_hold_1", "smart_hold_2"}},
      {.name = "empty walk-in with held bills, wide",
       .table = false,
       .lines = false,
       .paused = true,
       .sheet = false,
       .width = 600,
       .given = allGiven(),
       .actions = {A::recall},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "empty walk-in with held bills, compact",
       .table = false,
       .lines = false,
       .paused = true,
       .sheet = false,
       .width = 300,
       .given = allGiven(),
       .actions = {A::moreMenu},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {"smart_hold_0"}},
      {.name = "empty walk-in, nothing held",
       .table = false,
       .lines = false,
       .paused = false,
       .sheet = false,
       .width = 600,
       .given = allGiven(),
       .actions = {},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "walk-in with lines, nothing held",
       .table = false,
       .lines = true,
       .paused = false,
       .sheet = false,
       .width = 600,
       .given = allGiven(),
       .actions = {A::print, A::split, A::deleteMenu, A::hold, A::assign},
       .deleteMenu = {"clear_all", "select_remove"},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "table bill without lines, tables mode",
       .table = true,
       .lines = false,
       .paused = false,
       .sheet = false,
       .width = 600,
       .given = allGiven(),
       .actions = {A::tableMenu, A::deleteMenu},
       .deleteMenu = {"cancel_all", "select_remove"},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "table bill in pos mode: no delete menu",
       .table = true,
       .lines = true,
       .paused = false,
       .sheet = false,
       .width = 600,
       .given = noTableCancel,
       .actions = {A::print, A::split, A::tableMenu},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "the bottom sheet is always compact",
       .table = true,
       .lines = true,
       .paused = false,
       .sheet = true,
       .width = 900,
       .given = noTableCancel,
       .actions = {A::print, A::moreMenu},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {"split_bill", "move_table", "merge_table", "switch_walk_in"}},
      // Only the line removal given: the walk-in menu still offers choosing lines.
      {.name = "only removal given",
       .table = false,
       .lines = true,
       .paused = false,
       .sheet = false,
       .width = 600,
       .given = onlyRemoval,
       .actions = {A::deleteMenu},
       .deleteMenu = {"select_remove"},
       .holdMenu = {},
       .moreMenu = {}},
      {.name = "no callbacks, no controls",
       .table = false,
       .lines = true,
       .paused = true,
       .sheet = false,
       .width = 600,
       .given = CartPanelCallbacks{},
       .actions = {},
       .deleteMenu = {},
       .holdMenu = {},
       .moreMenu = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CartHeaderInputs in;
    in.hasTableBill = c.table;
    in.linesShown = c.lines;
    in.hasPausedBills = c.paused;
    in.inBottomSheet = c.sheet;
    in.headerWidth = c.width;
    in.given = c.given;
    const CartHeaderLayout h = cartHeaderLayout(in);
    EXPECT_EQ(h.actions, c.actions);
    EXPECT_EQ(values(h.deleteMenu), c.deleteMenu);
    EXPECT_EQ(values(h.holdMenu), c.holdMenu);
    EXPECT_EQ(values(h.moreMenu), c.moreMenu);
  }
}

TEST(CartHeader, HoldItemTextsFollowWhatThereIs) {
  CartHeaderInputs in;
  in.headerWidth = 300;
  in.given.smartHold = true;
  in.hasPausedBills = true;
  // With only smartHold given, the hold entry is the sole item of the compact menu. QList::value
  // returns a default item when the list is empty, so a missing entry fails the comparison and
  // does not read out of range.
  EXPECT_EQ(cartHeaderLayout(in).moreMenu.value(0).text, qv::cart::kRecallHeldBillText);
  in.hasPausedBills = false;
  in.linesShown = true;
  EXPECT_EQ(cartHeaderLayout(in).moreMenu.value(0).text, qv::cart::kHoldBillText);
}

TEST(CartFooter, RowsPerVatStateAndSplit) {
  struct Case {
    const char* name;
    // A rate of 0 gives no VAT rows. Whole rates are printed without decimals and others with two,
    // so 7 reads "7%" and 7.5 reads "7.50%".
    double rate;
    const char* mode;
    QString method;
    // Both amounts are inputs; the footer displays them and does not work out VAT or rounding
    // itself.
    double raw, payable;
    // More than one person adds a row with the share for each; 1 adds none.
    int split;
    QStringList labels;
    // The rounding note follows the payment method, not the amounts: cash shows it even for 107,
    // where nothing was rounded.
    QString totalLabel;
    // The raw total is struck through when it differs from the payable amount, whether by rounding
    // (99.90 to 100) or by added VAT (35 to 37.625).
    bool struck;
  } cases[] = {
      {.name = "no VAT, cash rounding up",
       .rate = 0,
       .mode = "included",
       .method = "cash",
       .raw = 99.90,
       .payable = 100,
       .split = 1,
       .labels = {},
       .totalLabel = "ยอดสุทธิ (ปัดเศษ)",
       .struck = true},
      {.name = "no VAT, PromptPay",
       .rate = 0,
       .mode = "included",
       .method = "promptpay",
       .raw = 99.90,
       .payable = 99.90,
       .split = 1,
       .labels = {},
       .totalLabel = "ยอดสุทธิ ",
       .struck = false},
      {.name = "VAT included",
       .rate = 7,
       .mode = "included",
       .method = "cash",
       .raw = 107,
       .payable = 107,
       .split = 1,
       .labels = {"มูลค่าก่อน VAT", "VAT 7% (รวมในราคา)"},
       .totalLabel = "ยอดสุทธิ (ปัดเศษ)",
       .struck = false},
      {.name = "VAT excluded 7.5",
       .rate = 7.5,
       .mode = "excluded",
       .method = "promptpay",
       .raw = 35,
       .payable = 37.625,
       .split = 1,
       .labels = {"ยอดก่อน VAT", "VAT 7.50% (คิดเพิ่ม)", "ยอดรวม VAT"},
       .totalLabel = "ยอดสุทธิ ",
       .struck = true},
      {.name = "split between three",
       .rate = 0,
       .mode = "included",
       .method = "cash",
       .raw = 100,
       .payable = 100,
       .split = 3,
       .labels = {"หาร 3 คน · คนละ"},
       .totalLabel = "ยอดสุทธิ (ปัดเศษ)",
       .struck = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CartFooterInputs in;
    in.vatRate = c.rate;
    in.vatMode = c.mode;
    in.paymentMethod = c.method;
    in.rawTotal = c.raw;
    in.payableAmount = c.payable;
    in.splitPeopleCount = c.split;
    const CartFooterView f = cartFooter(in);
    QStringList labels;
    for (const CartSummaryRow& r : f.rows) labels << r.label;
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(f.totalLabel, c.totalLabel);
    EXPECT_EQ(f.struckRawTotal, c.struck);
  }
  CartFooterInputs split;
  split.payableAmount = 100;
  split.splitPeopleCount = 3;
  // With no VAT rows the share is the first row: 100 / 3 is formatted as 33.33.
  EXPECT_EQ(money(cartFooter(split).rows.value(0).amount), "฿33.33");
}

TEST(CartFooter, PayAndSendButtons) {
  CartFooterInputs in;
  EXPECT_FALSE(cartFooter(in).payButton);  // no pay flow given
  in.given.pay = true;
  EXPECT_TRUE(cartFooter(in).payButton);
  EXPECT_EQ(cartFooter(in).payText, qv::cart::kPayText);
  in.paymentMethod = "promptpay";
  EXPECT_EQ(cartFooter(in).payText, qv::cart::kShowQrText);
  in.hasTableBill = true;
  in.given.parkTableOrder = true;
  in.hasUnsentLines = true;
  // Sending to the table needs a table bill, its callback and unsent lines together. While it is
  // offered, the pay button takes the separate QR charge text; in tables mode the send button goes
  // away and the usual QR text returns.
  EXPECT_TRUE(cartFooter(in).sendToTable);
  EXPECT_EQ(cartFooter(in).payText, qv::cart::kQrChargeText);
  in.posMode = "tables";
  EXPECT_FALSE(cartFooter(in).sendToTable);
  EXPECT_EQ(cartFooter(in).payText, qv::cart::kShowQrText);
  // A line is unsent when it is marked local and not cancelled, whatever the case of the status
  // text.
  EXPECT_TRUE(hasUnsentTableLines({QVariantMap{{"is_local", true}}}));
  EXPECT_FALSE(hasUnsentTableLines({QVariantMap{{"is_local", true}, {"status", "Cancelled"}}}));
}

TEST(CartLine, FiguresChipsAndMarks) {
  const QVariantMap line{{"name", "ชาไทย"},
                         {"price", "45"},
                         {"qty", 2.7},
                         {"variant", "special"},
                         {"note", "หวานน้อย"},
                         {"toppings_snapshot", QVariantList{QVariantMap{{"name", "ไข่มุก"}, {"price", 10}, {"qty", 3}},
                                                            QVariantMap{{"name", "วิป"}, {"price", 0}}}}};
  const CartLineView v = describeCartLine(line, false, true, false, money);
  // 3 × 10 for the first topping; the second is free and adds nothing.
  EXPECT_DOUBLE_EQ(v.toppingSum, 30);
  // The unit price is 45 + 30 = 75, and the full quantity of 2.7 is used, giving 202.5. The pill
  // on the next line cuts the quantity to a whole number, so it reads x2.
  EXPECT_DOUBLE_EQ(v.amount, 75 * 2.7);
  EXPECT_EQ(v.qtyPill, "x2");
  EXPECT_EQ(v.variantChip, qv::cart::kSpecialSizeChip);
  EXPECT_EQ(v.note, "หวานน้อย");
  // A chip shows a count and a price only where there is something to tell: the free topping
  // without a quantity is just its name.
  EXPECT_EQ(v.toppingChips, QStringList({"ไข่มุก x3 +฿30", "วิป"}));
  EXPECT_TRUE(v.canEdit);
  EXPECT_FALSE(describeCartLine(line, false, true, true, money).canEdit);  // selection mode
  // A cancelled table item: greyed, no edit, not selectable.
  QVariantMap item = line;
  item.insert("status", "CANCELLED");
  item.insert("is_local", true);
  const CartLineView t = describeCartLine(item, true, true, false, money);
  EXPECT_TRUE(t.cancelled);
  EXPECT_FALSE(t.canEdit);
  // The item is marked local, but cancellation takes precedence and the badge is not shown.
  EXPECT_FALSE(t.addedBadge);
  // The results are positions in the original list, so the cancelled item leaves a gap between 0
  // and 2. An empty map can still be selected.
  EXPECT_EQ(selectableLineIndexes({line, item, QVariantMap()}), (QList<int>{0, 2}));
  // A standalone topping line offers no edit.
  const CartLineView top = describeCartLine(QVariantMap{{"id", "topping:t1"}, {"is_pos_topping_standalone", true}},
                                            false, true, false, money);
  EXPECT_TRUE(top.toppingLine);
  EXPECT_FALSE(top.canEdit);
  // Unreadable numbers: price 0, quantity 1.
  const CartLineView bad = describeCartLine(QVariantMap{{"price", "abc"}, {"qty", "x"}}, false, false, false, money);
  EXPECT_EQ(bad.amount, 0);
  EXPECT_EQ(bad.qtyPill, "x1");
}

TEST(CartLine, ShownLinesPerState) {
  const QList<QVariantMap> walkIn{QVariantMap{{"name", "a"}}};
  EXPECT_EQ(shownCartLines("pos", std::nullopt, walkIn).size(), 1);
  EXPECT_TRUE(shownCartLines("tables", std::nullopt, walkIn).isEmpty());
  // A selected order replaces the walk-in lines even when it has no items, so the column is empty
  // and does not fall back to the cart.
  EXPECT_TRUE(shownCartLines("pos", QVariantMap{{"table_label", "5"}}, walkIn).isEmpty());
  const QVariantMap order{{"order_items", QVariantList{QVariantMap{{"product_name", "x"}}, QVariantMap()}}};
  // The empty map still counts as a line, so positions match those in the order.
  EXPECT_EQ(shownCartLines("tables", order, walkIn).size(), 2);
}

TEST(CartLine, PictureAddresses) {
  // Both bases are read from the environment, so they are set before the first address is built.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:8443/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:8443");
  // A full address is returned unchanged. A path loses its leading slashes and is joined to the
  // image base, while a bare image name goes under the backend's public storage path.
  EXPECT_EQ(cartLineImageUrl({{"image_url", "https://x/a.png"}}), "https://x/a.png");
  EXPECT_EQ(cartLineImageUrl({{"image_url", "//menu/a.png"}}), "https://127.0.0.1:8443/images/menu/a.png");
  EXPECT_EQ(cartLineImageUrl({{"image_name", "a.png"}}),
            "https://127.0.0.1:8443/storage/v1/object/public/images/a.png");
  // The text "null", with spaces around it and in any case, means no picture, as does a line
  // without either key.
  EXPECT_EQ(cartLineImageUrl({{"image_url", " NuLL "}}), "");
  EXPECT_EQ(cartLineImageUrl({}), "");
}

}  // namespace
