// The reading rules of the store record: which place wins per field, the
// branch rule, the VAT rule, the QR mode, switches and numbers.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "settings/brand_settings.h"

using qv::BrandSettings;

namespace {

// Turns JSON text into the variant map the readers take. A JSON null remains as a key with a null
// value, so the tables can tell it from an absent key. Text that is not a JSON object gives an
// empty map.
QVariantMap record(const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }

// A positive rate is used as it is, up to 100. Otherwise the rate is 7 if a tax id is found and 0
// if not. The search goes config, top level, stored id. A null or missing value passes to the next
// place, but an empty or blank text ends it: a config tax_id of "" gives 0 although both later
// places hold an id.
TEST(BrandSettingsReading, VatRule) {
  const struct {
    const char* name;
    const char* record;
    // The tax id the POS keeps for itself, the last place searched.
    QString storedTaxId;
    double rate;
  } cases[] = {
      {.name = "text 7.5", .record = R"({"config":{"vat":"7.5"}})", .storedTaxId = "", .rate = 7.5},
      {.name = "number 7.5", .record = R"({"config":{"vat":7.5}})", .storedTaxId = "", .rate = 7.5},
      {.name = "0 with a config tax id",
       .record = R"({"config":{"vat":0,"tax_id":"0105551234567"}})",
       .storedTaxId = "",
       .rate = 7},
      {.name = "0 with a top-level tax id",
       .record = R"({"tax_id":"0105551234567","config":{"vat":0}})",
       .storedTaxId = "",
       .rate = 7},
      {.name = "absent with the POS's stored tax id",
       .record = R"({"config":{}})",
       .storedTaxId = "0105551234567",
       .rate = 7},
      {.name = "150 is clamped", .record = R"({"config":{"vat":150}})", .storedTaxId = "", .rate = 100},
      {.name = "negative counts as not set", .record = R"({"config":{"vat":-3}})", .storedTaxId = "", .rate = 0},
      {.name = "absent without tax id", .record = R"({"config":{}})", .storedTaxId = "", .rate = 0},
      {.name = "not a number without tax id", .record = R"({"config":{"vat":"seven"}})", .storedTaxId = "", .rate = 0},
      {.name = "blank tax id is no tax id",
       .record = R"({"tax_id":"  ","config":{"vat":null}})",
       .storedTaxId = "123",
       .rate = 0},
      {.name = "an empty config tax id ends the search",
       .record = R"({"tax_id":"123","config":{"tax_id":""}})",
       .storedTaxId = "456",
       .rate = 0},
      {.name = "a null config tax id does not",
       .record = R"({"tax_id":"123","config":{"tax_id":null}})",
       .storedTaxId = "",
       .rate = 7},
      {.name = "config not a map", .record = R"({"tax_id":"1","config":"x"})", .storedTaxId = "", .rate = 7},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(BrandSettings::vatRate(record(c.record), c.storedTaxId), c.rate) << c.name;
}

// No trimming and no case folding: " excluded" and "Excluded" both read as included. An unknown or
// missing value falls to included as well, so the result is one of two texts.
TEST(BrandSettingsReading, VatModeIsExcludedOnlyForThatExactText) {
  const struct {
    QVariant value;
    const char* mode;
  } cases[] = {{.value = "excluded", .mode = "excluded"},  {.value = "Excluded", .mode = "included"},
               {.value = " excluded", .mode = "included"}, {.value = "included", .mode = "included"},
               {.value = "none", .mode = "included"},      {.value = QVariant(), .mode = "included"},
               {.value = true, .mode = "included"}};
  for (const auto& c : cases) EXPECT_EQ(BrandSettings::vatMode(c.value), c.mode) << c.value.toString().toStdString();
}

// The type is looked up in the config first, then at the top level, and a missing one means head
// office. Case and the trailing blank in "HEAD " do not matter. A head office has the number 00000
// in both forms.
TEST(BrandSettingsReading, BranchRule) {
  const struct {
    const char* name;
    const char* record;
    bool headOffice;
    // The number as the screen shows it. It stays empty for a branch without one, so the gap is
    // visible to the user.
    const char* screen;
    // The number as printed. Here the same gap is filled with 00001.
    const char* print;
  } cases[] = {
      {.name = "HEAD with a blank",
       .record = R"({"config":{"branch_type":"HEAD "}})",
       .headOffice = true,
       .screen = "00000",
       .print = "00000"},
      {.name = "nothing at all", .record = R"({})", .headOffice = true, .screen = "00000", .print = "00000"},
      {.name = "head_office",
       .record = R"({"branch_type":"head_office"})",
       .headOffice = true,
       .screen = "00000",
       .print = "00000"},
      {.name = "branch without a number",
       .record = R"({"config":{"branch_type":"branch"}})",
       .headOffice = false,
       .screen = "",
       .print = "00001"},
      {.name = "branch with a blank number",
       .record = R"({"config":{"branch_type":"branch","branch_number":" "}})",
       .headOffice = false,
       .screen = "",
       .print = "00001"},
      {.name = "branch with its number",
       .record = R"({"config":{"branch_type":"Branch","branch_number":"00007"}})",
       .headOffice = false,
       .screen = "00007",
       .print = "00007"},
      {.name = "config wins over the top level",
       .record = R"({"branch_type":"branch","config":{"branch_type":"head"}})",
       .headOffice = true,
       .screen = "00000",
       .print = "00000"},
      {.name = "top level when the config has none",
       .record = R"({"branch_type":"branch","branch_number":"00003","config":{}})",
       .headOffice = false,
       .screen = "00003",
       .print = "00003"},
  };
  for (const auto& c : cases) {
    const auto b = BrandSettings::branch(record(c.record));
    EXPECT_EQ(b.headOffice, c.headOffice) << c.name;
    EXPECT_EQ(b.screenNumber, c.screen) << c.name;
    EXPECT_EQ(b.printNumber, c.print) << c.name;
  }
  // Saving follows the type before the number: a head office turns 00004 into 00000. A branch
  // keeps its trimmed number, and a blank one becomes 00001.
  EXPECT_EQ(BrandSettings::branchNumberToSave("head_office", "00004"), "00000");
  EXPECT_EQ(BrandSettings::branchNumberToSave("branch", "  "), "00001");
  EXPECT_EQ(BrandSettings::branchNumberToSave("branch", " 00004 "), "00004");
}

// The order of places depends on the field and on the reader, so one record can give different
// answers. Changing one reader to match another would change what a screen or an invoice shows.
TEST(BrandSettingsReading, WhichPlaceWinsPerField) {
  // The values name their place, so a wrong order shows directly in the failure text. The config's
  // tax_id is empty and the top-level phone is null, to separate empty from null.
  const QVariantMap r = record(R"({"tax_id":"top-tax","company_name":"top-co","address":"top-addr","phone":null,
      "config":{"tax_id":"","company_name":"cfg-co","address":"cfg-addr","phone":"cfg-phone"}})");
  // Config first for the tax fields; an empty text there still wins.
  EXPECT_EQ(BrandSettings::storeDetail(r, "tax_id"), "");
  EXPECT_EQ(BrandSettings::storeDetail(r, "company_name"), "cfg-co");
  // Top level first for address and phone; null there does not count.
  EXPECT_EQ(BrandSettings::storeDetail(r, "address"), "top-addr");
  EXPECT_EQ(BrandSettings::storeDetail(r, "phone"), "cfg-phone");
  // A field found in neither place reads as an empty text.
  EXPECT_EQ(BrandSettings::storeDetail(r, "branch_number"), "");
  // The POS reads the tax id top level first.
  EXPECT_EQ(BrandSettings::posTaxId(r), "top-tax");
  // With no top-level id the config's is used, and its blanks are trimmed.
  EXPECT_EQ(BrandSettings::posTaxId(record(R"({"config":{"tax_id":" 123 "}})")), "123");
  // The tax invoice: the config overlays the top level.
  const QVariantMap seller = BrandSettings::sellerView(r);
  // The opposite of storeDetail above, which gives top-addr for the same record.
  EXPECT_EQ(seller.value("address").toString(), "cfg-addr");
  // The overlay copies the empty text too, so it hides top-tax.
  EXPECT_EQ(seller.value("tax_id").toString(), "");
  // The config's members are lifted to the top level, and the nested map itself is left out.
  EXPECT_FALSE(seller.contains("config"));
}

// Places are tried in this order: top-level table_qr_mode, the config's table_qr_mode, then the
// config's qr_mode. A null is passed over. Only the exact lower-case text gives rotating, so
// "ROTATING" reads as static.
TEST(BrandSettingsReading, TableQrMode) {
  const struct {
    const char* record;
    const char* mode;
  } cases[] = {
      {.record = R"({"table_qr_mode":"rotating","config":{"table_qr_mode":"static"}})", .mode = "rotating"},
      {.record = R"({"config":{"table_qr_mode":"rotating","qr_mode":"static"}})", .mode = "rotating"},
      {.record = R"({"config":{"qr_mode":"rotating"}})", .mode = "rotating"},
      {.record = R"({"table_qr_mode":null,"config":{"qr_mode":"rotating"}})", .mode = "rotating"},
      {.record = R"({"config":{"table_qr_mode":"ROTATING"}})", .mode = "static"},
      {.record = R"({})", .mode = "static"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrandSettings::tableQrMode(record(c.record)), c.mode) << c.record;
}

// The two readers treat a value of the wrong type differently. For the text "true", the number 1
// or a null, configSwitch answers false and configBoolean answers nothing, so a caller of the
// latter can apply its own default.
TEST(BrandSettingsReading, SwitchesCountOnlyJsonTrueAndNumbersMayBeText) {
  const QVariantMap config = record(R"({"a":true,"b":false,"c":"true","d":1,"e":null,"n":"12","m":12,"x":"twelve"})");
  const struct {
    const char* key;
    // Empty only when the key is absent.
    std::optional<bool> sw;
    // Empty for an absent key and for a value that is not a JSON boolean.
    std::optional<bool> boolean;
  } cases[] = {{.key = "a", .sw = true, .boolean = true},
               {.key = "b", .sw = false, .boolean = false},
               {.key = "c", .sw = false, .boolean = std::nullopt},
               {.key = "d", .sw = false, .boolean = std::nullopt},
               {.key = "e", .sw = false, .boolean = std::nullopt},
               {.key = "absent", .sw = std::nullopt, .boolean = std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(BrandSettings::configSwitch(config, c.key), c.sw) << c.key;
    EXPECT_EQ(BrandSettings::configBoolean(config, c.key), c.boolean) << c.key;
  }
  EXPECT_EQ(BrandSettings::configNumber(config, "n"), 12.0);
  EXPECT_EQ(BrandSettings::configNumber(config, "m"), 12.0);
  // Text that is no number gives nothing, not 0, so it cannot be taken for a real zero.
  EXPECT_EQ(BrandSettings::configNumber(config, "x"), std::nullopt);
}

// The id asked for is trimmed before comparing. A record without an id is accepted, since nothing
// shows it to be another store's; only a different id is refused.
TEST(BrandSettingsReading, ARecordOfAnotherStoreDoesNotBelong) {
  EXPECT_TRUE(BrandSettings::belongsTo(record(R"({"id":"b1"})"), " b1"));
  EXPECT_TRUE(BrandSettings::belongsTo(record(R"({"name":"no id"})"), "b1"));
  EXPECT_FALSE(BrandSettings::belongsTo(record(R"({"id":"b2"})"), "b1"));
}

}  // namespace
