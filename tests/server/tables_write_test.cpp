// POST "/tables": the table order and the zone order of the user's own
// store, new QR tickets of a table (kept, listed by /pos/init, taken by the
// ordering page, spent by a payment), each refused with a 400 naming the
// field, with 404 for another store's table and 403 without the right.
#include <QRegularExpression>
#include <QSet>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Posts table actions to the server as the owner and checks them through what the POS start then
// serves, since that is where a till reads tables, zone order and tickets. tables() sends an
// action, initTables() and initTable() read the result back, and generate() issues tickets that
// link() and orderByLink() use the way a customer's phone would. Refusals are checked for their
// status, and where a write could have slipped through, the database is read as well. The ticket
// test is one sequence: issue, order, switch the QR mode, pay, with each step resting on the ones
// before.
class TablesWriteTest : public ServerTest {
 protected:
  LocalServer::Reply tables(const QJsonObject& body, const QString& token = {},
                            const QString& brand = LocalServer::demoBrandId()) {
    // An empty token means the owner. A request with no sign-in at all has to call server.post
    // directly, as the 401 check does.
    return server.post("/api/tables", body, token.isEmpty() ? ownerToken() : token, brand);
  }
  QJsonArray initTables() {
    const auto r = server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId());
    EXPECT_EQ(r.status, 200);
    return r.json.value("tables").toArray();
  }
  QJsonObject initTable(const QString& label) {
    // An unknown label gives an empty object, which callers then read as a table with an empty
    // ticket list.
    for (const QJsonValue& v : initTables())
      if (v.toObject().value("label").toString() == label) return v.toObject();
    return {};
  }
  QStringList generate(const QString& label, int count) {
    const auto r = tables({{"action", "generate_tokens"}, {"id", tableId(label)}, {"label", label}, {"count", count}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    QStringList out;
    for (const QJsonValue& v : r.json.value("tokens").toArray()) out << v.toString();
    return out;
  }
  LocalServer::Reply orderByLink(const QString& link) {
    // No token is passed: the customer is not signed in, and the link alone says which store and
    // table the order is for.
    return server.post(
        "/customer/orders",
        QJsonObject{{"link", link}, {"items", QJsonArray{QJsonObject{{"product_id", productId()}, {"quantity", 1}}}}});
  }
  // Leave the token out to get the static link of the table, or pass a ticket to get the link its
  // QR carries.
  QString link(const QString& label, const QString& token = {}) {
    return server.baseUrl() + "/shop/" + LocalServer::demoBrandId() + "/table/" + tableId(label) + token;
  }
};

TEST_F(TablesWriteTest, AReorderIsTheOrderThePosStartServesNext) {
  QJsonArray items;
  // An order mixed across both label groups, so it cannot come out of sorting by label.
  const QStringList labels{"G4", "A1", "G1", "A6", "A2", "A3", "A4", "A5", "G2", "G3"};
  // The position in the list becomes the sort_order: G4 gets 0, A1 gets 1, and G3 gets 9.
  for (int i = 0; i < labels.size(); ++i) items.append(QJsonObject{{"id", tableId(labels[i])}, {"sort_order", i}});
  const auto r = tables({{"action", "reorder"}, {"items", items}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  QStringList served;
  for (const QJsonValue& v : initTables()) served << v.toObject().value("label").toString();
  EXPECT_EQ(served, labels);
}

TEST_F(TablesWriteTest, AZoneOrderIsKeptTrimmedOnceEachWithoutTheAllTab) {
  // Five entries go in and two come out: the padded name is trimmed, the all filter and the empty
  // name are dropped, and the repeated zone is kept once.
  const auto r =
      tables({{"action", "reorder_zones"}, {"zones", QJsonArray{" สวนหน้าร้าน ", "ทั้งหมด", "", "ในร้าน", "ในร้าน"}}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const auto init = server.get("/api/pos/init", ownerToken(), LocalServer::demoBrandId());
  EXPECT_EQ(init.json.value("table_zone_order").toArray(), (QJsonArray{"สวนหน้าร้าน", "ในร้าน"}));
}

TEST_F(TablesWriteTest, BadBodiesAreRefusedNamingTheField) {
  QJsonArray tooMany;
  // Every item has a valid id and a valid order, so the length of 2001 is what stands out in this
  // body.
  for (int i = 0; i < 2001; ++i) tooMany.append(QJsonObject{{"id", tableId("A1")}, {"sort_order", 0}});
  const QString a1 = tableId("A1");
  // "field" is the name that the message must put in quotes; "name" only labels the case in a
  // failure.
  struct Case {
    const char* name;
    QJsonObject body;
    const char* field;
  } cases[] = {
      // Without an action the body is a new table, which needs a label.
      {"no action", {{"items", QJsonArray{}}}, "label"},
      {"unknown action", {{"action", "explode"}}, "action"},
      {"items not a list", {{"action", "reorder"}, {"items", "x"}}, "items"},
      {"too many items", {{"action", "reorder"}, {"items", tooMany}}, "items"},
      {"item without id", {{"action", "reorder"}, {"items", QJsonArray{QJsonObject{{"sort_order", 1}}}}}, "id"},
      {"negative order",
       {{"action", "reorder"}, {"items", QJsonArray{QJsonObject{{"id", a1}, {"sort_order", -1}}}}},
       "sort_order"},
      {"fractional order",
       {{"action", "reorder"}, {"items", QJsonArray{QJsonObject{{"id", a1}, {"sort_order", 1.5}}}}},
       "sort_order"},
      {"zones not a list", {{"action", "reorder_zones"}, {"zones", 3}}, "zones"},
      {"zone not a text", {{"action", "reorder_zones"}, {"zones", QJsonArray{1}}}, "zones"},
      {"no count", {{"action", "generate_tokens"}, {"id", a1}}, "count"},
      {"count 0", {{"action", "generate_tokens"}, {"id", a1}, {"count", 0}}, "count"},
      {"count 51", {{"action", "generate_tokens"}, {"id", a1}, {"count", 51}}, "count"},
      {"no table id", {{"action", "generate_tokens"}, {"count", 2}}, "id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = tables(c.body);
    EXPECT_EQ(r.status, 400) << r.body.toStdString();
    // The message names the field in quotes, escaped in the JSON answer.
    EXPECT_TRUE(r.body.contains(QByteArray("\\\"") + c.field + "\\\"")) << r.body.toStdString();
  }
  // The negative and fractional orders were aimed at A1. Finding no A1 row with a non-zero order
  // shows that they left it alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE brand_id = ? AND sort_order <> 0 AND label = 'A1'",
                  {LocalServer::demoBrandId()}),
            0);
}

TEST_F(TablesWriteTest, AnotherStoresTableIsUnknownAndStaffWithoutTheRightAreRefused) {
  const QString otherTable =
      server.scalar("SELECT id FROM tables WHERE brand_id <> ? LIMIT 1", {LocalServer::demoBrandId()}).toString();
  ASSERT_FALSE(otherTable.isEmpty());
  // Kept so that the row can be compared after the refused reorder; a 404 alone would not show
  // that nothing was written.
  const QString before = server.scalar("SELECT sort_order FROM tables WHERE id = ?", {otherTable}).toString();
  auto r = tables({{"action", "reorder"}, {"items", QJsonArray{QJsonObject{{"id", otherTable}, {"sort_order", 9}}}}});
  EXPECT_EQ(r.status, 404) << r.body.toStdString();
  EXPECT_EQ(server.scalar("SELECT sort_order FROM tables WHERE id = ?", {otherTable}).toString(), before);
  r = tables({{"action", "generate_tokens"}, {"id", otherTable}, {"count", 1}});
  EXPECT_EQ(r.status, 404);
  // The other store's owner may not name the demo store.
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  r = tables({{"action", "reorder_zones"}, {"zones", QJsonArray{"x"}}}, other);
  EXPECT_EQ(r.status, 403);
  // The chef has neither the table nor the POS right; the cashier has the POS's.
  const QString chef = server.login(server.chefEmail(), server.passwords().chef);
  EXPECT_EQ(tables({{"action", "reorder_zones"}, {"zones", QJsonArray{"x"}}}, chef).status, 403);
  const QString cashier = server.login(server.cashierEmail(), server.passwords().cashier);
  // The POS right is enough to order zones, although the same cashier may not create tables or
  // move them between zones.
  EXPECT_EQ(tables({{"action", "reorder_zones"}, {"zones", QJsonArray{"x"}}}, cashier).status, 200);
  // Neither token nor store is sent, so the answer is 401 (not signed in) and not 403 (signed in
  // without the right).
  EXPECT_EQ(server.post("/api/tables", QJsonObject{{"action", "reorder_zones"}, {"zones", QJsonArray{}}}).status, 401);
}

TEST_F(TablesWriteTest, NewTicketsAreKeptListedOrderedWithAndSpentByAPayment) {
  // Read before new tickets are made, because the list below must still start with this token.
  const QString access = server.tableAccessToken(LocalServer::demoBrandId(), "A2");
  const QStringList fresh = generate("A2", 3);
  ASSERT_EQ(fresh.size(), 3);
  // A set drops repeats, so a size of 3 means that the three tickets differ.
  EXPECT_EQ(QSet<QString>(fresh.begin(), fresh.end()).size(), 3);
  for (const QString& t : fresh) {
    // The alphabet below needs no escaping in a URL, so a ticket can stand in a link as it is.
    EXPECT_GE(t.size(), 24);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]+$").match(t).hasMatch()) << t.toStdString();
  }
  QStringList listed;
  for (const QJsonValue& v : initTable("A2").value("access_tokens").toArray()) listed << v.toString();
  // The table's own access token comes first, followed by the tickets in the order they were
  // issued.
  EXPECT_EQ(listed, QStringList{access} + fresh);

  // The ordering page takes the link a ticket's QR carries, not a made-up one.
  auto r = orderByLink(link("A2", fresh[1]));
  ASSERT_EQ(r.status, 201) << r.body.toStdString();
  const QString order = r.json.value("order").toObject().value("id").toString();
  EXPECT_EQ(server.scalar("SELECT table_id FROM orders WHERE id = ?", {order}).toString(), tableId("A2"));
  EXPECT_EQ(orderByLink(link("A2", "made-up")).status, 404);
  EXPECT_EQ(orderByLink(link("A3", fresh[1])).status, 404);  // another table's ticket
  // A static link opens only in a store whose mode is static (the demo's).
  EXPECT_EQ(orderByLink(link("A3")).status, 201);
  // Switching the mode must come after the static order above: the same A3 link gave 201 before
  // and gives 404 now, while a ticket still opens its table.
  ASSERT_TRUE(server.setBrandConfig({"table_qr_mode=rotating"}));
  EXPECT_EQ(orderByLink(link("A3")).status, 404);
  EXPECT_EQ(orderByLink(link("A2", fresh[0])).status, 201);

  // Paying the bill that used a ticket spends it.
  const auto paid = server.post(
      "/api/pos/checkout",
      QJsonObject{{"order_ids", QJsonArray{order}}, {"table_id", tableId("A2")}, {"used_tokens", QJsonArray{fresh[1]}}},
      ownerToken(), LocalServer::demoBrandId());
  ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
  listed.clear();
  for (const QJsonValue& v : initTable("A2").value("access_tokens").toArray()) listed << v.toString();
  // Only the ticket named in used_tokens is gone. fresh[0] was ordered with as well, but its bill
  // was not in this payment, so it stays.
  EXPECT_EQ(listed, (QStringList{access, fresh[0], fresh[2]}));
}

TEST_F(TablesWriteTest, ATableKeepsItsNewestTwoHundredTickets) {
  QStringList all;
  // Five rounds of 50 make 250 tickets. With 200 kept, the first 50 (indexes 0 to 49) drop out.
  for (int i = 0; i < 5; ++i) all << generate("A4", 50);
  const QJsonArray listed = initTable("A4").value("access_tokens").toArray();
  ASSERT_EQ(listed.size(), 201);  // the access token and 200 tickets
  // Index 0 is the access token, so index 1 is the oldest ticket still kept, number 50 of all
  // those issued.
  EXPECT_EQ(listed.at(1).toString(), all.at(50));
  EXPECT_EQ(listed.last().toString(), all.last());
}

}  // namespace
