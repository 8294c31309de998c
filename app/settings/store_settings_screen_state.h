// The data behind the store settings screen of one store: the form's texts
// and their saved values, the cached store record shown first and the load
// from "/settings" that follows, the local copy of the store logo that
// printing reads, and the save of the store's details (with a new logo
// uploaded first) and the local copies it updates.
//
// The screen draws the fields below and follows the signals: changed
// (redraw), fieldsFilled (a load or the cache replaced the texts) and
// toastRequested. Nothing changes after close(), except that a save under way
// still ends with its local copies.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "settings/brand_settings_store.h"

namespace qv {

class StoreSettingsScreenState : public QObject {
  Q_OBJECT
 public:
  explicit StoreSettingsScreenState(QString brandId, QObject* parent = nullptr);

  const QString& brandId() const { return brandId_; }
  bool mounted() const { return mounted_; }
  // Start-up: the analytics preference and the load, side by side.
  void open();
  void close();

  QCoro::Task<> loadSessionAndFetch();
  bool loadCachedSettings();
  QCoro::Task<> fetchSettings(bool isBackgroundRefresh = false);
  QCoro::Task<> loadOcrAnalyticsPref();
  QCoro::Task<> setOcrAnalytics(bool on);

  // The local logo file of the store (its folder is made when missing; the
  // file itself may not exist).
  QString localLogoFile() const;
  QCoro::Task<> cacheLogoFromUrl(QString url);
  // Replaces the local logo file and records it; nothing for empty bytes.
  // False when the file could not be written.
  bool saveLocalLogoBytes(const QByteArray& bytes, const QString& url);
  // The same for a store, without a screen: the file's path ("" for empty
  // bytes), nothing when it could not be written.
  static std::optional<QString> writeLocalLogo(const QString& brandId, const QByteArray& bytes, const QString& url);
  static QString localLogoFileOf(const QString& brandId);

  // The save of the header's button and of the leave dialog; never raises.
  // True when the server took the details.
  QCoro::Task<bool> saveSettings();
  // The store-details form a save sends, in its fixed order.
  QByteArray storeDetailsForm(const QString& logoUrl) const;
  // The details as the fields hold them, trimmed, with the logo link ("" for none).
  BrandSettingsStore::StoreDetails detailsToSave(const QString& logoLink) const;
  static QByteArray formOf(const BrandSettingsStore::StoreDetails& details);
  // The local copies of a saved store's details: the cached record, the
  // tax id, the VAT rate when a tax id is given, the address. Each is
  // written on its own; gives the names of those that were not.
  static QStringList writeLocalCopies(const QString& brandId, const BrandSettingsStore::StoreDetails& details);
  // The save's message when the server took it and some copies on this
  // device (named) were not written.
  static QString partlySavedMessage(const QStringList& notWritten);

  bool hasUnsavedChanges() const;
  // The branch selector's two segments.
  void chooseHeadOffice();
  void chooseBranch();
  // A new logo picked and cropped, held until the save.
  void setPickedLogo(QByteArray bytes);

  // The upload answer's picture name as a full link, "" for none.
  static QString uploadedLogoLink(const QJsonObject& answer);
  static QString logoFolder();

  static constexpr int kFetchTimeoutMs = 6000;
  static constexpr int kLogoDownloadTimeoutMs = 8000;
  // The save's requests carry no time-out of their own; this only bounds a
  // request that never ends.
  static constexpr int kSaveTimeoutMs = 60000;

  static inline const QString kNoLoginMessage = QStringLiteral("ไม่พบการล็อกอิน กรุณาเข้าสู่ระบบใหม่");
  static inline const QString kNoConnectionMessage = QStringLiteral("ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
  static inline const QString kNotOwnerMessage = QStringLiteral("คุณไม่มีสิทธิ์แก้ไขข้อมูลร้าน");
  static inline const QString kSavedMessage = QStringLiteral("บันทึกข้อมูลเรียบร้อย");
  static inline const QString kSaveFailedMessage = QStringLiteral("บันทึกข้อมูลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");

  // The screen state.
  bool loading = true;
  QString errorText;
  bool saving = false;
  bool uploadingLogo = false;
  std::optional<QByteArray> pickedLogo;
  bool isOwner = false;
  std::optional<QString> token;
  std::optional<QString> logoUrl;
  std::optional<QString> localLogoPath;
  QString name, phone, promptpay, companyName, taxId, branchNumber, address;
  bool headOffice = true;
  bool ocrAnalyticsOptIn = true;

  struct Saved {
    QString name, phone, promptpay, companyName, taxId, branchNumber, address;
    bool headOffice = true;
    std::optional<QString> logoUrl;
  };
  Saved saved;

 signals:
  void changed();
  void fieldsFilled();
  void toastRequested(const QString& message, bool success);

 private:
  void fillFrom(const QVariantMap& record, std::optional<QString> logoLink, std::optional<QString> localPath);
  void showLocalLogo(const QString& path);
  void toast(const QString& message, bool success);
  QString key(const char* prefix) const;

  QString brandId_;
  bool mounted_ = true;
};

}  // namespace qv
