/*
 * Assembles a complete multipart/form-data body in memory and returns it with the matching
 * Content-Type.
 */
#include "net/upload_form.h"

#include <QUuid>

namespace qv::net {

UploadForm uploadForm(const QString& folder, const QString& fileName, const QString& mediaType,
                      const QByteArray& bytes) {
  // A fresh random id per call, 6 + 32 = 38 characters, makes a clash with the file's bytes very
  // unlikely.
  const QByteArray boundary = "----qv" + QUuid::createUuid().toByteArray(QUuid::Id128);
  QString safeName = fileName;
  safeName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  QString safeType = mediaType;
  safeType.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  const QByteArray type = safeType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : safeType.toUtf8();
  QByteArray form;
  // Each part opens with "--" plus the boundary, and a blank line parts its headers from its
  // content.
  form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + folder.toUtf8() + "\r\n";
  form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + safeName.toUtf8() +
          "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
  // The trailing "--" marks the end of the form.
  form += "--" + boundary + "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, form};
}

}  // namespace qv::net
