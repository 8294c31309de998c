/*
 * Carries the shell's HTTP calls over one shared network manager and reduces each outcome to an
 * HttpResult. httpRequest starts a time limit beside the reply, waits for the reply to finish, and
 * then reports a timeout, an answer with its status, or a transport error. fetchProfile builds on
 * it with the token header and turns a good answer into a map. Callers read failures from the
 * returned value.
 */
#include "quorvane_app_http.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>

#include <qcoro/qcorosignal.h>

#include "build_config.h"
#include "utils/clock.h"
#include "utils/value_reader.h"
#include "quorvane_app_services.h"
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

namespace {

// Builds the TLS settings anew for each request, so a changed QV_CA_FILE counts from the next
// request on. The variable wins over the built-in path, and a path without certificates leaves the
// defaults as they are.
QSslConfiguration shellSsl() {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  QString ca = qEnvironmentVariable("QV_CA_FILE");
  if (ca.isEmpty()) ca = QString::fromUtf8(QV_DEFAULT_CA_FILE);
  if (!ca.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(ca);
    if (!extra.isEmpty()) {
      QList<QSslCertificate> all = ssl.caCertificates();
      // Added to the default authorities, not put in their place, so servers they already vouch
      // for stay reachable.
      all << extra;
      ssl.setCaCertificates(all);
    }
  }
  return ssl;
}

}  // namespace

HttpHeaders bearerHeader(const QString& token) {
  HttpHeaders h;
  h.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
  return h;
}
HttpHeaders jsonContentHeader() {
  HttpHeaders h;
  h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  return h;
}

QNetworkAccessManager& shellNetwork() {
  static QNetworkAccessManager* nam = [] {
    auto* m = new QNetworkAccessManager;
    // Qt's own limit on a stalled transfer, apart from timeoutMs. When it strikes first, timedOut
    // stays false.
    m->setTransferTimeout(60000);
    return m;
  }();
  return *nam;
}

QCoro::Task<HttpResult> httpRequest(QByteArray verb, QUrl url, HttpHeaders headers, qint64 timeoutMs,
                                    QByteArray body) {
  HttpResult result;
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
    result.error = QString::fromUtf8("invalid url");
    co_return result;
  }
  QNetworkRequest req(url);
  req.setSslConfiguration(shellSsl());
  for (const auto& [k, v] : headers) req.setRawHeader(k, v);
  QPointer<QNetworkReply> reply = shellNetwork().sendCustomRequest(req, verb, body);
  auto timer = std::make_unique<Timer>();
  timer->setSingleShot(true);
  // Set before abort(), because abort() itself emits finished and the code after the wait must
  // already see why it ended.
  auto expired = std::make_shared<bool>(false);
  QObject::connect(timer.get(), &Timer::timeout, reply, [reply, expired] {
    *expired = true;
    if (reply) reply->abort();
  });
  timer->start(timeoutMs);
  // A reply that has already finished will not emit the signal again, so waiting for it then would
  // never end.
  if (reply && !reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
  timer->stop();
  if (!reply) {
    result.error = QString::fromUtf8("request gone");
    co_return result;
  }
  // Checked before the status, so an answer cut off halfway counts as a timeout and keeps status
  // 0.
  if (*expired) {
    result.timedOut = true;
    result.error = QString::fromUtf8("timeout after %1 ms").arg(timeoutMs);
  } else {
    // Without an HTTP answer the attribute is missing and reads as 0. A 404 gives status 404 with
    // error left empty; a refused connection gives status 0 and the error text.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0) result.error = reply->errorString();
  }
  reply->deleteLater();
  co_return result;
}

// An empty token ends it without a request. A timeout, a 401 and an unusable body all come back as
// nothing, so the caller cannot tell them apart.
QCoro::Task<std::optional<QVariantMap>> fetchProfile(QString token, qint64 timeoutMs) {
  if (token.isEmpty()) co_return std::nullopt;
  const QUrl url(shellServices().apiBaseUrl() + QString::fromUtf8("/profile"));
  const HttpResult r =
      co_await httpRequest(QByteArray("GET"), url, bearerHeader(token), timeoutMs);
  if (r.status != 200) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(r.body);
  if (!doc.isObject()) co_return std::nullopt;
  const QJsonValue p = doc.object().value("profile");
  if (!p.isObject()) co_return std::nullopt;
  co_return read::map(read::fromJson(p));
}

}  // namespace qv
