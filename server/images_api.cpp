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

HttpResponse Api::publicImage(const HttpRequest& req) {
  return image(req.path.mid(qsizetype(sizeof(kPublicImagePrefix)) - 1));
}

HttpResponse Api::hostImage(const HttpRequest& req) {
  return image(req.path.mid(qsizetype(sizeof(kImageHostPrefix)) - 1));
}

HttpResponse Api::image(const QString& relPath) {
  static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
  const QStringList segs = relPath.split(QLatin1Char('/'));
  for (const QString& s : segs)
    if (!kSegment.match(s).hasMatch()) fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  const QString path = QDir(store_.imageDir()).filePath(segs.join(QLatin1Char('/')));
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  HttpResponse r;
  const QString ext = QFileInfo(path).suffix().toLower();
  r.contentType = ext == QLatin1String("png")    ? "image/png"
                  : ext == QLatin1String("webp") ? "image/webp"
                  : ext == QLatin1String("gif")  ? "image/gif"
                  : (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) ? "image/jpeg"
                                                                                  : "application/octet-stream";
  r.body = f.readAll();
  return r;
}

}  // namespace qvs
