// The POS screen applies the store's settings against the local server:
// options pushed by the POS options reach the screen at its start and on its
// next read of the store record, with the scanner mode and the tutorial
// flags; offline, the cached record gives a scanner mode only to a device
// without one.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "alerts/pos_realtime_service.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "settings/brand_tutorial_service.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings/store_settings_screen_state.h"
#include "printing/printer_service.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "support/test_support.h"

using namespace qvtest;
using qv::BleBarcodeService;
using qv::BrandSettings;
using qv::BrandSettingsStore;
using qv::PreferenceStore;
using qv::ScannerInputMode;

namespace {

class PosSettingsOnServer : public OwnerOnServerTest {
 protected:
  void TearDown() override {
    screen.reset();
    processEvents();
    OwnerOnServerTest::TearDown();
  }
  // What another device of the store would have: nothing of its own.
  static void forgetThisDevice() {
    PreferenceStore& prefs = PreferenceStore::instance();
    for (const QString& k : prefs.keys())
      if (k.endsWith(brand()) || k.startsWith("ble_scanner_") || k.startsWith("pos_product_size")) prefs.remove(k);
    BleBarcodeService::instance().resetForTest();
  }
  qv::PosScreenState* open() {
    screen = std::make_unique<qv::PosScreen>(brand());
    QSignalSpy started(screen->state(), &qv::PosScreenState::startupFinished);
    EXPECT_TRUE(waitUntil([&] { return started.count() > 0; }, 30000));
    qv::PosRealtimeService::instance().stop();
    return screen->state();
  }

  std::unique_ptr<qv::PosScreen> screen;
};

TEST_F(PosSettingsOnServer, PushedOptionsReachThePosAtStartAndOnItsNextSettingsRead) {
  {
    qv::PosOptionsSettingsScreenState options(brand());
    qvtest::await(options.loadSettings());
    qvtest::await(BleBarcodeService::instance().setInputMode(ScannerInputMode::hidKeyboard, brand()));
    qvtest::await(options.setShowProductImages(false));
    qvtest::await(options.setProductSize("large"));
    qvtest::await(options.saveVatSettings(QString("excluded"), 10.0));
  }
  ASSERT_EQ(server->post("/api/settings", {{"tutorial_progress", QJsonObject{{"pos", true}}}}, token, brand()).status,
            200);
  forgetThisDevice();

  qv::PosScreenState* s = open();
  EXPECT_FALSE(s->display.showProductImages);
  EXPECT_EQ(s->display.productTileSize, "large");
  EXPECT_DOUBLE_EQ(BrandSettings::vatRate(s->brandRecord, s->brandTaxId), 10.0);
  EXPECT_TRUE(BrandSettings::vatExcluded(s->brandRecord));
  EXPECT_EQ(BleBarcodeService::instance().state().mode, ScannerInputMode::hidKeyboard);
  EXPECT_EQ(PreferenceStore::instance().getBool(qv::BrandTutorialService::preferenceKey("pos", brand())), true);
  const auto cached = BrandSettingsStore::cachedRecord(brand());
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->value("id").toString(), brand());
  EXPECT_EQ(cached->value("config").toMap().value("vat").toDouble(), 10.0);

  // Another device changes the options; the screen's next read applies them.
  ASSERT_EQ(
      server
          ->post("/api/settings", {{"pos_show_product_images", true}, {"scanner_input_mode", "ble_direct"}, {"vat", 5}},
                 token, brand())
          .status,
      200);
  qvtest::await(s->fetchBrandSettings());
  EXPECT_TRUE(s->display.showProductImages);
  EXPECT_EQ(PreferenceStore::instance().getBool("pos_show_product_images_" + brand()), true);
  EXPECT_DOUBLE_EQ(BrandSettings::vatRate(s->brandRecord, s->brandTaxId), 5.0);
  EXPECT_EQ(BleBarcodeService::instance().state().mode, ScannerInputMode::bleDirect);
}

TEST_F(PosSettingsOnServer, OfflineTheCachedRecordGivesAScannerModeOnlyToADeviceWithoutOne) {
  forgetThisDevice();
  qv::PosScreenState* s = open();  // the catalogue is now on this device
  const QJsonObject record{{"id", brand()}, {"config", QJsonObject{{"scanner_input_mode", "hid_keyboard"}}}};

  const struct {
    const char* name;
    bool localMode;
    ScannerInputMode mode;
  } cases[] = {{.name = "a local mode stays", .localMode = true, .mode = ScannerInputMode::bleDirect},
               {.name = "no local mode: the record's", .localMode = false, .mode = ScannerInputMode::hidKeyboard}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetThisDevice();
    if (c.localMode) PreferenceStore::instance().setString(BleBarcodeService::kModeKey, "ble_direct");
    ASSERT_TRUE(BrandSettingsStore::replaceRecord(brand(), record));
    qvtest::await(s->loadCachedPosData());
    EXPECT_EQ(BleBarcodeService::instance().state().mode, c.mode);
    EXPECT_EQ(s->brandRecord.value("id").toString(), brand());
  }
}

// The store record read by the POS brings the store logo to this device, so
// the first slip prints it; it once came only after the store settings
// screen had been opened, and slips printed the program's logo until then.
TEST_F(PosSettingsOnServer, TheFirstSlipOfADevicePrintsTheStoreLogo) {
  // The store's logo on the server's image host (the demo store links it).
  QImage drawn(240, 120, QImage::Format_RGB32);
  drawn.fill(QColor(0x16, 0xA3, 0x4A));
  QDir().mkpath(server->dataDir() + "/images/demo");
  ASSERT_TRUE(drawn.save(server->dataDir() + "/images/demo/logo.png"));
  forgetThisDevice();
  QFile::remove(QDir(qv::StoreSettingsScreenState::logoFolder())
                    .filePath(QStringLiteral("logo_") + brand() + QStringLiteral(".webp")));
  qv::PrinterService::clearLogoCache();
  open();
  const QString key = QStringLiteral("store_logo_path_") + brand();
  ASSERT_TRUE(waitUntil([&] { return PreferenceStore::instance().contains(key); }, 30000));
  const QString path = PreferenceStore::instance().getString(key).value_or(QString());
  ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
  const std::optional<QImage> logo = qvtest::await(qv::PrinterService::loadReceiptLogo(brand(), {}));
  ASSERT_TRUE(logo && !logo->isNull());
  EXPECT_EQ(qv::PrinterService::logoCacheKeys(), QStringList{brand() + QLatin1Char(':') + path});
  // The store's green logo, not the program's own.
  EXPECT_EQ(logo->pixelColor(logo->width() / 2, logo->height() / 2).rgb(), QColor(0x16, 0xA3, 0x4A).rgb());
}

}  // namespace
