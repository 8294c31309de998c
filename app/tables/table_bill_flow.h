// The table bill on the POS screen: opening and selecting a table's bill,
// adding to it and changing a line's options, handing the walk-in bill to
// a table, the auto-save, the park with its kitchen ticket and the backend
// send, and printing the kitchen ticket. Local rows first, the network
// after, and a failed send waits in the sync queue.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {
class PosScreenState;
}

namespace qv::tables {

class TableBillFlow {
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kNothingToSave = QStringLiteral("ไม่มีรายการอาหารในโต๊ะให้บันทึก");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกข้อมูลเข้าโต๊ะไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  TableBillFlow() = delete;
  using State = std::shared_ptr<PosScreenState>;

  // ---- opening and selecting -----------------------------------------------
  static void openNewTableOrder(State s, QVariantMap table);
  static QCoro::Task<> selectExistingTableOrder(State s, QVariantMap table, bool addItems);
  // One unit of a product on the selected table bill, auto-saved.
  static void addToTableBill(PosScreenState& s, const QVariantMap& product, const QVariantMap& linePrice);
  // The size, options and toppings of a line of the selected table bill
  // chosen again in the customisation dialog; the order is auto-saved.
  static QCoro::Task<> onCustomizeTableLine(State s, int index);

  // ---- the walk-in bill to a table ----------------------------------------
  static QCoro::Task<> assignCurrentCartToTable(State s);
  static QCoro::Task<> confirmAndAssignCartToTable(State s, QVariantMap table);

  // ---- saving and parking ---------------------------------------------------
  static QCoro::Task<> autoSaveSelectedTableOrderToDb(State s);
  // True when the order was stored and the screen went back to the tables.
  static QCoro::Task<bool> saveAndParkTableOrder(State s);
  static QCoro::Task<> printCurrentKitchenOrder(State s);

  // The background sends, awaited by tests.
  static int backgroundSendsInFlight();

 private:
  static QCoro::Task<bool> park(State s, std::optional<QString> releaseDraftId);
  static QVariantMap newTableOrder(const QVariantMap& table, const QList<QVariantMap>& carried);
  static QCoro::Task<> sendParkedOrder(QVariantMap payload, qint64 queueId, QString brandId, QString label);
};

}  // namespace qv::tables
