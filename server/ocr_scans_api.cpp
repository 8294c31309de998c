// "/analytics/ocr-scans": the receipt-scan accuracy reports. A multipart
// POST with "payload" (a JSON object of at most 256 KB) and optionally
// "image" (a JPEG, PNG or WebP picture of at most 2 MB, its kind read from its
// bytes). Each store keeps its newest 200 reports.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "multipart_parts.h"
#include "store.h"

namespace qvs {

namespace {
// Stores a receipt-scan report as a row in ocr_scans, with its picture as a file in the
// "ocr_scans" folder of the data directory. The parts are read and checked in full before anything
// is written. Then the picture is saved, the row that names it is inserted, and reports beyond the
// newest 200 are removed with their pictures.
constexpr qsizetype kMaxOcrPayloadBytes = 256 * 1024;
constexpr qsizetype kMaxOcrImageBytes = 2 * 1024 * 1024;
constexpr int kOcrReportsKept = 200;
}  // namespace

HttpResponse Api::ocrScans(const HttpRequest& req) {
  const User u = requireUser(req);
  // Optional, so that a missing part is told apart from an empty one, which fails later as invalid
  // JSON. If a part name comes twice, the last one counts.
  std::optional<QByteArray> payload;
  QByteArray image;
  for (const Part& p : multipartParts(req)) {
    if (p.name == QLatin1String("payload")) payload = p.data;
    if (p.name == QLatin1String("image")) image = p.data;
  }
  if (!payload) fail(400, QStringLiteral("missing_payload"), QStringLiteral("payload is required"));
  if (payload->size() > kMaxOcrPayloadBytes)
    fail(413, QStringLiteral("payload_too_large"), QStringLiteral("payload is too large"));
  const QJsonDocument doc = QJsonDocument::fromJson(*payload);
  if (!doc.isObject()) fail(400, QStringLiteral("invalid_payload"), QStringLiteral("payload must be a JSON object"));
  const QString brand = text(doc.object(), QStringLiteral("brand_id")).trimmed();
  if (!brand.isEmpty() && !isMember(u.id, brand))
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  QString ext;
  if (!image.isEmpty()) {
    if (image.size() > kMaxOcrImageBytes)
      fail(413, QStringLiteral("image_too_large"), QStringLiteral("image is too large"));
    ext = pictureExtension(image);
    if (ext.isEmpty())
      fail(400, QStringLiteral("invalid_image"), QStringLiteral("image must be a JPEG, PNG or WebP picture"));
  }
  Db& db = store_.db();
  db.exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS ocr_scans (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, brand_id TEXT, "
                     "payload TEXT NOT NULL, image_file TEXT, created_at TEXT NOT NULL);"));
  // 12 random bytes give 24 hex digits, used as the row's id and as the picture's file name.
  const QString id = QString::fromLatin1(auth::randomBytes(12).toHex());
  QVariant file(QMetaType::fromType<QString>());
  if (!image.isEmpty()) {
    QDir dir(store_.dataDir());
    if (!dir.mkpath(QStringLiteral("ocr_scans")))
      fail(500, QStringLiteral("storage_failed"), QStringLiteral("Could not store the picture"));
    const QString name = id + QLatin1Char('.') + ext;
    // QSaveFile puts the file in place at commit, so a failed write leaves no half picture. The
    // row is inserted afterwards and therefore names a finished file.
    QSaveFile out(dir.filePath(QStringLiteral("ocr_scans/") + name));
    if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size() || !out.commit())
      fail(500, QStringLiteral("storage_failed"), QStringLiteral("Could not store the picture"));
    file = name;
  }
  // A report without a store is filed under "user:" and the user's id, so the limit of 200 also
  // applies to each such user.
  const QString owner = brand.isEmpty() ? QStringLiteral("user:") + u.id : brand;
  db.run(QStringLiteral(
             "INSERT INTO ocr_scans(id, user_id, brand_id, payload, image_file, created_at) VALUES(?,?,?,?,?,?)"),
         {id, u.id, owner, QString::fromUtf8(*payload), file, nowIso()});
  // LIMIT -1 means no limit in SQLite, which requires a LIMIT before OFFSET. Skipping the newest
  // 200 leaves the ones to delete; rowid decides between equal times.
  for (const QVariantMap& old : db.query(QStringLiteral("SELECT id, image_file FROM ocr_scans WHERE brand_id = ? "
                                                        "ORDER BY created_at DESC, rowid DESC LIMIT -1 OFFSET ?"),
                                         {owner, kOcrReportsKept})) {
    if (!old.value("image_file").toString().isEmpty())
      QFile::remove(QDir(store_.dataDir()).filePath(QStringLiteral("ocr_scans/") + old.value("image_file").toString()));
    db.run(QStringLiteral("DELETE FROM ocr_scans WHERE id = ?"), {old.value("id")});
  }
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"id", id}});
}

}  // namespace qvs
