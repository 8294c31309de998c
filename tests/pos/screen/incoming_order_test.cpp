// Incoming customer orders on an open POS screen: the order alert and the
// kitchen ticket on both roads (the realtime message and the refresh's newly
// seen order), the auto-print switch, and the lookups behind the tickets.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "pos_fixture.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"

using qv::PosScreenState;

namespace {

// Builds an order line of quantity 1. The status key is added only when one is given, so a line
// without it tests the missing status. The extra values go in last and can replace any of the
// standard ones.
QVariantMap item(const QString& name, double price, const QString& status = {}, QVariantMap extra = {}) {
  QVariantMap m{{"product_name", name}, {"price", price}, {"quantity", 1}};
  if (!status.isEmpty()) m["status"] = status;
  for (auto it = extra.cbegin(); it != extra.cend(); ++it) m[it.key()] = it.value();
  return m;
}

// A customer's order from the "qr" channel; tests for staff orders overwrite the channel
// afterwards. Without a creation time the created_at key is left out altogether.
QVariantMap qrOrder(const QString& id, const QString& label, QVariantList items, const QString& created = {}) {
  QVariantMap o{{"id", id}, {"status", "pending"}, {"channel", "qr"}, {"table_label", label}, {"order_items", items}};
  if (!created.isEmpty()) o["created_at"] = created;
  return o;
}

// The switch is stored per store in the shared preferences and outlasts a single test, so a test
// that depends on it sets it first.
void setPrinting(const QString& brand, bool on) {
  qv::PreferenceStore::instance().setBool("auto_print_new_order_" + brand, on);
}

class IncomingOrders : public ::testing::Test {
 protected:
  // Done once before any screen opens. As refreshes cannot bring orders, a test that wants one
  // listed puts it into unpaidOrders itself.
  static void SetUpTestSuite() { postest::pointAwayFromAnyServer(); }
  void SetUp() override {
    f = std::make_unique<postest::PosFixture>();
    f->open("brand-1");
    s = f->state.get();
    // The ticket takes its brand_name from this record.
    s->brandRecord = {{"name", "ร้านทดสอบ"}};
  }
  void TearDown() override { f.reset(); }
  // Waits for the task to finish, so alerts and tickets can be checked on the following line.
  void run(QCoro::Task<> t) { qvtest::await(std::move(t)); }
  // Each refresh fails against the closed port for real: 20 ms steps, the
  // clock standing while a refresh waits for its refusal.
  qvtest::ClockPump refreshSteps() const {
    return qvtest::ClockPump(f->clock, {.stepMs = 20, .rounds = 0, .busy = [this] { return s->isFetchingPosData; }});
  }
  std::unique_ptr<postest::PosFixture> f;
  // Not owned: it points into the fixture object and is valid until TearDown resets that.
  PosScreenState* s = nullptr;
};

TEST_F(IncomingOrders, RefreshRoadAlertsOncePerOrderAndQueuesItsLiveItems) {
  setPrinting("brand-1", true);
  // The first line carries its toppings under "toppings" and not "toppings_snapshot". The second
  // is cancelled with a capital letter, so the status has to be compared without regard to case.
  const QVariantMap order =
      qrOrder("o-1", "5",
              {item("ข้าวผัด", 50, {}, {{"toppings", QVariantList{QVariantMap{{"name", "ไข่ดาว"}, {"price", 10}}}}}),
               item("ชาเย็น", 30, "Cancelled")});
  run(s->handleIncomingNewOrder(order));
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ 5");
  EXPECT_EQ(f->alertSounds(), 1);
  ASSERT_EQ(f->queue.tickets.size(), 1);
  const QVariantMap t = f->queue.tickets[0];
  EXPECT_EQ(t.value("brand_name").toString(), "ร้านทดสอบ");
  EXPECT_EQ(t.value("table_label").toString(), "5");
  EXPECT_EQ(t.value("order_id").toString(), "o-1");
  EXPECT_TRUE(t.value("is_kitchen_ticket").toBool());
  const QVariantList items = t.value("items").toList();
  ASSERT_EQ(items.size(), 1);  // the cancelled line is not cooked
  const QVariantMap first = items[0].toMap();
  EXPECT_EQ(first.value("product_name").toString(), "ข้าวผัด");
  EXPECT_EQ(first.value("toppings_snapshot").toList().size(), 1);  // falls back to "toppings"
  // item() sets neither variant nor note, yet both keys have to be on the ticket's line.
  EXPECT_TRUE(first.contains("variant"));
  EXPECT_TRUE(first.contains("note"));
  // The ticket's total is the order's bill total (the cancelled line left out).
  EXPECT_DOUBLE_EQ(t.value("total_amount").toDouble(), qv::PosBillState::orderTotal(order));
  // The bounds hold whatever the bill rule makes of the topping: 50 is the rice alone, and with
  // the cancelled tea the sum would be at least 50 + 30 = 80.
  EXPECT_GE(t.value("total_amount").toDouble(), 50.0);
  EXPECT_LT(t.value("total_amount").toDouble(), 80.0);

  // The same order seen again: no second alert (within 30 s), no second ticket.
  f->clock.advance(10'000);
  // Ten seconds later is still within the 30-second window, so the order id alone has to suppress
  // the second alert.
  run(s->handleIncomingNewOrder(order));
  EXPECT_EQ(f->alertSounds(), 1);
  EXPECT_EQ(f->queue.tickets.size(), 1);
}

TEST_F(IncomingOrders, StaffOrdersAreSilentAndCancelledOrPrintingOffGiveNoTicket) {
  setPrinting("brand-1", true);
  // The alert field says whether the case adds a sound. No field is needed for tickets, as none of
  // these orders may produce one even with printing on.
  struct Case {
    const char* name;
    QVariantMap order;
    bool alert;
  };
  QVariantMap staff = qrOrder("s-1", "1", {item("กาแฟ", 40)});
  staff["channel"] = "STAFF_POS";
  QVariantMap pos = qrOrder("s-2", "1", {item("กาแฟ", 40)});
  pos["channel"] = "pos";
  // The channel stays "qr" here, so is_local by itself has to silence the order.
  QVariantMap local = qrOrder("s-3", "1", {item("กาแฟ", 40)});
  local["is_local"] = true;
  const std::vector<Case> cases{
      {.name = "staff_pos", .order = staff, .alert = false},
      {.name = "pos", .order = pos, .alert = false},
      {.name = "is_local", .order = local, .alert = false},
      {.name = "all cancelled", .order = qrOrder("c-1", "2", {item("กาแฟ", 40, "cancelled")}), .alert = true},
      {.name = "no items", .order = qrOrder("c-2", "2", {}), .alert = true},
  };
  // The fixture counts sounds across the whole test, so the expected number is carried along. The
  // cases use different order ids; otherwise the repeat window could swallow an alert that is
  // expected.
  int sounds = 0;
  for (const Case& c : cases) {
    run(s->handleIncomingNewOrder(c.order));
    if (c.alert) ++sounds;
    EXPECT_EQ(f->alertSounds(), sounds) << c.name;
    EXPECT_TRUE(f->queue.tickets.isEmpty()) << c.name;
  }

  // With printing off the customer's order is still announced; the switch governs the ticket
  // alone.
  setPrinting("brand-1", false);
  run(s->handleIncomingNewOrder(qrOrder("off-1", "3", {item("กาแฟ", 40)})));
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ 3");
  EXPECT_TRUE(f->queue.tickets.isEmpty());
}

// An explicit switch decides by itself. Without one the gate opens if a printer is configured,
// either in the saved settings row or as a remembered address in the preferences.
TEST_F(IncomingOrders, PrintingSwitchFallsBackToAConfiguredPrinter) {
  auto& prefs = qv::PreferenceStore::instance();
  using Values = qv::DatabaseHelper::PrinterSettingsValues;
  // An empty pref means the switch was not set, which differs from false. An empty row means no
  // printer settings were saved for the store.
  struct Case {
    const char* name;
    std::optional<bool> pref;
    std::optional<Values> row;
    QString rememberedMac;
    bool open;
  };
  // Three of the rows name one kind of printer each, to show that any of them is enough. The blank
  // row has an address made of spaces, which counts as no printer.
  Values mac, ip, windows, blank;
  mac.mac = "AA:BB:CC:DD:EE:FF";
  ip.ip = "127.0.0.1";
  windows.windowsPrinter = "XP-80";
  blank.ip = "   ";
  const std::vector<Case> cases{
      {.name = "switch on", .pref = true, .row = std::nullopt, .rememberedMac = {}, .open = true},
      {.name = "switch off beats a printer", .pref = false, .row = mac, .rememberedMac = {}, .open = false},
      {.name = "no switch, bluetooth row", .pref = std::nullopt, .row = mac, .rememberedMac = {}, .open = true},
      {.name = "no switch, network row", .pref = std::nullopt, .row = ip, .rememberedMac = {}, .open = true},
      {.name = "no switch, windows row", .pref = std::nullopt, .row = windows, .rememberedMac = {}, .open = true},
      {.name = "no switch, blank row, remembered printer",
       .pref = std::nullopt,
       .row = blank,
       .rememberedMac = " 11:22 ",
       .open = true},
      {.name = "no switch, blank row", .pref = std::nullopt, .row = blank, .rememberedMac = {}, .open = false},
      {.name = "nothing at all", .pref = std::nullopt, .row = std::nullopt, .rememberedMac = {}, .open = false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A store id per case ("gate-1", "gate-2" and so on) keeps the settings of one case from
    // answering for the next, since preferences and database are shared.
    const QString brand = "gate-" + QString::number(++n);
    auto screen = std::make_unique<qv::PosScreen>(brand);
    // The settings are written after the screen was built, so the gate has to look them up when it
    // is asked.
    if (c.pref) prefs.setBool("auto_print_new_order_" + brand, *c.pref);
    if (c.row) qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings(brand, *c.row));
    if (!c.rememberedMac.isEmpty()) prefs.setString("printer_mac_" + brand, c.rememberedMac);
    EXPECT_EQ(qvtest::await(screen->state()->autoPrintGateOpen()), c.open) << c.name;
  }
}

TEST_F(IncomingOrders, RealtimeRoadAlertsOncePerOrderAndPrintsTheListedOrderOnce) {
  setPrinting("brand-1", true);
  // Listed before the event arrives, so it must not be mistaken for the order the event is about.
  s->tables.unpaidOrders = {qrOrder("old", "1", {item("น้ำ", 10)}, "2026-12-15T08:00:00Z")};
  // Carries an id and a label but no order data. The ticket's items and total can therefore come
  // only from the listed order.
  const QVariantMap message{{"type", "NEW_ORDER"}, {"order_id", "rt-1"}, {"table_label", "7"}};
  s->onRealtimeNewOrder(message);
  // The handler is not awaited; the alert is checked after the event loop has had a turn.
  qvtest::processEvents();
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ 7");
  // The order turns up in the list while the sequence waits for it.
  s->tables.unpaidOrders << qrOrder("rt-1", "7", {item("ต้มยำ", 120)}, "2026-12-15T09:00:00Z");
  // Brings the sequence's first wait of 80 ms to its end, so that it looks at the list, where rt-1
  // now stands.
  f->clock.advance(80);
  ASSERT_TRUE(qvtest::waitUntil([&] { return f->queue.tickets.size() == 1; }));
  EXPECT_EQ(f->queue.tickets[0].value("order_id").toString(), "rt-1");
  EXPECT_DOUBLE_EQ(f->queue.tickets[0].value("total_amount").toDouble(), 120.0);

  // The refresh road finds it too: no second alert for the same order, no
  // second ticket.
  const int sounds = f->alertSounds();
  EXPECT_EQ(sounds, 1);
  // The last entry is rt-1, the order that was already announced and printed by the realtime road.
  run(s->handleIncomingNewOrder(s->tables.unpaidOrders.last()));
  EXPECT_EQ(f->queue.tickets.size(), 1);
  EXPECT_EQ(f->alertSounds(), sounds);

  // An event without any order id cannot be matched: it alerts every time.
  const QVariantMap anonymous{{"type", "NEW_ORDER"}, {"table_label", "8"}};
  s->onRealtimeNewOrder(anonymous);
  s->onRealtimeNewOrder(anonymous);
  qvtest::processEvents();
  EXPECT_EQ(f->alertSounds(), sounds + 2);
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ 8");
}

TEST_F(IncomingOrders, AnOrderNeverListedIsPrintedFromTheMessageAfterFourRefreshes) {
  setPrinting("brand-1", true);
  // Uses the other spellings of the keys: tableLabel, totalPrice, productName and qty. The second
  // line has a plain name and no quantity.
  const QJsonObject data{
      {"tableLabel", "VIP"},
      {"totalPrice", 95},
      {"items", QJsonArray{QJsonObject{{"productName", "ผัดไทย"}, {"qty", 2}, {"price", 45}, {"status", "cancelled"}},
                           QJsonObject{{"name", "โค้ก"}, {"toppings", QJsonArray{}}}}}};
  // Here the order data is JSON text; other tests pass it as a map, and both forms have to be
  // read.
  const QVariantMap message{{"type", "NEW_ORDER"},
                            {"orderId", "m-9"},
                            {"order_data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
  const qint64 startedAt = qv::nowMs();
  s->onRealtimeNewOrder(message);
  // Each refresh fails against the closed port for real; the clock moves in
  // small steps in between so every wait of the sequence comes due.
  refreshSteps().advanceUntil([&] { return !f->queue.tickets.isEmpty(); }, 8'000);
  ASSERT_EQ(f->queue.tickets.size(), 1);
  // The first wait of 80 ms and three more of 900 ms make 2780 ms. A ticket before that would mean
  // the message was used while the order could still turn up.
  EXPECT_GE(qv::nowMs() - startedAt, 80 + 3 * 900);  // only after the fourth try
  const QVariantMap t = f->queue.tickets[0];
  EXPECT_EQ(t.value("order_id").toString(), "m-9");
  EXPECT_EQ(t.value("table_label").toString(), "VIP");
  // The total is taken from the message as sent. Adding up the lines would not give it: 2 × 45 is
  // 90 before the second line, which has no price.
  EXPECT_DOUBLE_EQ(t.value("total_amount").toDouble(), 95.0);
  const QVariantList items = t.value("items").toList();
  ASSERT_EQ(items.size(), 2);  // message data keeps every line
  EXPECT_EQ(items[0].toMap().value("product_name").toString(), "ผัดไทย");
  EXPECT_EQ(items[0].toMap().value("quantity").toInt(), 2);
  EXPECT_EQ(items[1].toMap().value("product_name").toString(), "โค้ก");
  // A line without a quantity counts as one.
  EXPECT_EQ(items[1].toMap().value("quantity").toInt(), 1);
}

// The message holds enough data to print from, so it is the closing that has to keep the ticket
// away.
TEST_F(IncomingOrders, ClosingTheScreenDuringTheWaitPrintsNothing) {
  setPrinting("brand-1", true);
  const QVariantMap message{
      {"type", "NEW_ORDER"}, {"id", "gone-1"}, {"order_data", QVariantMap{{"items", QVariantList{item("ข้าว", 10)}}}}};
  s->onRealtimeNewOrder(message);
  qvtest::processEvents();
  f->closeScreen();
  // Five seconds reach past the 2780 ms after which the message data would be printed.
  f->clock.advance(5000);
  qvtest::processEvents(10);
  EXPECT_TRUE(f->queue.tickets.isEmpty());
  // And a closed screen ignores further events.
  const int sounds = f->alertSounds();
  // closeScreen() leaves the state object alive in the fixture, so the pointer can still be used
  // to deliver a late event.
  s->onRealtimeNewOrder(message);
  EXPECT_EQ(f->alertSounds(), sounds);
}

TEST_F(IncomingOrders, TheCountersOwnSyncedSalesRaiseNoAlertOnTheFeed) {
  setPrinting("brand-1", true);
  // What the feed reports once this counter's walk-in sale is synced: the
  // inserted order row with the staff's channel.
  struct Own {
    const char* name;
    QVariantMap message;
  };
  // Covers the channel in plain and in mixed case, the is_local flag without a channel, and a
  // channel found only inside the nested order data. The own-sale check has to look in all of
  // these places.
  const std::vector<Own> own{
      {.name = "pos",
       .message = {{"type", "NEW_ORDER"}, {"id", "w-1"}, {"channel", "pos"}, {"table_label", "Walk-in"}}},
      {.name = "staff_pos", .message = {{"type", "NEW_ORDER"}, {"id", "w-2"}, {"channel", "Staff_POS"}}},
      {.name = "is_local", .message = {{"type", "NEW_ORDER"}, {"id", "w-3"}, {"is_local", true}}},
      {.name = "in order data",
       .message = {{"type", "NEW_ORDER"}, {"orderData", QVariantMap{{"order_id", "w-4"}, {"channel", "pos"}}}}},
  };
  for (const auto& [name, message] : own) {
    s->onRealtimeNewOrder(message);
    qvtest::processEvents();
    EXPECT_EQ(f->bannerSubtitle(), "") << name;
    EXPECT_EQ(f->alertSounds(), 0) << name;
  }
  // 300 steps of 20 ms are 6 seconds, more than the four tries take, so a ticket that was merely
  // delayed would be noticed.
  for (int step = 0; step < 300; ++step) f->clock.advance(20);
  EXPECT_TRUE(f->queue.tickets.isEmpty());

  // A customer's order on the same road is announced.
  s->onRealtimeNewOrder({{"type", "NEW_ORDER"}, {"id", "c-9"}, {"channel", "qr"}, {"table_label", "3"}});
  qvtest::processEvents();
  EXPECT_EQ(f->bannerSubtitle(), "โต๊ะ 3");
  EXPECT_EQ(f->alertSounds(), 1);
}

// An event with an id waits for exactly that order. When it does not turn up, the ticket is built
// from the message and not from another unseen order in the list.
TEST_F(IncomingOrders, AnEventForOneOrderNeverPrintsAnotherOne) {
  setPrinting("brand-1", true);
  const QVariantMap message{
      {"type", "NEW_ORDER"},
      {"order_id", "x-1"},
      {"order_data", QVariantMap{{"table_label", "4"}, {"items", QVariantList{item("ลาบ", 70)}}}}};
  s->onRealtimeNewOrder(message);
  qvtest::processEvents();
  // Another customer's order turns up meanwhile; this event is not about it.
  s->tables.unpaidOrders << qrOrder("y-1", "9", {item("ส้มตำ", 50)}, "2026-12-15T09:00:00Z");
  refreshSteps().advanceUntil([&] { return !f->queue.tickets.isEmpty(); }, 8'000);
  ASSERT_EQ(f->queue.tickets.size(), 1);
  EXPECT_EQ(f->queue.tickets[0].value("order_id").toString(), "x-1");
  EXPECT_EQ(f->queue.tickets[0].value("table_label").toString(), "4");
}

// Without an id, repeats can be recognised only by what the message contains. Two equal events
// give one ticket, while a different order from the same table gets its own.
TEST_F(IncomingOrders, RepeatedEventsWithoutAnIdPrintOneTicket) {
  setPrinting("brand-1", true);
  const QVariantMap message{
      {"type", "NEW_ORDER"},
      {"table_label", "6"},
      {"orderData", QVariantMap{{"total_amount", 90}, {"items", QVariantList{item("แกงเขียวหวาน", 90)}}}}};
  s->onRealtimeNewOrder(message);
  s->onRealtimeNewOrder(message);
  // Same type and table as the first message; just the order data differs, so the comparison has
  // to include it.
  QVariantMap other = message;
  other["orderData"] = QVariantMap{{"total_amount", 40}, {"items", QVariantList{item("ไข่เจียว", 40)}}};
  f->clock.advance(100);  // a ticket without an id takes the time as its id
  s->onRealtimeNewOrder(other);
  // The clock moves on while the refreshes run (each tries four times), until
  // both tickets are out; then past every retry, so a third would be out too.
  EXPECT_TRUE(qvtest::waitUntil(
      [&] {
        // The clock moves inside the condition, so each poll brings the waits 20 ms closer. The
        // limit of 30000 belongs to waitUntil, not to this clock.
        f->clock.advance(20);
        return f->queue.tickets.size() >= 2;
      },
      30000));
  for (int step = 0; step < 200; ++step) {
    f->clock.advance(20);
    qvtest::processEvents(1);
  }
  ASSERT_EQ(f->queue.tickets.size(), 2);
  QStringList names;
  for (const QVariantMap& t : f->queue.tickets)
    names << t.value("items").toList().first().toMap().value("product_name").toString();
  // The two sequences may finish in either order, so the names are sorted before they are
  // compared.
  names.sort();
  EXPECT_EQ(names, (QStringList{"แกงเขียวหวาน", "ไข่เจียว"}));

  // Outside the window the same content is a new order again.
  f->clock.advance(PosScreenState::kAnonymousRepeatMs + 1);
  // The call records the content as well as checking it. The first finds nothing recent and
  // answers false, and by doing so makes the second answer true; swapping or dropping one breaks
  // the other.
  EXPECT_FALSE(s->repeatsRecentContent(message));
  EXPECT_TRUE(s->repeatsRecentContent(message));
}

// These lookups are static and need no screen, hence a plain TEST without the fixture.
TEST(IncomingOrderLookups, MessageIdsDataAndTextRule) {
  using S = PosScreenState;
  // Text counts as missing when it is null, blank or the word "null" in any case. What remains is
  // trimmed, and a number is turned into text.
  EXPECT_FALSE(S::nonEmptyText(QVariant()));
  EXPECT_FALSE(S::nonEmptyText(QVariant::fromValue(nullptr)));
  EXPECT_FALSE(S::nonEmptyText("  "));
  EXPECT_FALSE(S::nonEmptyText(" NuLL "));
  EXPECT_EQ(S::nonEmptyText(" a1 ").value_or(""), "a1");
  EXPECT_EQ(S::nonEmptyText(12).value_or(""), "12");

  struct Case {
    const char* name;
    QVariantMap message;
    std::optional<QString> id;
  };
  // The keys are tried in the order order_id, orderId, id, passing over blank or "null" values,
  // and the nested order data comes after the message itself. JSON that does not parse gives no id
  // and no exception.
  const std::vector<Case> cases{
      {.name = "order_id first", .message = {{"order_id", "A"}, {"orderId", "B"}, {"id", "C"}}, .id = "A"},
      {.name = "blank skipped", .message = {{"order_id", " "}, {"orderId", "null"}, {"id", "C"}}, .id = "C"},
      {.name = "from order data map", .message = {{"orderData", QVariantMap{{"orderId", "D"}}}}, .id = "D"},
      {.name = "from order data text", .message = {{"order_data", R"({"id":"E"})"}}, .id = "E"},
      {.name = "bad json", .message = {{"order_data", "{not json"}}, .id = std::nullopt},
      {.name = "nothing", .message = {{"type", "NEW_ORDER"}}, .id = std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(S::messageOrderId(c.message), c.id) << c.name;
  // Order data has to be an object. A number is refused, and so is valid JSON text that holds an
  // array.
  EXPECT_FALSE(S::messageOrderData({{"orderData", 5}}));
  EXPECT_FALSE(S::messageOrderData({{"orderData", "[1,2]"}}));
}

TEST_F(IncomingOrders, FindIncomingOrderPrefersTheIdThenTheNewestUnseen) {
  // "seen" has the latest time but is already known, "newer" has fractions of a second in its
  // time, and "undated" has a time that cannot be read and must not win over a dated order.
  s->tables.unpaidOrders = {
      qrOrder("seen", "1", {}, "2026-12-15T10:00:00Z"), qrOrder("older", "2", {}, "2026-12-15T08:00:00Z"),
      qrOrder("newer", "3", {}, "2026-12-15T09:30:00.500Z"), qrOrder("undated", "4", {}, "yesterday")};
  const QSet<QString> known{"seen"};
  // With an id the creation time plays no part: "older" is found although a newer unseen order is
  // in the list.
  EXPECT_EQ(s->findIncomingOrder(QString("older"), known)->value("id").toString(), "older");
  // An id not yet listed waits for that order; another unseen one is not
  // taken in its place.
  EXPECT_FALSE(s->findIncomingOrder(QString("not-yet"), known));
  // Without an id the latest creation time among the unseen orders wins, here 09:30 over 08:00. If
  // all are known there is no result.
  EXPECT_EQ(s->findIncomingOrder(std::nullopt, known)->value("id").toString(), "newer");
  EXPECT_FALSE(s->findIncomingOrder(std::nullopt, {"seen", "older", "newer", "undated"}));

  // Message data without an order id carries the time as its id.
  const auto t = s->receiptDataFromMessageOrderData(
      {{"table_label", "9"}, {"orderData", QVariantMap{{"order_items", QVariantList{item("x", 1)}}}}});
  ASSERT_TRUE(t);
  // The two values can be equal only while the clock stands still between building the ticket and
  // this line.
  EXPECT_EQ(t->value("order_id").toString(), QString::number(qv::nowMs()));
  // The order data has no label, so the one on the message itself is used.
  EXPECT_EQ(t->value("table_label").toString(), "9");
  // A total missing from the data stays 0; it is not worked out from the line priced at 1.
  EXPECT_EQ(t->value("total_amount").toInt(), 0);
  // An empty item list gives no ticket data at all, so there is nothing to print.
  EXPECT_FALSE(s->receiptDataFromMessageOrderData({{"orderData", QVariantMap{{"items", QVariantList{}}}}}));
}

}  // namespace
