// The parts of a multipart/form-data body (the picture uploads and the
// receipt-scan reports), and a picture's kind by its first bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "http_server.h"

namespace qvs {

struct Part {
  QString name, fileName;
  QByteArray data;
};

// Refuses (400) a body that is not multipart/form-data with a boundary.
QList<Part> multipartParts(const HttpRequest& req);
// "jpg", "png" or "webp"; empty when it is none of them.
QString pictureExtension(const QByteArray& bytes);

}  // namespace qvs
