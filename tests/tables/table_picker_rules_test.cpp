// The table picker's and the table QR dialog's rules on plain data: which
// table has an order, which zone tabs show, the live table and zone moves on
// a fake clock, a snapshot arriving during a drag, the token filter, the
// ordering link, the ticket count field and the answers to generate_tokens.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "support/fake_time_source.h"
#include "tables/table_order_rules.h"
#include "tables/table_qr_modal_state.h"
#include "tables/table_selector_grid_state.h"

using namespace qv;
using namespace qv::tables;

namespace {

// A zone left out and a blank zone are different inputs here: an invalid variant leaves the "zone"
// key off the row, while "  " is stored as given. A negative order likewise leaves "sort_order"
// off, so 0 stays usable as a real first position.
QVariantMap tableRow(const QString& id, const QString& label, const QVariant& zone = {}, int order = -1) {
  QVariantMap t{{"id", id}, {"label", label}};
  if (zone.isValid()) t.insert("zone", zone);
  if (order >= 0) t.insert("sort_order", order);
  return t;
}

// The table id, brand id and bearer are neighbouring strings, so a swapped pair still compiles.
// The cases pass ids such as " T " with blanks on purpose, to see them trimmed in the link.
TableQrInputs qrInputs(const QString& mode, const QStringList& tokens = {}, const QString& tableId = {},
                       const QString& brandId = {}, const QString& bearer = {}) {
  TableQrInputs in;
  in.qrMode = mode;
  in.tokens = tokens;
  in.tableId = tableId;
  in.brandId = brandId;
  in.bearerToken = bearer;
  return in;
}

// A row without an id gives an empty string rather than being skipped, so positions in the result
// match positions in the rows.
QStringList ids(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) out << r.value("id").toString();
  return out;
}

// Ids are compared trimmed and without regard to case, so "  TAB-1 " marks "Tab-1". A matching
// label or an access token alone must not mark the table.
TEST(PickerHasOrder, OnlyAnOrderNamingTheTablesIdMarksIt) {
  const QVariantMap table = tableRow("Tab-1", "A1");
  struct Case {
    const char* name;
    QVariantMap order;
    bool has;
  } cases[] = {
      {"same id", {{"table_id", "Tab-1"}}, true},
      {"other case", {{"table_id", "tab-1"}}, true},
      {"blanks around", {{"table_id", "  TAB-1 "}}, true},
      {"another table", {{"table_id", "Tab-2"}}, false},
      {"no table id", {{"table_label", "A1"}}, false},
      {"null table id", {{"table_id", QVariant()}}, false},
      {"only its token", {{"table_access_token", "TOK"}, {"access_token", "TOK"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TableSelectorGridContentState::hasOrder({c.order}, table), c.has);
  }
  // Two empty ids are equal as text, yet must not match: otherwise an order without a table would
  // mark a table row that has no id.
  EXPECT_FALSE(TableSelectorGridContentState::hasOrder({{{"table_id", ""}}}, tableRow("", "X")));
}

// The first tab counts all tables, and a missing or blank zone falls under the general one. In the
// saved-order case " ชั้น 2 " is trimmed and gets a tab with 0 tables, the all label and the empty
// entry are dropped, and the general zone follows with 1, giving counts 1, 0, 1.
TEST(PickerTabs, TabsShowForTwoNamedZonesOrANamedOneAndCountEveryTable) {
  struct Case {
    const char* name;
    QList<QVariantMap> tables;
    QStringList saved;
    bool shown;
    QStringList tabs;
    QList<int> counts;
  } cases[] = {
      {"general only", {tableRow("1", "1"), tableRow("2", "2", "  ")}, {}, false, {"ทั้งหมด", "ทั่วไป"}, {2, 2}},
      {"one named zone", {tableRow("1", "1", "สวน"), tableRow("2", "2", "สวน")}, {}, true, {"ทั้งหมด", "สวน"}, {2, 2}},
      {"general and named",
       {tableRow("1", "1"), tableRow("2", "2", "สวน")},
       {},
       true,
       {"ทั้งหมด", "ทั่วไป", "สวน"},
       {2, 1, 1}},
      {"a zone only in the saved order",
       {tableRow("1", "1")},
       {" ชั้น 2 ", "ทั้งหมด", ""},
       true,
       {"ทั้งหมด", "ชั้น 2", "ทั่วไป"},
       {1, 0, 1}},
      {"no tables", {}, {}, false, {"ทั้งหมด"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableSelectorGridContentState s;
    s.open(TableSelectorData{c.tables, {}, false, c.saved});
    EXPECT_EQ(s.showTabs(), c.shown);
    QStringList zones;
    QList<int> counts;
    // Names and counts are gathered in one pass, so the same index in both lists describes the
    // same tab.
    for (const ZoneTab& t : s.tabs()) {
      zones << t.zone;
      counts << t.count;
    }
    EXPECT_EQ(zones, c.tabs);
    EXPECT_EQ(counts, c.counts);
  }
  // Choosing the zone that is only in the saved order shows no table.
  TableSelectorGridContentState s;
  s.open(TableSelectorData{{tableRow("1", "1")}, {}, false, {"ชั้น 2"}});
  s.selectedZone = "ชั้น 2";
  EXPECT_TRUE(s.visibleTables().isEmpty());
  // The data is not loading, so a zone without tables must read as empty; a loading sign here
  // would never go away.
  EXPECT_FALSE(s.showsLoading());
}

TEST(PickerTabs, LoadingShowsOnlyWhileTheChosenZoneHasNoTable) {
  TableSelectorGridContentState s;
  s.open(TableSelectorData{});
  EXPECT_TRUE(s.showsLoading());
  s.applySnapshot(TableSelectorData{{tableRow("1", "1")}, {}, true, {}});
  EXPECT_FALSE(s.showsLoading());  // cached tables show while loading
}

// The zones alternate in the full order, ใน at 0, 2 and 4 and สวน at 1 and 3. A move made under
// one tab therefore has to be placed among tables that the tab hides.
class PickerDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::setTimeSource(&clock);
    // Two zones: the garden's tables sit between the others.
    s.open(TableSelectorData{{tableRow("a", "1", "ใน", 0), tableRow("b", "2", "สวน", 1), tableRow("c", "3", "ใน", 2),
                              tableRow("d", "4", "สวน", 3), tableRow("e", "5", "ใน", 4)},
                             {},
                             false,
                             {"ใน", "สวน"}});
    // Puts a case's first move well past the 160 ms wait, even if that were counted from the
    // opening.
    clock.advance(1000);
  }
  // The clock is a member of the fixture and dies with it, so the global time source must let go
  // of it first or it would point at a destroyed object.
  void TearDown() override { qv::setTimeSource(nullptr); }
  qvtest::FakeTimeSource clock;
  TableSelectorGridContentState s;
};

TEST_F(PickerDrag, AMoveUnderAZoneTabRenumbersEveryTableAndWaitsItsTurn) {
  s.selectedZone = "สวน";
  s.startTableDrag("d");
  // d leaves index 3 and goes in before b at index 1, so a, b, c, d, e becomes a, d, b, c, e. The
  // numbers 0 to 4 are then given out again over the whole list, hidden tables included.
  ASSERT_TRUE(s.liveReorderTable("d", "b"));
  EXPECT_EQ(ids(s.orderedTables), (QStringList{"a", "d", "b", "c", "e"}));
  for (int i = 0; i < s.orderedTables.size(); ++i) EXPECT_EQ(s.orderedTables[i].value("sort_order").toInt(), i);
  EXPECT_EQ(ids(s.visibleTables()), (QStringList{"d", "b"}));
  // The same target again, even much later, moves nothing.
  clock.advance(500);
  // 500 ms have passed, so this refusal comes from the repeated target and not from the wait.
  // Without it a pointer resting on one card would keep moving the table.
  EXPECT_FALSE(s.liveReorderTable("d", "b"));
  // Another target within 160 ms of the last move waits.
  ASSERT_TRUE(s.liveReorderTable("d", "e"));
  clock.advance(159);
  // A refused move must leave no trace: had it stored its target or restarted the wait, the same
  // call 1 ms later would be refused too. That later call succeeds at exactly 160 ms, so the limit
  // itself is allowed.
  EXPECT_FALSE(s.liveReorderTable("d", "a"));
  clock.advance(1);
  EXPECT_TRUE(s.liveReorderTable("d", "a"));
  EXPECT_EQ(ids(s.orderedTables), (QStringList{"d", "a", "b", "c", "e"}));
  // Nothing for empty or equal ids, or an unknown target.
  clock.advance(200);
  // The 200 ms step before these calls rules out the wait as the cause, so each refusal is due to
  // the ids alone.
  EXPECT_FALSE(s.liveReorderTable("", "a"));
  EXPECT_FALSE(s.liveReorderTable("d", "d"));
  EXPECT_FALSE(s.liveReorderTable("d", "zz"));

  const auto items = s.finalizeTableReorder();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 5);
  // The maps are compared whole, so an item may carry nothing beyond the id and the new position;
  // a label or zone slipping in would fail here.
  EXPECT_EQ(items->first(), (QVariantMap{{"id", "d"}, {"sort_order", 0}}));
  EXPECT_FALSE(s.draggingTableId);
  // The drop and the drag's end both finish it: the second saves nothing.
  EXPECT_FALSE(s.finalizeTableReorder());
}

// Starting a drag is not enough for a save: without an accepted move both finalize calls return no
// value, so a long press that is let go in place sends nothing.
TEST_F(PickerDrag, ADragThatMovesNothingSavesNothing) {
  s.startTableDrag("a");
  EXPECT_FALSE(s.finalizeTableReorder());
  s.startZoneDrag("ใน");
  EXPECT_FALSE(s.finalizeZoneReorder());
}

// A snapshot is taken in parts. While a table drag runs, the table order is held back, but the
// orders and the zone order are still replaced.
TEST_F(PickerDrag, ASnapshotDuringADragKeepsTheMovesAndTheNextOneReplacesThem) {
  s.startTableDrag("e");
  ASSERT_TRUE(s.liveReorderTable("e", "a"));
  const QStringList moved{"e", "a", "b", "c", "d"};
  // The POS publishes its old order and a new order on table b meanwhile.
  TableSelectorData fresh{{tableRow("a", "1", "ใน", 0), tableRow("b", "2", "สวน", 1), tableRow("c", "3", "ใน", 2),
                           tableRow("d", "4", "สวน", 3), tableRow("e", "5", "ใน", 4)},
                          {{{"table_id", "b"}}},
                          false,
                          {"สวน", "ใน"}};
  s.applySnapshot(fresh);
  EXPECT_EQ(ids(s.orderedTables), moved);
  EXPECT_TRUE(s.hasOrder(tableRow("b", "2")));                // the orders are the new ones
  EXPECT_EQ(s.currentZoneOrder, (QStringList{"สวน", "ใน"}));  // no zone drag runs
  ASSERT_TRUE(s.finalizeTableReorder());
  // Once the drag is finished the same snapshot wins and e goes back to the end. Whoever saves the
  // drop must therefore have the new order in the published data, or the cards jump back.
  s.applySnapshot(fresh);
  EXPECT_EQ(ids(s.orderedTables), (QStringList{"a", "b", "c", "d", "e"}));
}

TEST_F(PickerDrag, ZonesMoveAmongThemselvesNeverOntoOrAsTheAllTab) {
  const QStringList shown{"ทั้งหมด", "ใน", "สวน"};
  EXPECT_FALSE(s.liveReorderZone("ใน", "ทั้งหมด", shown));
  EXPECT_FALSE(s.liveReorderZone("ทั้งหมด", "สวน", shown));
  s.startZoneDrag("สวน");
  // The shown tabs include the all tab, but the resulting zone order must not, since that order is
  // what gets saved.
  ASSERT_TRUE(s.liveReorderZone("สวน", "ใน", shown));
  EXPECT_EQ(s.currentZoneOrder, (QStringList{"สวน", "ใน"}));
  EXPECT_FALSE(s.liveReorderZone("สวน", "ใน", shown));  // the same target
  const auto zones = s.finalizeZoneReorder();
  ASSERT_TRUE(zones);
  EXPECT_EQ(*zones, (QStringList{"สวน", "ใน"}));
}

// Values are trimmed before they are compared, so " A1 " is kept as "A1" and the later "A1" is a
// repeat. Unlike table ids, tokens are case-sensitive, so "a1" stays. The number 7 becomes "7",
// and first appearances set the order.
TEST(TableQrTokens, TheFilterDropsBlanksNullsAndRepeatsAndKeepsCase) {
  EXPECT_EQ(TableQrModalState::uniqueTokens(
                QVariantList{"NULL", " null ", "", QVariant(), " A1 ", "A1", "a1", "B2", QVariant(7), "B2"}),
            (QStringList{"A1", "a1", "B2", "7"}));
}

TEST(TableQrTokens, TheDialogOpensOnItsFirstTokenOrOnTheTicketsInTheRotatingMode) {
  TableQrModalState withTokens(qrInputs("rotating", {"X", "Y", "X"}, " T ", " B "));
  EXPECT_EQ(withTokens.activeTokens, (QStringList{"X", "Y"}));
  EXPECT_EQ(withTokens.mainToken, "X");
  EXPECT_FALSE(withTokens.multiViewShown());
  EXPECT_EQ(withTokens.countText, "1");
  TableQrModalState none(qrInputs("rotating"));
  EXPECT_TRUE(none.multiViewShown());
  EXPECT_FALSE(none.showsQr());
  // A static link needs no token, so the QR shows even with an empty list, where the rotating mode
  // has to go to the tickets.
  TableQrModalState still(qrInputs("static"));
  EXPECT_FALSE(still.multiViewShown());
  EXPECT_TRUE(still.showsQr());
}

// The token follows the table id with no separator: table "T" and token "X" end in "/table/TX". A
// given token is trimmed, takes the place of the preview token and need not be among the dialog's
// tickets, as "Y" shows.
TEST(TableQrTokens, TheLinkEndsWithTheTableIdAndInTheRotatingModeTheToken) {
  const QString base = shopWebBase() + "/shop/B/table/T";
  struct Case {
    const char* name;
    QString mode;
    QStringList tokens;
    std::optional<QString> given;
    QString link;
  } cases[] = {
      {"static ignores the tokens", "static", {"X"}, std::nullopt, base},
      {"rotating glues the preview token", "rotating", {"X", "Y"}, std::nullopt, base + "X"},
      {"rotating with a given token", "rotating", {"X"}, QString(" Y "), base + "Y"},
      {"an empty mode is rotating", "", {"X"}, std::nullopt, base + "X"},
      {"rotating without a token", "rotating", {}, std::nullopt, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableQrModalState s(qrInputs(c.mode, c.tokens, " T ", " B "));
    EXPECT_EQ(s.orderUrl(c.given), c.link);
  }
}

TEST(TableQrTokens, TheCountFieldKeepsWhatWasTypedAndTheCountWithinOneToFifty) {
  struct Case {
    QString typed;
    int count;
  } cases[] = {{"0", 1}, {"75", 50}, {"-3", 1}, {"12", 12}, {"ab", 12}, {"", 12}, {" 7 ", 7}};
  // One state runs through all the cases, so their order matters: "ab" and "" expect 12 because
  // they leave the count from the "12" before them untouched.
  TableQrModalState s(qrInputs("rotating"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    s.countTyped(c.typed);
    EXPECT_EQ(s.ticketCount, c.count);
    EXPECT_EQ(s.countText, c.typed);
  }
  // Unlike typing, setting the count directly also rewrites the field, so 99 shows as "50".
  s.updateCount(99);
  EXPECT_EQ(s.ticketCount, 50);
  EXPECT_EQ(s.countText, "50");
  EXPECT_EQ(s.generateBody().value("count").toInt(), 50);
}

TEST(TableQrTokens, TicketsAreRemovedResetAndPicked) {
  TableQrModalState s(qrInputs("rotating", {"A", "B", "C"}));
  s.showMultiView = true;
  s.pickTicket("B");
  EXPECT_EQ(s.previewToken(), "B");
  EXPECT_FALSE(s.showMultiView);
  // B is the main ticket at this point, so removing it must move the main token to one that still
  // exists, here the first one left.
  s.removeTicket("B");
  EXPECT_EQ(s.activeTokens, (QStringList{"A", "C"}));
  EXPECT_EQ(s.mainToken, "A");
  // Makes C the main ticket first, so that the reset can show which of the two it keeps.
  s.pickTicket("C");
  s.resetToOne();
  EXPECT_EQ(s.activeTokens, QStringList{"A"});  // the first stays, not the main one
  EXPECT_EQ(s.mainToken, "A");
  s.removeTicket("A");  // the last ticket has no cross
  EXPECT_EQ(s.activeTokens, QStringList{"A"});
}

// No value means success. New tokens go behind the existing A: from B, A, C, C and a blank only B
// and C are added. A failed answer leaves the list alone, and the main token stays A either way,
// so the QR on show does not change.
TEST(TableQrTokens, GenerateAnswersAddNewTokensOrSayWhy) {
  const auto body = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    std::optional<QString> failure;
    QStringList tokens;
  } cases[] = {
      {"new ones appended, repeats not",
       200,
       body({{"success", true}, {"tokens", QJsonArray{"B", "A", "C", "C", " "}}}),
       std::nullopt,
       {"A", "B", "C"}},
      {"success without tokens", 200, body({{"success", true}, {"tokens", QJsonArray{}}}), "No tokens returned", {"A"}},
      {"success with tokens missing", 200, body({{"success", true}}), "No tokens returned", {"A"}},
      {"an error text", 400, body({{"success", false}, {"error", "Exception: bad"}}), "Exception: bad", {"A"}},
      {"the local server's error",
       404,
       body({{"success", false}, {"error", QJsonObject{{"code", "table_not_found"}, {"message", "Unknown table"}}}}),
       "Unknown table",
       {"A"}},
      {"no error given", 500, body({{"success", false}}), "Generate QR failed", {"A"}},
      {"not JSON", 200, "<html>", "Generate QR failed", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableQrModalState s(qrInputs("rotating", {"A"}));
    EXPECT_EQ(s.applyGenerateAnswer(c.status, c.body), c.failure);
    EXPECT_EQ(s.activeTokens, c.tokens);
    EXPECT_EQ(s.mainToken, "A");
  }
  // The state returns the error text unchanged; the "Exception: " prefix is cut only when the
  // toast is worded.
  EXPECT_EQ(TableQrModalState::generateFailureToast("Exception: bad"), "สร้าง QR ไม่สำเร็จ: bad");
}

TEST(TableQrTokens, GenerationNeedsTheRotatingModeAndAToken) {
  EXPECT_TRUE(TableQrModalState(qrInputs("rotating", {}, {}, {}, "tok")).canGenerate());
  EXPECT_FALSE(TableQrModalState(qrInputs("rotating", {}, {}, {}, "  ")).canGenerate());
  EXPECT_FALSE(TableQrModalState(qrInputs("static", {}, {}, {}, "tok")).canGenerate());
}

TEST(TableQrTokens, APrintSendsALinkPerTicketOrTheOneStaticLink) {
  TableQrModalState rotating(qrInputs("rotating", {"A", "B"}, "T", "B"));
  // The requested tokens pass through the same kind of filter, so A, B, A, "null" gives two slips.
  // Links and printed tokens share their indexes.
  const auto r = rotating.printList({"A", "B", "A", "null"});
  EXPECT_EQ(r.printed, (QStringList{"A", "B"}));
  EXPECT_EQ(r.links, (QStringList{rotating.orderUrl("A"), rotating.orderUrl("B")}));
  EXPECT_TRUE(rotating.printList({""}).links.isEmpty());
  TableQrModalState still(qrInputs("static", {"A", "B"}, "T", "B"));
  const auto s = still.printList({"A", "B"});
  EXPECT_EQ(s.links, QStringList{shopWebBase() + "/shop/B/table/T"});
  // The static slip belongs to no ticket, but an empty entry still stands for it, which keeps the
  // printed list as long as the links.
  EXPECT_EQ(s.printed, QStringList{QString()});
}

}  // namespace
