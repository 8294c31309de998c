// The few plain requests of the shell (version check, profile, sign-out,
// avatar download), each with its own time limit, sent through the app's one
// transport (ApiService::send) and reduced to what the shell looks at.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"

namespace qv {

struct HttpResult {
  int status = 0;  // 0 when no answer arrived
  QByteArray body;
  QString error;  // transport error or time-out; empty on an answer
  bool timedOut = false;
  bool answered() const { return status > 0; }
};

// The one header of Bearer-token calls (built outside coroutines); none for
// a blank token.
HttpHeaders bearerHeader(const QString& token);
HttpHeaders jsonContentHeader();

// Sends the request and resolves with its answer, or with timedOut after
// timeoutMs on the clock seam (the request is then aborted). An answer past
// maxAnswerBytes, a redirect, and an owner that goes away resolve without an
// answer too. Never throws.
QCoro::Task<HttpResult> httpRequest(QByteArray verb, QUrl url, HttpHeaders headers, qint64 timeoutMs,
                                    QByteArray body = {}, qint64 maxAnswerBytes = ApiService::kMaxJsonAnswerBytes,
                                    std::optional<QPointer<QObject>> owner = std::nullopt);

// GET "/profile" under apiBaseUrl with the Bearer token alone: the answer's
// "profile" object when the status is 200 and the body holds one; nothing
// otherwise.
QCoro::Task<std::optional<QVariantMap>> fetchProfile(QString apiBaseUrl, QString token, qint64 timeoutMs,
                                                     std::optional<QPointer<QObject>> owner = std::nullopt);

}  // namespace qv
