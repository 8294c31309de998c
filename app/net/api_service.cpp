/*
 * Sends the app's HTTP requests and turns each outcome into an ApiResponse or an ApiException.
 * send() does the transfer with its timeout, size cap and owner check; getAuth() and postAuth()
 * put the headers from getHeaders() around it and repeat a request once after a 401. The session,
 * the error log and the printer settings are reached through hooks held in function statics, which
 * callers test before use. send() also tells ApiReachability whether the API's server could be
 * reached, and the sync methods build on postAuth().
 */
#include "net/api_service.h"

#include "net/store_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include <qcoro/qcorosignal.h>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"

namespace qv {

namespace {

QNetworkAccessManager& network() {
  // One manager for the UI thread, created on first use; the configured CA is
  // trusted before the first connection is made.
  static QNetworkAccessManager* nam = [] {
    auto* m = new QNetworkAccessManager();
    // A reply belongs to send(), whose deleter releases it. Automatic deletion would schedule it
    // on finishing, while send() may still have to read its status, headers and body.
    m->setAutoDeleteReplies(false);
    return m;
  }();
  return *nam;
}

// A function static is made on first use, so a hook can be set early in start-up whatever the
// order of other statics. A hook that was not set stays empty.
ApiService::SessionHooks& sessionHooks() {
  static ApiService::SessionHooks hooks;
  return hooks;
}

ApiService::ServerErrorLog& serverErrorLog() {
  static ApiService::ServerErrorLog log;
  return log;
}

ApiService::PrinterConfigBuilder& printerConfigBuilder() {
  static ApiService::PrinterConfigBuilder builder;
  return builder;
}

// Requests to the maker API's own server tell whether it can be reached.
bool isApiServer(const QUrl& target) {
  const QUrl base(ApiService::baseUrl());
  // A URL without a port counts as 443, so the same host written with and without ":443" matches.
  // Host names are compared without regard to case.
  return target.host().compare(base.host(), Qt::CaseInsensitive) == 0 && target.port(443) == base.port(443);
}

QString stripOneTrailingSlash(QString s) {
  if (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

QByteArray jsonBytes(const QVariantMap& body) {
  return QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
}

}  // namespace

// Gives the override only when it is an https address, else the default. One trailing slash is
// removed, since the paths added to it begin with their own.
QString ApiService::baseUrl() {
  const QString raw = AppConfig::apiBaseOverride();
  const QString trimmed = raw.trimmed();
  if (trimmed.isEmpty()) return AppConfig::defaultApiBase();
  // The scheme test is made on the untrimmed text, so a leading blank falls
  // back to the default as well.
  if (raw.startsWith(QLatin1String("https://"))) return stripOneTrailingSlash(trimmed);
  return AppConfig::defaultApiBase();
}

QString ApiService::pulseHeartbeatUrl() {
  const QString override = AppConfig::pulseBaseOverride().trimmed();
  const QString base = override.isEmpty() ? AppConfig::defaultPulseBase() : override;
  return stripOneTrailingSlash(base) + QStringLiteral("/heartbeat");
}

QString ApiService::recipes(const QString& productId) {
  QUrlQuery query;
  // The id is encoded before it goes into the query, because QUrlQuery leaves some characters such
  // as "+" as they are: "a+b" becomes "a%2Bb" and is not read as a space.
  query.addQueryItem(QStringLiteral("product_id"), QString::fromLatin1(QUrl::toPercentEncoding(productId)));
  return baseUrl() + QStringLiteral("/recipes?") + query.toString(QUrl::FullyEncoded);
}

ApiReachability& ApiReachability::instance() {
  // Never deleted, so requests that end during shutdown still find it.
  static ApiReachability* one = new ApiReachability;
  return *one;
}

// Signals only the step from unreachable to reachable, not each answer. The flag is set before the
// signal, so a listener that asks or sends again sees the new value.
void ApiReachability::noteAnswered() {
  if (reachable_) return;
  reachable_ = true;
  emit restored();
}

void ApiReachability::noteUnreachable() { reachable_ = false; }

void ApiService::setSessionHooks(SessionHooks hooks) { sessionHooks() = std::move(hooks); }

void ApiService::setServerErrorLog(ServerErrorLog log) { serverErrorLog() = std::move(log); }

void ApiService::setPrinterConfigBuilder(PrinterConfigBuilder builder) { printerConfigBuilder() = std::move(builder); }

// A charset named in the content type wins; without a usable one, JSON is read as UTF-8 and
// everything else as Latin-1, which maps each byte to a character and cannot fail.
QString ApiService::decodeBody(const QByteArray& body, const QString& contentType) {
  QString charset;
  QString mime;
  const QStringList parts = contentType.split(QLatin1Char(';'));
  if (!parts.isEmpty()) mime = parts.first().trimmed().toLower();
  for (int i = 1; i < parts.size(); ++i) {
    const QString p = parts[i].trimmed();
    if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
      // Skips the 8 characters of "charset=". Quotes are taken off only as a pair, so "utf-8" in
      // quotes gives the bare name and a lone quote is left in place.
      charset = p.mid(8).trimmed();
      if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) && charset.endsWith(QLatin1Char('"')))
        charset = charset.mid(1, charset.size() - 2);
    }
  }
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(body);
    // A charset this build cannot decode is read like one that was not given.
  }
  if (mime == QLatin1String("application/json")) return QString::fromUtf8(body);
  return QString::fromLatin1(body);
}

// Sends no token or store id unless the caller adds them, and does not pass through
// logIfServerError(), so the password is not handed to the error log. This is a plain function
// returning send()'s task; send() takes its arguments by value, so the locals here may end first.
QCoro::Task<ApiResponse> ApiService::postLogin(const QString& email, const QString& password, int timeoutMs,
                                               const HttpHeaders& extraHeaders) {
  HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
  headers += extraHeaders;
  const QByteArray body =
      QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
          .toJson(QJsonDocument::Compact);
  return send(QByteArrayLiteral("POST"), login(), headers, body, timeoutMs);
}

// Takes its parameters by value because the coroutine outlives the caller's expression. Errors are
// thrown inside the coroutine and reach the caller when the task is awaited. An HTTP error status
// is not an exception: a 404 or 500 comes back as a normal response.
QCoro::Task<ApiResponse> ApiService::send(QByteArray method, QString url, HttpHeaders headers, QByteArray body,
                                          int timeoutMs, qint64 maxAnswerBytes,
                                          std::optional<QPointer<QObject>> owner) {
  const QUrl target(url, QUrl::StrictMode);
  const QString scheme = target.scheme().toLower();
  if (!target.isValid() || target.host().isEmpty() ||
      (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    throw ApiException(ApiException::Kind::InvalidUrl, QStringLiteral("invalid URL: ") + url);
  }
  // An owner that was given but is already gone stops the request before anything is sent. No
  // owner at all means that the request is tied to nobody.
  if (owner && !*owner) {
    throw ApiException(ApiException::Kind::Network, QStringLiteral("request abandoned: ") + url,
                       QNetworkReply::OperationCanceledError);
  }
  // Comes before the request is made, so that the trust settings are in place when the connection
  // opens.
  AppConfig::installTlsTrust();

  QNetworkRequest request(target);
  for (const auto& h : headers) request.setRawHeader(h.first, h.second);
  // A redirect is answered to us, never followed: the token, the store id
  // and the body stay with the host they were meant for.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

  // The deleter runs however this coroutine ends, also when it throws or is destroyed while
  // waiting. Signals are cut first so that abort() calls no handler, and deleteLater() keeps the
  // object alive until the event loop is back in control.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network().sendCustomRequest(request, method, body),
                                                                 [](QNetworkReply* r) {
                                                                   r->disconnect();
                                                                   if (!r->isFinished()) r->abort();
                                                                   r->deleteLater();
                                                                 });

  // Shared with the handlers below, which may still be running when this
  // frame has ended; they abort on the next turn of the event loop, never
  // from inside the reply's own signals.
  struct Watch {
    bool timedOut = false;
    bool tooLarge = false;
  };
  const auto watch = std::make_shared<Watch>();
  QPointer<QNetworkReply> guard(reply.get());
  const auto abortSoon = [guard] {
    // Checked here and again in the queued call, because the reply may be deleted in the turn
    // between them.
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard] {
          if (guard) guard->abort();
        },
        Qt::QueuedConnection);
  };
  Timer timer;
  timer.setSingleShot(true);
  // The flag tells this abort apart from others: the reply itself reports the same cancelled error
  // for each.
  QObject::connect(&timer, &Timer::timeout, reply.get(), [watch, abortSoon] {
    watch->timedOut = true;
    abortSoon();
  });
  // The cap holds for what the answer announces and for what it brings, so a
  // huge or endless body is cut off at the cap instead of filling memory.
  const auto overCap = [watch, abortSoon, maxAnswerBytes](qint64 bytes) {
    // Exactly the cap is still allowed. An unknown length, which Qt reports as -1, passes here and
    // is caught later by the count of bytes received.
    if (watch->tooLarge || watch->timedOut || bytes <= maxAnswerBytes) return;
    watch->tooLarge = true;
    abortSoon();
  };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, overCap] {
    if (!guard) return;
    // With a cap of 1000 bytes, an announced length of 5000 stops the transfer as soon as the
    // headers are in.
    const QVariant length = guard->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) overCap(length.toLongLong());
  });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [overCap](qint64 /*received*/, qint64 total) { overCap(total); });
  // The body is taken as it comes, and Qt's network thread is asked to read
  // only a small buffer ahead of us, so that a busy UI loop lets a stream run
  // less far past the cap before its abort is seen.
  const auto received = std::make_shared<QByteArray>();
  reply->setReadBufferSize(kReadAheadBytes);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, received, watch, overCap] {
    // Once an abort is on its way nothing more is collected, so the buffer does not grow in the
    // turns before it takes effect.
    if (!guard || watch->tooLarge || watch->timedOut) return;
    received->append(guard->readAll());
    overCap(received->size());
  });
  if (owner) {
    // The owner signals in the middle of its own destruction; the abort
    // comes after.
    QObject::connect(owner->data(), &QObject::destroyed, reply.get(), abortSoon);
  }
  timer.start(timeoutMs);
  // A reply that has already finished will not signal again, and waiting for it would never end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  timer.stop();

  // The status is valid as soon as response headers have come, even if the body then ran into the
  // timeout or the cap. Such a server was reached.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isApiServer(target)) {
    // Any status, also a 500, counts as reached. Without one, a timeout or network error counts as
    // unreachable, while an abort because the owner went away says nothing about the server and
    // changes nothing.
    if (status.isValid())
      ApiReachability::instance().noteAnswered();
    else if (watch->timedOut || reply->error() != QNetworkReply::OperationCanceledError)
      ApiReachability::instance().noteUnreachable();
  }
  // The flags are tested before the status, because an aborted transfer may already have a status
  // of 200 and would otherwise be returned with a cut-off body.
  if (watch->timedOut) {
    throw ApiException(ApiException::Kind::Timeout,
                       QStringLiteral("no answer within %1 ms: %2").arg(timeoutMs).arg(url),
                       QNetworkReply::TimeoutError);
  }
  if (watch->tooLarge) {
    throw ApiException(
        ApiException::Kind::TooLarge,
        QStringLiteral("answer larger than %1 bytes, transfer stopped: %2").arg(maxAnswerBytes).arg(url));
  }
  if (!status.isValid()) {
    throw ApiException(ApiException::Kind::Network, reply->errorString(), reply->error());
  }
  const int code = status.toInt();
  // Only a 3xx that names a target is refused; a 304, which has no Location, is returned like any
  // other answer.
  if (code >= 300 && code < 400 && reply->hasRawHeader("Location")) {
    throw ApiException(ApiException::Kind::Redirect,
                       QStringLiteral("redirect not followed (HTTP %1): %2").arg(code).arg(url));
  }
  ApiResponse out;
  out.statusCode = code;
  // Takes what arrived after the last readyRead before the buffer is handed to the response.
  received->append(reply->readAll());
  out.rawBody = std::move(*received);
  for (const auto& pair : reply->rawHeaderPairs()) {
    // Names are put in lower case so that they can be looked up in one spelling, and repeated
    // headers are joined: two values "a" and "b" become "a, b".
    const QString name = QString::fromLatin1(pair.first).toLower();
    const QString value = QString::fromLatin1(pair.second);
    out.headers.insert(name,
                       out.headers.contains(name) ? out.headers.value(name) + QStringLiteral(", ") + value : value);
  }
  out.body = decodeBody(out.rawBody, out.header(QStringLiteral("content-type")));
  co_return out;
}

// Collects the token and store id for a request. A token that cannot be read is an error of kind
// Storage, while a store id that cannot be read is just left empty. A brandId that is given is
// used even when blank; the session's own store is asked for only when there is none.
QCoro::Task<HttpHeaders> ApiService::getHeaders(bool forceRefresh, std::optional<QString> brandId) {
  std::optional<QString> token;
  try {
    // One plain co_await per statement: GCC 12 mishandles the lifetime of
    // values awaited inside ?: and argument lists.
    if (const auto& hook = sessionHooks().token) {
      auto read = hook(forceRefresh);
      token = co_await std::move(read);
    }
  } catch (const std::exception& e) {
    throw ApiException(ApiException::Kind::Storage, exceptionText(e));
  }
  QString brand;
  if (brandId) {
    brand = brandId->trimmed();
  } else {
    try {
      if (const auto& hook = sessionHooks().brandId) {
        auto read = hook();
        const QString stored = co_await std::move(read);
        brand = stored.trimmed();
      }
    } catch (...) {
      brand.clear();
    }
  }
  HttpHeaders headers{{"Content-Type", "application/json"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
  headers += net::storeHeaders(token, brand);
  co_return headers;
}

QCoro::Task<ApiResponse> ApiService::getAuth(QString url, std::optional<QString> brandId) {
  const HttpHeaders first = co_await getHeaders(false, brandId);
  ApiResponse response = co_await send("GET", url, first, {}, kGetTimeoutMs);
  // One retry with a freshly read token; a second 401 goes back to the caller. The store id is
  // passed on again so that both attempts use the same choice.
  if (response.statusCode == 401) {
    const HttpHeaders retry = co_await getHeaders(true, brandId);
    response = co_await send("GET", url, retry, {}, kGetTimeoutMs);
  }
  logIfServerError(url, response, QStringLiteral("GET"));
  co_return response;
}

QCoro::Task<ApiResponse> ApiService::postAuth(QString url, QVariantMap body, int timeoutMs,
                                              std::optional<QString> brandId) {
  // Encoded once, so the retry sends the same bytes as the first attempt.
  const QByteArray payload = jsonBytes(body);
  const HttpHeaders first = co_await getHeaders(false, brandId);
  ApiResponse response = co_await send("POST", url, first, payload, timeoutMs);
  if (response.statusCode == 401) {
    const HttpHeaders retry = co_await getHeaders(true, brandId);
    response = co_await send("POST", url, retry, payload, timeoutMs);
  }
  // Only the final response is looked at, so a 401 cured by the retry leaves no entry.
  logIfServerError(url, response, QStringLiteral("POST"), body);
  co_return response;
}

void ApiService::logIfServerError(const QString& url, const ApiResponse& response, const QString& method,
                                  const std::optional<QVariantMap>& body) {
  if (response.statusCode < 500) return;
  if (const auto& hook = serverErrorLog()) hook(url, response.statusCode, response.body, method, body);
}

// Merges the patch into the local cache, then posts it. Failures do not escape: an exception from
// the hooks or the request gives false, and if the merge throws, nothing is sent.
QCoro::Task<bool> ApiService::syncBrandConfigToCloud(QString brandId, QVariantMap patch) {
  try {
    if (const auto& hook = sessionHooks().cacheConfigPatch) {
      auto merge = hook(brandId, patch);
      co_await std::move(merge);
    }

    std::optional<QString> token;
    if (const auto& hook = sessionHooks().token) {
      auto read = hook(false);
      token = co_await std::move(read);
    }
    // Without a token the patch stays in the cache only, and false tells the caller that the
    // server does not have it.
    if (!token || token->isEmpty()) co_return false;
    // The patch belongs to the store it was built for, not to whichever
    // store the session shows now.
    std::optional<QString> store;
    // A blank id leaves the store unset, so postAuth() falls back to the session's store.
    if (!brandId.trimmed().isEmpty()) store = brandId;
    const ApiResponse response = co_await postAuth(settings(), patch, kDefaultPostTimeoutMs, store);
    // Only 200 itself counts as stored; another 2xx gives false.
    co_return response.statusCode == 200;
  } catch (...) {
    co_return false;
  }
}

// Uses the given payload or asks the installed builder for one. Unlike the sync it ends in, a
// missing or failing builder throws to the caller instead of giving false.
QCoro::Task<bool> ApiService::syncPrinterConfigToCloud(QString brandId, std::optional<QVariantMap> payloadOverride) {
  QVariantMap patch;
  if (payloadOverride) {
    patch = *payloadOverride;
  } else {
    const PrinterConfigBuilder& builder = printerConfigBuilder();
    if (!builder) throw std::runtime_error("no printer config builder is installed");
    patch = co_await builder(brandId);
  }
  co_return co_await syncBrandConfigToCloud(brandId, patch);
}

QCoro::Task<bool> ApiService::syncScannerConfigToCloud(QString brandId, QVariantMap config) {
  co_return co_await syncBrandConfigToCloud(brandId, config);
}

}  // namespace qv
