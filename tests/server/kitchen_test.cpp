// "/kitchen/...": the store's open orders as the kitchen sees them, with
// their state kept apart from the bill (a park sent again or a payment
// leaves it), forward-only state changes, item and order cancels that the
// bill follows, the store and permission checks, and the demo orders.
#include <QDateTime>
#include <QProcess>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// UTC with milliseconds, taken anew at each call. A negative offset lies in the past, so
// nowIso(-60) is one minute ago.
QString nowIso(qint64 offsetSecs = 0) {
  return QDateTime::currentDateTimeUtc().addSecs(offsetSecs).toString(Qt::ISODateWithMs);
}

// Helpers shared by the kitchen tests. Bills go in through sync(), as a device sends them, and are
// then read or changed through the kitchen paths. Helpers that return a value check with EXPECT,
// because the ASSERT macros need a function returning void.
class KitchenApi : public ServerTest {
 protected:
  // Static, because the helpers below use it as a default argument, where a non-static member
  // could not be called.
  static QString brand() { return LocalServer::demoBrandId(); }
  // A table bill parked by the POS, created `ageSecs` ago.
  QString park(const QString& table, QStringList* lines = nullptr, qint64 ageSecs = 60, QString id = {}) {
    // Passing the id of an earlier bill parks that bill again; an empty id starts a new one.
    if (id.isEmpty()) id = uuid();
    const QString line = uuid();
    // Appended, not replaced, so one list can gather the lines of several parks. The line id is
    // new at each call, even for a bill parked before.
    if (lines) *lines << line;
    QJsonObject body = forms::saveTableOrder(brand(), id, tableId(table), {forms::item(line, id, productId(), 2, 50)});
    // This is a copy of the nested object, so the changes reach the request only once it is
    // inserted back into the body below.
    QJsonObject order = body.value("orderData").toObject();
    order.insert("created_at", nowIso(-ageSecs));
    // Two at 50 make 100, the figure the item cancel test starts from and returns to.
    order.insert("total_price", 100);  // as the device totals its line
    body.insert("orderData", order);
    const auto r = sync(body);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return id;
  }
  // An empty token means the owner here, so a request with no login at all cannot be made through
  // this helper.
  LocalServer::Reply orders(const QString& token = {}, const QString& brandId = brand()) {
    return server.get("/api/kitchen/orders", token.isEmpty() ? ownerToken() : token, brandId);
  }
  // The kitchen's list as id -> status.
  QMap<QString, QString> listed() {
    const auto r = orders();
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    // Keyed by id, so the server's order is lost; the test of the order reads the array itself.
    // Looking up an id that is not listed gives an empty status.
    QMap<QString, QString> out;
    for (const QJsonValue& v : r.json.value("data").toArray())
      out.insert(v.toObject().value("id").toString(), v.toObject().value("status").toString());
    return out;
  }
  LocalServer::Reply post(const QString& path, const QJsonObject& body, const QString& token = {},
                          const QString& brandId = brand()) {
    return server.post("/api/kitchen/" + path, body, token.isEmpty() ? ownerToken() : token, brandId);
  }
  // Acts as the owner in the demo store; tests of other people call post() with their own token.
  LocalServer::Reply setStatus(const QString& id, const QString& status) {
    return post("update-status", {{"orderId", id}, {"status", status}});
  }
  // Read from the orders table and not from the kitchen's reply, so it shows what happened to the
  // bill itself.
  double total(const QString& orderId) {
    return server.scalar("SELECT total_price FROM orders WHERE id = ?", {orderId}).toDouble();
  }
};

TEST_F(KitchenApi, ListsOpenOrdersOldestFirstWithTheirLines) {
  QStringList lines;
  // Ages of 600 and 30 seconds leave no doubt which order is older, and both lie well within the
  // day the list covers.
  const QString older = park("A1", &lines, 600);
  const QString newer = park("A2", nullptr, 30);
  const auto r = orders();
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_TRUE(r.json.value("success").toBool());
  const QJsonArray data = r.json.value("data").toArray();
  // Stops the test here on a wrong count, before the entries are indexed.
  ASSERT_EQ(data.size(), 2);
  EXPECT_EQ(data[0].toObject().value("id").toString(), older);
  EXPECT_EQ(data[1].toObject().value("id").toString(), newer);
  const QJsonObject first = data[0].toObject();
  EXPECT_EQ(first.value("status").toString(), "pending");
  EXPECT_EQ(first.value("table_label").toString(), "A1");
  const QJsonArray items = first.value("order_items").toArray();
  ASSERT_EQ(items.size(), 1);
  const QJsonObject item = items[0].toObject();
  EXPECT_EQ(item.value("id").toString(), lines.first());
  // A line has a state of its own, "active" or "cancelled", beside the "pending" of its order.
  EXPECT_EQ(item.value("status").toString(), "active");
  EXPECT_EQ(item.value("quantity").toInt(), 2);
  EXPECT_EQ(item.value("product_name").toString(), "ลาเต้");
  // The table's access token must not reach the kitchen's screens with the order.
  EXPECT_FALSE(first.contains("table_access_token"));
}

TEST_F(KitchenApi, OrdersOlderThanADayAreNotListed) {
  // 25 hours are 90,000 seconds, one hour past the 86,400 of a day.
  const QString old = park("A1", nullptr, 25 * 3600);
  // Parked with the default age of 60 seconds. Without it, a list that was empty for some other
  // reason would pass as well.
  const QString recent = park("A2");
  const auto now = listed();
  EXPECT_FALSE(now.contains(old));
  EXPECT_TRUE(now.contains(recent));
}

// A café that takes the money first: the bill reaches the server already
// paid, and the kitchen still has to make what is on it.
TEST_F(KitchenApi, ACounterBillPaidAtOnceWaitsInTheKitchenWhenItHoldsFood) {
  const QString food = productId(), otherFood = productId(1);  // before the store has retail goods
  const QString goods = server.post("/api/master-products", {{"name", "น้ำดื่ม"}, {"price", 10}}, ownerToken(), brand())
                            .json.value("data")
                            .toObject()
                            .value("id")
                            .toString();
  // With an empty id the retail cases below would test nothing, so the test ends here if the
  // product was not created.
  ASSERT_FALSE(goods.isEmpty());
  const struct {
    const char* what;
    QStringList products;
    bool listed;
  } cases[] = {
      {"food", {food}, true},
      {"food and retail goods", {goods, otherFood}, true},
      {"retail goods only", {goods}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bill for each case, so that the state left by one cannot answer for the next.
    const QString id = uuid();
    QJsonArray lines;
    for (const QString& p : c.products) lines.append(forms::item(uuid(), id, p, 1, 50));
    // No table is passed, which makes this a counter bill. The payment carries the order itself
    // under "newOrderData", where a park uses "orderData".
    QJsonObject pay = forms::payment(brand(), id, uuid(), lines);
    QJsonObject order = pay.value("newOrderData").toObject();
    order.insert("created_at", nowIso(-30));
    pay.insert("newOrderData", order);
    ASSERT_EQ(sync(pay).status, 200);
    // A bill of retail goods alone gives the kitchen nothing to make, so there is no state to move
    // and the rest of the loop is skipped.
    if (!c.listed) {
      EXPECT_FALSE(listed().contains(id));
      continue;
    }
    EXPECT_EQ(listed().value(id), "pending");
    ASSERT_TRUE(setStatus(id, "preparing").json.value("success").toBool());
    EXPECT_EQ(listed().value(id), "preparing");
    ASSERT_TRUE(setStatus(id, "done").json.value("success").toBool());
    EXPECT_FALSE(listed().contains(id));
    // "done" ends the kitchen's state and takes the bill off the list, while the bill's own status
    // is still "paid".
    EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {id}).toString(), "paid");
  }
}

TEST_F(KitchenApi, TheKitchenStateOutlivesAParkAndAPayment) {
  const QString id = park("A1");
  ASSERT_EQ(setStatus(id, "preparing").json.value("success").toBool(), true);
  // The second park brings a new line id, yet an order in "preparing" keeps its state. Only "done"
  // goes back to "pending", as the test of new lines shows.
  park("A1", nullptr, 60, id);  // the POS parks the same bill again
  EXPECT_EQ(listed().value(id), "preparing");
  // Paid at the counter before the kitchen finished: still listed.
  const QString payId = uuid();
  QJsonObject pay =
      forms::payment(brand(), id, payId, {forms::item(uuid(), id, productId(), 2, 50)}, {}, tableId("A1"));
  ASSERT_EQ(sync(pay).status, 200);
  // The two states are read side by side: "paid" on the bill, and "preparing" still in the
  // kitchen's list.
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {id}).toString(), "paid");
  EXPECT_EQ(listed().value(id), "preparing");
  ASSERT_TRUE(setStatus(id, "done").json.value("success").toBool());
  EXPECT_FALSE(listed().contains(id));
}

TEST_F(KitchenApi, StatusMovesForwardOnlyAndARepeatSucceeds) {
  const QString id = park("A1");
  struct Step {
    const char* status;
    int http;
    bool success;
    const char* after;  // listed state afterwards; "" = not listed
  };
  // The steps run on one order, each starting where the last one ended, so their sequence matters.
  // Repeating "preparing" or "done" answers 200 and changes nothing; going from "done" back to
  // "preparing" answers 409 and leaves the order off the list.
  for (const Step s : {Step{"preparing", 200, true, "preparing"}, Step{"preparing", 200, true, "preparing"},
                       Step{"done", 200, true, ""}, Step{"done", 200, true, ""}, Step{"preparing", 409, false, ""}}) {
    const auto r = setStatus(id, s.status);
    EXPECT_EQ(r.status, s.http) << s.status << " " << r.body.toStdString();
    EXPECT_EQ(r.json.value("success").toBool(), s.success) << s.status;
    // An order that is not listed gives a null string, which Qt treats as equal to the empty one
    // in the table.
    EXPECT_EQ(listed().value(id), QString::fromLatin1(s.after)) << s.status;
  }
}

TEST_F(KitchenApi, NewLinesOnAFinishedOrderBringItBack) {
  const QString id = park("A1");
  // From "pending" straight to "done": "preparing" may be skipped, since the move is still
  // forward.
  ASSERT_TRUE(setStatus(id, "done").json.value("success").toBool());
  // Built by hand because park() sends a single line. Both lines have new ids, so the finished
  // order now holds work the kitchen has not seen.
  QJsonObject body = forms::saveTableOrder(
      brand(), id, tableId("A1"),
      {forms::item(uuid(), id, productId(), 1, 50), forms::item(uuid(), id, productId(1), 1, 60)});
  QJsonObject order = body.value("orderData").toObject();
  order.insert("created_at", nowIso(-60));
  body.insert("orderData", order);
  ASSERT_EQ(sync(body).status, 200);
  // The order starts over at "pending", not at "preparing".
  EXPECT_EQ(listed().value(id), "pending");
}

TEST_F(KitchenApi, BadInputIsRefusedNamingTheField) {
  const QString id = park("A1");
  struct Case {
    const char* path;
    QJsonObject body;
    int status;
    const char* mentions;
  };
  // The 400 rows name the field at fault, be it absent, of the wrong type (the number 12 as an id)
  // or outside the known values. An unknown item with the status "gone" answers 400 and not 404,
  // so the value is judged before the item is looked up. The 404 rows use well-formed ids that
  // belong to nothing.
  const QList<Case> cases{
      {"update-status", {{"status", "done"}}, 400, "orderId"},
      {"update-status", {{"orderId", id}, {"status", "served"}}, 400, "status"},
      {"update-status", {{"orderId", id}}, 400, "status"},
      {"update-status", {{"orderId", 12}, {"status", "done"}}, 400, "orderId"},
      {"update-item-status", {{"status", "cancelled"}}, 400, "itemId"},
      {"update-item-status", {{"itemId", uuid()}, {"status", "gone"}}, 400, "status"},
      {"cancel-order", QJsonObject{}, 400, "orderId"},
      {"update-status", {{"orderId", uuid()}, {"status", "done"}}, 404, ""},
      {"update-item-status", {{"itemId", uuid()}, {"status", "cancelled"}}, 404, ""},
      {"cancel-order", {{"orderId", uuid()}}, 404, ""},
  };
  for (const Case& c : cases) {
    const auto r = post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body.toStdString();
    // An empty text is contained in any reply, so the 404 rows are checked by their status alone.
    EXPECT_TRUE(r.body.contains(c.mentions)) << c.path << " " << r.body.toStdString();
  }
}

TEST_F(KitchenApi, AnotherStoresOrdersAreNotFoundAndOnlyKitchenStaffMayAct) {
  const QString id = park("A1");
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  // The other owner in their own store: the demo store's order is unknown there.
  EXPECT_EQ(post("update-status", {{"orderId", id}, {"status", "done"}}, other, LocalServer::otherBrandId()).status,
            404);
  EXPECT_EQ(post("cancel-order", {{"orderId", id}}, other, LocalServer::otherBrandId()).status, 404);
  // Searches the raw reply, so the id would be found in whatever field it turned up.
  EXPECT_FALSE(orders(other, LocalServer::otherBrandId()).body.contains(id.toUtf8()));
  // ... and not a member of the demo store at all.
  EXPECT_EQ(orders(other, brand()).status, 403);
  // Calls the server directly, because orders() would replace the empty token with the owner's.
  EXPECT_EQ(server.get("/api/kitchen/orders", {}, brand()).status, 401);
  // A cashier made without "kitchen" is refused every path.
  const auto made = server.post("/api/staff",
                                {{"action", "create"},
                                 {"full_name", "แคชเชียร์ใหม่"},
                                 {"username", "newcashier"},
                                 {"password", "staff-pass-1234"},
                                 {"role", "cashier"},
                                 {"permissions", QJsonArray{"pos", "receipt_history"}}},
                                ownerToken(), brand());
  ASSERT_EQ(made.status, 200) << made.body.toStdString();
  const QString cashier =
      server.login(made.json.value("staff").toObject().value("email").toString(), "staff-pass-1234");
  // Needed for the refusals below: an empty token would make orders() and post() act as the owner,
  // and the checks would say nothing about the cashier.
  ASSERT_FALSE(cashier.isEmpty());
  EXPECT_EQ(orders(cashier).status, 403);
  EXPECT_EQ(post("update-status", {{"orderId", id}, {"status", "preparing"}}, cashier).status, 403);
  EXPECT_EQ(post("cancel-order", {{"orderId", id}}, cashier).status, 403);
  // The chef holds "kitchen".
  const QString chef = server.login(server.chefEmail(), server.passwords().chef);
  EXPECT_EQ(orders(chef).status, 200);
  // The same request that the cashier was refused above, now sent by someone who holds the
  // permission.
  EXPECT_EQ(post("update-status", {{"orderId", id}, {"status", "preparing"}}, chef).status, 200);
}

TEST_F(KitchenApi, AnItemCancelAndRestoreMoveTheBillTotal) {
  QStringList lines;
  const QString id = park("A1", &lines);
  ASSERT_DOUBLE_EQ(total(id), 100);
  auto r = post("update-item-status", {{"itemId", lines.first()}, {"status", "cancelled"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The bill's only line, two at 50, is gone from the total: 100 - 100 = 0.
  EXPECT_DOUBLE_EQ(total(id), 0);
  const auto list = orders().json.value("data").toArray();
  // The order stays listed even with its only line cancelled, and the line is still shown, marked
  // as such.
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toObject().value("order_items").toArray()[0].toObject().value("status").toString(), "cancelled");
  r = post("update-item-status", {{"itemId", lines.first()}, {"status", "cancelled"}});
  EXPECT_EQ(r.status, 200);  // a repeat
  // Unlike an order's state, a line's state may go back.
  r = post("update-item-status", {{"itemId", lines.first()}, {"status", "active"}});
  ASSERT_EQ(r.status, 200);
  // Also shows that the repeated cancel took nothing more off: a second 100 would have left -100,
  // and the restore would then end at 0.
  EXPECT_DOUBLE_EQ(total(id), 100);
}

TEST_F(KitchenApi, AnUnpaidOrderCancelledLeavesThePosAndFreesTheTable) {
  const QString id = park("A1");
  // Checked first, so that "available" further down can be put down to the cancel.
  ASSERT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {tableId("A1")}).toString(), "occupied");
  const auto r = post("cancel-order", {{"orderId", id}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_FALSE(listed().contains(id));
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {id}).toString(), "cancelled");
  EXPECT_EQ(server.scalar("SELECT status FROM tables WHERE id = ?", {tableId("A1")}).toString(), "available");
  // What a POS loads at its start must no longer hold the order anywhere in the reply.
  const auto init = server.get("/api/pos/init", ownerToken(), brand());
  EXPECT_FALSE(init.body.contains(id.toUtf8()));
  EXPECT_EQ(post("cancel-order", {{"orderId", id}}).status, 200);  // a repeat
}

TEST_F(KitchenApi, APaidOrderCancelledOnlyLeavesTheKitchen) {
  const QString id = park("A1");
  QJsonObject pay =
      forms::payment(brand(), id, uuid(), {forms::item(uuid(), id, productId(), 2, 50)}, {}, tableId("A1"));
  // Paid before the cancel, and that decides the outcome: the order leaves the kitchen's list, but
  // the bill and its payment are kept.
  ASSERT_EQ(sync(pay).status, 200);
  ASSERT_EQ(post("cancel-order", {{"orderId", id}}).status, 200);
  EXPECT_FALSE(listed().contains(id));
  EXPECT_EQ(server.scalar("SELECT status FROM orders WHERE id = ?", {id}).toString(), "paid");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pai_orders WHERE order_id = ? AND status = 'paid'", {id}), 1);
  // Its lines stay as paid.
  const QString line = server.scalar("SELECT id FROM order_items WHERE order_id = ? LIMIT 1", {id}).toString();
  EXPECT_EQ(post("update-item-status", {{"itemId", line}, {"status", "cancelled"}}).status, 409);
}

TEST_F(KitchenApi, DemoKitchenWritesTheFewOnceAndNMoreOnRequest) {
  // Runs the server program as a second process on the data directory of the running test server,
  // and returns what it printed, which starts with the number of orders written.
  const auto admin = [&](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM),
            QStringList{"--data-dir", server.dataDir(), "admin", "demo-kitchen"} + args);
    // The exit code means something only once the process has ended, so the wait comes first.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  // The space after the number keeps "40" from passing as "4". The second call finds the demo
  // orders in place and writes none.
  EXPECT_TRUE(admin({}).startsWith("4 "));
  EXPECT_TRUE(admin({}).startsWith("0 "));
  auto now = listed();
  EXPECT_EQ(now.size(), 4);
  // Iterating a QMap goes over its values, so this counts statuses and not ids.
  EXPECT_EQ(std::count(now.begin(), now.end(), "preparing"), 2);
  EXPECT_TRUE(admin({"30"}).startsWith("30 "));
  const auto r = orders();
  const QJsonArray data = r.json.value("data").toArray();
  // The 4 from the first call and the 30 asked for here.
  ASSERT_EQ(data.size(), 34);
  for (const QJsonValue& v : data) EXPECT_FALSE(v.toObject().value("order_items").toArray().isEmpty());
  EXPECT_EQ(data.last().toObject().value("order_items").toArray().size(), 6);
}

}  // namespace
