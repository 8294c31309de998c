// The barcode-scanner service: the mode texts, where initialize takes the
// mode and the remembered device from, the store configuration's skip and
// adopt rules, the order of notice and storage, and the inert link.
#include <gtest/gtest.h>

#include "settings_fixture.h"

using qv::BleBarcodeService;
using qv::BleScannerConnectionStatus;
using qv::ScannerInputMode;

namespace {

// Fixture for the scanner-service tests. The service is one shared instance, so mode, saved
// device, error text and the mark that it was initialised would carry over from test to test and
// from table row to table row; that is why the tests that touch the service, and each row that
// needs a clean start, call fresh() first.
class ScannerTest : public settingstest::SettingsTest {
 protected:
  BleBarcodeService& service() { return BleBarcodeService::instance(); }
  // Empties the preferences and resets the shared service, which brings back the starting state
  // the tests count on: mode bleDirect, isBleSupported true, and an initialize that will run
  // again. Table rows depend on this being complete: in the mode-source table, the row without a
  // cached record follows one whose record for "s1" says "ble_direct" and still expects
  // hidKeyboard.
  void fresh() {
    for (const QString& k : prefs().keys()) prefs().remove(k);
    service().resetForTest();
  }
  // Counts notifications while alive.
  struct Notices {
    // The lambda captures this and the service outlives the counter, so the connection has to end
    // with the object. Without the disconnect in the destructor, a later stateChanged would write
    // to a counter that is gone.
    explicit Notices(BleBarcodeService& s) {
      c = QObject::connect(&s, &BleBarcodeService::stateChanged, [this] { ++count; });
    }
    ~Notices() { QObject::disconnect(c); }
    int count = 0;
    QMetaObject::Connection c;
  };
};

TEST_F(ScannerTest, ModeTexts) {
  // The match is exact. " hid_keyboard" with its leading blank and "HID_KEYBOARD" both name no
  // mode and end in the fallback, which is bleDirect when the caller gives none.
  const struct {
    QString text;
    ScannerInputMode mode;
  } cases[] = {{.text = "hid_keyboard", .mode = ScannerInputMode::hidKeyboard},
               {.text = "ble_direct", .mode = ScannerInputMode::bleDirect},
               {.text = "HID_KEYBOARD", .mode = ScannerInputMode::bleDirect},
               {.text = " hid_keyboard", .mode = ScannerInputMode::bleDirect},
               {.text = "", .mode = ScannerInputMode::bleDirect},
               {.text = "keyboard", .mode = ScannerInputMode::bleDirect}};
  for (const auto& c : cases) {
    EXPECT_EQ(ScannerInputMode::fromStorage(c.text), c.mode) << c.text.toStdString();
    // With another mode for texts that name none, only the two texts keep theirs.
    const bool named = c.text == "hid_keyboard" || c.text == "ble_direct";
    // The second argument replaces the fallback: "keyboard" now gives hidKeyboard, while
    // "ble_direct" still gives bleDirect. The explicit ScannerInputMode(...) gives both branches
    // of the conditional the same type.
    EXPECT_EQ(ScannerInputMode::fromStorage(c.text, ScannerInputMode::hidKeyboard),
              named ? c.mode : ScannerInputMode(ScannerInputMode::hidKeyboard))
        << c.text.toStdString();
  }
  EXPECT_EQ(ScannerInputMode::recommended(true), ScannerInputMode::bleDirect);
  EXPECT_EQ(ScannerInputMode::recommended(false), ScannerInputMode::hidKeyboard);
  EXPECT_EQ(ScannerInputMode(ScannerInputMode::hidKeyboard).storageText(), "hid_keyboard");
  // A default-constructed mode is bleDirect, not the mode recommended for a device without
  // Bluetooth LE.
  EXPECT_EQ(ScannerInputMode().storageText(), "ble_direct");
}

// This platform has no Bluetooth LE link: a device without a choice of its
// own starts in the keyboard mode, in which the POS reads a keyboard-wedge
// scanner; a stored "ble_direct" stays.
TEST_F(ScannerTest, InitializeTakesTheModeFromThisStoreThenEveryStoreThenTheCachedRecord) {
  const QString hid = "hid_keyboard", ble = "ble_direct";
  const struct {
    const char* name;
    QString startupBrand;
    // Optional, because a missing key and a stored empty text behave differently. A missing key
    // passes the search on to the next source; an empty text ends it, so that row gets hidKeyboard
    // although its cached record says "ble_direct".
    std::optional<QString> storeKey, globalKey;
    QByteArray cachedRecord;  // of store "s1"
    // The expected values are chosen to tell the sources apart. Where a row expects bleDirect, the
    // text came from the source named in the row, since the fallback on this platform is
    // hidKeyboard.
    ScannerInputMode mode;
  } cases[] = {
      {.name = "no store id: only the global key",
       .startupBrand = "",
       .storeKey = std::nullopt,
       .globalKey = ble,
       .cachedRecord = R"({"config":{"scanner_input_mode":"hid_keyboard"}})",
       .mode = ScannerInputMode::bleDirect},
      {.name = "no store id, no key: not the record",
       .startupBrand = "",
       .storeKey = std::nullopt,
       .globalKey = std::nullopt,
       .cachedRecord = R"({"config":{"scanner_input_mode":"ble_direct"}})",
       .mode = ScannerInputMode::hidKeyboard},
      {.name = "this store's key beats the global one",
       .startupBrand = "s1",
       .storeKey = ble,
       .globalKey = hid,
       .cachedRecord = "",
       .mode = ScannerInputMode::bleDirect},
      {.name = "no store key: the global one",
       .startupBrand = "s1",
       .storeKey = std::nullopt,
       .globalKey = ble,
       .cachedRecord = "",
       .mode = ScannerInputMode::bleDirect},
      {.name = "neither: the cached record",
       .startupBrand = "s1",
       .storeKey = std::nullopt,
       .globalKey = std::nullopt,
       .cachedRecord = R"({"config":{"scanner_input_mode":"ble_direct"}})",
       .mode = ScannerInputMode::bleDirect},
      {.name = "none of them: the keyboard mode",
       .startupBrand = "s1",
       .storeKey = std::nullopt,
       .globalKey = std::nullopt,
       .cachedRecord = "",
       .mode = ScannerInputMode::hidKeyboard},
      {.name = "a stored empty text stays and names no mode",
       .startupBrand = "s1",
       .storeKey = QString(""),
       .globalKey = std::nullopt,
       .cachedRecord = R"({"config":{"scanner_input_mode":"ble_direct"}})",
       .mode = ScannerInputMode::hidKeyboard},
      {.name = "capital letters name no mode",
       .startupBrand = "s1",
       .storeKey = QString("BLE_DIRECT"),
       .globalKey = std::nullopt,
       .cachedRecord = "",
       .mode = ScannerInputMode::hidKeyboard},
      {.name = "an unreadable record",
       .startupBrand = "s1",
       .storeKey = std::nullopt,
       .globalKey = std::nullopt,
       .cachedRecord = "{oops",
       .mode = ScannerInputMode::hidKeyboard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // initialize() is called below without a store id, so this preference is what names the store.
    // Left unset, the service knows no store and must pass over the "s1" record, even though it is
    // cached for both of those rows.
    if (!c.startupBrand.isEmpty()) prefs().setString("startup_brand_id", c.startupBrand);
    if (c.storeKey) prefs().setString(BleBarcodeService::storeModeKey("s1"), *c.storeKey);
    if (c.globalKey) prefs().setString(BleBarcodeService::kModeKey, *c.globalKey);
    if (!c.cachedRecord.isEmpty()) cache("s1", c.cachedRecord);
    // Before initialize the state still claims support. The check after it therefore proves that
    // initialize itself found out that this platform has no link.
    EXPECT_TRUE(service().state().isBleSupported);
    qvtest::await(service().initialize());
    EXPECT_EQ(service().state().mode, c.mode);
    EXPECT_FALSE(service().state().isBleSupported);
  }
}

TEST_F(ScannerTest, InitializeTakesTheDeviceNameAndRunsOnce) {
  fresh();
  prefs().setString("startup_brand_id", "s1");
  // A remembered name made of blanks counts as none, so the name comes from the cached record,
  // trimmed from " Gun-7 " to "Gun-7".
  prefs().setString(BleBarcodeService::kSavedDeviceNameKey, "  ");
  prefs().setString(BleBarcodeService::kSavedDeviceIdKey, "AA:BB");
  cache("s1", QByteArray(R"({"config":{"scanner_device_name":" Gun-7 ","scanner_input_mode":"hid_keyboard"}})"));
  // A blank store id is treated like a missing one: the service falls back to startup_brand_id,
  // and so finds the record of "s1".
  qvtest::await(service().initialize(QString("  ")));
  EXPECT_EQ(service().state().savedDeviceName, "Gun-7");
  EXPECT_EQ(service().state().savedDeviceId, "AA:BB");
  EXPECT_EQ(service().state().mode, ScannerInputMode::hidKeyboard);

  // The first call decides; a later one with another store does nothing.
  prefs().setString(BleBarcodeService::storeModeKey("s2"), "ble_direct");
  // Created after the first initialize, so it counts just what the second call sends. Had that
  // call run, the "ble_direct" key of "s2" would have changed the mode.
  Notices notices(service());
  qvtest::await(service().initialize(QString("s2")));
  EXPECT_EQ(notices.count, 0);
  EXPECT_EQ(service().state().mode, ScannerInputMode::hidKeyboard);

  // A remembered name is not replaced from the record.
  fresh();
  prefs().setString("startup_brand_id", "s1");
  prefs().setString(BleBarcodeService::kSavedDeviceNameKey, "Mine");
  cache("s1", QByteArray(R"({"config":{"scanner_device_name":"Gun-7"}})"));
  // Runs in full again because fresh() cleared the mark left by the first part of the test.
  qvtest::await(service().initialize());
  EXPECT_EQ(service().state().savedDeviceName, "Mine");
}

TEST_F(ScannerTest, StoreConfigSkipAndAdoptRules) {
  const struct {
    const char* name;
    // A QVariant, so that a row can pass something other than text; the number 1 must be ignored
    // without writing a key.
    QVariant remote;
    // Asks the service to leave a local choice alone. It takes effect when the key of "s1" or the
    // global key exists; a key of another store, here "s9", is no local choice for "s1", so the
    // remote mode is adopted.
    bool skip;
    bool storeKey, otherStoreKey, globalKey;  // local modes stored before ("ble_direct")
    bool changed;
    ScannerInputMode mode;
    // Separate from changed: a remote mode equal to the current one reports no change and sends no
    // notice, yet both keys are stored.
    bool keysWritten;
  } cases[] = {
      {.name = "same mode: keys written, no change",
       .remote = "ble_direct",
       .skip = false,
       .storeKey = false,
       .otherStoreKey = false,
       .globalKey = false,
       .changed = false,
       .mode = ScannerInputMode::bleDirect,
       .keysWritten = true},
      {.name = "blanks around are trimmed",
       .remote = " hid_keyboard ",
       .skip = false,
       .storeKey = true,
       .otherStoreKey = false,
       .globalKey = true,
       .changed = true,
       .mode = ScannerInputMode::hidKeyboard,
       .keysWritten = true},
      {.name = "capital letters are ignored",
       .remote = "HID_KEYBOARD",
       .skip = false,
       .storeKey = false,
       .otherStoreKey = false,
       .globalKey = false,
       .changed = false,
       .mode = ScannerInputMode::bleDirect,
       .keysWritten = false},
      {.name = "not a text",
       .remote = 1,
       .skip = false,
       .storeKey = false,
       .otherStoreKey = false,
       .globalKey = false,
       .changed = false,
       .mode = ScannerInputMode::bleDirect,
       .keysWritten = false},
      {.name = "skip with this store's key",
       .remote = "hid_keyboard",
       .skip = true,
       .storeKey = true,
       .otherStoreKey = false,
       .globalKey = false,
       .changed = false,
       .mode = ScannerInputMode::bleDirect,
       .keysWritten = false},
      {.name = "skip with the global key",
       .remote = "hid_keyboard",
       .skip = true,
       .storeKey = false,
       .otherStoreKey = false,
       .globalKey = true,
       .changed = false,
       .mode = ScannerInputMode::bleDirect,
       .keysWritten = false},
      {.name = "skip with only another store's key",
       .remote = "hid_keyboard",
       .skip = true,
       .storeKey = false,
       .otherStoreKey = true,
       .globalKey = false,
       .changed = true,
       .mode = ScannerInputMode::hidKeyboard,
       .keysWritten = true},
      {.name = "no skip overrides a local choice",
       .remote = "hid_keyboard",
       .skip = false,
       .storeKey = true,
       .otherStoreKey = false,
       .globalKey = true,
       .changed = true,
       .mode = ScannerInputMode::hidKeyboard,
       .keysWritten = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (c.storeKey) prefs().setString(BleBarcodeService::storeModeKey("s1"), "ble_direct");
    if (c.otherStoreKey) prefs().setString(BleBarcodeService::storeModeKey("s9"), "ble_direct");
    if (c.globalKey) prefs().setString(BleBarcodeService::kModeKey, "ble_direct");
    Notices notices(service());
    // initialize has not run here, so the service is still in bleDirect, whatever keys the row
    // stored. That is why a remote "ble_direct" counts as the same mode and "hid_keyboard" as a
    // change.
    const bool changed =
        qvtest::await(service().applyRemoteConfig({{"scanner_input_mode", c.remote}}, QString("s1"), c.skip));
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(service().state().mode, c.mode);
    // The number of notices is fixed just for rows without a change; a real change may send more
    // than one.
    if (!c.changed) {
      EXPECT_EQ(notices.count, 0);
    }
    if (c.keysWritten) {
      EXPECT_EQ(prefs().getString(BleBarcodeService::kModeKey), c.mode.storageText());
      EXPECT_EQ(prefs().getString(BleBarcodeService::storeModeKey("s1")), c.mode.storageText());
    } else {
      // Nothing was written, so the key of "s1" exists exactly when the row put it there.
      EXPECT_EQ(prefs().contains(BleBarcodeService::storeModeKey("s1")), c.storeKey);
    }
  }
  // The same mode counts as initialised: a later initialize keeps it.
  fresh();
  qvtest::await(service().applyRemoteConfig({{"scanner_input_mode", "ble_direct"}}, QString("s1")));
  // Stored after the remote mode was applied, as a trap: an initialize that still ran would read
  // this key and switch to hidKeyboard.
  prefs().setString(BleBarcodeService::storeModeKey("s1"), "hid_keyboard");
  qvtest::await(service().initialize(QString("s1")));
  EXPECT_EQ(service().state().mode, ScannerInputMode::bleDirect);
}

TEST_F(ScannerTest, TheRememberedNameIsKept) {
  const struct {
    const char* name;
    std::optional<QString> remembered;
    bool adopted;
  } cases[] = {{.name = "none remembered", .remembered = std::nullopt, .adopted = true},
               {.name = "a blank counts as none", .remembered = QString(" "), .adopted = true},
               {.name = "a name is kept", .remembered = QString("Mine"), .adopted = false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (c.remembered) prefs().setString(BleBarcodeService::kSavedDeviceNameKey, *c.remembered);
    // Loads the remembered name into the state first, so that applyRemoteConfig has a local name
    // to weigh against the remote one.
    qvtest::await(service().initialize(QString("s1")));
    const bool changed =
        qvtest::await(service().applyRemoteConfig({{"scanner_device_name", " Gun-2 "}}, QString("s1")));
    EXPECT_EQ(changed, c.adopted);
    // An adopted name is the trimmed one, "Gun-2" from " Gun-2 "; otherwise the remembered text
    // must be unchanged. State and preferences are both compared with it, so they cannot drift
    // apart.
    const std::optional<QString> expected = c.adopted ? std::optional<QString>("Gun-2") : c.remembered;
    EXPECT_EQ(service().state().savedDeviceName, expected);
    EXPECT_EQ(prefs().getString(BleBarcodeService::kSavedDeviceNameKey), expected);
  }
  // An empty remote name adopts nothing.
  fresh();
  // Two blanks trim to nothing: the call reports no change and does not even create the key.
  EXPECT_FALSE(qvtest::await(service().applyRemoteConfig({{"scanner_device_name", "  "}}, std::nullopt)));
  EXPECT_FALSE(prefs().contains(BleBarcodeService::kSavedDeviceNameKey));
}

TEST_F(ScannerTest, SetInputModeTellsFirstThenStoresAndClearsTheError) {
  fresh();
  // Scanning without a link leaves an error message in the state, which gives setInputMode
  // something to clear.
  qvtest::await(service().startScan());
  EXPECT_EQ(service().state().lastErrorMessage, BleBarcodeService::kNotSupportedMessage);
  // Holds what the first notice saw; later notices leave it alone. It stays empty if no notice
  // comes, and then the comparison with false below fails too, so the test also proves that a
  // notice was sent.
  std::optional<bool> storedAtFirstNotice;
  // Without a context object the lambda runs directly inside the emit, so it sees the preferences
  // as they are at that moment. It refers to a local variable, hence the disconnect right after
  // the call.
  auto c = QObject::connect(&service(), &BleBarcodeService::stateChanged, [&] {
    if (!storedAtFirstNotice) storedAtFirstNotice = prefs().contains(BleBarcodeService::kModeKey);
  });
  // No store id at all: only the global key is written.
  qvtest::await(service().setInputMode(ScannerInputMode::hidKeyboard));
  QObject::disconnect(c);
  EXPECT_EQ(storedAtFirstNotice, false);
  EXPECT_EQ(service().state().lastErrorMessage, std::nullopt);
  EXPECT_EQ(prefs().getString(BleBarcodeService::kModeKey), "hid_keyboard");
  // Looks at the prefix instead of one key, so a key built from an empty or unexpected store id
  // would be caught as well.
  for (const QString& k : prefs().keys()) EXPECT_FALSE(k.startsWith("ble_scanner_input_mode_")) << k.toStdString();

  qvtest::await(service().startScan());
  // setInputMode takes no store id and reads this preference when called. With "s1" set, the same
  // call now writes that store's key too.
  prefs().setString("startup_brand_id", "s1");
  qvtest::await(service().setInputMode(ScannerInputMode::bleDirect));
  EXPECT_EQ(service().state().lastErrorMessage, std::nullopt);
  EXPECT_EQ(prefs().getString(BleBarcodeService::storeModeKey("s1")), "ble_direct");
}

TEST_F(ScannerTest, TheLinkIsInertAndForgettingRemovesTheDevice) {
  for (bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forget" : "keep");
    fresh();
    prefs().setString(BleBarcodeService::kSavedDeviceIdKey, "AA:BB");
    prefs().setString(BleBarcodeService::kSavedDeviceNameKey, "Gun-1");
    // Brings the remembered device into the state, so the refusals below happen although a device
    // is known, and disconnect has something to keep or forget.
    qvtest::await(service().initialize());
    EXPECT_FALSE(qvtest::await(service().connectToDevice("AA:BB")));
    EXPECT_FALSE(qvtest::await(service().attemptAutoReconnect()));
    qvtest::await(service().disconnect(forget));
    EXPECT_EQ(service().state().connectionStatus, BleScannerConnectionStatus::disconnected);
    // Forgetting must clear id and name in the state and in the preferences alike; a key left
    // behind would bring the device back at the next initialize. A plain disconnect keeps all
    // four.
    EXPECT_EQ(service().state().savedDeviceId.has_value(), !forget);
    EXPECT_EQ(service().state().savedDeviceName.has_value(), !forget);
    EXPECT_EQ(prefs().contains(BleBarcodeService::kSavedDeviceIdKey), !forget);
    EXPECT_EQ(prefs().contains(BleBarcodeService::kSavedDeviceNameKey), !forget);
  }
}

TEST_F(ScannerTest, CloudPayloadAlwaysHasBothMembers) {
  fresh();
  // A missing name is sent as an empty text, not left out. The maps are compared as a whole, so an
  // extra member would fail as well.
  EXPECT_EQ(service().buildCloudConfigPayload(),
            QVariantMap({{"scanner_input_mode", "ble_direct"}, {"scanner_device_name", ""}}));
  // Both members are adopted in one call, without a store id and before any initialize; the name
  // goes out trimmed, "G " as "G".
  qvtest::await(service().applyRemoteConfig({{"scanner_input_mode", "hid_keyboard"}, {"scanner_device_name", "G "}},
                                            std::nullopt));
  EXPECT_EQ(service().buildCloudConfigPayload(),
            QVariantMap({{"scanner_input_mode", "hid_keyboard"}, {"scanner_device_name", "G"}}));
}

}  // namespace
