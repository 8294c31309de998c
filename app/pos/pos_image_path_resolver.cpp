/*
 * Finds the file behind a stored picture path, first as given and then by its bare name in the
 * current image folder, and builds the folder path for a brand. The current folder and the brands
 * awaiting another pass are function-local statics shared by the whole process. Until
 * setImageDirectory has been called with a folder, resolve has no fallback.
 */
#include "pos/pos_image_path_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include "core/value_reader.h"
#include "ui/image_cache.h"

namespace qv {

namespace {
QString& directory() {
  static QString dir;
  return dir;
}
QSet<QString>& rerunBrands() {
  static QSet<QString> brands;
  return brands;
}
bool isFile(const QString& path) { return QFileInfo(path).isFile(); }
}  // namespace

std::optional<QString> PosImagePathResolver::resolve(const QVariant& path) {
  try {
    const QString p = read::trimmed(path);
    if (p.isEmpty()) return std::nullopt;
    if (isFile(p)) return p;
    const QString dir = directory();
    if (!dir.isEmpty()) {
      // A path from another machine or folder layout may use either separator.
      QString name = p;
      // The later separator wins: in "C:\pics/a.png" the cut is at index 7 and leaves "a.png".
      // With neither present both searches give -1 and the whole text is the name.
      const qsizetype cut = qMax(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
      if (cut >= 0) name = p.mid(cut + 1);
      if (!name.isEmpty()) {
        const QString candidate = QDir(dir).filePath(name);
        if (candidate != p && isFile(candidate)) return candidate;
      }
    }
  } catch (...) {
    // A path that cannot be looked at has no picture.
  }
  return std::nullopt;
}

QString PosImagePathResolver::imageDirectory() { return directory(); }
void PosImagePathResolver::setImageDirectory(const QString& dir) { directory() = dir; }

QString PosImagePathResolver::safeNamePart(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const bool plain =
        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
    // Replaces character by character and keeps the length: "a/../b" becomes "a____b".
    out += plain ? c : QLatin1Char('_');
  }
  return out;
}

QString PosImagePathResolver::imageFolderFor(const QString& brandId) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(QDir(base).filePath(QStringLiteral("pos_images"))).filePath(safeNamePart(brandId));
}

void PosImagePathResolver::evictDecoded(const QString& path) { ui::ImageCache::instance().evictFile(path); }

// remove is true only if the brand was in the set, so reading a request also clears it, and
// repeated requests for one brand collapse into one.
bool PosImagePathResolver::takeRerun(const QString& brandId) { return rerunBrands().remove(brandId); }
void PosImagePathResolver::askRerun(const QString& brandId) { rerunBrands().insert(brandId); }

}  // namespace qv
