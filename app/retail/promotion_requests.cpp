/*
 * Sends the promotion screens' HTTP requests and turns each answer into a PromotionReply. A
 * PromotionSession, passed by value, supplies the store id and token for the headers. Both senders
 * await the transport and hand its response to decodeReply; a std::exception on the way is logged
 * and becomes a default reply, whose ok() is false. The calls share no state.
 */
#include "retail/promotion_requests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "core/value_reader.h"
#include "net/store_request.h"
#include "net/upload_form.h"
#include "session/storage_service.h"
#include "retail/retail_log.h"

namespace qv::retail {

namespace {

HttpHeaders sessionHeaders(const PromotionSession& s) { return net::storeHeaders(s.token, s.brandId); }

// A body that is not a JSON object, such as an array, leaves isObject false and body empty but
// keeps the HTTP status, so ok() fails while the caller can still tell a 200 from no answer.
PromotionReply decodeReply(const ApiResponse& r) {
  PromotionReply out;
  out.status = r.statusCode;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  if (err.error == QJsonParseError::NoError && doc.isObject()) {
    out.isObject = true;
    out.body = doc.object().toVariantMap();
  }
  return out;
}

}  // namespace

bool PromotionReply::ok() const { return status == 200 && isObject && read::isTrue(body.value("success")); }

// An empty stored id comes back as an empty string; nullopt means that the read itself threw.
QCoro::Task<std::optional<QString>> storedBrandId(QString what) {
  try {
    auto job = StorageService::getBrandId();
    co_return (co_await std::move(job)).trimmed();
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "the store of the" << what << "could not be read:" << e.what();
    co_return std::nullopt;
  }
}

QString withIdQuery(const QString& path, const QString& id) {
  QUrlQuery q;
  // Encoding the id first keeps reserved characters inside the value: "a+b" goes out as
  // "id=a%2Bb", where a bare plus is often read as a space.
  q.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
  return path + QLatin1Char('?') + q.toString(QUrl::FullyEncoded);
}

QCoro::Task<PromotionReply> sendPromotionRequest(PromotionSession session, QByteArray method, QString path,
                                                 std::optional<QVariantMap> body, HttpHeaders extra) {
  HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
  headers.append(sessionHeaders(session));
  headers.append(extra);
  // No body sends zero bytes, while an empty map still sends "{}".
  const QByteArray payload =
      body ? QJsonDocument(QJsonObject::fromVariantMap(*body)).toJson(QJsonDocument::Compact) : QByteArray();
  try {
    auto job = ApiService::send(method, ApiService::baseUrl() + path, headers, payload, kPromotionRequestTimeoutMs);
    const ApiResponse r = co_await std::move(job);
    co_return decodeReply(r);
  } catch (const std::exception& e) {
    qCWarning(lcRetail) << method << path << "got no answer:" << e.what();
  }
  co_return PromotionReply{};
}

QCoro::Task<PromotionReply> uploadPromotionPicture(PromotionSession session, QByteArray bytes, QString fileName,
                                                   QString mediaType) {
  HttpHeaders headers = sessionHeaders(session);
  const net::UploadForm form = net::uploadForm(session.brandId.trimmed(), fileName, mediaType, bytes);
  // The type comes from the form because a multipart header must name the same boundary that
  // separates the parts of the body.
  headers.append({QByteArrayLiteral("Content-Type"), form.contentType});
  try {
    auto job = ApiService::send(QByteArrayLiteral("POST"), ApiService::upload(), headers, form.body,
                                kPromotionRequestTimeoutMs);
    const ApiResponse r = co_await std::move(job);
    co_return decodeReply(r);
  } catch (const std::exception& e) {
    qCWarning(lcRetail) << "Upload banner error:" << e.what();
  }
  co_return PromotionReply{};
}

}  // namespace qv::retail
