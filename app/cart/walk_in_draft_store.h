// The walk-in bill kept row by row in the local database, so that a restart
// brings it back: one "pending" orders row of type "pos" and one order_items
// row per line. Every statement binds its values.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv::cart {

struct RestoredDraft {
  QString orderId;
  QList<QVariantMap> liveLines;
  QList<QVariantMap> cancelledLines;
};

class WalkInDraftStore {
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<db::Database>>()>;
  // Without an opener the application's database is used.
  explicit WalkInDraftStore(QString brandId, Opener opener = {});
  // Tests open the database through their own hook (an empty one: the
  // application's database again).
  void setOpener(Opener opener) { opener_ = std::move(opener); }

  // The order row (left as it is when it exists), the line's row and the
  // order's total. Errors are printed only; the line stays on the screen.
  QCoro::Task<> persistWalkInCartItem(QString addTime, QString draftOrderId, QString lineId, QVariantMap linePrice,
                                      QVariantMap product, qint64 quantity, QVariantList toppings, double rawTotal);
  // Rewrites the draft's total; nothing without a draft id.
  QCoro::Task<> updateWalkInDraftTotal(std::optional<QString> draftOrderId, double rawTotal);
  // The newest pending walk-in draft of the store with at least one live line.
  QCoro::Task<std::optional<RestoredDraft>> loadNewestDraft(QList<QVariantMap> productList);
  // Marks the rows of the cancelled copies; a failed row is skipped.
  QCoro::Task<> markItemsCancelled(QList<QVariantMap> cancelledCopies, QVariant cancelledBy, QString cancelledAt);
  // A customised line's row: size, price fields, promotion, note, toppings.
  QCoro::Task<> updateCustomisedItem(QString lineId, QVariantMap line);
  // The store's held walk-in bills (type "pos", status "paused").
  QCoro::Task<int> countPausedBills();
  // Cancels the emptied draft and queues its "cancel_order" entry, together.
  QCoro::Task<> cancelEmptyWalkInDraftOrder(QString cancelledAt, QVariant cancelledBy, QString draftOrderId);

  static QVariantMap cartItemFromDraftRow(const QVariantMap& row, const QString& orderId,
                                          const QList<QVariantMap>& productList);

 private:
  QCoro::Task<std::shared_ptr<db::Database>> open();
  QString brandId_;
  Opener opener_;
};

}  // namespace qv::cart
