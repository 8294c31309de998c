// The single owner of the local database: opens it once per process, creates
// or upgrades the schema, offers the late-column checks and a few small row
// operations (printer settings, receipt-scan analytics queue, sample products).
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv {

class DatabaseHelper {
 public:
  static constexpr int kSchemaVersion = 20;

  static DatabaseHelper& instance();

  // The database file in the per-user application data folder.
  static QString databasePath();

  // The open connection; the same one for the whole run. Throws on a failed open.
  QCoro::Task<std::shared_ptr<db::Database>> database();
  // Closes the connection and deletes the file with its companions.
  QCoro::Task<> deleteLocalDatabase();

  // Idempotent column checks. Each public form awaits the database and runs
  // its connection form as one job; the upgrade runs the connection forms.
  QCoro::Task<> ensureTablesTable();
  QCoro::Task<> ensureProductOptionsColumn();
  QCoro::Task<> ensureOrderItemStaffIdColumn();
  QCoro::Task<> ensureOrderItemToppingsColumn();
  QCoro::Task<> ensureOrderTokenColumns();
  QCoro::Task<> ensurePaiOrderVatColumns();
  QCoro::Task<> ensureStockAdjustmentDraftsTable();
  QCoro::Task<> ensurePrinterSettingsTable();

  static void ensureTablesTable(db::Connection& c);
  static void ensureProductOptionsColumn(db::Connection& c);
  static void ensureOrderItemStaffIdColumn(db::Connection& c);
  static void ensureOrderItemToppingsColumn(db::Connection& c);
  static void ensureOrderTokenColumns(db::Connection& c);
  // orders.sent_at: when a table order was handed to the backend (queued for
  // it, or listed by it). Rows older than the column count as handed over.
  static void ensureOrderSentColumn(db::Connection& c);
  // order_items.is_local (1: a line added or changed on this device and not
  // sent yet) and order_items.cloud_qty (such a line the backend holds: the
  // count it holds there). Rows older than the columns are not local.
  static void ensureOrderItemLocalColumns(db::Connection& c);
  // order_items.line_position: a line's place in its bill (walk-in drafts and
  // held bills), kept when the line's row is rewritten. Rows older than the
  // column get the places they were read in before (by created_at, then as
  // stored).
  static void ensureOrderItemPositionColumn(db::Connection& c);
  static void ensurePaiOrderVatColumns(db::Connection& c);
  static void ensureStockAdjustmentDraftsTable(db::Connection& c);
  static void ensurePrinterSettingsTable(db::Connection& c);

  // ---- Printer settings of a shop.
  // Values of a save; an absent value keeps what is stored.
  struct PrinterSettingsValues {
    std::optional<QString> ip, mac, kitchenIp, barIp, windowsPrinter;
    std::optional<qint64> copies, orderCopies, feedLines, fontScale;
    std::optional<QString> paperSize, kitchenPaperSize, barPaperSize, bluetoothPaperSize, cashierPrintChannel;
  };
  // The shop's row, or nothing when it has none.
  QCoro::Task<std::optional<QVariantMap>> getPrinterSettings(QString brandId);
  // Merges the values into the stored row and writes it, as one job so that
  // overlapping saves of a shop cannot lose one another.
  QCoro::Task<> savePrinterSettings(QString brandId, PrinterSettingsValues values);
  // The merge itself: the full row written for stored (may be empty).
  static QVariantMap mergePrinterSettings(const QString& brandId, const std::optional<QVariantMap>& stored,
                                          const PrinterSettingsValues& values, const QString& updatedAt);

  // ---- Receipt-scan analytics queue (newest 30 kept).
  static constexpr int kOcrQueueKeep = 30;
  QCoro::Task<> insertOcrAnalyticsQueue(QString id, QString payloadJson, std::optional<QString> imagePath,
                                        QString createdAt);
  QCoro::Task<db::Rows> getPendingOcrAnalyticsQueue(int limit);
  QCoro::Task<> incrementOcrAnalyticsRetry(QString id);
  QCoro::Task<> deleteOcrAnalyticsQueueItem(QString id);
  QCoro::Task<> clearOcrAnalyticsQueue();

  // ---- Up to four products of the shop for the receipt preview.
  QCoro::Task<db::Rows> getSampleProductsForReceipt(QString brandId);

 private:
  DatabaseHelper() = default;

  QCoro::Task<std::shared_ptr<db::Database>> initDB();
  static void configureDB(db::Connection& c);
  static void createDB(db::Connection& c, int version);
  static void upgradeDB(db::Connection& c, int oldVersion, int newVersion);

  static void createTablesTable(db::Connection& c);
  static void createPrinterSettingsTable(db::Connection& c);
  static void createStockAdjustmentDraftsTable(db::Connection& c);
  static void createOcrAnalyticsQueueTable(db::Connection& c);
  static void ensureTablesColumns(db::Connection& c);
  static void ensureProductMenuColumns(db::Connection& c);

  QCoro::Task<> runCheck(void (*check)(db::Connection&));

  static std::shared_ptr<db::Database> cachedDatabase;
};

}  // namespace qv
