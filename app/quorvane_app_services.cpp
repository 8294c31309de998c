// The program's own shell services. Services that are not part of the program
// yet answer as "nothing there" and say so once in the debug log; they are
// replaced by calls into the real services as those arrive.
#include "quorvane_app_services.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include "db/database_platform.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "build_config.h"
#include "utils/value_reader.h"

namespace qv {

namespace {

// The set lives as long as the process and compares names by content, so a second getToken() call,
// for example, logs nothing.
void inert(const char* name) {
  static QSet<QByteArray> said;
  if (said.contains(name)) return;
  said.insert(name);
  qDebug().noquote() << "[Shell]" << name << "is not available in this build yet; skipped";
}

// Preferences kept in memory until the preference file of the session
// storage is part of the program.
QVariantMap& memoryPreferences() {
  // One map shared by the preference and session methods below; its content is gone when the
  // process ends.
  static QVariantMap prefs;
  return prefs;
}

// Not owned. Null means that shellServices() answers with its built-in object.
ShellServices* g_installed = nullptr;

// loaded is kept apart from values because a file holding just comments counts as loaded yet
// yields no pairs.
struct EnvState {
  bool loaded = false;
  QHash<QString, QString> values;
};
EnvState& envState() {
  static EnvState s;
  return s;
}

}  // namespace

QCoro::Task<> ShellServices::sanitizeStorage() {
  inert("StorageService::sanitizeStorage");
  co_return;
}
// Despite the log line this does work: it empties the memory map, the cached session and the
// onboarding flags included.
QCoro::Task<> ShellServices::forceResetPreferences() {
  inert("StorageService::forceResetPreferences");
  memoryPreferences().clear();
  co_return;
}
QCoro::Task<StartupSessionState> ShellServices::getStartupSessionState() {
  StartupSessionState s;
  const QVariantMap& p = memoryPreferences();
  s.sessionKnown = read::flag(p.value("startup_session_known"));
  s.signedIn = read::flag(p.value("startup_signed_in"));
  s.brandId = read::text(p.value("startup_brand_id"));
  // Without a cached brand there is no store to set up, so setup counts as completed. For brand
  // "b1" the answer comes from "initial_store_setup_completed_b1", the key that
  // setOnboardingCompleted writes.
  s.initialSetupCompleted =
      s.brandId.isEmpty() || read::flag(p.value("initial_store_setup_completed_" + s.brandId));
  co_return s;
}
// An empty brandId keeps the brand cached earlier; clearAll is what removes it.
QCoro::Task<> ShellServices::cacheStartupSession(QString brandId, bool signedIn) {
  QVariantMap& p = memoryPreferences();
  p["startup_session_known"] = true;
  p["startup_signed_in"] = signedIn;
  if (!brandId.isEmpty()) p["startup_brand_id"] = brandId;
  co_return;
}
// The empty text stands for "no token"; fetchProfile, given it, returns nothing without sending a
// request.
QCoro::Task<QString> ShellServices::getToken() {
  inert("StorageService::getToken");
  co_return QString();
}
QCoro::Task<QString> ShellServices::getStoredAccessToken() {
  inert("StorageService::getStoredAccessToken");
  co_return QString();
}
QCoro::Task<QString> ShellServices::getBrandId() {
  inert("StorageService::getBrandId");
  co_return QString();
}
QCoro::Task<QString> ShellServices::getUserId() {
  inert("StorageService::getUserId");
  co_return QString();
}
QCoro::Task<bool> ShellServices::isOnboardingCompleted(QString brandId) {
  // The same rule as in getStartupSessionState: no brand means nothing is left to set up.
  if (brandId.isEmpty()) co_return true;
  co_return read::flag(memoryPreferences().value("initial_store_setup_completed_" + brandId));
}
// Writes two keys per brand. isOnboardingCompleted and getStartupSessionState read the first one,
// so that key must stay the same in all three places. An empty brand writes nothing, as the keys
// would belong to no store.
QCoro::Task<> ShellServices::setOnboardingCompleted(QString brandId, bool done) {
  if (brandId.isEmpty()) co_return;
  memoryPreferences()["initial_store_setup_completed_" + brandId] = done;
  memoryPreferences()["onboarding_completed_" + brandId] = done;
  co_return;
}
// Not a full wipe. The session becomes known and signed out, which differs from never known, and
// the cached brand and avatar go. The onboarding flags stay, so a brand that was set up before
// still counts as set up after the next sign-in.
QCoro::Task<> ShellServices::clearAll() {
  inert("StorageService::clearAll");
  QVariantMap& p = memoryPreferences();
  p["startup_session_known"] = true;
  p["startup_signed_in"] = false;
  p.remove("startup_brand_id");
  p.remove("user_avatar_base64");
  co_return;
}
QCoro::Task<QVariant> ShellServices::preference(QString key) {
  // An absent key gives an invalid QVariant, which differs from a stored empty text.
  co_return memoryPreferences().value(key);
}
QCoro::Task<> ShellServices::setPreference(QString key, QVariant value) {
  memoryPreferences()[key] = value;
  co_return;
}
QCoro::Task<> ShellServices::removePreferences(QStringList keys) {
  for (const QString& k : keys) memoryPreferences().remove(k);
  co_return;
}
QCoro::Task<QStringList> ShellServices::preferenceKeys() {
  // The list is a copy in ascending key order, so a caller can walk it while removing preferences.
  co_return memoryPreferences().keys();
}

// The environment variable wins over the built-in address. Trailing slashes are cut because
// callers append paths that begin with one: "host/api//" becomes "host/api", and fetchProfile then
// asks for "host/api/profile".
QString ShellServices::apiBaseUrl() {
  QString base = qEnvironmentVariable("QV_API_BASE");
  if (base.isEmpty()) base = QString::fromUtf8(QV_DEFAULT_API_BASE);
  while (base.endsWith('/')) base.chop(1);
  return base;
}

void ShellServices::errorLoggerInitializeAndFlush() { inert("ErrorLoggerService::initializeAndFlush"); }
void ShellServices::logFrameworkError(const QString& details) {
  inert("ErrorLoggerService::logFrameworkError");
  // Unlike the notice above it, this line is written on each call, cut to 500 characters so that a
  // long report does not flood the log.
  qDebug().noquote() << "[Shell] framework error:" << details.left(500);
}
// The second argument is ignored; the error text alone reaches the log.
void ShellServices::logAppError(const QString& error, const QString&) {
  inert("ErrorLoggerService::logAppError");
  qDebug().noquote() << "[Shell] uncaught error:" << error.left(500);
}
// Unlike the service starters after it, this one passes the call on to the database module.
void ShellServices::initializeDatabasePlatform() { db::initializeDatabasePlatform(); }
void ShellServices::posSoundInitialize() { inert("PosSoundService::initialize"); }
void ShellServices::bleBarcodeInitialize() { inert("BleBarcodeService::initialize"); }
void ShellServices::ocrAnalyticsInitializeAndFlush() { inert("OcrAnalyticsService::initializeAndFlush"); }
QCoro::Task<> ShellServices::appNotificationInitialize() {
  inert("AppNotificationService::initialize");
  co_return;
}
void ShellServices::autoPrintStart(const QString&) { inert("AutoPrintService::start"); }
void ShellServices::autoPrintStop() { inert("AutoPrintService::stop"); }
void ShellServices::printerKeepAliveStart(const QString&) { inert("PrinterKeepAliveService::start"); }
void ShellServices::presenceStart(const QString&) { inert("AppPresenceService::start"); }
void ShellServices::startGlobalAutoSync() { inert("SyncManager::startGlobalAutoSync"); }
void ShellServices::stopGlobalAutoSync() { inert("SyncManager::stopGlobalAutoSync"); }

// Looks up the installed object on each call. A reference kept from before setShellServices still
// points at the earlier object, so ask again instead of storing it.
ShellServices& shellServices() {
  static ShellServices own;
  return g_installed ? *g_installed : own;
}
// Takes no ownership: the object must outlive its use here. Passing null brings back the built-in
// services.
void setShellServices(ShellServices* services) { g_installed = services; }

namespace {
// Parses KEY=VALUE lines into a fresh table and swaps it in at the end, so a missing or blank file
// returns false and leaves the earlier values alone. Trimming each line also drops the carriage
// return of Windows line ends. When a key occurs twice, the later line wins.
bool loadEnvFrom(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  if (data.trimmed().isEmpty()) return false;
  QHash<QString, QString> values;
  for (const QByteArray& raw : data.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const int eq = line.indexOf('=');
    // Passes over lines with no "=" and lines with nothing before it. The first "=" splits the
    // line, so K=a=b gives K the value a=b.
    if (eq <= 0) continue;
    QString v = line.mid(eq + 1).trimmed();
    // Removes one pair of surrounding double quotes; single quotes stay. The size test keeps a
    // lone quote character, which both starts and ends with a quote, from being treated as a pair.
    if (v.size() >= 2 && (v.startsWith('"') && v.endsWith('"'))) v = v.mid(1, v.size() - 2);
    values.insert(line.left(eq).trimmed(), v);
  }
  envState().values = values;
  envState().loaded = true;
  return true;
}
}  // namespace

// Needs a running engine to know the assets folder and returns false without one. env.txt is tried
// when .env cannot be opened or is blank; the two are never merged.
bool loadEnvironmentFile() {
  quorvane::Engine* engine = quorvane::Engine::current();
  if (!engine) return false;
  const QDir assets(engine->assetsPath());
  return loadEnvFrom(assets.filePath(".env")) || loadEnvFrom(assets.filePath("env.txt"));
}
bool environmentLoaded() { return envState().loaded; }
void resetEnvironmentForTests() { envState() = EnvState{}; }

// Works in two steps: initializeCore first, then initializeApp if the first answer held an empty
// list. Failures are logged and not passed on, so finishing does not tell the caller that the app
// exists.
QCoro::Task<> ensureCloudDefaultApp() {
  const quorvane::MethodReply reply = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeCore"));
  if (!reply.ok()) {
    qDebug().noquote() << "[Shell] cloud app platform start failed:" << quorvane::describe(reply);
    co_return;
  }
  // Something in the list means an app is already there, so a repeated call does not ask for a
  // second one.
  if (!read::list(reply.value).isEmpty()) co_return;
  const QVariantMap args{{"name", "[DEFAULT]"},
                         {"options", QVariantMap{{"projectId", "pos-quorvane"},
                                                 {"appId", "1:000000000000:desktop:quorvane"},
                                                 {"apiKey", ""},
                                                 {"messagingSenderId", "000000000000"}}}};
  const quorvane::MethodReply app = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeApp"), args);
  if (!app.ok())
    qDebug().noquote() << "[Shell] cloud app platform start failed:" << quorvane::describe(app);
}

}  // namespace qv

namespace qv {
// Accepts the error by type or by text. The text test catches errors that arrive as another type,
// such as a runtime_error saying "FormatException: bad digit"; it is case-sensitive.
bool isFormatError(const std::exception& e) {
  return dynamic_cast<const FormatError*>(&e) != nullptr ||
         QString::fromUtf8(e.what()).contains(QLatin1String("FormatException"));
}
}  // namespace qv
