/*
 * Keeps the sign-in session in two places: tokens, ids and credentials go through the secure
 * storage channel, start-up flags and plain settings into the preference store. A request for a
 * token checks its expiry and, when that is near, joins one shared refresh, which asks the server
 * and can fall back on the saved credentials or the stored token. At start-up, damaged preference
 * files are removed before the store is reopened, and only then is an old token moved. Hooks
 * installed during static initialisation let the API client call back for token and brand.
 */
#include "session/storage_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>
#include <exception>
#include <memory>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "net/api_answer.h"
#include "net/api_service.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "session/session_log.h"
#include "core/token_payload.h"

namespace qv {

namespace {

const QString kSecureChannel = QStringLiteral("quorvane/secure_storage");

// Built on first use, so a clearer can be set during static initialisation. It stays empty until
// then, and clearAll tests for that.
StorageService::ProfileCacheClearer& profileCacheClearer() {
  static StorageService::ProfileCacheClearer clearer;
  return clearer;
}

StorageService::PresenceStopper& presenceStopper() {
  static StorageService::PresenceStopper stopper;
  return stopper;
}

// GCC 12 cannot compile QStringLiteral inside a co_await expression, so the
// texts of each call are made before it.
QCoro::Task<quorvane::MethodReply> secureCall(QString method, QVariantMap args) {
  co_return co_await quorvane::Messenger::instance().invokeMethod(kSecureChannel, method, args);
}

// A failed reply throws, while a key without a value gives nullopt. An empty string is returned as
// a value, which is why callers also test isEmpty().
QCoro::Task<std::optional<QString>> secureRead(QString key) {
  QVariantMap args{{QStringLiteral("key"), key}};
  const quorvane::MethodReply reply = co_await secureCall(QStringLiteral("read"), args);
  if (!reply.ok()) throw SecureStoreError(QStringLiteral("secure store read failed: ") + quorvane::describe(reply));
  if (!reply.value.isValid() || reply.value.isNull()) co_return std::nullopt;
  co_return reply.value.toString();
}

QCoro::Task<> secureWrite(QString key, QString value) {
  QVariantMap args{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
  const quorvane::MethodReply reply = co_await secureCall(QStringLiteral("write"), args);
  if (!reply.ok()) throw SecureStoreError(QStringLiteral("secure store write failed: ") + quorvane::describe(reply));
}

QCoro::Task<> secureDelete(QString key) {
  QVariantMap args{{QStringLiteral("key"), key}};
  const quorvane::MethodReply reply = co_await secureCall(QStringLiteral("delete"), args);
  if (!reply.ok()) throw SecureStoreError(QStringLiteral("secure store delete failed: ") + quorvane::describe(reply));
}

// Awaits every task (they are already running: tasks start eagerly), then
// rethrows the first failure.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks) {
  // Every task is awaited even after a failure, so none is still writing when the caller goes on.
  // "First" means first in list order, not in time; later errors are dropped.
  std::exception_ptr first;
  for (auto& t : tasks) {
    try {
      co_await std::move(t);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

QCoro::Task<> prefsWrite(QVariantMap changes) {
  // Turning a refused write into an exception lets awaitAll treat it like a failed secure write.
  if (!PreferenceStore::instance().apply(changes)) throw std::runtime_error("preference store write failed");
  co_return;
}

// The refresh that is running: every caller that needs a refresh waits for
// this one. It is cleared by the refresh itself when it completes, never by
// a waiter, so a late waiter cannot wipe a newer flight.
struct RefreshFlight {
  // Lets a joiner see that the refresh ended before it began to wait.
  bool done = false;
  std::optional<QString> result;
  std::exception_ptr error;
  detail::Waker waker;
};
// Null means that no refresh is running. Each waiter holds its own shared_ptr, so the result
// survives the reset of this one.
std::shared_ptr<RefreshFlight> g_refreshInFlight;

QByteArray jsonBody(const QVariantMap& m) {
  return QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact);
}

const HttpHeaders kJsonOnly{{"Content-Type", "application/json"}};

// Any JSON value passes, also a single number or text at the top level.
bool isJsonText(const QByteArray& bytes, QString* error) {
  // Stateless makes a sequence cut off at the end of the file count as an error; a stateful
  // decoder would wait for more bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    *error = QStringLiteral("invalid UTF-8");
    return false;
  }
  QJsonParseError pe{};
  // The brackets let the parser take a bare value: 5 is parsed as [5].
  const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &pe);
  if (pe.error != QJsonParseError::NoError) {
    *error = pe.errorString();
    return false;
  }
  // The added brackets would also make "1,2" or blank text valid, giving two elements or none, so
  // the count has to be exactly one.
  if (doc.array().size() != 1) {
    *error = QStringLiteral("not a single JSON value");
    return false;
  }
  return true;
}

}  // namespace

// clearAll deletes exactly these keys. A secret stored under a new key survives sign-out unless it
// is listed here.
QStringList StorageService::secureKeys() { return {kAccessToken, kRefreshToken, kUserId, kBrandId, kEmail, kPassword}; }

QString StorageService::initialSetupKey(const QString& brandId) {
  return QStringLiteral("initial_store_setup_completed_") + brandId;
}

QString StorageService::onboardingKey(const QString& brandId) {
  return QStringLiteral("onboarding_completed_") + brandId;
}

// A token that cannot be read, or has no numeric exp, counts as expiring, so getToken tries to
// replace it.
bool StorageService::isExpiringSoon(const QString& token) {
  const auto payload = tokenPayload(token);
  if (!payload) return true;
  const QJsonValue exp = payload->value(QStringLiteral("exp"));
  if (!exp.isDouble()) return true;
  const qint64 expSeconds = static_cast<qint64>(exp.toDouble());
  const qint64 now = nowMs() / 1000;
  // The limit itself already counts as expiring. If the margin were 60 and now 1000, an expiry of
  // 1060 would give true and 1061 false.
  return !(now + kRefreshMarginSeconds < expSeconds);
}

bool StorageService::isRefreshInFlight() { return g_refreshInFlight != nullptr; }

QCoro::Task<std::optional<QString>> StorageService::getStoredAccessToken() {
  co_return co_await secureRead(kAccessToken);
}

QCoro::Task<std::optional<QString>> StorageService::getToken() {
  const std::optional<QString> token = co_await secureRead(kAccessToken);
  // Without an access token no refresh is started, even if a refresh token is stored.
  if (!token || token->isEmpty()) co_return std::nullopt;
  if (!isExpiringSoon(*token)) co_return token;
  co_return co_await joinRefresh();
}

// Skips the expiry test but still shares a refresh that is already running.
QCoro::Task<std::optional<QString>> StorageService::forceRefreshToken() { co_return co_await joinRefresh(); }

QCoro::Task<std::optional<QString>> StorageService::joinRefresh() {
  std::shared_ptr<RefreshFlight> flight = g_refreshInFlight;
  if (!flight) {
    flight = std::make_shared<RefreshFlight>();
    // Published before the coroutine below starts, because that runs at once and a second caller
    // must find this flight.
    g_refreshInFlight = flight;
    // The flight is passed as a parameter, not captured: parameters are kept in the coroutine
    // frame, while captures would die with this temporary lambda at the first suspension. The
    // returned task is dropped and the refresh runs on by itself.
    [](std::shared_ptr<RefreshFlight> f) -> QCoro::Task<> {
      try {
        f->result = co_await refreshAccessToken();
      } catch (...) {
        // Nobody awaits this task, so the error is kept in the flight and rethrown to each waiter.
        f->error = std::current_exception();
      }
      // The result is marked and the global slot freed before the signal. A waiter that wakes and
      // asks for another refresh then starts a new flight and does not join this finished one.
      f->done = true;
      if (g_refreshInFlight == f) g_refreshInFlight.reset();
      emit f->waker.fired();
    }(flight);
  }
  // A refresh that ended without suspending has already fired its signal, and waiting for it now
  // would never end.
  if (!flight->done) co_await qCoro(&flight->waker, &detail::Waker::fired);
  if (flight->error) std::rethrow_exception(flight->error);
  // A copy: GCC 12 moves out of a member named in co_return, which would
  // leave the other waiters with an empty token.
  std::optional<QString> result = flight->result;
  co_return result;
}

QCoro::Task<std::optional<QString>> StorageService::refreshAccessToken() {
  // This read stands outside the try block, so its failure reaches the waiters as an exception.
  const std::optional<QString> refresh = co_await secureRead(kRefreshToken);
  // From here on every failure is caught: the worst outcome of a refresh is
  // the stored (possibly expired) token.
  if (refresh && !refresh->isEmpty()) {
    // decided means that result stands, even when it is empty; failed means that the stored token
    // is returned. With neither set, the code goes on to the silent re-login.
    bool decided = false;
    bool failed = false;
    std::optional<QString> result;
    try {
      const QByteArray body = jsonBody({{QStringLiteral("refreshToken"), *refresh}});
      auto post =
          ApiService::send(QByteArrayLiteral("POST"), ApiService::refreshSession(), kJsonOnly, body, kRequestTimeoutMs);
      const ApiResponse response = co_await std::move(post);
      if (response.statusCode >= 200 && response.statusCode <= 299) {
        if (const auto session = api::sessionOf(response)) {
          const QVariantMap map = *session;
          // The session is stored before its token is handed out. If saving fails, the catch below
          // turns the outcome into the stored token.
          co_await saveSession(map);
          const QString access = read::text(map.value(kAccessToken));
          if (!access.isEmpty()) result = access;
          decided = true;
        }
        // A 2xx without a session falls through to the silent re-login.
      } else if (response.statusCode == 401) {
        // A 401 rejects the refresh token, so the saved credentials are tried next. The session is
        // cleared only when they yield no token.
        result = co_await attemptSilentReAuth();
        if (!result) co_await clearAll();
        decided = true;
      } else {
        // Other statuses, such as 500, leave the session alone.
        failed = true;
      }
    } catch (...) {
      // C++ does not allow co_await inside a catch handler, so the failure is only noted here and
      // handled after the block.
      failed = true;
    }
    if (decided && !failed) co_return result;
    if (failed) co_return co_await storedTokenOrNone();
  }
  // Reached without a refresh token, or after a 2xx answer that carried no session.
  auto reAuth = attemptSilentReAuth();
  if (auto token = co_await std::move(reAuth)) co_return token;
  co_return co_await storedTokenOrNone();
}

QCoro::Task<std::optional<QString>> StorageService::storedTokenOrNone() {
  try {
    co_return co_await secureRead(kAccessToken);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Every failure, from missing credentials to a network error, becomes nullopt, so
// refreshAccessToken has one case to test.
QCoro::Task<std::optional<QString>> StorageService::attemptSilentReAuth() {
  try {
    const auto creds = co_await getCredentials();
    if (!creds) co_return std::nullopt;
    auto post = ApiService::postLogin(creds->value(QStringLiteral("email")).toString(),
                                      creds->value(QStringLiteral("password")).toString(), kRequestTimeoutMs);
    const ApiResponse response = co_await std::move(post);
    const auto session = api::sessionOf(response);
    if (!session) co_return std::nullopt;
    const QVariantMap map = *session;
    co_await saveSession(map);
    const QString access = read::text(map.value(kAccessToken));
    if (access.isEmpty()) co_return std::nullopt;
    co_return access;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Only the parts that are present are written, so an answer without a refresh token or user id
// leaves the stored ones in place.
QCoro::Task<> StorageService::saveSession(QVariantMap session) {
  const QString access = read::text(session.value(kAccessToken));
  const QString refresh = read::text(session.value(kRefreshToken));
  const QVariant user = session.value(QStringLiteral("user"));
  const QString userId =
      user.typeId() == QMetaType::QVariantMap ? read::text(user.toMap().value(QStringLiteral("id"))) : QString();
  // Each write starts when its task is created, so they may overlap. One that fails does not undo
  // the others.
  std::vector<QCoro::Task<>> writes;
  if (!access.isEmpty()) {
    writes.push_back(secureWrite(kAccessToken, access));
    // The start-up flags follow the access token: an answer without one does not mark the device
    // as signed in.
    writes.push_back(prefsWrite({{kStartupSessionKnown, true}, {kStartupSignedIn, true}}));
  }
  if (!refresh.isEmpty()) writes.push_back(secureWrite(kRefreshToken, refresh));
  if (!userId.isEmpty()) writes.push_back(secureWrite(kUserId, userId));
  co_await awaitAll(std::move(writes));
}

QCoro::Task<> StorageService::saveToken(QString token) {
  std::vector<QCoro::Task<>> writes;
  writes.push_back(secureWrite(kAccessToken, token));
  writes.push_back(prefsWrite({{kStartupSessionKnown, true}, {kStartupSignedIn, true}}));
  co_await awaitAll(std::move(writes));
}

// The brand is kept twice: in the secure store for getBrandId, and among the preferences so that
// getStartupSessionState needs no channel call.
QCoro::Task<> StorageService::saveBrandId(QString brandId) {
  std::vector<QCoro::Task<>> writes;
  writes.push_back(secureWrite(kBrandId, brandId));
  writes.push_back(prefsWrite({{kStartupBrandId, brandId}, {kStartupSessionKnown, true}, {kStartupSignedIn, true}}));
  co_await awaitAll(std::move(writes));
}

QCoro::Task<StorageService::SignIn> StorageService::getSignIn() {
  SignIn s;
  auto brandJob = getBrandId();
  // Read before the token, because getToken can end in clearAll, which deletes the stored brand.
  // The result can therefore hold a brand and no token.
  s.brand = (co_await std::move(brandJob)).trimmed();
  auto tokenJob = getToken();
  s.token = co_await std::move(tokenJob);
  co_return s;
}

QCoro::Task<QString> StorageService::getBrandId() {
  const std::optional<QString> stored = co_await secureRead(kBrandId);
  co_return stored.value_or(QString());
}

QCoro::Task<std::optional<QString>> StorageService::getUserId() {
  try {
    const auto saved = co_await secureRead(kUserId);
    if (saved && !saved->isEmpty()) co_return saved;
    // Without a saved id, the token's sub claim serves. An expired token will do for this, so no
    // refresh is asked for, and the id is saved to shorten the next call.
    const auto token = co_await secureRead(kAccessToken);
    if (!token || token->isEmpty()) co_return std::nullopt;
    const auto payload = tokenPayload(*token);
    if (!payload) co_return std::nullopt;
    const QString sub = read::text(read::fromJson(payload->value(QStringLiteral("sub"))));
    if (sub.isEmpty()) co_return std::nullopt;
    co_await secureWrite(kUserId, sub);
    co_return sub;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<> StorageService::saveCredentials(QString email, QString password) {
  if (email.isEmpty() || password.isEmpty()) co_return;
  std::vector<QCoro::Task<>> writes;
  writes.push_back(secureWrite(kEmail, email));
  writes.push_back(secureWrite(kPassword, password));
  co_await awaitAll(std::move(writes));
}

QCoro::Task<std::optional<QVariantMap>> StorageService::getCredentials() {
  const auto email = co_await secureRead(kEmail);
  const auto password = co_await secureRead(kPassword);
  // Half a pair is useless for a sign-in and counts as no credentials.
  if (!email || email->isEmpty() || !password || password->isEmpty()) co_return std::nullopt;
  co_return QVariantMap{{QStringLiteral("email"), *email}, {QStringLiteral("password"), *password}};
}

// All deletions and the preference change are attempted before a failure is rethrown; in that case
// neither hook below runs.
QCoro::Task<> StorageService::clearAll() {
  std::vector<QCoro::Task<>> steps;
  for (const QString& key : secureKeys()) steps.push_back(secureDelete(key));
  // The session stays known while signed-in turns false, which tells a sign-out apart from a
  // device with no record.
  steps.push_back(prefsWrite({{kStartupSessionKnown, true},
                              {kStartupSignedIn, false},
                              {kStartupBrandId, QVariant()},
                              {kUserAvatar, QVariant()}}));
  co_await awaitAll(std::move(steps));
  // The profile cache is the account's; it says how to clear it.
  if (const ProfileCacheClearer clear = profileCacheClearer()) {
    auto job = clear();
    co_await std::move(job);
  }
  try {
    if (const PresenceStopper stop = presenceStopper()) stop();
  } catch (...) {
    // The session is cleared; a heartbeat that will not stop changes nothing of that.
  }
}

void StorageService::setProfileCacheClearer(ProfileCacheClearer clearer) { profileCacheClearer() = std::move(clearer); }
void StorageService::setPresenceStopper(PresenceStopper stopper) { presenceStopper() = std::move(stopper); }

QCoro::Task<> StorageService::cacheStartupSession(QString brandId, bool signedIn) {
  QVariantMap changes{{kStartupSessionKnown, true}, {kStartupSignedIn, signedIn}};
  // An empty brand leaves the cached one as it is; it does not erase it.
  if (!brandId.isEmpty()) changes.insert(kStartupBrandId, brandId);
  co_await prefsWrite(changes);
}

// Answers from the preferences alone, without the secure store or the network. Flags that were
// never written read as false.
QCoro::Task<StartupSessionState> StorageService::getStartupSessionState() {
  auto& prefs = PreferenceStore::instance();
  StartupSessionState state;
  state.sessionKnown = prefs.getBool(kStartupSessionKnown).value_or(false);
  state.signedIn = prefs.getBool(kStartupSignedIn).value_or(false);
  state.brandId = prefs.getString(kStartupBrandId).value_or(QString());
  // Without a brand there is no store to set up, so setup counts as done. With one, a missing flag
  // means not done.
  state.initialSetupCompleted =
      state.brandId.isEmpty() ? true : prefs.getBool(initialSetupKey(state.brandId)).value_or(false);
  co_return state;
}

QCoro::Task<bool> StorageService::isOnboardingCompleted(QString brandId) {
  if (brandId.isEmpty()) co_return true;
  // Reads the initial-setup key, not the onboarding key, although setOnboardingCompleted writes
  // both.
  co_return PreferenceStore::instance().getBool(initialSetupKey(brandId)).value_or(false);
}

QCoro::Task<> StorageService::setOnboardingCompleted(QString brandId, bool done) {
  if (brandId.isEmpty()) co_return;
  // Braced lists stay out of co_await expressions (a GCC 12 fault).
  const QVariantMap setup{{initialSetupKey(brandId), done}};
  // The key that is read back goes first. If this write fails, the exception skips the second one.
  co_await prefsWrite(setup);
  const QVariantMap onboarding{{onboardingKey(brandId), done}};
  co_await prefsWrite(onboarding);
}

QCoro::Task<> StorageService::setInitialSetupCompleted(QString brandId) {
  co_await setOnboardingCompleted(brandId, true);
}

// Reports a refused write through its result, where prefsWrite throws.
QCoro::Task<bool> StorageService::setString(QString key, QString value) {
  co_return PreferenceStore::instance().setString(key, value);
}

QCoro::Task<std::optional<QString>> StorageService::getString(QString key) {
  co_return PreferenceStore::instance().getString(key);
}

// Lists places where the file may be, not where it is, so users check for existence. A path that
// appears twice does no harm for the same reason.
QStringList StorageService::preferenceFileCandidates() {
  const QString name = PreferenceStore::fileName();
  QStringList out;
  const QString main = PreferenceStore::defaultFilePath();
  if (!main.isEmpty()) out << main;
  const QString appData = qEnvironmentVariable("APPDATA");
  if (!appData.isEmpty()) {
    const QDir d(appData);
    out << d.filePath(QStringLiteral("POS Quorvane/POS Quorvane/") + name)
        << d.filePath(QStringLiteral("POS Quorvane/") + name)
        << d.filePath(QStringLiteral("quorvaneapp/quorvaneapp/") + name)
        << d.filePath(QStringLiteral("quorvaneapp/") + name);
  }
  const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
  if (!localAppData.isEmpty()) {
    const QDir d(localAppData);
    out << d.filePath(QStringLiteral("POS Quorvane/") + name) << d.filePath(QStringLiteral("quorvaneapp/") + name);
  }
  return out;
}

QCoro::Task<> StorageService::cleanIfCorrupted() {
  for (const QString& path : preferenceFileCandidates()) {
    QFile f(path);
    if (!f.exists()) continue;
    QString error;
    bool ok = false;
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = f.readAll();
      // Closed before any removal, because Windows does not normally delete a file that is still
      // open.
      f.close();
      // An empty file or one with a zero byte is removed without parsing, and continue keeps it
      // from being handled again below.
      if (bytes.isEmpty() || bytes.contains('\0')) {
        QFile::remove(path);
        qCWarning(qv::lcSession).noquote() << "[STORAGE] Deleted corrupted null-byte file: " + path;
        continue;
      }
      ok = isJsonText(bytes, &error);
    } else {
      error = f.errorString();
    }
    if (!ok) {
      if (QFile::exists(path)) QFile::remove(path);
      qCWarning(qv::lcSession).noquote()
          << QStringLiteral("[STORAGE] Deleted invalid JSON file: %1 (%2)").arg(path, error);
    }
  }
  co_return;
}

QCoro::Task<> StorageService::forceResetPreferences() {
  // The store lets go of its file before the candidates are deleted. It is not reopened here;
  // sanitizeStorage does that itself.
  PreferenceStore::instance().close();
  for (const QString& path : preferenceFileCandidates()) {
    if (QFile::exists(path)) QFile::remove(path);
  }
  co_return;
}

QCoro::Task<> StorageService::sanitizeStorage() {
  try {
    co_await cleanIfCorrupted();
  } catch (const std::exception& e) {
    qCWarning(qv::lcSession).noquote() << QStringLiteral("[STORAGE] Pre-check error: ") + QString::fromUtf8(e.what());
  }
  auto& prefs = PreferenceStore::instance();
  // Closed and opened again so that the store works from the files as the clean-up left them.
  prefs.close();
  QString error;
  if (!prefs.open(&error)) {
    qCWarning(qv::lcSession).noquote() << QStringLiteral("[STORAGE] Preference store was corrupt at start-up: ") +
                                              error;
    // A store that will not open costs all preferences, followed by one more attempt. If that
    // fails too, start-up goes on with a warning.
    co_await forceResetPreferences();
    if (!prefs.open(&error))
      qCWarning(qv::lcSession).noquote() << QStringLiteral("[STORAGE] Preference store retry failed: ") + error;
  }
  // Comes last because it reads the preferences, which have to be open by then.
  co_await moveLegacyTokenToSecureStore();
}

QCoro::Task<> StorageService::moveLegacyTokenToSecureStore() {
  // Older builds kept the access token in the clear among the preferences.
  // It belongs in the secure store; the preference copy goes in any case.
  auto& prefs = PreferenceStore::instance();
  if (!prefs.contains(kAccessToken)) co_return;
  const QString legacy = read::text(prefs.value(kAccessToken));
  try {
    const auto current = co_await secureRead(kAccessToken);
    // A token already in the secure store wins; the old one only fills a gap.
    if (!legacy.isEmpty() && (!current || current->isEmpty())) co_await secureWrite(kAccessToken, legacy);
  } catch (const std::exception& e) {
    qCWarning(qv::lcSession).noquote() << QStringLiteral("[STORAGE] Legacy token could not be moved: ") +
                                              QString::fromUtf8(e.what());
  }
  prefs.remove(kAccessToken);
}

namespace {

StorageService::ConfigPatchCache& configPatchCache() {
  static StorageService::ConfigPatchCache cache;
  return cache;
}

// The cached store record takes a configuration patch before it is sent, so
// the program reads its own change while the request is on its way.
QCoro::Task<> cacheConfigPatch(QString brandId, QVariantMap patch) {
  // Without a merge function the patch is simply not cached. The check happens at call time, so
  // setConfigPatchCache works after the hooks are installed.
  if (const auto& merge = configPatchCache()) {
    auto job = merge(brandId, patch);
    co_await std::move(job);
  }
}

QCoro::Task<std::optional<QString>> sessionToken(bool forceRefresh) {
  // A forced refresh renews the token whatever its expiry says; otherwise getToken decides.
  if (forceRefresh) co_return co_await StorageService::forceRefreshToken();
  co_return co_await StorageService::getToken();
}

// Runs during static initialisation, so it only stores functions. The secure store and the
// preferences are first touched when the client calls one.
ApiService::SessionHooks apiSessionHooks() {
  ApiService::SessionHooks hooks;
  hooks.token = sessionToken;
  hooks.brandId = [] { return StorageService::getBrandId(); };
  hooks.cacheConfigPatch = cacheConfigPatch;
  return hooks;
}

// The maker API client reads the session through these from the start.
[[maybe_unused]] const bool kApiHooksInstalled = (ApiService::setSessionHooks(apiSessionHooks()), true);

}  // namespace

void StorageService::setConfigPatchCache(ConfigPatchCache cache) { configPatchCache() = std::move(cache); }

}  // namespace qv
