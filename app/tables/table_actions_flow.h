// The table actions of the POS screen: the table picker and what it
// opens, the table's QR code, splitting the bill between people, and
// moving or merging the table bill to another table (on the backend, or
// here for a bill the backend has never had).
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {
class PosScreenState;
}

namespace qv::tables {

class TableActionsFlow {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kNoStoreId = QStringLiteral("ไม่พบรหัสร้านค้า กรุณาเข้าสู่ระบบใหม่");
  static inline const QString kMerged = QStringLiteral("รวมรายการเข้ากับโต๊ะสำเร็จแล้ว");
  TableActionsFlow() = delete;
  using State = std::shared_ptr<PosScreenState>;

  static QCoro::Task<> openTableSelector(State s);
  static QCoro::Task<> showTableQrModal(State s, QVariantMap table);
  static QCoro::Task<> showSplitBillDialog(State s);
  // action: "move" or "merge".
  static QCoro::Task<> showTableActionDialog(State s, QString action);

 private:
  // A move or merge of a bill the backend has never seen, done here.
  static QCoro::Task<> moveBillHere(State s, QVariantMap target, bool merge);
};

}  // namespace qv::tables
