/*
 * Turns the stored sign-in and the cached profile into one outcome for a visit. start() reads the
 * sign-in first because its brand selects the profile, then lets admits() judge that profile
 * against the key.
 */
#include "retail/promotion_access.h"

#include "account/profile_cache_service.h"
#include "core/value_reader.h"
#include "retail/retail_log.h"
#include "session/storage_service.h"

namespace qv::retail {

bool PromotionAccess::admits(const std::optional<QVariantMap>& profile, const QString& key) {
  const QVariantMap p = profile.value_or(QVariantMap());
  // Only an absent role becomes staff; " Owner " reads as "owner".
  const QString role =
      (read::absent(p.value("role")) ? QStringLiteral("staff") : read::text(p.value("role"))).trimmed().toLower();
  if (role == QLatin1String("owner") || role == QStringLiteral("เจ้าของร้าน")) return true;
  const QVariant perms = p.value("permissions");
  // A lone string "*" admits nobody: permissions count only as a list.
  if (perms.typeId() != QMetaType::QVariantList && perms.typeId() != QMetaType::QStringList) return false;
  for (const QVariant& v : perms.toList()) {
    const QString k = read::text(v);
    // Matched exactly, without the role's trimming and lowercasing.
    if (k == QLatin1String("*") || k == key) return true;
  }
  return false;
}

QCoro::Task<PromotionAccess::Start> PromotionAccess::start(QString key) {
  Start s;
  try {
    auto reading = StorageService::getSignIn();
    const StorageService::SignIn signIn = co_await std::move(reading);
    // Both references point into signIn, which the coroutine frame keeps alive across the profile
    // wait.
    const QString& brand = signIn.brand;
    const std::optional<QString>& token = signIn.token;
    // Leaves with the default outcome, Failed.
    if (brand.isEmpty() || !token || token->isEmpty()) co_return s;
    auto profileJob = ProfileCacheService::load(brand);
    const std::optional<QVariantMap> profile = co_await std::move(profileJob);
    if (!admits(profile, key)) {
      s.outcome = Outcome::Refused;
      co_return s;
    }
    s.outcome = Outcome::Ready;
    // Filled only on Ready; the other outcomes carry an empty session.
    s.session = {brand, *token};
  } catch (const std::exception& e) {
    qCWarning(lcRetail) << "the visit could not start:" << e.what();
    s.outcome = Outcome::Failed;
  }
  co_return s;
}

}  // namespace qv::retail
