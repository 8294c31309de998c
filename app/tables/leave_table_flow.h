// Leaving a table bill for a walk-in sale: its unsent lines are carried to
// the walk-in bill or dropped, as the cashier chooses, and leave the table
// order's rows in the same transaction.
#pragma once

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {
class PosScreenState;
}

namespace qv::tables {

class LeaveTableFlow {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kMovedToWalkIn = QStringLiteral("ย้ายรายการมาคิดเงินหน้าร้านแล้ว");
  LeaveTableFlow() = delete;
  using State = std::shared_ptr<PosScreenState>;

  static QCoro::Task<> switchFromTableToWalkIn(State s);
};

}  // namespace qv::tables
