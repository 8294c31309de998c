// The held walk-in bills: holding the bill on screen, recalling a held
// bill, or merging one into the bill on screen, and deleting one, from the
// bill column's hold button.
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

class HeldBillsFlow {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kNothingToHoldOrRecall = QStringLiteral("ไม่มีสินค้าให้พักบิล และไม่มีบิลค้างในระบบ");
  HeldBillsFlow() = delete;
  using State = std::shared_ptr<PosScreenState>;

  // mode 1 holds the bill on screen, 2 merges a held bill into it, 0 does
  // what the bill and the held bills call for (asking when both have lines).
  static QCoro::Task<> handleSmartHoldAction(State s, int mode = 0);
  static QCoro::Task<> pauseWalkInBill(State s);
  static QCoro::Task<> loadAndMergePausedBill(State s, QString id, QString label, bool merge);
  static QCoro::Task<> showSelectPausedBillDialog(State s, QList<QVariantMap> bills, bool merge);
};

}  // namespace qv::tables
