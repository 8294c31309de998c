// The data behind the scanner settings screen: the scanner service's state
// it follows, the store's remote scanner settings it adopts, the mode tiles'
// choice (stored on the device, then synced) and the live test's last code.
// The screen redraws on changed() and shows toastRequested() texts.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "settings/ble_barcode_service.h"

namespace qv {

class ScannerSettingsScreenState : public QObject {
  Q_OBJECT
 public:
  explicit ScannerSettingsScreenState(std::optional<QString> storeId, QObject* parent = nullptr);

  const std::optional<QString>& storeId() const { return storeId_; }
  // Follows the service and its codes, then initialises it and fetches the
  // store's scanner settings without being waited for.
  void open();
  void close();
  bool mounted() const { return mounted_; }

  QCoro::Task<> fetchRemote();
  // A tap on a mode tile, also on the tile of the mode in use.
  QCoro::Task<> chooseMode(ScannerInputMode mode);
  void setHideUnnamed(bool hide);
  // A code received from the service.
  void receiveCode(const QString& code);

  static QString modeSavedMessage(ScannerInputMode mode, bool synced);
  // A mode tile's title: the recommended mode (Bluetooth LE where the
  // platform has it, else the keyboard mode) is marked "(แนะนำ)", the
  // keyboard mode beside Bluetooth LE "(Fallback)".
  static QString modeTitle(ScannerInputMode mode, bool bleSupported);
  // The scanner card's line on the POS options page.
  static QString scannerCardText(const BleScannerState& state);
  static inline const QString kCodeReceivedPrefix = QStringLiteral("รับบาร์โค้ดผ่าน BLE สำเร็จ: ");

  bool hideUnnamed = true;
  bool modePicked = false;
  std::optional<QString> lastScannedCode;

 signals:
  void changed();
  void toastRequested(const QString& message, bool success);

 private:
  std::optional<QString> storeId_;
  bool mounted_ = true;
};

}  // namespace qv
