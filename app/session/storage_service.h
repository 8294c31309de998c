// The signed-in session and the small per-user state the start-up needs.
// Tokens, ids and the credentials kept for silent re-login live in the secure
// store (channel "quorvane/secure_storage"); the start-up cache and the
// per-store set-up flags live in the preference store. Every member is
// static; the one piece of memory is the refresh in flight.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

// The fast start-up cache of the session, read from preferences.
struct StartupSessionState {
  bool sessionKnown = false;
  bool signedIn = false;
  QString brandId;
  bool initialSetupCompleted = true;
};

// The secure store did not answer a call.
class SecureStoreError : public std::runtime_error {
 public:
  explicit SecureStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class StorageService {
 public:
  StorageService() = delete;

  // Secure store keys.
  static inline const QString kAccessToken = QStringLiteral("access_token");
  static inline const QString kRefreshToken = QStringLiteral("refresh_token");
  static inline const QString kUserId = QStringLiteral("saved_user_id");
  static inline const QString kBrandId = QStringLiteral("saved_brand_id");
  static inline const QString kEmail = QStringLiteral("vault_auth_email");
  static inline const QString kPassword = QStringLiteral("vault_auth_password");
  static QStringList secureKeys();

  // Preference keys.
  static inline const QString kStartupSessionKnown = QStringLiteral("startup_session_known");
  static inline const QString kStartupSignedIn = QStringLiteral("startup_signed_in");
  static inline const QString kStartupBrandId = QStringLiteral("startup_brand_id");
  static inline const QString kUserAvatar = QStringLiteral("user_avatar_base64");
  static QString initialSetupKey(const QString& brandId);
  static QString onboardingKey(const QString& brandId);

  static constexpr int kRequestTimeoutMs = 15000;
  static constexpr qint64 kRefreshMarginSeconds = 120;

  // Session and identity. Errors of the secure store while reading the
  // token reach the caller of the three token readers (SecureStoreError).
  static QCoro::Task<std::optional<QString>> getToken();
  static QCoro::Task<std::optional<QString>> getStoredAccessToken();
  static QCoro::Task<std::optional<QString>> forceRefreshToken();
  static QCoro::Task<> saveSession(QVariantMap session);
  static QCoro::Task<> saveToken(QString token);
  static QCoro::Task<> saveBrandId(QString brandId);
  static QCoro::Task<QString> getBrandId();
  // The stored store (trimmed) and then the sign-in token.
  struct SignIn {
    QString brand;
    std::optional<QString> token;
  };
  static QCoro::Task<SignIn> getSignIn();
  static QCoro::Task<std::optional<QString>> getUserId();
  static QCoro::Task<> saveCredentials(QString email, QString password);
  static QCoro::Task<std::optional<QVariantMap>> getCredentials();
  // Ends the session: the secure keys, the start-up cache, the profile cache
  // (through the clearer the account installs) and the presence heartbeat
  // (through the stopper the presence service installs).
  static QCoro::Task<> clearAll();
  using ProfileCacheClearer = std::function<QCoro::Task<>()>;
  static void setProfileCacheClearer(ProfileCacheClearer clearer);
  using PresenceStopper = std::function<void()>;
  static void setPresenceStopper(PresenceStopper stopper);

  // True when the token must be refreshed before use: not a three-part JSON
  // web token with a numeric "exp" more than 120 s ahead. The token is
  // decoded only to read "exp"; its signature is never trusted.
  static bool isExpiringSoon(const QString& token);
  // A refresh is running.
  static bool isRefreshInFlight();

  // Fast start-up cache and set-up flags.
  static QCoro::Task<> cacheStartupSession(QString brandId, bool signedIn);
  static QCoro::Task<StartupSessionState> getStartupSessionState();
  static QCoro::Task<bool> isOnboardingCompleted(QString brandId);
  static QCoro::Task<> setOnboardingCompleted(QString brandId, bool done);
  static QCoro::Task<> setInitialSetupCompleted(QString brandId);
  static QCoro::Task<bool> setString(QString key, QString value);
  static QCoro::Task<std::optional<QString>> getString(QString key);

  // How a configuration patch enters the cached store record before the
  // maker API client sends it (empty brand id: the current store). The
  // record's owner installs it; without one the patch is only sent.
  using ConfigPatchCache = std::function<QCoro::Task<>(QString brandId, QVariantMap patch)>;
  static void setConfigPatchCache(ConfigPatchCache cache);

  // Preference repair: the start-up guard (also moves a legacy clear-text
  // token out of the preferences into the secure store), and the reset.
  static QCoro::Task<> sanitizeStorage();
  static QCoro::Task<> forceResetPreferences();
  // The preference files the repair looks at, in order.
  static QStringList preferenceFileCandidates();

 private:
  static QCoro::Task<std::optional<QString>> joinRefresh();
  static QCoro::Task<std::optional<QString>> refreshAccessToken();
  static QCoro::Task<std::optional<QString>> attemptSilentReAuth();
  static QCoro::Task<std::optional<QString>> storedTokenOrNone();
  static QCoro::Task<> cleanIfCorrupted();
  static QCoro::Task<> moveLegacyTokenToSecureStore();
};

}  // namespace qv
