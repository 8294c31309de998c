// The last maintenance and update status that the maker API announced.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <array>

#include <qcoro/qcorotask.h>

namespace qv {

struct SystemStatus {
  bool maintenance = false;
  QString maintenanceMessage;
  bool requiresUpdate = false;
  bool forceUpdate = false;
  QString targetVersion = QStringLiteral("1.0.0");
  QString updateUrl;

  bool operator==(const SystemStatus&) const = default;
};

// Default maintenance notice of the status gate.
QString defaultMaintenanceMessage();

class SystemStatusService : public QObject {
  Q_OBJECT
 public:
  static SystemStatusService& instance();

  const SystemStatus& status() const { return status_; }

  // Fetches "/app-version" (5 s) and applies its settings; never raises.
  QCoro::Task<> refresh();
  // Publishes the status the settings describe, when it differs.
  void applySettings(const QVariantMap& settings);

  // Whether the application's own version is older than the target.
  static bool requiresUpdate(const QString& targetVersion);
  // Major, minor and patch; throws std::invalid_argument("Invalid app version").
  static std::array<qint64, 3> versionParts(const QString& version);
  static QString resolveTargetMinVersion(const QVariantMap& settings);
  static QString resolveUpdateUrl(const QVariantMap& settings);
  // Only absolute http(s) locations may be handed to the system's browser.
  static bool isOpenableUpdateUrl(const QString& url);

  // For tests: back to the initial status.
  void resetForTests() { status_ = SystemStatus{}; }

 signals:
  void changed();

 private:
  SystemStatus status_;
};

// Opens an update location with the system's browser when it is an absolute
// http(s) link; anything else is ignored. Returns whether it was handed on.
bool openUpdateUrl(const QString& url);

}  // namespace qv
