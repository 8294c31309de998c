/*
 * Holds the scanner mode and the remembered device in one state object and keeps the preferences
 * in step with it. Start-up fills that state from the preferences first and from the cached store
 * record for what is missing; store configuration and the cashier's choice come in later and are
 * written back. Visible changes are built with copyWith and published by replaceState, which
 * signals the listeners. Preference failures are thrown by small helpers and end in a logged
 * warning in the method that called them.
 */
#include "settings/ble_barcode_service.h"

#include <QJsonObject>
#include <stdexcept>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/brand_settings_store.h"
#include "settings/settings_log.h"

namespace qv {

namespace {

const QString kHidText = QStringLiteral("hid_keyboard");
const QString kBleText = QStringLiteral("ble_direct");
const QString kRemoteModeKey = QStringLiteral("scanner_input_mode");
const QString kRemoteNameKey = QStringLiteral("scanner_device_name");

// Throws when the store cannot be opened, so callers keep it inside their try block.
PreferenceStore& openPrefs() {
  PreferenceStore& prefs = PreferenceStore::instance();
  QString error;
  if (!prefs.open(&error)) throw std::runtime_error("preference store: " + error.toStdString());
  return prefs;
}

void store(PreferenceStore& prefs, const QString& key, const QString& value) {
  if (!prefs.setString(key, value)) throw std::runtime_error("preference store write failed");
}

// A stored value as text; nothing when the key is absent.
std::optional<QString> storedText(PreferenceStore& prefs, const QString& key) {
  // An absent key and a stored empty text stay distinct here; initialize lets the store record
  // supply the mode only for an absent key.
  if (!prefs.contains(key)) return std::nullopt;
  const QVariant v = prefs.value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : read::text(v);
}

bool blank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// The bare pointer outlives this detached task because the service instance is never deleted.
QCoro::Task<> reconnectInBackground(BleBarcodeService* service) {
  auto job = service->attemptAutoReconnect();
  co_await std::move(job);
}

}  // namespace

ScannerInputMode ScannerInputMode::fromStorage(const QString& text, ScannerInputMode otherwise) {
  if (text == kHidText) return hidKeyboard;
  if (text == kBleText) return bleDirect;
  return otherwise;
}

QString ScannerInputMode::storageText() const { return value_ == hidKeyboard ? kHidText : kBleText; }

// An empty optional in the changes means "keep the old value", so it cannot erase a field. That is
// why the clear flags exist, and why they are applied last.
BleScannerState BleScannerState::copyWith(const Changes& c) const {
  BleScannerState next;
  next.mode = c.mode.value_or(mode);
  next.connectionStatus = c.connectionStatus.value_or(connectionStatus);
  next.isBleSupported = c.isBleSupported.value_or(isBleSupported);
  next.savedDeviceId = c.savedDeviceId ? c.savedDeviceId : savedDeviceId;
  next.savedDeviceName = c.savedDeviceName ? c.savedDeviceName : savedDeviceName;
  next.lastErrorMessage = c.lastErrorMessage ? c.lastErrorMessage : lastErrorMessage;
  if (c.clearSavedDevice) {
    next.savedDeviceId.reset();
    next.savedDeviceName.reset();
  }
  if (c.clearError) next.lastErrorMessage.reset();
  return next;
}

BleBarcodeService& BleBarcodeService::instance() {
  static BleBarcodeService* service = new BleBarcodeService;
  return *service;
}

QString BleBarcodeService::storeModeKey(const QString& brandId) { return kModeKey + QLatin1Char('_') + brandId; }

// A blank argument falls back to the brand of the start-up cache; the result is empty when that is
// blank too. This reads the preferences without opening them, so callers call openPrefs first.
QString BleBarcodeService::resolveBrandId(const std::optional<QString>& brandId) {
  if (brandId && !brandId->trimmed().isEmpty()) return brandId->trimmed();
  return read::trimmed(PreferenceStore::instance().value(StorageService::kStartupBrandId));
}

// After dispose the state still changes, but silently.
void BleBarcodeService::replaceState(const BleScannerState& next) {
  state_ = next;
  if (!disposed_) emit stateChanged();
}

QCoro::Task<> BleBarcodeService::initialize(std::optional<QString> brandId) {
  if (initialized_) co_return;
  // Set before the work and kept when it fails, so a failed start-up read is not repeated.
  initialized_ = true;
  try {
    PreferenceStore& prefs = openPrefs();
    const QString brand = resolveBrandId(brandId);
    std::optional<QString> modeText;
    // The store's own key wins by being present, even over a filled device-wide key.
    if (!brand.isEmpty() && prefs.contains(storeModeKey(brand)))
      modeText = storedText(prefs, storeModeKey(brand));
    else
      modeText = storedText(prefs, kModeKey);
    std::optional<QString> name = storedText(prefs, kSavedDeviceNameKey);

    // The store's own choice, for a device that has none of its own yet.
    if ((!modeText || modeText->isEmpty() || blank(name)) && !brand.isEmpty()) {
      const auto record = BrandSettingsStore::cachedRecordJson(brand);
      const QJsonValue config = record ? record->value(QStringLiteral("config")) : QJsonValue();
      if (record && !record->isEmpty() && config.isObject()) {
        const QVariantMap c = config.toObject().toVariantMap();
        // With a stored mode of "" and no name, the record is read but supplies only the name.
        // Neither value taken from it is written to the preferences.
        if (!modeText && c.contains(kRemoteModeKey)) modeText = read::text(c.value(kRemoteModeKey));
        if (blank(name) && c.contains(kRemoteNameKey)) {
          const QString remote = read::trimmed(c.value(kRemoteNameKey));
          if (!remote.isEmpty()) name = remote;
        }
      }
    }

    BleScannerState::Changes changes;
    // This platform has no Bluetooth LE link: without a choice the keyboard
    // mode, in which the POS reads a keyboard-wedge scanner.
    constexpr bool bleSupported = false;
    // Example: a stored "BLE_DIRECT" matches neither text, so the fallback recommended(false)
    // gives hidKeyboard.
    changes.mode =
        ScannerInputMode::fromStorage(modeText.value_or(QString()), ScannerInputMode::recommended(bleSupported));
    changes.savedDeviceId = storedText(prefs, kSavedDeviceIdKey);
    changes.savedDeviceName = name;
    changes.isBleSupported = bleSupported;
    changes.clearError = true;
    replaceState(state_.copyWith(changes));
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Scanner] initialize failed:" << e.what();
    BleScannerState::Changes changes;
    changes.isBleSupported = false;
    replaceState(state_.copyWith(changes));
  }
}

QCoro::Task<bool> BleBarcodeService::applyRemoteConfig(QVariantMap config, std::optional<QString> brandId,
                                                       bool skipIfOfflineLocalSet) {
  bool changed = false;
  try {
    PreferenceStore& prefs = openPrefs();
    const QString brand = resolveBrandId(brandId);
    // Taken before the writes below, which would create these very keys.
    const bool localMode = prefs.contains(kModeKey) || (!brand.isEmpty() && prefs.contains(storeModeKey(brand)));

    const QString remote = read::trimmed(config.value(kRemoteModeKey));
    // Example: remote "ble_direct", skipIfOfflineLocalSet true and a mode key present give !(true
    // && true), so the local mode stays. The device name below is still considered.
    if ((remote == kBleText || remote == kHidText) && !(skipIfOfflineLocalSet && localMode)) {
      // Written even when the mode equals the current one, so the choice is on disk for the next
      // run.
      store(prefs, kModeKey, remote);
      if (!brand.isEmpty()) store(prefs, storeModeKey(brand), remote);
      const ScannerInputMode mode = ScannerInputMode::fromStorage(remote);
      if (mode == state_.mode) {
        initialized_ = true;
      } else {
        auto job = setInputMode(mode, brand);
        co_await std::move(job);
        changed = true;
      }
    }

    // A remembered scanner is never renamed by the store's copy.
    const QString remoteName = read::trimmed(config.value(kRemoteNameKey));
    if (!remoteName.isEmpty() && blank(state_.savedDeviceName)) {
      store(prefs, kSavedDeviceNameKey, remoteName);
      BleScannerState::Changes changes;
      changes.savedDeviceName = remoteName;
      replaceState(state_.copyWith(changes));
      changed = true;
    }
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Scanner] store config not applied:" << e.what();
  }
  // Still true when the mode was adopted and a later step threw.
  co_return changed;
}

QCoro::Task<> BleBarcodeService::setInputMode(ScannerInputMode mode, std::optional<QString> brandId) {
  BleScannerState::Changes changes;
  changes.mode = mode;
  changes.clearError = true;
  replaceState(state_.copyWith(changes));
  try {
    PreferenceStore& prefs = openPrefs();
    store(prefs, kModeKey, mode.storageText());
    const QString brand = resolveBrandId(brandId);
    if (!brand.isEmpty()) store(prefs, storeModeKey(brand), mode.storageText());
  } catch (const std::exception& e) {
    // The new mode stays in force for this run, and the link handling below goes on.
    qCWarning(lcSettings).noquote() << "[Scanner] input mode not stored:" << e.what();
  }
  if (mode == ScannerInputMode::hidKeyboard) {
    auto stop = stopScan();
    co_await std::move(stop);
    // Passing false keeps the remembered device, so a switch back to bleDirect can try it again.
    // Listeners get a further signal from this call.
    auto drop = disconnect(false);
    co_await std::move(drop);
  } else {
    // Undoes the mark that disconnect left when the keyboard mode was chosen.
    manualDisconnect_ = false;
    reconnectAttempts_ = 0;
    if (!blank(state_.savedDeviceId) && state_.connectionStatus != BleScannerConnectionStatus::connected)
      startDetached(reconnectInBackground(this));
  }
}

// Uses the same keys that applyRemoteConfig reads. An empty name sent this way is ignored there
// and erases nothing.
QVariantMap BleBarcodeService::buildCloudConfigPayload() const {
  return {{kRemoteModeKey, state_.mode.storageText()},
          {kRemoteNameKey, state_.savedDeviceName ? state_.savedDeviceName->trimmed() : QString()}};
}

QCoro::Task<> BleBarcodeService::startScan() {
  BleScannerState::Changes changes;
  // The message stays in the state until a change with clearError, such as a mode switch or a
  // disconnect.
  changes.lastErrorMessage = kNotSupportedMessage;
  replaceState(state_.copyWith(changes));
  co_return;
}

QCoro::Task<> BleBarcodeService::stopScan() { co_return; }

QCoro::Task<bool> BleBarcodeService::connectToDevice(QString) { co_return false; }

QCoro::Task<bool> BleBarcodeService::attemptAutoReconnect() { co_return false; }

QCoro::Task<> BleBarcodeService::disconnect(bool forget) {
  manualDisconnect_ = true;
  parser_.clear();
  if (forget) {
    PreferenceStore& prefs = PreferenceStore::instance();
    if (prefs.remove(kSavedDeviceIdKey)) prefs.remove(kSavedDeviceNameKey);
  }
  BleScannerState::Changes changes;
  changes.connectionStatus = BleScannerConnectionStatus::disconnected;
  changes.clearConnectedDevice = true;
  changes.clearBatteryLevel = true;
  changes.clearGattInfo = true;
  changes.clearError = true;
  changes.clearSavedDevice = forget;
  replaceState(state_.copyWith(changes));
  co_return;
}

void BleBarcodeService::dispose() {
  disposed_ = true;
  // The qualifier is needed because the member disconnect(bool) hides QObject's own. The null
  // arguments cut every connection made from this object's signals.
  QObject::disconnect(this, nullptr, nullptr, nullptr);
}

void BleBarcodeService::resetForTest() {
  // Assigned directly, so no signal goes out. Connected listeners and stored preferences are left
  // as they are.
  state_ = BleScannerState{};
  parser_.clear();
  initialized_ = false;
  manualDisconnect_ = false;
  reconnectAttempts_ = 0;
  disposed_ = false;
}

}  // namespace qv
