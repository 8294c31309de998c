/*
 * Turns a StoreRequest into a header list and sends it. The full storeHeaders joins three parts in
 * order: content type, token and store headers, then the caller's extras.
 */
#include "net/store_request.h"

namespace qv::net {

HttpHeaders storeHeaders(const std::optional<QString>& token, const QString& store, Auth auth) {
  HttpHeaders headers;
  // A missing token and one of blanks both end as empty text, so neither produces a header.
  const QString t = token.value_or(QString()).trimmed();
  if (!t.isEmpty()) {
    if (auth == Auth::PosToken)
      headers.append({QByteArrayLiteral("x-pos-token"), t.toUtf8()});
    else
      headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + t.toUtf8()});
  }
  const QString s = store.trimmed();
  if (!s.isEmpty()) headers.append({QByteArrayLiteral("x-brand-id"), s.toUtf8()});
  return headers;
}

HttpHeaders storeHeaders(const StoreRequest& request) {
  HttpHeaders headers;
  if (request.json) headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
  headers += storeHeaders(request.token, request.store, request.auth);
  // Lists are joined, not merged: an extra with a name already present is added beside it, not in
  // its place.
  headers += request.extra;
  return headers;
}

// The request is taken by value, so the coroutine keeps its own copy across the wait.
QCoro::Task<ApiResponse> send(StoreRequest request) {
  const HttpHeaders headers = storeHeaders(request);
  auto sending = ApiService::send(request.method, request.url, headers, request.body, request.timeoutMs,
                                  request.maxAnswerBytes, request.owner);
  co_return co_await std::move(sending);
}

}  // namespace qv::net
