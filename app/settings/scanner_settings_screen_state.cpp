/*
 * Sits between the scanner service and the settings screen. open() connects to the service
 * singleton, then runs initialize() and fetchRemote() one after the other in a detached coroutine;
 * close() clears mounted_ and drops the connections. chooseMode() sets modePicked before its first
 * wait and fetchRemote() hands that flag to applyRemoteConfig(), which links the two although they
 * run independently. The coroutines hold a QPointer because the object may be deleted while they
 * wait.
 */
#include "settings/scanner_settings_screen_state.h"

#include <QJsonObject>
#include <QPointer>

#include "alerts/pos_sound_service.h"
#include "core/start_detached.h"
#include "net/api_service.h"
#include "settings/brand_settings.h"
#include "settings/brand_settings_store.h"
#include "settings/settings_log.h"

namespace qv {

using ScannerState = ScannerSettingsScreenState;

ScannerState::ScannerSettingsScreenState(std::optional<QString> storeId, QObject* parent)
    : QObject(parent), storeId_(std::move(storeId)) {}

void ScannerState::open() {
  mounted_ = true;
  BleBarcodeService& service = BleBarcodeService::instance();
  connect(&service, &BleBarcodeService::stateChanged, this, [this] {
    if (mounted_) emit changed();
  });
  connect(&service, &BleBarcodeService::onBarcodeScanned, this, &ScannerState::receiveCode);
  QPointer<ScannerState> self(this);
  // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
  // the coroutine's frame, while captures stay in the lambda object, which is gone after this
  // statement.
  startDetached([](QPointer<ScannerState> self) -> QCoro::Task<> {
    if (!self) co_return;
    auto init = BleBarcodeService::instance().initialize(self->storeId_);
    co_await std::move(init);
    // self is tested before mounted_, since reading the flag of a deleted object would be
    // undefined.
    if (!self || !self->mounted_) co_return;
    auto fetch = self->fetchRemote();
    co_await std::move(fetch);
  }(self));
}

void ScannerState::close() {
  mounted_ = false;
  // Removes both connections made in open(); without this, opening again would connect twice and
  // beep twice for one code.
  disconnect(&BleBarcodeService::instance(), nullptr, this, nullptr);
}

QCoro::Task<> ScannerState::fetchRemote() {
  QPointer<ScannerState> self(this);
  const std::optional<QString> store = storeId_;
  try {
    auto get = ApiService::getAuth(ApiService::settings(), store);
    const ApiResponse response = co_await std::move(get);
    if (response.statusCode != 200 || !self || !self->mounted_) co_return;
    const auto record = BrandSettingsStore::recordOfAnswer(response.rawBody);
    if (!record) co_return;
    const QJsonValue config = record->value(QStringLiteral("config"));
    if (!config.isObject()) co_return;
    // modePicked is read after the request, so a tile tapped while it was under way is reported to
    // the service along with the store's config.
    auto apply =
        BleBarcodeService::instance().applyRemoteConfig(config.toObject().toVariantMap(), store, self->modePicked);
    co_await std::move(apply);
  } catch (const std::exception& e) {
    // The screen then shows the mode stored on this device.
    qCWarning(lcSettings).noquote() << "[Scanner] the store's scanner settings were not read:" << e.what();
  }
}

QString ScannerState::modeTitle(ScannerInputMode mode, bool bleSupported) {
  const bool recommended = ScannerInputMode::recommended(bleSupported) == mode;
  if (mode == ScannerInputMode::bleDirect)
    return recommended ? QStringLiteral("BLE Direct Mode (แนะนำ)") : QStringLiteral("BLE Direct Mode");
  return recommended ? QStringLiteral("Keyboard HID Mode (แนะนำ)") : QStringLiteral("Keyboard HID Mode (Fallback)");
}

// The order of the tests matters: keyboard mode answers first whatever the connection, a connected
// scanner comes before missing BLE support, and a saved name of blanks counts as no saved scanner.
QString ScannerState::scannerCardText(const BleScannerState& sc) {
  if (sc.mode == ScannerInputMode::hidKeyboard)
    return sc.isBleSupported ? QStringLiteral("โหมด Keyboard HID (Fallback) — แตะเพื่อเปลี่ยนเป็น BLE")
                             : QStringLiteral("โหมด Keyboard HID (แนะนำ) — ใช้ได้ทั้งเครื่องสแกน USB และ Bluetooth");
  if (sc.connectionStatus == BleScannerConnectionStatus::connected)
    return QStringLiteral("โหมด BLE Direct • เชื่อมต่อ แล้ว");
  if (!sc.isBleSupported) return QStringLiteral("โหมด BLE Direct — เครื่องนี้ไม่รองรับ BLE แตะเพื่อเปลี่ยนเป็น Keyboard HID");
  if (!sc.savedDeviceName || sc.savedDeviceName->trimmed().isEmpty())
    return QStringLiteral("โหมด BLE Direct (แนะนำ) — แตะเพื่อจับคู่เครื่องสแกน");
  return QStringLiteral("โหมด BLE Direct • บันทึก ") + *sc.savedDeviceName + QStringLiteral(" (รอเชื่อมต่อ)");
}

QString ScannerState::modeSavedMessage(ScannerInputMode mode, bool synced) {
  return QStringLiteral("บันทึก ") +
         (mode == ScannerInputMode::hidKeyboard ? QStringLiteral("Keyboard HID Mode")
                                                : QStringLiteral("BLE Direct Mode")) +
         (synced ? QStringLiteral(" และซิงค์ข้ามเครื่องแล้ว") : QStringLiteral(" ลงเครื่องแล้ว (ใช้งานแบบออฟไลน์ได้)"));
}

QCoro::Task<> ScannerState::chooseMode(ScannerInputMode mode) {
  QPointer<ScannerState> self(this);
  modePicked = true;
  // Copied because the sync below uses it after a wait, before self is tested.
  const std::optional<QString> store = storeId_;
  auto set = BleBarcodeService::instance().setInputMode(mode, store);
  co_await std::move(set);
  bool synced = false;
  try {
    // Runs even if the screen closed during setInputMode(). A throw leaves synced false, and the
    // message then speaks of this device alone.
    auto sync = ApiService::syncScannerConfigToCloud(store.value_or(QString()),
                                                     BleBarcodeService::instance().buildCloudConfigPayload());
    synced = co_await std::move(sync);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Scanner] mode not synced:" << e.what();
  }
  if (!self || !self->mounted_) co_return;
  emit self->toastRequested(modeSavedMessage(mode, synced), true);
}

void ScannerState::setHideUnnamed(bool hide) {
  if (!mounted_) return;
  hideUnnamed = hide;
  emit changed();
}

void ScannerState::receiveCode(const QString& code) {
  if (!mounted_) return;
  PosSoundService::playScanBeep();
  lastScannedCode = code;
  emit changed();
  emit toastRequested(kCodeReceivedPrefix + code, true);
}

}  // namespace qv
