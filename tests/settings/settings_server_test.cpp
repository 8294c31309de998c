// The settings against the local server over real HTTPS: options pushed
// from this device reach a second program instance of the same store and not
// another store's; what the server keeps of a patch; the maker API client's
// patches through the cached record.
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "net/api_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"
#include "settings/pos_options_settings_screen_state.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "support/test_support.h"

using namespace qvtest;
using qv::BleBarcodeService;
using qv::BrandSettingsStore;
using qv::PosOptionsSettingsScreenState;
using qv::PreferenceStore;

namespace {

// Checks that option changes travel from one program instance through the server's brand row to
// another instance, and that merging a patch keeps the keys it leaves out, both on the server and
// in the cached record. The fixture begins with the base class's signed-in session and a reset
// scanner service. Its readers take the row's two JSON columns straight from the database, so a
// case compares what was stored and not what the client believes. secondDevice runs a separate
// process with a home of its own, so this process's preferences can reach it only by way of the
// server.
class SettingsOnServer : public OwnerOnServerTest {
 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    BleBarcodeService::instance().resetForTest();
  }
  // Text that does not parse as a JSON object gives an empty object, so such a failure shows up as
  // missing keys in the caller's comparisons.
  static QJsonObject serverConfig(const QString& brand) {
    return QJsonDocument::fromJson(
               server->scalar("SELECT config FROM brands WHERE id = ?", {brand}).toString().toUtf8())
        .object();
  }
  static QJsonObject serverRecord(const QString& brand) {
    return QJsonDocument::fromJson(
               server->scalar("SELECT record FROM brands WHERE id = ?", {brand}).toString().toUtf8())
        .object();
  }
  // A second program instance with folders of its own.
  static QJsonObject secondDevice(const QString& email, const QString& password, const QString& brand) {
    // Declared before the process and so destroyed after it: QProcess kills a child that still
    // runs in its destructor, and only then are the folders removed.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    // HOME alone is not enough: XDG variables inherited from the environment take precedence over
    // it and would lead the second instance to this user's real folders.
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("QT_LOGGING_RULES", "*.debug=false");
    QProcess p;
    p.setProcessEnvironment(env);
    // The arguments go as a list and not through a shell, so a password with blanks or quotes
    // arrives whole.
    p.start(QStringLiteral(QV_SETTINGS_DEVICE), {email, password, brand});
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The answer is the line that starts with "options "; mid(8) cuts those eight characters and
    // leaves the JSON. Other output is passed over.
    for (const QByteArray& line : out.split('\n'))
      if (line.startsWith("options ")) return QJsonDocument::fromJson(line.mid(8)).object();
    // Recorded as a failure here because the empty object alone could slip through a check: a
    // missing vatRate also reads as 0.
    ADD_FAILURE() << "no options line: " << out.toStdString();
    return {};
  }
};

TEST_F(SettingsOnServer, OptionsPushedHereReachASecondDeviceOfTheSameStoreOnly) {
  const QString demo = LocalServer::demoBrandId();
  PosOptionsSettingsScreenState options(demo);
  qvtest::await(options.loadSettings());
  // Not the mode a device without a choice has here (the keyboard mode).
  qvtest::await(BleBarcodeService::instance().setInputMode(qv::ScannerInputMode::bleDirect, demo));
  // Each change is awaited before the next one starts, so the row read below holds the outcome of
  // them all.
  qvtest::await(options.setShowProductImages(false));
  qvtest::await(options.setNotificationSoundEnabled(false));
  qvtest::await(options.saveVatSettings(QString("excluded"), 7.5));
  qvtest::await(options.setTableQrMode("rotating"));
  qvtest::await(options.setProductSize("large"));

  const QJsonObject stored = serverConfig(demo);
  // Compared as a QJsonValue, since toBool() would give false for a missing key as well.
  EXPECT_EQ(stored.value("pos_show_product_images"), QJsonValue(false));
  EXPECT_EQ(stored.value("vat").toDouble(), 7.5);
  EXPECT_EQ(stored.value("scanner_input_mode").toString(), "ble_direct");
  EXPECT_EQ(stored.value("onboarding_completed"), QJsonValue(true)) << "keys the push does not carry stay";

  // Another device of the same store adopts them.
  const QJsonObject same = secondDevice(LocalServer::ownerEmail(), server->passwords().owner, demo);
  EXPECT_EQ(same.value("showProductImages"), QJsonValue(false));
  EXPECT_EQ(same.value("storedImages"), QJsonValue(false));
  EXPECT_EQ(same.value("notificationSoundEnabled"), QJsonValue(false));
  EXPECT_EQ(same.value("vatRate").toDouble(), 7.5);
  EXPECT_EQ(same.value("storedVatRate").toDouble(), 7.5);
  EXPECT_EQ(same.value("vatMode").toString(), "excluded");
  EXPECT_EQ(same.value("tableQrMode").toString(), "rotating");
  EXPECT_EQ(same.value("productSize").toString(), "large");
  EXPECT_EQ(same.value("scannerMode").toString(), "ble_direct");

  // A device of the other store keeps that store's own options.
  const QJsonObject other =
      secondDevice(LocalServer::otherOwnerEmail(), server->passwords().other, LocalServer::otherBrandId());
  EXPECT_EQ(other.value("showProductImages"), QJsonValue(true));
  EXPECT_EQ(other.value("notificationSoundEnabled"), QJsonValue(true));
  EXPECT_EQ(other.value("vatRate").toDouble(), 0);
  EXPECT_EQ(other.value("vatMode").toString(), "included");
  EXPECT_EQ(other.value("tableQrMode").toString(), "static");
  EXPECT_EQ(other.value("productSize").toString(), "normal");
  EXPECT_EQ(other.value("scannerMode").toString(), "hid_keyboard");
  // Not just a default on the device: the push for the demo store must not have created the key in
  // the other store's row.
  EXPECT_FALSE(serverConfig(LocalServer::otherBrandId()).contains("pos_show_product_images"));

  // Opened for a store the user does not belong to, the device adopts nothing.
  const QJsonObject foreign =
      secondDevice(LocalServer::ownerEmail(), server->passwords().owner, LocalServer::otherBrandId());
  EXPECT_EQ(foreign.value("showProductImages"), QJsonValue(true));
  EXPECT_EQ(foreign.value("vatRate").toDouble(), 0);
  // An explicit null is expected. A key left out would read as Undefined, which does not equal
  // Null.
  EXPECT_EQ(foreign.value("storedVatRate"), QJsonValue(QJsonValue::Null));
}

TEST_F(SettingsOnServer, TheServerKeepsWhatAPatchDoesNotCarry) {
  const QString demo = LocalServer::demoBrandId();
  const QString token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  ASSERT_EQ(server->post("/api/settings", {{"tutorial_progress", QJsonObject{{"pos", true}}}}, token, demo).status,
            200);
  // The nested object is merged key by key: pos from the first patch and menu from this one must
  // both remain, where a plain overwrite would leave menu alone.
  ASSERT_EQ(server
                ->post("/api/settings", {{"tutorial_progress", QJsonObject{{"menu", true}}}, {"font_scale", 120}},
                       token, demo)
                .status,
            200);
  ASSERT_EQ(server->post("/api/settings", {{"scanner_device_name", "Gun-1"}}, token, demo).status, 200);
  // A store detail lands at the top level as well as in the config.
  ASSERT_EQ(
      server->post("/api/settings", {{"tax_id", "0105559999999"}, {"table_qr_mode", "rotating"}}, token, demo).status,
      200);
  const QJsonObject config = serverConfig(demo);
  EXPECT_EQ(config.value("tutorial_progress").toObject(), QJsonObject({{"pos", true}, {"menu", true}}));
  EXPECT_EQ(config.value("font_scale").toInt(), 120);
  EXPECT_EQ(config.value("scanner_device_name").toString(), "Gun-1");
  EXPECT_EQ(serverRecord(demo).value("tax_id").toString(), "0105559999999");
  // The answer shows the merge from both sides: table_qr_mode, sent as a plain key, is read at the
  // top level of brand, and tax_id inside its config.
  const QJsonObject brand = server->get("/api/settings", token, demo).json.value("brand").toObject();
  EXPECT_EQ(brand.value("id").toString(), demo);
  EXPECT_EQ(brand.value("table_qr_mode").toString(), "rotating");
  EXPECT_EQ(brand.value("config").toObject().value("tax_id").toString(), "0105559999999");
  // Without a store the server answers nothing of any store.
  EXPECT_EQ(server->get("/api/settings", token).status, 400);
}

TEST_F(SettingsOnServer, ClientPatchReachesTheStoreAndTheCachedRecord) {
  const QString brand = LocalServer::demoBrandId();
  // The cached record starts with a config key the patch does not carry, so that a merge can be
  // told from a replacement.
  PreferenceStore::instance().setString(BrandSettingsStore::cacheKey(brand), R"({"name":"ร้าน","config":{"paper":80}})");
  EXPECT_TRUE(qvtest::await(qv::ApiService::syncScannerConfigToCloud(brand, {{"scanner_mode", "camera"}})));
  EXPECT_EQ(serverConfig(brand).value("scanner_mode").toString(), "camera");
  // QVariant compares numbers by value, so the int 80 here equals the number parsed from JSON.
  EXPECT_EQ(BrandSettingsStore::cachedConfig(brand), QVariantMap({{"paper", 80}, {"scanner_mode", "camera"}}));

  // A cashier may not change settings: the server refuses, the result is false.
  signInAs(LocalServer::cashierEmail(), server->passwords().cashier, brand);
  EXPECT_FALSE(qvtest::await(qv::ApiService::syncScannerConfigToCloud(brand, {{"scanner_mode", "hid"}})));
}

}  // namespace
