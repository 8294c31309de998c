// The one barcode-scanner service of the program: the input mode the
// cashier chose (a Bluetooth LE scanner read directly, or a scanner that
// types like a keyboard), the remembered scanner device, and the stream of
// scanned codes. The mode is kept per store in the preferences and follows
// the store's configuration ("scanner_input_mode", "scanner_device_name").
//
// This desktop has no Bluetooth LE link: once initialised the service says
// so, a scan only records the "not supported" message, a connection attempt
// answers false, and no code is ever emitted. Keyboard-wedge scanners reach
// the POS screen's own key handler, which acts while the mode is
// hidKeyboard.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ScannerInputMode {
 public:
  enum Value { bleDirect, hidKeyboard };
  constexpr ScannerInputMode(Value v = bleDirect) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // hidKeyboard for exactly "hid_keyboard", bleDirect for exactly
  // "ble_direct"; `otherwise` for anything else, also an absent or empty text
  // and other letter cases.
  static ScannerInputMode fromStorage(const QString& text, ScannerInputMode otherwise = bleDirect);
  // The mode a device starts in when it has no choice of its own, and the one
  // the screens recommend: the Bluetooth LE link where the platform has one,
  // else the keyboard mode (in Bluetooth LE mode the POS would not read a
  // keyboard-wedge scanner).
  static ScannerInputMode recommended(bool bleSupported) { return bleSupported ? bleDirect : hidKeyboard; }
  // "ble_direct" or "hid_keyboard".
  QString storageText() const;

 private:
  Value value_;
};

enum class BleScannerConnectionStatus { disconnected, scanning, connecting, connected, reconnecting };

// A device a Bluetooth LE search found.
struct BleDiscoveredDevice {
  QString id;
  QString name;
  bool operator==(const BleDiscoveredDevice&) const = default;
};

// The scanner's state; the service replaces it whole and tells its
// listeners after every replacement.
struct BleScannerState {
  ScannerInputMode mode = ScannerInputMode::bleDirect;
  BleScannerConnectionStatus connectionStatus = BleScannerConnectionStatus::disconnected;
  bool isBleSupported = true;
  std::optional<QString> savedDeviceId;
  std::optional<QString> savedDeviceName;
  std::optional<QString> lastErrorMessage;
  // Filled only by a Bluetooth LE link, so they keep these values here.
  std::optional<BleDiscoveredDevice> connectedDevice;
  std::optional<int> batteryLevel;
  std::optional<QVariantMap> gattInfo;
  QList<BleDiscoveredDevice> discoveredDevices;

  // The arguments of copyWith: a given value replaces the field; the clear
  // flags empty their fields even when a value is given.
  struct Changes {
    std::optional<ScannerInputMode> mode;
    std::optional<BleScannerConnectionStatus> connectionStatus;
    std::optional<bool> isBleSupported;
    std::optional<QString> savedDeviceId;
    std::optional<QString> savedDeviceName;
    std::optional<QString> lastErrorMessage;
    bool clearSavedDevice = false;
    bool clearError = false;
    bool clearConnectedDevice = false;
    bool clearBatteryLevel = false;
    bool clearGattInfo = false;
  };
  // The copy starts the link fields from their initial values.
  BleScannerState copyWith(const Changes& c) const;
};

// Where a Bluetooth LE link would collect its notification packets.
class BleBarcodePacketParser {
 public:
  void clear() { buffer_.clear(); }
  int size() const { return int(buffer_.size()); }

 private:
  QList<int> buffer_;
};

class BleBarcodeService : public QObject {
  Q_OBJECT
 public:
  static BleBarcodeService& instance();

  // Preference keys.
  static inline const QString kModeKey = QStringLiteral("ble_scanner_input_mode");
  static inline const QString kSavedDeviceNameKey = QStringLiteral("ble_scanner_saved_device_name");
  static inline const QString kSavedDeviceIdKey = QStringLiteral("ble_scanner_saved_device_id");
  static QString storeModeKey(const QString& brandId);  // ble_scanner_input_mode_<brand>
  static inline const QString kNotSupportedMessage = QStringLiteral("อุปกรณ์นี้ไม่รองรับ BLE (รองรับเฉพาะ iOS และ Android)");

  const BleScannerState& state() const { return state_; }

  // Once per run: the mode and the remembered device from the preferences,
  // else from the cached store record's config. A second call, also one
  // made while the first runs, does nothing.
  QCoro::Task<> initialize(std::optional<QString> brandId = std::nullopt);
  // Adopts the store config's mode and device name; true when the mode or
  // the remembered name changed. With skipIfOfflineLocalSet a mode stored
  // on this device is kept.
  QCoro::Task<bool> applyRemoteConfig(QVariantMap config, std::optional<QString> brandId,
                                      bool skipIfOfflineLocalSet = false);
  // Tells the listeners first, then stores the mode; syncs nothing.
  QCoro::Task<> setInputMode(ScannerInputMode mode, std::optional<QString> brandId = std::nullopt);
  // {"scanner_input_mode", "scanner_device_name"} (the name trimmed, "" when none).
  QVariantMap buildCloudConfigPayload() const;

  // The link operations, as they behave without Bluetooth LE.
  QCoro::Task<> startScan();
  QCoro::Task<> stopScan();
  QCoro::Task<bool> connectToDevice(QString deviceId);
  QCoro::Task<bool> attemptAutoReconnect();
  QCoro::Task<> disconnect(bool forget);
  // Closes the stream and drops the listeners; nothing in the program calls it.
  void dispose();

  // Back to the state of a fresh run (tests).
  void resetForTest();

 signals:
  void stateChanged();
  // The stream of scanned codes.
  void onBarcodeScanned(const QString& code);

 private:
  BleBarcodeService() = default;
  void replaceState(const BleScannerState& next);
  static QString resolveBrandId(const std::optional<QString>& brandId);

  BleScannerState state_;
  BleBarcodePacketParser parser_;
  bool initialized_ = false;
  bool manualDisconnect_ = false;
  int reconnectAttempts_ = 0;
  bool disposed_ = false;
};

}  // namespace qv
