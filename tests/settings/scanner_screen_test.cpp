// The scanner settings page against the local server: a mode tapped before
// the store's settings answer stays; the toast says whether the choice was
// synced (server answered 200) or only stored (500); the cashier, who holds
// "pos" but not "settings", syncs the scanner patch; what each mode shows;
// the keyboard mode as the default and the recommendation on this platform,
// which has no Bluetooth LE link; pictures of both modes.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "settings/scanner_settings_screen_state.h"
#include "settings/widgets/pos_options_parts.h"
#include "settings/widgets/pos_options_settings_screen.h"
#include "settings/widgets/scanner_settings_screen.h"
#include "settings_screens_fixture.h"

using namespace qvtest;
using qv::BleBarcodeService;
using qv::ScannerInputMode;
using qv::ScannerSettingsScreen;
using qv::ScannerSettingsScreenState;

namespace {

class ScannerOnServer : public settingstest::SettingsScreensOnServer {
 protected:
  ScannerSettingsScreen* open(std::optional<QString> store) {
    nav->replaceAll(new QWidget, "/pos");
    auto* screen = new ScannerSettingsScreen(store);
    nav->push(screen);
    return screen;
  }
  static ScannerInputMode mode() { return BleBarcodeService::instance().state().mode; }
};

}  // namespace

TEST_F(ScannerOnServer, AModeTappedBeforeTheFetchAnswersStays) {
  ASSERT_TRUE(server->setBrandConfig({"scanner_input_mode=ble_direct"}));
  ScannerSettingsScreen* screen = open(demo);
  // Before any answer: the tap comes first.
  await(screen->state()->chooseMode(ScannerInputMode::hidKeyboard));
  EXPECT_EQ(toastText(), ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::hidKeyboard, true));
  // Let the fetch (sent before the sync) end.
  waitUntil([] { return false; }, 500);
  EXPECT_EQ(mode(), ScannerInputMode::hidKeyboard);
  EXPECT_EQ(prefs().getString(BleBarcodeService::storeModeKey(demo)), "hid_keyboard");
  EXPECT_EQ(serverConfig().value("scanner_input_mode").toString(), "hid_keyboard");
}

TEST_F(ScannerOnServer, WithoutATapTheStoresModeIsAdopted) {
  ASSERT_TRUE(server->setBrandConfig({"scanner_input_mode=hid_keyboard"}));
  ScannerSettingsScreen* screen = open(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return mode() == ScannerInputMode::hidKeyboard; }));
  EXPECT_NE(child<QWidget>(screen, "scanner_keyboard_card"), nullptr);
}

TEST_F(ScannerOnServer, TheToastSaysWhetherTheChoiceWasSynced) {
  ScannerSettingsScreen* screen = open(demo);
  settle();
  tap(child<QWidget>(screen, "scanner_tile_hid"));
  EXPECT_TRUE(waitUntil([&] {
    return toastText() == ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::hidKeyboard, true);
  }));
  ASSERT_TRUE(server->setFault("POST", "/api/settings", 500, 1));
  processEvents();
  tap(child<QWidget>(screen, "scanner_tile_ble"));
  EXPECT_TRUE(waitUntil(
      [&] { return toastText() == ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::bleDirect, false); }));
  EXPECT_EQ(mode(), ScannerInputMode::bleDirect) << "the mode stays chosen on the device";
  EXPECT_EQ(serverConfig().value("scanner_input_mode").toString(), "hid_keyboard");
}

TEST_F(ScannerOnServer, TheCashierSyncsTheScannerPatch) {
  signInCashier();
  ScannerSettingsScreen* screen = open(std::nullopt);
  settle();
  tap(child<QWidget>(screen, "scanner_tile_hid"));
  EXPECT_TRUE(waitUntil([&] {
    return toastText() == ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::hidKeyboard, true);
  }));
  EXPECT_EQ(serverConfig().value("scanner_input_mode").toString(), "hid_keyboard");
  // Other keys stay the owner's or need "settings".
  const QString cashier = server->login(qvtest::LocalServer::cashierEmail(), server->passwords().cashier);
  EXPECT_EQ(server->post("/api/settings", QJsonObject{{"vat", 0}}, cashier, demo).status, 403);
  EXPECT_EQ(
      server->post("/api/settings", QJsonObject{{"scanner_input_mode", "ble_direct"}, {"name", "x"}}, cashier, demo)
          .status,
      403);
}

TEST_F(ScannerOnServer, WhatEachModeShows) {
  ScannerSettingsScreen* screen = open(demo);
  settle();
  await(screen->state()->chooseMode(ScannerInputMode::bleDirect));
  processEvents();
  EXPECT_NE(child<QWidget>(screen, "scanner_unsupported_banner"), nullptr);
  EXPECT_EQ(child<QLabel>(screen, "scanner_status_pill")->text(), "ยังไม่เชื่อมต่อ");
  EXPECT_FALSE(child<QPushButton>(screen, "scanner_search")->isEnabled());
  EXPECT_NE(child<QWidget>(screen, "scanner_no_devices_found"), nullptr);
  EXPECT_NE(child<QWidget>(screen, "scanner_no_device"), nullptr);
  EXPECT_NE(child<QWidget>(screen, "scanner_no_test_yet"), nullptr);
  EXPECT_EQ(child<QWidget>(screen, "scanner_keyboard_card"), nullptr);
  grab(window.get(), "scanner_settings_ble");

  // A code arriving: the beep, the pill and the toast.
  emit BleBarcodeService::instance().onBarcodeScanned("8850999320007");
  processEvents();
  EXPECT_EQ(child<QLabel>(screen, "scanner_last_code")->text(), "ล่าสุด: 8850999320007");
  EXPECT_EQ(toastText(), ScannerSettingsScreenState::kCodeReceivedPrefix + "8850999320007");

  await(screen->state()->chooseMode(ScannerInputMode::hidKeyboard));
  processEvents();
  EXPECT_NE(child<QWidget>(screen, "scanner_keyboard_card"), nullptr);
  for (const char* hidden : {"scanner_unsupported_banner", "scanner_status_card", "scanner_discovery_card"})
    EXPECT_EQ(child<QWidget>(screen, hidden), nullptr) << hidden;
  AppToast::hide();
  processEvents();
  grab(window.get(), "scanner_settings_hid");
}

// No Bluetooth LE here: a device that never chose starts in the keyboard
// mode (a USB scanner's code reaches the POS without the search field's
// focus), and the pages recommend it.
TEST_F(ScannerOnServer, WithoutAChoiceTheKeyboardModeIsTheDefaultAndTheRecommendation) {
  // The store holds no mode either.
  const QString owner = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
  ASSERT_EQ(server->post("/api/settings", QJsonObject{{"scanner_input_mode", QJsonValue()}}, owner, demo).status, 200);
  ScannerSettingsScreen* screen = open(demo);
  ASSERT_TRUE(waitUntil([] { return !BleBarcodeService::instance().state().isBleSupported; }));
  settle();
  EXPECT_EQ(mode(), ScannerInputMode::hidKeyboard);
  EXPECT_NE(child<QWidget>(screen, "scanner_keyboard_card"), nullptr);
  const auto titles = [&](const char* tile) {
    QStringList texts;
    for (QLabel* l : child<QWidget>(screen, tile)->findChildren<QLabel*>()) texts << l->text();
    return texts;
  };
  EXPECT_TRUE(titles("scanner_tile_hid").contains("Keyboard HID Mode (แนะนำ)"))
      << titles("scanner_tile_hid").join("|").toStdString();
  EXPECT_TRUE(titles("scanner_tile_ble").contains("BLE Direct Mode"))
      << titles("scanner_tile_ble").join("|").toStdString();
  for (const QString& t : titles("scanner_tile_ble")) EXPECT_FALSE(t.contains("แนะนำ")) << t.toStdString();

  // The POS options page's scanner card says the same.
  auto* options = new qv::PosOptionsSettingsScreen(demo);
  nav->push(options);
  settle();
  auto* card = child<qv::PosOptionCard>(options, "card_scanner");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->subtitle().startsWith("โหมด Keyboard HID (แนะนำ)")) << card->subtitle().toStdString();
}
