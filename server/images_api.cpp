// Pictures of the image host and the hosted backend's public image store,
// served from the data folder.
#include "api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

// sizeof also counts the terminating zero, hence the - 1. The path must already start with the
// prefix, as mid cuts by length alone.
HttpResponse Api::publicImage(const HttpRequest& req) {
  return image(req.path.mid(qsizetype(sizeof(kPublicImagePrefix)) - 1));
}

HttpResponse Api::hostImage(const HttpRequest& req) {
  return image(req.path.mid(qsizetype(sizeof(kImageHostPrefix)) - 1));
}

// Relies on fail not returning: the code after each check assumes that it passed.
HttpResponse Api::image(const QString& relPath) {
  // No segment may be empty or start with a dot, so "a//b" and "../x" get a 404 before a file path
  // is built.
  static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
  const QStringList segs = relPath.split(QLatin1Char('/'));
  for (const QString& s : segs)
    if (!kSegment.match(s).hasMatch()) fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  const QString path = QDir(store_.imageDir()).filePath(segs.join(QLatin1Char('/')));
  QFile f(path);
  // A directory's name can pass the segment check, so isFile turns it away here.
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  HttpResponse r;
  r.body = f.readAll();
  // By the name's extension; a name without a known one by the first bytes.
  const QString ext = QFileInfo(path).suffix().toLower();
  const QByteArray& b = r.body;
  // The first bytes count only when the name has no extension: PNG data in "a.bin" goes out as
  // application/octet-stream.
  const bool png = ext == QLatin1String("png") || (ext.isEmpty() && b.startsWith("\x89PNG"));
  // Bytes 4 to 7 hold the RIFF size and are skipped; "WEBP" at 8 tells it from other RIFF files.
  const bool webp = ext == QLatin1String("webp") || (ext.isEmpty() && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP");
  const bool jpeg =
      ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || (ext.isEmpty() && b.startsWith("\xFF\xD8\xFF"));
  r.contentType = png                           ? "image/png"
                  : webp                        ? "image/webp"
                  : ext == QLatin1String("gif") ? "image/gif"
                  : jpeg                        ? "image/jpeg"
                                                : "application/octet-stream";
  return r;
}

}  // namespace qvs
