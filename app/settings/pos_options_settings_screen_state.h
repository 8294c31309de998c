// The data behind the POS options of one store: where each option is stored
// (per-store preferences, copies also in the printer settings row), how the
// options load, how the backend's copy is adopted from "/settings", what each
// change writes, and how the whole set is pushed back and merged into the
// cached store record. Local storage is what the rest of the program reads;
// every change is stored locally before it is pushed, so a failed push or a
// closed screen never loses it.
//
// The screen draws the working copy below and follows the signals: changed
// (redraw), progressShown/progressClosed (the modal progress while a push
// runs) and the two toast signals.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/clock.h"

namespace qv {

// The option set a push sends, as one flat JSON object of 17 members.
struct PosOptionsPayload {
  bool posShowProductImages = true;
  bool posShowProductNames = true;
  bool posShowBarcodeProducts = true;
  bool autoPrintNewOrder = false;
  bool autoPrintOnCheckout = false;
  int receiptCopies = 1;
  int orderCopies = 1;
  bool showReceiptLogo = false;
  bool notificationVoiceEnabled = true;
  bool notificationSoundEnabled = true;
  QString notificationSound;
  QString posProductSize;
  QString tableQrMode;
  double vat = 0;
  QString vatMode;
  QString scannerInputMode;
  QString scannerDeviceName;

  // The JSON text with the members in their fixed order.
  QByteArray toJson() const;
  QVariantMap toMap() const;
};

class PosOptionsSettingsScreenState : public QObject {
  Q_OBJECT
 public:
  explicit PosOptionsSettingsScreenState(QString brandId, QObject* parent = nullptr);

  const QString& brandId() const { return brandId_; }
  bool mounted() const { return mounted_; }
  // Opening: the scanner service starts (once per run), then the options
  // load without being waited for.
  void open();
  // From here on late steps of a load or push change nothing on the screen.
  void close();

  // The local load, then the store's copy. A push asked for meanwhile waits
  // for both, and an option changed meanwhile keeps the value it was set to.
  QCoro::Task<> loadSettings();
  QCoro::Task<> fetchRemoteSettings();
  QCoro::Task<> syncAllSettingsToCloud();

  // The setters store locally first and then push (except the sound
  // effects switch, which is this device's own).
  QCoro::Task<> setShowProductImages(bool on);
  QCoro::Task<> setShowProductNames(bool on);
  QCoro::Task<> setShowBarcodeProducts(bool on);
  QCoro::Task<> setAutoPrintIncomingOrders(bool on);
  QCoro::Task<> setAutoPrintOnCheckout(bool on);
  QCoro::Task<> setShowReceiptLogo(bool on);
  QCoro::Task<> setNotificationVoiceEnabled(bool on);
  QCoro::Task<> setNotificationSoundEnabled(bool on);
  QCoro::Task<> setPosSoundFeedbackEnabled(bool on);
  QCoro::Task<> setProductSize(QString size);
  QCoro::Task<> setReceiptCopies(int copies);
  QCoro::Task<> setOrderCopies(int copies);
  QCoro::Task<> saveVatSettings(std::optional<QString> mode, std::optional<double> rate);
  QCoro::Task<> setTableQrMode(QString mode);

  // The name of the ".caf" sound that the store's iOS devices play for the
  // same alert; "level_up.caf" for no choice or an unknown one.
  static QString getIosSoundName(const std::optional<QString>& path);
  // A printer is configured when the row has a non-empty mac, ip or
  // windows_printer_name, or else printer_mac_<brand> is non-empty.
  static bool printerConfigured(const std::optional<QVariantMap>& row, const QString& brandId);
  // Copies offered here: 2 for a count above 1, else 1.
  static int copiesChoice(qint64 count);

  // The push payload of the working copy, scanner members included.
  PosOptionsPayload payload() const;

  // ----- alert sounds
  struct BuiltinSound {
    QString asset;
    QString display;
  };
  // The ten built-in alert sounds in the selector's order; the first is the default.
  static const QList<BuiltinSound>& builtinSounds();
  static inline const QString kDefaultSound = QStringLiteral("level-up-07.mp3");
  static inline const QString kWebLoaded = QStringLiteral("web_loaded");
  // The name shown for a choice; storedName is the display name of a
  // "web_loaded" sound.
  static QString readableSoundName(const std::optional<QString>& choice, const std::optional<QString>& storedName);
  QString getReadableSoundName(const std::optional<QString>& choice) const;
  // A built-in sound's row in the selector: the same name the card shows,
  // the default marked as the main sound.
  static QString selectorSoundName(const QString& asset);
  // A file path or the "web_loaded" marker.
  static bool isUploadedChoice(const std::optional<QString>& choice);
  // The folder of the uploaded sounds, under the documents folder.
  static QString soundsFolder();
  // The largest sound file taken (an alert is a short clip).
  static constexpr qint64 kMaxSoundBytes = 10 * 1024 * 1024;
  static inline const QString kSoundTooLargeMessage = QStringLiteral("ไฟล์เสียงใหญ่เกินไป กรุณาเลือกไฟล์ไม่เกิน 10 MB");
  // Copies a picked sound file to order_<store>.<ext> in the sounds folder;
  // nothing when the extension is not one of the five, the file is empty or
  // larger than kMaxSoundBytes, cannot be read or written, or the target
  // would leave the folder. Safe to run off the UI thread.
  static std::optional<QString> storeUploadedSound(const QString& brandId, const QString& pickedPath);

  // Opens the selector: the screen sets it.
  std::function<void()> soundSelectorOpener;
  void showSoundSelectorDialog();
  QCoro::Task<> selectBuiltinSound(QString name);
  QCoro::Task<> pickNotificationSound();
  QCoro::Task<> clearNotificationSound();
  QCoro::Task<> togglePreviewSound(QString choice);
  QCoro::Task<> enableDeviceNotifications();
  // The platform's file picker for one sound file; the path, or nothing.
  std::function<QCoro::Task<std::optional<QString>>()> soundFilePicker;
  static QCoro::Task<std::optional<QString>> pickSoundFile();

  static inline const QString kSoundStoredMessage = QStringLiteral("บันทึกเสียงแจ้งเตือนไว้ในเครื่องแล้ว");
  static inline const QString kDeviceEnabledMessage = QStringLiteral("เปิดแจ้งเตือนสำหรับเครื่องนี้แล้ว");
  static inline const QString kDeviceNotEnabledMessage =
      QStringLiteral("ยังเปิดแจ้งเตือนไม่ได้ กรุณาอนุญาต Notification ในการตั้งค่า");
  static inline const QString kUploadedSoundName = QStringLiteral("เสียงอัปโหลด");
  static inline const QString kVatLockedMessage =
      QStringLiteral("ร้านค้าได้ลงทะเบียนเลขประจำตัวผู้เสียภาษีไว้ ระบบบังคับคิด VAT 7% ตามกฎหมาย");

  static constexpr int kRequestTimeoutMs = 60000;
  static inline const QString kSyncingMessage = QStringLiteral("กำลังซิงค์...");
  static inline const QString kSaveFailedMessage = QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kVatForcedMessage = QStringLiteral("ร้านค้าลงทะเบียนเลขประจำตัวผู้เสียภาษีไว้ ระบบบังคับคิด VAT 7%");

  // The working copy.
  bool showProductImages = true;
  bool showProductNames = true;
  bool showBarcodeProducts = true;
  bool autoPrintNewOrder = false;
  bool autoPrintOnCheckout = false;
  bool showReceiptLogo = false;
  bool notificationVoiceEnabled = true;
  bool notificationSoundEnabled = true;
  bool posSoundFeedbackEnabled = false;
  std::optional<QString> notificationSoundPath;
  std::optional<QString> notificationSoundName;
  std::optional<QString> previewingSound;
  int receiptCopies = 1;
  int orderCopies = 1;
  QString tableQrMode = QStringLiteral("static");
  QString productSize = QStringLiteral("normal");
  double vatRate = 0;
  QString vatMode = QStringLiteral("included");
  bool hasTaxId = false;
  QString taxId;

 signals:
  void changed();
  void progressShown(const QString& message);
  void progressClosed();
  void errorToast(const QString& message);
  void warningToast(const QString& message);
  void successToast(const QString& message);

 private:
  void setState(const std::function<void()>& change);
  QCoro::Task<> setSwitch(bool PosOptionsSettingsScreenState::*field, QString key, bool on);
  QCoro::Task<> setCopies(bool receipt, int copies);
  QString key(const QString& option) const { return option + QLatin1Char('_') + brandId_; }
  QCoro::Task<> loadLocalThenRemote();
  // An option (by its config key) changed while the opening runs.
  void markEdited(std::initializer_list<const char*> configKeys);
  bool editedWhileOpening(const QString& configKey) const { return editedWhileOpening_.contains(configKey); }

  struct Opening {
    bool done = false;
    detail::Waker waker;
  };
  QString brandId_;
  bool mounted_ = true;
  std::shared_ptr<Opening> opening_;
  QSet<QString> editedWhileOpening_;
};

}  // namespace qv
