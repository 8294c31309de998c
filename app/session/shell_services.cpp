// The program's own shell services: each forwards to the real service.
// Services that are not part of the program yet do nothing and say so once
// in the debug log; they are replaced by calls into the real services as
// those arrive.
#include "session/shell_services.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include "net/api_service.h"
#include "data/database_platform.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "session/preference_store.h"
#include "core/value_reader.h"
#include "session/session_log.h"

namespace qv {

namespace {

// The set lives as long as the process and compares names by content, so repeated calls for one
// missing service give a single debug line.
void inert(const char* name) {
  static QSet<QByteArray> said;
  if (said.contains(name)) return;
  said.insert(name);
  qCDebug(qv::lcSession).noquote() << "[Shell]" << name << "is not available in this build yet; skipped";
}

// Runs the starter a feature registered, else says once that it is missing.
template <class Starter, class... Args>
void runStarter(const Starter& starter, const char* name, Args&&... args) {
  // Calling an empty std::function would throw std::bad_function_call, so a feature that is not
  // installed is caught here.
  if (starter)
    starter(std::forward<Args>(args)...);
  else
    inert(name);
}

ShellServices* g_installed = nullptr;

// loaded is kept apart from values because a file holding only comments counts as loaded and
// yields an empty map.
struct EnvState {
  bool loaded = false;
  QHash<QString, QString> values;
};
EnvState& envState() {
  static EnvState s;
  return s;
}

}  // namespace

QCoro::Task<> ShellServices::sanitizeStorage() { return StorageService::sanitizeStorage(); }
QCoro::Task<> ShellServices::forceResetPreferences() { return StorageService::forceResetPreferences(); }
QCoro::Task<StartupSessionState> ShellServices::getStartupSessionState() {
  return StorageService::getStartupSessionState();
}
// Not a coroutine itself: it hands on the task of StorageService, which takes its arguments by
// value and so keeps its own copy of brandId after this call returns.
QCoro::Task<> ShellServices::cacheStartupSession(QString brandId, bool signedIn) {
  return StorageService::cacheStartupSession(brandId, signedIn);
}
// Folds "no token" and "empty token" into an empty string, so callers have one case to test. A
// failed secure read still throws through the await.
QCoro::Task<QString> ShellServices::getToken() {
  auto job = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(job);
  co_return token.value_or(QString());
}
QCoro::Task<QString> ShellServices::getStoredAccessToken() {
  auto job = StorageService::getStoredAccessToken();
  const std::optional<QString> token = co_await std::move(job);
  co_return token.value_or(QString());
}
QCoro::Task<QString> ShellServices::getBrandId() { return StorageService::getBrandId(); }
// StorageService::getUserId turns its own failures into no value, so a failed secure read shows up
// here as an empty string.
QCoro::Task<QString> ShellServices::getUserId() {
  auto job = StorageService::getUserId();
  const std::optional<QString> id = co_await std::move(job);
  co_return id.value_or(QString());
}
QCoro::Task<bool> ShellServices::isOnboardingCompleted(QString brandId) {
  return StorageService::isOnboardingCompleted(brandId);
}
QCoro::Task<> ShellServices::setOnboardingCompleted(QString brandId, bool done) {
  return StorageService::setOnboardingCompleted(brandId, done);
}
QCoro::Task<> ShellServices::clearAll() { return StorageService::clearAll(); }

QCoro::Task<QVariant> ShellServices::preference(QString key) { co_return PreferenceStore::instance().value(key); }
QCoro::Task<> ShellServices::setPreference(QString key, QVariant value) {
  // The task carries no result, so a refused write is reported as an exception, which the caller
  // meets on awaiting.
  if (!PreferenceStore::instance().setValue(key, value)) throw std::runtime_error("preference store write failed");
  co_return;
}
QCoro::Task<> ShellServices::removePreferences(QStringList keys) {
  if (!PreferenceStore::instance().removeMany(keys)) throw std::runtime_error("preference store write failed");
  co_return;
}
QCoro::Task<QStringList> ShellServices::preferenceKeys() { co_return PreferenceStore::instance().keys(); }

QString ShellServices::apiBaseUrl() { return ApiService::baseUrl(); }

void ShellServices::errorLoggerInitializeAndFlush() {
  // The starter is looked up at each call, so a feature installed after an earlier, skipped call
  // is used from then on.
  runStarter(featureStarters().errorLoggerInitializeAndFlush, "ErrorLoggerService::initializeAndFlush");
}
void ShellServices::logFrameworkError(const QString& details) {
  runStarter(featureStarters().logFrameworkError, "ErrorLoggerService::logFrameworkError", details);
}
void ShellServices::logAppError(const QString& error, const QString& stack) {
  runStarter(featureStarters().logAppError, "ErrorLoggerService::logAppError", error, stack);
}
void ShellServices::initializeDatabasePlatform() { db::initializeDatabasePlatform(); }
void ShellServices::posSoundInitialize() {
  runStarter(featureStarters().posSoundInitialize, "PosSoundService::initialize");
}
void ShellServices::bleBarcodeInitialize() {
  runStarter(featureStarters().bleBarcodeInitialize, "BleBarcodeService::initialize");
}
void ShellServices::ocrAnalyticsInitializeAndFlush() {
  runStarter(featureStarters().ocrAnalyticsInitializeAndFlush, "OcrAnalyticsService::initializeAndFlush");
}
// The starter runs before the task is handed back. If it throws, the exception travels in the task
// and surfaces when that is awaited.
QCoro::Task<> ShellServices::appNotificationInitialize() {
  runStarter(featureStarters().appNotificationInitialize, "AppNotificationService::initialize");
  co_return;
}
void ShellServices::autoPrintStart(const QString& brandId) {
  runStarter(featureStarters().autoPrintStart, "AutoPrintService::start", brandId);
}
void ShellServices::autoPrintStop() { runStarter(featureStarters().autoPrintStop, "AutoPrintService::stop"); }
void ShellServices::printerKeepAliveStart(const QString& brandId) {
  runStarter(featureStarters().printerKeepAliveStart, "PrinterKeepAliveService::start", brandId);
}
void ShellServices::presenceStart(const QString& brandId) {
  runStarter(featureStarters().presenceStart, "AppPresenceService::start", brandId);
}
void ShellServices::startGlobalAutoSync() {
  runStarter(featureStarters().startGlobalAutoSync, "SyncManager::startGlobalAutoSync");
}
void ShellServices::stopGlobalAutoSync() {
  // Unlike the other starters, a missing one is passed over without a debug line.
  if (const auto& f = featureStarters().stopGlobalAutoSync) f();
}

// A function-local static is built on first use, so features may register during static
// initialisation in whatever order their files load.
FeatureStarters& featureStarters() {
  static FeatureStarters starters;
  return starters;
}

// The installed object is looked up at each call. A reference kept from before setShellServices
// still points to the earlier object.
ShellServices& shellServices() {
  static ShellServices own;
  return g_installed ? *g_installed : own;
}
// The caller must keep the object alive until another one, or nullptr, is installed.
void setShellServices(ShellServices* services) { g_installed = services; }

namespace {
bool loadEnvFrom(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  // A blank file counts as not loaded, which lets the caller try the next name.
  if (data.trimmed().isEmpty()) return false;
  QHash<QString, QString> values;
  for (const QByteArray& raw : data.split('\n')) {
    // Trimming also removes the carriage return that a CRLF file leaves after the split on '\n'.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const int eq = line.indexOf('=');
    // Skips lines without '=' and lines with nothing before it, such as "=x".
    if (eq <= 0) continue;
    // Only the first '=' separates, so A=b=c gives A the value b=c.
    QString v = line.mid(eq + 1).trimmed();
    // The length test keeps a lone quote from serving as both ends. A quoted "a b" has five
    // characters and becomes the middle three; single quotes stay in the value.
    if (v.size() >= 2 && (v.startsWith('"') && v.endsWith('"'))) v = v.mid(1, v.size() - 2);
    // When a key appears twice, the later line wins.
    values.insert(line.left(eq).trimmed(), v);
  }
  // Replaces the whole map, so values from an earlier load do not linger.
  envState().values = values;
  envState().loaded = true;
  return true;
}
}  // namespace

bool loadEnvironmentFile() {
  quorvane::Engine* engine = quorvane::Engine::current();
  // The assets path comes from the engine, so nothing can be loaded before one exists.
  if (!engine) return false;
  const QDir assets(engine->assetsPath());
  return loadEnvFrom(assets.filePath(".env")) || loadEnvFrom(assets.filePath("env.txt"));
}
bool environmentLoaded() { return envState().loaded; }
void resetEnvironmentForTests() { envState() = EnvState{}; }

QCoro::Task<> ensureCloudDefaultApp() {
  const quorvane::MethodReply reply = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeCore"));
  if (!reply.ok()) {
    qCWarning(qv::lcSession).noquote() << "[Shell] cloud app platform start failed:" << quorvane::describe(reply);
    co_return;
  }
  // A reply that already lists something means there is nothing left to create, and the second
  // call is skipped.
  if (!read::list(reply.value).isEmpty()) co_return;
  const QVariantMap args{{"name", "[DEFAULT]"},
                         {"options", QVariantMap{{"projectId", "pos-quorvane"},
                                                 {"appId", "1:000000000000:desktop:quorvane"},
                                                 {"apiKey", ""},
                                                 {"messagingSenderId", "000000000000"}}}};
  const quorvane::MethodReply app = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/cloud_core"), QString::fromUtf8("initializeApp"), args);
  if (!app.ok())
    qCWarning(qv::lcSession).noquote() << "[Shell] cloud app platform start failed:" << quorvane::describe(app);
}

}  // namespace qv

namespace qv {
bool isFormatError(const std::exception& e) {
  // The text test also accepts errors of other types whose message contains "FormatException",
  // compared case-sensitively.
  return dynamic_cast<const FormatError*>(&e) != nullptr ||
         QString::fromUtf8(e.what()).contains(QLatin1String("FormatException"));
}
}  // namespace qv
