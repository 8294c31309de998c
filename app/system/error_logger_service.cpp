/*
 * Collects errors from the app, API calls, Qt's message log and std::terminate, hides the values
 * of secret-looking keys, and keeps the records as JSON texts in PreferenceStore until they are
 * posted to /log-error. A report passes the throttle, gets store, user and version added, and is
 * queued before any upload, so a failed upload leaves it for a later flush. Coroutines take turns
 * on the queue through a chain of gates, and only one flush runs at a time. Fatal paths cannot
 * wait and write to the queue directly. Breadcrumbs leave a flag in the store during a risky
 * operation; if initializeAndFlush finds it still set at the next start, it reports a crash.
 */
#include "system/error_logger_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <qcoro/qcorosignal.h>

#include "net/api_service.h"
#include "build_config.h"
#include "core/start_detached.h"
#include "session/preference_store.h"
#include "session/shell_services.h"
#include "session/storage_service.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "session/session_log.h"

namespace qv {

// One link in the chain of waiters for the queue. The signal fires once, so done tells a later
// caller that there is nothing left to wait for.
struct ErrorLoggerService::Gate {
  bool done = false;
  detail::Waker waker;
};

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

QString demangle(const char* name) {
  int status = 0;
  // The returned buffer is malloc'ed and must be freed here. On failure it is null, which free
  // accepts, and the raw name is used: "St13runtime_error" becomes "std::runtime_error", an
  // unknown form stays as it is.
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString result = QString::fromUtf8(status == 0 && out ? out : name);
  std::free(out);
  return result;
}

QString localTimestamp() {
  return QDateTime::fromMSecsSinceEpoch(nowMs()).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString jsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

std::optional<QJsonObject> parseObject(const QString& text) {
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
  // Valid JSON that is not an object, such as an array, is refused as well.
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Splits a key into lower-case words at separators and camel-case humps.
QStringList keyWords(const QString& key) {
  QStringList words;
  QString cur;
  for (int i = 0; i < key.size(); ++i) {
    const QChar c = key[i];
    if (!c.isLetterOrNumber()) {
      if (!cur.isEmpty()) words << cur.toLower();
      cur.clear();
      continue;
    }
    // A new word starts only where a capital follows a lower-case letter: "accessToken" gives
    // access and token, while "APIKey" stays one word, apikey, which the secret list holds too.
    if (c.isUpper() && !cur.isEmpty() && cur.back().isLower()) {
      words << cur.toLower();
      cur.clear();
    }
    cur += c;
  }
  if (!cur.isEmpty()) words << cur.toLower();
  return words;
}

// Set while messageHandler does its own work, so a critical message raised by that work is printed
// but not logged again.
bool g_inHook = false;

HttpHeaders jsonOnlyHeaders() { return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}}; }

}  // namespace

// Compares whole words first, so "user_pin" is secret but "shipping" is not, although it contains
// "pin". The endings below catch names without separators.
bool ErrorLoggerService::isSecretKey(const QString& key) {
  static const QSet<QString> secretWords{
      QStringLiteral("password"), QStringLiteral("passwd"),        QStringLiteral("passcode"), QStringLiteral("pwd"),
      QStringLiteral("token"),    QStringLiteral("tokens"),        QStringLiteral("secret"),   QStringLiteral("pin"),
      QStringLiteral("otp"),      QStringLiteral("authorization"), QStringLiteral("apikey")};
  const QStringList words = keyWords(key);
  for (int i = 0; i < words.size(); ++i) {
    if (secretWords.contains(words[i])) return true;
    // Catches "api_key" and "apiKey", which split into two words that are harmless on their own.
    if (words[i] == QLatin1String("api") && i + 1 < words.size() && words[i + 1] == QLatin1String("key")) return true;
  }
  // Run-together names such as "accesstoken" or "userpassword"; lists of
  // tokens (a table's ordering tokens) are as secret as one.
  const QString flat = key.toLower();
  for (const char* tail : {"token", "tokens", "password", "secret"})
    if (flat.endsWith(QLatin1String(tail))) return true;
  return false;
}

QString ErrorLoggerService::redactText(const QString& text) {
  if (text.isEmpty()) return text;
  // A text that is JSON as a whole is redacted by structure.
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['))) {
    // Text that only looks like JSON, for example a cut-off body, fails to parse and falls through
    // to the patterns below.
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &pe);
    if (pe.error == QJsonParseError::NoError) {
      const QVariant red = redact(doc.toVariant());
      // redact() gives a list for an array and a map for an object, and the document has to be
      // rebuilt from the matching kind.
      const QJsonDocument out = red.typeId() == QMetaType::QVariantList
                                    ? QJsonDocument(QJsonArray::fromVariantList(red.toList()))
                                    : QJsonDocument(QJsonObject::fromVariantMap(red.toMap()));
      return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    }
  }
  QString out = text;
  // The scheme word is kept as written and only the credential goes: "bearer abc.def" becomes
  // "bearer [REDACTED]". The marker starts with a bracket, which the pattern does not accept, so a
  // second run changes nothing.
  static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[A-Za-z0-9\\-._~+/=]+"),
                                         QRegularExpression::CaseInsensitiveOption);
  out.replace(bearer, QStringLiteral("\\1") + kRedacted);

  // "key": value pairs inside a longer text.
  static const QRegularExpression pair(
      QStringLiteral("(\"([^\"\\\\]{1,64})\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"));
  // The loop copies the text between secret values and puts the marker in their place; out stays
  // unchanged meanwhile, so the match offsets remain valid. For example, sent "pin": 1234, ok
  // becomes sent "pin": "[REDACTED]", ok. The quotes are added for numbers too, which keeps the
  // pair readable as JSON.
  QString rebuilt;
  qsizetype last = 0;
  for (auto it = pair.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    if (!isSecretKey(m.captured(2))) continue;
    rebuilt += out.mid(last, m.capturedStart(3) - last) + QLatin1Char('"') + kRedacted + QLatin1Char('"');
    last = m.capturedEnd(3);
  }
  // last is still 0 when no secret key matched, and then the text is left as it was.
  if (last > 0) out = rebuilt + out.mid(last);

  // key=value in query strings and form bodies.
  static const QRegularExpression query(QStringLiteral("([?&;]([A-Za-z0-9_.\\-]{1,64})=)([^&#\\s\"]*)"));
  rebuilt.clear();
  last = 0;
  for (auto it = query.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    if (!isSecretKey(m.captured(2))) continue;
    // Same copying as above but without quotes: "/login?user=a&pin=1234" becomes
    // "/login?user=a&pin=[REDACTED]". An empty value gets the marker too.
    rebuilt += out.mid(last, m.capturedStart(3) - last) + kRedacted;
    last = m.capturedEnd(3);
  }
  if (last > 0) out = rebuilt + out.mid(last);
  return out;
}

// Walks nested maps and lists and returns a changed copy. Strings go through redactText, so JSON
// held inside a string is covered as well. Redacting twice is harmless, which matters because
// breadcrumb extras and response bodies pass here again when their record is saved.
QVariant ErrorLoggerService::redact(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QVariantMap: {
      QVariantMap m = value.toMap();
      // A secret key hides its whole value, even a nested map or list. An empty value is kept, so
      // the log still shows that nothing was given.
      for (auto it = m.begin(); it != m.end(); ++it)
        it.value() = isSecretKey(it.key()) && !read::isEmpty(it.value()) ? QVariant(kRedacted) : redact(it.value());
      return m;
    }
    // Copied into a map so that the key rule above applies to hashes too.
    case QMetaType::QVariantHash: {
      QVariantMap m;
      const QVariantHash h = value.toHash();
      for (auto it = h.begin(); it != h.end(); ++it) m.insert(it.key(), it.value());
      return redact(m);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      // A string list comes back as a QVariantList, the type redactText checks for when it
      // rebuilds an array.
      QVariantList l = value.toList();
      for (QVariant& v : l) v = redact(v);
      return l;
    }
    case QMetaType::QJsonObject: return redact(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray: return redact(value.toJsonArray().toVariantList());
    case QMetaType::QJsonValue: return redact(value.toJsonValue().toVariant());
    case QMetaType::QString: return redactText(value.toString());
    default: return value;
  }
}

QJsonObject ErrorLoggerService::redactRecord(const QJsonObject& record) {
  return QJsonObject::fromVariantMap(redact(record.toVariantMap()).toMap());
}

ErrorLoggerService& ErrorLoggerService::instance() {
  static ErrorLoggerService* service = new ErrorLoggerService();
  return *service;
}

// Clears the state in memory only; the queue and the breadcrumb in PreferenceStore stay.
void ErrorLoggerService::resetForTests() {
  isFlushing_ = false;
  flushAgain_ = false;
  sendsInFlight_ = 0;
  pendingLogWriteLock_.reset();
  breadcrumbs_.clear();
  throttleTimes_.clear();
}

// Returns true if the same key was let through less than kThrottleSeconds ago. Entries older than
// kThrottleForgetSeconds are removed on the way, so keys that no longer occur do not pile up.
bool ErrorLoggerService::shouldThrottle(const QString& key) {
  const qint64 now = nowMs();
  for (auto it = throttleTimes_.begin(); it != throttleTimes_.end();) {
    if ((now - it.value()) / 1000 > kThrottleForgetSeconds)
      it = throttleTimes_.erase(it);
    else
      ++it;
  }
  const auto found = throttleTimes_.constFind(key);
  if (found != throttleTimes_.constEnd() && (now - found.value()) / 1000 < kThrottleSeconds) return true;
  // The time is stored only when a report passes. An error that repeats without pause is therefore
  // logged once per period instead of being silenced for as long as it lasts.
  throttleTimes_.insert(key, now);
  return false;
}

// The record is moved into the coroutine's own frame, so it outlives this call. sendErrorPayload
// catches its exceptions itself, since nobody is left to receive them.
void ErrorLoggerService::sendInBackground(QJsonObject record) {
  // Started and left running: the caller does not wait for the upload.
  sendErrorPayload(std::move(record));
}

void ErrorLoggerService::logAppError(const QString& errorName, const QString& errorMessage, const QString& stackTrace,
                                     const Context& context) {
  // Screen, action and message make the key, not the error name: "Stock", "save" and "disk full"
  // give "APP_Stock_save_disk full".
  const QString key = QStringLiteral("APP_") + context.screenName.value_or(QString()) + QLatin1Char('_') +
                      context.action.value_or(QString()) + QLatin1Char('_') + errorMessage;
  if (shouldThrottle(key)) return;

  // The engine is inferred from the message text. SQLite is tested first, so a message that
  // mentions both engines is marked SQLITE_LOCAL.
  const QString lower = errorMessage.toLower();
  QJsonObject deviceInfo;
  if (lower.contains(QLatin1String("sqlite")) || lower.contains(QLatin1String("no such table")) ||
      lower.contains(QLatin1String("no such column")))
    deviceInfo.insert(QStringLiteral("database_engine"), QStringLiteral("SQLITE_LOCAL"));
  else if (lower.contains(QLatin1String("postgrest")) || lower.contains(QLatin1String("relation ")) ||
           lower.contains(QLatin1String("supabase")))
    deviceInfo.insert(QStringLiteral("database_engine"), QStringLiteral("SUPABASE_CLOUD"));
  if (context.action) deviceInfo.insert(QStringLiteral("action"), *context.action);
  const QJsonObject extra = QJsonObject::fromVariantMap(context.extra);
  // Inserted last, so an extra named "action" or "database_engine" replaces the value set above.
  for (auto it = extra.begin(); it != extra.end(); ++it) deviceInfo.insert(it.key(), it.value());

  // The crash-report facility has no native side on this platform.

  QJsonObject record{
      {QStringLiteral("error_source"), QStringLiteral("APP")},
      {QStringLiteral("error_name"), errorName},
      {QStringLiteral("error_message"), errorMessage},
      {QStringLiteral("stack_trace"), stackTrace},
      {QStringLiteral("screen_name"), context.screenName ? QJsonValue(*context.screenName) : QJsonValue()},
      {QStringLiteral("device_info"), deviceInfo},
  };
  sendInBackground(record);
}

void ErrorLoggerService::logAppError(const std::exception& error, const QString& stackTrace, const Context& context) {
  // typeid on the reference gives the thrown object's dynamic type, so a subclass keeps its own
  // name.
  logAppError(demangle(typeid(error).name()), QString::fromUtf8(error.what()), stackTrace, context);
}

void ErrorLoggerService::logApiError(const QString& url, int statusCode, const QString& responseBody,
                                     const QString& method, const std::optional<QVariantMap>& requestPayload) {
  // Success and redirect codes are ignored; anything else, including 0, is logged.
  if (statusCode >= 200 && statusCode <= 399) return;
  if (shouldThrottle(QStringLiteral("API_") + url + QLatin1Char('_') + QString::number(statusCode))) return;
  // The body is redacted before it is put into the message, because only a text that is JSON as a
  // whole is redacted by structure. URL and body are filled in by one arg() call: with two, a
  // "%3A" inside the URL would be taken for the %3 placeholder and receive the body.
  QJsonObject record{
      {QStringLiteral("error_source"), QStringLiteral("API")},
      {QStringLiteral("error_name"), QStringLiteral("HttpException_") + QString::number(statusCode)},
      {QStringLiteral("error_message"),
       QStringLiteral("API Call Failed [%1]: %2\nResponse: %3").arg(statusCode).arg(url, redactText(responseBody))},
      {QStringLiteral("endpoint"), url},
      {QStringLiteral("status_code"), statusCode},
      {QStringLiteral("request_payload"),
       requestPayload ? QJsonValue(QJsonObject::fromVariantMap(*requestPayload)) : QJsonValue()},
      {QStringLiteral("device_info"), QJsonObject{{QStringLiteral("method"), method}}},
  };
  sendInBackground(record);
}

void ErrorLoggerService::logFrameworkError(const QString& exceptionType, const QString& exceptionText,
                                           const std::optional<QString>& stackTrace, const QString& library,
                                           const QString& context) {
  // The exception type is not part of the key, so the same text from the same library counts as
  // one error whatever its type.
  if (shouldThrottle(QStringLiteral("FRAMEWORK_") + library + QLatin1Char('_') + exceptionText)) return;
  QJsonObject record{
      {QStringLiteral("error_source"), QStringLiteral("APP")},
      {QStringLiteral("error_name"), exceptionType},
      {QStringLiteral("error_message"), exceptionText},
      {QStringLiteral("stack_trace"), stackTrace.value_or(QString())},
      {QStringLiteral("screen_name"), library},
      {QStringLiteral("device_info"),
       QJsonObject{{QStringLiteral("library"), library}, {QStringLiteral("context"), context}}},
  };
  sendInBackground(record);
}

// Takes the record by value because it runs on after its caller has returned. The counter goes up
// before the first wait and comes down after success and failure alike.
QCoro::Task<> ErrorLoggerService::sendErrorPayload(QJsonObject record) {
  ++sendsInFlight_;
  try {
    const QString brand = co_await StorageService::getBrandId();
    const std::optional<QString> user = co_await StorageService::getUserId();
    // An unknown store is sent as JSON null, not as an empty string.
    record.insert(QStringLiteral("brand_id"), brand.isEmpty() ? QJsonValue() : QJsonValue(brand));
    record.insert(QStringLiteral("user_id"), user ? QJsonValue(*user) : QJsonValue());
    record.insert(QStringLiteral("app_version"), QStringLiteral(QV_APP_VERSION));
    record.insert(QStringLiteral("platform"), platformName());
    // Saving comes first because flushPendingLogs uploads only what it finds in the queue.
    co_await saveOfflinePayload(record);
    co_await flushPendingLogs();
  } catch (const std::exception& e) {
    qCWarning(qv::lcSession).noquote() << QStringLiteral("[ErrorLoggerService] Send failed silently: ") +
                                              QString::fromUtf8(e.what());
  } catch (...) {
    qCWarning(qv::lcSession).noquote() << "[ErrorLoggerService] Send failed silently: unknown error";
  }
  --sendsInFlight_;
}

// Runs the action when the callers before it have finished, in order of arrival. Each caller puts
// its own gate at the end of the chain and waits for the one it replaced: with A running, B waits
// for A and C waits for B. The action is a plain function and cannot suspend halfway.
QCoro::Task<> ErrorLoggerService::withPendingLogWriteLock(std::function<void()> action) {
  std::shared_ptr<Gate> previous = pendingLogWriteLock_;
  auto mine = std::make_shared<Gate>();
  // Has to happen before the wait below, or two callers could wait for the same gate and then run
  // without regard to each other.
  pendingLogWriteLock_ = mine;
  // The local shared pointer keeps the earlier gate alive during the wait.
  if (previous && !previous->done) co_await qCoro(&previous->waker, &detail::Waker::fired);
  std::exception_ptr failure;
  try {
    action();
  } catch (...) {
    // Held back until the gate is open; thrown from here, it would leave the next caller waiting
    // for good.
    failure = std::current_exception();
  }
  // Set before the signal, so code that runs during the emit already sees this gate as finished.
  mine->done = true;
  emit mine->waker.fired();
  if (failure) std::rethrow_exception(failure);
}

// Reads, changes and writes the queue in one go without taking the lock. The fatal handlers call
// it directly, and only on the application's thread.
void ErrorLoggerService::saveOfflinePayloadNow(const QJsonObject& record) {
  auto& prefs = PreferenceStore::instance();
  QStringList queue = prefs.getStringList(kPendingLogsKey).value_or(QStringList());
  const QString text = jsonText(redactRecord(record));
  // The same text is queued only once, which lets a flush identify entries by their text. Beyond
  // kMaxQueued the oldest entries are dropped first.
  if (!queue.contains(text)) queue.append(text);
  while (queue.size() > kMaxQueued) queue.removeFirst();
  prefs.setStringList(kPendingLogsKey, queue);
}

QCoro::Task<> ErrorLoggerService::saveOfflinePayload(QJsonObject record) {
  try {
    // Capturing the record by reference is sound because it lives in this coroutine's frame, which
    // waits until the action has run.
    co_await withPendingLogWriteLock([this, &record] {
      saveOfflinePayloadNow(record);
      // A running flush may already have taken its copy of the queue; the flag makes it do another
      // pass, so this record does not have to wait for a later flush.
      if (isFlushing_) flushAgain_ = true;
    });
  } catch (...) {
    // The logger never fails its caller; this record is lost.
  }
}

// Copies the queue under the lock, uploads without it, then removes what was delivered under the
// lock again, so slow requests do not hold up new records. Sets leave when the queue was empty.
QCoro::Task<> ErrorLoggerService::flushPass(bool* leave) {
  // Cleared before the queue is read: a record saved after this point sets it again and gets its
  // own pass.
  flushAgain_ = false;
  QStringList queue;
  co_await withPendingLogWriteLock(
      [&queue] { queue = PreferenceStore::instance().getStringList(kPendingLogsKey).value_or(QStringList()); });
  if (queue.isEmpty()) {
    *leave = true;
    co_return;
  }
  const QString address = ApiService::baseUrl() + QStringLiteral("/log-error");
  QSet<QString> done;
  for (const QString& text : queue) {
    const auto record = parseObject(text);
    if (!record) {
      // A broken entry would otherwise block every later one for good.
      qCWarning(qv::lcSession).noquote() << "[ErrorLoggerService] Dropped a queued log entry that does not parse";
      done.insert(text);
      continue;
    }
    bool stop = false;
    try {
      const QByteArray body = QJsonDocument(*record).toJson(QJsonDocument::Compact);
      auto post = ApiService::send(QByteArrayLiteral("POST"), address, jsonOnlyHeaders(), body, kSendTimeoutMs);
      const ApiResponse r = co_await std::move(post);
      // Any other status keeps the entry queued, and the pass goes on to the next one.
      if (r.statusCode >= 200 && r.statusCode <= 299) done.insert(text);
    } catch (...) {
      // An exception from the request ends the pass. Without a connection, each remaining entry
      // could otherwise use up its own timeout.
      stop = true;
    }
    if (stop) break;
  }
  if (!done.isEmpty()) {
    co_await withPendingLogWriteLock([&done] {
      auto& prefs = PreferenceStore::instance();
      // Read afresh because records may have arrived during the uploads. With a copy of a and b, c
      // added meanwhile and a delivered, b and c are kept; writing back from the copy would lose
      // c.
      QStringList current = prefs.getStringList(kPendingLogsKey).value_or(QStringList());
      QStringList kept;
      for (const QString& t : current)
        if (!done.contains(t)) kept << t;
      // The throw reaches flushPendingLogs and ends its loop, even with flushAgain_ set, so
      // entries that could not be removed are not posted again at once.
      if (kept != current && !prefs.setStringList(kPendingLogsKey, kept))
        throw std::runtime_error("preference store write failed");
    });
  }
}

QCoro::Task<> ErrorLoggerService::flushPendingLogs() {
  if (isFlushing_) {
    // The caller returns without waiting; the flush already running makes the extra pass.
    flushAgain_ = true;
    co_return;
  }
  isFlushing_ = true;
  try {
    do {
      bool leave = false;
      co_await flushPass(&leave);
      if (leave) break;
    } while (flushAgain_);
  } catch (...) {
    // What was not sent stays queued for the next flush.
  }
  isFlushing_ = false;
}

// Contains no wait, so the crumb and the flag have been handed to the store when the call returns,
// before the operation itself begins.
QCoro::Task<> ErrorLoggerService::startOperationBreadcrumb(QString operation, QString screenName,
                                                           std::optional<QVariantMap> extra) {
  try {
    QVariantMap crumb{{QStringLiteral("operation"), operation},
                      {QStringLiteral("screen_name"), screenName},
                      {QStringLiteral("timestamp"), localTimestamp()}};
    // Redacted here because the crumb goes straight to the store and does not pass
    // saveOfflinePayloadNow.
    if (extra) crumb.insert(QStringLiteral("extra"), redact(*extra));
    breadcrumbs_.append(crumb);
    PreferenceStore::instance().apply(
        {{kLastBreadcrumbKey, jsonText(QJsonObject::fromVariantMap(crumb))}, {kInRiskyOpKey, true}});
  } catch (...) {
    // Breadcrumbs help a crash report; they never fail the operation.
  }
  co_return;
}

// Must be called once for each start, innermost operation first, as it removes the newest crumb
// without checking its name. If "print" runs inside "import", ending "print" stores "import" again
// and keeps the flag; ending "import" clears it.
QCoro::Task<> ErrorLoggerService::endOperationBreadcrumb() {
  try {
    if (!breadcrumbs_.isEmpty()) breadcrumbs_.removeLast();
    auto& prefs = PreferenceStore::instance();
    if (!breadcrumbs_.isEmpty())
      prefs.setString(kLastBreadcrumbKey, jsonText(QJsonObject::fromVariantMap(breadcrumbs_.last().toMap())));
    else
      prefs.setBool(kInRiskyOpKey, false);
  } catch (...) {
    // Breadcrumbs help a crash report; they never fail the operation.
  }
  co_return;
}

// Belongs at start-up, before the first breadcrumb of this run: a flag found set is taken as left
// by the previous run.
QCoro::Task<> ErrorLoggerService::initializeAndFlush() {
  try {
    auto& prefs = PreferenceStore::instance();
    const bool wasRisky = prefs.getBool(kInRiskyOpKey).value_or(false);
    const QString stored = prefs.getString(kLastBreadcrumbKey).value_or(QString());
    const std::optional<QJsonObject> crumb = stored.isEmpty() ? std::nullopt : parseObject(stored);
    if (wasRisky) {
      const QString operation =
          crumb ? read::text(read::fromJson(crumb->value(QStringLiteral("operation")))) : QString();
      // The flag alone is enough for a report; a missing or unreadable crumb only makes it less
      // detailed.
      const QString op = operation.isEmpty() ? QStringLiteral("unknown_operation") : operation;
      const QString screen =
          crumb ? read::text(read::fromJson(crumb->value(QStringLiteral("screen_name")))) : QString();
      QJsonObject deviceInfo{
          {QStringLiteral("crash_detection"), QStringLiteral("dead_mans_switch")},
          {QStringLiteral("was_in_risky_operation"), true},
          {QStringLiteral("last_operation"), op},
          {QStringLiteral("last_breadcrumb_time"),
           crumb ? read::text(read::fromJson(crumb->value(QStringLiteral("timestamp")))) : QString()},
      };
      if (crumb && crumb->value(QStringLiteral("extra")).isObject()) {
        const QJsonObject extra = crumb->value(QStringLiteral("extra")).toObject();
        // Extras go in last and replace a fixed field of the same name.
        for (auto it = extra.begin(); it != extra.end(); ++it) deviceInfo.insert(it.key(), it.value());
      }
      QString brand;
      std::optional<QString> user;
      // Has its own try so that a failed lookup does not cost the whole crash record.
      try {
        brand = co_await StorageService::getBrandId();
        user = co_await StorageService::getUserId();
      } catch (...) {
        // The record goes without the store and the user.
      }
      QJsonObject record{
          {QStringLiteral("error_source"), QStringLiteral("APP")},
          {QStringLiteral("error_name"), QStringLiteral("NativeCrashDuringOperation")},
          {QStringLiteral("error_message"), QStringLiteral("แอปถูกตัดการทำงานกะทันหันระหว่างทำรายการ: ") + op +
                                                QStringLiteral(" (อาจเกิดจาก Native Plugin Crash หรือ RAM/GPU เต็ม)")},
          {QStringLiteral("stack_trace"), QStringLiteral("Last recorded breadcrumb before termination:\n") +
                                              (stored.isEmpty() ? QStringLiteral("none") : stored)},
          {QStringLiteral("screen_name"), screen.isEmpty() ? QStringLiteral("AppSession") : screen},
          {QStringLiteral("device_info"), deviceInfo},
          {QStringLiteral("brand_id"), brand.isEmpty() ? QJsonValue() : QJsonValue(brand)},
          {QStringLiteral("user_id"), user ? QJsonValue(*user) : QJsonValue()},
          {QStringLiteral("app_version"), QStringLiteral(QV_APP_VERSION)},
          {QStringLiteral("platform"), platformName()},
      };
      // Only queued here, since the fields sendErrorPayload would add are already filled in. The
      // flush at the end uploads it.
      co_await saveOfflinePayload(record);
    }
    // Cleared after the record is saved, so a kill in between leads to another report at the next
    // start. Left set, it would report the same crash at each start.
    prefs.setBool(kInRiskyOpKey, false);
  } catch (...) {
    // The last run's crash record is lost; logging goes on.
  }
  // Stands outside the try, so it also runs when the crash check failed. It picks up records that
  // the fatal handlers left in the last run.
  co_await flushPendingLogs();
}

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

QJsonObject fatalRecord(const QString& name, const QString& message, const QString& library, const QString& context) {
  // No await is possible on a dying process: the store comes from the
  // start-up cache, the user is left out.
  const QString brand = read::trimmed(PreferenceStore::instance().value(QStringLiteral("startup_brand_id")));
  // Holds the store, version and platform fields itself because it goes to the queue without
  // passing sendErrorPayload.
  return QJsonObject{
      {QStringLiteral("error_source"), QStringLiteral("APP")},
      {QStringLiteral("error_name"), name},
      {QStringLiteral("error_message"), message},
      {QStringLiteral("stack_trace"), QString()},
      {QStringLiteral("screen_name"), library},
      {QStringLiteral("device_info"),
       QJsonObject{{QStringLiteral("library"), library}, {QStringLiteral("context"), context}}},
      {QStringLiteral("brand_id"), brand.isEmpty() ? QJsonValue() : QJsonValue(brand)},
      {QStringLiteral("user_id"), QJsonValue()},
      {QStringLiteral("app_version"), QStringLiteral(QV_APP_VERSION)},
      {QStringLiteral("platform"), ErrorLoggerService::platformName()},
  };
}

// Passes each message on first, so normal log output continues, then reports critical and fatal
// ones. Qt may call it on whichever thread logged.
void messageHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (g_previousHandler)
    g_previousHandler(type, ctx, msg);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
  if ((type != QtCriticalMsg && type != QtFatalMsg) || g_inHook) return;
  g_inHook = true;
  const QString library = ctx.category && *ctx.category ? QString::fromUtf8(ctx.category) : QStringLiteral("qt");
  // Qt leaves file and function null in release builds unless QT_MESSAGELOGCONTEXT is defined; the
  // place is then empty.
  const QString where = ctx.file ? QStringLiteral("%1:%2 %3")
                                       .arg(QString::fromUtf8(ctx.file))
                                       .arg(ctx.line)
                                       .arg(QString::fromUtf8(ctx.function ? ctx.function : ""))
                                 : QString();
  const QString name = type == QtFatalMsg ? QStringLiteral("QtFatalMsg") : QStringLiteral("QtCriticalMsg");
  auto* app = QCoreApplication::instance();
  if (type == QtFatalMsg) {
    // Qt aborts once the handler returns, so the record is written at once and uploaded by a later
    // start. From another thread, a fatal message is only printed.
    if (app && QThread::currentThread() == app->thread())
      ErrorLoggerService::instance().saveOfflinePayloadNow(fatalRecord(name, msg, library, where));
  } else if (app && QThread::currentThread() == app->thread()) {
    ErrorLoggerService::instance().logFrameworkError(name, msg, std::nullopt, library, where);
  } else if (app) {
    // The throttle and the queue state have no mutex, so the report is moved to the application's
    // thread. The lambda copies its strings because the message context does not outlive this
    // call.
    QMetaObject::invokeMethod(
        app,
        [name, msg, library, where] {
          ErrorLoggerService::instance().logFrameworkError(name, msg, std::nullopt, library, where);
        },
        Qt::QueuedConnection);
  }
  g_inHook = false;
}

[[noreturn]] void terminateHandler() {
  static bool entered = false;
  // A second terminate raised by the work below skips it and goes straight to the end.
  if (!entered) {
    entered = true;
    QString name = QStringLiteral("std::terminate");
    QString message = QStringLiteral("terminate called without an active exception");
    if (std::exception_ptr current = std::current_exception()) {
      try {
        // Rethrowing is the way to learn the type and text of an exception held only by pointer.
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        name = demangle(typeid(e).name());
        message = exceptionText(e);
      } catch (...) {
        message = QStringLiteral("uncaught exception of unknown type");
      }
    }
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
      try {
        ErrorLoggerService::instance().saveOfflinePayloadNow(fatalRecord(name, message, QStringLiteral("c++"), {}));
      } catch (...) {
        // Nothing more can be done while the program terminates.
      }
    }
  }
  if (g_previousTerminate) g_previousTerminate();
  // Reached when there is no earlier handler or it returns; a terminate handler must not return.
  std::abort();
}

}  // namespace

void ErrorLoggerService::installFrameworkHooks() {
  static bool installed = false;
  // A second installation would store messageHandler as its own predecessor, and the first message
  // would then recurse without end.
  if (installed) return;
  installed = true;
  g_previousHandler = qInstallMessageHandler(messageHandler);
  g_previousTerminate = std::set_terminate(terminateHandler);
}

namespace {

// The logger sits above the session and the maker API client: it gives them
// where 5xx answers and the shell's reports go when it loads.
[[maybe_unused]] const bool kErrorLoggerHooksInstalled = [] {
  // Each lambda fetches the logger when it is called, so loading the program does not create it.
  ApiService::setServerErrorLog([](const QString& url, int status, const QString& body, const QString& method,
                                   const std::optional<QVariantMap>& requestBody) {
    ErrorLoggerService::instance().logApiError(url, status, body, method, requestBody);
  });
  FeatureStarters& starters = featureStarters();
  starters.errorLoggerInitializeAndFlush = [] { startDetached(ErrorLoggerService::instance().initializeAndFlush()); };
  starters.logFrameworkError = [](const QString& details) {
    // Name, library and context are fixed, so the throttle tells these reports apart by their
    // details alone.
    ErrorLoggerService::instance().logFrameworkError(QStringLiteral("ScreenBuildError"), details, std::nullopt,
                                                     QStringLiteral("widgets"),
                                                     QStringLiteral("building a part of a screen"));
  };
  starters.logAppError = [](const QString& error, const QString& stack) {
    // No screen or action is passed, so the throttle key rests on the error text alone.
    ErrorLoggerService::instance().logAppError(QStringLiteral("UncaughtAsyncError"), error, stack);
  };
  return true;
}();

}  // namespace

}  // namespace qv
