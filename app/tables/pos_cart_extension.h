// The table bills of the POS screen and the held walk-in bills: opening and
// selecting a table's bill, adding to it, handing the walk-in bill to a
// table, saving and parking it (kitchen ticket, backend send), cancelling
// its lines or the whole bill, leaving it for a walk-in sale, moving and
// merging tables, splitting the bill, the table picker, and holding,
// recalling and merging walk-in bills. Local rows first, the network after,
// and a failed send waits in the sync queue.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class PosScreenState;

class PosCartExtension {
 public:
  PosCartExtension() = delete;
  using State = std::shared_ptr<PosScreenState>;

  static constexpr int kCancelItemTimeoutMs = 4000;
  static constexpr int kCancelLocalItemTimeoutMs = 3000;
  static constexpr int kNotificationTimeoutMs = 15000;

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

  // ---- cancelling ---------------------------------------------------------------
  static QCoro::Task<> onCancelTableOrderMultipleItemsClick(State s, QList<int> indexes);
  static QCoro::Task<> onCancelTableOrderItemClick(State s, int index, bool skipConfirm = false);
  static void markSelectedTableItemCancelled(PosScreenState& s, const QString& at, const QString& key,
                                             const QString& by);
  // The whole bill on screen (walk-in or table).
  static QCoro::Task<> onCancelOrderClick(State s, bool skipConfirm = false);

  // ---- leaving a table bill -----------------------------------------------------
  static QCoro::Task<> switchFromTableToWalkIn(State s);

  // ---- held bills -------------------------------------------------------------
  static QCoro::Task<> handleSmartHoldAction(State s, int mode = 0);
  static QCoro::Task<> pauseWalkInBill(State s);
  static QCoro::Task<> loadAndMergePausedBill(State s, QString id, QString label, bool merge);
  static QCoro::Task<> showSelectPausedBillDialog(State s, QList<QVariantMap> bills, bool merge);

  // ---- the picker, split, move and merge -------------------------------------
  static QCoro::Task<> openTableSelector(State s);
  static QCoro::Task<> showTableQrModal(State s, QVariantMap table);
  static QCoro::Task<> showSplitBillDialog(State s);
  static QCoro::Task<> showTableActionDialog(State s, QString action);

  // The background sends, awaited by tests.
  static int backgroundSendsInFlight();

 private:
  // The rows of a park as written: the order row, the lines as kept in
  // memory afterwards, the send body and its queue entry's id.
  struct ParkRows {
    QString orderId;
    QVariantMap orderRow;
    QVariantList savedItems;
    QVariantMap payload;
    qint64 queueId = 0;
  };
  static QCoro::Task<bool> park(State s, std::optional<QString> releaseDraftId);
  // Writes the selected bill's rows with their queue entry, in one
  // transaction; throws unless both are written.
  static QCoro::Task<ParkRows> writeParkRows(State s, std::optional<QString> releaseDraftId,
                                             std::optional<QString> token);
  enum class SendOutcome { accepted, refused, unreachable };
  // Posts a stored bill to the backend; its queue entry goes once the
  // backend took it.
  static QCoro::Task<SendOutcome> sendSavedOrder(QVariantMap payload, qint64 queueId);
  // A move or merge of a bill the backend has never seen, done here.
  static QCoro::Task<> moveBillHere(State s, QVariantMap target, bool merge);
  static QVariantMap newTableOrder(const QVariantMap& table, const QList<QVariantMap>& carried);
  static QCoro::Task<> sendParkedOrder(QVariantMap payload, qint64 queueId, QString brandId, QString label);
  static QCoro::Task<> cancelLocalLineOnBackend(QVariantMap payload);
  static QCoro::Task<> sendNotification(QVariantMap body);
};

}  // namespace qv
