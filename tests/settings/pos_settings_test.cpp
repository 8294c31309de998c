// The POS screen's read of the store record against a scripted "/settings":
// it asks for its own store and takes no other store's record.
#include <gtest/gtest.h>

#include "pos/pos_screen.h"
#include "settings/brand_tutorial_service.h"
#include "settings_fixture.h"

using namespace qvtest;
using qv::BleBarcodeService;
using qv::BrandSettingsStore;

namespace {

// Keeps two stores apart: the session belongs to "current" while the screen is built for "b-pos",
// so a read made for the session's store would show in the request header.
class PosSettingsRead : public settingstest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The signed-in store is another than the screen's.
    signIn(tokenExpiringIn(3600), "current");
  }
  void answer(const QByteArray& body) {
    server.reply("/api/settings", ScriptedReply::text(200, body, "application/json"));
  }
  // Each call builds a new state, so nothing held by an earlier one can satisfy the checks, and
  // returns once the fetch has ended.
  void read() {
    auto state = std::make_shared<qv::PosScreenState>("b-pos");
    qvtest::await(state->fetchBrandSettings());
  }
};

TEST_F(PosSettingsRead, WhatTheReadTakes) {
  // Each key leaves its own trace (a preference, the scanner mode, the tutorial flag), so one
  // "taken" value decides all the checks.
  const QByteArray config =
      R"("config":{"pos_show_product_images":false,"scanner_input_mode":"hid_keyboard","tutorial_pos":true})";
  const struct {
    const char* name;
    QByteArray body;
    bool taken;
  } cases[] = {
      {.name = "this store's record", .body = "{\"brand\":{\"id\":\"b-pos\"," + config + "}}", .taken = true},
      {.name = "a record without id", .body = "{\"brand\":{" + config + "}}", .taken = true},
      {.name = "no brand: the whole answer", .body = "{" + config + "}", .taken = true},
      {.name = "another store's record", .body = "{\"brand\":{\"id\":\"current\"," + config + "}}", .taken = false},
      {.name = "a config that is not a map", .body = R"({"brand":{"id":"b-pos","config":[1]}})", .taken = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused cases follow accepted ones; without this clearing, the keys stored by an earlier
    // case would make a refused record look taken.
    for (const QString& k : prefs().keys()) prefs().remove(k);
    BleBarcodeService::instance().resetForTest();
    server.clearRequests();
    answer(c.body);
    read();
    const auto gets = server.requests("/api/settings");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0].headers.value("x-brand-id"), "b-pos");
    EXPECT_EQ(prefs().contains(BrandSettingsStore::cacheKey("b-pos")), c.taken);
    EXPECT_EQ(prefs().contains("pos_show_product_images_b-pos"), c.taken);
    EXPECT_EQ(prefs().getBool(qv::BrandTutorialService::preferenceKey("pos", "b-pos")).value_or(false), c.taken);
    // A refused record leaves the mode the service has after its reset.
    EXPECT_EQ(BleBarcodeService::instance().state().mode,
              c.taken ? qv::ScannerInputMode::hidKeyboard : qv::ScannerInputMode::bleDirect);
    // Another store's record must not be filed under its own id either.
    EXPECT_FALSE(prefs().contains(BrandSettingsStore::cacheKey("current")));
  }
}

}  // namespace
