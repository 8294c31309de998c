// The rights of a store's members on the bill roads: each write, and the
// receipt list, needs the permission key of the program's screen that makes
// it (the POS for sales, tables and their cancels, the receipt history for
// its list and for cancelling a paid bill). The owner holds every right; a
// refused request is answered 403 and changes nothing.
#include <QDateTime>
#include <QTimeZone>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {

// Sends each bill request as members with different permissions and checks that only those with
// the right key get through. staffWith() makes an account with a given list of keys and signs it
// in. parked() and clearTables() bring the tables into a known state as the owner, before the
// member's request is sent. fingerprint() turns the bills, payments, lines and tables into one
// text, and comparing it before and after shows that a refused request changed nothing. The last
// test checks which days of the report a member may read.
class PermissionTest : public ServerTest {
 protected:
  // The keys are what the test expects the member to hold. They decide the expected status and are
  // not sent to the server.
  struct Member {
    const char* name;
    QString token;
    QStringList keys;  // "*": the owner
  };

  // A staff account of the demo store made by its owner; its sign-in token.
  QString staffWith(const QString& username, const QJsonArray& permissions) {
    // Every account made here has the role of cashier, so the accounts differ in their permissions
    // alone.
    const auto made = server.post("/api/staff",
                                  {{"action", "create"},
                                   {"full_name", username},
                                   {"username", username},
                                   {"password", "staff-pass-1234"},
                                   {"role", "cashier"},
                                   {"permissions", permissions}},
                                  ownerToken(), LocalServer::demoBrandId());
    EXPECT_EQ(made.status, 200) << made.body.toStdString();
    // Only a username was sent, so the sign-in uses the email that the server gave the account.
    return server.login(made.json.value("staff").toObject().value("email").toString(), "staff-pass-1234");
  }

  // The owner parks a table bill of one line; its order and line ids.
  QPair<QString, QString> parked(const QString& table) {
    // The ids are made on this side and sent with the bill, so the caller knows them without
    // reading the order back.
    const QString id = uuid(), line = uuid();
    EXPECT_EQ(sync(forms::saveTableOrder(LocalServer::demoBrandId(), id, tableId(table),
                                         {forms::item(line, id, productId(), 1, 50)}))
                  .status,
              200);
    return {id, line};
  }
  // The owner closes every open bill, so each case starts on free tables.
  void clearTables() {
    // A bill counts as open unless it is paid or cancelled. COALESCE keeps bills without a status
    // in the list, since NULL NOT IN (...) is not true in SQL and would leave them out.
    QJsonArray open;
    for (const QVariantMap& r : server.rows("SELECT id FROM orders WHERE COALESCE(status, '') NOT IN ('paid', "
                                            "'cancelled')"))
      open.append(r.value("id").toString());
    // With nothing open there is no first id to send, so no request is made.
    if (open.isEmpty()) return;
    EXPECT_EQ(sync({{"action", "cancel_order"},
                    {"orderId", open.first()},
                    {"orderIds", open},
                    {"brandId", LocalServer::demoBrandId()}})
                  .status,
              200);
  }
  // Every bill, payment, line and table as it stands.
  QString fingerprint() const {
    // Rows are sorted by id so that the same data gives the same text. Joining a NULL makes the
    // whole text NULL in SQL, so columns that may be empty go through COALESCE, and so does each
    // list, which is NULL when its table has no rows. The tables' access tokens are included, so a
    // changed token counts as a change too.
    return server
        .scalar(
            "SELECT COALESCE((SELECT group_concat(id || ':' || COALESCE(status, '') || ':' || COALESCE(table_id, '') "
            "|| "
            "':' || total_price, ',') FROM (SELECT * FROM orders ORDER BY id)), '') || '|' || "
            "COALESCE((SELECT group_concat(id || ':' || status, ',') FROM (SELECT * FROM pai_orders ORDER BY id)), '') "
            "|| '|' || COALESCE((SELECT group_concat(id || ':' || order_id || ':' || COALESCE(status, ''), ',') FROM "
            "(SELECT * FROM order_items ORDER BY id)), '') || '|' || COALESCE((SELECT group_concat(id || ':' || status "
            "|| ':' || access_token, ',') FROM (SELECT * FROM tables ORDER BY id)), '')")
        .toString();
  }
};

// Every request is tried by every member, 10 requests by 6 members. A member with the key must get
// 200, any other 403 with the bills left as they were.
TEST_F(PermissionTest, EachBillRoadNeedsTheKeyOfItsScreen) {
  const QString brand = LocalServer::demoBrandId();
  // The last member was granted "*" as a permission but has no keys here: the text gives a staff
  // account no rights, and each request must be refused. Only the owner's entry uses "*" to stand
  // for every right.
  const QList<Member> members{
      {.name = "owner", .token = ownerToken(), .keys = {"*"}},
      {.name = "seeded cashier",
       .token = server.login(server.cashierEmail(), server.passwords().cashier),
       .keys = {"pos", "receipt_history", "kitchen"}},
      {.name = "seeded chef", .token = server.login(server.chefEmail(), server.passwords().chef), .keys = {"kitchen"}},
      {.name = "staff with the POS only", .token = staffWith("posonly", QJsonArray{"pos"}), .keys = {"pos"}},
      {.name = "staff with the receipts only",
       .token = staffWith("receiptsonly", QJsonArray{"receipt_history"}),
       .keys = {"receipt_history"}},
      {.name = "staff granted \"*\"", .token = staffWith("starred", QJsonArray{"*"}), .keys = {}},
  };
  // Without a token the request would be refused for the missing sign-in, which says nothing about
  // permissions.
  for (const Member& m : members) ASSERT_FALSE(m.token.isEmpty()) << m.name;

  struct Request {
    QByteArray method;
    QString path;
    QJsonObject body;
  };
  // "make" is a function and not a finished request, because each member needs new ids and a bill
  // that no earlier member has paid, moved or cancelled.
  struct Road {
    const char* what;
    const char* key;
    std::function<Request()> make;  // sets up what the request needs, as the owner
  };
  const QList<Road> roads{
      {.what = "a walk-in payment",
       .key = "pos",
       .make =
           [&] {
             // New ids on every call, so a payment by one member is not taken for a repeat of an
             // earlier one.
             const QString order = uuid();
             return Request{
                 .method = "POST",
                 .path = "/api/pos/sync",
                 .body = forms::payment(brand, order, uuid(), {forms::item(uuid(), order, productId(), 1, 55)})};
           }},
      {.what = "a table bill parked",
       .key = "pos",
       .make =
           [&] {
             const QString order = uuid();
             return Request{.method = "POST",
                            .path = "/api/pos/sync",
                            .body = forms::saveTableOrder(brand, order, tableId("A1"),
                                                          {forms::item(uuid(), order, productId(), 1, 50)})};
           }},
      {.what = "a line of a table bill cancelled",
       .key = "pos",
       .make =
           [&] {
             // The owner parks the bill, and the member under test sends only the cancel of its
             // line.
             const auto [order, line] = parked("A1");
             return Request{
                 .method = "POST",
                 .path = "/api/pos/sync",
                 .body = {{"action", "cancel_order_item"}, {"itemId", line}, {"orderId", order}, {"brandId", brand}}};
           }},
      {.what = "an open table bill cancelled on the POS",
       .key = "pos",
       .make =
           [&] {
             // Uses the same action as the cancel of a paid bill below, but the bill is open and
             // no payment is named, so it needs the POS key.
             const QString order = parked("A1").first;
             return Request{.method = "POST",
                            .path = "/api/pos/sync",
                            .body = {{"action", "cancel_order"},
                                     {"orderId", order},
                                     {"orderIds", QJsonArray{order}},
                                     {"brandId", brand}}};
           }},
      {.what = "a paid bill cancelled from the receipts",
       .key = "receipt_history",
       .make =
           [&] {
             // The owner pays the bill first. The request is again cancel_order, but for a paid
             // bill and with its payment id, and that moves it from the POS key to the receipts
             // key.
             const QString order = uuid(), payId = uuid();
             EXPECT_EQ(
                 sync(forms::payment(brand, order, payId, {forms::item(uuid(), order, productId(), 1, 55)})).status,
                 200);
             return Request{.method = "POST",
                            .path = "/api/pos/sync",
                            .body = {{"action", "cancel_order"},
                                     {"orderId", order},
                                     {"orderIds", QJsonArray{order}},
                                     {"paymentId", payId},
                                     {"brandId", brand},
                                     {"cancelReason", "ทดสอบ"}}};
           }},
      {.what = "a table bill closed without a payment",
       .key = "pos",
       .make =
           [&] {
             // The body has the order and its table but no payment.
             const QString order = parked("A1").first;
             return Request{.method = "POST",
                            .path = "/api/pos/checkout",
                            .body = {{"order_ids", QJsonArray{order}}, {"table_id", tableId("A1")}}};
           }},
      {.what = "a table bill moved",
       .key = "pos",
       .make =
           [&] {
             // A2 is left free here, as the bill is to be moved to it.
             const QString order = parked("A1").first;
             return Request{
                 .method = "POST",
                 .path = "/api/pos/table-action",
                 .body = {
                     {"action", "move"}, {"source_order_ids", QJsonArray{order}}, {"target_table_id", tableId("A2")}}};
           }},
      {.what = "a table bill merged",
       .key = "pos",
       .make =
           [&] {
             // Unlike the move above, A2 gets a bill of its own first, so that there is something
             // to merge with.
             const QString order = parked("A1").first;
             parked("A2");
             return Request{
                 .method = "POST",
                 .path = "/api/pos/table-action",
                 .body = {
                     {"action", "merge"}, {"source_order_ids", QJsonArray{order}}, {"target_table_id", tableId("A2")}}};
           }},
      {.what = "a table change told to the other devices",
       .key = "pos",
       .make =
           [&] {
             // This request touches no bill itself, but news of a table change still needs the key
             // of the POS.
             return Request{.method = "POST",
                            .path = "/api/send-notification",
                            .body = {{"brandId", brand}, {"type", "TABLE_MOVED"}, {"title", "t"}, {"message", "m"}}};
           }},
      {.what = "the receipt list",
       .key = "receipt_history",
       .make =
           [&] {
             // The only request that reads and does not write. Its body is empty, so nothing is
             // sent with it.
             return Request{
                 .method = "GET",
                 .path = "/api/receipts?start_date=2026-01-01T00:00:00.000Z&end_date=2026-12-31T23:59:59.999Z&page=1",
                 .body = {}};
           }},
  };
  for (const Road& road : roads) {
    for (const Member& m : members) {
      SCOPED_TRACE(std::string(road.what) + " by " + m.name);
      // The order matters: the tables are cleared, the owner's preparation is done, and only then
      // is the fingerprint taken. Taken earlier, it would count the bill just parked as a change
      // made by the refused member.
      clearTables();
      const Request req = road.make();
      const QString before = fingerprint();
      const auto r = server.request(
          req.method, req.path, req.body.isEmpty() ? QByteArray() : QJsonDocument(req.body).toJson(), m.token, brand);
      // For example, the member with the POS only may park a bill but gets 403 for the receipt
      // list, while the owner's "*" passes for both.
      const bool allowed = m.keys.contains("*") || m.keys.contains(QLatin1String(road.key));
      if (allowed) {
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
      } else {
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
        EXPECT_EQ(fingerprint(), before);
      }
    }
  }
}

}  // namespace

namespace {

// The right to today's figures comes with the POS key and covers nothing beyond that day; the
// owner may read a longer period.
TEST_F(PermissionTest, ACashierReadsTodaysTakingsAndNoOtherPeriod) {
  const QString brand = LocalServer::demoBrandId();
  // Each account holds a single key, so the outcome can be traced to that key.
  const QString cashier = staffWith("tillonly", QJsonArray{"pos"});
  const QString kitchen = staffWith("kitchenonly", QJsonArray{"kitchen"});
  // The store's today: the demo store names no zone, so the server counts
  // days in the zone of the machine it runs on, which is this one's.
  const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone::systemTimeZone()).date();
  // Gives only the status. Both dates are sent in ISO form, such as 2026-01-31, and a single day
  // is asked for by giving the same date twice.
  const auto report = [&](const QString& token, const QDate& from, const QDate& to) {
    return server
        .request("GET",
                 QStringLiteral("/api/dashboard?start_date=%1&end_date=%2")
                     .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
                 {}, token, brand)
        .status;
  };
  struct Case {
    const char* what;
    QString token;
    QDate from, to;
    int status;
  };
  // Both ends count, so today and the six days before it make 7 days. That period includes today
  // and is still refused to the POS user, so the whole range must be today. The owner's case shows
  // that the same range is a valid request.
  const QList<Case> cases{
      {"the POS user, today", cashier, today, today, 200},
      {"the POS user, yesterday", cashier, today.addDays(-1), today.addDays(-1), 403},
      {"the POS user, the last 7 days", cashier, today.addDays(-6), today, 403},
      {"a user without the POS, today", kitchen, today, today, 403},
      {"the owner, the last 7 days", ownerToken(), today.addDays(-6), today, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(report(c.token, c.from, c.to), c.status) << c.what;
}

}  // namespace
