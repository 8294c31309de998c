/*
 * Turns a stored picture reference into a link by checks whose order matters: no picture, full
 * link, path, then bare name. The one-argument form only supplies the configured bases.
 */
#include "core/picture_link.h"

#include "core/app_config.h"
#include "core/value_reader.h"

namespace qv {

namespace {
QString withoutTrailingSlashes(QString base) {
  base = base.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}
}  // namespace

QString pictureLink(const QVariant& stored, const QString& imageHostBase, const QString& publicStoreBase) {
  if (read::absent(stored)) return {};
  QString text = read::text(stored).trimmed();
  if (text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return {};
  if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    return text;
  // A "/" inside a query ("a.webp?src=x/y") does not make a name a path.
  const qsizetype query = text.indexOf(QLatin1Char('?'));
  // Decided before the leading slashes are dropped, so "/a.webp" still counts as a path and goes
  // to the image host, while "a.webp" goes to the public store.
  const bool isPath = text.left(query < 0 ? text.size() : query).contains(QLatin1Char('/'));
  while (text.startsWith(QLatin1Char('/'))) text.remove(0, 1);
  if (isPath) return withoutTrailingSlashes(imageHostBase) + QLatin1Char('/') + text;
  return withoutTrailingSlashes(publicStoreBase) + QLatin1String(kPublicImageStorePath) + text;
}

QString pictureLink(const QVariant& stored) {
  return pictureLink(stored, AppConfig::imageHostBase(), AppConfig::backendBase());
}

}  // namespace qv
