// The signed-in user's last known profile per store and per user, with the
// avatar picture downloaded to a file, so screens have it at once and offline.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ProfileCacheService {
 public:
  static QCoro::Task<QVariantMap> save(QString brandId, QVariantMap profile, QString userId = {});
  // The cached profile, or nothing.
  static QCoro::Task<std::optional<QVariantMap>> load(QString brandId, QString userId = {});
  static QCoro::Task<> clear();
  static QString key(const QString& brandId, const QString& userId = {});

  // The folder "profile_images" in the application-support folder.
  static QString imagesRoot();
  // The avatar file for a store, user and picture URL; always inside
  // imagesRoot() whatever the ids and the URL hold.
  static QString avatarFilePath(const QString& brandId, const QString& userId, const QString& url);
  // A safe single path segment made from an outside id.
  static QString safeSegment(const QString& id);
};

}  // namespace qv
