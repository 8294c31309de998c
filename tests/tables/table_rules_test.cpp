// The table bill's rules on plain maps: which orders form one table's
// group, like lines merged, the tokens a table keeps after payment, the rows
// and payloads a save is made of, the answer of a direct send, and the
// held-bill numbers and merges.
#include <QSet>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "checkout/payment_records.h"
#include "core/value_reader.h"
#include "pos/pos_tables_state.h"
#include "tables/table_order_rules.h"

using namespace qv;

namespace {

// Builds an order line with a fixed price of 50.0, so a group's total is 50 times its count. The
// extra entries go in last and replace a default of the same key: {"quantity", "2.7"} turns the
// int count into text.
QVariantMap line(const QString& id, const QString& product, int qty, QVariantMap extra = {}) {
  QVariantMap l{{"id", id}, {"product_id", product}, {"quantity", qty}, {"price", 50.0}};
  for (auto it = extra.cbegin(); it != extra.cend(); ++it) l.insert(it.key(), it.value());
  return l;
}

// Pads n to twelve decimal digits, so uuid(7) ends in 000000000007. The same n gives the same id
// again, which lets a test rebuild the ids it expects instead of storing them.
QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// Ten orders name table T1 in ten ways, seven flat keys and three forms of a nested table map. A
// key that the grouping did not read would leave its order out of the group and break the size and
// count checks.
TEST(TableGroups, OrdersNamingOneTableByAnyIdKeyFormOneGroupWithTheirIdsAndTokens) {
  struct TableKey {
    QString key;
    QVariant value;
  };
  const QList<TableKey> keys{{.key = "table_id", .value = "T1"},
                             {.key = "tableId", .value = "T1"},
                             {.key = "tableID", .value = "T1"},
                             {.key = "table_uuid", .value = "T1"},
                             {.key = "tableUuid", .value = "T1"},
                             {.key = "table_uid", .value = "T1"},
                             {.key = "tableUid", .value = "T1"},
                             {.key = "table", .value = QVariantMap{{"id", "T1"}}},
                             {.key = "table", .value = QVariantMap{{"uuid", "T1"}}},
                             {.key = "table", .value = QVariantMap{{"table_id", "T1"}}}};
  PosTablesState st;
  int n = 0;
  for (const auto& [key, value] : keys) {
    // Braced entries are evaluated left to right, so n is raised before the later entries read it:
    // the first order gets uuid(1), TOKA, line uuid(101) and product P1, the second uuid(2) and
    // TOKB.
    QVariantMap o{{"id", uuid(++n)},
                  {key, value},
                  {"table_access_token", n % 2 ? "TOKA" : "TOKB"},
                  {"order_items", QVariantList{line(uuid(100 + n), "P" + QString::number(n), 1)}}};
    st.unpaidOrders << o;
  }
  const QList<QVariantMap> groups = st.unpaidTableOrders();
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].value("id").toString(), "table-group-table:T1");
  EXPECT_EQ(groups[0].value("_order_count").toInt(), keys.size());
  QStringList ids;
  for (int i = 1; i <= keys.size(); ++i) ids << uuid(i);
  // The source ids keep the order in which the unpaid orders were added.
  EXPECT_EQ(groups[0].value("_source_order_ids").toStringList(), ids);
  // Ten orders carry two distinct tokens, and each is listed once, in the order first met.
  EXPECT_EQ(groups[0].value("_table_access_tokens").toStringList(), (QStringList{"TOKA", "TOKB"}));
  // Every line has a product of its own, P1 to P10, so no merging could lower this count.
  EXPECT_EQ(groups[0].value("order_items").toList().size(), keys.size());
  // The group's own id is no order id; the real ones are read back from the list it carries.
  EXPECT_EQ(PosTablesState::sourceOrderIdsFor(groups[0]), ids);
}

// The first order has a token and a label but no table id, so its group is keyed by the token.
// That token is spelled like a table id on purpose, to show that the lookup compares table ids
// alone.
TEST(TableGroups, ATokenOnlyGroupNeverMatchesATable) {
  PosTablesState st;
  st.unpaidOrders << QVariantMap{{"id", uuid(1)}, {"table_access_token", "T1"}, {"table_label", "A1"}}
                  << QVariantMap{{"id", uuid(2)}, {"table_id", "t2"}, {"table_label", "A2"}};
  const QList<QVariantMap> groups = st.unpaidTableOrders();
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].value("id").toString(), "table-group-token:T1");
  // The token is no table id, even when it reads like one.
  EXPECT_FALSE(tables::groupForTable(groups, "T1"));
  // An empty id must find nothing, although the first group has no table id either.
  EXPECT_FALSE(tables::groupForTable(groups, ""));
  // Letter case of the table id does not matter.
  ASSERT_TRUE(tables::groupForTable(groups, "T2"));
  // The searched id is trimmed and compared without regard to case, while the group id keeps the
  // spelling of the order, t2.
  EXPECT_EQ(tables::groupForTable(groups, " T2 ")->value("id").toString(), "table-group-table:t2");
}

TEST(TableLines, EqualStaffLinesMergeCustomerAndCancelledLinesStayApart) {
  // Lines a and b are alike although written differently: is_local and staff_id both mark a staff
  // line, and an absent variant and absent toppings equal "normal" and "[]". Line c has neither
  // mark, d and e are cancelled in two letter cases, and f differs by its note.
  const QVariantList in{
      line("a", "P1", 1, {{"is_local", true}}),
      line("b", "P1", 2, {{"staff_id", "u1"}, {"variant", "normal"}, {"toppings_snapshot", "[]"}}),
      line("c", "P1", 1),  // the customer's own
      line("d", "P1", 1, {{"status", "Cancelled"}, {"is_local", true}}),
      line("e", "P1", 1, {{"status", "cancelled"}, {"is_local", true}}),
      line("f", "P1", 1, {{"is_local", true}, {"note", "ไม่เผ็ด"}}),
  };
  const QVariantList out = PosTablesState::consolidateLocalTableItems(in);
  // Six lines go in and only a and b join, which leaves five in their first order.
  ASSERT_EQ(out.size(), 5);
  const QVariantMap merged = out[0].toMap();
  EXPECT_EQ(merged.value("id").toString(), "a");
  // The sum 1 + 2 is written under both quantity and qty, so readers of either key see the same
  // count.
  EXPECT_EQ(merged.value("quantity").toInt(), 3);
  EXPECT_EQ(merged.value("qty").toInt(), 3);
  EXPECT_TRUE(merged.value("has_staff_addition").toBool());
  // The merged line keeps the id of a, the first one, and takes the staff id from b because a has
  // none.
  EXPECT_EQ(merged.value("staff_id").toString(), "u1");
  EXPECT_EQ(out[1].toMap().value("id").toString(), "c");
  EXPECT_EQ(out[2].toMap().value("id").toString(), "d");
  EXPECT_EQ(out[3].toMap().value("id").toString(), "e");
  EXPECT_EQ(out[4].toMap().value("id").toString(), "f");
}

TEST(TableGroups, StoredRowsOfOneTableKeepTheirOwnCountsSoASaveCannotCountThemTwice) {
  // Two customer orders of one dish, and a staff row already parked.
  PosTablesState st;
  // The three orders hold five rows with the counts 1, 2, 1, 1 and 1, six dishes in all. The last
  // two are alike staff rows, yet both must stay: if one row took over the count of another that
  // is still stored, a save would count those dishes again.
  st.unpaidOrders << QVariantMap{{"id", uuid(1)},
                                 {"table_id", "T1"},
                                 {"order_items", QVariantList{line(uuid(11), "P1", 1, {{"order_id", uuid(1)}})}}}
                  << QVariantMap{{"id", uuid(2)},
                                 {"table_id", "T1"},
                                 {"order_items", QVariantList{line(uuid(12), "P1", 2, {{"order_id", uuid(2)}}),
                                                              line(uuid(13), "P1", 1, {{"order_id", uuid(2)}})}}}
                  << QVariantMap{{"id", uuid(3)},
                                 {"table_id", "T1"},
                                 {"order_items",
                                  QVariantList{line(uuid(14), "P1", 1, {{"order_id", uuid(3)}, {"staff_id", "u1"}}),
                                               line(uuid(15), "P1", 1, {{"order_id", uuid(3)}, {"staff_id", "u1"}})}}};
  const QList<QVariantMap> groups = st.unpaidTableOrders();
  ASSERT_EQ(groups.size(), 1);
  QVariantList lines = groups[0].value("order_items").toList();
  // Each stored row stays a line of its own with its own count.
  ASSERT_EQ(lines.size(), 5);
  for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].toMap().value("id").toString(), uuid(11 + i));
  EXPECT_EQ(lines[1].toMap().value("quantity").toInt(), 2);
  // Six dishes at 50.0 make 300; a count added twice or a row lost would show here.
  EXPECT_DOUBLE_EQ(groups[0].value("total_price").toDouble(), 6 * 50.0);

  // A line added here still grows the like staff row, and once.
  const QVariantMap product{{"id", "P1"}, {"name", "ชาเย็น"}};
  // The call changes the list in place and returns the index of the line it grew or added. Of the
  // two like staff rows the first, uuid(14), goes from 1 to 2, and the customers' rows of the same
  // product are passed over.
  const int at = tables::addProductToTableLines(lines, product, {{"final", 50.0}}, groups[0].value("id").toString(),
                                                "u1", "2026-01-01T00:00:00Z");
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[at].toMap().value("id").toString(), uuid(14));
  EXPECT_EQ(lines[at].toMap().value("quantity").toInt(), 2);
  EXPECT_TRUE(lines[at].toMap().value("is_local").toBool());
  // What a save sends: every row once, the counts adding up to what was ordered.
  const QList<QVariantMap> renewed = tables::renewLineIds(
      [&] {
        QList<QVariantMap> l;
        for (const QVariant& v : lines) l << v.toMap();
        return l;
      }(),
      [] { return QStringLiteral("00000000-0000-4000-8000-999999999999"); });
  // Six ordered dishes and the one added make 7. The id generator above returns one fixed id, so
  // if two lines were renewed they would share it and the set would hold fewer than five ids.
  int sum = 0;
  QSet<QString> ids;
  for (const QVariantMap& l : renewed) {
    sum += l.value("quantity").toInt();
    ids.insert(l.value("id").toString());
  }
  EXPECT_EQ(sum, 7);
  EXPECT_EQ(ids.size(), 5);
}

TEST(TableLines, ALineCustomisedHereIsSavedAsAChangeAndAServedRowKeepsItsServedCount) {
  // The starting row has an order_id and a count of 2 but no is_local mark, which makes it a row
  // already sent.
  const QVariantMap served =
      line(uuid(1), "P1", 2, {{"order_id", uuid(9)}, {"variant", "normal"}, {"note", "เพิ่ม: เจลลี่"}});
  // The price of the special size. It should reach the line only when the size really changes, so
  // the other two cases expect the old 50.0.
  const QVariantMap special{
      {"final", 60.0}, {"original", 65.0}, {"discount", 5.0}, {"promotion_snapshot", QVariantMap{{"id", "d1"}}}};
  const QVariantList toppings{QVariantMap{{"topping_id", "t1"}, {"name", "ไข่มุก"}, {"price", 10.0}, {"qty", 1}}};
  struct Case {
    const char* name;
    QVariantMap result;
    QString variant;
    double price;
    QVariant note;
  };
  // The result map is what the customising step hands back. " normal " with blanks around it and
  // an empty variant both count as the size the row already has, and an empty note counts as no
  // note.
  const QList<Case> cases{
      {.name = "new size",
       .result = {{"variant", "special"}, {"note", "เพิ่ม: พุดดิ้ง"}, {"toppings", toppings}},
       .variant = "special",
       .price = 60.0,
       .note = QString("เพิ่ม: พุดดิ้ง")},
      {.name = "same size keeps its price",
       .result = {{"variant", " normal "}, {"note", QVariant()}},
       .variant = "normal",
       .price = 50.0,
       .note = QVariant()},
      {.name = "blank size is the normal one",
       .result = {{"variant", ""}, {"note", ""}},
       .variant = "normal",
       .price = 50.0,
       .note = QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QVariantMap out = tables::customisedTableLine(served, c.result, special);
    // A normal size may be held as blank or as the word itself, so a blank one is read as "normal"
    // before the comparison.
    EXPECT_EQ(read::trimmed(out.value("variant")).isEmpty() ? QString("normal") : out.value("variant").toString(),
              c.variant);
    EXPECT_DOUBLE_EQ(out.value("price").toDouble(), c.price);
    // For a missing key value() gives an invalid QVariant, so a note that was taken out compares
    // equal to the expected QVariant(). An empty string left in its place would not.
    EXPECT_EQ(out.value("note"), c.note);
    EXPECT_EQ(out.value("quantity").toInt(), 2);
    EXPECT_TRUE(out.value("is_local").toBool());
    // The change makes the row local again, and cloud_qty keeps the count that was sent, 2, beside
    // the current quantity.
    EXPECT_EQ(out.value("cloud_qty").toInt(), 2);
    EXPECT_EQ(out.value("id").toString(), uuid(1));
  }
  const QVariantMap changed = tables::customisedTableLine(served, cases[0].result, special);
  EXPECT_EQ(changed.value("toppings_snapshot").toList(), toppings);
  EXPECT_DOUBLE_EQ(changed.value("original_price").toDouble(), 65.0);
  EXPECT_EQ(changed.value("promotion_snapshot").toMap().value("id").toString(), "d1");
  // Changed again, it still remembers the count served before the first change.
  QVariantMap twice = changed;
  // The quantity is moved to 3 so that the two counts differ: if the second change recorded the
  // served count anew, cloud_qty would become 3 instead of 2.
  twice.insert("quantity", 3);
  EXPECT_EQ(tables::customisedTableLine(twice, cases[1].result, special).value("cloud_qty").toInt(), 2);
  // A line never sent has no served count.
  const QVariantMap fresh =
      tables::customisedTableLine(line("n", "P1", 1, {{"is_local", true}}), cases[0].result, special);
  EXPECT_FALSE(fresh.contains("cloud_qty"));
  // The changed served row is still a row of its own: a like line is not folded into it.
  const QVariantList lines{changed, line(uuid(2), "P1", 1,
                                         {{"order_id", uuid(9)},
                                          {"variant", "special"},
                                          {"note", "เพิ่ม: พุดดิ้ง"},
                                          {"toppings_snapshot", toppings},
                                          {"staff_id", "u1"}})};
  EXPECT_EQ(PosTablesState::consolidateLocalTableItems(lines).size(), 2);
}

TEST(TableQrLink, TheOrderingLinkEndsWithTheTableIdAndInTheRotatingModeItsToken) {
  struct Case {
    const char* mode;
    const char* token;
    const char* link;
  };
  // The token follows the table id with no separator. Static mode leaves it out, an empty mode
  // acts like the rotating one, blanks around the token are cut, and an empty token leaves the
  // plain table link.
  const QList<Case> cases{{.mode = "static", .token = "TOK1", .link = "https://shop.test/shop/b1/table/T1"},
                          {.mode = "rotating", .token = "TOK1", .link = "https://shop.test/shop/b1/table/T1TOK1"},
                          {.mode = "rotating", .token = " TOK2 ", .link = "https://shop.test/shop/b1/table/T1TOK2"},
                          {.mode = "", .token = "TOK1", .link = "https://shop.test/shop/b1/table/T1TOK1"},
                          {.mode = "rotating", .token = "", .link = "https://shop.test/shop/b1/table/T1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + "/" + c.token);
    EXPECT_EQ(tables::tableOrderUrl("https://shop.test", " b1 ", " T1 ", c.mode, c.token), c.link);
  }
  // The environment variable replaces the base address. Its blanks and the closing slash are cut,
  // since the link adds a slash of its own before "shop".
  qputenv("QV_SHOP_WEB_BASE", " https://127.0.0.1:9/ ");
  EXPECT_EQ(tables::shopWebBase(), "https://127.0.0.1:9");
  // Environment variables belong to the whole process, so it is removed again before later tests
  // run. A failed EXPECT does not end the test, so this line is still reached.
  qunsetenv("QV_SHOP_WEB_BASE");
}

TEST(TableLines, ATapGrowsAStaffLineButNeverTheCustomersOwn) {
  QVariantList lines{line("c", "P1", 2)};
  const QVariantMap product{{"id", "P1"}, {"name", "ชาเย็น"}};
  const QVariantMap price{{"final", 40.0}, {"original", 45.0}, {"discount", 5.0}};
  // The first tap finds only the customer's line, which has no staff mark, and appends a staff
  // line at index 1. The second tap finds that line and raises it to 2, so both calls return 1.
  EXPECT_EQ(tables::addProductToTableLines(lines, product, price, "O1", "u1", "2026-01-01T00:00:00Z"), 1);
  EXPECT_EQ(tables::addProductToTableLines(lines, product, price, "O1", "u1", "2026-01-01T00:00:00Z"), 1);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].toMap().value("quantity").toInt(), 2);
  const QVariantMap staff = lines[1].toMap();
  EXPECT_EQ(staff.value("quantity").toInt(), 2);
  // The line is charged at the final price, not at the original 45.0.
  EXPECT_EQ(staff.value("price").toDouble(), 40.0);
  EXPECT_EQ(staff.value("staff_id").toString(), "u1");
  EXPECT_TRUE(staff.value("is_local").toBool());
  EXPECT_TRUE(PosTablesState::isUuid(staff.value("id").toString()));
}

TEST(TableTokens, AfterPaymentTheTableKeepsItsUnusedTokensElseGetsOneNew) {
  // T1's five entries come down to KEEP: its copy with blanks is trimmed and dropped as a
  // duplicate, USED was spent by the paid group, and the empty and "null" entries are no tokens.
  // T2 holds its token under the single key access_token.
  const QList<QVariantMap> tables{
      {{"id", "T1"}, {"label", "A1"}, {"access_tokens", QVariantList{"KEEP", " KEEP ", "USED", "", "null"}}},
      {{"id", "T2"}, {"label", "A2"}, {"access_token", "ONLY"}}};
  int made = 0;
  // Counts its calls, so the test can tell a kept token from a newly made one.
  const auto fresh = [&] {
    ++made;
    return PosTablesState::generateTableToken();
  };
  QVariantMap group{{"table_id", "T1"}, {"_table_access_tokens", QVariantList{"USED"}}};
  EXPECT_EQ(checkout::nextTableTokensAfterPayment(group, tables, fresh), QStringList{"KEEP"});
  EXPECT_EQ(made, 0);
  // This bill has no table id, so T2 is found by its label, and the spent token is read from a
  // source order under its camel case key. With ONLY spent nothing is left, and exactly one new
  // token is made.
  QVariantMap all{{"table_label", "A2"}, {"_source_orders", QVariantList{QVariantMap{{"tableAccessToken", "ONLY"}}}}};
  const QStringList next = checkout::nextTableTokensAfterPayment(all, tables, fresh);
  ASSERT_EQ(next.size(), 1);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(next.first().size(), 6);
  EXPECT_TRUE(QRegularExpression("^[A-Z0-9]{6}$").match(next.first()).hasMatch());
  EXPECT_NE(next.first(), "ONLY");
  // Tokens come from the system's random source: two in a row differ.
  EXPECT_NE(PosTablesState::generateTableToken(), PosTablesState::generateTableToken());
  EXPECT_TRUE(checkout::tableTokens({{"id", "T9"}}).isEmpty());
}

TEST(TableSave, TheOrderIdIsAUuidOfTheBillAndLineIdsAreUniqueUuids) {
  EXPECT_EQ(tables::existingOrderId({{"id", uuid(1)}}), uuid(1));
  // The group's own id is no UUID, so the source ids are searched in order; "local-1" is skipped
  // and the first UUID wins.
  EXPECT_EQ(tables::existingOrderId(
                {{"id", "table-group-table:T1"}, {"_source_order_ids", QVariantList{"local-1", uuid(2), uuid(3)}}}),
            uuid(2));
  EXPECT_FALSE(tables::existingOrderId({{"id", "table-group-table:T1"}}));
  // Starting at 50 makes the generated ids 51 and up, which cannot be taken for the given uuid(7).
  int n = 50;
  const auto next = [&] { return uuid(++n); };
  const QList<QVariantMap> out =
      tables::renewLineIds({line(uuid(7), "P", 1), line(uuid(7), "P", 1), line("short", "P", 1), {}}, next);
  // The first holder of an id keeps it. The duplicate, the id that is no UUID and the line without
  // an id are renewed in list order, giving 51, 52 and 53.
  EXPECT_EQ(out[0].value("id").toString(), uuid(7));
  EXPECT_EQ(out[1].value("id").toString(), uuid(51));
  EXPECT_EQ(out[2].value("id").toString(), uuid(52));
  EXPECT_EQ(out[3].value("id").toString(), uuid(53));
}

TEST(TableSave, ParkRowsAndThePayloadCarryTheLinesAsTheBillHoldsThem) {
  const QVariantMap order{{"table_id", "T1"}, {"table_label", "A1"}, {"table_access_token", "TOK"}};
  const QVariantMap row = tables::localOrderRow(order, uuid(1), "brand", 120.0, "pending", "NOW");
  EXPECT_EQ(row.value("channel").toString(), "staff_pos");
  // The order has no creation time of its own, so the given time fills it.
  EXPECT_EQ(row.value("created_at").toString(), "NOW");
  EXPECT_FALSE(row.contains("cancelled_at"));
  const QVariantMap l = line(
      uuid(2), "P1", 2, {{"toppings_snapshot", QVariantList{QVariantMap{{"name", "ไข่"}}}}, {"product_name", "ข้าวผัด"}});
  const QVariantMap item = tables::parkItemRow(l, uuid(1), "NOW");
  // The row for the local database holds the toppings as compact JSON text, while the payload
  // checked below sends them as a list.
  EXPECT_EQ(item.value("toppings_snapshot").toString(), R"([{"name":"ไข่"}])");
  EXPECT_EQ(item.value("status").toString(), "active");
  // A cancelled line with neither id nor order_item_id cannot be tied to a stored row, so the
  // result is an empty map.
  EXPECT_TRUE(tables::cancelledItemRow(QVariantMap{{"status", "cancelled"}}, uuid(1), "NOW").isEmpty());
  // With an id the row is built, and a missing product name is replaced by the general word for
  // food.
  EXPECT_EQ(tables::cancelledItemRow(QVariantMap{{"order_item_id", "x"}, {"status", "cancelled"}}, uuid(1), "NOW")
                .value("product_name"),
            "อาหาร");
  const QVariantMap payload = tables::saveTableOrderPayload(row, {l}, std::nullopt, "NOW");
  EXPECT_EQ(payload.value("action").toString(), "save_table_order");
  // isNull() is also true for a missing key, so this accepts a null as well as an absent token;
  // the next check wants the key gone from the order data altogether.
  EXPECT_TRUE(payload.value("fcm_token").isNull());
  EXPECT_FALSE(payload.value("orderData").toMap().contains("fcm_token"));
  const QVariantMap sent = payload.value("itemsToSave").toList().value(0).toMap();
  // The line has no order_id of its own, so it is taken from the order row.
  EXPECT_EQ(sent.value("order_id").toString(), uuid(1));
  EXPECT_EQ(sent.value("quantity").toInt(), 2);
  EXPECT_EQ(sent.value("toppings_snapshot").toList().size(), 1);
}

TEST(TableSave, ASendCountsOnlyWhenTheAnswerSaysSuccess) {
  struct Case {
    int status;
    const char* body;
    bool accepted;
  };
  // Only 200 and 201 count, and only with success as a JSON boolean: the text "true", an empty
  // body or any other status is a refusal, even when the body claims success.
  for (const Case& c : {Case{.status = 200, .body = R"({"success":true})", .accepted = true},
                        Case{.status = 201, .body = R"({"success":true})", .accepted = true},
                        Case{.status = 200, .body = R"({"success":false})", .accepted = false},
                        Case{.status = 201, .body = R"({"success":"true"})", .accepted = false},
                        Case{.status = 200, .body = "", .accepted = false},
                        Case{.status = 204, .body = R"({"success":true})", .accepted = false},
                        Case{.status = 500, .body = R"({"success":true})", .accepted = false}})
    EXPECT_EQ(tables::sendAccepted(c.status, c.body), c.accepted) << c.status << " " << c.body;
}

TEST(TableCancel, ALinesOrderIsItsOwnElseTheOrderHoldingItElseTheBills) {
  const QVariantMap group{{"_source_order_ids", QVariantList{"local", uuid(9)}}};
  const QList<QVariantMap> unpaid{{{"id", uuid(5)}, {"order_items", QVariantList{QVariantMap{{"id", "L1"}}}}}};
  // A line whose own order_id is a UUID needs no search.
  EXPECT_EQ(tables::resolveLineOrderId({{"id", "L0"}, {"order_id", uuid(3)}}, unpaid, group), uuid(3));
  // "table-group-x" is no UUID, so the unpaid orders are searched for the line, and order 5 holds
  // L1.
  EXPECT_EQ(tables::resolveLineOrderId({{"id", "L1"}, {"order_id", "table-group-x"}}, unpaid, group), uuid(5));
  // L2, named by order_item_id, is in no unpaid order, so the first UUID among the group's source
  // ids is used and "local" is passed over.
  EXPECT_EQ(tables::resolveLineOrderId({{"order_item_id", "L2"}}, unpaid, group), uuid(9));
  const QVariantMap p = tables::cancelItemPayload("L2", "", "b", "NOW", std::nullopt);
  // An empty order id and an absent token leave their keys out of the payload instead of being
  // sent as blanks.
  EXPECT_FALSE(p.contains("orderId"));
  EXPECT_FALSE(p.contains("fcm_token"));
}

TEST(TableLeave, UnsentLinesJoinLikeWalkInLinesOrBecomeTheirOwn) {
  // Walk-in lines hold the product under id, the line id under order_item_id and the count under
  // qty, so a table line has to be converted on its way over.
  QList<QVariantMap> walkIn{{{"order_item_id", "w1"}, {"id", "A"}, {"variant", "normal"}, {"qty", 1}}};
  const QVariantMap order{
      {"order_items",
       QVariantList{
           line("t1", "A", 2, {{"is_local", true}}),
           line("t2", "A", 1, {{"is_local", true}, {"toppings_snapshot", QVariantList{QVariantMap{{"id", "egg"}}}}}),
           line("t3", "B", 1, {{"is_local", true}, {"quantity", "2.7"}}),
           line("t4", "C", 1, {{"is_local", true}, {"status", "cancelled"}}), line("t5", "D", 1)}}};
  // t4 is cancelled and t5 has no is_local mark, which leaves t1, t2 and t3 as unsent.
  const QList<QVariantMap> unsent = tables::unsentLines(order);
  ASSERT_EQ(unsent.size(), 3);
  tables::transferIntoWalkIn(walkIn, unsent, "draft");
  ASSERT_EQ(walkIn.size(), 3);
  // t1 has no variant, which equals "normal", so it joins w1: 1 + 2 = 3.
  EXPECT_EQ(walkIn[0].value("qty").toInt(), 3);
  // t2 is the same product but has a topping, so it becomes a line of its own.
  EXPECT_EQ(walkIn[1].value("order_item_id").toString(), "t2");
  EXPECT_EQ(walkIn[1].value("order_id").toString(), "draft");
  // The text "2.7" is cut to the whole number 2, not rounded to 3.
  EXPECT_EQ(walkIn[2].value("qty").toInt(), 2);
  const QVariantList kept = tables::withoutLocalLines(order.value("order_items").toList());
  // Every local line goes, the cancelled t4 included, so only t5 remains at the table.
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].toMap().value("id").toString(), "t5");
}

TEST(HeldBills, NumbersFollowTheHighestLabel) {
  EXPECT_EQ(tables::nextHeldBillNumber({}), 1);
  // The next number is the highest plus one, not the count plus one: 1 and 3 give 4, and the gap
  // at 2 is not filled.
  EXPECT_EQ(tables::nextHeldBillNumber({"พักบิล 1", "พักบิล 3"}), 4);
  // The blank before the number may be missing, but a letter after it or a label without the full
  // prefix gives 0, meaning no number.
  EXPECT_EQ(tables::heldBillNumber("พักบิล2"), 2);
  EXPECT_EQ(tables::heldBillNumber("พักบิล 2a"), 0);
  EXPECT_EQ(tables::heldBillNumber("บิล 7"), 0);
}

TEST(HeldBills, LikeHeldLinesAddUpAndOthersComeInUnderNewIds) {
  QList<QVariantMap> bill{{{"order_item_id", "c1"}, {"id", "A"}, {"variant", "normal"}, {"qty", 1}}};
  int n = 0;
  // h1 equals c1 and adds up to 3. h3 finds no like line and comes in as new-2, and h4 then joins
  // that newly added line, 1 + 4 = 5, so each held line is compared with the bill as it has grown
  // so far.
  tables::mergeHeldLines(bill,
                         {{{"order_item_id", "h1"}, {"id", "A"}, {"variant", "normal"}, {"qty", 2}},
                          {{"order_item_id", "h2"}, {"id", "A"}, {"variant", "normal"}, {"note", ""}, {"qty", 1}},
                          {{"order_item_id", "h3"}, {"id", "B"}, {"variant", "normal"}, {"qty", 1}},
                          {{"order_item_id", "h4"}, {"id", "B"}, {"variant", "normal"}, {"qty", 4}}},
                         [&] { return QStringLiteral("new-%1").arg(++n); });
  ASSERT_EQ(bill.size(), 3);
  EXPECT_EQ(bill[0].value("qty").toInt(), 3);
  // An empty note is not an absent one.
  EXPECT_EQ(bill[1].value("order_item_id").toString(), "new-1");
  EXPECT_EQ(bill[2].value("order_item_id").toString(), "new-2");
  EXPECT_EQ(bill[2].value("qty").toInt(), 5);
}

TEST(KitchenTicket, TheTicketListsEveryLiveLineOfTheBill) {
  tables::KitchenTicketInput in;
  // The list mixes a live line without quantity or price, a cancelled one and a bare number that
  // is no line at all; only the first may reach the kitchen.
  in.tableOrder = QVariantMap{{"id", "table-group-table:T1"},
                              {"_source_order_ids", QVariantList{uuid(1), uuid(2)}},
                              {"table", QVariantMap{{"label", "A5"}}},
                              {"order_items", QVariantList{QVariantMap{{"name", "น้ำเปล่า"}},
                                                           QVariantMap{{"name", "x"}, {"status", "cancelled"}}, 7}}};
  in.nowMs = 42;
  const QVariantMap t = tables::kitchenTicket(in);
  // A group's own id is no order id, so the ticket shows the ids of its source orders joined by a
  // comma.
  EXPECT_EQ(t.value("id").toString(), uuid(1) + ", " + uuid(2));
  EXPECT_EQ(t.value("order_id").toString(), t.value("id").toString());
  EXPECT_EQ(t.value("table_label").toString(), "A5");
  // The input names no shop, so the default name is used.
  EXPECT_EQ(t.value("brand_name").toString(), qv::checkout::kDefaultShopName);
  const QVariantList items = t.value("items").toList();
  ASSERT_EQ(items.size(), 1);
  // A missing quantity counts as 1 and a missing price as 0.
  EXPECT_EQ(items[0].toMap().value("quantity").toInt(), 1);
  EXPECT_EQ(items[0].toMap().value("price").toDouble(), 0.0);
  // Without a table order the cart lines are used, and the given time in milliseconds serves as
  // the ticket id.
  tables::KitchenTicketInput walkIn;
  walkIn.cartLines = {{{"name", "ชา"}, {"qty", 2}}};
  walkIn.nowMs = 42;
  EXPECT_EQ(tables::kitchenTicket(walkIn).value("id").toString(), "42");
  EXPECT_EQ(tables::kitchenTicket(walkIn).value("table_label").toString(), "Walk-in");
  // A bill whose lines are all cancelled gives no items, which a caller can test before printing.
  tables::KitchenTicketInput none;
  none.tableOrder = QVariantMap{{"order_items", QVariantList{QVariantMap{{"status", "cancelled"}}}}};
  EXPECT_TRUE(tables::kitchenTicketItems(none).isEmpty());
}

}  // namespace
