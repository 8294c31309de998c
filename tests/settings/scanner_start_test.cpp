// The program's start-up starts the scanner service through the shell's
// feature starters.
#include <gtest/gtest.h>

#include "session/preference_store.h"
#include "session/shell_services.h"
#include "settings/ble_barcode_service.h"
#include "shell/quorvane_app.h"
#include "support/test_support.h"

namespace {

TEST(ScannerStart, TheShellStartsTheScannerServiceOnce) {
  qv::installProgramHooks();
  auto& service = qv::BleBarcodeService::instance();
  service.resetForTest();
  // Stored before the service starts, so the mode checked at the end can come from the preference.
  qv::PreferenceStore::instance().setString(qv::BleBarcodeService::kModeKey, "hid_keyboard");
  ASSERT_TRUE(qv::featureStarters().bleBarcodeInitialize);
  // Support is reported as true after a reset; its change to false is the sign the test waits for
  // that the start-up really ran.
  EXPECT_TRUE(service.state().isBleSupported);
  qv::shellServices().bleBarcodeInitialize();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !service.state().isBleSupported; }));
  EXPECT_EQ(service.state().mode, qv::ScannerInputMode::hidKeyboard);
}

}  // namespace
