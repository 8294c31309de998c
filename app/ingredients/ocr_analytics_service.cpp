/*
 * Records how users corrected a scanned receipt and uploads those reports later.
 * recordReceiptScan() compares the first reading with the imported result, stores a shrunken
 * picture and then a database row, and starts a flush. A flush runs passes that send a batch of
 * rows while the preference is on and the link is Wi-Fi or Ethernet; the HTTP status decides
 * whether a row is removed, retried or kept. Rows and picture files are separate, so a sweep
 * deletes pictures without a row, with recording_ and recorded_ shielding scans still being
 * written. These members and running_ have no lock: the code relies on its coroutines interleaving
 * only at co_await.
 */
#include "ingredients/ocr_analytics_service.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include <qcoro/qcorofuture.h>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredients_log.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "quorvane/channel.h"
#include "session/shell_services.h"
#include "session/storage_service.h"

namespace qv::ingredients {

namespace {

const QString kOcrFolderName = QStringLiteral("ocr_analytics_queue");
// Source pictures above 31,457,280 bytes are not read at all; their report is queued without a
// picture.
constexpr qint64 kMaxOcrPictureBytes = 30LL * 1024 * 1024;

// A missing value becomes JSON null, so its key stays in the report instead of vanishing.
QJsonValue ocrNullable(const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(); }
QJsonValue ocrNullable(const std::optional<double>& d) { return d ? QJsonValue(*d) : QJsonValue(); }
double ocrNumber(const QVariant& v) { return read::number(v).value_or(0); }
QString ocrTrimmedText(const QVariant& v) { return read::text(v).trimmed(); }
QJsonValue ocrJson(const QVariant& v) { return v.isValid() ? QJsonValue::fromVariant(v) : QJsonValue(); }
QJsonObject ocrEntry(const QString& field, const QString& label, const QJsonValue& before, const QJsonValue& after) {
  return {{"field", field}, {"label", label}, {"before", before}, {"after", after}};
}

// The first reading as JSON, before any user change. Confidence is rounded to three decimals:
// 0.87654 becomes 876.54, then 877, then 0.877.
QJsonObject initialOcrJson(const ReceiptInitialSnapshot& s) {
  QJsonArray items;
  for (const ReceiptInitialLineSnapshot& l : s.items)
    items.append(QJsonObject{{"receipt_name", l.receiptName},
                             {"matched_ingredient_id", ocrNullable(l.matchedIngredientId)},
                             {"matched_ingredient_name", ocrNullable(l.matchedIngredientName)},
                             {"matched_unit_name", ocrNullable(l.matchedUnitName)},
                             {"purchase_quantity", l.purchaseQuantity},
                             {"unit_cost", ocrNullable(l.unitCost)},
                             {"total_cost", l.totalCost},
                             {"is_selected", l.isSelected},
                             {"confidence", std::round(l.confidence * 1000.0) / 1000.0}});
  return {{"merchant", s.merchant},
          {"invoice_number", ocrNullable(s.invoiceNumber)},
          {"date_iso", ocrNullable(s.dateIso)},
          {"total", s.total},
          {"raw_lines", QJsonArray::fromStringList(s.rawLines)},
          {"items", items}};
}

// Returns the resolved path of a file below the folder, else an empty string. Canonical paths have
// links and ".." resolved and are empty for a file that does not exist, so a missing file also
// gives an empty result. The added slash keeps out a sibling folder whose name merely begins with
// the same letters.
QString canonicalInside(const QString& path, const QString& folder) {
  const QString file = QFileInfo(path).canonicalFilePath();
  const QString dir = QFileInfo(folder).canonicalFilePath();
  if (file.isEmpty() || dir.isEmpty() || !file.startsWith(dir + QLatin1Char('/'))) return {};
  return file;
}

// Pictures whose row is gone (pruned by the 30-row cap, or left by a crash).
}  // namespace

// Pairs the rows of the first reading with the imported lines and notes each difference as a
// field, label, before and after entry. wasEdited follows from that list alone, so a difference
// that is not appended there does not count as an edit.
OcrAnalyticsDiffResult buildReceiptOcrDiff(const ReceiptImportResult& result, const ReceiptInitialSnapshot& snapshot) {
  OcrAnalyticsDiffResult out;
  const QString supplierBefore = snapshot.merchant.trimmed(),
                supplierAfter = result.supplierName.value_or(QString()).trimmed();
  // Both sides are trimmed and an absent value equals an empty one, so added spaces are no edit.
  if (supplierBefore != supplierAfter && !(supplierBefore.isEmpty() && supplierAfter.isEmpty()))
    out.editedFields.append(
        ocrEntry("supplier_name", QStringLiteral("ชื่อร้านค้า / ผู้จำหน่าย"), supplierBefore, supplierAfter));
  const QString invoiceBefore = snapshot.invoiceNumber.value_or(QString()).trimmed(),
                invoiceAfter = result.invoiceNumber.value_or(QString()).trimmed();
  if (invoiceBefore != invoiceAfter && !(invoiceBefore.isEmpty() && invoiceAfter.isEmpty()))
    out.editedFields.append(
        ocrEntry("invoice_number", QStringLiteral("เลขที่ใบเสร็จ / ใบกำกับ"), invoiceBefore, invoiceAfter));

  // Marks the imported lines that have no partner yet. With it, two rows both named "Milk" take
  // the first and the second "Milk" line rather than the same one twice.
  QList<bool> free(result.items.size(), true);
  for (int r = 0; r < snapshot.items.size(); ++r) {
    const ReceiptInitialLineSnapshot& row = snapshot.items.at(r);
    int partner = -1;
    const QString name = row.receiptName.trimmed();
    for (int i = 0; i < result.items.size() && partner < 0; ++i) {
      const QString raw = ocrTrimmedText(result.items.at(i).value("receipt_raw_name"));
      if (free.at(i) && !raw.isEmpty() && raw == name) partner = i;
    }
    // Without an equal name, the line at the same position is taken if it is still free. This
    // covers lines that carry no raw name.
    if (partner < 0 && r < result.items.size() && free.at(r)) partner = r;
    if (partner < 0) {
      // A row without a partner is an edit only if it started out selected; leaving out an
      // unselected row changes nothing.
      if (row.isSelected) out.editedFields.append(ocrEntry("item_unselected", row.receiptName, true, false));
      continue;
    }
    free[partner] = false;
    const QVariantMap& line = result.items.at(partner);
    const QVariant id = line.value("ingredient_id");
    // A null or absent id becomes nullopt, so a row that was unmatched before and after compares
    // as equal.
    const std::optional<QString> after = id.isNull() || !id.isValid() ? std::nullopt : std::optional(read::text(id));
    if (row.matchedIngredientId != after)
      out.editedFields.append(ocrEntry("ingredient_match", row.receiptName,
                                       row.matchedIngredientName.value_or(QStringLiteral("(ยังไม่จับคู่)")),
                                       read::text(line.value("ingredient_name"))));
    const QString unitBefore = row.matchedUnitName.value_or(QString()).trimmed(),
                  unitAfter = ocrTrimmedText(line.value("unit_name"));
    // A unit change needs a name on both sides; a unit missing on either side is not reported.
    if (!unitBefore.isEmpty() && !unitAfter.isEmpty() && unitBefore != unitAfter)
      out.editedFields.append(ocrEntry("unit", row.receiptName, unitBefore, unitAfter));
    const double q = ocrNumber(line.value("purchase_quantity"));
    // The tolerance hides rounding noise: 1 against 1.0005 is no edit, 1 against 1.01 is one. Text
    // that is no number reads as 0.
    if (std::fabs(q - row.purchaseQuantity) > 0.001)
      out.editedFields.append(ocrEntry("purchase_quantity", row.receiptName, row.purchaseQuantity, q));
    // A missing cost counts as 0 on either side, and costs may differ by up to 0.01: 12.50 to
    // 12.505 is ignored, 12.50 to 12.52 is recorded.
    const double cost = ocrNumber(line.value("unit_cost")), before = row.unitCost.value_or(0);
    if (std::fabs(cost - before) > 0.01) out.editedFields.append(ocrEntry("unit_cost", row.receiptName, before, cost));
  }
  QJsonArray finalItems;
  for (const QVariantMap& l : result.items)
    finalItems.append(QJsonObject{{"receipt_raw_name", ocrJson(l.value("receipt_raw_name"))},
                                  {"ingredient_id", ocrJson(l.value("ingredient_id"))},
                                  {"ingredient_name", ocrJson(l.value("ingredient_name"))},
                                  {"unit_name", ocrJson(l.value("unit_name"))},
                                  {"purchase_quantity", ocrJson(l.value("purchase_quantity"))},
                                  {"quantity_base", ocrJson(l.value("quantity_base"))},
                                  {"unit_cost", ocrJson(l.value("unit_cost"))}});
  out.finalUser = {
      {"supplier_name", supplierAfter}, {"invoice_number", invoiceAfter}, {"note", result.note}, {"items", finalItems}};
  out.initialOcr = initialOcrJson(snapshot);
  out.wasEdited = !out.editedFields.isEmpty();
  // Counts only the rows that had an ingredient match at the start: five rows with three matched
  // give 3. The imported count takes every result line.
  int matched = 0;
  for (const ReceiptInitialLineSnapshot& l : snapshot.items) matched += l.matchedIngredientId ? 1 : 0;
  out.itemsDetectedCount = matched;
  out.itemsImportedCount = int(result.items.size());
  return out;
}

// --- the queue -------------------------------------------------------------------

QCoro::Task<> SqliteOcrQueueStore::enqueue(OcrQueuedItem item) {
  // The payload is stored as compact JSON text with the current UTC time. The item's retryCount is
  // not passed on.
  auto job = DatabaseHelper::instance().insertOcrAnalyticsQueue(
      item.id, QString::fromUtf8(QJsonDocument(item.payload).toJson(QJsonDocument::Compact)), item.imagePath,
      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  co_await std::move(job);
}

// Rows with an unreadable payload are skipped, so the list can be shorter than the limit. An empty
// payload text is accepted and gives an item with an empty object.
QCoro::Task<QList<OcrQueuedItem>> SqliteOcrQueueStore::fetchPending(int limit) {
  auto job = DatabaseHelper::instance().getPendingOcrAnalyticsQueue(limit);
  const db::Rows rows = co_await std::move(job);
  QList<OcrQueuedItem> out;
  for (const QVariantMap& r : rows) {
    const QString text = read::text(r.value("payload_json"));
    QJsonObject payload;
    if (!text.isEmpty()) {
      const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
      if (!doc.isObject()) continue;  // left in the table
      payload = doc.object();
    }
    OcrQueuedItem item;
    item.id = read::text(r.value("id"));
    item.payload = payload;
    if (!read::isEmpty(r.value("image_path"))) item.imagePath = read::text(r.value("image_path"));
    item.retryCount = int(read::number(r.value("retry_count")).value_or(0));
    out << item;
  }
  co_return out;
}

QCoro::Task<> SqliteOcrQueueStore::incrementRetry(QString id) {
  auto job = DatabaseHelper::instance().incrementOcrAnalyticsRetry(id);
  co_await std::move(job);
}

QCoro::Task<> SqliteOcrQueueStore::remove(QString id) {
  auto job = DatabaseHelper::instance().deleteOcrAnalyticsQueueItem(id);
  co_await std::move(job);
}

// The rows are read before they are cleared, since their picture paths would be gone afterwards.
// The caller gets them back to delete those files.
QCoro::Task<QList<OcrQueuedItem>> SqliteOcrQueueStore::clearAll() {
  auto read = fetchPending(100);
  const QList<OcrQueuedItem> items = co_await std::move(read);
  auto job = DatabaseHelper::instance().clearOcrAnalyticsQueue();
  co_await std::move(job);
  co_return items;
}

// --- the service -----------------------------------------------------------------

OcrAnalyticsService::OcrAnalyticsService() : own_(std::make_unique<SqliteOcrQueueStore>()), store_(own_.get()) {}

OcrAnalyticsService& OcrAnalyticsService::instance() {
  static OcrAnalyticsService one;
  return one;
}

// A null store switches back to the service's own one. A store passed in is not owned and must
// outlive its use here.
void OcrAnalyticsService::setStoreForTesting(OcrQueueStore* store) { store_ = store ? store : own_.get(); }
OcrQueueStore& OcrAnalyticsService::store() { return *store_; }
void OcrAnalyticsService::setConnectivityForTesting(ConnectivityCheck check) { connectivity_ = std::move(check); }

QString OcrAnalyticsService::queueFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(kOcrFolderName);
}

// Deletes a picture only when it resolves to a file inside the queue folder; an absent, empty or
// outside path does nothing. Queue code should delete through here, because the path comes from a
// stored row.
void OcrAnalyticsService::deleteQueuedPicture(const std::optional<QString>& path) {
  if (!path || path->isEmpty()) return;
  const QString inside = canonicalInside(*path, queueFolder());
  if (!inside.isEmpty()) QFile::remove(inside);
}

// Fits the longer side to kMaxSide and keeps the proportions; smaller pictures are never enlarged.
// A picture twice kMaxSide wide and 1000 high becomes kMaxSide wide and 500 high.
QSize OcrAnalyticsService::storedSize(QSize s) {
  if (s.width() <= kMaxSide && s.height() <= kMaxSide) return s;
  if (s.height() > s.width()) return {int(std::lround(double(s.width()) * kMaxSide / s.height())), kMaxSide};
  return {kMaxSide, int(std::lround(double(s.height()) * kMaxSide / s.width()))};
}

// An empty result means the bytes could not be decoded or encoded. It runs on a worker thread, so
// it must not touch the service's members.
QByteArray OcrAnalyticsService::resizeAndEncodeJpeg(const QByteArray& bytes) {
  QImage img;
  if (!img.loadFromData(bytes) || img.isNull()) return {};
  const QSize target = storedSize(img.size());
  // The target already has the right proportions, so the ratio is ignored here to hit that exact
  // size.
  if (target != img.size()) img = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  // JPEG has no transparency, so the image is converted to a format without an alpha channel
  // first.
  if (!writer.write(img.convertToFormat(QImage::Format_RGB32))) return {};
  return out;
}

// Deletes the .jpg files in the queue folder that no row names. It must run after the row is
// written, or the picture would look like an orphan.
QCoro::Task<> OcrAnalyticsService::removeOrphanPictures() {
  // A scan being recorded has its picture on disk before its row: it is
  // left alone, and so is every picture when a scan's row was written while
  // the rows were read (the list read may miss it).
  const quint64 recordedBefore = recorded_;
  auto job = store().fetchPending(100);
  const QList<OcrQueuedItem> rows = co_await std::move(job);
  if (recorded_ != recordedBefore) co_return;
  // Copied after the wait, so it also holds scans that began while the rows were being read.
  QSet<QString> kept = recording_;
  // Compares bare file names, so a different spelling of the folder path does not matter.
  for (const OcrQueuedItem& r : rows)
    if (r.imagePath) kept.insert(QFileInfo(*r.imagePath).fileName());
  const QDir dir(queueFolder());
  for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files))
    if (!kept.contains(name)) deleteQueuedPicture(dir.filePath(name));
}

// Shrinks the picture into the queue folder and returns its new path, or nullopt when any step
// fails. The file name must stay id + ".jpg", because recordReceiptScan() shields exactly that
// name from the sweep.
QCoro::Task<std::optional<QString>> OcrAnalyticsService::persistCompressedImage(QString path, QString id) {
  QFile in(path);
  if (!in.exists() || in.size() > kMaxOcrPictureBytes || !in.open(QIODevice::ReadOnly)) co_return std::nullopt;
  const QByteArray bytes = in.read(kMaxOcrPictureBytes + 1);
  in.close();
  // Decoding and scaling run on the thread pool to keep the calling thread free. The lambda holds
  // its own copy of the bytes.
  auto future = QtConcurrent::run([bytes] { return resizeAndEncodeJpeg(bytes); });
  const QByteArray jpeg = co_await std::move(future);
  if (jpeg.isEmpty()) co_return std::nullopt;
  if (!QDir().mkpath(queueFolder())) co_return std::nullopt;
  const QString target = QDir(queueFolder()).filePath(id + QStringLiteral(".jpg"));
  // QSaveFile puts the file in place only on commit(), so a failed write leaves no half picture
  // under the final name.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) co_return std::nullopt;
  co_return target;
}

// Takes its arguments by value because the coroutine may go on after the caller's own objects are
// gone. Standard exceptions are logged here and do not reach the caller; with the preference off
// nothing is written.
QCoro::Task<> OcrAnalyticsService::recordReceiptScan(QString picturePath, ReceiptImportResult result,
                                                     ReceiptInitialSnapshot snapshot) {
  try {
    auto enabledJob = isEnabled();
    const bool enabled = co_await std::move(enabledJob);
    if (!enabled) co_return;
    const OcrAnalyticsDiffResult diff = buildReceiptOcrDiff(result, snapshot);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // From before its picture is written until its row is: no sweep takes it.
    const QString pictureName = id + QStringLiteral(".jpg");
    recording_.insert(pictureName);
    // Runs on every way out, exceptions included. It fires after this scan's own sweep below, so
    // the raised count does not cancel that sweep, only one of another caller that is still
    // reading rows.
    const auto recorded = qScopeGuard([this, pictureName] {
      recording_.remove(pictureName);
      ++recorded_;
    });
    std::optional<QString> image;
    // If storing the picture fails, image stays empty and the report is still queued without it.
    if (!picturePath.isEmpty()) {
      auto job = persistCompressedImage(picturePath, id);
      image = co_await std::move(job);
    }
    auto brandJob = StorageService::getBrandId();
    const QString storedBrand = co_await std::move(brandJob);
    const QString brand = storedBrand.trimmed();
    QJsonObject report;
    // A blank brand leaves the key out instead of sending an empty one.
    if (!brand.isEmpty()) report.insert("brand_id", brand);
    report.insert("scan_kind", QStringLiteral("ingredient_receipt"));
    report.insert("items_detected_count", diff.itemsDetectedCount);
    report.insert("items_imported_count", diff.itemsImportedCount);
    report.insert("was_edited", diff.wasEdited);
    report.insert("edited_fields", diff.editedFields);
    report.insert("initial_ocr", diff.initialOcr);
    report.insert("final_user", diff.finalUser);
    report.insert("network_type", QStringLiteral("wifi"));
    report.insert("platform", QStringLiteral("windows"));
    report.insert("app_version", QStringLiteral("2.2.25"));
    report.insert("captured_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    OcrQueuedItem item{id, report, image, 0};
    auto enqueueJob = store().enqueue(item);
    co_await std::move(enqueueJob);
    // The cap may have pushed out older rows: their pictures go too.
    auto orphans = removeOrphanPictures();
    co_await std::move(orphans);
    // Detached, so recording a scan does not wait for uploads.
    startDetached(flushPendingOnWifi());
  } catch (const std::exception& e) {
    qCWarning(lcIngredients).noquote() << "[OcrAnalyticsService] Failed to enqueue receipt scan:" << e.what();
  }
}

QCoro::Task<bool> OcrAnalyticsService::isEnabled() {
  try {
    auto job = shellServices().preference(kPreference);
    const QVariant v = co_await std::move(job);
    // A preference that was never set counts as allowed.
    if (!v.isValid() || v.isNull()) co_return true;
    co_return read::isTrue(v);
  } catch (const std::exception&) {
    // A failing read counts as allowed.
  }
  co_return true;
}

// The preference is saved before the queue is cleared: a running pass asks again before each item
// and so stops. If saving throws, the queue stays as it was.
QCoro::Task<> OcrAnalyticsService::setEnabled(bool enabled) {
  try {
    auto job = shellServices().setPreference(kPreference, enabled);
    co_await std::move(job);
    if (enabled) {
      startDetached(flushPendingOnWifi());
      co_return;
    }
    auto clear = store().clearAll();
    const QList<OcrQueuedItem> removed = co_await std::move(clear);
    for (const OcrQueuedItem& i : removed) deleteQueuedPicture(i.imagePath);
    // This second round also takes pictures that had no row and so were not in the returned list.
    const QDir dir(queueFolder());
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files))
      deleteQueuedPicture(dir.filePath(name));
  } catch (const std::exception& e) {
    qCWarning(lcIngredients).noquote() << "[OcrAnalyticsService] Failed to change the uploads:" << e.what();
  }
}

bool OcrAnalyticsService::isWifiOrEthernetResults(const QStringList& kinds) {
  return kinds.contains(QStringLiteral("wifi")) || kinds.contains(QStringLiteral("ethernet"));
}

QCoro::Task<bool> OcrAnalyticsService::isWifiReady() {
  try {
    QStringList kinds;
    if (connectivity_) {
      auto job = connectivity_();
      kinds = co_await std::move(job);
    } else {
      auto call = quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/connectivity"),
                                                               QStringLiteral("check"));
      const quorvane::MethodReply reply = co_await std::move(call);
      // An error reply counts as no Wi-Fi, so the rows simply stay queued.
      if (!reply.ok()) co_return false;
      for (const QVariant& v : read::list(reply.value)) kinds << read::trimmed(v);
    }
    co_return isWifiOrEthernetResults(kinds);
  } catch (const std::exception&) {
    // A failing check counts as no Wi-Fi.
  }
  co_return false;
}

// Sends one report as a multipart form and returns the HTTP status. It can also throw, which
// onePass() handles separately.
QCoro::Task<int> OcrAnalyticsService::uploadItem(OcrQueuedItem item) {
  auto tokenJob = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenJob);
  // Without a token nothing is sent. Answering 401 makes the pass stop and keep the row, as if the
  // server had refused the login.
  if (!token || token->isEmpty()) co_return 401;
  // A random boundary is practically certain not to occur in the JSON or the picture. The header
  // below must carry the same one.
  const QByteArray boundary = "----qvocr" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
  QByteArray body;
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"payload\"\r\n"
          "Content-Type: application/json; charset=utf-8\r\n\r\n";
  body += QJsonDocument(item.payload).toJson(QJsonDocument::Compact) + "\r\n";
  if (item.imagePath && !item.imagePath->isEmpty()) {
    const QString inside = canonicalInside(*item.imagePath, queueFolder());
    QFile f(inside);
    // A picture that is missing or cannot be opened is left out and the report goes alone.
    if (!inside.isEmpty() && f.open(QIODevice::ReadOnly)) {
      const QString ext = QFileInfo(inside).suffix().toLower();
      const QByteArray type = ext == QLatin1String("webp")  ? "image/webp"
                              : ext == QLatin1String("png") ? "image/png"
                                                            : "image/jpeg";
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
              QFileInfo(inside).fileName().toUtf8() + "\"\r\nContent-Type: " + type + "\r\n\r\n";
      body += f.readAll() + "\r\n";
    }
  }
  // The two dashes after the boundary mark the end of the form.
  body += "--" + boundary + "--\r\n";
  auto job = net::send({.method = "POST",
                        .url = ApiService::ocrAnalytics(),
                        .token = token,
                        .body = body,
                        .timeoutMs = kUploadTimeoutMs,
                        .extra = {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                        .json = false});
  const ApiResponse r = co_await std::move(job);
  co_return r.statusCode;
}

QCoro::Task<bool> OcrAnalyticsService::onePass() {
  // Cleared before the first wait, so a flush requested during the pass is still seen in the value
  // returned at its end.
  runAgain_ = false;
  ++passes_;
  auto enabledJob = isEnabled();
  const bool enabled = co_await std::move(enabledJob);
  if (!enabled) co_return false;
  auto wifiJob = isWifiReady();
  const bool wifi = co_await std::move(wifiJob);
  if (!wifi) co_return false;
  // One pass handles at most kBatch rows; the others wait for a later pass.
  auto fetch = store().fetchPending(kBatch);
  const QList<OcrQueuedItem> items = co_await std::move(fetch);
  if (items.isEmpty()) co_return false;
  // Counts a failed try, or drops the row and its picture once kMaxRetries tries have failed: a
  // count of kMaxRetries - 1 is the last one. The lambda must stay alive while its coroutine is
  // awaited, as its captured this lives in it.
  const auto retryOrDelete = [this](OcrQueuedItem item) -> QCoro::Task<> {
    if (item.retryCount + 1 < kMaxRetries) {
      auto job = store().incrementRetry(item.id);
      co_await std::move(job);
    } else {
      auto job = store().remove(item.id);
      co_await std::move(job);
      deleteQueuedPicture(item.imagePath);
    }
  };
  for (const OcrQueuedItem& item : items) {
    // Asked again for every item, because the user or the network may have changed during the
    // previous upload.
    auto stillEnabled = isEnabled();
    const bool on = co_await std::move(stillEnabled);
    auto stillWifi = isWifiReady();
    const bool connected = co_await std::move(stillWifi);
    if (!on || !connected) co_return runAgain_;
    int status = 0;
    bool failed = false;
    try {
      auto job = uploadItem(item);
      status = co_await std::move(job);
    } catch (const std::exception&) {
      failed = true;  // a time-out or no network: counted below
    }
    // Handled outside the catch block because C++ does not allow co_await inside one. The pass
    // ends here, leaving the remaining items' counts untouched.
    if (failed) {
      auto job = retryOrDelete(item);
      co_await std::move(job);
      co_return runAgain_;
    }
    // 400 and 413 also remove the row: the same body would be refused again.
    if ((status >= 200 && status < 300) || status == 400 || status == 413) {
      auto job = store().remove(item.id);
      co_await std::move(job);
      deleteQueuedPicture(item.imagePath);
    } else if (status == 401 || status == 403) {
      // A login problem concerns every item, so the pass stops and no retry is counted.
      co_return runAgain_;
    } else {
      // Any other status, such as 500, costs this item one try and the pass goes on.
      auto job = retryOrDelete(item);
      co_await std::move(job);
    }
  }
  co_return runAgain_;
}

// Only one flush runs at a time. A call during a running one just asks for another pass and
// returns without waiting for it.
QCoro::Task<> OcrAnalyticsService::flushPendingOnWifi() {
  if (running_) {
    runAgain_ = true;
    co_return;
  }
  // No co_await may come between the test above and this line, or two callers could both start.
  running_ = true;
  try {
    bool again = true;
    while (again) {
      auto pass = onePass();
      again = co_await std::move(pass);
    }
    // Pictures whose row is gone (the 30-row cap, a crash) go with the flush.
    auto orphans = removeOrphanPictures();
    co_await std::move(orphans);
  } catch (const std::exception& e) {
    qCWarning(lcIngredients).noquote() << "[OcrAnalyticsService] Flush stopped:" << e.what();
  }
  // Reached after a logged failure too; left set, it would turn every later flush into a mere
  // request.
  running_ = false;
}

// Sends what earlier runs left behind, since the rows are kept in the database.
QCoro::Task<> OcrAnalyticsService::initializeAndFlush() {
  auto job = flushPendingOnWifi();
  co_await std::move(job);
}

}  // namespace qv::ingredients
