// The few plain HTTP calls of the shell (version check, profile, sign-out,
// avatar download), each with its own time limit on the clock seam.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qv {

struct HttpResult {
  int status = 0;          // 0 when no answer arrived
  QByteArray body;
  QString error;           // transport error or "timeout"; empty on an answer
  bool timedOut = false;
  bool answered() const { return status > 0; }
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The one header of Bearer-token calls (built outside coroutines).
HttpHeaders bearerHeader(const QString& token);
HttpHeaders jsonContentHeader();

// The shell's network access (one per process, lives on the UI thread).
QNetworkAccessManager& shellNetwork();

// Sends the request and resolves with its answer, or with timedOut after
// timeoutMs on the clock seam (the request is then aborted).
QCoro::Task<HttpResult> httpRequest(QByteArray verb, QUrl url, HttpHeaders headers, qint64 timeoutMs,
                                    QByteArray body = {});

// GET "/profile" with the Bearer token alone: the answer's "profile" object
// when the status is 200 and the body holds one; nothing otherwise.
QCoro::Task<std::optional<QVariantMap>> fetchProfile(QString token, qint64 timeoutMs);

}  // namespace qv
