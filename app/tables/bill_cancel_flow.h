// Cancelling on the POS screen: lines of the selected table bill (a line
// added here goes at once, a served one is cancelled on the backend or
// queued) and the whole bill on screen, walk-in or table, stored with its
// sync entry before anything goes to the network.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {
class PosScreenState;
}

namespace qv::tables {

class BillCancelFlow {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kLinesCancelled = QStringLiteral("ยกเลิกรายการเรียบร้อยแล้ว");
  static inline const QString kLineRemoved = QStringLiteral("ลบรายการออกจากโต๊ะแล้ว");
  static inline const QString kOrderCancelled = QStringLiteral("ยกเลิกออเดอร์เรียบร้อยแล้ว");
  BillCancelFlow() = delete;
  using State = std::shared_ptr<PosScreenState>;

  static constexpr int kCancelItemTimeoutMs = 4000;
  static constexpr int kCancelLocalItemTimeoutMs = 3000;

  // ---- lines of the table bill --------------------------------------------
  static QCoro::Task<> onCancelTableOrderMultipleItemsClick(State s, QList<int> indexes);
  static QCoro::Task<> onCancelTableOrderItemClick(State s, int index, bool skipConfirm = false);
  static void markSelectedTableItemCancelled(PosScreenState& s, const QString& at, const QString& key,
                                             const QString& by);

  // ---- the whole bill on screen (walk-in or table) ----------------------
  static QCoro::Task<> onCancelOrderClick(State s, bool skipConfirm = false);

 private:
  static QCoro::Task<> cancelLocalLineOnBackend(QVariantMap payload);
};

}  // namespace qv::tables
