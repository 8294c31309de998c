// A POS screen for the table bills: the shell's hooks installed, the table
// side's dialogs answered by the test, the receipt dialog recorded (a
// kitchen ticket printed at once through its print action, as the cashier
// would), and helpers to read the local database.
#pragma once

#include <QPointer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "checkout/pay_flow.h"
#include "checkout/receipt_preview.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "pos/screen/pos_fixture.h"
#include "pos/widgets/pos_top_notification.h"
#include "tables/bill_cancel_flow.h"
#include "tables/held_bills_flow.h"
#include "tables/leave_table_flow.h"
#include "tables/table_actions_flow.h"
#include "tables/table_bill_flow.h"
#include "tables/tables_dialogs.h"

namespace tablestest {

// A dialog reads its field when it is asked, so a test may change answers between steps. With the
// defaults, assignments and confirmations are accepted, while each unset function or optional
// answers std::nullopt.
struct Answers {
  std::function<std::optional<qv::tables::TablePick>(const qv::TableSelectorData&)> pickTable;
  std::optional<QString> confirmAssign = QStringLiteral("confirm");
  bool confirm = true;
  int heldBillQuestion = 0;
  std::function<std::optional<qv::tables::HeldBillChoice>(const QList<QVariantMap>&, bool)> heldBillList;
  std::optional<int> splitCount;
  // Receives the tables the flow really offered, so a test can pick among them and return
  // std::nullopt if the one it wants is missing.
  std::function<std::optional<QVariantMap>(const QList<QVariantMap>&)> chooseTargetTable;
  std::optional<QString> switchToWalkIn;
};

class ScriptedDialogs {
 public:
  // Saves the current hooks before overwriting them. The lambdas capture this, so the object must
  // stay in place and outlive any dialog a flow may still open.
  ScriptedDialogs()
      : saved_(qv::tables::dialogs()),
        savedSeams_(qv::PayFlow::seams()),
        savedPreview_(qv::checkout::receiptPreviewOpener()) {
    auto& d = qv::tables::dialogs();
    d.pickTable = [this](QWidget*,
                         qv::tables::TablePickerRequest r) -> QCoro::Task<std::optional<qv::tables::TablePick>> {
      // Recorded before the answer is given, so the question shows up in the list even when the
      // answer is std::nullopt.
      asked << QStringLiteral("pick:") + r.title.value_or(QString());
      pickSubtitles << r.subtitle.value_or(QString());
      co_return answers.pickTable ? answers.pickTable(r.data->value()) : std::nullopt;
    };
    d.confirmAssign = [this](QWidget*, qv::tables::AssignSummary s) -> QCoro::Task<std::optional<QString>> {
      assignAsked << s;
      co_return answers.confirmAssign;
    };
    d.confirm = [this](QWidget*, QString title, QString message, QString) -> QCoro::Task<bool> {
      asked << title + QStringLiteral(": ") + message;
      co_return answers.confirm;
    };
    d.confirmCancelBill = [this](QWidget*) -> QCoro::Task<bool> {
      asked << QStringLiteral("cancel_bill");
      // Shares its answer with the general confirm dialog; a test that needs different answers
      // must change the field between the two.
      co_return answers.confirm;
    };
    d.switchToWalkIn = [this](QWidget*, QString, int) -> QCoro::Task<std::optional<QString>> {
      co_return answers.switchToWalkIn;
    };
    d.heldBillQuestion = [this](QWidget*, QString message, QString) -> QCoro::Task<int> {
      asked << message;
      co_return answers.heldBillQuestion;
    };
    d.heldBillList = [this](QWidget*, QList<QVariantMap> bills,
                            bool merge) -> QCoro::Task<std::optional<qv::tables::HeldBillChoice>> {
      listsShown << bills;
      co_return answers.heldBillList ? answers.heldBillList(bills, merge) : std::nullopt;
    };
    d.splitCount = [this](QWidget*, int, double) -> QCoro::Task<std::optional<int>> { co_return answers.splitCount; };
    d.chooseTargetTable = [this](QWidget*, QString action,
                                 QList<QVariantMap> tables) -> QCoro::Task<std::optional<QVariantMap>> {
      asked << QStringLiteral("target:") + action;
      co_return answers.chooseTargetTable ? answers.chooseTargetTable(tables) : std::nullopt;
    };
    d.showTableQr = [this](QWidget*, qv::tables::TableQrRequest r) -> QCoro::Task<> {
      // For the label A1 and tokens x and y the entry reads "qr:A1:x,y".
      asked << QStringLiteral("qr:") + r.tableLabel + QStringLiteral(":") + r.tokens.join(QLatin1Char(','));
      qrShown << r;
      co_return;
    };
    qv::checkout::receiptPreviewOpener() = [this](QWidget*, qv::ReceiptRequest r) {
      receipts << r;
      // The slip is tested before it is dereferenced, and the print action before it is called.
      // The opener is a plain callback that cannot await, so the print is started detached and may
      // still be running when this returns.
      if (r.slip && r.slip->value("is_kitchen_ticket").toBool() && printKitchenTickets && r.onPrint)
        qv::startDetached(r.onPrint());
    };
  }
  // Puts the pay flow's seams back too, although the constructor leaves them unchanged: a test may
  // then replace them freely while this object lives, as the server fixture does with the cash
  // dialog.
  ~ScriptedDialogs() {
    qv::tables::dialogs() = saved_;
    qv::PayFlow::seams() = savedSeams_;
    qv::checkout::receiptPreviewOpener() = savedPreview_;
  }
  QList<qv::ReceiptRequest> kitchenTickets() const {
    QList<qv::ReceiptRequest> out;
    for (const auto& r : receipts)
      if (r.slip && r.slip->value("is_kitchen_ticket").toBool()) out << r;
    return out;
  }

  Answers answers;
  // When false, kitchen tickets are still recorded in receipts but their print action is not
  // started.
  bool printKitchenTickets = true;
  // Questions from several dialogs in the order asked. The assign, split, walk-in and held bill
  // list dialogs add nothing here.
  QStringList asked;
  QStringList pickSubtitles;
  QList<qv::tables::AssignSummary> assignAsked;
  QList<QList<QVariantMap>> listsShown;
  QList<qv::tables::TableQrRequest> qrShown;
  QList<qv::ReceiptRequest> receipts;

 private:
  qv::tables::TablesDialogs saved_;
  qv::PayFlow::Seams savedSeams_;
  qv::checkout::ReceiptPreviewOpener savedPreview_;
};

inline qv::db::Rows localRows(const QString& sql, const QVariantList& args = {}) {
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  return qvtest::await(db->query(sql, args));
}
// For queries that return one number: reads the first value of the first row, so the query should
// yield a row, as a COUNT does. A NULL reads as 0.
inline qint64 local(const QString& sql, const QVariantList& args = {}) {
  return localRows(sql, args).value(0).first().toLongLong();
}
// An empty string means no notification, an entry of another type, or a card without text; the
// three cannot be told apart.
inline QString toast(const qv::PosScreenState& s) {
  auto* card = qobject_cast<qv::ui::PosTopNotification*>(s.topNotificationEntry.data());
  return card ? card->text() : QString();
}

}  // namespace tablestest
