// The cached store record: the two merges, whole replacement, reading a
// GET answer, and merges that run at the same time.
#include <gtest/gtest.h>

#include "net/api_service.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings_fixture.h"

using namespace qvtest;
using qv::ApiService;
using qv::BrandSettingsStore;

namespace {

// The fixture adds nothing of its own. Its tests put a record in place with the inherited cache(),
// run a store or client call, then read the preferences back through cached(), cachedConfig() or
// cachedText(). Checking storage matters as much as the return value, because a client call may
// answer false and still have merged its patch.
class BrandSettingsStoreTest : public settingstest::SettingsTest {};

// The two merges differ in what they need beforehand. A config patch writes only over a cached
// JSON object and otherwise returns false. A details save starts a fresh record when the cache is
// absent or unreadable.
TEST_F(BrandSettingsStoreTest, MergeTable) {
  const QJsonObject fontPatch{{"font_scale", 110}};
  // No company name and no logo are set, so the fresh record checked below carries an empty
  // company_name and no logo_url key.
  BrandSettingsStore::StoreDetails details;
  details.name = "ร้านใหม่";
  details.phone = "02-123-4567";
  details.taxId = "0105551234567";
  details.branchType = "head_office";
  details.branchNumber = "00000";
  details.address = "1 ถนนหนึ่ง";

  const struct {
    const char* name;
    std::optional<QByteArray> before;  // cached text; nullopt: none
    bool details;                      // a store-details save, else the font patch
    // What the merge is expected to return: true when it wrote a record.
    bool written;
    std::optional<QByteArray> after;  // the record after, as JSON; nullopt: checked below
  } cases[] = {
      {.name = "no cache: a patch writes nothing",
       .before = std::nullopt,
       .details = false,
       .written = false,
       .after = std::nullopt},
      {.name = "no cache: a details save creates the record",
       .before = std::nullopt,
       .details = true,
       .written = true,
       .after = std::nullopt},
      {.name = "bad JSON: a patch leaves it untouched",
       .before = QByteArray("{not json"),
       .details = false,
       .written = false,
       .after = QByteArray("{not json")},
      {.name = "bad JSON: a details save starts afresh",
       .before = QByteArray("{not json"),
       .details = true,
       .written = true,
       .after = std::nullopt},
      {.name = "not an object: a patch leaves it untouched",
       .before = QByteArray("[1,2]"),
       .details = false,
       .written = false,
       .after = QByteArray("[1,2]")},
      {.name = "font_scale keeps the other keys",
       .before = QByteArray(R"({"name":"ร้าน","logo_url":"https://x/l.png","config":{"vat":7,"font_scale":100,)"
                            R"("tutorial_progress":{"pos":true}}})"),
       .details = false,
       .written = true,
       .after = QByteArray(R"({"name":"ร้าน","logo_url":"https://x/l.png","config":{"vat":7,"font_scale":110,)"
                           R"("tutorial_progress":{"pos":true}}})")},
      {.name = "a config that is not a map becomes the patch",
       .before = QByteArray(R"({"name":"ร้าน","config":"oops"})"),
       .details = false,
       .written = true,
       .after = QByteArray(R"({"name":"ร้าน","config":{"font_scale":110}})")},
  };
  // Rows use the brands m1 to m7, so a record written by one row cannot serve as the cache of the
  // next.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString brand = "m" + QString::number(++n);
    if (c.before) cache(brand, *c.before);
    // Both calls end in the same cached record. The patch goes in as a variant map, which is why
    // the JSON object is converted here.
    const bool written = c.details ? BrandSettingsStore::storeDetailsMerge(brand, details)
                                   : BrandSettingsStore::configPatchMerge(brand, fontPatch.toVariantMap());
    EXPECT_EQ(written, c.written);
    if (c.after && c.after->startsWith('{')) {
      // Parsed objects are compared, so key order and spacing in the stored text do not matter.
      EXPECT_EQ(cached(brand), QJsonDocument::fromJson(*c.after).object());
    } else if (c.after) {
      // The array row lands here. It has no members to compare, so the stored text itself must be
      // unchanged.
      EXPECT_EQ(cachedText(brand), QString::fromUtf8(*c.after));
    } else if (!c.written) {
      // The key must be absent altogether. An empty record left under it would let a later patch
      // succeed where there is nothing to patch.
      EXPECT_FALSE(prefs().contains(BrandSettingsStore::cacheKey(brand)));
    } else {
      // A fresh record holds the details and their copies in the config only.
      const QJsonObject r = cached(brand);
      EXPECT_EQ(r.value("name").toString(), "ร้านใหม่");
      EXPECT_EQ(r.value("tax_id").toString(), "0105551234567");
      EXPECT_FALSE(r.contains("logo_url"));
      // The whole config is compared, so an extra key fails too. The vat of 7 was not in the
      // details: the save added it because a tax id is given and no rate is stored for this brand.
      EXPECT_EQ(r.value("config").toObject(), QJsonObject({{"company_name", ""},
                                                           {"tax_id", "0105551234567"},
                                                           {"branch_type", "head_office"},
                                                           {"branch_number", "00000"},
                                                           {"address", "1 ถนนหนึ่ง"},
                                                           {"phone", "02-123-4567"},
                                                           {"vat", 7.0}}));
    }
  }
}

// The stored preference decides here, not the rate in the config. The config starts at 5 in every
// row: with no stored rate or a stored 0 it becomes 7, and with a stored 5 it stays 5.
TEST_F(BrandSettingsStoreTest, DetailsSaveSetsVatSevenOnlyWithoutAStoredRate) {
  BrandSettingsStore::StoreDetails details;
  details.taxId = "0105551234567";
  details.logoUrl = "https://img/logo.webp";
  const struct {
    const char* name;
    QVariant storedRate;
    bool vatSet;
  } cases[] = {{.name = "no stored rate", .storedRate = QVariant(), .vatSet = true},
               {.name = "stored 0", .storedRate = 0.0, .vatSet = true},
               {.name = "stored 5", .storedRate = 5.0, .vatSet = false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the brand d1, so the record is laid down again for each. Without this the
    // last row would start from the 7 written by the row before it.
    cache("d1", QJsonObject{{"name", "old"}, {"config", QJsonObject{{"vat", 5}, {"font_scale", 90}}}});
    prefs().setValue("pos_vat_rate_d1", c.storedRate);
    ASSERT_TRUE(BrandSettingsStore::storeDetailsMerge("d1", details));
    const QJsonObject config = cachedConfig("d1");
    EXPECT_EQ(config.value("vat").toDouble(), c.vatSet ? 7.0 : 5.0);
    // The details hold no font_scale, so the save must leave the key as it was.
    EXPECT_EQ(config.value("font_scale").toInt(), 90);
    EXPECT_EQ(cached("d1").value("logo_url").toString(), "https://img/logo.webp");
  }
  // A save without a tax id leaves the config's rate alone.
  details.taxId.clear();
  // With the stored rate gone, a tax id would turn the 5 into 7. Clearing the id is then the only
  // thing that keeps it.
  prefs().remove("pos_vat_rate_d1");
  cache("d1", QJsonObject{{"config", QJsonObject{{"vat", 5}}}});
  ASSERT_TRUE(BrandSettingsStore::storeDetailsMerge("d1", details));
  EXPECT_EQ(cachedConfig("d1").value("vat").toDouble(), 5.0);
}

// Two ways a record arrives whole: picked out of a GET answer, or put in place of the cached one.
TEST_F(BrandSettingsStoreTest, AnswersAndReplacement) {
  const struct {
    const char* name;
    QByteArray body;
    // nullopt means the answer yields no record at all, which differs from an empty one.
    std::optional<QJsonObject> record;
  } cases[] = {
      {.name = "brand member",
       .body = R"({"success":true,"brand":{"id":"b1","config":{}},"isOwner":true})",
       .record = QJsonObject{{"id", "b1"}, {"config", QJsonObject{}}}},
      {.name = "no brand: the whole answer",
       .body = R"({"name":"ร้าน","config":{"vat":7}})",
       .record = QJsonObject{{"name", "ร้าน"}, {"config", QJsonObject{{"vat", 7}}}}},
      {.name = "brand null: the whole answer",
       .body = R"({"brand":null,"name":"x"})",
       .record = QJsonObject{{"brand", QJsonValue::Null}, {"name", "x"}}},
      {.name = "brand not a map", .body = R"({"brand":"b1"})", .record = std::nullopt},
      {.name = "not JSON", .body = "<html>", .record = std::nullopt},
  };
  // A brand object is taken alone, so isOwner beside it is dropped. A null brand counts as absent
  // and the whole answer is used, but a brand that is text yields nothing instead of falling back.
  for (const auto& c : cases) EXPECT_EQ(BrandSettingsStore::recordOfAnswer(c.body), c.record) << c.name;

  cache("r1", QJsonObject{{"config", QJsonObject{{"local", true}}}});
  // Replacement does not merge: the local flag cached one line earlier must be gone, leaving only
  // the name.
  ASSERT_TRUE(BrandSettingsStore::replaceRecord("r1", QJsonObject{{"name", "server"}}));
  EXPECT_EQ(cached("r1"), QJsonObject({{"name", "server"}}));
  // A record without a config reads as an empty map, while the unreadable text below gives no
  // record at all.
  EXPECT_EQ(BrandSettingsStore::cachedConfig("r1"), QVariantMap());
  cache("r1", QByteArray("{oops"));
  EXPECT_EQ(BrandSettingsStore::cachedRecord("r1"), std::nullopt);
}

// The maker API client's patches merge through the store before they are
// sent; the request's outcome does not undo the merge.
struct PatchCase {
  const char* name;
  std::optional<QJsonObject> record;  // cached store record before
  // False leaves the row without a session, and then no request may reach the server.
  bool signedIn;
  // The HTTP status the scripted server answers with. Of the two used here, 200 is a success and
  // 201 is not.
  int status;
  bool expectResult;
  std::optional<QJsonObject> expectConfig;  // config after; nullopt: no record
};

// The merge comes first and stands by itself. In the signed-out row paper 58 gains both patch keys
// although nothing is sent, and the 201 row keeps its merged patch although the call answers
// false.
TEST_F(BrandSettingsStoreTest, ClientConfigurationPatches) {
  const QJsonObject patch{{"scanner_mode", "hid"}, {"printer_ip", "127.0.0.1"}};
  const PatchCase cases[] = {
      {.name = "no record is created",
       .record = std::nullopt,
       .signedIn = true,
       .status = 200,
       .expectResult = true,
       .expectConfig = std::nullopt},
      {.name = "config not an object becomes the patch",
       .record = QJsonObject{{"name", "ร้าน"}, {"config", "oops"}},
       .signedIn = true,
       .status = 200,
       .expectResult = true,
       .expectConfig = patch},
      {.name = "patch wins, other keys stay",
       .record = QJsonObject{{"name", "ร้าน"}, {"config", QJsonObject{{"printer_ip", "old"}, {"paper", 80}}}},
       .signedIn = true,
       .status = 200,
       .expectResult = true,
       .expectConfig = QJsonObject{{"printer_ip", "127.0.0.1"}, {"paper", 80}, {"scanner_mode", "hid"}}},
      {.name = "signed out gives false, merge stays",
       .record = QJsonObject{{"config", QJsonObject{{"paper", 58}}}},
       .signedIn = false,
       .status = 200,
       .expectResult = false,
       .expectConfig = QJsonObject{{"paper", 58}, {"printer_ip", "127.0.0.1"}, {"scanner_mode", "hid"}}},
      {.name = "201 counts as failure",
       .record = QJsonObject{{"config", QJsonObject{}}},
       .signedIn = true,
       .status = 201,
       .expectResult = false,
       .expectConfig = patch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    // Ends the session of an earlier row. The signed-out row follows three signed-in ones and
    // would otherwise still send its patch.
    secure.values.clear();
    prefs().remove(BrandSettingsStore::cacheKey("b1"));
    if (c.signedIn) signIn(tokenExpiringIn(3600), "b1");
    if (c.record) cache("b1", *c.record);
    server.reply("/api/settings", ScriptedReply::json(c.status, {{"success", true}}));

    // The blanks around the id are deliberate input: the merge must land under the trimmed id b1,
    // where the checks below look for it.
    EXPECT_EQ(qvtest::await(ApiService::syncScannerConfigToCloud(" b1 ", patch.toVariantMap())), c.expectResult);

    if (!c.expectConfig) {
      EXPECT_FALSE(prefs().contains(BrandSettingsStore::cacheKey("b1")));
    } else {
      const QJsonObject after = cached("b1");
      EXPECT_EQ(after.value("config").toObject(), *c.expectConfig);
      // Members outside the config must come through untouched. The loop reads c.record unchecked,
      // so a row that expects a config must also supply a record.
      for (auto it = c.record->begin(); it != c.record->end(); ++it)
        if (it.key() != "config") {
          EXPECT_EQ(after.value(it.key()), it.value());
        }
    }
    const auto posts = server.requests("/api/settings");
    // Fatal on a mismatch, because posts[0] is read next.
    ASSERT_EQ(posts.size(), c.signedIn ? 1 : 0);
    if (c.signedIn) {
      EXPECT_EQ(posts[0].json(), patch) << "the body is the patch alone";
    }
  }
}

TEST_F(BrandSettingsStoreTest, ClientPatchFindsItsStore) {
  // Both stores need a cached record first, since a patch does not create one. The key k then
  // shows which of them was chosen.
  cache("startup", QJsonObject{{"config", QJsonObject{}}});
  cache("current", QJsonObject{{"config", QJsonObject{}}});
  server.reply("/api/settings", ScriptedReply::json(200, {}));
  signIn(tokenExpiringIn(3600), "current");
  // No store given: the start-up store, else the signed-in one.
  prefs().setString("startup_brand_id", " startup ");
  qvtest::await(ApiService::syncScannerConfigToCloud("", {{"k", 1}}));
  EXPECT_EQ(cachedConfig("startup").value("k").toInt(), 1);
  EXPECT_FALSE(cachedConfig("current").contains("k"));
  // Without the start-up id the search goes on to the signed-in store. The id passed next is two
  // blanks, which must count as not given, just like the empty text above.
  prefs().remove("startup_brand_id");
  qvtest::await(ApiService::syncScannerConfigToCloud("  ", {{"k", 2}}));
  EXPECT_EQ(cachedConfig("current").value("k").toInt(), 2);
}

// Guards against a lost update: a merge that wrote back a copy of the config read before its
// request would wipe out the two patches that landed meanwhile.
TEST_F(BrandSettingsStoreTest, TwoMergesStartedTogetherBothSurvive) {
  const QString brand = "b1";
  signIn(tokenExpiringIn(3600), brand);
  cache(brand, QJsonObject{{"name", "ร้าน"}, {"config", QJsonObject{{"font_scale", 100}}}});
  // The options push is held at the server while two other patches merge;
  // its own merge comes last and must find theirs.
  server.on("/api/settings", [](const SeenRequest& r) {
    // Only the options push carries this key, so it alone is held. The scanner and printer patches
    // are answered at once.
    if (r.json().contains("pos_show_product_images")) return ScriptedReply::noAnswer();
    return ScriptedReply::json(200, {});
  });
  qv::PosOptionsSettingsScreenState options(brand);
  options.vatRate = 7.5;
  auto push = options.syncAllSettingsToCloud();
  // The push must be waiting at the server before the other two start, otherwise the order under
  // test is not reached.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  auto first = ApiService::syncScannerConfigToCloud("", {{"font_scale", 120}});
  auto second = ApiService::syncPrinterConfigToCloud(brand, QVariantMap{{"printer_ip", "127.0.0.1"}});
  EXPECT_TRUE(qvtest::await(std::move(first)));
  EXPECT_TRUE(qvtest::await(std::move(second)));
  server.releaseHeld(ScriptedReply::json(200, {{"success", true}}));
  qvtest::await(std::move(push));

  const QJsonObject config = cachedConfig(brand);
  EXPECT_EQ(config.value("font_scale").toInt(), 120);
  EXPECT_EQ(config.value("printer_ip").toString(), "127.0.0.1");
  EXPECT_EQ(config.value("vat").toDouble(), 7.5);
  // Seventeen members come from the options push, vat among them. With font_scale and printer_ip
  // from the two patches that makes 19; a smaller number means a merge was lost.
  EXPECT_EQ(config.size(), 19) << QJsonDocument(config).toJson().toStdString();
  EXPECT_EQ(cached(brand).value("name").toString(), "ร้าน");
}

}  // namespace
