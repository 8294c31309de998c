// This device's copy of each store's record, the preference
// "cached_brand_settings_<brand>" (the JSON text of one record with its
// config). Every write of that copy goes through here, and each write is one
// synchronous read-modify-write on the UI thread: no await stands between
// reading the copy and writing it back, so two merges started together both
// end up in the copy instead of the later one losing the earlier.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class BrandSettingsStore {
 public:
  BrandSettingsStore() = delete;

  static QString cacheKey(const QString& brandId);

  // The cached record; nothing when it is absent, not JSON or not an object.
  static std::optional<QJsonObject> cachedRecordJson(const QString& brandId);
  static std::optional<QVariantMap> cachedRecord(const QString& brandId);
  // Its config; empty when there is no record or the config is not a map.
  static QVariantMap cachedConfig(const QString& brandId);

  // The record in a GET "/settings" answer: its "brand" member, else (when
  // "brand" is absent or null) the whole answer. Nothing, with the reason in
  // *error, when the body is not a JSON object or "brand" is not an object.
  static std::optional<QJsonObject> recordOfAnswer(const QByteArray& body, QString* error = nullptr);

  // Whole replacement by the server's copy. False when the write failed.
  static bool replaceRecord(const QString& brandId, const QJsonObject& record);

  // Config-patch merge: every key of the patch replaces the config's value
  // (one level), the other keys and every top-level field stay. Nothing is
  // written when the store has no readable record. True when written.
  static bool configPatchMerge(const QString& brandId, const QVariantMap& patch);

  // The store details that a successful store-details save sent.
  struct StoreDetails {
    QString name, phone, promptpayNumber, address, companyName, taxId, branchType, branchNumber;
    std::optional<QString> logoUrl;  // only when the store has a logo link
  };
  // Store-details merge: the details at the top level and their copies in
  // the config; VAT 7 in the config when a tax id is sent and the store's
  // stored rate is not above 0. A missing or unreadable record is started
  // afresh. True when written.
  static bool storeDetailsMerge(const QString& brandId, const StoreDetails& details);

  // The merge the maker API client makes before it sends a configuration
  // patch: the given store (trimmed), else "startup_brand_id", else the
  // signed-in store; no store, no merge. Errors are swallowed.
  static QCoro::Task<> cacheConfigPatch(QString brandId, QVariantMap patch);

 private:
  static bool write(const QString& brandId, const QJsonObject& record);
};

}  // namespace qv
