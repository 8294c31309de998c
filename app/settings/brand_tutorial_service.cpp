/*
 * Tracks finished tutorials as one boolean preference for each module and store.
 * syncFromServerConfig raises flags from a configuration handed to it, while isCompleted answers
 * for the theme module and fills a missing flag from the cached store record. Both first settle
 * the store id and do nothing useful without one, and both read statuses through
 * extractModuleStatus. Errors are thrown inside and logged at the edge, so a caller sees a plain
 * return.
 */
#include "settings/brand_tutorial_service.h"

#include <stdexcept>

#include "session/preference_store.h"
#include "session/storage_service.h"
#include "session/stored_brand.h"
#include "settings/brand_settings_store.h"
#include "settings/settings_log.h"

namespace qv {

namespace {

std::optional<bool> booleanOf(const QVariant& v) {
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

}  // namespace

QStringList BrandTutorialService::modules() {
  return {QStringLiteral("pos"), QStringLiteral("menu"), QStringLiteral("theme")};
}

QString BrandTutorialService::preferenceKey(const QString& module, const QString& brandId) {
  return QStringLiteral("brand_tutorial_") + module + QLatin1Char('_') + brandId;
}

std::optional<bool> BrandTutorialService::extractModuleStatus(const QVariantMap& config, const QString& module) {
  // A direct false is an answer too and ends the search: "tutorial_pos" false wins over a true
  // under "tutorial_progress".
  if (const auto direct = booleanOf(config.value(QStringLiteral("tutorial_") + module))) return direct;
  const QVariant progress = config.value(QStringLiteral("tutorial_progress"));
  if (progress.typeId() == QMetaType::QVariantMap) return booleanOf(progress.toMap().value(module));
  return std::nullopt;
}

QCoro::Task<QString> BrandTutorialService::resolveBrandId(QString brandId) {
  auto job = brandIdOr(brandId);
  co_return co_await std::move(job);
}

QCoro::Task<> BrandTutorialService::syncFromServerConfig(std::optional<QVariantMap> config, QString brandId) {
  if (!config) co_return;
  try {
    auto resolve = resolveBrandId(brandId);
    const QString brand = co_await std::move(resolve);
    if (brand.isEmpty()) co_return;
    for (const QString& module : modules()) {
      // The comparison with an optional skips both false and no status, so a flag that is already
      // true is not lowered.
      if (extractModuleStatus(*config, module) != true) continue;
      // A failed write leaves the loop through the catch; modules stored before it keep their flag
      // and the later ones are not tried.
      if (!PreferenceStore::instance().setBool(preferenceKey(module, brand), true))
        throw std::runtime_error("preference store write failed");
    }
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << QStringLiteral("[BrandTutorialService] syncFromServerConfig error: ") +
                                           QString::fromUtf8(e.what());
  }
}

QCoro::Task<bool> BrandTutorialService::isCompleted(QString brandId) {
  try {
    auto resolve = resolveBrandId(brandId);
    const QString brand = co_await std::move(resolve);
    if (brand.isEmpty()) co_return false;
    PreferenceStore& prefs = PreferenceStore::instance();
    const QString key = preferenceKey(QStringLiteral("theme"), brand);
    // Presence is tested first because a stored false is a final answer, whereas a missing flag
    // sends the search on to the cached record.
    if (prefs.contains(key)) {
      const auto flag = booleanOf(prefs.value(key));
      // A flag of another type gives false through the catch; the cached record is not asked in
      // its place.
      if (!flag) throw std::runtime_error("the stored flag is not a boolean");
      co_return *flag;
    }
    if (prefs.contains(BrandSettingsStore::cacheKey(brand))) {
      const auto record = BrandSettingsStore::cachedRecord(brand);
      if (!record) throw std::runtime_error("the cached store record cannot be read");
      const QVariant config = record->value(QStringLiteral("config"));
      if (config.typeId() == QMetaType::QVariantMap) {
        if (const auto status = extractModuleStatus(config.toMap(), QStringLiteral("theme"))) {
          // Once copied, even a false is answered from the preference on the next call. Only a
          // later syncFromServerConfig that finds true changes it here.
          if (!prefs.setBool(key, *status)) throw std::runtime_error("preference store write failed");
          co_return *status;
        }
      }
    }
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << QStringLiteral("[BrandTutorialService] isCompleted error: ") +
                                           QString::fromUtf8(e.what());
  }
  // Reached after a logged error as well as when neither the flag nor the record gives a status.
  co_return false;
}

}  // namespace qv
