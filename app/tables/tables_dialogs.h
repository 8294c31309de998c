// What the table side asks of the cashier, as plain requests. The install
// wires the real dialogs (tables/widgets); tests put their own answers in
// their place.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/safe_value_notifier.h"
#include "pos/pos_tables_state.h"
#include "tables/table_selector_grid_state.h"

class QWidget;

namespace qv::tables {

// A table picked in the picker, with the action chosen for it ("" when the
// picker offered no actions).
struct TablePick {
  QVariantMap table;
  QString action;
};

struct AssignSummary {
  QString label;
  bool tableHasBill = false;
  int itemCount = 0;
  QList<QVariantMap> lines;
  double walkInAmount = 0;
  double existingTotal = 0;
  double newTotal = 0;
};

struct HeldBillChoice {
  // "pick" or "delete"
  QString action;
  QVariantMap bill;
};

// What the table picker is opened with.
struct TablePickerRequest {
  // The screen's live table data; each new value redraws the open picker.
  SafeValueNotifier<TableSelectorData>* data = nullptr;
  // None: the picker's own texts ("" is shown as it is).
  std::optional<QString> title;
  std::optional<QString> subtitle;
  // A tap opens the table's action menu; without, it picks the table.
  bool withActions = false;
  // Where an order dragged in the picker goes.
  TableOrderSave save;
};

// What the table QR dialog shows and prints.
struct TableQrRequest {
  QString tableLabel;
  QString tableId;
  QString brandId;
  QString shopName;
  // "static" or any other text for the rotating mode.
  QString qrMode;
  // The table's active tokens, each once.
  QStringList tokens;
  // The signed-in user's access token (new tickets are asked with it);
  // empty without one. Never shown, printed or logged.
  QString bearerToken;
};

struct TablesDialogs {
  // The picker over the live table data; with actions, a table's menu. It
  // has closed before the pick comes back.
  std::function<QCoro::Task<std::optional<TablePick>>(QWidget* context, TablePickerRequest request)> pickTable;
  // "confirm", "change_table", "cancel" or none.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, AssignSummary summary)> confirmAssign;
  // "transfer", "discard" or none.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString tableLabel, int unsentCount)>
      switchToWalkIn;
  // A yes/no question: true only on yes.
  std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message, QString yesText)> confirm;
  // The whole bill's cancel: true only on its yes.
  std::function<QCoro::Task<bool>(QWidget* context)> confirmCancelBill;
  // The held-bill question: 0 nothing, 1 hold, 2 the third button.
  std::function<QCoro::Task<int>(QWidget* context, QString message, QString thirdText)> heldBillQuestion;
  std::function<QCoro::Task<std::optional<HeldBillChoice>>(QWidget* context, QList<QVariantMap> bills, bool merge)>
      heldBillList;
  // The number of people, or none.
  std::function<QCoro::Task<std::optional<int>>(QWidget* context, int start, double payable)> splitCount;
  // A target table for "move" or "merge", or none.
  std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* context, QString action, QList<QVariantMap> tables)>
      chooseTargetTable;
  // The table's ordering link as a QR code, printable; ends when closed.
  std::function<QCoro::Task<>(QWidget* context, TableQrRequest request)> showTableQr;
};

TablesDialogs& dialogs();

}  // namespace qv::tables
