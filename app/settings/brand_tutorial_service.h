// Per store, whether the tutorial of each of three modules ("pos", "menu",
// "theme") is done: a preference flag each, taken from the store's
// configuration when the backend says true there. It holds no state of its
// own and never talks to the network.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class BrandTutorialService {
 public:
  BrandTutorialService() = delete;

  static QStringList modules();
  // "brand_tutorial_<module>_<store>"
  static QString preferenceKey(const QString& module, const QString& brandId);

  // Sets the flag of every module whose configuration status is true; never
  // writes false, so a flag once set stays. Never fails.
  static QCoro::Task<> syncFromServerConfig(std::optional<QVariantMap> config, QString brandId);
  // The theme tutorial's flag; absent, it is copied from the cached store
  // record's config when that says true or false. False on any error.
  static QCoro::Task<bool> isCompleted(QString brandId);
  // "tutorial_<module>" when it is a boolean, else tutorial_progress's
  // member when that is a boolean, else nothing. Texts and numbers count as
  // absent.
  static std::optional<bool> extractModuleStatus(const QVariantMap& config, const QString& module);
  // The given id trimmed, else the signed-in store's.
  static QCoro::Task<QString> resolveBrandId(QString brandId);
};

}  // namespace qv
