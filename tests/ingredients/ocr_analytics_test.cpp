// The receipt-scan reports: the picture sizes stored, the comparison of the
// scan with what the user confirmed, and the queue (the real SQLite table and
// picture folder) uploaded to the local server's "/analytics/ocr-scans":
// statuses, single flight, ten a flush, no upload on a mobile connection,
// switching off clearing rows and pictures, the server's own refusals.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include "connectivity/connectivity_plugin.h"
#include "connectivity/connectivity_source.h"
#include "data/database_helper.h"
#include "ingredients/ocr_analytics_service.h"
#include "quorvane/engine.h"
#include "session/shell_services.h"
#include "session/storage_service.h"
#include "support/drawn_picture.h"
#include "support/owner_on_server.h"
#include "support/test_support.h"

using namespace qv::ingredients;
using qvtest::LocalServer;

namespace {

class OcrConnections : public qvconnectivity::Source {
 public:
  QStringList now{"wifi"};
  QStringList current() const override { return now; }
};

QByteArray ocrPng(int w, int h) { return qvtest::drawnPicture(QColor(240, 240, 240), QSize(w, h)); }

ReceiptInitialSnapshot threeRows() {
  ReceiptInitialSnapshot s;
  s.merchant = "Makro";
  for (const QString& n : {QString("หมู"), QString("ไก่"), QString("กุ้ง")}) {
    ReceiptInitialLineSnapshot l;
    l.receiptName = n;
    l.matchedIngredientId = "id-" + n;
    l.matchedIngredientName = n;
    l.matchedUnitName = "กก.";
    l.purchaseQuantity = 2;
    l.unitCost = 10;
    l.confidence = 0.87654;
    s.items << l;
  }
  return s;
}
QVariantMap importedLine(const QString& raw, const QString& id, double q = 2) {
  return {{"receipt_raw_name", raw}, {"ingredient_id", id}, {"ingredient_name", raw}, {"unit_name", "กก."},
          {"purchase_quantity", q},  {"quantity_base", q},  {"unit_cost", 10}};
}
QStringList fieldsOf(const OcrAnalyticsDiffResult& d) {
  QStringList out;
  for (const QJsonValue& v : d.editedFields)
    out << v.toObject().value("field").toString() + ":" + v.toObject().value("label").toString();
  return out;
}

TEST(OcrAnalytics, StoredSizesAndComparison) {
  struct Case {
    QSize in, out;
  };
  for (const Case& c : QList<Case>{{{4000, 3000}, {1280, 960}},
                                   {{3000, 4000}, {960, 1280}},
                                   {{2000, 2000}, {1280, 1280}},
                                   {{1000, 800}, {1000, 800}}})
    EXPECT_EQ(OcrAnalyticsService::storedSize(c.in), c.out);
  const QByteArray jpeg = OcrAnalyticsService::resizeAndEncodeJpeg(ocrPng(4000, 3000));
  QImage back;
  ASSERT_TRUE(back.loadFromData(jpeg, "JPEG"));
  EXPECT_EQ(back.size(), QSize(1280, 960));
  EXPECT_TRUE(OcrAnalyticsService::resizeAndEncodeJpeg("not a picture").isEmpty());

  const ReceiptInitialSnapshot s = threeRows();
  ReceiptImportResult lastOff{
      QString("Makro"), std::nullopt, "n", {importedLine("หมู", "id-หมู"), importedLine("ไก่", "id-ไก่")}};
  EXPECT_EQ(fieldsOf(buildReceiptOcrDiff(lastOff, s)), QStringList{"item_unselected:กุ้ง"});
  // The first row left out: it pairs by position with the second's line,
  // the second with the third's, and the third is the one reported.
  ReceiptImportResult firstOff{
      QString("Makro"), std::nullopt, "n", {importedLine("ไก่", "id-ไก่"), importedLine("กุ้ง", "id-กุ้ง")}};
  const QStringList f = fieldsOf(buildReceiptOcrDiff(firstOff, s));
  EXPECT_TRUE(f.contains("item_unselected:กุ้ง")) << f.join(",").toStdString();
  EXPECT_TRUE(f.contains("ingredient_match:หมู")) << f.join(",").toStdString();
  // Quantities within 0.001 are the same; a matched unmatched row says so.
  ReceiptInitialSnapshot one = threeRows();
  one.items = {one.items.first()};
  one.items[0].matchedIngredientId.reset();
  one.items[0].matchedIngredientName.reset();
  ReceiptImportResult edited{QString("Lotus"), QString("INV-1"), "n", {importedLine("หมู", "id-หมู", 2.0005)}};
  const OcrAnalyticsDiffResult d = buildReceiptOcrDiff(edited, one);
  EXPECT_EQ(fieldsOf(d), (QStringList{"supplier_name:ชื่อร้านค้า / ผู้จำหน่าย", "invoice_number:เลขที่ใบเสร็จ / ใบกำกับ",
                                      "ingredient_match:หมู"}));
  EXPECT_EQ(d.editedFields.at(2).toObject().value("before").toString(), "(ยังไม่จับคู่)");
  edited.items[0]["purchase_quantity"] = 2.01;
  EXPECT_TRUE(fieldsOf(buildReceiptOcrDiff(edited, one)).contains("purchase_quantity:หมู"));
  EXPECT_TRUE(d.wasEdited);
  EXPECT_EQ(d.itemsDetectedCount, 0);
  EXPECT_EQ(d.initialOcr.value("items").toArray().first().toObject().value("confidence").toDouble(), 0.877);
}

// The real queue, whose next write or next read can be held until released.
class HeldQueue : public OcrQueueStore {
 public:
  bool holdEnqueue = false, holdFetch = false;
  bool waiting = false;
  HeldQueue() { gate_.setSingleShot(true); }
  void release() { gate_.start(0); }
  QCoro::Task<> enqueue(OcrQueuedItem item) override {
    if (std::exchange(holdEnqueue, false)) co_await held();
    co_await real_.enqueue(std::move(item));
  }
  QCoro::Task<QList<OcrQueuedItem>> fetchPending(int limit) override {
    QList<OcrQueuedItem> rows = co_await real_.fetchPending(limit);
    if (std::exchange(holdFetch, false)) co_await held();
    co_return rows;
  }
  QCoro::Task<> incrementRetry(QString id) override { co_await real_.incrementRetry(std::move(id)); }
  QCoro::Task<> remove(QString id) override { co_await real_.remove(std::move(id)); }
  QCoro::Task<QList<OcrQueuedItem>> clearAll() override { co_return co_await real_.clearAll(); }

 private:
  QCoro::Task<> held() {
    waiting = true;
    co_await qCoro(&gate_, &QTimer::timeout);
    waiting = false;
  }
  SqliteOcrQueueStore real_;
  QTimer gate_;
};

class OcrUploadsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  static void SetUpTestSuite() {
    qvconnectivity::setSourceForTesting(&connections());
    static quorvane::PluginRegistrar reg(QStringLiteral("ConnectivityPlugin"));
    ConnectivityPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&reg));
    OwnerOnServerTest::SetUpTestSuite();
  }
  static OcrConnections& connections() {
    static OcrConnections c;
    return c;
  }
  // The uploads are counted on the server's table.
  OcrUploadsOnServer() { resetServerData = true; }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    connections().now = {"wifi"};
    qvtest::await(qv::shellServices().setPreference(OcrAnalyticsService::kPreference, true));
    qvtest::await(qv::DatabaseHelper::instance().clearOcrAnalyticsQueue());
    QDir(OcrAnalyticsService::queueFolder()).removeRecursively();
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "%s\n", server->serverLog().right(3000).toUtf8().constData());
    OwnerOnServerTest::TearDown();
  }
  OcrAnalyticsService& service() { return OcrAnalyticsService::instance(); }
  // n reports with pictures, a millisecond apart (the queue goes by the
  // time each was stored).
  void queue(int n) {
    QDir().mkpath(OcrAnalyticsService::queueFolder());
    for (int i = 0; i < n; ++i) {
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      const QString pic = QDir(OcrAnalyticsService::queueFolder()).filePath(id + ".jpg");
      QFile f(pic);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(OcrAnalyticsService::resizeAndEncodeJpeg(ocrPng(40, 30)));
      f.close();
      qvtest::await(
          service().store().enqueue({id, QJsonObject{{"scan_kind", "ingredient_receipt"}, {"n", i}}, pic, 0}));
      const qint64 at = QDateTime::currentMSecsSinceEpoch();
      EXPECT_TRUE(qvtest::waitUntil([at] { return QDateTime::currentMSecsSinceEpoch() > at; }));
    }
  }
  QList<OcrQueuedItem> pending() { return qvtest::await(service().store().fetchPending(100)); }
  int pictures() { return int(QDir(OcrAnalyticsService::queueFolder()).entryList({"*.jpg"}, QDir::Files).size()); }
  int stored() { return server->scalar("SELECT COUNT(*) FROM ocr_scans").toInt(); }
  void flush() { qvtest::await(service().flushPendingOnWifi(), 60000); }
};

TEST_F(OcrUploadsOnServer, TenAFlushStatusesAndRetries) {
  queue(25);
  flush();
  EXPECT_EQ(pending().size(), 15);
  EXPECT_EQ(pictures(), 15);
  EXPECT_EQ(stored(), 10);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM ocr_scans WHERE image_file IS NOT NULL").toInt(), 10);
  flush();
  flush();
  EXPECT_TRUE(pending().isEmpty());

  // 500 five times: four counted retries, the fifth failure deletes it.
  queue(1);
  ASSERT_TRUE(server->setFault("POST", "/api/analytics/ocr-scans", 500, 5));
  for (int i = 1; i <= 4; ++i) {
    flush();
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending().first().retryCount, i);
  }
  flush();
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_EQ(pictures(), 0);

  // 401 leaves the row as it was and stops the pass; 400 and 413 drop it.
  queue(2);
  ASSERT_TRUE(server->setFault("POST", "/api/analytics/ocr-scans", 401, 1));
  flush();
  ASSERT_EQ(pending().size(), 2);
  EXPECT_EQ(pending().first().retryCount, 0);
  ASSERT_TRUE(server->setFault("POST", "/api/analytics/ocr-scans", 400, 1));
  ASSERT_TRUE(server->setFault("POST", "/api/analytics/ocr-scans", 413, 1));
  const int before = stored();
  flush();
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_LE(stored() - before, 1);
}

TEST_F(OcrUploadsOnServer, SingleFlightMobileAndSwitchingOff) {
  queue(12);
  // Two requests during a pass give one more pass, not two.
  const int passes = service().passes();
  auto first = service().flushPendingOnWifi();
  EXPECT_TRUE(service().isFlushing());
  qvtest::await(service().flushPendingOnWifi());
  qvtest::await(service().flushPendingOnWifi());
  qvtest::await(std::move(first), 60000);
  EXPECT_EQ(service().passes() - passes, 2);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_FALSE(service().isFlushing());

  queue(3);
  for (const QStringList& kinds : QList<QStringList>{{"mobile"}, {"none"}}) {
    connections().now = kinds;
    EXPECT_FALSE(qvtest::await(service().isWifiReady()));
    flush();
    EXPECT_EQ(pending().size(), 3);
  }
  connections().now = {"ethernet"};
  EXPECT_TRUE(qvtest::await(service().isWifiReady()));
  // A picture without a row goes at the next flush; switching off clears the rest.
  QFile stray(QDir(OcrAnalyticsService::queueFolder()).filePath("stray.jpg"));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  connections().now = {"none"};
  flush();
  EXPECT_FALSE(QFile::exists(stray.fileName()));
  EXPECT_EQ(pictures(), 3);
  qvtest::await(service().setEnabled(false));
  EXPECT_FALSE(qvtest::await(service().isEnabled()));
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_EQ(pictures(), 0);
  // Off: a confirmed scan leaves nothing.
  ReceiptImportResult r{QString("Makro"), std::nullopt, "n", {importedLine("หมู", "id-หมู")}};
  qvtest::await(service().recordReceiptScan({}, r, threeRows()));
  EXPECT_TRUE(pending().isEmpty());
  qvtest::await(service().setEnabled(true));
}

TEST_F(OcrUploadsOnServer, ServerRefusals) {
  const QString token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  const auto post = [&](const QByteArray& payload, const QByteArray& image, const QString& bearer) {
    QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n" + payload + "\r\n";
    if (!image.isNull())
      body += "--b\r\nContent-Disposition: form-data; name=\"image\"; filename=\"x.jpg\"\r\n\r\n" + image + "\r\n";
    body += "--b--\r\n";
    return server
        ->request("POST", "/api/analytics/ocr-scans", body, bearer, {},
                  {{"Content-Type", "multipart/form-data; boundary=b"}})
        .status;
  };
  const QByteArray jpeg = OcrAnalyticsService::resizeAndEncodeJpeg(ocrPng(20, 20));
  EXPECT_EQ(post("{}", jpeg, token), 200);
  EXPECT_EQ(post("[1]", {}, token), 400);
  EXPECT_EQ(post("{}", "GIF89a....", token), 400);
  EXPECT_EQ(post("{\"x\":\"" + QByteArray(300 * 1024, 'a') + "\"}", {}, token), 413);
  EXPECT_EQ(post("{}", {}, QString()), 401);
}

// The sweep of pictures without a row never takes the picture of a scan
// being recorded: neither while its row is being written nor when the row
// was written while the sweep read the rows.
TEST_F(OcrUploadsOnServer, SweepLeavesScansBeingRecorded) {
  HeldQueue held;
  service().setStoreForTesting(&held);
  // A recorded scan starts a flush of its own: each step waits for it to end,
  // and so does the end (the held queue goes with the case).
  const auto idle = [this] { return qvtest::waitUntil([this] { return !service().isFlushing(); }, 20000); };
  const auto restore = qScopeGuard([&] {
    held.release();
    idle();
    service().setStoreForTesting(nullptr);
  });
  ASSERT_TRUE(idle());
  QTemporaryDir dir;
  const QString picture = dir.filePath("receipt.png");
  QFile f(picture);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ocrPng(60, 80));
  f.close();
  const ReceiptImportResult r{QString("Makro"), std::nullopt, "n", {importedLine("หมู", "id-หมู")}};
  connections().now = {"none"};  // a flush only sweeps

  held.holdEnqueue = true;
  auto first = service().recordReceiptScan(picture, r, threeRows());
  ASSERT_TRUE(qvtest::waitUntil([&] { return held.waiting; }, 20000));
  ASSERT_EQ(pictures(), 1);
  flush();
  EXPECT_EQ(pictures(), 1);
  held.release();
  qvtest::await(std::move(first), 20000);
  ASSERT_TRUE(idle());

  held.holdFetch = true;
  auto sweep = service().flushPendingOnWifi();
  ASSERT_TRUE(qvtest::waitUntil([&] { return held.waiting; }, 20000));
  qvtest::await(service().recordReceiptScan(picture, r, threeRows()), 20000);
  held.release();
  qvtest::await(std::move(sweep), 20000);
  ASSERT_TRUE(idle());

  const QList<OcrQueuedItem> rows = pending();
  ASSERT_EQ(rows.size(), 2);
  for (const OcrQueuedItem& row : rows) EXPECT_TRUE(row.imagePath && QFile::exists(*row.imagePath));
  EXPECT_EQ(pictures(), 2);
}

}  // namespace
