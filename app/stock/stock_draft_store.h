// The product stock drafts on this device: goods-in lines (`stock_drafts`)
// and adjustment lines (`stock_adjustment_drafts`), and the batch a submit
// froze for each (`stock_submit_batches`): the draft ids and quantities it
// sends (at most kBatchLines), its body and its "Idempotency-Key". Until an
// answer comes, every retry (after a restart too) sends that batch again;
// drafts added meanwhile wait for the next one. A booked batch takes exactly
// its quantities off the drafts. Each statement binds its values.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::stock {

enum class StockKind { Receive, Adjust };

struct StockBatchPart {
  QString draftId;
  qint64 qty = 0;  // the quantity sent
  QString name;    // the product's name and code when it was sent (shown while it waits)
  QString barcode;
};

struct StockBatch {
  QString key;
  QByteArray body;
  QList<StockBatchPart> parts;
  qint64 total() const;
  bool holds(const QString& draftId) const;
};

class StockDraftStore {
 public:
  StockDraftStore() = delete;

  static QString draftTable(StockKind kind);

  // Every draft of the kind, as stored (insertion order).
  static QCoro::Task<QList<QVariantMap>> loadDrafts(StockKind kind);

  // The first local product of the store (any store when brandId is empty)
  // whose barcode or SKU is the code or whose name begins with it (case of
  // ASCII letters ignored); an exact barcode, then an exact SKU, win.
  static QCoro::Task<std::optional<QVariantMap>> findProduct(QString brandId, QString code);

  // Goods-in: qty added to the product's draft; a total of 0 or less deletes
  // it; a negative qty without a draft writes nothing.
  // Answers every goods-in draft as stored after the merge, read in the same
  // job (one trip to the database thread, not two).
  static QCoro::Task<QList<QVariantMap>> saveToDraft(QVariantMap product, qint64 qty);
  // Adjustments: one draft per product and type; a sum of 0 deletes it.
  static QCoro::Task<> addToDraft(QVariantMap product, qint64 qty, QString type, QString pictureName);
  static QCoro::Task<> removeDraft(StockKind kind, QString id);

  // The frozen batch of the kind, if one waits for its answer.
  static QCoro::Task<std::optional<StockBatch>> frozenBatch(StockKind kind);
  // The most lines one request of the server takes.
  static constexpr qsizetype kBatchLines = 500;
  // The frozen batch, or (none waiting) a new one of the first kBatchLines
  // drafts now stored (of those in `only`, when given): makeBody gets the
  // drafts and gives the request body; nothing when there are no drafts.
  using BodyMaker = std::function<QByteArray(const QList<QVariantMap>& drafts)>;
  static QCoro::Task<std::optional<StockBatch>> freeze(StockKind kind, QString newKey, BodyMaker makeBody,
                                                       std::optional<QSet<QString>> only = std::nullopt);
  // Booked: each frozen draft loses the quantity sent (a draft at 0, or
  // past it, goes) and the batch is dropped, in one transaction.
  static QCoro::Task<> complete(StockKind kind, QString key);
  // Refused: the batch is dropped, the drafts stay.
  static QCoro::Task<> dropBatch(StockKind kind, QString key);
};

}  // namespace qv::stock
