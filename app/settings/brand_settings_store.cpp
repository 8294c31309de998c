/*
 * Keeps one JSON text per store in the device preferences and merges changes into it. Reads go
 * through cachedRecordJson, which treats an absent, empty or malformed text alike as no record;
 * writes end in write, which replaces the whole text. The two merges therefore read the record,
 * change a copy and store it again without a wait in between. At program start a static
 * initializer hands cacheConfigPatch to StorageService, which is how configuration patches reach
 * configPatchMerge from outside.
 */
#include "settings/brand_settings_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "core/value_reader.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/settings_log.h"

namespace qv {

namespace {

QJsonObject configObject(const QJsonObject& record) {
  // A config of another type becomes an empty object, so a merge that starts from this result
  // replaces the odd value with a proper map.
  const QJsonValue c = record.value(QStringLiteral("config"));
  return c.isObject() ? c.toObject() : QJsonObject();
}

}  // namespace

QString BrandSettingsStore::cacheKey(const QString& brandId) {
  return QStringLiteral("cached_brand_settings_") + brandId;
}

std::optional<QJsonObject> BrandSettingsStore::cachedRecordJson(const QString& brandId) {
  const auto text = PreferenceStore::instance().getString(cacheKey(brandId));
  if (!text || text->isEmpty()) return std::nullopt;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

std::optional<QVariantMap> BrandSettingsStore::cachedRecord(const QString& brandId) {
  const auto record = cachedRecordJson(brandId);
  if (!record) return std::nullopt;
  return record->toVariantMap();
}

QVariantMap BrandSettingsStore::cachedConfig(const QString& brandId) {
  const auto record = cachedRecordJson(brandId);
  return record ? configObject(*record).toVariantMap() : QVariantMap();
}

std::optional<QJsonObject> BrandSettingsStore::recordOfAnswer(const QByteArray& body, QString* error) {
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error) *error = QStringLiteral("the reply is not a JSON object");
    return std::nullopt;
  }
  const QJsonObject answer = doc.object();
  const QJsonValue brand = answer.value(QStringLiteral("brand"));
  // An answer without a wrapper is itself the record: {"id": "5"} comes back whole, whereas
  // {"brand": {"id": "5"}} yields the inner object.
  if (brand.isUndefined() || brand.isNull()) return answer;
  if (!brand.isObject()) {
    if (error) *error = QStringLiteral("the store record is not a map");
    return std::nullopt;
  }
  return brand.toObject();
}

bool BrandSettingsStore::write(const QString& brandId, const QJsonObject& record) {
  return PreferenceStore::instance().setString(cacheKey(brandId),
                                               QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

bool BrandSettingsStore::replaceRecord(const QString& brandId, const QJsonObject& record) {
  return write(brandId, record);
}

bool BrandSettingsStore::configPatchMerge(const QString& brandId, const QVariantMap& patch) {
  auto record = cachedRecordJson(brandId);
  // Stopping here avoids creating a record that would hold nothing but the patch, which later
  // readers would take for the store's full record.
  if (!record) return false;
  QJsonObject config = configObject(*record);
  const QJsonObject over = QJsonObject::fromVariantMap(patch);
  // Nested maps are replaced, not merged: a config {"a": {"x": 1, "y": 2}} patched with {"a":
  // {"x": 3}} loses "y".
  for (auto it = over.begin(); it != over.end(); ++it) config.insert(it.key(), it.value());
  record->insert(QStringLiteral("config"), config);
  return write(brandId, *record);
}

bool BrandSettingsStore::storeDetailsMerge(const QString& brandId, const StoreDetails& d) {
  QJsonObject record = cachedRecordJson(brandId).value_or(QJsonObject());
  record.insert(QStringLiteral("name"), d.name);
  record.insert(QStringLiteral("phone"), d.phone);
  record.insert(QStringLiteral("promptpay_number"), d.promptpayNumber);
  record.insert(QStringLiteral("address"), d.address);
  record.insert(QStringLiteral("company_name"), d.companyName);
  record.insert(QStringLiteral("tax_id"), d.taxId);
  // Without a logo link the cached one is left as it is, not erased.
  if (d.logoUrl) record.insert(QStringLiteral("logo_url"), *d.logoUrl);
  // This is a copy of the nested object, so the changes below reach the record only through the
  // insert of "config" before the write.
  QJsonObject config = configObject(record);
  config.insert(QStringLiteral("company_name"), d.companyName);
  config.insert(QStringLiteral("tax_id"), d.taxId);
  config.insert(QStringLiteral("branch_type"), d.branchType);
  config.insert(QStringLiteral("branch_number"), d.branchNumber);
  config.insert(QStringLiteral("address"), d.address);
  config.insert(QStringLiteral("phone"), d.phone);
  if (!d.taxId.trimmed().isEmpty()) {
    // The rate asked is the device preference, not the "vat" already in the config. A stored 10
    // leaves the config's rate alone; a missing or zero one puts 7 there.
    const auto stored = read::number(PreferenceStore::instance().value(QStringLiteral("pos_vat_rate_") + brandId));
    if (!stored || *stored <= 0) config.insert(QStringLiteral("vat"), 7.0);
  }
  record.insert(QStringLiteral("config"), config);
  return write(brandId, record);
}

QCoro::Task<> BrandSettingsStore::cacheConfigPatch(QString brandId, QVariantMap patch) {
  try {
    QString store = brandId.trimmed();
    // The first two sources are read without waiting; only the signed-in store needs a co_await.
    // The brand and patch parameters are held by value, so they outlive that wait.
    if (store.isEmpty()) store = read::trimmed(PreferenceStore::instance().value(StorageService::kStartupBrandId));
    if (store.isEmpty()) {
      auto job = StorageService::getBrandId();
      const QString current = co_await std::move(job);
      store = current.trimmed();
    }
    if (store.isEmpty()) co_return;
    // Runs after the last wait, so the merge itself cannot be interrupted by another one on the
    // same thread.
    configPatchMerge(store, patch);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Settings] the cached store record kept its config:" << e.what();
  }
}

namespace {
// The maker API client merges its configuration patches through this store.
[[maybe_unused]] const bool kConfigPatchCacheInstalled =
    (StorageService::setConfigPatchCache(BrandSettingsStore::cacheConfigPatch), true);
}  // namespace

}  // namespace qv
