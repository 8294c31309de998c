/*
 * Runs a request through ApiService::send and folds each outcome, exceptions included, into a
 * plain HttpResult that callers test by status. fetchProfile builds on httpRequest and narrows its
 * answer further, to the profile map or nothing. The header helpers return lists that callers can
 * join before sending.
 */
#include "net/quorvane_app_http.h"
#include "core/start_detached.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/value_reader.h"
#include "net/store_request.h"

namespace qv {

// The blank store makes storeHeaders leave the store header out.
HttpHeaders bearerHeader(const QString& token) { return net::storeHeaders(token, QString()); }
HttpHeaders jsonContentHeader() {
  HttpHeaders h;
  h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  return h;
}

QCoro::Task<HttpResult> httpRequest(QByteArray verb, QUrl url, HttpHeaders headers, qint64 timeoutMs, QByteArray body,
                                    qint64 maxAnswerBytes, std::optional<QPointer<QObject>> owner) {
  HttpResult result;
  try {
    auto job = ApiService::send(verb, url.toString(QUrl::FullyEncoded), headers, body, static_cast<int>(timeoutMs),
                                maxAnswerBytes, owner);
    const ApiResponse r = co_await std::move(job);
    result.status = r.statusCode;
    result.body = r.rawBody;
  } catch (const ApiException& e) {
    // The status stays 0 on this path, which is how callers tell a failed request from an error
    // answer such as 404.
    result.error = exceptionText(e);
    result.timedOut = e.kind() == ApiException::Kind::Timeout;
  } catch (const std::exception& e) {
    result.error = exceptionText(e);
  }
  co_return result;
}

QCoro::Task<std::optional<QVariantMap>> fetchProfile(QString apiBaseUrl, QString token, qint64 timeoutMs,
                                                     std::optional<QPointer<QObject>> owner) {
  // Without a token no request goes out at all.
  if (token.isEmpty()) co_return std::nullopt;
  const QUrl url(apiBaseUrl + QString::fromUtf8("/profile"));
  const HttpHeaders headers = bearerHeader(token);
  auto request =
      httpRequest(QByteArray("GET"), url, headers, timeoutMs, QByteArray(), ApiService::kMaxJsonAnswerBytes, owner);
  const HttpResult r = co_await std::move(request);
  // Time-outs and refusals end here alike, so the caller cannot tell them from a missing profile.
  if (r.status != 200) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(r.body);
  if (!doc.isObject()) co_return std::nullopt;
  const QJsonValue p = doc.object().value("profile");
  if (!p.isObject()) co_return std::nullopt;
  co_return read::map(read::fromJson(p));
}

}  // namespace qv
