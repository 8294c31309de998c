// The background inbox of the automatic printing: which push messages are
// parked, under which keys, with what.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include "printing/auto_print_service.h"
#include "quorvane/engine.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/test_support.h"

using qv::AutoPrintService;

namespace {

// The signed-in store is kept in the secure store, served by its plug-in.
void useSecureStorage() {
  // Set before the plug-in is registered, so that the choice of the file backend is already there
  // when the plug-in starts.
  qputenv("QV_SECURE_STORAGE_BACKEND", "file");
  // Static, because SetUp runs for every test while the registration must happen once per process;
  // the registrar also lives on for the later tests.
  static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
  static const bool registered = [] {
    SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    return true;
  }();
  (void)registered;
}

class Inbox : public ::testing::Test {
 protected:
  // The secure store has to be ready first, since clear() already writes the store id through it.
  // Clearing here as well as in TearDown covers entries left by a run that was broken off.
  void SetUp() override {
    useSecureStorage();
    clear();
  }
  void TearDown() override { clear(); }
  // Collects the keys first and removes them in one go, so the list isn't changed while it is
  // walked. The store id is reset too, or a test that doesn't sign in would inherit s1 from the
  // one before.
  static void clear() {
    QStringList keys;
    for (const QString& k : qv::PreferenceStore::instance().keys())
      if (k.startsWith("auto_print_bg_inbox_")) keys << k;
    qv::PreferenceStore::instance().removeMany(keys);
    qvtest::await(qv::StorageService::saveBrandId(QString()));
  }
  static QStringList entries(const QString& brand) {
    QStringList out;
    for (const QString& k : qv::PreferenceStore::instance().keys())
      if (k.startsWith(AutoPrintService::inboxPrefix(brand))) out << k;
    return out;
  }
  // Waits for the stash to finish, so the keys can be read straight afterwards. Without a sent
  // time the message goes in with none.
  static void stash(const QVariantMap& data, std::optional<QDateTime> sent = std::nullopt) {
    qvtest::await(AutoPrintService::stashBackgroundRemoteMessage({data, sent}));
  }
};

TEST_F(Inbox, ANewOrderOfTheSignedInStoreIsParked) {
  qvtest::await(qv::StorageService::saveBrandId("s1"));
  const QVariantMap data{{"type", "NEW_ORDER"}, {"orderData", QVariantMap{{"order_id", "abc"}, {"total", 90}}}};
  // Sent at 14:30 in a zone seven hours ahead of UTC, so receivedAt must read 07:30 with a Z: the
  // sent time is stored, converted to UTC.
  stash(data, QDateTime(QDate(2025, 1, 5), QTime(14, 30), QTimeZone(7 * 3600)));
  const QStringList keys = entries("s1");
  ASSERT_EQ(keys.size(), 1);
  EXPECT_TRUE(keys.first().startsWith("auto_print_bg_inbox_s1_abc_"));
  // The last 36 characters differ from entry to entry, so only their length can be checked. They
  // keep two entries for the same order apart.
  EXPECT_EQ(keys.first().size(), QString("auto_print_bg_inbox_s1_abc_").size() + 36);
  const QVariantMap value =
      QJsonDocument::fromJson(qv::PreferenceStore::instance().getString(keys.first())->toUtf8()).toVariant().toMap();
  EXPECT_EQ(value.value("receivedAt").toString(), "2025-01-05T07:30:00.000Z");
  EXPECT_EQ(value.value("data").toMap().value("type"), "NEW_ORDER");
  EXPECT_EQ(value.value("data").toMap().value("orderData").toMap().value("order_id"), "abc");
  // The same message again is another entry.
  stash(data);
  EXPECT_EQ(entries("s1").size(), 2);
}

TEST_F(Inbox, MessagesThatAreDropped) {
  qvtest::await(qv::StorageService::saveBrandId("s1"));
  struct Case {
    const char* name;
    QVariantMap data;
  };
  // Each case breaks one condition only and is otherwise a message that would be parked, apart
  // from the store id, which may be left out.
  const QList<Case> cases{
      {.name = "another type", .data = {{"type", "ORDER_UPDATE"}, {"orderData", QVariantMap{{"order_id", "a"}}}}},
      {.name = "another store",
       .data = {{"type", "NEW_ORDER"}, {"brandId", "s2"}, {"orderData", QVariantMap{{"order_id", "a"}}}}},
      {.name = "order data the text null", .data = {{"type", "NEW_ORDER"}, {"order_data", "null"}}},
      {.name = "order data not json", .data = {{"type", "NEW_ORDER"}, {"order_data", "{broken"}}},
      {.name = "no order id", .data = {{"type", "NEW_ORDER"}, {"orderData", QVariantMap{{"total", 1}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stash(c.data);
  }
  EXPECT_TRUE(entries("s1").isEmpty());
  // The s2 message must not be filed under its own store either, so that prefix is checked as
  // well.
  EXPECT_TRUE(entries("s2").isEmpty());
}

TEST_F(Inbox, WithoutASignedInStoreTheMessagesStoreCountsAndIdsAreEncoded) {
  // The order data has no id here, so the one beside it, orderId, is used.
  stash({{"type", "NEW_ORDER"}, {"brand_id", "s 2"}, {"order_data", R"({"x":1})"}, {"orderId", "a/b c"}});
  const QStringList keys = entries("s 2");
  ASSERT_EQ(keys.size(), 1);
  // Store and order id are percent-encoded: a blank becomes %20 and a slash %2F. entries() is
  // given the plain "s 2", so inboxPrefix must encode in the same way or nothing would be found.
  EXPECT_TRUE(keys.first().startsWith("auto_print_bg_inbox_s%202_a%2Fb%20c_"));
}

TEST_F(Inbox, Readers) {
  EXPECT_EQ(AutoPrintService::text(QVariant()), "");
  EXPECT_EQ(AutoPrintService::text(" NULL "), "");
  EXPECT_EQ(AutoPrintService::text(" 42 "), "42");
  // Order data must be an object; a JSON array gives no value at all.
  EXPECT_FALSE(AutoPrintService::orderData({{"orderData", "[1,2]"}}));
  // An empty orderData doesn't end the search: the other spelling, order_data, is read next.
  EXPECT_EQ(AutoPrintService::orderData({{"orderData", ""}, {"order_data", R"({"id":"z"})"}})->value("id"), "z");
}

}  // namespace
