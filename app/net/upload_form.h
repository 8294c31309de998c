#pragma once

#include <QByteArray>
#include <QString>

namespace qv::net {

// The picture host's upload body: a "folder" part and a "file" part, with the
// Content-Type that names its boundary. The file's name loses quotes and line
// breaks and its type line breaks, so neither can end its header early; an
// empty type is sent as plain bytes.
struct UploadForm {
  QByteArray contentType;
  QByteArray body;
};
UploadForm uploadForm(const QString& folder, const QString& fileName, const QString& mediaType,
                      const QByteArray& bytes);

}  // namespace qv::net
