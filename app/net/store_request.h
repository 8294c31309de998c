// A request made for one store: the one place where the token and the store
// header are written. Every feature that talks to the maker API with its own
// token (rather than through ApiService::getAuth/postAuth, which read the
// session's) builds its headers here.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"

namespace qv::net {

// How the token travels: as "Authorization: Bearer …" (writes and most
// reads) or as "x-pos-token" (the POS device's stock and ingredient reads).
enum class Auth { Bearer, PosToken };

struct StoreRequest {
  QByteArray method = "GET";
  QString url;
  // "x-brand-id"; left out when blank.
  QString store;
  // Left out when missing or blank.
  std::optional<QString> token;
  QByteArray body;
  int timeoutMs = ApiService::kGetTimeoutMs;
  Auth auth = Auth::Bearer;
  // Sent after the others (an idempotency key, a content type of its own).
  HttpHeaders extra = {};
  // "Content-Type: application/json" first; off for a body of another type
  // (which then names its own in `extra`).
  bool json = true;
  std::optional<QPointer<QObject>> owner = std::nullopt;
  qint64 maxAnswerBytes = ApiService::kMaxJsonAnswerBytes;
};

// The header set of the request, in the order the fields above give.
HttpHeaders storeHeaders(const StoreRequest& request);
// Only the token and store headers, for a caller that adds them to a
// request of another shape (an upload's multipart parts).
HttpHeaders storeHeaders(const std::optional<QString>& token, const QString& store, Auth auth = Auth::Bearer);

// Sends the request through ApiService::send; throws ApiException as it does.
QCoro::Task<ApiResponse> send(StoreRequest request);

}  // namespace qv::net
