// Stores one payment on the device before anything goes to the network: the
// paid order, its lines, the payment row and a "PAYMENT" queue entry, in one
// transaction, then hands the queue to the sync worker.
#pragma once

#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

class DatabaseHelper;

class PaymentRepository {
 public:
  explicit PaymentRepository(DatabaseHelper& helper);

  // Completes once the transaction is committed and the sync hand-off was
  // made; fails with the database error when anything before that fails, in
  // which case nothing of the payment is stored.
  QCoro::Task<> savePaymentToLocal(QVariantList itemsToSave, QVariantMap newOrderData, QVariantMap paiOrderData,
                                   QVariantMap syncPayload);

  // After every committed payment, on the UI loop, the sync worker is told
  // of the new queue row: it counts it and starts a run in the background.
  // A hand-off set here replaces that (tests that look at the stored rows
  // alone).
  using SyncHandOff = std::function<void()>;
  static void setSyncHandOff(SyncHandOff handOff);
  // What runs when no hand-off is installed, with the payload just queued:
  // the sync worker installs it.
  using QueuedPaymentHandOff = std::function<void(const QJsonObject& queuedPayload)>;
  static void setDefaultSyncHandOff(QueuedPaymentHandOff handOff);

 private:
  DatabaseHelper& helper_;
};

}  // namespace qv
