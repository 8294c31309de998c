// The receipt logo: decoded once per store and file, 108 pixels wide, and kept
// in a small cache for the run.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/value_reader.h"
#include "printing/cached_store_record.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"

// Resources of a static library are registered by name.
static void initPrintingAssets() { Q_INIT_RESOURCE(printing_assets); }

namespace qv {

namespace {

// Each entry pairs the key built in loadReceiptLogo from store and path with the image after
// scaling and conversion, so a hit does no file reading or decoding.
struct LogoCache {
  // Oldest first; reading an entry does not make it younger.
  QList<QPair<QString, QImage>> entries;
};

LogoCache& logoCache() {
  static LogoCache cache;
  return cache;
}

const QString kBuiltInLogo = QStringLiteral(":/printing/assets/app_logo.png");

// Folders a logo named by a slip record may come from: the program's own data
// folder and the folder where the store settings keep the store's logo.
QStringList logoRoots() {
  QStringList roots;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!data.isEmpty()) roots << data;
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!docs.isEmpty()) roots << QDir(docs).filePath(QStringLiteral("brand_assets"));
  return roots;
}

// canonicalFilePath resolves links and ".." steps and gives an empty string for a file that does
// not exist, so a missing file counts as outside. The added slash keeps a sibling such as
// "brand_assets_old" from matching "brand_assets".
bool insideLogoRoots(const QString& path) {
  const QString file = QFileInfo(path).canonicalFilePath();
  if (file.isEmpty()) return false;
  for (const QString& root : logoRoots()) {
    const QString base = QFileInfo(root).canonicalFilePath();
    if (!base.isEmpty() && file.startsWith(base + QLatin1Char('/'))) return true;
  }
  return false;
}

// Each failure ends as an empty array, so the caller needs a single test to decide on the built-in
// logo.
QByteArray readLogoBytes(const QString& path) {
  if (path.isEmpty()) return {};
  try {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  } catch (...) {
    return {};
  }
}

}  // namespace

QCoro::Task<std::optional<QImage>> PrinterService::loadReceiptLogo(QString brandId, QVariantMap record) {
  const QVariantMap cached = printing::cachedStoreRecord(brandId);
  auto& prefs = PreferenceStore::instance();

  bool show = false;
  // The first source that says yes wins: the slip record, then the cached store record. Without
  // either, a slip with no store shows no logo, and a store shows one unless its preference says
  // otherwise.
  if (firstFlag(record, {"show_receipt_logo", "showReceiptLogo"}))
    show = true;
  else if (firstFlag(cached, {"show_receipt_logo", "showReceiptLogo"}))
    show = true;
  else if (brandId.isEmpty())
    show = false;
  else
    show = prefs.getBool(QStringLiteral("show_receipt_logo_") + brandId).value_or(true);
  if (!show) co_return std::nullopt;

  QString path = firstText(record, {"receipt_logo_path", "receiptLogoPath", "logo_path", "logoPath"});
  if (!path.isEmpty() && !insideLogoRoots(path)) {
    qCWarning(lcPrinting).noquote() << "[Printer] logo path outside the program's folders ignored";
    path.clear();
  }
  // Reached when the record named no path or its path was ignored above. If the store has none
  // either, the path stays empty and the built-in logo is read.
  if (path.isEmpty() && !brandId.isEmpty())
    path = read::text(prefs.value(QStringLiteral("store_logo_path_") + brandId));

  const QString key = brandId + QLatin1Char(':') + path;
  for (const auto& entry : logoCache().entries)
    if (entry.first == key) co_return entry.second;

  QByteArray bytes = readLogoBytes(path);
  if (bytes.isEmpty()) {
    // Registration has to come before the read, or the ":/" path would not be found.
    initPrintingAssets();
    bytes = readLogoBytes(kBuiltInLogo);
  }
  const QImage decoded = QImage::fromData(bytes);
  if (decoded.isNull()) co_return std::nullopt;
  const QImage logo =
      decoded.scaledToWidth(kLogoWidth, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Checked after the decoding, so a logo finished in the background is neither returned nor
  // cached. A cache hit above returns without this test.
  if (!AppLifecycle::instance().inForeground()) co_return std::nullopt;

  // Room is made before the append, so the list stays within kLogoCacheSize: with a size of 4, a
  // fifth logo first drops the oldest, then takes the fourth place.
  auto& entries = logoCache().entries;
  while (entries.size() > kLogoCacheSize - 1) entries.removeFirst();
  entries.append({key, logo});
  co_return logo;
}

// Needed when a logo file changes under the same path: the key stays the same, so the old image,
// or the built-in one used in its place, would be served until it is evicted.
void PrinterService::clearLogoCache() { logoCache().entries.clear(); }

QStringList PrinterService::logoCacheKeys() {
  QStringList keys;
  for (const auto& entry : logoCache().entries) keys << entry.first;
  return keys;
}

}  // namespace qv
