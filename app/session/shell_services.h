// What the shell (entry, gates, drawer, profile cache) needs of the session,
// storage, logging and background services. The shell calls them only through
// this one object: the program's own forward to the real services, tests may
// install others to drive the gates, and services that are still being built
// stay inert in one place.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "session/storage_service.h"

namespace qv {

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // --- Session and preference storage ---
  virtual QCoro::Task<> sanitizeStorage();
  virtual QCoro::Task<> forceResetPreferences();
  virtual QCoro::Task<StartupSessionState> getStartupSessionState();
  virtual QCoro::Task<> cacheStartupSession(QString brandId, bool signedIn);
  // The access token (refreshed when it expires soon); empty when none.
  virtual QCoro::Task<QString> getToken();
  // The stored access token without refresh; empty when none.
  virtual QCoro::Task<QString> getStoredAccessToken();
  virtual QCoro::Task<QString> getBrandId();
  // Empty when unknown.
  virtual QCoro::Task<QString> getUserId();
  virtual QCoro::Task<bool> isOnboardingCompleted(QString brandId);
  virtual QCoro::Task<> setOnboardingCompleted(QString brandId, bool done);
  // Ends the session on this device (secure keys, start-up cache, profile cache).
  virtual QCoro::Task<> clearAll();

  // Plain preference access (the one JSON preference file).
  virtual QCoro::Task<QVariant> preference(QString key);
  virtual QCoro::Task<> setPreference(QString key, QVariant value);
  virtual QCoro::Task<> removePreferences(QStringList keys);
  virtual QCoro::Task<QStringList> preferenceKeys();

  // --- Maker API ---
  virtual QString apiBaseUrl();

  // --- Error logger ---
  virtual void errorLoggerInitializeAndFlush();
  virtual void logFrameworkError(const QString& details);
  virtual void logAppError(const QString& error, const QString& stack);

  // --- Platform and background services started by the entry and the gate ---
  virtual void initializeDatabasePlatform();
  virtual void posSoundInitialize();
  virtual void bleBarcodeInitialize();
  virtual void ocrAnalyticsInitializeAndFlush();
  virtual QCoro::Task<> appNotificationInitialize();
  virtual void autoPrintStart(const QString& brandId);
  virtual void autoPrintStop();
  virtual void printerKeepAliveStart(const QString& brandId);
  virtual void presenceStart(const QString& brandId);
  virtual void startGlobalAutoSync();
  virtual void stopGlobalAutoSync();
};

// The services above the session that the program's own services start or
// report to (system, alerts, sound, sync): each feature installs its starter;
// one not installed stays inert. The system's services (error logger,
// presence) install theirs when they load.
struct FeatureStarters {
  std::function<void()> errorLoggerInitializeAndFlush;
  std::function<void(const QString& details)> logFrameworkError;
  std::function<void(const QString& error, const QString& stack)> logAppError;
  std::function<void(const QString& brandId)> presenceStart;
  std::function<void()> posSoundInitialize;
  std::function<void()> bleBarcodeInitialize;
  std::function<void()> ocrAnalyticsInitializeAndFlush;
  std::function<void()> appNotificationInitialize;
  std::function<void()> startGlobalAutoSync;
  std::function<void()> stopGlobalAutoSync;
  std::function<void(const QString& brandId)> autoPrintStart;
  std::function<void()> autoPrintStop;
  std::function<void(const QString& brandId)> printerKeepAliveStart;
};
FeatureStarters& featureStarters();

// The services in use: the program's own unless a test installed others.
ShellServices& shellServices();
// Installs services (nullptr restores the program's own). Not owned.
void setShellServices(ShellServices* services);

// The optional environment file from the assets (".env", else "env.txt").
// Returns true when one was loaded; the values are kept in memory only.
bool loadEnvironmentFile();
bool environmentLoaded();
void resetEnvironmentForTests();

// The cloud app platform's default app, through its channel; failures are
// written to the debug log and swallowed.
QCoro::Task<> ensureCloudDefaultApp();

}  // namespace qv

#include <stdexcept>

namespace qv {

// A stored value that cannot be decoded (a damaged preference file and the
// like). The start-up gate repairs the preferences once when it meets one.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether an error counts as a format error for the start-up repair.
bool isFormatError(const std::exception& e);

}  // namespace qv
