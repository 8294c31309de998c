// The reading rules of the store record: which place wins per field, the
// branch rule, the VAT rule, the QR mode, switches and numbers.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "settings/brand_settings.h"

using qv::BrandSettings;

namespace {

QVariantMap record(const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }

TEST(BrandSettingsReading, VatRule) {
  const struct {
    const char* name;
    const char* record;
    QString storedTaxId;
    double rate;
  } cases[] = {
      {"text 7.5", R"({"config":{"vat":"7.5"}})", "", 7.5},
      {"number 7.5", R"({"config":{"vat":7.5}})", "", 7.5},
      {"0 with a config tax id", R"({"config":{"vat":0,"tax_id":"0105551234567"}})", "", 7},
      {"0 with a top-level tax id", R"({"tax_id":"0105551234567","config":{"vat":0}})", "", 7},
      {"absent with the POS's stored tax id", R"({"config":{}})", "0105551234567", 7},
      {"150 is clamped", R"({"config":{"vat":150}})", "", 100},
      {"negative counts as not set", R"({"config":{"vat":-3}})", "", 0},
      {"absent without tax id", R"({"config":{}})", "", 0},
      {"not a number without tax id", R"({"config":{"vat":"seven"}})", "", 0},
      {"blank tax id is no tax id", R"({"tax_id":"  ","config":{"vat":null}})", "123", 0},
      {"an empty config tax id ends the search", R"({"tax_id":"123","config":{"tax_id":""}})", "456", 0},
      {"a null config tax id does not", R"({"tax_id":"123","config":{"tax_id":null}})", "", 7},
      {"config not a map", R"({"tax_id":"1","config":"x"})", "", 7},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(BrandSettings::vatRate(record(c.record), c.storedTaxId), c.rate) << c.name;
}

TEST(BrandSettingsReading, VatModeIsExcludedOnlyForThatExactText) {
  const struct {
    QVariant value;
    const char* mode;
  } cases[] = {{"excluded", "excluded"}, {"Excluded", "included"}, {" excluded", "included"}, {"included", "included"},
               {"none", "included"},     {QVariant(), "included"}, {true, "included"}};
  for (const auto& c : cases) EXPECT_EQ(BrandSettings::vatMode(c.value), c.mode) << c.value.toString().toStdString();
}

TEST(BrandSettingsReading, BranchRule) {
  const struct {
    const char* name;
    const char* record;
    bool headOffice;
    const char* screen;
    const char* print;
  } cases[] = {
      {"HEAD with a blank", R"({"config":{"branch_type":"HEAD "}})", true, "00000", "00000"},
      {"nothing at all", R"({})", true, "00000", "00000"},
      {"head_office", R"({"branch_type":"head_office"})", true, "00000", "00000"},
      {"branch without a number", R"({"config":{"branch_type":"branch"}})", false, "", "00001"},
      {"branch with a blank number", R"({"config":{"branch_type":"branch","branch_number":" "}})", false, "", "00001"},
      {"branch with its number", R"({"config":{"branch_type":"Branch","branch_number":"00007"}})", false, "00007",
       "00007"},
      {"config wins over the top level", R"({"branch_type":"branch","config":{"branch_type":"head"}})", true, "00000",
       "00000"},
      {"top level when the config has none", R"({"branch_type":"branch","branch_number":"00003","config":{}})", false,
       "00003", "00003"},
  };
  for (const auto& c : cases) {
    const auto b = BrandSettings::branch(record(c.record));
    EXPECT_EQ(b.headOffice, c.headOffice) << c.name;
    EXPECT_EQ(b.screenNumber, c.screen) << c.name;
    EXPECT_EQ(b.printNumber, c.print) << c.name;
  }
  EXPECT_EQ(BrandSettings::branchNumberToSave("head_office", "00004"), "00000");
  EXPECT_EQ(BrandSettings::branchNumberToSave("branch", "  "), "00001");
  EXPECT_EQ(BrandSettings::branchNumberToSave("branch", " 00004 "), "00004");
}

TEST(BrandSettingsReading, WhichPlaceWinsPerField) {
  const QVariantMap r = record(R"({"tax_id":"top-tax","company_name":"top-co","address":"top-addr","phone":null,
      "config":{"tax_id":"","company_name":"cfg-co","address":"cfg-addr","phone":"cfg-phone"}})");
  // Config first for the tax fields; an empty text there still wins.
  EXPECT_EQ(BrandSettings::storeDetail(r, "tax_id"), "");
  EXPECT_EQ(BrandSettings::storeDetail(r, "company_name"), "cfg-co");
  // Top level first for address and phone; null there does not count.
  EXPECT_EQ(BrandSettings::storeDetail(r, "address"), "top-addr");
  EXPECT_EQ(BrandSettings::storeDetail(r, "phone"), "cfg-phone");
  EXPECT_EQ(BrandSettings::storeDetail(r, "branch_number"), "");
  // The POS reads the tax id top level first.
  EXPECT_EQ(BrandSettings::posTaxId(r), "top-tax");
  EXPECT_EQ(BrandSettings::posTaxId(record(R"({"config":{"tax_id":" 123 "}})")), "123");
  // The tax invoice: the config overlays the top level.
  const QVariantMap seller = BrandSettings::sellerView(r);
  EXPECT_EQ(seller.value("address").toString(), "cfg-addr");
  EXPECT_EQ(seller.value("tax_id").toString(), "");
  EXPECT_FALSE(seller.contains("config"));
}

TEST(BrandSettingsReading, TableQrMode) {
  const struct {
    const char* record;
    const char* mode;
  } cases[] = {
      {R"({"table_qr_mode":"rotating","config":{"table_qr_mode":"static"}})", "rotating"},
      {R"({"config":{"table_qr_mode":"rotating","qr_mode":"static"}})", "rotating"},
      {R"({"config":{"qr_mode":"rotating"}})", "rotating"},
      {R"({"table_qr_mode":null,"config":{"qr_mode":"rotating"}})", "rotating"},
      {R"({"config":{"table_qr_mode":"ROTATING"}})", "static"},
      {R"({})", "static"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrandSettings::tableQrMode(record(c.record)), c.mode) << c.record;
}

TEST(BrandSettingsReading, SwitchesCountOnlyJsonTrueAndNumbersMayBeText) {
  const QVariantMap config = record(R"({"a":true,"b":false,"c":"true","d":1,"e":null,"n":"12","m":12,"x":"twelve"})");
  const struct {
    const char* key;
    std::optional<bool> sw;
    std::optional<bool> boolean;
  } cases[] = {{"a", true, true},          {"b", false, false},        {"c", false, std::nullopt},
               {"d", false, std::nullopt}, {"e", false, std::nullopt}, {"absent", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(BrandSettings::configSwitch(config, c.key), c.sw) << c.key;
    EXPECT_EQ(BrandSettings::configBoolean(config, c.key), c.boolean) << c.key;
  }
  EXPECT_EQ(BrandSettings::configNumber(config, "n"), 12.0);
  EXPECT_EQ(BrandSettings::configNumber(config, "m"), 12.0);
  EXPECT_EQ(BrandSettings::configNumber(config, "x"), std::nullopt);
}

TEST(BrandSettingsReading, ARecordOfAnotherStoreDoesNotBelong) {
  EXPECT_TRUE(BrandSettings::belongsTo(record(R"({"id":"b1"})"), " b1"));
  EXPECT_TRUE(BrandSettings::belongsTo(record(R"({"name":"no id"})"), "b1"));
  EXPECT_FALSE(BrandSettings::belongsTo(record(R"({"id":"b2"})"), "b1"));
}

}  // namespace
