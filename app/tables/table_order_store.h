// The table bills and held bills in the local database. Each write is one
// transaction, so an order is never left half written: its row, all of its
// line rows, and (when the lines came from the walk-in bill) the removal of
// the walk-in draft go together. Saves of one order run in the order they
// were asked for, and one that a newer save overtook before it started is
// skipped, so the latest save's rows win. Every statement binds its values.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv::tables {

struct OrderSave {
  QVariantMap orderRow;
  QList<QVariantMap> itemRows;
  // The walk-in draft whose rows go in the same transaction.
  std::optional<QString> releaseDraftId;
  // Only the walk-in draft removal (a group with nothing to store).
  bool orderless = false;
  // A sync-queue entry written with the rows ("type" and "payload").
  std::optional<QVariantMap> queueEntry;
  // The backend already holds the order (it has listed it).
  bool backendHolds = false;
  // Walk-in draft rows written in the same transaction (lines moved from the
  // table to the walk-in bill).
  struct WalkInRows {
    QString brandId;
    QString draftId;
    QList<QVariantMap> lines;
    double total = 0;
    QString createdAt;
  };
  std::optional<WalkInRows> walkIn;
};

struct SaveResult {
  bool written = false;
  qint64 queueId = 0;
};

class TableOrderStore {
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<db::Database>>()>;
  static void setOpenerForTests(Opener opener);

  // True when the rows were written; false when a newer save of the same
  // order took its place. Throws on a database error.
  static QCoro::Task<SaveResult> save(OrderSave job);
  static QCoro::Task<> deleteQueueRow(qint64 id);
  // Those of the orders that were ever handed to the backend (queued for
  // it or listed by it).
  static QCoro::Task<QStringList> handedOver(QStringList orderIds);
  static QCoro::Task<> deleteItem(QString itemId);
  static QCoro::Task<> markItemCancelled(QString itemId, QString at, QString by);
  // The walk-in draft's order row and line rows.
  static QCoro::Task<> deleteWalkInDraft(QString draftId);
  // Writes the walk-in bill's lines as the draft's rows (the row of the
  // draft made when missing), with its total.
  static QCoro::Task<> writeWalkInDraft(QString brandId, QString draftId, QList<QVariantMap> lines, double total,
                                        QString createdAt);

  // ---- held bills ---------------------------------------------------------
  // The store's held bills, newest created first.
  static QCoro::Task<QList<QVariantMap>> heldBills(QString brandId);
  // Every current line upserted, then the draft row paused under label.
  static QCoro::Task<> holdBill(QString brandId, QString draftId, QList<QVariantMap> liveLines,
                                QList<QVariantMap> cancelledLines, double total, QString label);
  static QCoro::Task<QList<QVariantMap>> heldLiveRows(QString heldId);
  static QCoro::Task<> deleteOrderWithItems(QString orderId);
  static QCoro::Task<> recallHeldBill(QString heldId);
  // The held bill gone and the bill's draft rewritten with the merged
  // lines, together.
  static QCoro::Task<> mergeHeldBill(QString brandId, QString heldId, QString draftId, QList<QVariantMap> lines,
                                     double total, QString createdAt);

  // ---- whole-bill cancel ----------------------------------------------------
  // Local grouped copies gone, the orders cancelled, the queue entry written.
  static QCoro::Task<> cancelTableOrders(QStringList orderIds, QString by, QString at, QVariantMap queuePayload);
  static QCoro::Task<> cancelWalkInOrder(QVariantMap orderRow, QList<QVariantMap> itemRows, QVariantMap queuePayload);

  // A walk-in line as its order_items row.
  static QVariantMap walkInItemRow(const QVariantMap& line, const QString& draftId, const QString& now);

 private:
  static QCoro::Task<std::shared_ptr<db::Database>> open();
  // One read of the order tables.
  static QCoro::Task<db::Rows> select(QString sql, QVariantList binds);
};

}  // namespace qv::tables
