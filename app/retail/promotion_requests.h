// The requests of the discount and banner screens: JSON with the visit's
// Bearer token and "x-brand-id" on every one (uploads included), through the
// one transport with its 60 s limit, judged by "HTTP 200 and success true".
// None throws: a request that got no answer gives status 0.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"

namespace qv::retail {

inline constexpr int kPromotionRequestTimeoutMs = 60000;

// The store and the access token a screen took when it opened; every
// request of the visit uses them.
struct PromotionSession {
  QString brandId;
  QString token;
};

struct PromotionReply {
  int status = 0;  // 0: no answer
  QVariantMap body;
  bool isObject = false;
  bool ok() const;
};

// method and path under the maker API base; a body is sent as JSON.
QCoro::Task<PromotionReply> sendPromotionRequest(PromotionSession session, QByteArray method, QString path,
                                                 std::optional<QVariantMap> body, HttpHeaders extra = {});
// The store id kept on this device; none when the secure store cannot be
// read (what names the list, for the log).
QCoro::Task<std::optional<QString>> storedBrandId(QString what);
// "path?id=<id percent-encoded>".
QString withIdQuery(const QString& path, const QString& id);
// A multipart POST to "/upload": the text field "folder" (the store id) and
// the file part "file" with its name and media type.
QCoro::Task<PromotionReply> uploadPromotionPicture(PromotionSession session, QByteArray bytes, QString fileName,
                                                   QString mediaType);

}  // namespace qv::retail
