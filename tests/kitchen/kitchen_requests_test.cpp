// The kitchen state's requests against a scripted HTTPS server: the three
// headers (Bearer only with a token), what counts as a good load and what a
// failed one keeps, an older load's late answer dropped, live messages
// during a load asking for one more load, and the actions' success read from
// the body alone.
// Live loads are at most one per gap: the fake clock stands for the gap.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "kitchen/kitchen_screen_state.h"
#include "session_fixture.h"

using qv::kitchen::KitchenScreenState;
using qvtest::ScriptedReply;
using qvtest::SeenRequest;

namespace {

// Builds the body of a good answer, pending orders first and then preparing ones. A "done" order
// with id "gone" is appended each time, so a test that compares the lists also checks that an
// order of another status lands in neither.
QJsonObject listAnswer(const QStringList& pendingIds, const QStringList& preparingIds = {}) {
  QJsonArray data;
  for (const QString& id : pendingIds) data.append(QJsonObject{{"id", id}, {"status", "pending"}});
  for (const QString& id : preparingIds) data.append(QJsonObject{{"id", id}, {"status", "preparing"}});
  data.append(QJsonObject{{"id", "gone"}, {"status", "done"}});
  return {{"success", true}, {"data", data}};
}

// Keeps the order of the list, so comparing the result checks the sequence as well as which orders
// are there.
QStringList ids(const QList<QVariantMap>& orders) {
  QStringList out;
  for (const auto& o : orders) out << o.value("id").toString();
  return out;
}

class KitchenRequests : public qvtest::SessionTest {
 protected:
  // The state is made after the base fixture is set up and, in TearDown, destroyed before the base
  // is torn down, so it lives wholly inside the base's session.
  void SetUp() override {
    SessionTest::SetUp();
    state = std::make_unique<KitchenScreenState>("brand-1");
  }
  void TearDown() override {
    state.reset();
    SessionTest::TearDown();
  }
  // Blocks until the load's task ends. A test whose first answer is held starts fetchKitchenOrders
  // itself, because this would wait for a reply that only the test can release.
  void load() { qvtest::await(state->fetchKitchenOrders()); }
  std::unique_ptr<KitchenScreenState> state;
};

TEST_F(KitchenRequests, ALoadSendsTheThreeHeadersAndSplitsTheOrders) {
  server.reply("/api/kitchen/orders", ScriptedReply::json(200, listAnswer({"p1", "p2"}, {"c1"})));
  load();
  const QList<SeenRequest> seen = server.requests("/api/kitchen/orders");
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.value("x-brand-id"), "brand-1");
  EXPECT_EQ(seen[0].headers.value("content-type"), "application/json");
  EXPECT_FALSE(seen[0].hasHeader("authorization"));  // no token stored
  EXPECT_EQ(ids(state->pendingOrders), (QStringList{"p1", "p2"}));
  EXPECT_EQ(ids(state->preparingOrders), (QStringList{"c1"}));
  EXPECT_FALSE(state->isLoading);

  // The token is stored after the state was built and had loaded once, so the second load passes
  // only if the token is looked up for that request.
  signIn(tokenExpiringIn(3600));
  load();
  EXPECT_EQ(server.requests("/api/kitchen/orders").last().headers.value("authorization"),
            "Bearer " + tokenExpiringIn(3600).toUtf8());
}

TEST_F(KitchenRequests, AFailedLoadKeepsTheListsAndEndsLoading) {
  server.reply("/api/kitchen/orders", ScriptedReply::json(200, listAnswer({"p1"}, {"c1"})));
  load();
  // Each answer breaks one condition: a 500 whose body is otherwise good, success false, data that
  // is an object instead of an array, and a body that isn't JSON. The first carries order "x",
  // which would show up in the pending list if the body alone decided.
  for (const ScriptedReply& bad :
       {ScriptedReply::json(500, listAnswer({"x"})), ScriptedReply::json(200, {{"success", false}, {"error", "nope"}}),
        ScriptedReply::json(200, {{"success", true}, {"data", QJsonObject{}}}),
        ScriptedReply::text(200, "<html>", "text/html")}) {
    server.reply("/api/kitchen/orders", bad);
    load();
    EXPECT_EQ(ids(state->pendingOrders), (QStringList{"p1"})) << bad.body.toStdString();
    EXPECT_EQ(ids(state->preparingOrders), (QStringList{"c1"}));
    EXPECT_FALSE(state->isLoading);
  }
}

TEST_F(KitchenRequests, AnOlderLoadAnsweringLateIsDropped) {
  int n = 0;
  // Only the first request is held; later ones are answered at once, which lets the second load
  // finish before the first.
  server.on("/api/kitchen/orders", [&n](const SeenRequest&) {
    return ++n == 1 ? ScriptedReply::noAnswer() : ScriptedReply::json(200, listAnswer({"new"}));
  });
  auto first = state->fetchKitchenOrders();
  // The first request has to be at the server before the second load starts, or the second could
  // be counted as number one and be held instead.
  ASSERT_TRUE(qvtest::waitUntil([&] { return server.heldCount() == 1; }));
  load();
  EXPECT_EQ(ids(state->pendingOrders), (QStringList{"new"}));
  server.releaseHeld(ScriptedReply::json(200, listAnswer({"old"}, {"older"})));
  qvtest::await(std::move(first));
  EXPECT_EQ(ids(state->pendingOrders), (QStringList{"new"}));
  // The late answer also had a preparing order, "older", so an empty list here shows that neither
  // half of it was taken.
  EXPECT_TRUE(state->preparingOrders.isEmpty());
  EXPECT_FALSE(state->isLoading);
}

TEST_F(KitchenRequests, MessagesDuringALoadAskForOneMoreLoad) {
  int n = 0;
  server.on("/api/kitchen/orders", [&n](const SeenRequest&) {
    return ++n == 1 ? ScriptedReply::noAnswer() : ScriptedReply::json(200, listAnswer({"after"}));
  });
  // No live load came before this one, so it starts at once and its request is the one held.
  state->handleMessage({{"type", "NEW_ORDER"}});
  ASSERT_TRUE(qvtest::waitUntil([&] { return server.heldCount() == 1; }));
  // Ten messages of each type arrive while the load runs. They add up to a single queued load, not
  // twenty.
  for (int i = 0; i < 20; ++i) state->handleMessage({{"type", i % 2 ? "SILENT_UPDATE" : "NEW_ORDER"}});
  // This type asks for no load, and coming last it must not clear the one already queued.
  state->handleMessage({{"type", "TABLE_UPDATE"}});
  EXPECT_TRUE(state->loadQueued());
  server.releaseHeld(ScriptedReply::json(200, listAnswer({"during"})));
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->loadRunning(); }));
  // The second load waits for the gap after the first live load.
  EXPECT_TRUE(state->loadQueued());
  EXPECT_EQ(state->loadsStarted(), 1);
  // Only the fake clock moves past the gap, so the queued load becomes due without real waiting.
  clock.advance(KitchenScreenState::kLiveLoadGapMs);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !state->loadRunning() && !state->loadQueued(); }));
  // Gives a wrongly started third load the chance to run before the counts are read.
  qvtest::processEvents();
  EXPECT_EQ(server.count("/api/kitchen/orders"), 2);
  EXPECT_EQ(state->loadsStarted(), 2);
  EXPECT_EQ(ids(state->pendingOrders), (QStringList{"after"}));
}

TEST_F(KitchenRequests, OnlyNewOrderAndSilentUpdateMessagesLoad) {
  server.reply("/api/kitchen/orders", ScriptedReply::json(200, listAnswer({"p1"})));
  // Types are matched exactly: the empty type and the lower-case "new_order" load nothing.
  for (const char* type : {"TABLE_UPDATE", "ORDER_PAID", "", "new_order"}) state->handleMessage({{"type", type}});
  qvtest::processEvents();
  EXPECT_EQ(state->loadsStarted(), 0);
  for (const char* type : {"NEW_ORDER", "SILENT_UPDATE"}) {
    const int before = state->loadsStarted();
    // Moves past the gap left by the previous live load. Without it the second message's load
    // would only be queued, the wait below would end at once, and the count would be one short.
    clock.advance(KitchenScreenState::kLiveLoadGapMs);
    state->handleMessage({{"type", type}});
    ASSERT_TRUE(qvtest::waitUntil([&] { return !state->loadRunning(); }));
    EXPECT_EQ(state->loadsStarted(), before + 1) << type;
  }
}

TEST_F(KitchenRequests, AnActionCountsByItsBodyNotItsStatus) {
  server.reply("/api/kitchen/orders", ScriptedReply::json(200, listAnswer({"p1"})));
  struct Case {
    ScriptedReply answer;
    bool reloads;
  };
  // Only success true in the body counts, so the 500 reloads the list, while a 200 with success
  // false, without that key or with plain text doesn't.
  const QList<Case> cases{{ScriptedReply::json(500, {{"success", true}}), true},
                          {ScriptedReply::json(200, {{"success", false}, {"error", "refused"}}), false},
                          {ScriptedReply::json(200, {{"ok", true}}), false},
                          {ScriptedReply::text(200, "not json", "text/plain"), false}};
  for (const Case& c : cases) {
    for (const char* path :
         {"/api/kitchen/update-status", "/api/kitchen/update-item-status", "/api/kitchen/cancel-order"}) {
      server.reply(path, c.answer);
      // The server's count keeps growing over the cases, so each action is measured against the
      // count just before it.
      const int before = server.count("/api/kitchen/orders");
      const QString p = QString::fromLatin1(path);
      // The item path ends in "item-status", so this first test doesn't catch it and the order of
      // the branches is harmless.
      if (p.endsWith("update-status"))
        qvtest::await(state->updateOrderStatus("o1", "preparing"));
      else if (p.endsWith("update-item-status"))
        qvtest::await(state->toggleItemStatus("i1", "active"));
      else
        qvtest::await(state->sendCancelOrder("o1"));
      // Read as soon as the action's task ends, so the reload's request must have reached the
      // server by then.
      EXPECT_EQ(server.count("/api/kitchen/orders") - before, c.reloads ? 1 : 0)
          << path << " " << c.answer.body.toStdString();
    }
  }
  // The bodies the actions sent.
  EXPECT_EQ(server.requests("/api/kitchen/update-status").last().json(),
            (QJsonObject{{"orderId", "o1"}, {"status", "preparing"}}));
  // The call passed the item's current status, "active"; the body carries the toggled one.
  EXPECT_EQ(server.requests("/api/kitchen/update-item-status").last().json(),
            (QJsonObject{{"itemId", "i1"}, {"status", "cancelled"}}));
  EXPECT_EQ(server.requests("/api/kitchen/cancel-order").last().json(), (QJsonObject{{"orderId", "o1"}}));
  EXPECT_EQ(server.requests("/api/kitchen/cancel-order").last().headers.value("x-brand-id"), "brand-1");
}

}  // namespace
