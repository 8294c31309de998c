/*
 * Talks to the stock endpoints: it reads the stored sign-in, posts a stock booking and fetches
 * stock data. A caller passes the token from signIn() into submit() or read(). submit() sorts the
 * answer into booked, refused or worth retrying, and turns a failed request into an outcome;
 * read() hands back status and body unjudged and lets a failed request's exception through.
 */
#include "stock/stock_api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <optional>

#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "session/storage_service.h"
#include "stock/stock_log.h"

namespace qv::stock {

QString StockApi::receivePath() { return ApiService::baseUrl() + QStringLiteral("/stock/receive"); }
QString StockApi::adjustPath() { return ApiService::adjustStock(); }

QCoro::Task<StockApi::SignIn> StockApi::signIn() {
  auto reading = StorageService::getSignIn();
  const StorageService::SignIn stored = co_await std::move(reading);
  co_return SignIn{stored.brand, stored.token.value_or(QString())};
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. A
// retry must pass the same key, so that the server can recognise the request.
QCoro::Task<StockApi::SubmitOutcome> StockApi::submit(QString url, QString token, QByteArray body, QString key) {
  SubmitOutcome out;
  ApiResponse r;
  try {
    // The store is named in the body.
    auto job = net::send({.method = "POST",
                          .url = url,
                          .token = token,
                          .body = body,
                          .timeoutMs = kTimeoutMs,
                          .extra = {{QByteArrayLiteral("Idempotency-Key"), key.toUtf8()}}});
    r = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcStock) << "stock submit got no answer:" << e.what();
    out.message = QString::fromUtf8(e.what());
    co_return out;
  }
  // A body that isn't a JSON object leaves answer empty, so it can't count as booked.
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  const QVariantMap answer = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
  out.message = api::errorMessage(answer.value("error"));
  if (r.statusCode == 200 && read::isTrue(answer.value("success"))) {
    out.kind = SubmitOutcome::Kind::Booked;
    co_return out;
  }
  // The server books a request whole or not at all, so an answer that says no
  // leaves nothing booked. A lost session, a rate limit or a server error may
  // be tried again with the same key.
  const int s = r.statusCode;
  // So 503 is kept for a retry, and so is a 200 carrying an HTML page, while a 200 with success
  // false or a 404 is refused.
  const bool retry = s >= 500 || s == 401 || s == 408 || s == 429 || (s == 200 && !doc.isObject());
  out.kind = retry ? SubmitOutcome::Kind::NoAnswer : SubmitOutcome::Kind::Refused;
  qCWarning(lcStock) << "stock submit answered" << s << (retry ? "(kept for a retry)" : "(refused)");
  co_return out;
}

QCoro::Task<StockApi::ReadAnswer> StockApi::read(QString path, QString brandId, QString token) {
  QString url = ApiService::baseUrl() + path;
  // Encoding stops an id such as "a&b" from starting a second parameter; it becomes "a%26b". As
  // "?" is added here, path must not carry a query of its own.
  if (!brandId.isEmpty()) url += QStringLiteral("?brand_id=") + QString::fromLatin1(QUrl::toPercentEncoding(brandId));
  auto job =
      net::send({.url = url, .store = brandId, .token = token, .timeoutMs = kTimeoutMs, .auth = net::Auth::PosToken});
  const ApiResponse r = co_await std::move(job);
  ReadAnswer a;
  a.status = r.statusCode;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  // True only for a JSON object: a top-level array leaves body empty. The status is not
  // considered, so callers must check both.
  a.json = err.error == QJsonParseError::NoError && doc.isObject();
  if (a.json) a.body = doc.object().toVariantMap();
  co_return a;
}

}  // namespace qv::stock
